#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/matrix.hpp"
#include "engine/pak_interface.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/app.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/game_globals.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"
#include "sound/sound_driver.hpp"
#include "tests/game/shell/profile_test_support.hpp"
#include "tests/game/shell/shell_test_host.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> gBoxes;

int RecordBox(const std::string& text, const std::string& caption, unsigned)
{
    gBoxes.push_back(caption + ": " + text);
    return Platform::kIdOk;
}

// The framework's fields that the configuration fills, for checking.
class TestGame : public Kest::app
{
public:
    using Kest::app::app;
    const std::string& ProdName() const { return mProdName; }
    const std::string& Title() const { return mTitle; }
    const std::string& Version() const { return mProductVersion; }
    const std::string& RegKey() const { return mRegKey; }
    bool DebugKeys() const { return mDebugKeysEnabled; }
    bool Auto3D() const { return mAutoEnable3D; }
    bool PacedByRefresh() const { return mPaceByRefresh; }
    bool ShutdownRequested() const { return mShutdownAsked; }
    void OnShutdownRequested() override { mShutdownAsked = true; }
    using Kest::app::ProcessDeleteLaterList;

private:
    bool mShutdownAsked = false;
};

Kest::display_facts Desktop(int bits, int width = 1280, int height = 1024)
{
    Kest::display_facts facts;
    facts.settings_known = true;
    facts.desktop_bits = bits;
    facts.screen_width = width;
    facts.screen_height = height;
    return facts;
}

void WriteMainConfig(const std::string& attributes)
{
    std::filesystem::create_directories("content");
    TestSupport::WriteFile("content/game_app.xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root " + attributes + " />\n");
}

// Menus enough for a start to end: one empty group.
void WriteStartGui()
{
    TestSupport::WriteFile("content/gui.xml",
                           "<?xml version=\"1.0\"?>\n<root groups_qty=\"1\" start_group=\"0\"><group_0/>"
                           "</root>\n");
}

constexpr const char* kPlainConfig =
    "mProdName=\"Pebbly Test\" mRegKey=\"Kelmo Interactive\\Pebbly Test\" mWidth=\"800\" mHeight=\"600\" "
    "mFullscreenBits=\"32\"";

// The loading screen's clock in tests: milliseconds set by hand.
std::uint32_t gNowMs = 0;
std::uint32_t FakeTicks()
{
    return gNowMs;
}

class GameApp : public testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UseNullDisplay();
        Platform::SetEventSource(std::make_shared<Platform::ScriptedEventSource>());
        Platform::SetMessageBoxHandler(RecordBox);
        gBoxes.clear();
        // As the program's start-up makes it: loose files and the pack.
        CreateFileSystem(2);
    }
    void TearDown() override
    {
        mApp.reset();
        DestroyFileSystem();
        Platform::SetMessageBoxHandler(nullptr);
        Platform::SetEventSource(nullptr);
    }

    // A start whose loading steps meet a splash clock that stands still, unless the test sets its own.
    TestGame& Make(const Kest::display_facts& display = Desktop(32))
    {
        mApp = std::make_unique<TestGame>(display);
        mApp->SetSplashClock(StillSplashClock);
        return *mApp;
    }

    std::unique_ptr<TestGame> mApp;
};

} // namespace

TEST_F(GameApp, DesktopRules)
{
    struct Case
    {
        const char* name;
        Kest::display_facts display;
        int expectedDepth;
        bool forced;
        bool modeChange;
    };
    const Case cases[] = {
        {"16-bit desktop keeps its depth", Desktop(16), 16, false, false},
        {"32-bit desktop takes the configured depth", Desktop(32), 32, false, false},
        {"24 bits count as 32", Desktop(24), 32, false, false},
        {"an 8-bit desktop changes the mode", Desktop(8), 16, true, true},
        {"a 15-bit desktop changes the mode", Desktop(15), 16, true, true},
        {"unknown settings change nothing", Kest::display_facts{}, 32, false, false},
        {"a width equal to the screen", Desktop(32, 800, 1024), 32, true, false},
        {"a height equal to the screen", Desktop(16, 1280, 600), 16, true, false},
        {"a screen one pixel larger", Desktop(32, 801, 601), 32, false, false},
    };
    WriteMainConfig(kPlainConfig);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGame& game = Make(c.display);
        EXPECT_EQ(game.GetColorDepth(), c.expectedDepth);
        EXPECT_EQ(game.IsFullScreenForced(), c.forced);
        EXPECT_EQ(game.IsDisplayModeChangeRequested(), c.modeChange);
        EXPECT_TRUE(game.PacedByRefresh());
        mApp.reset();
    }
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(GameApp, ReadsEveryKeyOfTheMainConfiguration)
{
    WriteMainConfig("mProdName=\"Pebbly Test\" mProductVersion=\"1.2.3\" mRegKey=\"Kelmo\\Test\" mWidth=\"640\" "
                    "mHeight=\"480\" mFullscreenBits=\"16\" mDebugKeysEnabled=\"1\" mAutoEnable3D=\"2\" "
                    "custom_pointer=\"c/p.png\" custom_hand=\"c/h.png\" custom_dragging=\"c/d.png\" "
                    "custom_text=\"c/t.png\" custom_pointer_2=\"c/p2.png\" custom_hand_2=\"c/h2.png\" "
                    "custom_dragging_2=\"c/d2.png\" custom_text_2=\"c/t2.png\" ini_sound_volume=\"0.25\" "
                    "ini_music_volume=\"0.5\"");
    TestGame& game = Make();
    EXPECT_TRUE(game.IsConfigRead());
    EXPECT_EQ(game.ProdName(), "Pebbly Test");
    EXPECT_EQ(game.Title(), "Pebbly Test");
    EXPECT_EQ(game.Version(), "1.2.3");
    EXPECT_EQ(game.RegKey(), "Kelmo\\Test");
    EXPECT_EQ(game.GetLogicalWidth(), 640);
    EXPECT_EQ(game.GetLogicalHeight(), 480);
    EXPECT_EQ(game.GetColorDepth(), 16);
    EXPECT_TRUE(game.DebugKeys());
    EXPECT_TRUE(game.Auto3D());
    const char* names[2][4] = {{"c/p.png", "c/h.png", "c/d.png", "c/t.png"},
                               {"c/p2.png", "c/h2.png", "c/d2.png", "c/t2.png"}};
    for (int set = 0; set < 2; ++set)
        for (int kind = 0; kind < Kest::app::cursor_kinds; ++kind)
            EXPECT_EQ(game.GetCursorName(set, kind), names[set][kind]);
    EXPECT_FLOAT_EQ(game.GetDefaultEffectsVolume(), 0.25f);
    EXPECT_FLOAT_EQ(game.GetDefaultMusicVolume(), 0.5f);
    EXPECT_FALSE(game.IsRichGraphics()) << "a 16-bit game never is";
}

TEST_F(GameApp, DefaultVolumesBelowOneHundredthAreFull)
{
    struct Case
    {
        const char* attribute;
        float expected;
    };
    const Case cases[] = {{"ini_sound_volume=\"0.005\" ini_music_volume=\"0.005\"", 1.0f},
                          {"", 1.0f},
                          {"ini_sound_volume=\"0.01\" ini_music_volume=\"0.01\"", 0.01f},
                          {"ini_sound_volume=\"-2\" ini_music_volume=\"-2\"", 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        WriteMainConfig(std::string(kPlainConfig) + " " + c.attribute);
        TestGame& game = Make();
        EXPECT_FLOAT_EQ(game.GetDefaultEffectsVolume(), c.expected);
        EXPECT_FLOAT_EQ(game.GetDefaultMusicVolume(), c.expected);
        mApp.reset();
    }
}

TEST_F(GameApp, MissingMainConfigurationReportsAndLoadsNothing)
{
    const bool coding = GetCodingFlag();
    TestGame& game = Make();
    EXPECT_EQ(GetCodingFlag(), !coding) << "the start-up's inverted guess is inverted back";
    SetCodingFlag(coding);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "FATAL ERROR: Can't open main config: content/game_app.xml Invalid working directory ?");
    EXPECT_FALSE(game.IsConfigRead());
    EXPECT_TRUE(game.IsLoadingPending());
    game.LoadResourcesInMainThread();
    EXPECT_EQ(game.GetResources(), nullptr);
    EXPECT_NE(game.GetTextRegistry(), nullptr);
}

TEST_F(GameApp, ClockRunsInScaledSteps)
{
    WriteMainConfig(kPlainConfig);
    TestGame& game = Make();
    EXPECT_FLOAT_EQ(game.GetGameTime(), 60000.0f);
    EXPECT_FLOAT_EQ(game.GetFrameTime(), 0.0f);
    game.SetTimeScale(0.5f);
    game.AdvanceClock(2);
    EXPECT_FLOAT_EQ(game.GetGameTime(), 60001.0f);
    EXPECT_FLOAT_EQ(game.GetFrameTime(), 1.0f);
    game.SetTimeScale(0);
    game.AdvanceClock(3);
    EXPECT_FLOAT_EQ(game.GetGameTime(), 60001.0f);
    EXPECT_FLOAT_EQ(game.GetFrameTime(), 0.0f);
}

// A program that makes the application and draws with a matrix gets pixels: the span fills are there
// without the program asking for them.
TEST_F(GameApp, SoftwareMatrixDrawsOfTheProgramDrawPixels)
{
    WriteMainConfig(kPlainConfig);
    Make();
    Kest::MemoryImage target(nullptr);
    target.Create(8, 8);
    target.Clear();
    Kest::MemoryImage sprite(nullptr);
    const std::uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    sprite.SetBits(white, 2, 2, true);
    target.BlitImageMatrix(&sprite, 4.0f, 4.0f, Matrix3(), Kest::Rect(0, 0, 8, 8), Kest::Color(255, 255, 255, 255), 0,
                           Kest::Rect(0, 0, 2, 2), false);
    EXPECT_EQ(target.GetBits()[3 * 8 + 3], 0xFFFFFFFFu);
    EXPECT_EQ(target.GetBits()[4 * 8 + 4], 0xFFFFFFFFu);
    EXPECT_EQ(target.GetBits()[0], 0u);
}

TEST_F(GameApp, StagedLoadingEndsOneStepAfterTheLastGameEntry)
{
    WriteMainConfig(std::string(kPlainConfig) + " custom_pointer=\"cur/pointer.png\" custom_hand=\"cur/none.png\" "
                                                "custom_pointer_2=\"cur/pointer2.png\"");
    std::filesystem::create_directories("cur");
    WritePng("cur/pointer.png", 4, 4, 0xFFFF0000);
    WritePng("cur/pointer2.png", 4, 4, 0xFF0000FF);
    WritePng("title.png", 4, 4, 0xFF00FF00);
    WritePng("game.png", 4, 4, 0xFF00FF00);
    WriteStartGui();
    TestSupport::WriteFile(
        "content/resources.xml",
        "<?xml version=\"1.0\"?>\n<root>"
        "<init resource_qty=\"2\"><r0 name=\"cur/pointer.png\" type=\"1\"/><r1 name=\"cur/pointer2.png\" type=\"1\"/>"
        "</init><title resource_qty=\"1\"><r0 name=\"title.png\" type=\"1\"/></title>"
        "<on_demand resource_qty=\"1\"><r0 name=\"big.png\" type=\"1\"/></on_demand>"
        "<game resource_qty=\"3\"><r0 name=\"game.png\" type=\"1\"/><r1 name=\"title.png\" type=\"1\"/>"
        "<r2 name=\"game.png\" type=\"1\"/></game></root>\n");
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    gNowMs = 5000;
    game.Init();

    // Without "content/title.xml" the splash lasts no time: it is over by the next hundredth.
    game.LoadResourcesInMainThread();
    gNowMs += 10;
    int steps = 1;
    while (game.IsLoadingPending() && steps < 10)
    {
        game.LoadResourcesInMainThread();
        ++steps;
        ASSERT_NE(game.GetResources(), nullptr);
    }
    EXPECT_EQ(steps, 5) << "the first step, one per game entry, the end";
    res_manager& res = *game.GetResources();
    EXPECT_EQ(res.on_demand().count, 1);
    // title.png lost the title group's reference; the game group keeps it.
    res_handle title = res.get("title.png");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->value.references, 2);
    EXPECT_EQ(title->value.group, "root/title");
    EXPECT_TRUE(game.IsRichGraphics()) << "the null display reports 256 MiB";
    Platform::DisplayFaults faults;
    faults.getAvailableVidMem = Platform::DDERR_INVALIDPARAMS;
    Platform::SetDisplayFaults(faults);
    EXPECT_TRUE(game.IsRichGraphics()) << "no figure counts as rich";
    Platform::ClearDisplayFaults();
    EXPECT_EQ(title->value.image->GetTextureFlags(), Kest::kTextureFlagNo565);
    res.release(title);

    // Set 0 is applied at the end of loading; a cursor without an image keeps the framework's.
    res_handle pointer = res.get("cur/pointer.png");
    res_handle pointer2 = res.get("cur/pointer2.png");
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(pointer2, nullptr);
    EXPECT_EQ(game.GetCursorState().GetImage(0), pointer->value.image.get());
    EXPECT_EQ(game.GetCursorState().GetImage(1), nullptr);
    game.SelectCursorSet(1);
    game.ApplyCursorSet();
    EXPECT_EQ(game.GetCursorState().GetImage(0), pointer2->value.image.get());

    game.ApplyWidgetCursor(nullptr);
    EXPECT_FALSE(game.IsSpecialCursorShown());
    res_handle gameImage = res.get("game.png");
    game.ApplyWidgetCursor(gameImage);
    EXPECT_TRUE(game.IsSpecialCursorShown());
    EXPECT_EQ(game.GetCursorState().GetImage(0), gameImage->value.image.get());
    game.ApplyCursorSet();
    EXPECT_FALSE(game.IsSpecialCursorShown());
    res.release(gameImage);
    res.release(pointer);
    res.release(pointer2);

    // Nothing more to do once loading ended.
    const int loaded = res.loaded().count;
    game.LoadResourcesInMainThread();
    EXPECT_EQ(res.loaded().count, loaded);
    EXPECT_TRUE(gBoxes.empty());
}

// The first loading step reads the players from the save folder and applies the current one's settings;
// the application's end saves them, the screen setting following the window the game ran in.
TEST_F(GameApp, FirstLoadingStepAppliesTheCurrentPlayerAndTheEndSavesThePlayers)
{
    WriteMainConfig(kPlainConfig);
    TestSupport::WriteFile("content/resources.xml", "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + "</root>\n");
    std::filesystem::create_directories("players");
    set_game_folders("players", "logs");
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    TestSupport::WriteFile("players/user.xml",
                           "<?xml version=\"1.0\"?>\n<root user_qty=\"2\" last_user=\"1\">"
                           "<user_0 name=\"Ann\" custom_cur=\"1\" simple_cur=\"0\"/>"
                           "<user_1 name=\"Bo\" fullscreen=\"1\" custom_cur=\"0\" simple_cur=\"1\"/></root>\n");
    TestGame& game = Make();
    game.Init();
    game.GetCursorState().EnableCustomImages(true);
    game.LoadResourcesInMainThread();

    profile_manager* profiles = game.GetProfiles();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->get_player_count(), 2);
    EXPECT_EQ(profiles->get_current_index(), 1);
    EXPECT_FALSE(game.GetCursorState().AreCustomImagesEnabled()) << "Bo uses the system cursors";
    EXPECT_TRUE(game.is_windowed()) << "applying keeps the window the game runs in";

    mApp.reset();
    set_game_folders("./save", "./log");
    // Read back as the next run will.
    profile_manager saved(nullptr, "players/user.xml", 1.0f, 1.0f);
    ASSERT_EQ(saved.get_player_count(), 2);
    EXPECT_EQ(saved.get_current_index(), 1);
    EXPECT_FALSE(saved.get_player(1)->value.fullscreen);
    EXPECT_TRUE(saved.get_player(1)->value.simple_cur);
    SetCodingFlag(coding);
    EXPECT_TRUE(gBoxes.empty());
}

// A damaged player count in the save folder: the start reads every player record there, with his progress,
// and the end saves them all again under the right count.
TEST_F(GameApp, ADamagedPlayerCountKeepsThePlayersThroughAStartAndAnExit)
{
    WriteMainConfig(kPlainConfig);
    TestSupport::WriteFile("content/resources.xml", "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + "</root>\n");
    std::filesystem::create_directories("players");
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    for (const char* count : {"-1", "0", "abc", ""})
    {
        SCOPED_TRACE(std::string("user_qty=\"") + count + "\"");
        set_game_folders("players", "logs");
        TestSupport::WriteFile("players/user.xml", two_players_file(count));
        TestGame& game = Make();
        game.Init();
        game.LoadResourcesInMainThread();
        ASSERT_NE(game.GetProfiles(), nullptr);
        expect_two_players(*game.GetProfiles());
        mApp.reset();
        set_game_folders("./save", "./log");

        expect_two_players(profile_manager(nullptr, "players/user.xml", 1.0f, 1.0f));
        EXPECT_NE(TestSupport::ReadFile("players/user.xml").find("user_qty=\"2\""), std::string::npos);
    }
    SetCodingFlag(coding);
    EXPECT_EQ(gBoxes, std::vector<std::string>{});
}

// A real start on a player file that does not parse to its end (cut at several lengths, one byte broken):
// loading goes on, and once the game is up one warning box says which players could not be read and where
// the file as it was is kept. The exit's save writes the players read; a second damage keeps that file
// beside the first copy, so every player the first file held is still in a copy, and every one it held
// whole is in the new file with his progress.
TEST_F(GameApp, ADamagedPlayerFileIsKeptAsideAndSaidOnceTheGameIsUp)
{
    WriteMainConfig(kPlainConfig);
    TestSupport::WriteFile("content/resources.xml", "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + "</root>\n");
    WriteStartGui();
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    const std::string folder = (std::filesystem::current_path() / "players").string();
    const std::string user = folder + "/user.xml";
    std::filesystem::create_directories(folder);
    write_three_players(user);
    const std::string original = TestSupport::ReadFile(user);
    std::vector<std::string> records; // each player's record as the game wrote it
    for (int i = 0; i < 3; ++i)
    {
        const std::size_t begin = original.find("<user_" + std::to_string(i) + " ");
        records.push_back(original.substr(begin, original.find("/>", begin) + 2 - begin));
    }
    const struct
    {
        const char* label;
        std::size_t keep;
        std::size_t broken; // a byte replaced by '<', or npos
    } cases[] = {
        {"its first 1000 bytes", 1000, std::string::npos},
        {"half", original.size() / 2, std::string::npos},
        {"all but its last 20 bytes", original.size() - 20, std::string::npos},
        {"a broken quote in Ann's score", original.size(), original.find("scores=\"") + 7},
    };
    // Runs the game until loading ends, then ends it: the boxes it showed, only once the game was up.
    const auto start_and_exit = [&]
    {
        set_game_folders(folder, "logs");
        gBoxes.clear();
        TestGame& game = Make();
        game.SetSplashClock(FakeTicks);
        game.Init();
        for (int pass = 0; pass < 50 && game.IsLoadingPending(); ++pass)
        {
            EXPECT_TRUE(gBoxes.empty()) << "said while loading";
            gNowMs += 1000;
            game.LoadResourcesInMainThread();
        }
        EXPECT_NE(game.GetGame(), nullptr);
        mApp.reset();
        set_game_folders("./save", "./log");
        return gBoxes;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::string damaged = original.substr(0, c.keep);
        if (c.broken != std::string::npos)
            damaged[c.broken] = '<';
        TestSupport::WriteFile(user, damaged);

        const std::vector<std::string> boxes = start_and_exit();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Pebbly Test: The player file '" + user + "' was damaged", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("\nThe file as it was is kept as '" + user + ".bad'."), std::string::npos) << boxes[0];
        EXPECT_EQ(TestSupport::ReadFile(user + ".bad"), damaged);

        // A second damage, to the file the exit saved.
        const std::string saved = TestSupport::ReadFile(user);
        TestSupport::WriteFile(user, saved.substr(0, saved.size() / 2));
        EXPECT_EQ(start_and_exit().size(), 1u);
        EXPECT_EQ(TestSupport::ReadFile(user + ".bad"), damaged);
        EXPECT_EQ(TestSupport::ReadFile(user + ".bad.1"), saved.substr(0, saved.size() / 2));
        const profile_manager now(nullptr, user.c_str(), 1.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
        {
            const bool whole = damaged.find(records[static_cast<std::size_t>(i)]) != std::string::npos;
            if (!whole)
                continue;
            EXPECT_NE(TestSupport::ReadFile(user + ".bad").find(records[static_cast<std::size_t>(i)]),
                      std::string::npos);
            // The second damage cut the saved file in half: a player whole in the first copy is either still
            // whole in the file or whole in that copy too.
            if (i < now.get_player_count() - 1)
                expect_written_player(now, i, i == 0 ? "Ann" : i == 1 ? "Bo" : "Cy");
        }
    }
    SetCodingFlag(coding);
}

// One save folder has one game whatever the runtime folder: a second start on it with a runtime folder of its
// own ends at once with status 0 (and wakes the first). A start on another save folder runs beside it.
TEST_F(GameApp, TwoStartsOnOneSaveFolderGiveOneGame)
{
    WriteMainConfig(kPlainConfig);
    std::filesystem::create_directories("players");
    set_game_folders("players", "logs");
    TestGame& first = Make();
    first.Init();
    const std::string runtime = Platform::GetEnv("XDG_RUNTIME_DIR");
    Platform::SetEnv("XDG_RUNTIME_DIR", TestSupport::TestDir() + "/another-runtime");
    EXPECT_EXIT(
        {
            TestGame second(Desktop(32));
            second.Init();
            std::exit(5); // not reached
        },
        testing::ExitedWithCode(0), "");
    Platform::SetEnv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EXIT(
        {
            set_game_folders("other players", "logs");
            TestGame second(Desktop(32));
            second.Init();
            std::exit(5);
        },
        testing::ExitedWithCode(5), "");
    mApp.reset();
    set_game_folders("./save", "./log");
}

// The players can't be saved after the start (here their folder went away): the first failed save says so in
// one warning box with the folder and the system's reason, and the saves after it, the one at the end
// included, add no box while none goes through. A start that said already that progress will not be saved
// has said it all.
TEST_F(GameApp, AFailedSaveAfterTheStartIsSaidOnceWithTheFolderAndTheReason)
{
    WriteMainConfig(kPlainConfig);
    TestSupport::WriteFile("content/resources.xml", "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + "</root>\n");
    CreateLog("logs", 1, false, 1, false);
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    const std::string folder = (std::filesystem::current_path() / "players").string();
    const std::string save_box = "Pebbly Test: Pebbly Wayfare can't save your progress in '" + folder +
                                 "':\nNo such file or directory.\nWhat was saved there before is kept.";
    const struct
    {
        const char* label;
        game_folder_result start;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a clean start", {}, {save_box}},
        {"no log at the start",
         {"players", "logs", {}, "P: no log is kept.", false},
         {"Pebbly Test: P: no log is kept.", save_box}},
        {"no saves at the start",
         {"players", "logs", {}, "P: your progress will not be saved.", true},
         {"Pebbly Test: P: your progress will not be saved."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        gBoxes.clear();
        std::filesystem::create_directories("players");
        set_game_folders("players", "logs");
        TestSupport::WriteFile("players/user.xml", "<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\">"
                                                   "<user_0 name=\"Ann\" scores=\"10\"/></root>\n");
        TestGame& game = Make();
        game.Init();
        game.show_folder_problem(c.start);
        game.LoadResourcesInMainThread();
        profile_manager* profiles = game.GetProfiles();
        ASSERT_NE(profiles, nullptr);
        ASSERT_TRUE(profiles->save());

        std::filesystem::remove_all("players");
        profiles->get_first_player()->value.score = 500; // a level won
        EXPECT_FALSE(profiles->save());
        EXPECT_FALSE(profiles->save());
        EXPECT_EQ(gBoxes, c.boxes);
        mApp.reset();
        set_game_folders("./save", "./log");
        EXPECT_EQ(gBoxes, c.boxes) << "the save at the end fails in the same way: nothing more is said";
    }
    SetCodingFlag(coding);
    DestroyLog();
    EXPECT_NE(TestSupport::ReadFile("logs/log_0.html").find("No such file or directory"), std::string::npos);
}

namespace
{

// Splash pictures 0 (blue, 20 x 20) and 1 (red, 40 x 40), the loading view's background (green,
// 200 x 200), the font, and three game entries of their own files.
void WriteLoadingContent(const std::string& titleAttributes)
{
    WriteMainConfig(kPlainConfig);
    WritePng("t0.png", 20, 20, 0xFF0000FF);
    WritePng("t1.png", 40, 40, 0xFFFF0000);
    WritePng("t2.png", 200, 200, 0xFF00FF00);
    for (const char* name : {"g0.png", "g1.png", "g2.png"})
        WritePng(name, 2, 2, 0xFF808080);
    WriteStartGui();
    TestSupport::WriteFile(
        "content/resources.xml",
        "<?xml version=\"1.0\"?>\n<root>" + StartInitGroup() +
            "<title resource_qty=\"3\"><r0 name=\"t0.png\" type=\"1\"/><r1 name=\"t1.png\" type=\"1\"/>"
            "<r2 name=\"t2.png\" type=\"1\"/></title><on_demand resource_qty=\"0\"/>"
            "<game resource_qty=\"3\"><r0 name=\"g0.png\" type=\"1\"/><r1 name=\"g1.png\" type=\"1\"/>"
            "<r2 name=\"g2.png\" type=\"1\"/></game></root>\n");
    TestSupport::WriteFile("content/title.xml", "<?xml version=\"1.0\"?>\n<root img_qty=\"3\" img_0=\"t0.png\" "
                                                "img_1=\"t1.png\" img_2=\"t2.png\" " +
                                                    titleAttributes + "/>\n");
}

constexpr const char* kShow400 = "splash_show_time=\"400\" splash_fade_in=\"50\" splash_fade_out=\"100\"";

std::uint32_t PixelAt(Kest::MemoryImage& image, int x, int y)
{
    return image.GetBits()[y * image.GetWidth() + x] & 0xFFFFFFu;
}

// Each channel within 2 of the expected 0xRRGGBB: blending may lose a step.
testing::AssertionResult PixelNear(Kest::MemoryImage& image, int x, int y, std::uint32_t expected)
{
    const std::uint32_t pixel = PixelAt(image, x, y);
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int got = static_cast<int>((pixel >> shift) & 0xFFu);
        const int want = static_cast<int>((expected >> shift) & 0xFFu);
        if (got - want > 2 || want - got > 2)
            return testing::AssertionFailure() << std::hex << "pixel " << pixel << ", expected " << expected;
    }
    return testing::AssertionSuccess();
}

int Count(const kx::list<res_info>& list, const std::string& prefix)
{
    int count = 0;
    for (auto* node = list.head; node != nullptr; node = node->next)
        count += node->value.name.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

// The loading screen draws black with the splash pictures, then the loading view under the fade-out.
TEST_F(GameApp, LoadingScreenDrawsTheSplashThenTheLoadingView)
{
    WriteLoadingContent(std::string(kShow400) + " bg_brightness=\"128\"");
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    gNowMs = 100000;
    game.Init();
    game.LoadResourcesInMainThread();
    Kest::load_screen* screen = game.GetLoadScreen();
    ASSERT_NE(screen, nullptr);
    // Requests by the configured names no longer find the screen's pictures.
    EXPECT_EQ(screen->GetImages().size(), 3u);
    EXPECT_EQ(game.GetResources()->get("t1.png"), nullptr);
    EXPECT_EQ(screen->GetImages()[1]->value.name, "t1.png_for_loading_screen");

    Kest::MemoryImage target(nullptr);
    target.Create(800, 600);
    Kest::Graphics g(&target);
    gNowMs += 1000; // elapsed 100
    screen->Draw(&g);
    EXPECT_TRUE(PixelNear(target, 400, 300, 0xFF0000u)) << "the first splash picture in the middle";
    EXPECT_EQ(PixelAt(target, 340, 300), 0u) << "black around it";

    gNowMs += 2500; // elapsed 350: the second picture half faded out over the background
    screen->Draw(&g);
    EXPECT_TRUE(PixelNear(target, 340, 300, 0x008000u)) << "the background greyed by the brightness";
    const std::uint32_t middle = PixelAt(target, 400, 300);
    EXPECT_EQ(middle >> 16, 0u) << "the first picture is gone";
    EXPECT_GT(middle & 0xFF, 0x40u) << "the second one still shows";
    EXPECT_LT(middle & 0xFF, 0xC0u) << "but half faded";
    EXPECT_TRUE(screen->IsSplashShowing());

    gNowMs += 600; // elapsed 410
    EXPECT_FALSE(screen->IsSplashShowing());
    screen->Draw(&g);
    EXPECT_TRUE(PixelNear(target, 400, 300, 0x008000u));
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(GameApp, LoadingScreenClickSkipsToTheFadeOutExceptOnTheFirstRun)
{
    struct Case
    {
        const char* players; // the save folder's user.xml, null: none
        const char* title;
        int show, fade_in, fade_out;
        int elapsed_after_click; // elapsed 100 before the click
    };
    const Case cases[] = {
        {"<root user_qty=\"1\"/>", kShow400, 400, 50, 100, 300},
        {nullptr, kShow400, 400, 50, 100, 300},
        {"<root user_qty=\"0\"/>", kShow400, 400, 50, 100, 100}, // first run: the whole splash
        {"<root user_qty=\"1\"/>", "splash_show_time=\"400\" skip=\"1\"", 3, 1, 1, 2},
        {"<root user_qty=\"1\"/>", "splash_fade_in=\"-4\" splash_fade_out=\"0\"", 0, 1, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        WriteLoadingContent(c.title);
        std::filesystem::remove_all("save");
        if (c.players != nullptr)
        {
            std::filesystem::create_directories("save");
            TestSupport::WriteFile("save/user.xml", std::string("<?xml version=\"1.0\"?>\n") + c.players + "\n");
        }
        gNowMs = 70000;
        Kest::load_screen screen(nullptr, "content/title.xml", FakeTicks);
        EXPECT_EQ(screen.GetShowTime(), c.show);
        EXPECT_EQ(screen.GetFadeIn(), c.fade_in);
        EXPECT_EQ(screen.GetFadeOut(), c.fade_out);
        gNowMs += 1000;
        screen.OnMouseButtonUp(5, 5, 0, 1);
        EXPECT_EQ(screen.GetElapsed(), c.elapsed_after_click);
        // A second click changes nothing.
        screen.OnMouseButtonUp(5, 5, 0, 1);
        EXPECT_EQ(screen.GetElapsed(), c.elapsed_after_click);
    }
}

// The first step in its order, nothing of the game group under the splash, then one game entry per pass,
// and the pass after the last one swaps the loading screen for the game screen.
// A folder missing from the install is not mended by any later entry: one fatal box names it, loading stops
// and the run is a failed start. A file missing from a folder that is there lets the start go on.
TEST_F(GameApp, AMissingFolderWhileLoadingEndsTheStartWithOneBox)
{
    WriteLoadingContent("");
    TestSupport::WriteFile(
        "content/resources.xml",
        "<?xml version=\"1.0\"?>\n<root>" + StartInitGroup() +
            "<title resource_qty=\"0\"/>"
            "<on_demand resource_qty=\"0\"/><game resource_qty=\"4\"><r0 name=\"g0.png\" type=\"1\"/>"
            "<r1 name=\"content/none.png\" type=\"1\"/><r2 name=\"art/hud/a.png\" type=\"1\"/>"
            "<r3 name=\"art/hud/b.png\" type=\"1\"/></game></root>\n");
    CreateLog("logs", 1, false, 1, false);
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    game.Init();
    for (int pass = 0; pass < 20; ++pass)
    {
        gNowMs += 1000;
        game.LoadResourcesInMainThread();
    }
    EXPECT_TRUE(game.HasStartFailed());
    EXPECT_TRUE(game.ShutdownRequested());
    EXPECT_FALSE(game.IsLoadingPending());
    EXPECT_EQ(game.GetGame(), nullptr);
    EXPECT_EQ(gBoxes, (std::vector<std::string>{
                          "Pebbly Test: Can't load image: content/none.png in resource: root/game/r1\nThe game goes on "
                          "without it. Other files that can't be loaded are only named in the log.",
                          "FATAL ERROR: The game can't start: its folder art is missing; reinstalling the game should "
                          "mend this."}));
    mApp.reset();
    DestroyLog();
    EXPECT_NE(
        TestSupport::ReadFile("logs/log_0.html").find("Can't load image: art/hud/a.png in resource: root/game/r2"),
        std::string::npos)
        << "the log names the picture that found the folder missing";
    EXPECT_EQ(TestSupport::ReadFile("logs/log_0.html").find("art/hud/b.png"), std::string::npos)
        << "loading stopped at the first file of the missing folder";
}

TEST_F(GameApp, StagedLoadingRunsInOrderAndLoadsOneGameEntryPerPassAfterTheSplash)
{
    WriteLoadingContent(kShow400);
    CreateLog("logs", 1, false, 1, false);
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    gNowMs = 200000;
    game.Init();

    for (int pass = 0; pass < 3; ++pass)
    {
        game.LoadResourcesInMainThread();
        gNowMs += 1000;
        ASSERT_NE(game.GetLoadScreen(), nullptr);
        EXPECT_EQ(Count(game.GetResources()->loaded(), "g"), 0) << "nothing loads under the splash";
    }
    // A picture that fails while the game starts is left out: one box says so under the game's title, not
    // as a fatal error.
    gBoxes.clear();
    game.report_fatal_error("Can't load image: a.png in resource: root/init/a");
    EXPECT_EQ(gBoxes, std::vector<std::string>{"Pebbly Test: Can't load image: a.png in resource: root/init/a\nThe "
                                               "game goes on without it. Other files that can't be loaded are only "
                                               "named in the log."});
    gNowMs += 1100; // elapsed 410
    for (int entries = 1; entries <= 3; ++entries)
    {
        game.LoadResourcesInMainThread();
        EXPECT_EQ(Count(game.GetResources()->loaded(), "g"), entries);
        EXPECT_NE(game.GetLoadScreen(), nullptr);
        EXPECT_EQ(game.GetGame(), nullptr);
    }
    EXPECT_TRUE(game.IsLoadingPending());
    game.LoadResourcesInMainThread();
    EXPECT_FALSE(game.IsLoadingPending());
    EXPECT_EQ(game.GetLoadScreen(), nullptr);
    ASSERT_NE(game.GetGame(), nullptr);
    EXPECT_EQ(game.GetWidgetManager()->focus_widget, game.GetGame());
    // Once the game plays, a picture a level asks for that fails is left out too; the player was told once,
    // so this one is only in the log, as is a missing folder now that the game plays.
    gBoxes.clear();
    game.report_fatal_error("Can't load image: map.png in resource: root/on_demand/map");
    game.report_missing_folder("content/texture", "Can't load image: content/texture/b.png in resource: root/x");
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_FALSE(game.HasStartFailed());
    // The title group's pictures go with the screen, at the framework's next deferred deletion.
    EXPECT_EQ(Count(game.GetResources()->loaded(), "t"), 3);
    game.ProcessDeleteLaterList();
    EXPECT_EQ(Count(game.GetResources()->loaded(), "t"), 0);
    mApp.reset();
    DestroyLog();

    const std::string log = TestSupport::ReadFile("logs/log_0.html");
    std::size_t at = 0;
    for (const char* line :
         {"app::app() end", "creating profile manager...", "precache init resources...", "init mouse custom cursors...",
          "applying user settings...", "start precaching game resources...", "creating loading screen object...",
          "resources loading done...", "uncache loading screen resources...", "creating game class...",
          "app::~app() end"})
    {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found;
    }
    EXPECT_EQ(log.find("resources loading done", at), std::string::npos) << "loading ended once";
    EXPECT_NE(log.find("Can't load image: map.png in resource: root/on_demand/map"), std::string::npos);
    EXPECT_NE(log.find("Can't load image: content/texture/b.png in resource: root/x"), std::string::npos);
}

// The end of a game with a level on its screen (a quit, or SIGTERM, which ends the loop as a quit does) saves the
// players once: the field goes with the game screen, and the profile manager saves as it goes after it.
TEST_F(GameApp, AnEndWithALevelOnTheScreenSavesThePlayersOnce)
{
    WriteLoadingContent(kShow400);
    TestSupport::WriteFile("content/level/common.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
    TestSupport::WriteFile("content/level/level_000.xml", "<?xml version=\"1.0\"?>\n<root m_class_type=\"1\"/>\n");
    std::filesystem::create_directories("players");
    set_game_folders("players", "logs");
    TestSupport::WriteFile("players/user.xml", "<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\">"
                                               "<user_0 name=\"Ann\"/></root>\n");
    CreateLog("logs", 1, false, 1, false);
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    gNowMs = 300000;
    game.Init();
    for (int pass = 0; pass < 20 && game.IsLoadingPending(); ++pass)
    {
        game.LoadResourcesInMainThread();
        gNowMs += 1000;
    }
    auto* screen = dynamic_cast<Kest::game*>(game.GetGame());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->LoadLevel("content/level/level_000.xml", false)) << screen->GetLevelRefusal();
    ASSERT_NE(screen->GetField(), nullptr);
    const auto saves = []
    {
        const std::string log = TestSupport::ReadFile("logs/log_0.html");
        int count = 0;
        const std::string line = "Saving user profiles";
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
            ++count;
        return count;
    };
    const int before = saves();
    mApp.reset();
    set_game_folders("./save", "./log");
    EXPECT_EQ(saves(), before + 1);
    DestroyLog();
}

// What can't be used of the main configuration is said in one fatal box naming the file and what is wrong with
// it (for a size: the key, its text and the range the game takes), whichever coding the start-up guessed
// first; nothing loads then. Only a file that is not there points at the working folder.
TEST_F(GameApp, AnUnusableMainConfigurationIsNamedWithWhatIsWrong)
{
    const std::string declared = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const std::string whole = declared + "<root mProdName=\"Pebbly Test\" mWidth=\"800\" mHeight=\"600\" />\n";
    const std::string damaged = "FATAL ERROR: The game can't start: its file content/game_app.xml is damaged; "
                                "reinstalling the game should mend this.";
    const std::string empty = "FATAL ERROR: The game can't start: its file content/game_app.xml is empty; "
                              "reinstalling the game should mend this.";
    const std::string size = "FATAL ERROR: Can't use main config: content/game_app.xml: ";
    const auto sized = [&declared](const std::string& width, const std::string& height)
    { return declared + "<root mProdName=\"Pebbly Test\" " + width + " " + height + " />\n"; };
    const std::string undeclared = "the file does not begin with &lt;?xml version=\"1.0\": it is not an XML document";
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string box;    // the box's whole text
        std::string logged; // the reader's reason in the log, " at offset " for where it broke; empty: none
    };
    const Case cases[] = {
        {"garbage", "\x13\x37\x80 not a configuration at all \xff\xfe\x01", damaged, undeclared},
        {"empty", "", empty, ""},
        {"short", "<root/>", damaged, "the file is 7 bytes long, too short for an XML document"},
        {"another format", "[window]\nwidth = 800\nheight = 600\n", damaged, undeclared},
        {"cut in half", whole.substr(0, whole.size() / 2), damaged, " at offset "},
        {"width far too large", sized("mWidth=\"2000000000\"", "mHeight=\"600\""),
         size + "root/mWidth is \"2000000000\"; it must be a whole number from 640 to 4096", ""},
        {"negative width", sized("mWidth=\"-1\"", "mHeight=\"600\""),
         size + "root/mWidth is \"-1\"; it must be a whole number from 640 to 4096", ""},
        {"width as a word", sized("mWidth=\"wide\"", "mHeight=\"600\""),
         size + "root/mWidth is \"wide\"; it must be a whole number from 640 to 4096", ""},
        {"empty width", sized("mWidth=\"\"", "mHeight=\"600\""),
         size + "root/mWidth is \"\"; it must be a whole number from 640 to 4096", ""},
        {"width in exponent form", sized("mWidth=\"1e9\"", "mHeight=\"600\""),
         size + "root/mWidth is \"1e9\"; it must be a whole number from 640 to 4096", ""},
        {"no width", sized("", "mHeight=\"600\""),
         size + "root/mWidth is missing; it must be a whole number from 640 "
                "to 4096",
         ""},
        {"one past the largest width", sized("mWidth=\"4097\"", "mHeight=\"600\""),
         size + "root/mWidth is \"4097\"; it must be a whole number from 640 to 4096", ""},
        {"height too small", sized("mWidth=\"800\"", "mHeight=\"479\""),
         size + "root/mHeight is \"479\"; it must be a whole number from 480 to 4096", ""},
        {"width with trailing junk", sized("mWidth=\"1024x\"", "mHeight=\"768\""),
         size + "root/mWidth is \"1024x\"; it must be a whole number from 640 to 4096", ""},
        {"height with a unit", sized("mWidth=\"1024\"", "mHeight=\"768px\""),
         size + "root/mHeight is \"768px\"; it must be a whole number from 480 to 4096", ""},
    };
    const bool coding = GetCodingFlag();
    for (const Case& c : cases)
        for (const bool plainFirst : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (plainFirst ? ", plain coding first" : ", the other coding first"));
            WriteMainConfig("");
            TestSupport::WriteFile("content/game_app.xml", c.bytes);
            SetCodingFlag(plainFirst);
            gBoxes.clear();
            CreateLog("logs", 1, false, 1, false);
            TestGame& game = Make();
            EXPECT_FALSE(game.IsConfigRead());
            EXPECT_EQ(gBoxes, std::vector<std::string>{c.box});
            mApp.reset();
            DestroyLog();
            if (!c.logged.empty())
            {
                EXPECT_NE(TestSupport::ReadFile("logs/log_0.html").find(c.logged), std::string::npos)
                    << TestSupport::ReadFile("logs/log_0.html");
            }
        }

    // The ends of the ranges are taken.
    for (const std::string& bytes :
         {sized("mWidth=\"640\"", "mHeight=\"480\""), sized("mWidth=\"4096\"", "mHeight=\"4096\"")})
    {
        SCOPED_TRACE(bytes);
        TestSupport::WriteFile("content/game_app.xml", bytes);
        SetCodingFlag(true);
        gBoxes.clear();
        EXPECT_TRUE(Make().IsConfigRead());
        EXPECT_TRUE(gBoxes.empty());
        mApp.reset();
    }
    SetCodingFlag(coding);
}

// A start whose init or game group gives nothing, or whose gui.xml gives no menu, would show a window without a
// menu for ever: one fatal box names the file, loading stops and the run is a failed start.
TEST_F(GameApp, AStartWithNothingToShowFailsNamingTheFile)
{
    WriteLoadingContent("");
    const std::string init = StartInitGroup();
    const std::string middle = "<title resource_qty=\"0\"/><on_demand resource_qty=\"0\"/>";
    const std::string game = "<game resource_qty=\"1\"><r0 name=\"g0.png\" type=\"1\"/></game>";
    const std::string gui = "<?xml version=\"1.0\"?>\n<root groups_qty=\"1\" start_group=\"0\"><group_0/></root>\n";
    const auto box = [](const std::string& file, const char* fault)
    {
        return "FATAL ERROR: The game can't start: its file " + file + " " + fault +
               "; reinstalling the game should mend this.";
    };
    const std::string noInit = box("content/resources.xml", "is damaged");
    const std::string noGame = noInit;
    struct Case
    {
        const char* name;
        const char* resources; // the groups inside root; null: no file
        const char* guiFile;   // null: no file
        std::string box;
    };
    const std::string withoutInit = middle + game;
    const std::string negativeInit =
        "<init resource_qty=\"-1\"><r0 name=\"content/cursor/start.png\" type=\"1\"/></init>" + middle + game;
    const std::string untypedInit =
        "<init resource_qty=\"1\"><r0 name=\"content/cursor/start.png\"/></init>" + middle + game;
    const std::string negativeGame =
        init + middle + "<game resource_qty=\"-1\"><r0 name=\"g0.png\" type=\"1\"/></game>";
    const std::string emptyGame = init + middle + "<game resource_qty=\"0\"/>";
    const std::string complete = init + middle + game;
    const Case cases[] = {
        {"no resources.xml", nullptr, gui.c_str(), box("content/resources.xml", "is missing")},
        {"no init group", withoutInit.c_str(), gui.c_str(), noInit},
        {"an init count of -1", negativeInit.c_str(), gui.c_str(), noInit},
        {"init entries of no type", untypedInit.c_str(), gui.c_str(), noInit},
        {"a game count of -1", negativeGame.c_str(), gui.c_str(), noGame},
        {"a game count of 0", emptyGame.c_str(), gui.c_str(), noGame},
        {"no gui.xml", complete.c_str(), nullptr, box("content/gui.xml", "is missing")},
        {"an empty gui.xml", complete.c_str(), "", box("content/gui.xml", "is empty")},
        {"a gui.xml of no groups", complete.c_str(),
         "<?xml version=\"1.0\"?>\n<root groups_qty=\"-1\"><group_0/></root>\n", box("content/gui.xml", "is damaged")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("content/resources.xml");
        if (c.resources != nullptr)
            TestSupport::WriteFile("content/resources.xml",
                                   std::string("<?xml version=\"1.0\"?>\n<root>") + c.resources + "</root>\n");
        std::filesystem::remove("content/gui.xml");
        if (c.guiFile != nullptr)
            TestSupport::WriteFile("content/gui.xml", c.guiFile);
        gBoxes.clear();
        TestGame& app = Make();
        app.SetSplashClock(FakeTicks);
        app.Init();
        for (int pass = 0; pass < 20 && app.IsLoadingPending(); ++pass)
        {
            gNowMs += 1000;
            app.LoadResourcesInMainThread();
        }
        EXPECT_TRUE(app.HasStartFailed());
        EXPECT_TRUE(app.ShutdownRequested());
        EXPECT_FALSE(app.IsLoadingPending());
        EXPECT_EQ(gBoxes, std::vector<std::string>{c.box});
        mApp.reset();
    }
}

// Group counts of two billion read as the entries the file holds: the start loads them and ends as soon as
// with the true counts.
TEST_F(GameApp, HugeGroupCountsLoadTheEntriesThereAre)
{
    WriteLoadingContent("");
    std::string resources = TestSupport::ReadFile("content/resources.xml");
    for (std::size_t at = resources.find("resource_qty=\""); at != std::string::npos;
         at = resources.find("resource_qty=\"", at + 1))
    {
        const std::size_t value = at + 14;
        resources.replace(value, resources.find('"', value) - value, "2000000000");
    }
    TestSupport::WriteFile("content/resources.xml", resources);
    TestGame& game = Make();
    game.SetSplashClock(FakeTicks);
    game.Init();
    int passes = 0;
    for (; passes < 100 && game.IsLoadingPending(); ++passes)
    {
        gNowMs += 1000;
        game.LoadResourcesInMainThread();
    }
    EXPECT_EQ(passes, 5) << "the first step, one per game entry, the end";
    EXPECT_FALSE(game.HasStartFailed());
    EXPECT_NE(game.GetGame(), nullptr);
    EXPECT_EQ(Count(game.GetResources()->loaded(), "g"), 3);
    EXPECT_TRUE(gBoxes.empty());
}

// Every file the start reads whole, read only up to a fault (cut at half, cut before its last 20 bytes, or a
// byte broken in its middle), is a failed start: one fatal box names the file, says it is damaged and what mends
// it, the log has the reader's reason with the place of the fault, nothing more loads, and the program would end
// with a failed start's status. A game on
// part of its menus, pictures, texts, sounds or settings would play on without a word of what it lacks. The
// sound and text lists are refused by the constructor (before a window), the others where they are read.
TEST_F(GameApp, AStartFileReadOnlyInPartFailsTheStartNamingIt)
{
    WriteLoadingContent("text=\"ID_LOADING\"");
    const std::map<std::string, std::string> whole = {
        {"content/text.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<texts><ID_LOADING text=\"Loading\"/>"
                             "<ID_WELCOME text=\"Welcome\"/><ID_PLAY text=\"Play\"/></texts>\n"},
        {"content/sound.xml", "<?xml version=\"1.0\"?>\n<sound_config><sound><click file=\"click.wav\" id=\"1\" "
                              "group=\"0\" type=\"0\"/><bell file=\"bell.wav\" id=\"2\" group=\"0\" "
                              "type=\"0\"/></sound></sound_config>\n"},
        {"content/resources.xml", TestSupport::ReadFile("content/resources.xml")},
        {"content/title.xml", TestSupport::ReadFile("content/title.xml")},
        {"content/gui.xml", "<?xml version=\"1.0\"?>\n<root groups_qty=\"2\" start_group=\"0\"><group_0 name=\"menu\"/>"
                            "<group_1 name=\"play\"/></root>\n"},
        {"content/game.xml", "<?xml version=\"1.0\"?>\n<root cheats=\"0\" hero_speed=\"0.01\" "
                             "main_menu_blink_delay_max=\"600\" main_menu_blink_time=\"25\"/>\n"},
    };
    // The value quote nearest the middle becomes a '<'.
    const auto broken = [](std::string text)
    {
        std::size_t at = text.find("=\"", text.size() / 2);
        if (at == std::string::npos)
            at = text.rfind("=\"");
        text[at + 1] = '<';
        return text;
    };
    struct Start
    {
        bool failed = false;
        std::vector<std::string> boxes;
        std::string log;
    };
    const auto start = [this](bool check_files = false)
    {
        gBoxes.clear();
        CreateLog("logs", 1, false, 1, false);
        InitSoundDriver("content/sound.xml");
        TestGame& app = Make();
        if (check_files)
            app.check_start_files();
        // As the program's entry: a start that failed in the constructor never opens its window.
        if (app.IsConfigRead() && !app.HasStartFailed())
        {
            app.SetSplashClock(FakeTicks);
            app.Init();
            for (int pass = 0; pass < 20 && app.IsLoadingPending(); ++pass)
            {
                gNowMs += 1000;
                app.LoadResourcesInMainThread();
            }
        }
        Start result{app.HasStartFailed() || app.IsLoadingPending() || app.GetGame() == nullptr, gBoxes, {}};
        mApp.reset();
        DestroySoundDriver();
        DestroyLog();
        result.log = TestSupport::ReadFile("logs/log_0.html");
        return result;
    };
    for (const auto& [file, text] : whole)
        TestSupport::WriteFile(file, text);
    const Start complete = start();
    ASSERT_FALSE(complete.failed) << "the files whole start the game";
    ASSERT_TRUE(complete.boxes.empty()) << complete.boxes[0];

    for (const auto& [file, text] : whole)
        for (const auto& [damage, bytes] :
             std::map<std::string, std::string>{{"cut at half", text.substr(0, text.size() / 2)},
                                                {"cut before its last 20 bytes", text.substr(0, text.size() - 20)},
                                                {"a broken byte", broken(text)}})
        {
            SCOPED_TRACE(file + ", " + damage);
            TestSupport::WriteFile(file, bytes);
            const Start damaged = start();
            TestSupport::WriteFile(file, text);
            EXPECT_TRUE(damaged.failed);
            EXPECT_EQ(damaged.boxes, std::vector<std::string>{"FATAL ERROR: The game can't start: its file " + file +
                                                              " is damaged; reinstalling the game should mend this."});
            const std::size_t said = damaged.log.find(file + " is damaged: ");
            ASSERT_NE(said, std::string::npos) << damaged.log;
            EXPECT_NE(damaged.log.find(" at offset ", said), std::string::npos) << damaged.log;
        }

    // A start file this user may not read is not damaged, and reinstalling would not mend it: the box says it can't
    // be read, with the system's reason. (Tests run as root, whom no permission stops: the disk's answer is stood
    // in for, and the start's check of its files, as the program's entry makes it, finds it.) The sound list is read
    // before any file is checked and goes by its own rule.
    static std::string unreadable;
    set_unreadable_seam([](const std::string& name)
                        { return name == unreadable ? std::string("Permission denied") : std::string(); });
    for (const auto& [file, text] : whole)
    {
        if (file == "content/sound.xml")
            continue;
        SCOPED_TRACE(file + ", unreadable");
        unreadable = file;
        const Start refused = start(true);
        EXPECT_TRUE(refused.failed);
        EXPECT_EQ(refused.boxes, std::vector<std::string>{"FATAL ERROR: The game can't start: its file " + file +
                                                          " can't be read (Permission denied); letting your account "
                                                          "read the game's files should mend this."});
        EXPECT_NE(refused.log.find(file + " can't be read: Permission denied"), std::string::npos) << refused.log;
    }
    set_unreadable_seam(nullptr);
}
