#pragma once
// Reads RIFF WAVE images back as float samples in [-1, 1], one vector per channel: 16-bit PCM and 32-bit
// float, also behind the extensible format tag (what OpenAL Soft's wave-file writer produces). Tests
// check what was written with it, and the seam where a loop runs into its own start.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace WaveReader
{

struct Wave
{
    int rate = 0;
    std::vector<std::vector<float>> channels; // empty when the image holds no readable samples

    [[nodiscard]] std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

inline Wave Parse(const std::string& bytes)
{
    Wave wave;
    int channels = 0, bits = 0, tag = 0;
    const auto u16 = [&bytes](std::size_t at)
    {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return static_cast<int>(v);
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size())
        {
            tag = u16(body);
            channels = u16(body + 2);
            std::memcpy(&wave.rate, bytes.data() + body + 4, 4);
            bits = u16(body + 14);
            if (tag == 0xfffe && body + 26 <= bytes.size())
                tag = u16(body + 24); // the sub-format's first two bytes
        }
        else if (id == "data")
        {
            const std::size_t end = std::min<std::size_t>(bytes.size(), body + size);
            const auto frame = static_cast<std::size_t>(channels * bits / 8);
            if (frame == 0 || !((tag == 1 && bits == 16) || (tag == 3 && bits == 32)))
                return wave;
            wave.channels.assign(static_cast<std::size_t>(channels), {});
            for (std::size_t f = body; f + frame <= end; f += frame)
            {
                for (std::size_t c = 0; c < wave.channels.size(); ++c)
                {
                    float v = 0.0f;
                    if (bits == 32)
                        std::memcpy(&v, bytes.data() + f + c * 4, 4);
                    else
                        v = static_cast<float>(static_cast<std::int16_t>(u16(f + c * 2))) / 32768.0f;
                    wave.channels[c].push_back(v);
                }
            }
            return wave;
        }
        at = body + size + (size & 1);
    }
    return wave;
}

// The step between sample at - 1 and sample at (the seam of a loop that runs from its last sample into
// the first lies between two copies of it), against the ordinary steps there: the largest of the steps
// within radius samples on either side, the seam itself left out. A click stands out from all of them;
// a seam in a smooth or a noisy signal does not.
struct Seam
{
    double step = 0.0;
    double neighbours = 0.0;
};

inline Seam MeasureSeam(const std::vector<float>& samples, std::size_t at, std::size_t radius)
{
    Seam seam;
    if (at == 0 || at >= samples.size())
        return seam;
    seam.step = std::fabs(samples[at] - samples[at - 1]);
    for (std::size_t i = at > radius ? at - radius : 1; i < std::min(samples.size(), at + radius); ++i)
    {
        if (i != at)
            seam.neighbours = std::max(seam.neighbours, static_cast<double>(std::fabs(samples[i] - samples[i - 1])));
    }
    return seam;
}

// A loop's samples twice over, so that its seam (at its length) sits between ordinary samples.
inline std::vector<float> Twice(const std::vector<float>& loop)
{
    std::vector<float> out(loop);
    out.insert(out.end(), loop.begin(), loop.end());
    return out;
}

} // namespace WaveReader
