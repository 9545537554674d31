// The game started for real on its shipped content (the program's globals, the application on the headless
// display, every loading step, the game screen with the shipped modes) with one XML file it reads cut short or
// with a byte broken: its first 1000 bytes, its first half, all but its last 20 bytes, or the value quote
// nearest its middle turned into a '<'. Each file has its rule: a start file (the main configuration, the
// menus, the resource list, the loading screen, the sound and text lists, the game settings) makes a failed
// start, one fatal box naming the file and the reader's reason; the common level file and a level file give a
// start that reaches the menu, and Play says in one box that the level can't be played and why. None is used
// as if it were whole.

#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "game/editor/field_modes.hpp"
#include "game/shell/app.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/game_globals.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/profile_manager.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr const char* kLevel = "content/level/level_002.xml";
constexpr const char* kCommon = "content/level/common.xml";
// The player the level files' starts play with: her place is the level swept.
constexpr const char* kPlayer =
    "<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" "
    "fullscreen=\"0\" next_level=\"content/level/level_002.xml\" difficulty=\"1\"/></root>\n";

std::vector<std::string> gBoxes; // "caption: text" of every box shown, in order

int RecordBox(const std::string& text, const std::string& caption, unsigned /*type*/)
{
    gBoxes.push_back(caption + ": " + text);
    return Platform::kIdOk;
}

std::uint32_t gNowMs = 0;
std::uint32_t FakeTicks()
{
    return gNowMs;
}

enum class Damage
{
    first_1000_bytes,
    first_half,
    all_but_last_20_bytes,
    broken_byte,
};

struct CutCase
{
    std::string file; // under content/
    Damage damage;
};

const char* DamageName(Damage damage)
{
    switch (damage)
    {
    case Damage::first_1000_bytes:
        return "first_1000_bytes";
    case Damage::first_half:
        return "first_half";
    case Damage::all_but_last_20_bytes:
        return "all_but_last_20_bytes";
    case Damage::broken_byte:
        return "broken_byte";
    }
    return "";
}

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.file << ", " << DamageName(c.damage);
}

std::string Damaged(const std::string& text, Damage damage)
{
    switch (damage)
    {
    case Damage::first_1000_bytes:
        return text.substr(0, 1000);
    case Damage::first_half:
        return text.substr(0, text.size() / 2);
    case Damage::all_but_last_20_bytes:
        return text.substr(0, text.size() - 20);
    case Damage::broken_byte:
        break;
    }
    std::string broken = text;
    std::size_t at = broken.find("=\"", broken.size() / 2);
    if (at == std::string::npos)
        at = broken.rfind("=\"");
    broken[at + 1] = '<';
    return broken;
}

// Every shipped file the start reads whole, the common level file and one level file; the first 1000 bytes only
// of a file longer than that.
std::vector<CutCase> CutCases()
{
    std::vector<CutCase> cases;
    for (const char* file : {"game_app.xml", "gui.xml", "resources.xml", "title.xml", "sound.xml", "text.xml",
                             "game.xml", "level/common.xml", "level/level_002.xml"})
        for (Damage damage :
             {Damage::first_1000_bytes, Damage::first_half, Damage::all_but_last_20_bytes, Damage::broken_byte})
        {
            std::error_code error;
            const auto size = fs::file_size(fs::path(PW_CONTENT_DIR) / file, error);
            if (damage == Damage::first_1000_bytes && !error && size <= 1000)
                continue;
            cases.push_back({file, damage});
        }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<CutCase>& param)
{
    std::string name = fs::path(param.param.file).stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name + "_" + DamageName(param.param.damage);
}

class CutFileSweep : public testing::TestWithParam<CutCase>
{
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(PW_CONTENT_DIR) / "gui.xml"))
            GTEST_SKIP() << PW_CONTENT_DIR << "/gui.xml does not exist yet: the content has not been built";
        static const bool registered = []
        {
            register_shipped_field_modes();
            return true;
        }();
        (void)registered;
        Platform::UseNullDisplay();
        Platform::SetEventSource(std::make_shared<Platform::ScriptedEventSource>());
        Platform::SetMessageBoxHandler(RecordBox);
        gBoxes.clear();
        mCoding = GetCodingFlag();
        TestSupport::MirrorContent(PW_CONTENT_DIR, "content");
    }
    void TearDown() override
    {
        mApp.reset();
        if (mGlobals)
            shutdown_game_globals();
        Platform::SetMessageBoxHandler(nullptr);
        Platform::SetEventSource(nullptr);
        SetCodingFlag(mCoding);
    }

    static void Replace(const std::string& file, const std::string& text)
    {
        const fs::path path = fs::path("content") / file;
        fs::remove(path);
        TestSupport::WriteFile(path.string(), text);
    }

    // The program's start as its entry runs it, up to the end of loading or a failed start; false for a failed
    // start (the program's status 1).
    bool Start()
    {
        start_game_globals(Platform::DataHome());
        mGlobals = true;
        TestSupport::WriteFile(std::string(get_save_folder()) + "/user.xml", kPlayer);
        mApp = std::make_unique<Kest::app>(Kest::display_facts{});
        if (!mApp->IsConfigRead() || mApp->HasStartFailed())
            return false;
        mApp->SetSplashClock(FakeTicks);
        mApp->Init();
        for (int pass = 0; pass < 1000 && mApp->IsLoadingPending(); ++pass)
        {
            gNowMs += 1000;
            mApp->LoadResourcesInMainThread();
        }
        return !mApp->HasStartFailed() && Screen() != nullptr;
    }

    // Play on the main menu once it has faded in, as a player clicks it.
    void Play()
    {
        for (int i = 0; i < 40; ++i)
            Screen()->GetGui()->UpdateF(1.0f);
        ASSERT_EQ(Screen()->GetGui()->get_current_group(), Kest::game::main_menu_group);
        Screen()->OnButtonClicked(6);
    }

    [[nodiscard]] Kest::game* Screen() const
    {
        return mApp != nullptr ? dynamic_cast<Kest::game*>(mApp->GetGame()) : nullptr;
    }

    bool mCoding = false;
    bool mGlobals = false;
    std::unique_ptr<Kest::app> mApp;
};

// The whole shipped content starts with no box, and Play builds the player's level: the sweep's failures are
// the damage's.
TEST_F(CutFileSweep, TheWholeContentStartsAndPlays)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    Play();
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    ASSERT_NE(Screen()->GetField(), nullptr);
    EXPECT_STREQ(Screen()->GetField()->get_level_name(), kLevel);
    EXPECT_EQ(Screen()->GetGui()->get_current_group(), Kest::game::play_group);
}

TEST_P(CutFileSweep, EachFileKeepsItsRule)
{
    const CutCase& c = GetParam();
    const std::string whole = TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/" + c.file);
    ASSERT_FALSE(whole.empty());
    Replace(c.file, Damaged(whole, c.damage));
    const std::string path = "content/" + c.file;

    if (path == kLevel || path == kCommon)
    {
        ASSERT_TRUE(Start()) << "a level's file is not the start's";
        EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
        Play();
        ASSERT_EQ(gBoxes.size(), 1u);
        const std::string refused =
            path == kLevel ? std::string("The level ") + kLevel + " can't be played: its file can't be read ("
                           : std::string("The level ") + kLevel + " can't be played: the file " + kCommon +
                                 " that every level reads can't be read (";
        EXPECT_THAT(gBoxes[0], testing::HasSubstr(": " + refused));
        EXPECT_THAT(gBoxes[0], testing::HasSubstr(" at offset "));
        EXPECT_EQ(Screen()->GetField(), nullptr);
        EXPECT_NE(Screen()->GetGui()->get_current_group(), Kest::game::play_group);
        EXPECT_STREQ(mApp->GetProfiles()->get_player(0)->value.next_level->c_str(), kLevel);
        return;
    }

    EXPECT_FALSE(Start()) << "a failed start";
    ASSERT_EQ(gBoxes.size(), 1u);
    const std::string said = path == "content/game_app.xml"
                                 ? "FATAL ERROR: Can't open main config: content/game_app.xml is damaged ("
                                 : "FATAL ERROR: The game's files are incomplete: " + path + " can't be read: ";
    EXPECT_THAT(gBoxes[0], testing::StartsWith(said));
    EXPECT_THAT(gBoxes[0], testing::HasSubstr(" at offset "));
    if (mApp->IsConfigRead())
    {
        EXPECT_FALSE(mApp->IsLoadingPending()) << "nothing more loads";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CutFileSweep, testing::ValuesIn(CutCases()), CaseName);

} // namespace
