#include "sound/sound_backend.hpp"

#include <AL/al.h>

namespace SoundQ
{

static_assert(kFormatMono8 == AL_FORMAT_MONO8 && kFormatMono16 == AL_FORMAT_MONO16);
static_assert(kFormatStereo8 == AL_FORMAT_STEREO8 && kFormatStereo16 == AL_FORMAT_STEREO16);

namespace
{

// Every call needs a current context; without one OpenAL Soft answers "no buffer" and ignores the data.
class OpenALBackend final : public SoundBackend
{
public:
    bool IsBuffer(std::uint32_t buffer) override { return alIsBuffer(buffer) == AL_TRUE; }
    void BufferData(std::uint32_t buffer, int format, const void* samples, int size, int frequency) override
    {
        alBufferData(buffer, format, samples, size, frequency);
    }
};

OpenALBackend sOpenAL;
SoundBackend* sCurrent = &sOpenAL;

} // namespace

SoundBackend& GetSoundBackend()
{
    return *sCurrent;
}

void SetSoundBackend(SoundBackend* backend)
{
    sCurrent = backend != nullptr ? backend : &sOpenAL;
}

} // namespace SoundQ
