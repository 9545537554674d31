// One image loader on a file of its format; the build names the loader and the extension
// (PW_FUZZ_IMAGE_LOADER, PW_FUZZ_IMAGE_EXTENSION), so each format is its own target with its own corpus.
// A picture that loads must have an accepted size and pixels that can all be read.

#include "framework/graphics/image_lib.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool codecReady = []
    {
        ImageLib::LoadJ2KCodecLibrary();
        return true;
    }();
    (void)codecReady;

    const std::string path = Fuzz::WriteScratchFile(std::string("input") + PW_FUZZ_IMAGE_EXTENSION, data, size);
    const std::unique_ptr<ImageLib::Image> image = ImageLib::PW_FUZZ_IMAGE_LOADER(path);
    if (!image)
        return 0;
    const std::int64_t width = image->GetWidth();
    const std::int64_t height = image->GetHeight();
    if (width < 1 || height < 1 || width > ImageLib::kMaxImageSide || height > ImageLib::kMaxImageSide ||
        width * height > ImageLib::kMaxImagePixels || image->GetBits() == nullptr)
        Fuzz::Fail("a loaded picture has a size no loader may accept");
    std::uint32_t sum = 0;
    const std::uint32_t* bits = image->GetBits();
    for (std::int64_t i = 0; i < width * height; ++i)
        sum += bits[i];
    volatile std::uint32_t keep = sum;
    (void)keep;
    return 0;
}
