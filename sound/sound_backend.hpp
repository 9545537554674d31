#pragma once
// The thin seam between the sound library and OpenAL: the sound data and the manager reach the audio
// library only through the current backend, so tests can record the calls instead of playing them.

#include <cstdint>

namespace SoundQ
{

// OpenAL's sample format codes, as plain numbers so that no header outside the backend needs OpenAL.
constexpr int kFormatMono8 = 0x1100;
constexpr int kFormatMono16 = 0x1101;
constexpr int kFormatStereo8 = 0x1102;
constexpr int kFormatStereo16 = 0x1103;

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;

    [[nodiscard]] virtual bool IsBuffer(std::uint32_t buffer) = 0;
    // Copies size bytes of samples in the given format into the buffer.
    virtual void BufferData(std::uint32_t buffer, int format, const void* samples, int size, int frequency) = 0;
};

// The OpenAL backend unless a test installed another one.
[[nodiscard]] SoundBackend& GetSoundBackend();
// Not owned; null goes back to OpenAL.
void SetSoundBackend(SoundBackend* backend);

} // namespace SoundQ
