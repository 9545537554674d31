#pragma once
// A font host that reads glyph atlases from the disk, as the game's picture table would, and keeps every
// error report for the test to look at.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

class DiskHost : public Kest::FontHost
{
public:
    void ReportFatalError(const std::string& text) override { reports.push_back(text); }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string&, bool* isNew) override
    {
        Kest::SharedImageHandle handle;
        auto& image = images[fileName];
        if (!image)
        {
            auto decoded = ImageLib::LoadPNG(fileName);
            if (!decoded)
                return handle;
            image = std::make_unique<Kest::MemoryImage>(nullptr);
            image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), true);
        }
        handle = image.get();
        if (isNew != nullptr)
            *isNew = false;
        return handle;
    }

    std::map<std::string, std::unique_ptr<Kest::MemoryImage>> images;
    std::vector<std::string> reports;
};

} // namespace TestSupport
