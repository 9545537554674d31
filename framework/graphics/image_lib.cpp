// Loading by name, alpha companions, and the pieces every codec file shares. Each format lives in its
// own file (image_png.cpp, image_jpeg.cpp, image_gif.cpp, image_tga.cpp, image_bmp.cpp, image_j2k.cpp);
// the setjmp-based error recovery of libpng and libjpeg never leaves those files.

#include "framework/graphics/image_lib.hpp"

#include "engine/log.hpp"
#include "framework/graphics/image_lib_local.hpp"
#include "platform/fs.hpp"

#include <cctype>
#include <cstdarg>
#include <new>
#include <utility>

namespace ImageLib
{

// LoadImage clears lookForCompanion while this is false, so no companion name is ever probed.
bool gLoadAlphaCompanions = true;
// ORed whole into each pixel of a companion-only picture after its blue byte has moved into alpha,
// so any alpha bits set here would also land in every pixel's alpha.
std::uint32_t gCompanionOnlyColor = 0x00FFFFFF;
bool gJ2KForceOpaque = true;

Image::~Image() = default;

std::unique_ptr<Image> Image::Create(int width, int height)
{
    // The size is checked first, so the size_t product below cannot overflow and both sides are
    // positive.
    if (!IsAcceptedImageSize(width, height))
        return nullptr;
    auto image = std::make_unique<Image>();
    // calloc hands large blocks over as fresh zero pages: the decoder's writes are the first touch.
    image->mBits.reset(static_cast<std::uint32_t*>(
        std::calloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), sizeof(std::uint32_t))));
    // On allocation failure the half-built Image is released by its unique_ptr.
    if (!image->mBits)
        return nullptr;
    // The sizes are set only once the pixels exist, so an Image never claims pixels it lacks.
    image->mWidth = width;
    image->mHeight = height;
    return image;
}

namespace
{

using Loader = std::unique_ptr<Image> (*)(const std::string&);

struct Format
{
    const char* extension;
    Loader load;
};

// The search order for a name without extension.
const Format kFormats[] = {
    {".tga", &LoadTGA}, {".jpg", &LoadJPEG}, {".png", &LoadPNG},
    {".gif", &LoadGIF}, {".j2k", &LoadJ2K},  {".jp2", &LoadJ2K},
};

// Compares byte by byte, ignoring case. Both strings must end together: ".JPG" matches ".jpg", but
// ".jp" does not, because b[i] is not yet the terminator.
bool EqualsNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// Position of the last "/" or "\", or npos.
std::size_t LastSeparator(const std::string& name)
{
    return name.find_last_of("/\\");
}

// A dot counts as an extension only after the last separator. "dir.v2/pic" has none and tries all
// six formats; "a/b.PNG" tries only PNG and opens "a/b.png", with the table's lower-case
// extension. An extension missing from the table, such as ".bmp", matches nothing and gives null.
std::unique_ptr<Image> LoadByExtension(const std::string& fileName)
{
    const std::size_t separator = LastSeparator(fileName);
    const std::size_t dot = fileName.rfind('.');
    std::string base = fileName;
    std::string extension;
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
    {
        base = fileName.substr(0, dot);
        extension = fileName.substr(dot);
    }
    // The first loader that returns a picture wins; a loader that finds no file fails silently, so
    // probing stays quiet.
    for (const Format& format : kFormats)
    {
        if (!extension.empty() && !EqualsNoCase(extension, format.extension))
            continue;
        if (auto image = format.load(base + format.extension))
            return image;
    }
    return nullptr;
}

void LogFormatted(int level, const char* format, va_list args)
{
    char text[1024];
    // Longer text is cut at 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    Log(text, level);
}

} // namespace

std::unique_ptr<Image> LoadImage(const std::string& fileName, bool lookForCompanion)
{
    if (!gLoadAlphaCompanions)
        lookForCompanion = false;
    std::unique_ptr<Image> image = LoadByExtension(fileName);
    if (!lookForCompanion)
        return image;

    const std::size_t separator = LastSeparator(fileName);
    const std::size_t split = separator == std::string::npos ? 0 : separator + 1;
    // Companion loads pass false, so the recursion stops after one level. Example: "textures/wall"
    // first tries "textures/_wall", then "textures/wall_".
    std::unique_ptr<Image> companion = LoadImage(fileName.substr(0, split) + "_" + fileName.substr(split), false);
    if (!companion)
        companion = LoadImage(fileName + "_", false);
    if (!companion)
        return image;

    // The count comes from the companion. It is used on the picture only when both have the same
    // size; otherwise the companion is dropped without a message.
    const std::size_t count =
        static_cast<std::size_t>(companion->GetWidth()) * static_cast<std::size_t>(companion->GetHeight());
    const std::uint32_t* from = companion->GetBits();
    if (!image)
    {
        // The companion's blue byte is the alpha of a plain-coloured picture.
        std::uint32_t* bits = companion->GetBits();
        for (std::size_t i = 0; i < count; ++i)
            bits[i] = bits[i] << 24 | gCompanionOnlyColor;
        return companion;
    }
    if (image->GetWidth() == companion->GetWidth() && image->GetHeight() == companion->GetHeight())
        MergeBlueAsAlpha(image->GetBits(), from, count);
    return image;
}

void MergeBlueAsAlpha(std::uint32_t* pixels, const std::uint32_t* companion, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | (companion[i] << 24);
}

PakFilePtr OpenImageFile(const std::string& fileName)
{
    return PakFilePtr(PakFOpen(fileName.c_str(), "rb"));
}

// Finds the length by seeking to the end and back. It gives -1 when a tell is negative, a seek
// fails or the end lies before the start position.
long BytesLeft(PakFileHandle* file)
{
    const int here = PakFTell(file);
    if (here < 0 || PakFSeek(file, 0, SEEK_END) != 0)
        return -1;
    const int end = PakFTell(file);
    if (PakFSeek(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return static_cast<long>(end) - here;
}

bool ReadExact(PakFileHandle* file, void* buffer, std::size_t bytes)
{
    if (bytes == 0)
        return true;
    // PakFRead takes an int count, so larger requests fail instead of being truncated.
    if (bytes > 0x7FFFFFFF)
        return false;
    return PakFRead(buffer, 1, static_cast<int>(bytes), file) == bytes;
}

bool IsAcceptedImageSize(std::int64_t width, std::int64_t height)
{
    // The 64-bit arithmetic keeps width * height from overflowing for any pair of int sides.
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool CheckImageSize(const char* loader, const char* fileName, std::int64_t width, std::int64_t height)
{
    if (IsAcceptedImageSize(width, height))
        return true;
    const long long w = width;
    const long long h = height;
    if (width < 1 || height < 1)
        LogImageError("ImageLib::%s %s: bad image size %lldx%lld", loader, fileName, w, h);
    else
        LogImageError("ImageLib::%s %s: image size %lldx%lld is over the limit (%d on a side, %lld pixels)", loader,
                      fileName, w, h, kMaxImageSide, static_cast<long long>(kMaxImagePixels));
    return false;
}

void LogImageError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(1, format, args);
    va_end(args);
}

void LogImageWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(0, format, args);
    va_end(args);
}

// For example, "shot.jpg" is staged as "shot.jpg.tmp". mFile stays null when the open fails.
StagedFile::StagedFile(std::string fileName) : mFileName(std::move(fileName)), mTempName(mFileName + ".tmp")
{
    mFile = Platform::OpenFile(mTempName, "wb");
}

StagedFile::~StagedFile()
{
    // mFile is still set only when Commit never ran, so an abandoned write leaves no temporary
    // file.
    if (mFile)
    {
        std::fclose(mFile);
        Platform::RemoveFile(mTempName);
    }
}

bool StagedFile::Write(const void* bytes, std::size_t size)
{
    return mFile && std::fwrite(bytes, 1, size, mFile) == size;
}

bool StagedFile::Commit()
{
    if (!mFile)
        return false;
    // Both the sync and the close run even after one fails, so the handle is never leaked. mFile
    // is then cleared, so the destructor cannot close it a second time.
    const bool synced = Platform::SyncFile(mFile);
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    if (synced && closed && Platform::RenameFile(mTempName, mFileName))
        return true;
    Platform::RemoveFile(mTempName);
    return false;
}

bool IsWritable(const Image& image)
{
    return image.GetBits() && image.GetWidth() > 0 && image.GetHeight() > 0;
}

} // namespace ImageLib
