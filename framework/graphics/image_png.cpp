// PNG through libpng. Every colour type and depth is turned into 8-bit blue, green, red, alpha rows,
// which are the picture's own rows, so libpng writes straight into the picture. libpng reports errors
// by a long jump: the functions holding setjmp keep only trivially destructible locals, and everything
// with a destructor lives in their callers.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"

#include <climits>
#include <csetjmp>
#include <png.h>

namespace ImageLib
{

namespace
{

// Whose messages libpng is passing on, for the log.
struct PngMessageTarget
{
    const char* operation;
    const char* fileName;
};

[[noreturn]] void PNGError(png_structp png, png_const_charp message)
{
    const auto* target = static_cast<const PngMessageTarget*>(png_get_error_ptr(png));
    LogImageError("ImageLib::%s %s: %s", target->operation, target->fileName, message);
    png_longjmp(png, 1);
}

void PNGWarning(png_structp png, png_const_charp message)
{
    const auto* target = static_cast<const PngMessageTarget*>(png_get_error_ptr(png));
    LogImageWarning("ImageLib::%s %s: %s", target->operation, target->fileName, message);
}

// libpng's read function: exactly the requested bytes, else the error "Read Error".
void PNGReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<PakFileHandle*>(png_get_io_ptr(png));
    if (length > static_cast<png_size_t>(INT_MAX) || PakFRead(data, 1, static_cast<int>(length), file) != length)
        png_error(png, "Read Error");
}

// Fills `image` (created here once the size is known). False after a libpng error.
bool DecodePng(png_structp png, png_infop info, const char* fileName, std::unique_ptr<Image>& image)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Before libpng sets up its row buffers.
    if (!CheckImageSize("LoadPNG", fileName, width, height))
        return false;

    png_set_expand(png); // palette to RGB, grey below 8 bits to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        png_error(png, "unexpected row layout");

    image = Image::Create(static_cast<int>(width), static_cast<int>(height));
    if (!image)
        png_error(png, "out of memory");
    std::uint32_t* bits = image->GetBits();
    // Interlaced files pass over the rows several times; each pass adds its pixels to what is there.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(bits + static_cast<std::size_t>(y) * width), nullptr);
    png_read_end(png, nullptr);
    return true;
}

bool EncodePng(png_structp png, png_infop info, const Image& image, std::FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_color_8 significant = {};
    significant.red = significant.green = significant.blue = significant.alpha = 8;
    png_set_sBIT(png, info, &significant);
    png_set_bgr(png);
    const auto width = static_cast<png_uint_32>(image.GetWidth());
    const auto height = static_cast<png_uint_32>(image.GetHeight());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint32_t* bits = image.GetBits();
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(bits + static_cast<std::size_t>(y) * width));
    png_write_end(png, info);
    return true;
}

} // namespace

std::unique_ptr<Image> LoadPNG(const std::string& fileName)
{
    PakFilePtr file = OpenImageFile(fileName);
    if (!file)
        return nullptr;
    PngMessageTarget target{"LoadPNG", fileName.c_str()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &target, &PNGError, &PNGWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        LogImageError("ImageLib::LoadPNG %s: cannot set up the decoder", fileName.c_str());
        return nullptr;
    }
    png_set_read_fn(png, file.get(), &PNGReadData);
    std::unique_ptr<Image> image;
    const bool decoded = DecodePng(png, info, fileName.c_str(), image);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded)
        return nullptr;
    return image;
}

bool WritePNG(const std::string& fileName, const Image& image)
{
    if (!IsWritable(image))
    {
        LogImageError("ImageLib::WritePNG %s: no picture to write", fileName.c_str());
        return false;
    }
    StagedFile file(fileName);
    if (!file.Get())
    {
        LogImageError("ImageLib::WritePNG Can't write file: %s", fileName.c_str());
        return false;
    }
    PngMessageTarget target{"WritePNG", fileName.c_str()};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, &PNGError, &PNGWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(png ? &png : nullptr, nullptr);
        LogImageError("ImageLib::WritePNG %s: cannot set up the encoder", fileName.c_str());
        return false;
    }
    const bool encoded = EncodePng(png, info, image, file.Get());
    png_destroy_write_struct(&png, &info);
    if (!encoded)
        return false;
    if (!file.Commit())
    {
        LogImageError("ImageLib::WritePNG Can't write file: %s", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace ImageLib
