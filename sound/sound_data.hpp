#pragma once
// The contents of one sound file and the delivery of its samples into audio buffers: all at once for a
// plain sound, chunk by chunk for a streamed one. Files are read whole when the object is built; no
// file handle stays open. Objects are shared by reference count among the sounds that name one file.

#include "sound/sound_backend.hpp"
#include "sound/sound_vector_adapter.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace SoundQ
{

// The base kind holds no samples and delivers nothing.
class SoundDataNull
{
public:
    SoundDataNull(std::string fileName, bool streamed);
    // Logs an error when a holder other than the last one still refers to the object.
    virtual ~SoundDataNull();
    SoundDataNull(const SoundDataNull&) = delete;
    SoundDataNull& operator=(const SoundDataNull&) = delete;

    // The whole sound into one buffer.
    virtual bool FillBuffer(std::uint32_t buffer);
    // The next chunk into the buffer; without loop the end of the samples sets endOfData_.
    virtual bool StreamChunk(std::uint32_t buffer, bool loop);
    [[nodiscard]] virtual bool HasData() const;
    virtual void Rewind();
    // A new object on the same file with its own read position; null when the kind cannot stream.
    [[nodiscard]] virtual SoundDataNull* Clone() const;
    virtual void Reload();

    [[nodiscard]] std::string GetFileName() const { return fileName_; }

    bool endOfData_ = false;
    std::string fileName_;
    bool streamed_ = false;
    std::int32_t refCount_ = 1;

protected:
    // The whole file through the engine file system; empty when it cannot be opened (silently) or read
    // (with the warning "<what> <file name>").
    [[nodiscard]] SoundVectorAdapter<char> ReadWholeFile(const char* readWarning) const;
};

// What a RIFF WAVE image holds: the last PCM data block and its format (mono 16-bit, 22050 Hz by default).
// PCM is the plain header's tag 1 or the extensible header (tag 0xFFFE, as 24-bit and multi-channel files
// are written) whose sub-format is PCM; both are taken or refused by the same rules.
struct WaveSamples
{
    int format = kFormatMono16;
    int frequency = 22050;
    bool found = false;
    std::vector<char> block;
    // Why the last format chunk was refused ("24 bits a sample, 6 channels"); empty when it was taken.
    std::string refused;
};

class SoundDataWav final : public SoundDataNull
{
public:
    SoundDataWav(std::string fileName, bool streamed);

    bool FillBuffer(std::uint32_t buffer) override;
    // Each chunk is the whole file.
    bool StreamChunk(std::uint32_t buffer, bool loop) override;
    [[nodiscard]] bool HasData() const override;
    void Rewind() override;
    [[nodiscard]] SoundDataNull* Clone() const override;
    void Reload() override;

    // Reads the chunks in any order; the tags at offsets 0 and 8 are not examined. A chunk whose declared
    // size runs past the image or past the RIFF length ends the parse.
    [[nodiscard]] static WaveSamples ParseRiff(const char* bytes, std::size_t size);

private:
    SoundVectorAdapter<char> bytes_;
};

} // namespace SoundQ
