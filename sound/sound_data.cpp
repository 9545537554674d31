#include "sound/sound_data.hpp"

#include "engine/file_system.hpp"

#include <climits>
#include <cstring>

namespace SoundQ
{

SoundDataNull::SoundDataNull(std::string fileName, bool streamed) : fileName_(std::move(fileName)), streamed_(streamed)
{
}

SoundDataNull::~SoundDataNull()
{
    --refCount_;
    if (refCount_ > 0)
        SoundLogError("Trying destroy SoundDataNull with refCount_ = " + std::to_string(refCount_));
}

bool SoundDataNull::FillBuffer(std::uint32_t)
{
    return false;
}
bool SoundDataNull::StreamChunk(std::uint32_t, bool)
{
    return false;
}
bool SoundDataNull::HasData() const
{
    return false;
}
void SoundDataNull::Rewind() {}
SoundDataNull* SoundDataNull::Clone() const
{
    return nullptr;
}
void SoundDataNull::Reload() {}

SoundVectorAdapter<char> SoundDataNull::ReadWholeFile(const char* readWarning) const
{
    SoundVectorAdapter<char> bytes;
    EngineQ::FileSystemHandle* file = FileOpen(fileName_, false);
    if (file == nullptr)
        return bytes;
    const int size = FileGetSize(file);
    if (size > 0)
        bytes.resize(static_cast<std::size_t>(size));
    // Indexing an empty buffer reports itself through the adapter; the read then fails below.
    char* target = &bytes[0];
    if (bytes.empty() || FileRead(file, target, size) != size)
    {
        SoundLogWarning(std::string(readWarning) + fileName_);
        bytes.clear();
    }
    FileClose(file);
    return bytes;
}

namespace
{

std::uint32_t ReadU32(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t ReadU16(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

constexpr std::uint16_t kPcmTag = 1;
// The extensible header names its sample coding in a sub-format GUID whose first two bytes are the plain
// header's tag; the other fourteen are the same for every coding of that family.
constexpr std::uint16_t kExtensibleTag = 0xFFFE;
constexpr std::uint32_t kExtensibleFmtSize = 40;
constexpr std::size_t kSubFormatOffset = 24;
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The coding of a format chunk: its tag, or for the extensible header the tag its sub-format carries (an
// unknown sub-format keeps the extensible tag, which nothing takes).
int FormatTagOf(const char* body, std::uint32_t bodySize)
{
    const int tag = ReadU16(body);
    if (tag != kExtensibleTag || bodySize < kExtensibleFmtSize ||
        std::memcmp(body + kSubFormatOffset + 2, kSubFormatTail, sizeof(kSubFormatTail)) != 0)
        return tag;
    return ReadU16(body + kSubFormatOffset);
}

} // namespace

WaveSamples SoundDataWav::ParseRiff(const char* bytes, std::size_t size)
{
    WaveSamples out;
    if (size < 12)
        return out;
    // 64-bit so that a declared length near 4 GiB cannot wrap.
    std::int64_t remaining = static_cast<std::int64_t>(ReadU32(bytes + 4));
    remaining = remaining + (remaining & 1) - 4;
    std::size_t at = 12;
    int lastFmtTag = -1;
    while (remaining > 0 && at + 8 <= size)
    {
        const char* id = bytes + at;
        const std::uint32_t bodySize = ReadU32(bytes + at + 4);
        const std::size_t body = at + 8;
        if (bodySize > size - body)
            break;
        if (std::memcmp(id, "fmt ", 4) == 0 && bodySize >= 2)
        {
            lastFmtTag = FormatTagOf(bytes + body, bodySize);
            out.refused.clear();
            const std::uint32_t rate = bodySize >= 16 ? ReadU32(bytes + body + 4) : 0;
            // A rate of 0, or one past the audio library's int, is damage: the data it describes is not taken.
            if (lastFmtTag == kPcmTag && bodySize >= 16 && (rate == 0 || rate > static_cast<std::uint32_t>(INT_MAX)))
                lastFmtTag = -1;
            if (lastFmtTag == kPcmTag && bodySize >= 16)
            {
                const int channels = ReadU16(bytes + body + 2);
                const int bits = ReadU16(bytes + body + 14);
                if ((channels == 1 || channels == 2) && (bits == 8 || bits == 16))
                {
                    out.frequency = static_cast<int>(rate);
                    if (channels == 1)
                        out.format = bits == 8 ? kFormatMono8 : kFormatMono16;
                    else
                        out.format = bits == 8 ? kFormatStereo8 : kFormatStereo16;
                }
                else
                {
                    // The audio library takes 8- and 16-bit samples in one or two channels; other samples
                    // handed over as one of those play as noise, so their data is not taken.
                    out.refused = std::to_string(bits) + " bits a sample in " + std::to_string(channels) + " channels";
                    lastFmtTag = -1;
                }
            }
        }
        else if (std::memcmp(id, "data", 4) == 0 && lastFmtTag == kPcmTag)
        {
            out.block.assign(bytes + body, bytes + body + bodySize);
            out.found = true;
        }
        const std::int64_t padded = static_cast<std::int64_t>(bodySize) + (bodySize & 1);
        remaining -= 8 + padded;
        at = body + static_cast<std::size_t>(padded);
    }
    return out;
}

SoundDataWav::SoundDataWav(std::string fileName, bool streamed) : SoundDataNull(std::move(fileName), streamed)
{
    bytes_ = ReadWholeFile("Can't read wave data from file ");
}

bool SoundDataWav::FillBuffer(std::uint32_t buffer)
{
    if (!GetSoundBackend().IsBuffer(buffer) || bytes_.empty())
        return false;
    const WaveSamples samples = ParseRiff(bytes_.data(), static_cast<std::size_t>(bytes_.size()));
    if (!samples.found)
    {
        if (samples.refused.empty())
            SoundLogWarning("Can't extract wave sound data from " + fileName_);
        else
            SoundLogWarning("Can't extract wave sound data from " + fileName_ + ": PCM of " + samples.refused +
                            " is not supported");
        return false;
    }
    GetSoundBackend().BufferData(buffer, samples.format, samples.block.data(), static_cast<int>(samples.block.size()),
                                 samples.frequency);
    return true;
}

bool SoundDataWav::StreamChunk(std::uint32_t buffer, bool loop)
{
    if (loop)
        Rewind();
    else
        endOfData_ = true;
    return FillBuffer(buffer);
}

bool SoundDataWav::HasData() const
{
    return !bytes_.empty();
}

void SoundDataWav::Rewind()
{
    endOfData_ = false;
}

SoundDataNull* SoundDataWav::Clone() const
{
    return new SoundDataWav(fileName_, streamed_);
}

void SoundDataWav::Reload()
{
    bytes_.clear();
    bytes_ = ReadWholeFile("Can't read wave data from file ");
}

} // namespace SoundQ
