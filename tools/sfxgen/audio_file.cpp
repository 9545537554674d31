/*
 * Saves a synthesized Audio either as a 16-bit PCM WAV file or as an Ogg Vorbis file. Each writer
 * builds the whole file as bytes in a std::string and then hands it to WriteAll in one step. The
 * WAV path writes its header with little-endian helpers and then interleaves the samples. The Ogg
 * path feeds the audio through libvorbis in blocks and collects every Ogg page it produces.
 */
#include "tools/sfxgen/audio_file.hpp"

#include "tools/sfxgen/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vorbis/vorbisenc.h>

namespace SfxGen
{

namespace
{

// Writes the low byte first (little-endian), and only the low 16 bits of v are used.
void PutU16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

// Writes the low half before the high half, which gives four little-endian bytes.
void PutU32(std::string& out, std::uint32_t v)
{
    PutU16(out, v & 0xffff);
    PutU16(out, v >> 16);
}

// Returns false if the file fails to open or the write fails; an existing file is truncated first.
bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

bool WriteWav(const std::string& path, const Audio& audio)
{
    const auto channels = static_cast<std::uint32_t>(audio.ChannelCount());
    const auto frames = static_cast<std::uint32_t>(audio.Frames());
    const std::uint32_t dataSize = frames * channels * 2;
    std::string bytes = "RIFF";
    // The RIFF size leaves out the 8 bytes of "RIFF" and the size field itself; for example, 1000
    // stereo frames give a dataSize of 4000 and a RIFF size of 4036.
    PutU32(bytes, 36 + dataSize);
    bytes += "WAVEfmt ";
    PutU32(bytes, 16);
    PutU16(bytes, 1); // PCM
    PutU16(bytes, channels);
    PutU32(bytes, static_cast<std::uint32_t>(audio.rate));
    // Byte rate: a rate of 44100 with 2 channels gives 44100*2*2 = 176400.
    PutU32(bytes, static_cast<std::uint32_t>(audio.rate) * channels * 2);
    PutU16(bytes, channels * 2);
    PutU16(bytes, 16);
    bytes += "data";
    PutU32(bytes, dataSize);
    bytes.reserve(bytes.size() + dataSize);
    // Samples are interleaved frame by frame, so every channel needs at least Frames() samples.
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        for (const std::vector<float>& channel : audio.channels)
        {
            // A value of 0.5 scales to 16383.5, and lround rounds it away from zero to 16384; -1
            // maps to -32767.
            const long v = std::lround(std::clamp(channel[i], -1.0f, 1.0f) * 32767.0f);
            // Going through int16 then uint16 keeps the two's-complement bits for PutU16.
            PutU16(bytes, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
        }
    }
    return WriteAll(path, bytes);
}

bool WriteOgg(const std::string& path, const Audio& audio, float quality)
{
    const int channels = audio.ChannelCount();
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure only info has been set up, so it is the only thing cleared.
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, audio.rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "sfxgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x50570001);

    std::string bytes;
    ogg_page page;
    // Copies the current page at once, because its buffers belong to the stream and change on the
    // next page call.
    const auto putPage = [&bytes, &page]()
    {
        bytes.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
        bytes.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    };
    ogg_packet header, commentHeader, codebooks;
    // The three header packets must enter the stream in this order, before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codebooks);
    // The audio starts on a page of its own.
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage();

    constexpr std::size_t kBlock = 4096;
    const std::size_t frames = audio.Frames();
    for (std::size_t at = 0;; at += kBlock)
    {
        // For example, 10000 frames give counts of 4096, 4096, 1808 and then 0, and the 0 ends the
        // loop after the final drain.
        const std::size_t count = at < frames ? std::min(kBlock, frames - at) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channels; ++c)
                std::copy_n(audio.channels[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at),
                            count, buffer[c]);
        }
        // Zero frames mark the end of the stream.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    putPage();
            }
        }
        if (count == 0)
            break;
    }
    // Pushes out the last partial page.
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteAll(path, bytes);
}

} // namespace SfxGen
