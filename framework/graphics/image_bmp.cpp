// BMP output only: a 54-byte header, then 32-bit rows (blue, green, red, alpha) from the bottom row up,
// which is what a positive height means to BMP readers.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"

namespace ImageLib
{

bool WriteBMP(const std::string& fileName, const Image& image)
{
    if (!IsWritable(image))
    {
        LogImageError("ImageLib::WriteBMP %s: no picture to write", fileName.c_str());
        return false;
    }
    StagedFile file(fileName);
    if (!file.Get())
    {
        LogImageError("ImageLib::WriteBMP Can't write file: %s", fileName.c_str());
        return false;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    constexpr std::uint32_t kHeadersSize = 14 + 40;

    unsigned char header[kHeadersSize] = {};
    // File header.
    header[0] = 'B';
    header[1] = 'M';
    PutLE32(header + 2, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(height) + kHeadersSize));
    PutLE32(header + 10, kHeadersSize);
    // Information header; resolutions, palette counts and the image size stay 0.
    PutLE32(header + 14, 40);
    PutLE32(header + 18, static_cast<std::uint32_t>(width));
    PutLE32(header + 22, static_cast<std::uint32_t>(height));
    PutLE16(header + 26, 1);  // planes
    PutLE16(header + 28, 32); // bits per pixel
    bool ok = file.Write(header, sizeof header);
    for (int y = height - 1; ok && y >= 0; --y)
        ok = file.Write(image.GetBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), rowBytes);
    if (!ok || !file.Commit())
    {
        LogImageError("ImageLib::WriteBMP Can't write file: %s", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace ImageLib
