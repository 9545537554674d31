// An image font descriptor as an image font loads it, with every picture it names found (a small
// white one as large as the font tool's atlas), then the width of every character measured through the loaded layers.

#include "framework/widgets/image_font.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/support/one_image_font_host.hpp"

#include <string>

// As large as the atlas of the seed descriptor made by the font tool, so its glyph maps fit.
constexpr int kWidth = 2560;
constexpr int kHeight = 40;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TestSupport::OneImageFontHost host(
        kWidth, kHeight, [](int) { return 0xFFFFFFFFu; }, true);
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
