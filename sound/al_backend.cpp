/*
 * Puts the sound layer's SoundBackend interface onto OpenAL, and holds one static OpenAL instance
 * that GetSoundBackend hands out until SetSoundBackend installs another. OpenDevice opens a
 * device, makes a context for it and makes that context current. All later source, buffer and
 * listener calls then act on that context, and CloseDevice takes them down in reverse order.
 * Errors are checked only for source creation, unqueueing and buffer deletion: the call clears the
 * AL error flag first and reads it afterwards.
 */
#include "sound/sound_backend.hpp"

#include <AL/al.h>
#include <AL/alc.h>

namespace SoundQ
{

// Format numbers from the sound layer go straight to alBufferData, so they must equal OpenAL's own
// constants.
static_assert(kFormatMono8 == AL_FORMAT_MONO8 && kFormatMono16 == AL_FORMAT_MONO16);
static_assert(kFormatStereo8 == AL_FORMAT_STEREO8 && kFormatStereo16 == AL_FORMAT_STEREO16);

namespace
{

// alGetString and alcGetString may return null, for example with no current context, and
// std::string cannot be built from null.
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Every AL call needs the context this backend made current; without one OpenAL Soft answers "none"
// and ignores the call.
class OpenALBackend final : public SoundBackend
{
public:
    // False when the implementation cannot list devices. The list holds at most 16 names, counting
    // any the caller already put in. For example, "A\0BB\0\0" adds "A", steps 2 bytes, adds "BB",
    // steps 3 bytes and stops at the final empty name.
    bool EnumerateDevices(std::vector<std::string>& names) override
    {
        if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") != ALC_TRUE)
            return false;
        const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        // NUL-separated names ended by an empty name.
        for (const ALCchar* at = list; at != nullptr && *at != '\0' && names.size() < 16;)
        {
            names.emplace_back(at);
            at += names.back().size() + 1;
        }
        return true;
    }

    bool OpenDevice(const char* name) override
    {
        mDevice = alcOpenDevice(name);
        if (mDevice == nullptr)
            return false;
        // If the context cannot be made, the device is closed again, so a failed open leaves no
        // device behind.
        mContext = alcCreateContext(mDevice, nullptr);
        if (mContext == nullptr)
        {
            alcCloseDevice(mDevice);
            mDevice = nullptr;
            return false;
        }
        alcMakeContextCurrent(mContext);
        return true;
    }

    std::string DeviceName() override { return Text(alcGetString(mDevice, ALC_DEVICE_SPECIFIER)); }

    // The AL strings describe the current context, while the device extensions are asked of the
    // device itself.
    std::string GetDeviceText(DeviceText which) override
    {
        switch (which)
        {
        case DeviceText::Renderer:
            return Text(alGetString(AL_RENDERER));
        case DeviceText::Version:
            return Text(alGetString(AL_VERSION));
        case DeviceText::Vendor:
            return Text(alGetString(AL_VENDOR));
        case DeviceText::Extensions:
            return Text(alGetString(AL_EXTENSIONS));
        case DeviceText::DeviceExtensions:
            return Text(alcGetString(mDevice, ALC_EXTENSIONS));
        }
        return {};
    }

    // The context is made non-current before it is destroyed, and destroyed before its device is
    // closed. The pointers are nulled, so a second call does nothing.
    void CloseDevice() override
    {
        if (mContext != nullptr)
        {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(mContext);
            mContext = nullptr;
        }
        if (mDevice != nullptr)
        {
            alcCloseDevice(mDevice);
            mDevice = nullptr;
        }
    }

    void ResetListener() override
    {
        // The listener faces +z ("at" 0,0,1) with +y up, sits at the origin and has unit gain.
        const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
        alListenerfv(AL_POSITION, origin);
        alListenerfv(AL_ORIENTATION, orientation);
        alListenerf(AL_GAIN, 1.0f);
    }

    bool GenSource(std::uint32_t& source) override
    {
        // Clears any earlier error, so the check after alGenSources reports only this call.
        alGetError();
        ALuint name = 0;
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR)
            return false;
        source = name;
        return true;
    }

    void DeleteSource(std::uint32_t source) override
    {
        const ALuint name = source;
        alDeleteSources(1, &name);
    }

    bool IsSource(std::uint32_t source) override { return alIsSource(source) == AL_TRUE; }

    SourceState GetSourceState(std::uint32_t source) override
    {
        // A state OpenAL does not report, or a source whose query fails and leaves the value
        // untouched, counts as Initial.
        ALint state = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        switch (state)
        {
        case AL_PLAYING:
            return SourceState::Playing;
        case AL_PAUSED:
            return SourceState::Paused;
        case AL_STOPPED:
            return SourceState::Stopped;
        default:
            return SourceState::Initial;
        }
    }

    void Play(std::uint32_t source) override { alSourcePlay(source); }
    void Pause(std::uint32_t source) override { alSourcePause(source); }
    void Stop(std::uint32_t source) override { alSourceStop(source); }
    void Rewind(std::uint32_t source) override { alSourceRewind(source); }
    void SetBuffer(std::uint32_t source, std::uint32_t buffer) override
    {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    }
    void SetLooping(std::uint32_t source, bool loop) override
    {
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void SetGainAndPitch(std::uint32_t source, float gain, float pitch) override
    {
        alSourcef(source, AL_GAIN, gain);
        alSourcef(source, AL_PITCH, pitch);
    }
    void SetPlace(std::uint32_t source, const float position[3], const float velocity[3]) override
    {
        alSource3f(source, AL_POSITION, position[0], position[1], position[2]);
        alSource3f(source, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    }
    void Queue(std::uint32_t source, std::uint32_t buffer) override
    {
        const ALuint name = buffer;
        alSourceQueueBuffers(source, 1, &name);
    }
    // 0 when OpenAL reports an error, for example when the source has no processed buffer to give
    // back.
    std::uint32_t UnqueueOne(std::uint32_t source) override
    {
        ALuint name = 0;
        alGetError();
        alSourceUnqueueBuffers(source, 1, &name);
        return alGetError() == AL_NO_ERROR ? name : 0;
    }
    int ProcessedCount(std::uint32_t source) override
    {
        ALint count = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &count);
        return count;
    }
    int QueuedCount(std::uint32_t source) override
    {
        ALint count = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &count);
        return count;
    }

    std::vector<std::uint32_t> GenBuffers(int count) override
    {
        // A zero or negative count gives an empty list without calling OpenAL.
        std::vector<ALuint> names(static_cast<std::size_t>(count > 0 ? count : 0));
        if (!names.empty())
            alGenBuffers(static_cast<ALsizei>(names.size()), names.data());
        return {names.begin(), names.end()};
    }

    bool DeleteBuffers(const std::vector<std::uint32_t>& buffers) override
    {
        // An empty list succeeds without touching AL state. Otherwise the result says whether
        // OpenAL accepted every name, since it deletes none if any name is bad.
        if (buffers.empty())
            return true;
        const std::vector<ALuint> names(buffers.begin(), buffers.end());
        alGetError();
        alDeleteBuffers(static_cast<ALsizei>(names.size()), names.data());
        return alGetError() == AL_NO_ERROR;
    }

    bool IsBuffer(std::uint32_t buffer) override { return alIsBuffer(buffer) == AL_TRUE; }
    void BufferData(std::uint32_t buffer, int format, const void* samples, int size, int frequency) override
    {
        alBufferData(buffer, format, samples, size, frequency);
    }

private:
    ALCdevice* mDevice = nullptr;
    ALCcontext* mContext = nullptr;
};

OpenALBackend sOpenAL;
// The backend every caller reaches through GetSoundBackend. It starts as the OpenAL one.
SoundBackend* sCurrent = &sOpenAL;

} // namespace

SoundBackend& GetSoundBackend()
{
    return *sCurrent;
}

// A null backend puts the OpenAL one back, so the current backend is never null.
void SetSoundBackend(SoundBackend* backend)
{
    sCurrent = backend != nullptr ? backend : &sOpenAL;
}

} // namespace SoundQ
