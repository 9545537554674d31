#pragma once
// RIFF WAVE images written byte by byte, so that tests can place, break and reorder chunks.

#include <cmath>
#include <cstdint>
#include <string>

namespace WaveBuilder
{

inline std::string U32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff), static_cast<char>(v >> 16 & 0xff),
            static_cast<char>(v >> 24 & 0xff)};
}

inline std::string U16(std::uint16_t v)
{
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

// The body and its pad byte when the size is odd.
inline std::string Chunk(const std::string& id, const std::string& body)
{
    return id + U32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

inline std::string Fmt(int channels, int rate, int bits, int tag = 1)
{
    const int block = channels * bits / 8;
    return Chunk("fmt ", U16(static_cast<std::uint16_t>(tag)) + U16(static_cast<std::uint16_t>(channels)) +
                             U32(static_cast<std::uint32_t>(rate)) + U32(static_cast<std::uint32_t>(rate * block)) +
                             U16(static_cast<std::uint16_t>(block)) + U16(static_cast<std::uint16_t>(bits)));
}

// The extensible form of the same header: the sub-format GUID carries the tag (1: PCM), the channel mask
// is left 0 and every bit of the container is valid.
inline std::string FmtExtensible(int channels, int rate, int bits, int subTag = 1)
{
    const int block = channels * bits / 8;
    const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return Chunk("fmt ", U16(0xFFFE) + U16(static_cast<std::uint16_t>(channels)) +
                             U32(static_cast<std::uint32_t>(rate)) + U32(static_cast<std::uint32_t>(rate * block)) +
                             U16(static_cast<std::uint16_t>(block)) + U16(static_cast<std::uint16_t>(bits)) + U16(22) +
                             U16(static_cast<std::uint16_t>(bits)) + U32(0) + U16(static_cast<std::uint16_t>(subTag)) +
                             guidTail);
}

inline std::string Riff(const std::string& chunks, const std::string& riff = "RIFF", const std::string& wave = "WAVE")
{
    return riff + U32(static_cast<std::uint32_t>(4 + chunks.size())) + wave + chunks;
}

// A mono 16-bit sine tone.
inline std::string ToneSamples(int frames, int rate, double hz, double level)
{
    std::string out;
    for (int i = 0; i < frames; ++i)
    {
        const double v = level * 32767.0 * std::sin(2.0 * 3.14159265358979 * hz * i / rate);
        out += U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
    }
    return out;
}

inline std::string ToneWave(int frames, int rate, double hz, double level)
{
    return Riff(Fmt(1, rate, 16) + Chunk("data", ToneSamples(frames, rate, hz, level)));
}

} // namespace WaveBuilder
