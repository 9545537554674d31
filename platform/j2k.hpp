#pragma once
// JPEG 2000 decoding behind the nine calls the image loader makes of a codec library. The codec reads
// through a stream of caller callbacks (so a picture can come from the pack file) and writes 32-bit
// pixels 0xAARRGGBB, top row first, into the caller's buffer. Raw codestreams (".j2k", starting FF 4F)
// and JP2 files (".jp2") are told apart by their first bytes. The codec never prints: its messages
// become the error text of the failing call.
//
// Calls on one handle must come from one thread; the last error is kept per thread.

#include <cstdint>

namespace Platform
{

// Pictures wider or taller than this are refused before anything is allocated for them.
constexpr int kJ2KMaxSide = 16384;
// OpenJPEG sets up about 11 KB of coding state per tile while it reads the main header, so a tiny file that
// cuts a picture into tens of thousands of tiles would cost hundreds of megabytes: more tiles are refused.
constexpr int kJ2KMaxTiles = 4096;

// Error codes of J2KGetLastError; J2KGetErrorStr gives their text.
enum J2KError : int
{
    kJ2KOk = 0,
    kJ2KBadArgument = 1,
    kJ2KUnknownFormat = 2,  // neither a codestream nor a JP2 signature
    kJ2KBadHeader = 3,      // the main header could not be read
    kJ2KTooLarge = 4,       // wider or taller than kJ2KMaxSide, empty, or in more than kJ2KMaxTiles tiles
    kJ2KUnsupported = 5,    // component layout or option the codec cannot give as 32-bit pixels
    kJ2KDecodeFailed = 6,   // damaged or truncated data
    kJ2KBufferTooSmall = 7, // the caller's buffer or pitch cannot hold the decoded rows
    kJ2KOutOfMemory = 8,
    kJ2KCannotOpen = 9, // J2KOpenFile: the file is missing or unreadable
};

// The caller's byte source. user is passed back to every callback unchanged.
struct J2KStream
{
    void* user = nullptr;
    // Reads up to count bytes; returns how many arrived (0 at the end), or a negative value on failure.
    long (*read)(void* buffer, long count, void* user) = nullptr;
    // Moves like fseek (origin 0 start, 1 current, 2 end); returns 0 on success.
    int (*seek)(void* user, long offset, int origin) = nullptr;
    // The current position from the start, or a negative value on failure.
    long (*tell)(void* user) = nullptr;
    // Called once by J2KClose; may be null. The stream's owner decides what closing means.
    void (*close)(void* user) = nullptr;
};

struct J2KCodecStream; // an open codestream with its header read
using J2KHandle = J2KCodecStream*;

// Version of the codec: major from bit 20 up, minor in bits 16-19, patch in bits 8-15 (1.2.0 is
// 0x120000, the oldest the image loader takes).
[[nodiscard]] std::uint32_t J2KGetVersion();

// Opens a stream positioned anywhere (it is read from offset 0) and reads its main header. Null on
// failure, with J2KGetLastError telling why.
[[nodiscard]] J2KHandle J2KOpenCustom(const J2KStream& stream);
// The same on a native file that the codec opens and closes itself.
[[nodiscard]] J2KHandle J2KOpenFile(const char* path);
// Frees the handle and calls the stream's close callback. Returns 0 (kJ2KBadArgument for null).
int J2KClose(J2KHandle handle);

// Full-resolution size and component count. Returns 0 or an error code.
int J2KGetInfo(J2KHandle handle, int* width, int* height, int* components);
// Size of the picture when decoded with level halvings (0 is the full size). Returns 0 or an error code.
int J2KGetResolutionDimensions(J2KHandle handle, int level, int* width, int* height);

// Decodes into *buffer: *size bytes in all, rows *pitch bytes apart, each row width 32-bit pixels.
// options: comma-separated "bpp=4" (32-bit pixels, the only depth) and "rl=N" (N halvings, default 0).
// Pixels are 0xAARRGGBB: one component is grey, two grey and alpha, three RGB (sYCC turned into RGB),
// four RGBA; samples of any precision are scaled to 8 bits and sub-sampled components are spread over
// the pixels they cover. Pictures without alpha come out opaque. One decode per handle. Returns 0 or an
// error code; on failure the buffer's contents are unspecified.
int J2KDecode(J2KHandle handle, unsigned char** buffer, int* size, const char* options, int* pitch);

// The code of this thread's last failed call (kJ2KOk after a success).
[[nodiscard]] int J2KGetLastError();
// The text of an error code; for the last error it adds the codec's own message when there was one.
// The text stays valid until this thread's next codec call.
[[nodiscard]] const char* J2KGetErrorStr(int code);

} // namespace Platform
