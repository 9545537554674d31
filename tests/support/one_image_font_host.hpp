#pragma once
// A font host for programs without an application (benchmarks, fuzz targets): every picture a descriptor
// names is the one image the host holds, and reports go to stderr unless the host is quiet.

#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font_data.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace TestSupport
{

class OneImageFontHost : public Kest::FontHost
{
public:
    // A width x height picture whose pixel i (row by row) is pixel(i).
    template <typename Pixel> OneImageFontHost(int width, int height, Pixel pixel, bool quiet) : mQuiet(quiet)
    {
        mImage.Create(width, height);
        std::uint32_t* bits = mImage.GetBits();
        for (int i = 0; i < width * height; ++i)
            bits[i] = pixel(i);
        mImage.OnPixelsChanged();
    }
    void ReportFatalError(const std::string& text) override
    {
        if (!mQuiet)
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string&, const std::string&, bool* isNew) override
    {
        Kest::SharedImageHandle handle;
        handle = &mImage;
        if (isNew != nullptr)
            *isNew = false;
        return handle;
    }

private:
    bool mQuiet;
    Kest::MemoryImage mImage{nullptr};
};

} // namespace TestSupport
