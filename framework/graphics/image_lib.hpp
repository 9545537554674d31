#pragma once
// Image files in and out. Loaders read PNG, JPEG, GIF (first frame), TGA (32-bit, top-left origin) and
// JPEG 2000 through the pack-aware file wrappers, so a picture may sit in the pack or on disk under the
// same name; writers make loose PNG, JPEG, TGA and BMP files. Everything meets in one plain picture type.
//
// A missing file is silent (names are probed); a file that is there but cannot be decoded (wrong format,
// truncated, damaged, too large) logs an error and gives no picture. JPEG and GIF data that stops early
// is the exception: the picture comes at its full size, the part not decoded filled in, with a warning.
// Runs on the thread that loads resources; nothing here is locked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace ImageLib
{

// The largest picture any loader accepts: at most kMaxImageSide on a side and kMaxImagePixels in all
// (8192 x 4096, 128 MB of pixels). A file claiming more is refused before anything is allocated for it,
// so a few damaged bytes cannot make a loader take a gigabyte.
constexpr int kMaxImageSide = 8192;
constexpr std::int64_t kMaxImagePixels = std::int64_t{8192} * 4096;

// A decoded picture: width x height 32-bit pixels 0xAARRGGBB, row-major, top row first, no row padding
// (in memory each pixel is blue, green, red, alpha). Owns its pixels.
class Image
{
public:
    Image() = default; // 0 x 0, no pixels
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A zeroed (transparent black) picture; null when the size is not accepted (see kMaxImagePixels) or
    // memory runs out.
    [[nodiscard]] static std::unique_ptr<Image> Create(int width, int height);

    [[nodiscard]] int GetWidth() const { return mWidth; }
    [[nodiscard]] int GetHeight() const { return mHeight; }
    [[nodiscard]] std::uint32_t* GetBits() { return mBits.get(); }
    [[nodiscard]] const std::uint32_t* GetBits() const { return mBits.get(); }

private:
    int mWidth = 0;
    int mHeight = 0;
    struct FreeBits
    {
        void operator()(std::uint32_t* bits) const { std::free(bits); }
    };
    std::unique_ptr<std::uint32_t[], FreeBits> mBits;
};

// Settings fixed at start-up. Companion lookup happens only while gLoadAlphaCompanions is set; a
// picture made from a companion alone gets gCompanionOnlyColor; JPEG 2000 pictures are made opaque
// while gJ2KForceOpaque is set.
extern bool gLoadAlphaCompanions;
extern std::uint32_t gCompanionOnlyColor;
extern bool gJ2KForceOpaque;

// Loads by name ("\" or "/" separators). A name with the extension of a known format tries that format
// only; a name without extension tries ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" in that order.
// With lookForCompanion, the blue channel of "<folder>/_<file>" (else "<name>_") becomes the alpha of
// the picture when both have one size; a companion alone gives a gCompanionOnlyColor picture.
[[nodiscard]] std::unique_ptr<Image> LoadImage(const std::string& fileName, bool lookForCompanion);

// The blue byte of each of count companion pixels becomes the alpha byte of the same picture pixel.
void MergeBlueAsAlpha(std::uint32_t* pixels, const std::uint32_t* companion, std::size_t count);

// Each takes the full name with extension; null when the file is missing or cannot be decoded.
[[nodiscard]] std::unique_ptr<Image> LoadTGA(const std::string& fileName);
[[nodiscard]] std::unique_ptr<Image> LoadJPEG(const std::string& fileName);
[[nodiscard]] std::unique_ptr<Image> LoadPNG(const std::string& fileName);
[[nodiscard]] std::unique_ptr<Image> LoadGIF(const std::string& fileName);
// ".j2k" or ".jp2"; null without doing anything while the codec is not loaded.
[[nodiscard]] std::unique_ptr<Image> LoadJ2K(const std::string& fileName);

// Writers: a loose file, replaced whole (a crash mid-write leaves the old file). False when the picture
// is empty or the file cannot be written. JPEG: quality 80, alpha dropped. PNG: 8-bit RGBA. TGA: 32-bit
// uncompressed, top row first. BMP: 32-bit, bottom row first.
bool WriteJPEG(const std::string& fileName, const Image& image);
bool WritePNG(const std::string& fileName, const Image& image);
bool WriteTGA(const std::string& fileName, const Image& image);
bool WriteBMP(const std::string& fileName, const Image& image);

// The JPEG 2000 codec: loaded by the application's start-up, freed at shutdown. Its functions are
// resolved by the first JPEG 2000 load; a codec older than version 1.2 is freed there.
void LoadJ2KCodecLibrary();
void FreeJ2KCodecLibrary();

} // namespace ImageLib
