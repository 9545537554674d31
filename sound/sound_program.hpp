#pragma once
// Sound programs shape the sounds they are attached to once per update pass of the sound manager:
// gains and pitches multiply, positions and velocities add, and a program may hold back a start, fade a
// sound or ask the manager to stop or release it. Times are the manager's clock in milliseconds.

#include <cstdint>
#include <string>
#include <vector>

namespace SoundQ
{

struct SoundInstance;
class SoundManager;

// A named value of 32 bits: a float, a signed integer, or a flag in its lowest byte. The first letter of
// the name gives the type to the configuration reader: f, i or b.
struct Parameter
{
    std::string name;
    std::uint32_t value = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;

    [[nodiscard]] float AsFloat() const;
    [[nodiscard]] std::int32_t AsInt() const { return static_cast<std::int32_t>(value); }
    [[nodiscard]] bool AsBool() const { return (value & 0xffu) != 0; }
    void SetFloat(float v);
    void SetInt(std::int32_t v) { value = static_cast<std::uint32_t>(v); }
    // Only the lowest byte changes.
    void SetBool(bool v) { value = (value & ~0xffu) | (v ? 1u : 0u); }
};

class SoundProgramNull
{
public:
    SoundProgramNull() = default;
    virtual ~SoundProgramNull() = default;
    SoundProgramNull(const SoundProgramNull&) = default;
    SoundProgramNull& operator=(const SoundProgramNull&) = delete;

    // Called with a null sound right after creation; does nothing then or while disabled.
    virtual void Update(SoundInstance* sound, float time, float dt);
    // A program of the same kind with the same parameter values, not registered with any manager.
    [[nodiscard]] virtual SoundProgramNull* Clone() const;
    // Integer setters limit by the minimum and maximum taken as integers.
    virtual void SetParameter(const std::string& name, std::int32_t value);
    virtual void SetParameterByIndex(std::int32_t index, std::int32_t value);
    [[nodiscard]] virtual bool Query() const { return false; }

    void SetParameterReal(std::int32_t index, float value);
    void SetParameterBool(std::int32_t index, bool value);

    std::vector<Parameter> parameters_;
    std::int32_t stateOffset_ = 0;
    std::int32_t stateCount_ = 0;
    SoundManager* manager_ = nullptr;
    bool enabled_ = false;
    std::int32_t programId_ = -1;

protected:
    [[nodiscard]] float F(int index) const { return parameters_[static_cast<std::size_t>(index)].AsFloat(); }
    // The program's own state records in the sound; their value fields only.
    [[nodiscard]] Parameter& State(SoundInstance& sound, int index) const;
    // The phase record (state 0) of a playing sound. While the sound does not play the phase falls back
    // to 0, so the next play starts over, and the answer is null.
    [[nodiscard]] Parameter* PlayingPhase(SoundInstance& sound) const;
    void AddFloat(const char* name, float value, float minimum, float maximum);
    void AddBool(const char* name, bool value);
    [[nodiscard]] bool Active(const SoundInstance* sound) const { return enabled_ && sound != nullptr; }
};

// The class names of the configuration file; null with an error line for any other name.
[[nodiscard]] SoundProgramNull* CreateSoundProgram(const char* className);

} // namespace SoundQ
