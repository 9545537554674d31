/*
 * Decodes Ogg Vorbis sounds kept in memory. Open reads the whole file, hands libvorbisfile four
 * callbacks that read and seek in that copy, and records the rate, the channels and the decoded
 * size. StreamChunk seeks to pcmPosition, decodes signed 16-bit little-endian samples into the
 * chunk and passes them to the backend. FillBuffer enlarges the chunk to the whole sound, decodes
 * it once through StreamChunk and replays the kept result on later fills. All decoding state lives
 * in one Decoder, which Close replaces with a fresh one.
 */
#include "sound/sound_data_ogg.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vorbis/vorbisfile.h>

namespace SoundQ
{

// Decoded sounds above this size are refused: a damaged header must not ask for gigabytes.
constexpr std::int64_t kMaxDecodedBytes = 256ll * 1024 * 1024;

// fileBytes is the whole file and readPosition is the callbacks' cursor in it. pcmPosition is the
// next frame to decode. cache holds the whole decoded sound once cached is true.
struct SoundDataOgg::Decoder
{
    SoundVectorAdapter<char> fileBytes;
    std::int64_t readPosition = 0;
    OggVorbis_File file{};
    vorbis_info* info = nullptr;
    bool open = false;
    SoundVectorAdapter<char> chunk;
    SoundVectorAdapter<char> cache;
    int sampleRate = 0;
    int format = kFormatMono16;
    int channels = 1;
    std::int64_t pcmPosition = 0;
    // Frames times channels times 2 bytes; for example, 44100 stereo frames give 176400 bytes.
    std::int64_t totalBytes = 0;
    bool cached = false;
};

namespace
{

using Decoder = SoundDataOgg::Decoder;

// Copies at most size times count bytes from the in-memory copy and returns the number of bytes
// copied. A return of 0 tells the decoder the file has ended.
std::size_t ReadCallback(void* ptr, std::size_t size, std::size_t count, void* source)
{
    auto* d = static_cast<Decoder*>(source);
    if (d == nullptr)
        return 0;
    const std::int64_t left = d->fileBytes.size() - d->readPosition;
    const std::int64_t wanted = static_cast<std::int64_t>(size * count);
    const std::int64_t bytes = std::min(wanted, left);
    if (bytes <= 0)
        return 0;
    std::memcpy(ptr, d->fileBytes.data() + d->readPosition, static_cast<std::size_t>(bytes));
    d->readPosition += bytes;
    return static_cast<std::size_t>(bytes);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* d = static_cast<Decoder*>(source);
    if (d == nullptr)
        return -1;
    const std::int64_t size = d->fileBytes.size();
    std::int64_t position = d->readPosition;
    if (whence == SEEK_SET)
        position = offset;
    else if (whence == SEEK_CUR)
        position += offset;
    else if (whence == SEEK_END)
        position = size + offset;
    // A target outside the copy is clamped to its ends and still reports success.
    d->readPosition = std::clamp<std::int64_t>(position, 0, size);
    return 0;
}

// There is nothing to release here: the bytes go with the Decoder after ov_clear.
int CloseCallback(void* source)
{
    return source == nullptr ? -1 : 0;
}

long TellCallback(void* source)
{
    const auto* d = static_cast<const Decoder*>(source);
    return d == nullptr ? -1 : static_cast<long>(d->readPosition);
}

} // namespace

SoundDataOgg::SoundDataOgg(std::string fileName, bool streamed)
    : SoundDataNull(std::move(fileName), streamed), decoder_(std::make_unique<Decoder>())
{
    Open();
}

SoundDataOgg::~SoundDataOgg()
{
    Close();
}

void SoundDataOgg::Close()
{
    if (decoder_->open)
        ov_clear(&decoder_->file);
    decoder_ = std::make_unique<Decoder>();
}

void SoundDataOgg::Open()
{
    Decoder& d = *decoder_;
    d.fileBytes = ReadWholeFile("Can't read ogg data from file ");
    if (d.fileBytes.empty())
        return;
    const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    // The Decoder itself is the data source, so its address must stay fixed while the file is
    // open. It does, behind decoder_, until Close.
    if (ov_open_callbacks(&d, &d.file, nullptr, 0, callbacks) != 0)
    {
        SoundLogError("ov_open_callbacks failed when opens file " + fileName_);
        return;
    }
    d.info = ov_info(&d.file, -1);
    const ogg_int64_t frames = ov_pcm_total(&d.file, -1);
    if (d.info == nullptr || frames < 0)
    {
        SoundLogError("ov_info failed when opens file " + fileName_);
        // open stays false, so later fills refuse. HasData still answers true for the bytes that
        // were kept.
        ov_clear(&d.file);
        return;
    }
    d.sampleRate = static_cast<int>(d.info->rate);
    // At least 1, so the frame division in StreamChunk can never divide by zero.
    d.channels = std::max(1, d.info->channels);
    d.format = d.channels == 1 ? kFormatMono16 : kFormatStereo16;
    d.totalBytes = static_cast<std::int64_t>(frames) * d.channels * 2;
    d.chunk.resize(kChunkBytes);
    d.open = true;
}

bool SoundDataOgg::StreamChunk(std::uint32_t buffer, bool loop)
{
    Decoder& d = *decoder_;
    if (!GetSoundBackend().IsBuffer(buffer) || !d.open)
        return false;
    // Zeroed so that an empty decode hands over silence below.
    std::fill(d.chunk.begin(), d.chunk.end(), '\0');
    // Seeking on every call lets Rewind, which only zeroes pcmPosition, take effect on the next
    // chunk.
    ov_pcm_seek(&d.file, d.pcmPosition);
    const int capacity = static_cast<int>(d.chunk.size());
    int count = 0;
    bool rewindAfter = false;
    while (count < capacity)
    {
        int section = 0;
        // ov_read returns the bytes decoded, 0 at the end of the stream, or a negative error.
        const long got = ov_read(&d.file, d.chunk.data() + count, capacity - count, 0, 2, 1, &section);
        if (got == 0)
        {
            if (loop)
                rewindAfter = true;
            else
                endOfData_ = true;
            break;
        }
        if (got < 0)
        {
            endOfData_ = true;
            return false;
        }
        count += static_cast<int>(got);
    }
    if (count > 0)
    {
        // Converts bytes to frames: 8192 bytes of stereo 16-bit audio advance pcmPosition by 2048.
        d.pcmPosition += count / (d.channels * 2);
        GetSoundBackend().BufferData(buffer, d.format, d.chunk.data(), count, d.sampleRate);
    }
    else
    {
        // Nothing was decoded, so a full chunk of zeroed silence goes in instead.
        GetSoundBackend().BufferData(buffer, d.format, d.chunk.data(), capacity, d.sampleRate);
    }
    // The rest of this chunk stays short: the next one starts again from the first frame.
    if (rewindAfter)
        Rewind();
    return true;
}

bool SoundDataOgg::FillBuffer(std::uint32_t buffer)
{
    Decoder& d = *decoder_;
    if (!GetSoundBackend().IsBuffer(buffer) || !d.open)
        return false;
    if (d.cached)
    {
        GetSoundBackend().BufferData(buffer, d.format, d.cache.data(), static_cast<int>(d.cache.size()), d.sampleRate);
        return true;
    }
    // 256 MiB. The check comes before the resize, so a damaged header cannot force a huge
    // allocation.
    if (d.totalBytes > kMaxDecodedBytes)
    {
        SoundLogError("Decoded sound too large in " + fileName_);
        return false;
    }
    d.chunk.resize(static_cast<std::size_t>(d.totalBytes));
    // With loop false this decodes from pcmPosition up to the end of the stream, sets endOfData_
    // and leaves pcmPosition at the last frame.
    const bool filled = StreamChunk(buffer, false);
    d.cache = d.chunk;
    d.chunk.clear();
    d.chunk.resize(kChunkBytes);
    // A failed decode leaves cached false, so the next fill decodes again.
    d.cached = filled;
    return filled;
}

bool SoundDataOgg::HasData() const
{
    return !decoder_->fileBytes.empty();
}

void SoundDataOgg::Rewind()
{
    decoder_->pcmPosition = 0;
    endOfData_ = false;
}

SoundDataNull* SoundDataOgg::Clone() const
{
    // A new object that reads the file again, with its own Decoder and read position.
    return new SoundDataOgg(fileName_, streamed_);
}

void SoundDataOgg::Reload()
{
    // Close drops the cache along with the Decoder, so the next fill decodes the reread file.
    Close();
    Open();
}

std::int64_t SoundDataOgg::PcmPosition() const
{
    return decoder_->pcmPosition;
}

bool SoundDataOgg::DecoderOpen() const
{
    return decoder_->open;
}

} // namespace SoundQ
