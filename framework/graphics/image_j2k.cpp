// JPEG 2000 through the platform's codec. The codec is "loaded" by the application's start-up and
// "freed" at shutdown; its functions are looked up on the first load, and a codec older than 1.2 is
// freed there, so JPEG 2000 files then fail at once while every other format goes on working.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"
#include "platform/j2k.hpp"

#include <algorithm>
#include <climits>

namespace ImageLib
{

namespace
{

constexpr std::uint32_t kOldestCodecVersion = 0x120000;

// The codec's functions, as the loader calls them.
struct J2KCodecTable
{
    std::uint32_t (*getVersion)() = nullptr;
    Platform::J2KHandle (*openCustom)(const Platform::J2KStream&) = nullptr;
    Platform::J2KHandle (*openFile)(const char*) = nullptr; // looked up, never called
    int (*close)(Platform::J2KHandle) = nullptr;
    int (*getInfo)(Platform::J2KHandle, int*, int*, int*) = nullptr;
    int (*getResolutionDimensions)(Platform::J2KHandle, int, int*, int*) = nullptr;
    int (*decode)(Platform::J2KHandle, unsigned char**, int*, const char*, int*) = nullptr;
    int (*getLastError)() = nullptr;
    const char* (*getErrorStr)(int) = nullptr;
};

// Codec state for the process: present between LoadJ2KCodecLibrary and FreeJ2KCodecLibrary. Touched
// only by the thread that loads images.
struct J2KCodecState
{
    bool loaded = false;
    bool resolved = false;
    J2KCodecTable table;
};

J2KCodecState& Codec()
{
    static J2KCodecState state;
    return state;
}

bool ResolveCodec(J2KCodecState& codec)
{
    codec.resolved = true;
    J2KCodecTable& t = codec.table;
    t.getVersion = &Platform::J2KGetVersion;
    t.openCustom = &Platform::J2KOpenCustom;
    t.openFile = &Platform::J2KOpenFile;
    t.close = &Platform::J2KClose;
    t.getInfo = &Platform::J2KGetInfo;
    t.getResolutionDimensions = &Platform::J2KGetResolutionDimensions;
    t.decode = &Platform::J2KDecode;
    t.getLastError = &Platform::J2KGetLastError;
    t.getErrorStr = &Platform::J2KGetErrorStr;
    if (t.getVersion() < kOldestCodecVersion)
    {
        FreeJ2KCodecLibrary();
        return false;
    }
    return true;
}

// Stream callbacks over the pack-aware file; the loader closes the file itself.
long J2KRead(void* buffer, long count, void* file)
{
    if (count <= 0)
        return 0;
    return static_cast<long>(
        PakFRead(buffer, 1, static_cast<int>(std::min<long>(count, INT_MAX)), static_cast<PakFileHandle*>(file)));
}

int J2KSeek(void* file, long offset, int origin)
{
    return PakFSeek(static_cast<PakFileHandle*>(file), offset, origin);
}

long J2KTell(void* file)
{
    return PakFTell(static_cast<PakFileHandle*>(file));
}

void J2KClose(void*) {}

} // namespace

void LoadJ2KCodecLibrary()
{
    // The codec is built in, so it is always found.
    Codec().loaded = true;
}

void FreeJ2KCodecLibrary()
{
    J2KCodecState& codec = Codec();
    codec.loaded = false;
    codec.resolved = false;
    codec.table = {};
}

std::unique_ptr<Image> LoadJ2K(const std::string& fileName)
{
    J2KCodecState& codec = Codec();
    if (!codec.loaded)
        return nullptr;
    PakFilePtr file = OpenImageFile(fileName);
    if (!file)
        return nullptr;
    if (!codec.resolved && !ResolveCodec(codec))
    {
        LogImageError("ImageLib::LoadJ2K %s: the JPEG 2000 codec is too old", fileName.c_str());
        return nullptr;
    }
    const J2KCodecTable& t = codec.table;

    Platform::J2KStream stream;
    stream.user = file.get();
    stream.read = &J2KRead;
    stream.seek = &J2KSeek;
    stream.tell = &J2KTell;
    stream.close = &J2KClose;
    Platform::J2KHandle handle = t.openCustom(stream);
    if (!handle)
    {
        LogImageError("ImageLib::LoadJ2K %s: %s", fileName.c_str(), t.getErrorStr(t.getLastError()));
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    if (t.getInfo(handle, &width, &height, &components) != 0)
    {
        LogImageError("ImageLib::LoadJ2K %s: %s", fileName.c_str(), t.getErrorStr(t.getLastError()));
        t.close(handle);
        return nullptr;
    }
    t.getResolutionDimensions(handle, 0, &width, &height);
    if (!CheckImageSize("LoadJ2K", fileName.c_str(), width, height))
    {
        t.close(handle);
        return nullptr;
    }
    auto image = Image::Create(width, height);
    if (!image)
    {
        LogImageError("ImageLib::LoadJ2K %s: out of memory for %dx%d", fileName.c_str(), width, height);
        t.close(handle);
        return nullptr;
    }
    auto* pixels = reinterpret_cast<unsigned char*>(image->GetBits());
    int size = width * height * 4; // at most kMaxImagePixels times 4, which fits an int
    int pitch = width * 4;
    if (t.decode(handle, &pixels, &size, "bpp=4,rl=0", &pitch) != 0)
    {
        LogImageError("ImageLib::LoadJ2K %s: %s", fileName.c_str(), t.getErrorStr(t.getLastError()));
        t.close(handle);
        return nullptr;
    }
    t.close(handle);
    if (gJ2KForceOpaque)
    {
        std::uint32_t* bits = image->GetBits();
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < count; ++i)
            bits[i] |= 0xFF000000u;
    }
    return image;
}

} // namespace ImageLib
