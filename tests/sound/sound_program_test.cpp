/*
 * Tests sound programs on their own, without a manager: each is made by kind name through
 * CreateSoundProgram and run against a bare SoundInstance. SoundFor gives each program a slice of
 * the sound's states_ vector, and Pass resets the sound's gain, pitch, position and velocity to
 * neutral before running every program in order, so each pass's values come only from the
 * programs. The tests pass a running clock in milliseconds and check the factory, the parameter
 * tables and their clamping, and how gains combine and change over time.
 */
#include "sound/sound_manager.hpp"
#include "sound/sound_program.hpp"
#include "tests/sound/sound_log_fixture.hpp"

#include <cmath>
#include <limits>
#include <memory>

using SoundQ::CreateSoundProgram;
using SoundQ::SoundInstance;
using SoundQ::SoundProgramNull;

namespace
{

using Program = std::unique_ptr<SoundProgramNull>;

// The unique_ptr takes ownership of whatever the factory returns, which is null for an unknown
// name.
Program Make(const char* name)
{
    return Program(CreateSoundProgram(name));
}

// One sound with room for the state records of the given programs, laid out as a manager would.
SoundInstance SoundFor(std::initializer_list<SoundProgramNull*> programs)
{
    SoundInstance sound;
    std::int32_t offset = 0;
    for (SoundProgramNull* program : programs)
    {
        // A program's stateOffset_ is the sum of the stateCount_ of the programs before it. For
        // example, counts 2 and 3 give offsets 0 and 2, and states_ is resized to 5.
        program->stateOffset_ = offset;
        offset += program->stateCount_;
        sound.programs_.push_back(program);
    }
    sound.states_.resize(static_cast<std::size_t>(offset));
    return sound;
}

// One update pass of the sound's values, as the manager runs it.
void Pass(SoundInstance& sound, float time)
{
    // Starting each pass from neutral values lets programs combine without carry-over between
    // passes: two gain programs at 0.5 give 0.25, and two x positions of 1.5 and 2 give 3.5.
    sound.gain_ = 1.0f;
    sound.pitch_ = 1.0f;
    for (int i = 0; i < 3; ++i)
        sound.position_[i] = sound.velocity_[i] = 0.0f;
    for (SoundProgramNull* program : sound.programs_)
        program->Update(&sound, time, 10.0f);
}

constexpr float kMax = std::numeric_limits<float>::max();

using SoundProgramTest = SoundLogTest;

// Only SoundProgramNull comes out disabled. Every kind starts with programId_ -1 and Query false.
TEST_F(SoundProgramTest, FactoryKnowsElevenKindsByExactName)
{
    const char* names[] = {
        "SoundProgramNull",           "SoundProgramGainConst",          "SoundProgramPitchConst",
        "SoundProgramGainDeflection", "SoundProgramAutoRelease",        "SoundProgramMute",
        "SoundProgramGainFadeIn",     "SoundProgramGainFadeOutRelease", "SoundProgramGainFadeOutStop",
        "SoundProgramPosConst",       "SoundProgramVelocityConst",      "SoundProgramDelay"};
    for (const char* name : names)
    {
        const Program program = Make(name);
        ASSERT_NE(program, nullptr) << name;
        EXPECT_EQ(program->enabled_, std::string(name) != "SoundProgramNull") << name;
        EXPECT_EQ(program->programId_, -1);
        EXPECT_FALSE(program->Query());
    }
    EXPECT_FALSE(Logged("ERROR"));
    // Names must match exactly, case included. An unknown name logs one Factory error, while a
    // null name returns null without logging, as the count of 1 shows.
    EXPECT_EQ(Make("soundprogramgainconst"), nullptr);
    EXPECT_TRUE(Logged("SoundQ: Factory can't create requested object with ID soundprogramgainconst"));
    EXPECT_EQ(Make(nullptr), nullptr);
    EXPECT_EQ(CountLogged("Factory"), 1);
}

TEST_F(SoundProgramTest, ParameterTable)
{
    struct Case
    {
        const char* kind;
        int index;
        const char* name;
        float value, minimum, maximum;
    };
    // Each row gives a kind's parameter at an index with its name, default and limits, where ±kMax
    // means no limit in that direction.
    const Case cases[] = {
        {"SoundProgramGainConst", 0, "f_volume", 1, 0, 1},
        {"SoundProgramPitchConst", 0, "f_pitch", 1, 0.1f, 10},
        {"SoundProgramPosConst", 2, "f_z", 0, -kMax, kMax},
        {"SoundProgramVelocityConst", 0, "f_velocity_x", 0, -kMax, kMax},
        {"SoundProgramDelay", 0, "f_delay", 0, 0, kMax},
        {"SoundProgramGainFadeIn", 1, "f_fade_time", 3000, 1, kMax},
        {"SoundProgramGainFadeOutStop", 1, "f_fade_time", 3000, -kMax, kMax},
        {"SoundProgramGainFadeOutRelease", 1, "f_fade_time", 3000, 0, kMax},
        {"SoundProgramGainFadeOutRelease", 2, "f_delay_time", 0, 0, kMax},
        {"SoundProgramGainDeflection", 1, "f_total_time", 3000, -kMax, kMax},
        {"SoundProgramGainDeflection", 2, "f_fade_time", 1000, -kMax, kMax},
        {"SoundProgramGainDeflection", 4, "", -1, -kMax, kMax},
    };
    for (const Case& c : cases)
    {
        const Program program = Make(c.kind);
        const SoundQ::Parameter& p = program->parameters_.at(static_cast<std::size_t>(c.index));
        EXPECT_EQ(p.name, c.name) << c.kind;
        EXPECT_FLOAT_EQ(p.AsFloat(), c.value) << c.kind << " " << c.name;
        EXPECT_FLOAT_EQ(p.minimum, c.minimum) << c.kind << " " << c.name;
        EXPECT_FLOAT_EQ(p.maximum, c.maximum) << c.kind << " " << c.name;
    }
    // Mute's flag starts false.
    EXPECT_FALSE(Make("SoundProgramMute")->parameters_[0].AsBool());
}

TEST_F(SoundProgramTest, SettersClampAndIgnoreBadIndexes)
{
    struct Case
    {
        const char* kind;
        int index;
        float given;
        float stored;
    };
    // Setters clamp into the parameter's limits: gain 2 becomes 1, gain -1 becomes 0, pitch -3
    // becomes 0.1, and a fade-in time of 0 becomes 1. FadeOutStop's unbounded fade time keeps -5.
    const Case cases[] = {
        {"SoundProgramGainConst", 0, 2.0f, 1.0f},         {"SoundProgramGainConst", 0, -1.0f, 0.0f},
        {"SoundProgramPitchConst", 0, -3.0f, 0.1f},       {"SoundProgramPitchConst", 0, 2.5f, 2.5f},
        {"SoundProgramGainFadeIn", 1, 0.0f, 1.0f},        {"SoundProgramGainFadeOutRelease", 1, -5.0f, 0.0f},
        {"SoundProgramGainFadeOutStop", 1, -5.0f, -5.0f},
    };
    for (const Case& c : cases)
    {
        const Program program = Make(c.kind);
        program->SetParameterReal(c.index, c.given);
        EXPECT_FLOAT_EQ(program->parameters_[static_cast<std::size_t>(c.index)].AsFloat(), c.stored)
            << c.kind << " " << c.given;
    }
    const Program gain = Make("SoundProgramGainConst");
    // Bad indexes and unknown names are all ignored, so the table keeps its single parameter at
    // the default 1.
    gain->SetParameterReal(1, 0.5f);
    gain->SetParameterReal(-1, 0.5f);
    gain->SetParameterBool(3, true);
    gain->SetParameterByIndex(7, 1);
    gain->SetParameter("f_missing", 1);
    ASSERT_EQ(gain->parameters_.size(), 1u);
    EXPECT_FLOAT_EQ(gain->parameters_[0].AsFloat(), 1.0f);

    // Integer setters limit by the limits taken as integers.
    const Program delay = Make("SoundProgramDelay");
    // The integer setter clamps -20 to the lower limit 0.
    delay->SetParameter("f_delay", -20);
    EXPECT_EQ(delay->parameters_[0].AsInt(), 0);
    delay->SetParameterByIndex(0, 250);
    EXPECT_EQ(delay->parameters_[0].AsInt(), 250);

    // A flag is the lowest byte only.
    const Program mute = Make("SoundProgramMute");
    // Setting the flag touches only the lowest byte, so 0xabcd0000 becomes 0xabcd0001.
    mute->parameters_[0].value = 0xabcd0000u;
    mute->SetParameterBool(0, true);
    EXPECT_EQ(mute->parameters_[0].value, 0xabcd0001u);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(SoundProgramTest, ConstantKindsCombine)
{
    const Program a = Make("SoundProgramGainConst");
    const Program b = Make("SoundProgramGainConst");
    const Program pitch = Make("SoundProgramPitchConst");
    const Program place = Make("SoundProgramPosConst");
    const Program place2 = Make("SoundProgramPosConst");
    const Program speed = Make("SoundProgramVelocityConst");
    a->SetParameterReal(0, 0.5f);
    b->SetParameterReal(0, 0.5f);
    pitch->SetParameterReal(0, 2.0f);
    place->SetParameterReal(0, 1.5f);
    place2->SetParameterReal(0, 2.0f);
    place2->SetParameterReal(2, -1.0f);
    speed->SetParameterReal(1, 3.0f);
    // The result is the same at every clock value: gains multiply, pitch 2 stands alone, x
    // positions add to 3.5, z takes -1 from the second position program, and y velocity is 3.
    SoundInstance sound = SoundFor({a.get(), b.get(), pitch.get(), place.get(), place2.get(), speed.get()});
    for (float t : {10.0f, 20.0f, 5000.0f})
    {
        Pass(sound, t);
        EXPECT_FLOAT_EQ(sound.gain_, 0.25f);
        EXPECT_FLOAT_EQ(sound.pitch_, 2.0f);
        EXPECT_FLOAT_EQ(sound.position_[0], 3.5f);
        EXPECT_FLOAT_EQ(sound.position_[2], -1.0f);
        EXPECT_FLOAT_EQ(sound.velocity_[1], 3.0f);
    }
    const Program mute = Make("SoundProgramMute");
    SoundInstance muted = SoundFor({mute.get()});
    Pass(muted, 1.0f);
    // Mute leaves gain at 1 until its flag is set, then forces 0.
    EXPECT_FLOAT_EQ(muted.gain_, 1.0f);
    mute->SetParameterBool(0, true);
    Pass(muted, 2.0f);
    EXPECT_FLOAT_EQ(muted.gain_, 0.0f);
}

TEST_F(SoundProgramTest, NullSoundOrDisabledChangesNothing)
{
    for (const char* name : {"SoundProgramGainConst", "SoundProgramGainDeflection", "SoundProgramAutoRelease",
                             "SoundProgramGainFadeIn", "SoundProgramGainFadeOutRelease", "SoundProgramDelay"})
    {
        const Program program = Make(name);
        // A null sound must be ignored without crashing.
        program->Update(nullptr, 100.0f, 10.0f);
        // Once disabled, a program changes nothing even for a sound that both played and stopped,
        // which is the case that would trigger the release kinds.
        program->enabled_ = false;
        SoundInstance sound = SoundFor({program.get()});
        sound.playing_ = true;
        sound.stopped_ = true;
        Pass(sound, 100.0f);
        EXPECT_FLOAT_EQ(sound.gain_, 1.0f) << name;
        EXPECT_FALSE(sound.releaseRequested_) << name;
    }
}

TEST_F(SoundProgramTest, FadeInReachesHalfAtHalfTime)
{
    const Program fade = Make("SoundProgramGainFadeIn");
    SoundInstance sound = SoundFor({fade.get()});
    Pass(sound, 100.0f); // not playing yet
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f);
    sound.playing_ = true;
    // The fade starts at the first pass that sees the sound playing, t=1000. With the default 3000
    // ms fade, t=2500 gives 1500/3000 = 0.5.
    Pass(sound, 1000.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.0f);
    Pass(sound, 2500.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.5f);
    Pass(sound, 4001.0f); // past the end: the factor may pass 1 in this pass, then the fade is over
    EXPECT_GT(sound.gain_, 1.0f);
    Pass(sound, 5000.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f);
    // A new play fades again.
    sound.playing_ = false;
    // A pass with playing_ false re-arms the fade, so the next play starts again from 0.
    Pass(sound, 6000.0f);
    sound.playing_ = true;
    Pass(sound, 7000.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.0f);
}

TEST_F(SoundProgramTest, FadeOutStopWaitsFadesAndStops)
{
    const Program fade = Make("SoundProgramGainFadeOutStop");
    // Index 0 sets the level the fade ends at, index 1 the fade time, and index 2 a wait before
    // the fade.
    fade->SetParameterReal(0, 0.2f);
    fade->SetParameterReal(1, 1000.0f);
    fade->SetParameterReal(2, 500.0f);
    SoundInstance sound = SoundFor({fade.get()});
    sound.playing_ = true;
    Pass(sound, 0.0f);
    Pass(sound, 500.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f);
    // The fade clock starts at the pass where the 500 ms wait is over, t=510. At t=1010 the fade
    // is half done: 1 − 0.5 × (1 − 0.2) = 0.6. It reaches 0.2 at t=1510, and the stop request
    // comes one pass later.
    Pass(sound, 510.0f); // the fade starts here
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f);
    Pass(sound, 1010.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.6f);
    EXPECT_FALSE(sound.stopRequested_);
    Pass(sound, 1510.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.2f);
    EXPECT_FALSE(sound.stopRequested_);
    Pass(sound, 1520.0f);
    EXPECT_TRUE(sound.stopRequested_);
}

TEST_F(SoundProgramTest, ZeroFadeTimeGivesSilenceNotNaN)
{
    const Program stop = Make("SoundProgramGainFadeOutStop");
    stop->SetParameterReal(1, 0.0f);
    const Program release = Make("SoundProgramGainFadeOutRelease");
    release->SetParameterReal(1, 0.0f);
    const Program dip = Make("SoundProgramGainDeflection");
    // Flag index 3 arms the dip, here with its fade time set to 0.
    dip->SetParameterReal(2, 0.0f);
    dip->SetParameterBool(3, true);
    // A zero fade time must end at gain 0 with a stop request, never NaN, even over two passes at
    // the same time of 10.
    for (SoundProgramNull* program : {stop.get(), release.get()})
    {
        SoundInstance sound = SoundFor({program});
        sound.playing_ = true;
        for (float t : {0.0f, 10.0f, 10.0f, 20.0f, 30.0f})
        {
            Pass(sound, t);
            EXPECT_FALSE(std::isnan(sound.gain_));
        }
        EXPECT_FLOAT_EQ(sound.gain_, 0.0f);
        EXPECT_TRUE(sound.stopRequested_);
    }
    SoundInstance sound = SoundFor({dip.get()});
    Pass(sound, 100.0f);
    EXPECT_FALSE(std::isnan(sound.gain_));
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f); // without ramps the down ramp is over and the up ramp done at once
}

TEST_F(SoundProgramTest, ReleaseKindsEndSoundsThatPlayedOrStopped)
{
    const Program release = Make("SoundProgramAutoRelease");
    SoundInstance sound = SoundFor({release.get()});
    Pass(sound, 0.0f);
    EXPECT_FALSE(sound.releaseRequested_); // never played: kept
    sound.playing_ = true;
    Pass(sound, 10.0f);
    EXPECT_FALSE(sound.releaseRequested_);
    sound.playing_ = false;
    Pass(sound, 20.0f);
    EXPECT_TRUE(sound.releaseRequested_);

    // The same program object is reused, and SoundFor sets its offset again. A sound that only
    // stopped, without ever playing, is released as well.
    SoundInstance neverPlayed = SoundFor({release.get()});
    Pass(neverPlayed, 0.0f);
    EXPECT_FALSE(neverPlayed.releaseRequested_);
    neverPlayed.stopped_ = true;
    Pass(neverPlayed, 10.0f);
    EXPECT_TRUE(neverPlayed.releaseRequested_);

    // With its defaults, the fade-out-release kind requests both release and stop at the first
    // pass after a played sound stops playing.
    const Program fade = Make("SoundProgramGainFadeOutRelease");
    SoundInstance faded = SoundFor({fade.get()});
    faded.playing_ = true;
    Pass(faded, 0.0f); // marks it as played
    faded.playing_ = false;
    Pass(faded, 10.0f);
    EXPECT_TRUE(faded.releaseRequested_);
    EXPECT_TRUE(faded.stopRequested_);
}

TEST_F(SoundProgramTest, DipFallsStaysAndRecovers)
{
    const Program dip = Make("SoundProgramGainDeflection");
    SoundInstance sound = SoundFor({dip.get()});
    Pass(sound, 0.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f); // not armed
    dip->SetParameterBool(3, true);
    // Armed at t=1000 with the defaults of 3000 ms total and 1000 ms fade: gain falls to 0.5 at
    // 1500, rests at 0 until 3000, and climbs back to 0.5 at 3500 and 0.999 at 3999.
    const float expected[][2] = {{1000.0f, 1.0f}, {1500.0f, 0.5f}, {2500.0f, 0.0f}, {3500.0f, 0.5f}, {3999.0f, 0.999f}};
    for (const auto& step : expected)
    {
        Pass(sound, step[0]);
        EXPECT_NEAR(sound.gain_, step[1], 1e-4) << step[0];
    }
    // At the end of its total time the program clears its arming flag and resets index 4 to -1, so
    // it stays idle until armed again.
    Pass(sound, 4000.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 1.0f);
    EXPECT_FALSE(dip->parameters_[3].AsBool());
    EXPECT_FLOAT_EQ(dip->parameters_[4].AsFloat(), -1.0f);
}

TEST_F(SoundProgramTest, CloneKeepsKindAndValues)
{
    const Program gain = Make("SoundProgramGainConst");
    gain->SetParameterReal(0, 0.3f);
    gain->programId_ = 12;
    // Clone keeps the kind and parameter values but not programId_, which goes back to -1.
    const Program copy(gain->Clone());
    EXPECT_FLOAT_EQ(copy->parameters_[0].AsFloat(), 0.3f);
    EXPECT_EQ(copy->programId_, -1);
    SoundInstance sound = SoundFor({copy.get()});
    Pass(sound, 0.0f);
    EXPECT_FLOAT_EQ(sound.gain_, 0.3f);
}

} // namespace
