#pragma once
// Shared by the image codec files only: file handles, length checks, logging, and the staged output file
// of the writers.

#include "engine/pak_wrappers.hpp"
#include "framework/graphics/image_lib.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ImageLib
{

// Pixels are read and written as the bytes blue, green, red, alpha, which is 0xAARRGGBB only here.
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes a little-endian machine");

struct PakFileCloser
{
    void operator()(PakFileHandle* file) const { PakFClose(file); }
};
using PakFilePtr = std::unique_ptr<PakFileHandle, PakFileCloser>;

// Opens with mode "rb" through the wrappers; null (silently) when the file is not there.
[[nodiscard]] PakFilePtr OpenImageFile(const std::string& fileName);
// Bytes from the current position to the end; the position is kept. -1 when it cannot be told.
[[nodiscard]] long BytesLeft(PakFileHandle* file);
// True when exactly `bytes` bytes arrived.
[[nodiscard]] bool ReadExact(PakFileHandle* file, void* buffer, std::size_t bytes);

// True when both sides are 1..kMaxImageSide and the area is at most kMaxImagePixels.
[[nodiscard]] bool IsAcceptedImageSize(std::int64_t width, std::int64_t height);
// The size check every loader makes before allocating anything for a picture: IsAcceptedImageSize, and
// when it fails an error naming the loader, the file and the claimed size.
[[nodiscard]] bool CheckImageSize(const char* loader, const char* fileName, std::int64_t width, std::int64_t height);

// Error (level 1) and warning (level 0) lines in the log, e.g. "ImageLib::LoadGIF x.gif: truncated".
void LogImageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogImageWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A writer's output: bytes go to "<name>.tmp", which replaces the file only when Commit succeeds, so a
// failed or interrupted write never leaves a short file under the real name. The destructor removes an
// uncommitted temporary file.
class StagedFile
{
public:
    explicit StagedFile(std::string fileName);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The open temporary file, or null when it could not be created.
    [[nodiscard]] std::FILE* Get() const { return mFile; }
    [[nodiscard]] bool Write(const void* bytes, std::size_t size);
    // Flushes to the disk, closes and renames over the target. False (and nothing renamed) on failure.
    [[nodiscard]] bool Commit();

private:
    std::string mFileName;
    std::string mTempName;
    std::FILE* mFile = nullptr;
};

// Little-endian field writers for the TGA and BMP headers.
inline void PutLE16(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void PutLE32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline unsigned GetLE16(const unsigned char* at)
{
    return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8;
}

// True when a writer may take the picture: pixels present and both sides at least 1.
[[nodiscard]] bool IsWritable(const Image& image);

} // namespace ImageLib
