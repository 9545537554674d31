/*
 * Implements the sound program kinds the factory can make, plus the parameter and state helpers of
 * their base class. Each kind declares its parameters in its constructor, and their order fixes
 * the indices that F and parameters_ use. It may also reserve stateCount_ records inside every
 * sound. Update reads parameters through F, reads per-sound records through State at stateOffset_,
 * and changes the sound's gain, pitch, position, velocity or stop and release requests.
 * CreateSoundProgram turns a configuration class name into one of these kinds.
 */
#include "sound/sound_program.hpp"

#include "sound/sound_backend.hpp"
#include "sound/sound_log.hpp"
#include "sound/sound_manager.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace SoundQ
{

namespace
{

// The open limit for parameters with no real bound: such a parameter gets the range -kMax to kMax.
constexpr float kMax = std::numeric_limits<float>::max();

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// A fade whose length is 0 or less is over at once: the fading factor is 0 rather than 0/0.
float FadeLeft(float elapsed, float fadeTime)
{
    return fadeTime > 0.0f ? Clamp01(1.0f - elapsed / fadeTime) : 0.0f;
}

// Clone keeps the kind and the parameter values; the registration belongs to the original.
template <typename Kind> SoundProgramNull* CloneAs(const Kind& program)
{
    // The defaulted copy constructor takes every member, including parameters_, enabled_,
    // stateOffset_ and stateCount_. Only the manager link and the id are cleared afterwards.
    auto* copy = new Kind(program);
    copy->manager_ = nullptr;
    copy->programId_ = -1;
    return copy;
}

// Multiplies the sound's gain or pitch by its one value.
class FactorConst final : public SoundProgramNull
{
public:
    // The pitch factor cannot fall below 0.1. The volume factor may reach 0, which silences the
    // sound.
    explicit FactorConst(bool pitch) : mPitch(pitch)
    {
        enabled_ = true;
        if (pitch)
            AddFloat("f_pitch", 1.0f, 0.1f, 10.0f);
        else
            AddFloat("f_volume", 1.0f, 0.0f, 1.0f);
    }
    void Update(SoundInstance* sound, float, float) override
    {
        if (Active(sound))
            (mPitch ? sound->pitch_ : sound->gain_) *= F(0);
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }

private:
    bool mPitch;
};

// Adds its three values to the sound's position or velocity.
class VectorConst final : public SoundProgramNull
{
public:
    VectorConst(bool velocity) : mVelocity(velocity)
    {
        enabled_ = true;
        static const char* const kPlace[3] = {"f_x", "f_y", "f_z"};
        static const char* const kVelocity[3] = {"f_velocity_x", "f_velocity_y", "f_velocity_z"};
        // The ternary picks one of the two name arrays. The x, y, z order matches F(0), F(1), F(2)
        // in Update.
        for (const char* name : velocity ? kVelocity : kPlace)
            AddFloat(name, 0.0f, -kMax, kMax);
    }
    void Update(SoundInstance* sound, float, float) override
    {
        if (!Active(sound))
            return;
        float* target = mVelocity ? sound->velocity_ : sound->position_;
        for (int i = 0; i < 3; ++i)
            target[i] += F(i);
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }

private:
    bool mVelocity;
};

class Mute final : public SoundProgramNull
{
public:
    Mute()
    {
        enabled_ = true;
        // The flag defaults to false, so an attached Mute changes nothing until parameter 0 is
        // set.
        AddBool("b_enabled", false);
    }
    void Update(SoundInstance* sound, float, float) override
    {
        if (Active(sound) && parameters_[0].AsBool())
            sound->gain_ = 0.0f;
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }
};

// Holds the source silent at its start until the delay has passed, then lets it play from the start.
class Delay final : public SoundProgramNull
{
public:
    Delay()
    {
        enabled_ = true;
        // State record 0 holds the phase and record 1 holds the time the play began.
        stateCount_ = 2;
        AddFloat("f_delay", 0.0f, 0.0f, kMax);
    }
    void Update(SoundInstance* sound, float time, float) override
    {
        Parameter* playing = Active(sound) ? PlayingPhase(*sound) : nullptr;
        if (playing == nullptr)
            return;
        Parameter& phase = *playing;
        Parameter& start = State(*sound, 1);
        // Phase 0 is the first pass of a play, phase 1 is the waiting time, and phase 2 leaves the
        // sound alone until it stops playing.
        if (phase.AsInt() == 0)
        {
            start.SetFloat(time);
            sound->gain_ = 0.0f;
            phase.SetInt(1);
        }
        else if (phase.AsInt() == 1)
        {
            // Example with f_delay 500 and a start at 1000: at time 1400 the gain is 0, and at
            // 1501 the phase becomes 2. The stop, rewind and play below run on every waiting pass,
            // which keeps the source at its start. They also run on the pass that reaches phase 2,
            // so the audible play begins from the start.
            if (F(0) < time - start.AsFloat())
                phase.SetInt(2);
            else
                sound->gain_ = 0.0f;
            SoundBackend& al = GetSoundBackend();
            al.Stop(sound->source_);
            al.Rewind(sound->source_);
            al.Play(sound->source_);
        }
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }
};

// Rises from f_final_volume to full gain over f_fade_time each time the sound starts.
class GainFadeIn final : public SoundProgramNull
{
public:
    GainFadeIn()
    {
        enabled_ = true;
        // State record 0 holds the phase and record 1 holds the start time.
        stateCount_ = 2;
        AddFloat("f_final_volume", 0.0f, 0.0f, 1.0f);
        AddFloat("f_fade_time", 3000.0f, 1.0f, kMax);
    }
    void Update(SoundInstance* sound, float time, float) override
    {
        Parameter* playing = Active(sound) ? PlayingPhase(*sound) : nullptr;
        if (playing == nullptr)
            return;
        Parameter& phase = *playing;
        Parameter& start = State(*sound, 1);
        const float from = F(0);
        if (phase.AsInt() == 0)
        {
            start.SetFloat(time);
            sound->gain_ *= from;
            phase.SetInt(1);
        }
        else if (phase.AsInt() == 1)
        {
            const float elapsed = time - start.AsFloat();
            // The minimum of 1 on f_fade_time keeps this division away from zero. Example with
            // from 0.2, fade 3000 and elapsed 1500: the factor is 0.2 + 0.8 * 0.5 = 0.6.
            sound->gain_ *= from + (1.0f - from) * elapsed / F(1);
            if (F(1) < elapsed)
                phase.SetInt(2);
        }
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }
};

// Waits f_delay_time after the start, then fades to f_final_volume over f_fade_time and asks for the end:
// a stop, or with release also the release of the sound.
class GainFadeOut final : public SoundProgramNull
{
public:
    explicit GainFadeOut(bool release) : mRelease(release)
    {
        enabled_ = true;
        // The release kind needs a third record, a flag set once the sound has been seen playing.
        stateCount_ = release ? 3 : 2;
        AddFloat("f_final_volume", 0.0f, 0.0f, 1.0f);
        // A fade time of 0 or below makes FadeLeft 0, so the gain drops straight to f_final_volume
        // and the stop request follows on the same pass.
        AddFloat("f_fade_time", 3000.0f, release ? 0.0f : -kMax, kMax);
        AddFloat("f_delay_time", 0.0f, 0.0f, kMax);
    }
    void Update(SoundInstance* sound, float time, float) override
    {
        if (!Active(sound))
            return;
        if (mRelease)
            UpdateRelease(*sound, time);
        else
            Fade(*sound, time);
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }

private:
    void UpdateRelease(SoundInstance& sound, float time)
    {
        // The pass on which playing is first seen only sets the flag, so fading starts on the next
        // pass. A later pass that finds the sound no longer playing asks for both stop and
        // release.
        Parameter& played = State(sound, 2);
        if (!played.AsBool())
        {
            if (sound.playing_)
                played.SetBool(true);
        }
        else if (!sound.playing_)
        {
            sound.releaseRequested_ = true;
            sound.stopRequested_ = true;
        }
        else
        {
            Fade(sound, time);
        }
        // A stopped sound is released whether or not it ever played.
        if (sound.stopped_)
            sound.releaseRequested_ = true;
    }

    void Fade(SoundInstance& sound, float time)
    {
        Parameter* playing = PlayingPhase(sound);
        if (playing == nullptr)
            return;
        Parameter& phase = *playing;
        Parameter& since = State(sound, 1);
        // Example with delay 1000, fade 3000, final volume 0 and a start at 0: at 1001 the phase
        // becomes 2 and since is set to 1001. At 2501 the factor is 0.5, and after 4001 a stop is
        // requested.
        if (phase.AsInt() == 0)
        {
            since.SetFloat(time);
            phase.SetInt(1);
        }
        else if (phase.AsInt() == 1)
        {
            if (F(2) < time - since.AsFloat())
            {
                phase.SetInt(2);
                since.SetFloat(time);
            }
        }
        if (phase.AsInt() != 2)
            return;
        const float elapsed = time - since.AsFloat();
        const float to = F(0);
        sound.gain_ *= to + (1.0f - to) * FadeLeft(elapsed, F(1));
        if (F(1) < elapsed)
        {
            sound.stopRequested_ = true;
            if (mRelease)
                sound.releaseRequested_ = true;
        }
    }

    bool mRelease;
};

// Ends a sound once it has played (or was stopped): one-shot copies go away after their play.
class AutoRelease final : public SoundProgramNull
{
public:
    AutoRelease()
    {
        enabled_ = true;
        // The single record is the flag showing the sound has been seen playing.
        stateCount_ = 1;
    }
    void Update(SoundInstance* sound, float, float) override
    {
        if (!Active(sound))
            return;
        Parameter& played = State(*sound, 0);
        // The first playing pass sets the flag. The first pass after that with the sound not
        // playing asks for release.
        if (played.AsBool())
        {
            if (!sound->playing_)
                sound->releaseRequested_ = true;
        }
        else if (sound->playing_)
        {
            played.SetBool(true);
        }
        if (sound->stopped_)
            sound->releaseRequested_ = true;
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }
};

// A dip: the gain falls to 0 over f_fade_time, stays there, and rises back over the last f_fade_time of
// f_total_time. Its clock is its own parameter, shared by all its sounds; it disarms itself at the end.
class GainDeflection final : public SoundProgramNull
{
public:
    GainDeflection()
    {
        enabled_ = true;
        AddFloat("f_final_volume", 1.0f, 0.0f, 1.0f);
        AddFloat("f_total_time", 3000.0f, -kMax, kMax);
        AddFloat("f_fade_time", 1000.0f, -kMax, kMax);
        AddBool("b_enabled_on_start", false);
        // Parameter 4 has no name and holds the dip's start time, with -1 meaning not started. It
        // is a parameter, not a per-sound state record, so every sound the program runs on shares
        // one clock, and the first active pass sets it.
        AddFloat("", -1.0f, -kMax, kMax);
    }
    void Update(SoundInstance* sound, float time, float) override
    {
        if (!Active(sound) || !parameters_[3].AsBool())
            return;
        Parameter& start = parameters_[4];
        if (start.AsFloat() < 0.0f)
            start.SetFloat(time);
        const float elapsed = time - start.AsFloat();
        const float total = F(1);
        const float fade = F(2);
        // Once the total time has passed, the program disarms by clearing the flag and resetting
        // the clock to -1. Setting b_enabled_on_start again then starts a fresh dip.
        if (total <= elapsed)
        {
            parameters_[3].SetBool(false);
            start.SetFloat(-1.0f);
            return;
        }
        const float down = FadeLeft(elapsed, fade);
        // Example with total 3000, fade 1000 and a start at 0: at 500 the factor is 0.5 + 0 = 0.5,
        // at 1500 it is 0, and at 2500 it is 0 + 0.5 = 0.5. With a fade of 0 or less the factor is
        // 0 + 1, so the gain stays unchanged until the end.
        const float up = fade > 0.0f ? Clamp01((time - (start.AsFloat() + total - fade)) / fade) : 1.0f;
        sound->gain_ *= down + up;
    }
    SoundProgramNull* Clone() const override { return CloneAs(*this); }
};

} // namespace

// memcpy copies the 32 bits unchanged in both directions, so a value set as a float reads back
// exactly. Reading with another accessor gives a different view of the same bits.
float Parameter::AsFloat() const
{
    float v = 0.0f;
    std::memcpy(&v, &value, sizeof v);
    return v;
}

void Parameter::SetFloat(float v)
{
    std::memcpy(&value, &v, sizeof v);
}

// The base kind, which the factory makes for "SoundProgramNull", leaves every sound unchanged.
void SoundProgramNull::Update(SoundInstance*, float, float) {}

SoundProgramNull* SoundProgramNull::Clone() const
{
    return CloneAs(*this);
}

// The search is linear, and the first parameter with a matching name wins. An unknown name changes
// nothing.
void SoundProgramNull::SetParameter(const std::string& name, std::int32_t value)
{
    for (std::size_t i = 0; i < parameters_.size(); ++i)
    {
        if (parameters_[i].name == name)
        {
            SetParameterByIndex(static_cast<std::int32_t>(i), value);
            return;
        }
    }
}

void SoundProgramNull::SetParameterByIndex(std::int32_t index, std::int32_t value)
{
    if (index < 0 || index >= static_cast<std::int32_t>(parameters_.size()))
        return;
    Parameter& p = parameters_[static_cast<std::size_t>(index)];
    // Limits beyond the int range (the float kinds' ±max) saturate instead of overflowing.
    const auto asInt = [](float limit)
    {
        // The float limits saturate here: kMax becomes the largest int32 and a minimum of 0 stays
        // 0. AddBool leaves both limits at 0, so an integer set on a flag always stores 0.
        if (limit >= 2147483647.0f)
            return std::numeric_limits<std::int32_t>::max();
        if (limit <= -2147483648.0f)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(limit);
    };
    const std::int32_t low = asInt(p.minimum);
    const std::int32_t high = asInt(p.maximum);
    if (low > value)
        value = low;
    if (value > high)
        value = high;
    p.SetInt(value);
}

// A flag's limits of 0 clamp any real value to 0.0f, whose bits read as false.
void SoundProgramNull::SetParameterReal(std::int32_t index, float value)
{
    if (index < 0 || index >= static_cast<std::int32_t>(parameters_.size()))
        return;
    Parameter& p = parameters_[static_cast<std::size_t>(index)];
    if (p.minimum > value)
        value = p.minimum;
    if (value > p.maximum)
        value = p.maximum;
    p.SetFloat(value);
}

void SoundProgramNull::SetParameterBool(std::int32_t index, bool value)
{
    if (index < 0 || index >= static_cast<std::int32_t>(parameters_.size()))
        return;
    // No limits apply here, and only the lowest byte changes.
    parameters_[static_cast<std::size_t>(index)].SetBool(value);
}

Parameter* SoundProgramNull::PlayingPhase(SoundInstance& sound) const
{
    Parameter& phase = State(sound, 0);
    if (sound.playing_)
        return &phase;
    phase.SetInt(0);
    return nullptr;
}

Parameter& SoundProgramNull::State(SoundInstance& sound, int index) const
{
    // stateOffset_ marks where this program's slice begins in the shared records of the sound.
    // index must stay below stateCount_.
    return sound.states_[stateOffset_ + index];
}

void SoundProgramNull::AddFloat(const char* name, float value, float minimum, float maximum)
{
    Parameter p;
    p.name = name;
    p.SetFloat(value);
    p.minimum = minimum;
    p.maximum = maximum;
    // The order of the Add calls fixes each parameter's index.
    parameters_.push_back(p);
}

void SoundProgramNull::AddBool(const char* name, bool value)
{
    Parameter p;
    p.name = name;
    p.SetBool(value);
    parameters_.push_back(p);
}

SoundProgramNull* CreateSoundProgram(const char* className)
{
    // A null name returns null without an error line. Other names must match exactly, including
    // case.
    if (className == nullptr)
        return nullptr;
    const std::string name = className;
    if (name == "SoundProgramNull")
        return new SoundProgramNull();
    if (name == "SoundProgramGainConst")
        return new FactorConst(false);
    if (name == "SoundProgramPitchConst")
        return new FactorConst(true);
    if (name == "SoundProgramGainDeflection")
        return new GainDeflection();
    if (name == "SoundProgramAutoRelease")
        return new AutoRelease();
    if (name == "SoundProgramMute")
        return new Mute();
    if (name == "SoundProgramGainFadeIn")
        return new GainFadeIn();
    if (name == "SoundProgramGainFadeOutRelease")
        return new GainFadeOut(true);
    if (name == "SoundProgramGainFadeOutStop")
        return new GainFadeOut(false);
    if (name == "SoundProgramPosConst")
        return new VectorConst(false);
    if (name == "SoundProgramVelocityConst")
        return new VectorConst(true);
    if (name == "SoundProgramDelay")
        return new Delay();
    SoundLogError("Factory can't create requested object with ID " + name);
    return nullptr;
}

} // namespace SoundQ
