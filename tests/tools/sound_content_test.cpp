// The shipped content/sound.xml with the generated sounds, through the game's sound driver on OpenAL Soft's
// "No Output" device: every sound id the game and its content name loads without a complaint, and the
// programs 202..206 do the jobs the driver gives them.

#include "engine/file_system.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/sound_log_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using SoundQ::SoundManager;

namespace
{

class ShippedSounds : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        // The names in content/sound.xml begin with "content/", as FileOf's expected paths show,
        // so the link lets them resolve from the test's working folder.
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        CreateFileSystem(1);
        // The driver is started only after the file system exists and reads the shipped
        // content/sound.xml; TearDown undoes these steps in reverse order.
        InitSoundDriver("content/sound.xml");
        ASSERT_NE(GetSoundManager(), nullptr);
        // Skipping here leaves the test body unrun when the library opens no device, so the tests
        // pass on machines without one.
        if (!GetSoundManager()->HasDevice())
            GTEST_SKIP() << "no audio device";
    }
    void TearDown() override
    {
        DestroySoundDriver();
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    static SoundManager& Manager() { return *GetSoundManager(); }
    // True only when the sound exists and its program list holds the very program object the
    // manager returns for programId; an unknown sound id gives false rather than a null
    // dereference.
    static bool Has(std::int32_t soundId, std::int32_t programId)
    {
        const SoundQ::SoundInstance* sound = Manager().GetSound(soundId);
        return sound != nullptr && std::find(sound->programs_.begin(), sound->programs_.end(),
                                             Manager().GetProgram(programId)) != sound->programs_.end();
    }
    // An empty string stands for an unknown sound or one without data, so the file comparison
    // fails with a readable message instead of crashing.
    static std::string FileOf(std::int32_t soundId)
    {
        const SoundQ::SoundInstance* sound = Manager().GetSound(soundId);
        return sound != nullptr && sound->data_ != nullptr ? sound->data_->GetFileName() : std::string();
    }
    // Update passes of 10 ms without waiting: the programs' clock runs on the steps it is given.
    static void Run(int ms)
    {
        // The count rounds up to whole 10 ms steps: Run(1100) makes 110 passes, and Run(5) still
        // makes one.
        for (int elapsed = 0; elapsed < ms; elapsed += 10)
            UpdateSoundDriver(10.0f);
    }
};

TEST_F(ShippedSounds, EverySoundTheGameNamesLoadsWithoutAComplaint)
{
    struct Declared
    {
        std::int32_t id;
        const char* file;
        std::int32_t group;
    };
    // Each row is a sound id, its file name under content/sound/ without extension, and its group;
    // group 1 marks the looping sounds, such as walk_loop and the ambiences.
    const Declared sounds[] = {
        {10, "click", 0},
        {11, "hover", 0},
        {12, "whoosh", 0},
        {13, "tick", 0},
        {14, "pop", 0},
        {15, "victory", 0},
        {16, "failure", 0},
        {17, "chime", 0},
        {101, "chain_grow", 0},
        {102, "chain_link", 0},
        {104, "lock_crack", 0},
        {117, "board_wave", 0},
        {122, "hint_show", 0},
        {222, "chain_pop", 0},
        {223, "chain_grand", 0},
        {116, "walk_loop", 1},
        {175, "map_open", 0},
        {176, "map_select", 0},
        {177, "map_hover", 0},
        {300, "brick_step_0", 0},
        {301, "brick_step_1", 0},
        {302, "brick_step_2", 0},
        {303, "brick_step_3", 0},
        {304, "brick_step_4", 0},
        {310, "ambient_birds", 1},
        {100, "target_pulse", 0},
        {103, "path_marks", 0},
        {114, "path_shown", 0},
        {180, "fish_splash", 0},
        {118, "tick", 0},
        {204, "chime", 0},
        {205, "failure", 0},
        {214, "whoosh", 0},
        {203, "exit_arrive", 0},
        {240, "frog_croak", 0},
        {241, "frog_ribbit", 0},
        {242, "duck_quack", 0},
        {243, "duck_flutter", 0},
        {107, "bonus_full", 0},
        {120, "bonus_placed", 0},
        {121, "bonus_brick", 0},
        {246, "bonus_arm", 0},
        {247, "bonus_fire", 0},
        {248, "target_hum", 1},
        {249, "target_kind", 0},
        {113, "hammer", 0},
        {125, "greed", 0},
        {126, "group_bonus", 0},
        {219, "whirlwind", 0},
        {232, "ultimate_chain", 0},
        {244, "long_chain_loop", 1},
        {245, "long_chain_loop_2", 1},
        {185, "rocking_water", 1},
        {320, "crickets", 1},
        {321, "exit_chime", 0},
        // log jam
        {115, "log_slide", 0},
        {195, "log_erase", 0},
        // hidden object
        {134, "object_found", 0},
        {135, "type_complete", 0},
        {218, "hint_shimmer", 0},
        // pattern board
        {157, "pattern_select", 0},
        {158, "pattern_swap", 0},
        {159, "pattern_wink_0", 0},
        {160, "pattern_wink_1", 0},
        {161, "pattern_wink_2", 0},
        {201, "pattern_loop", 1},
        // composition
        {196, "composition_hint", 0},
        {182, "composition_whole", 0},
        // rolling bricks
        {127, "kibu_shot", 0},
        {128, "kibu_insert", 0},
        {129, "kibu_vanish", 0},
        {131, "kibu_push", 1},
        {132, "kibu_victory_walk", 1},
        {213, "kibu_hint", 0},
        // turn catch
        {162, "catch_hops", 1},
        {163, "catch_restart", 0},
        {164, "obstacle_place", 0},
        {330, "evening_pond", 1},
        // tornado
        {200, "tornado_storm", 1},
        {136, "tornado_catch", 0},
    };
    // Every effect must be a plain sound (type 0) attached to program 202 and not to 203, which
    // the music test below shows belongs to music.
    for (const Declared& d : sounds)
    {
        const SoundQ::SoundInstance* sound = Manager().GetSound(d.id);
        ASSERT_NE(sound, nullptr) << d.id;
        EXPECT_EQ(FileOf(d.id), std::string("content/sound/") + d.file + ".wav") << d.id;
        EXPECT_EQ(sound->group_, d.group) << d.id;
        EXPECT_EQ(sound->type_, 0) << d.id;
        EXPECT_TRUE(Has(d.id, 202)) << d.id;
        EXPECT_FALSE(Has(d.id, 203)) << d.id;
    }
    // Widgets name their click and hover sounds: no default sound 0.
    EXPECT_EQ(Manager().GetSound(0), nullptr);
    // One log line per loaded sound, so a count equal to the table's size means sound.xml declares
    // no sound the table leaves out, and that it declares eight programs.
    EXPECT_EQ(CountLogged("Loaded sound named"), static_cast<int>(std::size(sounds)));
    EXPECT_EQ(CountLogged("Loaded sound program named"), 8);
    EXPECT_FALSE(Logged("WARNING"));
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(ShippedSounds, VolumeProgramsFollowTheirSettingOnEffectsAndMusic)
{
    PlayMusicFile("content/music/menu.ogg");
    const std::int32_t music = GetCurrentMusicId();
    ASSERT_GE(music, 0);
    EXPECT_TRUE(Has(music, 203));
    EXPECT_FALSE(Has(music, 202));
    // Parameter 0 of program 202 sets the effects' gain and that of program 203 the music's;
    // neither takes effect until the update passes below run.
    Manager().SetProgramParameter(202, 0, 0.5f);
    Manager().SetProgramParameter(203, 0, 0.25f);
    Run(1100); // past the music's fade-in
    ASSERT_TRUE(Manager().IsPlaying(music));
    // Once the fade-in is over, the music's gain is exactly the music setting, and both effects
    // sampled, 10 and 300, carry exactly the effects setting.
    EXPECT_FLOAT_EQ(Manager().GetSound(music)->gain_, 0.25f);
    EXPECT_FLOAT_EQ(Manager().GetSound(10)->gain_, 0.5f);
    EXPECT_FLOAT_EQ(Manager().GetSound(300)->gain_, 0.5f);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(ShippedSounds, NewMusicFadesInWhileTheOldFadesOutAndIsReleased)
{
    PlayMusicFile("content/music/menu.ogg");
    const std::int32_t menu = GetCurrentMusicId();
    ASSERT_GE(menu, 0);
    Run(1100);
    PlayMusicFile("content/music/map.ogg");
    const std::int32_t map = GetCurrentMusicId();
    ASSERT_GE(map, 0);
    ASSERT_NE(map, menu);
    // Both fades are half done after 500 ms, so each lasts about a second: the new track rises to
    // about 0.5 while the old one falls to about 0.5.
    Run(500);
    // Halfway through both fades.
    EXPECT_NEAR(Manager().GetSound(map)->gain_, 0.5f, 0.05f);
    ASSERT_NE(Manager().GetSound(menu), nullptr);
    EXPECT_NEAR(Manager().GetSound(menu)->gain_, 0.5f, 0.05f);
    // After 1200 ms in all, the old track's fade is over, so its instance is released and its id
    // no longer resolves, while the new track holds full gain.
    Run(700);
    EXPECT_EQ(Manager().GetSound(menu), nullptr) << "the music left behind keeps its id";
    EXPECT_FLOAT_EQ(Manager().GetSound(map)->gain_, 1.0f);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(ShippedSounds, OneShotCopiesAreReleasedOnceTheyHavePlayed)
{
    // Passing false asks for a one-shot copy with its own id, carrying program 206 that releases
    // it once it has played.
    const std::int32_t copy = PlaySoundById(10, false);
    ASSERT_GE(copy, 0);
    EXPECT_TRUE(Has(copy, 206));
    // The device plays in real time: the click lasts 90 ms.
    for (int i = 0; i < 100 && Manager().GetSound(copy) != nullptr; ++i)
    {
        // The loop allows at most 100 passes of 10 ms of real time, about a second, and stops
        // early once the copy is gone; the declared sound 10 must remain.
        UpdateSoundDriver(10.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Manager().GetSound(copy), nullptr);
    EXPECT_NE(Manager().GetSound(10), nullptr);
}

TEST_F(ShippedSounds, LevelPlaylistPlaysTheFirstLevelTrackAndQueuesTheSecond)
{
    LoadMusicPlaylist("content/music/level_playlist.xml");
    const std::int32_t music = GetCurrentMusicId();
    ASSERT_GE(music, 0);
    EXPECT_EQ(FileOf(music), "content/music/level_a.ogg");
    // The queued second track is checked only after one update pass; the playlist's first entry
    // plays at once, and level_b waits as the sound's next data.
    UpdateSoundDriver(10.0f);
    const SoundQ::SoundInstance* sound = Manager().GetSound(music);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->nextData_, nullptr);
    EXPECT_EQ(sound->nextData_->GetFileName(), "content/music/level_b.ogg");
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace
