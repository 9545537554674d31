#pragma once
// Ogg Vorbis sound data, decoded from a copy of the file in memory. Streams go in chunks of 32,768
// bytes of 16-bit samples, each chunk starting with an exact seek to its sample frame, so any number of
// clones can stream one file independently. A plain sound is decoded once and kept decoded.

#include "sound/sound_data.hpp"

#include <memory>

namespace SoundQ
{

class SoundDataOgg final : public SoundDataNull
{
public:
    static constexpr int kChunkBytes = 32768;

    SoundDataOgg(std::string fileName, bool streamed);
    ~SoundDataOgg() override;

    bool FillBuffer(std::uint32_t buffer) override;
    bool StreamChunk(std::uint32_t buffer, bool loop) override;
    [[nodiscard]] bool HasData() const override;
    void Rewind() override;
    [[nodiscard]] SoundDataNull* Clone() const override;
    void Reload() override;

    // The next sample frame to decode.
    [[nodiscard]] std::int64_t PcmPosition() const;
    [[nodiscard]] bool DecoderOpen() const;

    struct Decoder; // the vorbisfile state; public only for the read callbacks

private:
    void Open();
    void Close();

    std::unique_ptr<Decoder> decoder_;
};

} // namespace SoundQ
