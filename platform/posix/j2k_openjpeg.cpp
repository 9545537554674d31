// JPEG 2000 through OpenJPEG. The caller's callbacks feed an OpenJPEG stream; the header is read when the
// stream opens, so size queries never touch the data, and the decode turns OpenJPEG's planes of 32-bit
// samples (any precision, signed or not, each plane with its own sub-sampling) into 0xAARRGGBB pixels.
// Truncated or damaged data fails the decode (strict mode) rather than giving a partial picture.

#include "platform/fs.hpp"
#include "platform/j2k.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <openjpeg.h>
#include <string>

namespace Platform
{

// One open picture: the caller's callbacks, the OpenJPEG codec and stream built on them, and the
// image whose header J2KOpenCustom reads. J2KOpenCustom fills it step by step, every J2K call
// takes it as the handle, and DestroyHandle tears it all down.
struct J2KCodecStream
{
    J2KStream source;
    std::FILE* ownFile = nullptr; // set by J2KOpenFile; closed by J2KClose
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr; // header-only until decoded
    std::string message;          // OpenJPEG's last error text for this handle
    // Set before the decode starts, so a handle decodes at most once: a second J2KDecode fails
    // with kJ2KBadArgument even when the first one failed.
    bool decoded = false;
    int resolutions = 1; // decomposition levels + 1, the fewest of any component
};

namespace
{

// Size of the internal buffer OpenJPEG keeps for the stream.
constexpr std::size_t kStreamChunk = 64 * 1024;

// Per thread, so a failure on one thread never shows in another's J2KGetLastError; the calls that
// take or make a handle set it through Fail or clear it through Succeed.
thread_local int tLastError = kJ2KOk;
thread_local std::string tLastMessage; // OpenJPEG's text behind tLastError
thread_local std::string tErrorText;   // what J2KGetErrorStr last handed out

// Records the code and its detail text for this thread and returns the code, so a caller can end
// with return Fail(...); an empty message leaves only the plain text for J2KGetErrorStr.
int Fail(int code, const std::string& message = {})
{
    tLastError = code;
    tLastMessage = message;
    return code;
}

void Succeed()
{
    tLastError = kJ2KOk;
    tLastMessage.clear();
}

// OpenJPEG calls these with messages ending in "\n"; only errors are kept, nothing is printed.
void OnError(const char* text, void* user)
{
    auto* handle = static_cast<J2KCodecStream*>(user);
    if (!handle || !text)
        return;
    // Each error replaces the one before, so the handle keeps OpenJPEG's latest error; trailing
    // line ends are trimmed so the text can follow a colon in J2KGetErrorStr.
    handle->message = text;
    while (!handle->message.empty() && (handle->message.back() == '\n' || handle->message.back() == '\r'))
        handle->message.pop_back();
}

void Ignore(const char*, void*) {}

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* handle = static_cast<J2KCodecStream*>(user);
    // OpenJPEG asks in OPJ_SIZE_T but the source takes a long, so the request is capped at
    // 0x7FFFFFFF; a source result of zero or less becomes (OPJ_SIZE_T)-1, which OpenJPEG reads as
    // the end of the stream.
    const long want = static_cast<long>(std::min<OPJ_SIZE_T>(count, 0x7FFFFFFF));
    const long got = handle->source.read(buffer, want, handle->source.user);
    return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user)
{
    auto* handle = static_cast<J2KCodecStream*>(user);
    // Offsets below zero or past 0x7FFFFFFF, the most a long holds on every platform, are refused
    // rather than cut short.
    if (offset < 0 || offset > 0x7FFFFFFF)
        return OPJ_FALSE;
    return handle->source.seek(handle->source.user, static_cast<long>(offset), SEEK_SET) == 0 ? OPJ_TRUE : OPJ_FALSE;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user)
{
    auto* handle = static_cast<J2KCodecStream*>(user);
    // A skip is an absolute seek from the current position, and the target must stay within 0 to
    // 0x7FFFFFFF, checked without overflow: with now at 100, a count of -150 or of 0x7FFFFFFF - 99
    // returns -1. On success the full count is reported as skipped.
    const long now = handle->source.tell(handle->source.user);
    if (now < 0 || count < -now || count > 0x7FFFFFFF - now)
        return -1;
    if (handle->source.seek(handle->source.user, now + static_cast<long>(count), SEEK_SET) != 0)
        return -1;
    return count;
}

// FileRead, FileSeek and FileTell adapt a stdio FILE, passed as the user pointer, to the J2KStream
// callbacks for J2KOpenFile.
long FileRead(void* buffer, long count, void* user)
{
    return static_cast<long>(std::fread(buffer, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(user)));
}

int FileSeek(void* user, long offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(user), offset, origin);
}

long FileTell(void* user)
{
    return std::ftell(static_cast<std::FILE*>(user));
}

void DestroyHandle(J2KCodecStream* raw)
{
    // Takes ownership so the struct itself is freed on return. The image, stream and codec go
    // first, then the source's own close (when given) and the file J2KOpenFile opened; each part
    // is skipped when it was never made, so a half-built handle can be destroyed.
    std::unique_ptr<J2KCodecStream> handle(raw);
    if (handle->image)
        opj_image_destroy(handle->image);
    if (handle->stream)
        opj_stream_destroy(handle->stream);
    if (handle->codec)
        opj_destroy_codec(handle->codec);
    if (handle->source.close)
        handle->source.close(handle->source.user);
    if (handle->ownFile)
        std::fclose(handle->ownFile);
}

struct HandleDeleter
{
    // Lets J2KOpenCustom hold a half-built handle and return at any step: every early return
    // destroys whatever had been made.
    void operator()(J2KCodecStream* handle) const { DestroyHandle(handle); }
};
using HandlePtr = std::unique_ptr<J2KCodecStream, HandleDeleter>;

// The codestream's own signature, or the JP2 signature box (length 12, type "jP  ", CR LF 0x87 LF).
bool DetectFormat(J2KCodecStream& handle, OPJ_CODEC_FORMAT& format)
{
    const J2KStream& s = handle.source;
    // The source is rewound before and after the peek, so OpenJPEG later starts at byte 0. A
    // source shorter than 12 bytes can still pass as a bare codestream when its first 4 bytes are
    // the SOC and SIZ markers.
    unsigned char head[12] = {};
    if (s.seek(s.user, 0, SEEK_SET) != 0)
        return false;
    const long got = s.read(head, sizeof head, s.user);
    if (s.seek(s.user, 0, SEEK_SET) != 0)
        return false;
    static const unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (got >= 12 && std::memcmp(head, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (got >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51)
        format = OPJ_CODEC_J2K;
    else
        return false;
    return true;
}

// The stream's length, for OpenJPEG's end-of-data checks; the position is left at the start.
long StreamLength(const J2KStream& s)
{
    // Seeks to the end and reads the position; a source that cannot do so gives -1, which
    // J2KOpenCustom treats as unusable.
    if (s.seek(s.user, 0, SEEK_END) != 0)
        return -1;
    const long length = s.tell(s.user);
    if (s.seek(s.user, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

std::uint32_t BigEndian32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

bool ReadAt(const J2KStream& s, long offset, unsigned char* out, long count)
{
    // True only when the whole count was read; a short read at the end of the data counts as a
    // failure.
    return s.seek(s.user, offset, SEEK_SET) == 0 && s.read(out, count, s.user) == count;
}

// Offset of the codestream inside a JP2 file: the payload of its top-level "jp2c" box.
bool FindCodestream(const J2KStream& s, long length, long& start)
{
    // Walks top-level boxes from byte 0, at most 64, while a full 8-byte header fits. A size of 1
    // means a 64-bit length in the next 8 bytes, with a 16-byte header; a size of 0 means the box
    // runs to the end. The jp2c box is matched before its size is checked. For example, the
    // signature box of size 12 moves at from 0 to 12.
    long at = 0;
    for (int box = 0; box < 64 && length - at >= 8; ++box)
    {
        unsigned char header[16];
        if (!ReadAt(s, at, header, 8))
            return false;
        std::uint64_t size = BigEndian32(header);
        long headerSize = 8;
        if (size == 1)
        {
            if (!ReadAt(s, at + 8, header + 8, 8))
                return false;
            size = std::uint64_t{BigEndian32(header + 8)} << 32 | BigEndian32(header + 12);
            headerSize = 16;
        }
        else if (size == 0)
            size = static_cast<std::uint64_t>(length - at); // the box runs to the end of the file
        if (std::memcmp(header + 4, "jp2c", 4) == 0)
        {
            start = at + headerSize;
            return true;
        }
        // A size smaller than its own header would never move at forward, and one past the end
        // would leave the data; both end the search as damaged.
        if (size < static_cast<std::uint64_t>(headerSize) || size > static_cast<std::uint64_t>(length - at))
            return false;
        at += static_cast<long>(size);
    }
    return false;
}

// OpenJPEG sets up per-tile state while it reads the main header, so a damaged size field could make
// it allocate for millions of tiles before any size check of ours: the SIZ marker is checked first.
int CheckMainHeader(const J2KStream& s, OPJ_CODEC_FORMAT format, long length)
{
    // A bare codestream starts at byte 0; in a JP2 file the SIZ segment is read at the start of
    // the jp2c payload.
    long start = 0;
    if (format == OPJ_CODEC_JP2 && !FindCodestream(s, length, start))
        return kJ2KBadHeader;
    // SOC, SIZ marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz.
    unsigned char siz[40];
    if (!ReadAt(s, start, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF || siz[3] != 0x51)
        return kJ2KBadHeader;
    // After SOC, the SIZ marker, Lsiz and Rsiz (2 bytes each), Xsiz sits at 8 and Ysiz at 12, the
    // offsets at 16 and 20, the tile size at 24 and 28, and the tile origin at 32 and 36, each a
    // 32-bit big-endian value.
    const std::uint64_t x1 = BigEndian32(siz + 8);
    const std::uint64_t y1 = BigEndian32(siz + 12);
    const std::uint64_t x0 = BigEndian32(siz + 16);
    const std::uint64_t y0 = BigEndian32(siz + 20);
    const std::uint64_t tileWidth = BigEndian32(siz + 24);
    const std::uint64_t tileHeight = BigEndian32(siz + 28);
    const std::uint64_t tileX0 = BigEndian32(siz + 32);
    const std::uint64_t tileY0 = BigEndian32(siz + 36);
    // An empty or inverted picture counts as too large, as does a side above kJ2KMaxSide; both are
    // checked before any tile arithmetic.
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > kJ2KMaxSide || y1 - y0 > kJ2KMaxSide)
        return kJ2KTooLarge;
    if (tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0)
        return kJ2KBadHeader;
    // A codestream numbers its tiles with 16 bits.
    const std::uint64_t tiles =
        ((x1 - tileX0 + tileWidth - 1) / tileWidth) * ((y1 - tileY0 + tileHeight - 1) / tileHeight);
    // Tiles are counted from the tile origin, rounding up: x1 1000, origin 0 and tile width 256
    // give 4 columns, and y1 600 with tile height 256 gives 3 rows, so 12 tiles. Past 65535 the
    // header is damaged; past kJ2KMaxTiles the picture is only too large.
    if (tiles > 65535)
        return kJ2KBadHeader;
    return tiles > kJ2KMaxTiles ? kJ2KTooLarge : kJ2KOk;
}

OPJ_UINT32 CeilDiv(OPJ_UINT32 a, OPJ_UINT32 b)
{
    // Sums in 64 bits so a + b - 1 cannot wrap near the 32-bit limit; b must not be zero, which
    // J2KOpenCustom ensures for component sampling.
    return static_cast<OPJ_UINT32>((static_cast<std::uint64_t>(a) + b - 1) / b);
}

OPJ_UINT32 CeilDivPow2(OPJ_UINT32 a, int levels)
{
    // Divides by 2 to the power levels, rounding up: CeilDivPow2(1001, 2) is (1001 + 3) >> 2 =
    // 251.
    return static_cast<OPJ_UINT32>((static_cast<std::uint64_t>(a) + (std::uint64_t{1} << levels) - 1) >> levels);
}

// Size of the picture at `levels` halvings: the first component's sample grid, as decoders show it.
void PictureSize(const opj_image_t& image, int levels, int& width, int& height)
{
    // Both corners are mapped to sample positions and halved, rounding up, before the subtraction:
    // x0 1, x1 1002, dx 1 and one level give 501 - 1 = 500, not half of 1001 rounded up.
    const opj_image_comp_t& c = image.comps[0];
    width =
        static_cast<int>(CeilDivPow2(CeilDiv(image.x1, c.dx), levels) - CeilDivPow2(CeilDiv(image.x0, c.dx), levels));
    height =
        static_cast<int>(CeilDivPow2(CeilDiv(image.y1, c.dy), levels) - CeilDivPow2(CeilDiv(image.y0, c.dy), levels));
}

// Scales one decoded sample of `prec` bits to 0..255; lossy data may overshoot the range, so it is clamped.
struct SampleScale
{
    std::int64_t offset = 0; // added to signed samples to make them unsigned
    std::int64_t max = 255;

    explicit SampleScale(const opj_image_comp_t& c)
    {
        // prec is clamped to 1..31 so the shifts stay in range. A 12-bit signed plane gets max
        // 4095 and offset 2048: sample -2048 maps to 0, and sample 2047 maps to 4095 and then to
        // 255. An 8-bit unsigned sample maps to itself.
        const int prec = static_cast<int>(std::clamp<OPJ_UINT32>(c.prec, 1, 31));
        max = (std::int64_t{1} << prec) - 1;
        offset = c.sgnd ? (std::int64_t{1} << (prec - 1)) : 0;
    }
    int operator()(OPJ_INT32 sample) const
    {
        const std::int64_t v = std::clamp<std::int64_t>(sample + offset, 0, max);
        return static_cast<int>((v * 255 + max / 2) / max);
    }
};

int Clamp255(double v)
{
    // Rounds half up and pins to 0..255; the colour conversion uses it, as its results can fall
    // outside that range.
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<int>(v + 0.5);
}

bool ParseOptions(const char* options, int& levels)
{
    // Takes comma-separated key=value items with decimal values and skips empty items. bpp must
    // say 4, as the output is always 4 bytes a pixel; rl, 0 to 32, is the number of resolution
    // levels to drop. Any other key, a missing =, or a value with trailing text fails.
    // "bpp=4,rl=2" gives levels 2; a null text gives 0.
    levels = 0;
    if (!options)
        return true;
    std::string text(options);
    std::size_t at = 0;
    // Runs while at has not passed the end, so the last item, after the final comma or with no
    // comma at all, is still read.
    while (at <= text.size())
    {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        char* stop = nullptr;
        const long number = std::strtol(value.c_str(), &stop, 10);
        if (value.empty() || *stop != '\0')
            return false;
        if (key == "bpp")
        {
            if (number != 4)
                return false;
        }
        else if (key == "rl")
        {
            if (number < 0 || number > 32)
                return false;
            levels = static_cast<int>(number);
        }
        else
            return false;
    }
    return true;
}

bool IsSycc(const opj_image_t& image)
{
    // Fewer than 3 components cannot be Y, Cb, Cr. Besides an explicit sYCC colour space, exactly
    // 3 planes with unknown colour, a full-resolution first plane and a coarser second or third
    // plane are taken as YCbCr.
    if (image.numcomps < 3)
        return false;
    if (image.color_space == OPJ_CLRSPC_SYCC)
        return true;
    // A bare codestream says nothing about colour; chroma planes sampled coarser than the first plane
    // only make sense for Y, Cb, Cr.
    const bool unspecified = image.color_space == OPJ_CLRSPC_UNKNOWN || image.color_space == OPJ_CLRSPC_UNSPECIFIED;
    return unspecified && image.numcomps == 3 && image.comps[0].dx == 1 && image.comps[0].dy == 1 &&
           (image.comps[1].dx > 1 || image.comps[1].dy > 1 || image.comps[2].dx > 1 || image.comps[2].dy > 1);
}

} // namespace

std::uint32_t J2KGetVersion()
{
    // Packs the version opj_version reports: major from bit 20, minor in 4 bits at 16, patch in 8
    // bits at 8, so "1.2.3" gives 0x120300. Fields that sscanf cannot read stay 0.
    unsigned major = 0, minor = 0, patch = 0;
    std::sscanf(opj_version(), "%u.%u.%u", &major, &minor, &patch);
    return (major << 20) | ((minor & 0xF) << 16) | ((patch & 0xFF) << 8);
}

J2KHandle J2KOpenCustom(const J2KStream& stream)
{
    // The three callbacks are required, since the format peek, the length and the header check all
    // seek and read before OpenJPEG is created; close is optional.
    if (!stream.read || !stream.seek || !stream.tell)
    {
        Fail(kJ2KBadArgument);
        return nullptr;
    }
    auto owned = std::make_unique<J2KCodecStream>();
    owned->source = stream;
    // From here on, every early return destroys the handle through HandleDeleter, which also calls
    // the source's close when it is set.
    HandlePtr handle(owned.release());

    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    if (!DetectFormat(*handle, format))
    {
        Fail(kJ2KUnknownFormat);
        return nullptr;
    }
    const long length = StreamLength(handle->source);
    if (length < 0)
    {
        Fail(kJ2KBadArgument, "the stream cannot seek");
        return nullptr;
    }
    // Checked on the raw bytes before OpenJPEG reads the header, for the reason given above
    // CheckMainHeader; a too-large picture carries no detail text.
    if (const int fault = CheckMainHeader(handle->source, format, length); fault != kJ2KOk)
    {
        Fail(fault, fault == kJ2KTooLarge ? std::string() : std::string("bad size marker"));
        return nullptr;
    }
    // The header check leaves the position inside the data, so the stream is rewound for OpenJPEG.
    if (handle->source.seek(handle->source.user, 0, SEEK_SET) != 0)
    {
        Fail(kJ2KBadArgument, "the stream cannot seek");
        return nullptr;
    }
    handle->codec = opj_create_decompress(format);
    handle->stream = opj_stream_create(kStreamChunk, OPJ_TRUE);
    if (!handle->codec || !handle->stream)
    {
        Fail(kJ2KOutOfMemory);
        return nullptr;
    }
    // Errors land in this handle's message, which later Fail calls pass on; warnings and info
    // messages are dropped.
    opj_set_error_handler(handle->codec, &OnError, handle.get());
    opj_set_warning_handler(handle->codec, &Ignore, nullptr);
    opj_set_info_handler(handle->codec, &Ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(handle->codec, &parameters) || !opj_decoder_set_strict_mode(handle->codec, OPJ_TRUE))
    {
        Fail(kJ2KBadHeader, handle->message);
        return nullptr;
    }
    // The handle is the user data for every stream callback, with no free function, as the handle
    // outlives the stream; the length tells OpenJPEG where the data ends.
    opj_stream_set_user_data(handle->stream, handle.get(), nullptr);
    opj_stream_set_user_data_length(handle->stream, static_cast<OPJ_UINT64>(length));
    opj_stream_set_read_function(handle->stream, &StreamRead);
    opj_stream_set_seek_function(handle->stream, &StreamSeek);
    opj_stream_set_skip_function(handle->stream, &StreamSkip);

    // A success that still leaves the image null is treated as a bad header.
    if (!opj_read_header(handle->stream, handle->codec, &handle->image) || !handle->image)
    {
        Fail(kJ2KBadHeader, handle->message);
        return nullptr;
    }
    const opj_image_t& image = *handle->image;
    if (image.numcomps < 1 || image.numcomps > 4 || !image.comps)
    {
        Fail(kJ2KUnsupported, "only 1 to 4 components are decoded");
        return nullptr;
    }
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    {
        const opj_image_comp_t& c = image.comps[i];
        // A sampling step of zero would divide by zero in PictureSize, and a precision above 31
        // falls outside SampleScale's range.
        if (c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
        {
            Fail(kJ2KUnsupported, "bad component sampling or precision");
            return nullptr;
        }
    }
    int width = 0;
    int height = 0;
    // Checked before PictureSize, whose unsigned differences would otherwise wrap around.
    if (image.x1 <= image.x0 || image.y1 <= image.y0)
    {
        Fail(kJ2KTooLarge, "empty picture");
        return nullptr;
    }
    PictureSize(image, 0, width, height);
    if (width <= 0 || height <= 0 || width > kJ2KMaxSide || height > kJ2KMaxSide)
    {
        Fail(kJ2KTooLarge);
        return nullptr;
    }
    // The fewest resolutions over all components bounds the levels a caller may drop, and 33
    // starts above any count that passes. When the codec gives no info, or the count is out of
    // range, only full size (1) is offered.
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(handle->codec))
    {
        int fewest = 33;
        if (info->m_default_tile_info.tccp_info)
            for (OPJ_UINT32 i = 0; i < info->nbcomps; ++i)
                fewest = std::min(fewest, static_cast<int>(info->m_default_tile_info.tccp_info[i].numresolutions));
        handle->resolutions = fewest >= 1 && fewest <= 33 ? fewest : 1;
        opj_destroy_cstr_info(&info);
    }
    Succeed();
    return handle.release();
}

J2KHandle J2KOpenFile(const char* path)
{
    // A null path fails the same way as a file that will not open.
    std::FILE* file = path ? OpenFile(path, "rb") : nullptr;
    if (!file)
    {
        Fail(kJ2KCannotOpen);
        return nullptr;
    }
    J2KStream stream;
    stream.user = file;
    stream.read = &FileRead;
    stream.seek = &FileSeek;
    stream.tell = &FileTell;
    J2KHandle handle = J2KOpenCustom(stream);
    if (!handle)
    {
        // The handle was destroyed without ownFile set, so the file is closed here; on success the
        // handle takes it over and J2KClose closes it.
        std::fclose(file);
        return nullptr;
    }
    handle->ownFile = file;
    return handle;
}

int J2KClose(J2KHandle handle)
{
    // A null handle is an error; any other is destroyed with everything it owns and must not be
    // used again.
    if (!handle)
        return Fail(kJ2KBadArgument);
    DestroyHandle(handle);
    Succeed();
    return kJ2KOk;
}

int J2KGetInfo(J2KHandle handle, int* width, int* height, int* components)
{
    // The sizes are at full resolution, and each output pointer may be null to skip that value.
    if (!handle || !handle->image)
        return Fail(kJ2KBadArgument);
    int w = 0;
    int h = 0;
    PictureSize(*handle->image, 0, w, h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (components)
        *components = static_cast<int>(handle->image->numcomps);
    Succeed();
    return kJ2KOk;
}

int J2KGetResolutionDimensions(J2KHandle handle, int level, int* width, int* height)
{
    // level counts halvings and must be below the resolutions found at open: with 6 resolutions,
    // levels 0 to 5 are valid.
    if (!handle || !handle->image || level < 0 || level >= handle->resolutions)
        return Fail(kJ2KBadArgument);
    int w = 0;
    int h = 0;
    PictureSize(*handle->image, level, w, h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    Succeed();
    return kJ2KOk;
}

int J2KDecode(J2KHandle handle, unsigned char** buffer, int* size, const char* options, int* pitch)
{
    // The caller supplies the buffer: *size is its length in bytes and *pitch the number of bytes
    // from one row's start to the next.
    if (!handle || !handle->image || !buffer || !*buffer || !size || !pitch || handle->decoded)
        return Fail(kJ2KBadArgument);
    int levels = 0;
    if (!ParseOptions(options, levels) || levels >= handle->resolutions)
        return Fail(kJ2KUnsupported, "bad option text");
    int width = 0;
    int height = 0;
    PictureSize(*handle->image, levels, width, height);
    if (width <= 0 || height <= 0)
        return Fail(kJ2KTooLarge);
    const std::int64_t rowBytes = std::int64_t{width} * 4;
    // The last row needs only width * 4 bytes, not a full pitch: width 100, height 50 and pitch
    // 512 need 512 * 49 + 400 = 25488 bytes.
    if (*pitch < rowBytes || *size < 0 ||
        static_cast<std::int64_t>(*pitch) * (height - 1) + rowBytes > static_cast<std::int64_t>(*size))
        return Fail(kJ2KBufferTooSmall);

    // Marked before anything can fail, so a failed decode also uses up the handle.
    handle->decoded = true;
    // A reduction factor of levels drops that many of the finest resolutions.
    if (levels > 0 && !opj_set_decoded_resolution_factor(handle->codec, static_cast<OPJ_UINT32>(levels)))
        return Fail(kJ2KUnsupported, handle->message);
    if (!opj_decode(handle->codec, handle->stream, handle->image) || !opj_end_decompress(handle->codec, handle->stream))
        return Fail(kJ2KDecodeFailed, handle->message);

    const opj_image_t& image = *handle->image;
    const int count = static_cast<int>(image.numcomps);
    // Every plane must have samples, since the loops below index each one.
    for (int i = 0; i < count; ++i)
        if (!image.comps[i].data || image.comps[i].w == 0 || image.comps[i].h == 0)
            return Fail(kJ2KDecodeFailed, "a component has no samples");

    // Planes in output order: grey or R, G, B, then alpha (null when there is none).
    const opj_image_comp_t* planes[4] = {};
    // With 1 component, grey is copied to R, G and B; 2 give grey plus alpha; 3 give R, G, B; 4
    // give R, G, B plus alpha from the last plane.
    if (count <= 2)
        planes[0] = planes[1] = planes[2] = &image.comps[0];
    else
        for (int i = 0; i < 3; ++i)
            planes[i] = &image.comps[i];
    if (count == 2 || count == 4)
        planes[3] = &image.comps[count - 1];
    const bool ycc = IsSycc(image);

    // Without alpha, the fourth scale is built from the first plane only to fill the array and is
    // never used.
    const SampleScale scales[4] = {SampleScale(*planes[0]), SampleScale(*planes[1]), SampleScale(*planes[2]),
                                   SampleScale(planes[3] ? *planes[3] : *planes[0])};
    // A plane sampled coarser than the picture covers several pixels: pixel x reads sample x * w / width.
    std::unique_ptr<int[]> columns[4];
    for (int p = 0; p < 4; ++p)
    {
        if (!planes[p])
            continue;
        // Column indices are computed once per plane: a plane 50 samples wide under a 100-pixel
        // picture gives pixel 99 the sample 99 * 50 / 100 = 49.
        columns[p] = std::make_unique<int[]>(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            columns[p][static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * planes[p]->w / width);
    }

    for (int y = 0; y < height; ++y)
    {
        unsigned char* row = *buffer + static_cast<std::ptrdiff_t>(*pitch) * y; // any alignment
        const OPJ_INT32* lines[4] = {};
        // Rows are picked the same way as columns: row y reads plane row y * h / height.
        for (int p = 0; p < 4; ++p)
            if (planes[p])
                lines[p] =
                    planes[p]->data + static_cast<std::size_t>(std::int64_t{y} * planes[p]->h / height) * planes[p]->w;
        for (int x = 0; x < width; ++x)
        {
            // Absent planes keep these defaults, so without alpha every pixel is fully opaque.
            int v[4] = {0, 0, 0, 255};
            for (int p = 0; p < 4; ++p)
                if (planes[p])
                    v[p] = scales[p](lines[p][columns[p][static_cast<std::size_t>(x)]]);
            if (ycc)
            {
                // Converts YCbCr to RGB with the full-range BT.601 factors used by JPEG, with the
                // chroma centred on 128 after scaling to 8 bits.
                const double yy = v[0];
                const double cb = v[1] - 128.0;
                const double cr = v[2] - 128.0;
                v[0] = Clamp255(yy + 1.402 * cr);
                v[1] = Clamp255(yy - 0.344136 * cb - 0.714136 * cr);
                v[2] = Clamp255(yy + 1.772 * cb);
            }
            // Packed as 0xAARRGGBB in a native 32-bit word and copied in, so the byte order in
            // memory follows the machine's; memcpy allows any row alignment.
            std::uint32_t pixel = static_cast<std::uint32_t>(v[3]) << 24 | static_cast<std::uint32_t>(v[0]) << 16 |
                                  static_cast<std::uint32_t>(v[1]) << 8 | static_cast<std::uint32_t>(v[2]);
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
    Succeed();
    return kJ2KOk;
}

int J2KGetLastError()
{
    return tLastError;
}

const char* J2KGetErrorStr(int code)
{
    // Codes outside the switch give this fixed text.
    const char* text = "unknown error";
    switch (code)
    {
    case kJ2KOk:
        text = "no error";
        break;
    case kJ2KBadArgument:
        text = "bad argument";
        break;
    case kJ2KUnknownFormat:
        text = "not a JPEG 2000 codestream or JP2 file";
        break;
    case kJ2KBadHeader:
        text = "the header cannot be read";
        break;
    case kJ2KTooLarge:
        text = "picture size out of range";
        break;
    case kJ2KUnsupported:
        text = "unsupported layout or option";
        break;
    case kJ2KDecodeFailed:
        text = "damaged or truncated data";
        break;
    case kJ2KBufferTooSmall:
        text = "output buffer too small";
        break;
    case kJ2KOutOfMemory:
        text = "out of memory";
        break;
    case kJ2KCannotOpen:
        text = "cannot open the file";
        break;
    default:
        break;
    }
    // Built into a thread-local string so the returned pointer stays valid until this thread's
    // next call. OpenJPEG's detail is added only when the code asked about is the one this thread
    // last failed with.
    tErrorText = text;
    if (code == tLastError && code != kJ2KOk && !tLastMessage.empty())
        tErrorText += ": " + tLastMessage;
    return tErrorText.c_str();
}

} // namespace Platform
