/*
 * Default bodies of the backend's virtual calls, with no device behind them. Queries answer false,
 * zero, empty or Initial, and commands do nothing. Deleting buffers reports success.
 */
#include "sound/sound_backend.hpp"

namespace SoundQ
{

bool SoundBackend::EnumerateDevices(std::vector<std::string>&)
{
    return false;
}
bool SoundBackend::OpenDevice(const char*)
{
    return false;
}
std::string SoundBackend::DeviceName()
{
    return {};
}
std::string SoundBackend::GetDeviceText(DeviceText)
{
    return {};
}
void SoundBackend::CloseDevice() {}
void SoundBackend::ResetListener() {}
bool SoundBackend::GenSource(std::uint32_t&)
{
    return false;
}
void SoundBackend::DeleteSource(std::uint32_t) {}
bool SoundBackend::IsSource(std::uint32_t)
{
    return false;
}
SourceState SoundBackend::GetSourceState(std::uint32_t)
{
    // Initial is the state of a source that has never been played, which fits a backend whose Play
    // does nothing.
    return SourceState::Initial;
}
void SoundBackend::Play(std::uint32_t) {}
void SoundBackend::Pause(std::uint32_t) {}
void SoundBackend::Stop(std::uint32_t) {}
void SoundBackend::Rewind(std::uint32_t) {}
void SoundBackend::SetBuffer(std::uint32_t, std::uint32_t) {}
void SoundBackend::SetLooping(std::uint32_t, bool) {}
void SoundBackend::SetGainAndPitch(std::uint32_t, float, float) {}
void SoundBackend::SetPlace(std::uint32_t, const float[3], const float[3]) {}
void SoundBackend::Queue(std::uint32_t, std::uint32_t) {}
std::uint32_t SoundBackend::UnqueueOne(std::uint32_t)
{
    return 0;
}
int SoundBackend::ProcessedCount(std::uint32_t)
{
    return 0;
}
int SoundBackend::QueuedCount(std::uint32_t)
{
    return 0;
}
std::vector<std::uint32_t> SoundBackend::GenBuffers(int)
{
    return {};
}
// Answers true, unlike the other calls. False would mean a refusal, and this backend holds no
// buffer that could still be in use.
bool SoundBackend::DeleteBuffers(const std::vector<std::uint32_t>&)
{
    return true;
}
bool SoundBackend::IsBuffer(std::uint32_t)
{
    return false;
}
void SoundBackend::BufferData(std::uint32_t, int, const void*, int, int) {}

} // namespace SoundQ
