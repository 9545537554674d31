// Programs created by number and class name, attached to one sound, a group or every group, detached
// and applied again; their per-sound state records.

#include "engine/file_system.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_builder.hpp"

#include <algorithm>
#include <cstdlib>

using SoundQ::SoundManager;

namespace
{

// Attachment kinds: one sound by id, one group by number, or every sound whatever its group; the
// tests pass 0 as the target for that last kind.
constexpr std::int32_t kSound = SoundManager::kAttachSound;
constexpr std::int32_t kGroup = SoundManager::kAttachGroup;
constexpr std::int32_t kAll = SoundManager::kAttachAll;

// Selects OpenAL Soft's null driver, so a device opens without audio hardware, and writes a tone
// of 2205 frames at 22050 Hz (0.1 s) for every test to load.
class ProgramAttachmentTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 1);
        CreateFileSystem(1);
        TestSupport::WriteFile("s.wav", WaveBuilder::ToneWave(2205, 22050, 440.0, 0.5));
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // True only when the sound exists and lists the program exactly once, so a doubled entry
    // counts as absent.
    static bool Has(const SoundManager& sound, std::int32_t soundId, std::int32_t programId)
    {
        const SoundQ::SoundInstance* instance = sound.GetSound(soundId);
        if (instance == nullptr)
            return false;
        return std::count(instance->programs_.begin(), instance->programs_.end(), sound.GetProgram(programId)) == 1;
    }
    // Counts the attachment records equal to the given program, target and kind.
    static std::size_t Records(const SoundManager& sound, std::int32_t program, std::int32_t target, std::int32_t kind)
    {
        const SoundManager::Attachment wanted{program, target, kind};
        return static_cast<std::size_t>(
            std::count(sound.GetAttachments().begin(), sound.GetAttachments().end(), wanted));
    }
};

TEST_F(ProgramAttachmentTest, CreateProgramRefusals)
{
    SoundManager sound;
    // Creating programs needs an open device; the fixture's null driver provides one.
    ASSERT_TRUE(sound.HasDevice());
    // Program ids outside 0..8191 are refused, each with a log line.
    EXPECT_FALSE(sound.CreateProgram(8192, "SoundProgramGainConst"));
    EXPECT_TRUE(Logged("SoundQ: Trying CreateProgram SoundProgramGainConst with invalid id"));
    EXPECT_FALSE(sound.CreateProgram(-1, "SoundProgramGainConst"));
    EXPECT_EQ(CountLogged("with invalid id"), 2);

    EXPECT_TRUE(sound.CreateProgram(202, "SoundProgramGainConst"));
    // An id in use is refused even for a different class.
    EXPECT_FALSE(sound.CreateProgram(202, "SoundProgramMute"));
    EXPECT_TRUE(Logged("SoundQ: Trying CreateProgram SoundProgramMute with id already used by another sound"));

    // Class names are matched case-sensitively.
    EXPECT_FALSE(sound.CreateProgram(300, "soundprogramgainconst"));
    EXPECT_TRUE(Logged("Factory can't create requested object with ID soundprogramgainconst"));
    EXPECT_EQ(sound.GetProgram(300), nullptr);
    EXPECT_TRUE(sound.CreateProgram(300, "SoundProgramMute")); // the id was given back
    // A created program holds its own id and a pointer to its manager.
    EXPECT_EQ(sound.GetProgram(300)->programId_, 300);
    EXPECT_EQ(sound.GetProgram(300)->manager_, &sound);
}

TEST_F(ProgramAttachmentTest, StateRecordsFollowEachOtherInEverySound)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("s.wav", 1, 0, 0));
    ASSERT_TRUE(sound.CreateProgram(10, "SoundProgramGainFadeOutRelease")); // 3 records
    ASSERT_TRUE(sound.CreateProgram(11, "SoundProgramGainFadeIn"));         // 2 records
    ASSERT_TRUE(sound.CreateProgram(12, "SoundProgramGainConst"));          // none
    ASSERT_TRUE(sound.LoadSound("s.wav", 2, 0, 0));
    // Each program's state block starts where the previous one ended: 0, then 0 + 3, then 3 + 2; a
    // program with no records still gets offset 5.
    EXPECT_EQ(sound.GetProgram(10)->stateOffset_, 0);
    EXPECT_EQ(sound.GetProgram(11)->stateOffset_, 3);
    EXPECT_EQ(sound.GetProgram(12)->stateOffset_, 5);
    // The total of 5 records sizes every sound, sound 1 included, though it was loaded before any
    // program existed.
    EXPECT_EQ(sound.GetStateRecordCount(), 5);
    EXPECT_EQ(sound.GetSound(1)->states_.size(), 5);
    EXPECT_EQ(sound.GetSound(2)->states_.size(), 5);
}

TEST_F(ProgramAttachmentTest, AttachingTwiceKeepsOneRecordAndOneEntry)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("s.wav", 1, 4, 0));
    ASSERT_TRUE(sound.CreateProgram(7, "SoundProgramGainConst"));
    // Each kind is attached twice; the repeats are ignored, leaving three records and a single
    // entry in sound 1, which the program reaches three ways.
    for (int i = 0; i < 2; ++i)
    {
        sound.AttachProgram(7, 1, kSound);
        sound.AttachProgram(7, 4, kGroup);
        sound.AttachProgram(7, 0, kAll);
    }
    EXPECT_EQ(sound.GetAttachments().size(), 3);
    EXPECT_EQ(sound.GetSound(1)->programs_.size(), 1u);
    // Applying every record again rebuilds the lists without doubling them.
    sound.ReapplyAttachments();
    EXPECT_EQ(sound.GetAttachments().size(), 3);
    EXPECT_EQ(sound.GetSound(1)->programs_.size(), 1u);
    // No program under the id: nothing recorded.
    sound.AttachProgram(8, 1, kSound);
    EXPECT_EQ(sound.GetAttachments().size(), 3);
}

TEST_F(ProgramAttachmentTest, RecordsReachSoundsLoadedLaterOnceReady)
{
    SoundManager sound;
    ASSERT_TRUE(sound.CreateProgram(1, "SoundProgramGainConst"));
    ASSERT_TRUE(sound.CreateProgram(2, "SoundProgramMute"));
    ASSERT_TRUE(sound.CreateProgram(3, "SoundProgramPitchConst"));
    // Recorded before any of the target sounds exist.
    sound.AttachProgram(1, 4, kGroup);
    sound.AttachProgram(2, 900, kSound);
    sound.AttachProgram(3, 0, kAll);
    sound.AttachProgram(1, 40, kGroup); // no such group: recorded, reaches nothing
    EXPECT_EQ(Records(sound, 2, 900, kSound), 1u);
    EXPECT_EQ(Records(sound, 1, 40, kGroup), 1u);

    ASSERT_TRUE(sound.LoadSound("s.wav", 5, 4, 0));
    EXPECT_TRUE(sound.GetSound(5)->programs_.empty()); // not ready: the configuration is still being read
    // From here the records reach sound 5, loaded while the manager was not ready, as well as the
    // sounds loaded next.
    sound.SetReady();
    ASSERT_TRUE(sound.LoadSound("s.wav", 900, 0, 0));
    ASSERT_TRUE(sound.LoadSound("s.wav", 6, 31, 0));
    // Sound 900 gets its own program 2 plus the global 3, while sound 6 in group 31 gets only 3.
    EXPECT_TRUE(Has(sound, 5, 1) && Has(sound, 5, 3));
    EXPECT_TRUE(Has(sound, 900, 2) && Has(sound, 900, 3) && !Has(sound, 900, 1));
    EXPECT_TRUE(Has(sound, 6, 3) && !Has(sound, 6, 1) && !Has(sound, 6, 2));
    // In the order of attachment.
    EXPECT_EQ(sound.GetSound(5)->programs_.front(), sound.GetProgram(1));
}

TEST_F(ProgramAttachmentTest, ReleasingASoundErasesItsOwnRecordsOnly)
{
    SoundManager sound;
    // Made ready first, so the records apply as sound 900 loads.
    sound.SetReady();
    ASSERT_TRUE(sound.CreateProgram(206, "SoundProgramAutoRelease"));
    ASSERT_TRUE(sound.CreateProgram(202, "SoundProgramGainConst"));
    sound.AttachProgram(206, 900, kSound);
    sound.AttachProgram(202, 0, kGroup);
    ASSERT_TRUE(sound.LoadSound("s.wav", 900, 0, 0));
    ASSERT_TRUE(Has(sound, 900, 206));
    sound.Stop(900); // a stopped sound is released by its program
    sound.Update(10.0f);
    sound.Update(10.0f);
    ASSERT_EQ(sound.GetSound(900), nullptr);
    // The sound-kind record named id 900 goes with the sound, while the group-0 record stays for
    // any later sound in group 0.
    EXPECT_EQ(Records(sound, 206, 900, kSound), 0u);
    EXPECT_EQ(Records(sound, 202, 0, kGroup), 1u);
    // Loaded again under the id, the sound gets the group's program, not the released sound's.
    ASSERT_TRUE(sound.LoadSound("s.wav", 900, 0, 0));
    EXPECT_TRUE(Has(sound, 900, 202));
    EXPECT_FALSE(Has(sound, 900, 206));
}

TEST_F(ProgramAttachmentTest, DetachRemovesTheProgramFromEverySoundItNames)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("s.wav", 1, 4, 0));
    ASSERT_TRUE(sound.LoadSound("s.wav", 2, 4, 0));
    ASSERT_TRUE(sound.LoadSound("s.wav", 3, 5, 0));
    ASSERT_TRUE(sound.CreateProgram(9, "SoundProgramGainConst"));
    sound.AttachProgram(9, 1, kSound);
    sound.AttachProgram(9, 4, kGroup);
    sound.AttachProgram(9, 3, kSound);

    sound.DetachProgram(9, 5, kGroup); // never attached: nothing happens
    EXPECT_TRUE(Has(sound, 3, 9));
    // Detaching from group 4 strips the program from every sound in that group, including sound 1,
    // which also had its own record.
    sound.DetachProgram(9, 4, kGroup);
    EXPECT_FALSE(Has(sound, 1, 9)); // also attached alone, removed all the same
    EXPECT_FALSE(Has(sound, 2, 9));
    EXPECT_TRUE(Has(sound, 3, 9));
    EXPECT_EQ(Records(sound, 9, 4, kGroup), 0u);
    EXPECT_EQ(Records(sound, 9, 1, kSound), 1u); // its record stays: applying again brings it back
    sound.ReapplyAttachments();
    EXPECT_TRUE(Has(sound, 1, 9));
    EXPECT_FALSE(Has(sound, 2, 9));

    // Attaching to all and then detaching from all takes the program off every sound, sound 3
    // included, though it had its own record.
    sound.AttachProgram(9, 0, kAll);
    sound.DetachProgram(9, 0, kAll);
    for (const std::int32_t id : {1, 2, 3})
        EXPECT_FALSE(Has(sound, id, 9)) << id;
}

TEST_F(ProgramAttachmentTest, AttachResetsStateAndReapplyKeepsIt)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("s.wav", 1, 0, 0));
    ASSERT_TRUE(sound.CreateProgram(5, "SoundProgramGainFadeIn"));
    sound.AttachProgram(5, 1, kSound);
    // Play returns the sound's id; two updates run the fade-in far enough that its phase record
    // reads 1.
    ASSERT_EQ(sound.Play(1, false, true, 2), 1);
    sound.Update(10.0f);
    sound.Update(10.0f);
    // A program's first state record sits at its offset in each sound's state vector.
    const std::int32_t phase = sound.GetProgram(5)->stateOffset_;
    ASSERT_EQ(sound.GetSound(1)->states_[phase].AsInt(), 1); // fading in
    // Neither reapplying nor detaching touches the state; only a fresh AttachProgram resets it to
    // 0.
    sound.ReapplyAttachments();
    EXPECT_EQ(sound.GetSound(1)->states_[phase].AsInt(), 1);
    sound.DetachProgram(5, 1, kSound);
    EXPECT_EQ(sound.GetSound(1)->states_[phase].AsInt(), 1); // kept while detached
    sound.AttachProgram(5, 1, kSound);
    EXPECT_EQ(sound.GetSound(1)->states_[phase].AsInt(), 0);
}

TEST_F(ProgramAttachmentTest, ParametersAreHeldInsideTheirLimits)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("s.wav", 1, 0, 0));
    ASSERT_TRUE(sound.CreateProgram(202, "SoundProgramGainConst"));
    ASSERT_TRUE(sound.CreateProgram(203, "SoundProgramGainConst"));
    sound.AttachProgram(202, 0, kGroup);
    sound.AttachProgram(203, 0, kGroup);
    // The first parameter is capped at 1, so 4 becomes 1.
    sound.SetProgramParameter(202, 0, 4.0f);
    EXPECT_FLOAT_EQ(sound.GetProgram(202)->parameters_[0].AsFloat(), 1.0f);
    sound.SetProgramParameter(202, 0, 0.5f);
    sound.SetProgramParameter(203, 0, 0.5f);
    sound.SetProgramParameter(203, 1, 0.1f); // no such parameter
    sound.SetProgramParameter(204, 0, 0.1f); // no such program
    sound.Update(10.0f);
    // Both constant-gain programs apply to sound 1 in group 0 and multiply: 0.5 × 0.5 = 0.25. The
    // refused parameter index and the unknown program change nothing.
    EXPECT_FLOAT_EQ(sound.GetSound(1)->gain_, 0.25f);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(ProgramAttachmentTest, WithoutADeviceNothingIsCreatedOrAttached)
{
    // With the base backend installed, the manager has no device, so every program call does
    // nothing.
    SoundQ::SoundBackend silent;
    SoundQ::SetSoundBackend(&silent);
    {
        SoundManager sound;
        EXPECT_FALSE(sound.CreateProgram(1, "SoundProgramGainConst"));
        sound.AttachProgram(1, 1, kSound);
        sound.DetachProgram(1, 1, kSound);
        sound.SetProgramParameter(1, 0, 0.5f);
        sound.ReapplyAttachments();
        EXPECT_EQ(sound.GetProgram(1), nullptr);
        EXPECT_TRUE(sound.GetAttachments().empty());
    }
    // Uninstalled only after the block has destroyed the manager that used it, and before silent
    // goes out of scope.
    SoundQ::SetSoundBackend(nullptr);
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace
