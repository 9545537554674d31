// TGA: only the layout the writer makes is read back: uncompressed true colour, 32 bits, 8 alpha bits,
// top-left origin (descriptor 0x28). The pixel bytes (blue, green, red, alpha) are the picture's memory
// layout, so rows are copied unchanged.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"

namespace ImageLib
{

namespace
{

constexpr int kHeaderSize = 18;
constexpr unsigned kTrueColour = 2;
constexpr unsigned kDescriptorTopLeftAlpha8 = 0x28;

} // namespace

std::unique_ptr<Image> LoadTGA(const std::string& fileName)
{
    PakFilePtr file = OpenImageFile(fileName);
    if (!file)
        return nullptr;
    unsigned char header[kHeaderSize];
    if (!ReadExact(file.get(), header, sizeof header))
    {
        LogImageError("ImageLib::LoadTGA %s: shorter than its header", fileName.c_str());
        return nullptr;
    }
    const unsigned idLength = header[0];
    const unsigned colourMapType = header[1];
    const unsigned imageType = header[2];
    const unsigned colourMapLength = GetLE16(header + 5);
    const unsigned colourMapEntryBits = header[7];
    const unsigned width = GetLE16(header + 12);
    const unsigned height = GetLE16(header + 14);
    const unsigned pixelDepth = header[16];
    const unsigned descriptor = header[17];

    // Run-length files (types 9 to 11) would come out as noise if their packets were read as pixels.
    if (pixelDepth != 32 || descriptor != kDescriptorTopLeftAlpha8 || imageType != kTrueColour)
    {
        LogImageError("ImageLib::LoadTGA %s: only uncompressed 32-bit top-left TGA is read (type %u, depth %u, "
                      "descriptor 0x%02X)",
                      fileName.c_str(), imageType, pixelDepth, descriptor);
        return nullptr;
    }
    if (!CheckImageSize("LoadTGA", fileName.c_str(), width, height))
        return nullptr;
    // The identification field and a colour map (if any) lie between the header and the pixels.
    const long skip = static_cast<long>(idLength) +
                      (colourMapType != 0 ? static_cast<long>(colourMapLength) * ((colourMapEntryBits + 7) / 8) : 0);
    const long pixelBytes = static_cast<long>(width) * static_cast<long>(height) * 4;
    const long left = BytesLeft(file.get());
    if (left < 0 || left < skip + pixelBytes)
    {
        LogImageError("ImageLib::LoadTGA %s: truncated (%ld bytes of %ld)", fileName.c_str(), left, skip + pixelBytes);
        return nullptr;
    }
    if (skip > 0 && PakFSeek(file.get(), skip, SEEK_CUR) != 0)
    {
        LogImageError("ImageLib::LoadTGA %s: cannot seek to the pixels", fileName.c_str());
        return nullptr;
    }
    auto image = Image::Create(static_cast<int>(width), static_cast<int>(height));
    if (!image)
    {
        LogImageError("ImageLib::LoadTGA %s: out of memory", fileName.c_str());
        return nullptr;
    }
    if (!ReadExact(file.get(), image->GetBits(), static_cast<std::size_t>(pixelBytes)))
    {
        LogImageError("ImageLib::LoadTGA %s: read error", fileName.c_str());
        return nullptr;
    }
    return image;
}

bool WriteTGA(const std::string& fileName, const Image& image)
{
    // The header holds 16-bit sizes; a larger picture cannot be described.
    if (!IsWritable(image) || image.GetWidth() > 0xFFFF || image.GetHeight() > 0xFFFF)
    {
        LogImageError("ImageLib::WriteTGA %s: no picture to write", fileName.c_str());
        return false;
    }
    StagedFile file(fileName);
    if (!file.Get())
    {
        LogImageError("ImageLib::WriteTGA Can't write file: %s", fileName.c_str());
        return false;
    }
    unsigned char header[kHeaderSize] = {};
    header[2] = kTrueColour;
    PutLE16(header + 12, static_cast<unsigned>(image.GetWidth()));
    PutLE16(header + 14, static_cast<unsigned>(image.GetHeight()));
    header[16] = 32;
    header[17] = kDescriptorTopLeftAlpha8;
    const std::size_t pixelBytes =
        static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight()) * 4;
    if (!file.Write(header, sizeof header) || !file.Write(image.GetBits(), pixelBytes) || !file.Commit())
    {
        LogImageError("ImageLib::WriteTGA Can't write file: %s", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace ImageLib
