#pragma once
// The thin seam between the sound library and OpenAL: the sound data and the manager reach the audio
// library only through the current backend, so tests can record the calls instead of playing them.
// The base class is the silent backend: no device, every call does nothing and every query answers
// "none".

#include <cstdint>
#include <string>
#include <vector>

namespace SoundQ
{

// OpenAL's sample format codes, as plain numbers so that no header outside the backend needs OpenAL.
constexpr int kFormatMono8 = 0x1100;
constexpr int kFormatMono16 = 0x1101;
constexpr int kFormatStereo8 = 0x1102;
constexpr int kFormatStereo16 = 0x1103;

enum class SourceState
{
    Initial,
    Playing,
    Paused,
    Stopped
};

// Texts the device describes itself with; an empty text when the library gives none.
enum class DeviceText
{
    Renderer,
    Version,
    Vendor,
    Extensions,
    DeviceExtensions
};

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;

    // Device and context. Names from the enumeration extension; false when the extension is absent.
    virtual bool EnumerateDevices(std::vector<std::string>& names);
    // A null name opens the default device; true once both device and context are current.
    virtual bool OpenDevice(const char* name);
    [[nodiscard]] virtual std::string DeviceName();
    [[nodiscard]] virtual std::string GetDeviceText(DeviceText which);
    // Destroys the context and closes the device, when open.
    virtual void CloseDevice();
    // Listener at the origin facing +z, up +y, gain 1.
    virtual void ResetListener();

    // Sources. GenSource answers false when the library reports an error.
    virtual bool GenSource(std::uint32_t& source);
    virtual void DeleteSource(std::uint32_t source);
    [[nodiscard]] virtual bool IsSource(std::uint32_t source);
    [[nodiscard]] virtual SourceState GetSourceState(std::uint32_t source);
    virtual void Play(std::uint32_t source);
    virtual void Pause(std::uint32_t source);
    virtual void Stop(std::uint32_t source);
    virtual void Rewind(std::uint32_t source);
    // Buffer 0 detaches the static buffer and empties the queue of a stopped source.
    virtual void SetBuffer(std::uint32_t source, std::uint32_t buffer);
    virtual void SetLooping(std::uint32_t source, bool loop);
    virtual void SetGainAndPitch(std::uint32_t source, float gain, float pitch);
    virtual void SetPlace(std::uint32_t source, const float position[3], const float velocity[3]);
    virtual void Queue(std::uint32_t source, std::uint32_t buffer);
    // The name of one processed buffer taken off the queue, or 0.
    virtual std::uint32_t UnqueueOne(std::uint32_t source);
    [[nodiscard]] virtual int ProcessedCount(std::uint32_t source);
    [[nodiscard]] virtual int QueuedCount(std::uint32_t source);

    // Buffers. DeleteBuffers answers false when the library refused (a buffer still in use).
    [[nodiscard]] virtual std::vector<std::uint32_t> GenBuffers(int count);
    virtual bool DeleteBuffers(const std::vector<std::uint32_t>& buffers);
    [[nodiscard]] virtual bool IsBuffer(std::uint32_t buffer);
    // Copies size bytes of samples in the given format into the buffer.
    virtual void BufferData(std::uint32_t buffer, int format, const void* samples, int size, int frequency);
};

// The OpenAL backend unless a test installed another one.
[[nodiscard]] SoundBackend& GetSoundBackend();
// Not owned; null goes back to OpenAL.
void SetSoundBackend(SoundBackend* backend);

} // namespace SoundQ
