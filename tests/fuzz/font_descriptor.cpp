// An image font descriptor as an image font loads it, with every picture it names found (a small
// white one as large as the font tool's atlas), then the width of every character measured through the loaded layers.

#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace
{

class Host : public Kest::FontHost
{
public:
    Host()
    {
        mImage.Create(kWidth, kHeight);
        std::fill_n(mImage.GetBits(), kWidth * kHeight, 0xFFFFFFFFu);
        mImage.OnPixelsChanged();
    }
    void ReportFatalError(const std::string&) override {}
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string&, const std::string&, bool* isNew) override
    {
        Kest::SharedImageHandle handle;
        handle = &mImage;
        if (isNew != nullptr)
            *isNew = false;
        return handle;
    }

private:
    // As large as the atlas of the seed descriptor made by the font tool, so its glyph maps fit.
    static constexpr int kWidth = 2560;
    static constexpr int kHeight = 40;
    Kest::MemoryImage mImage{nullptr};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Host host;
    const std::string path = Fuzz::WriteScratchFile("input.txt", data, size);
    Kest::ImageFont font(&host, path);
    std::string all;
    for (int c = 1; c < 256; ++c)
    {
        (void)font.CharWidth(static_cast<char16_t>(c));
        (void)font.CharWidthAfter(static_cast<char16_t>(c), u'A');
        all += static_cast<char>(c);
    }
    (void)font.StringWidth(all);
    return 0;
}
