// The game started for real on its shipped content (the program's globals, the application on the headless
// display, every loading step, the game screen with the shipped modes) with one file of the game's file table
// missing, empty, cut short (its first 1000 bytes, its first half, all but its last 20 bytes), with the value
// quote nearest its middle turned into a '<', or a named pipe in its place (which a plain open waits at for ever,
// and the game must refuse at once as a file that can't be read). Each file keeps its rule: a start file makes a failed
// start, one fatal box naming the file; the sound list plays silent when missing and fails the start otherwise; a file
// a level needs gives a start that reaches the menu, and Play says in one box that the level can't be played, the
// player's place kept; an optional file is taken as absent and the level plays. The cases come from the table itself,
// so that a file the game comes to read is swept as soon as the table names it.

#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "game/editor/field_modes.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/content_files.hpp"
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
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr const char* kChainLevel = "content/level/level_002.xml";

// The player the starts play with: her place is the level that reads the swept file.
std::string PlayerFile(const std::string& level)
{
    return "<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" fullscreen=\"0\" "
           "next_level=\"" +
           level + "\" difficulty=\"1\"/></root>\n";
}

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
    missing,
    empty,
    first_1000_bytes,
    first_half,
    all_but_last_20_bytes,
    broken_byte,
    named_pipe,
};

constexpr Damage kDamages[] = {
    Damage::missing,     Damage::empty,     Damage::first_1000_bytes, Damage::first_half, Damage::all_but_last_20_bytes,
    Damage::broken_byte, Damage::named_pipe};

const char* DamageName(Damage damage)
{
    switch (damage)
    {
    case Damage::missing:
        return "missing";
    case Damage::empty:
        return "empty";
    case Damage::first_1000_bytes:
        return "first_1000_bytes";
    case Damage::first_half:
        return "first_half";
    case Damage::all_but_last_20_bytes:
        return "all_but_last_20_bytes";
    case Damage::broken_byte:
        return "broken_byte";
    case Damage::named_pipe:
        return "named_pipe";
    }
    return "";
}

// One case: a start file, the sound list or an optional file with one damage (each a start of its own), or a file
// a level needs with every damage in turn on one start (the level reads it again at each Play, and a refused
// level leaves the player on the main menu).
struct CutCase
{
    content_file file;
    std::vector<Damage> damages;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.file.name;
    for (Damage damage : c.damages)
        *out << ", " << DamageName(damage);
}

// What the box says of a file with the damage.
std::string FaultWords(Damage damage)
{
    switch (damage)
    {
    case Damage::missing:
        return "is missing";
    case Damage::empty:
        return "is empty";
    default:
        return "is damaged";
    }
}

bool Applies(Damage damage, const std::string& whole)
{
    return damage != Damage::first_1000_bytes || whole.size() > 1000;
}

std::string Damaged(const std::string& text, Damage damage)
{
    switch (damage)
    {
    case Damage::missing:
    case Damage::empty:
    case Damage::named_pipe:
        return {};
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
    if (text.compare(0, 4, "\x89PNG") == 0)
    {
        // A byte of the pixel data, which its checksum guards (a broken byte in a chunk the picture can do without
        // costs nothing: the decoder warns and passes over it).
        const std::size_t data = text.find("IDAT");
        const std::size_t at = data == std::string::npos ? text.size() / 2 : data + 6;
        broken[at] = static_cast<char>(broken[at] ^ 0x5A);
        return broken;
    }
    std::size_t at = broken.find("=\"", broken.size() / 2);
    if (at == std::string::npos)
        at = broken.rfind("=\"");
    if (at != std::string::npos)
        broken[at + 1] = '<';
    return broken;
}

bool EndsWith(const std::string& name, const char* ending)
{
    const std::size_t size = std::strlen(ending);
    return name.size() >= size && name.compare(name.size() - size, size, ending) == 0;
}

// The configuration reader's files and the cell maps: the kinds whose damage the game can tell.
bool IsSwept(const std::string& name)
{
    return EndsWith(name, ".xml") || EndsWith(name, ".png");
}

// The table over the built content, read from the folder that holds it as the game reads it: the files the
// configuration reader reads and the cell maps. The cell maps are the resource list's too, but a level reads its
// own again, so the damage here comes after the start.
std::vector<CutCase> CutCases()
{
    std::error_code error;
    const fs::path was = fs::current_path(error);
    fs::current_path(fs::path(PW_CONTENT_DIR).parent_path(), error);
    if (error)
        return {};
    const bool own_file_system = GetFileSystem() == nullptr;
    if (own_file_system)
        CreateFileSystem(1);
    const std::vector<content_file> table = content_file_table();
    if (own_file_system)
        DestroyFileSystem();
    fs::current_path(was, error);

    std::vector<CutCase> cases;
    for (const content_file& file : table)
    {
        if (!IsSwept(file.name))
            continue;
        const std::string whole = TestSupport::ReadFile((fs::path(PW_CONTENT_DIR).parent_path() / file.name).string());
        if (file.rule != file_rule::level_file)
        {
            for (Damage damage : kDamages)
                if (Applies(damage, whole))
                    cases.push_back({file, {damage}});
            continue;
        }
        CutCase all{file, {}};
        for (Damage damage : kDamages)
            if (Applies(damage, whole))
                all.damages.push_back(damage);
        cases.push_back(all);
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<CutCase>& param)
{
    std::string name = param.param.file.name.substr(std::string("content/").size());
    name = name.substr(0, name.size() - 4);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name + "_" + (param.param.damages.size() == 1 ? DamageName(param.param.damages[0]) : "each_damage");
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

    // name as the game reads it ("content/..."). A linked folder on the way is made a real folder of links
    // first, so that the damage never reaches the built content.
    static void Replace(const std::string& name, Damage damage, const std::string& whole)
    {
        fs::path folder;
        const fs::path path(name);
        for (auto part = path.begin(); std::next(part) != path.end(); ++part)
        {
            folder /= *part;
            if (!fs::is_symlink(folder))
                continue;
            const fs::path target = fs::read_symlink(folder);
            fs::remove(folder);
            fs::create_directory(folder);
            for (const auto& entry : fs::directory_iterator(target))
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        }
        fs::remove(name);
        if (damage == Damage::named_pipe)
            ASSERT_TRUE(TestSupport::PlantNotAFile(name, TestSupport::NotAFile::named_pipe));
        else if (damage != Damage::missing)
            TestSupport::WriteFile(name, Damaged(whole, damage));
    }

    // The program's start as its entry runs it, up to the end of loading or a failed start; false for a failed
    // start (the program's status 1).
    bool Start(const std::string& level = kChainLevel)
    {
        start_game_globals(Platform::DataHome());
        mGlobals = true;
        TestSupport::WriteFile(std::string(get_save_folder()) + "/user.xml", PlayerFile(level));
        mApp = std::make_unique<Kest::app>(Kest::display_facts{});
        mApp->check_start_files();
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

    // The player's level from the main menu once it has faded in: Play, as a player clicks it, or for the first
    // level (whose Play opens the story first) the story's last page.
    void Play(const std::string& level)
    {
        for (int i = 0; i < 40; ++i)
            Screen()->GetGui()->UpdateF(1.0f);
        ASSERT_EQ(Screen()->GetGui()->get_current_group(), Kest::game::main_menu_group);
        if (level == Kest::game::first_level_file)
            Screen()->LoadCurrentPlayerLevel();
        else
            Screen()->OnButtonClicked(6);
    }

    // The game's log so far.
    [[nodiscard]] static std::string Log() { return TestSupport::ReadFile(GetLogFolder() + "/log_0.html"); }

    [[nodiscard]] Kest::game* Screen() const
    {
        return mApp != nullptr ? dynamic_cast<Kest::game*>(mApp->GetGame()) : nullptr;
    }

    bool mCoding = false;
    bool mGlobals = false;
    std::unique_ptr<Kest::app> mApp;
};

// The whole shipped content starts with no box, and Play builds the player's level: the sweep's failures are
// the damage's. The table names every file of the sweep's kinds, each once.
TEST_F(CutFileSweep, TheWholeContentStartsAndPlays)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    Play(kChainLevel);
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    ASSERT_NE(Screen()->GetField(), nullptr);
    EXPECT_STREQ(Screen()->GetField()->get_level_name(), kChainLevel);
    EXPECT_EQ(Screen()->GetGui()->get_current_group(), Kest::game::play_group);

    const std::vector<content_file> table = content_file_table();
    const auto rule_of = [&](const std::string& name)
    {
        const auto found =
            std::find_if(table.begin(), table.end(), [&](const content_file& file) { return file.name == name; });
        return found == table.end() ? -1 : static_cast<int>(found->rule);
    };
    for (const char* start :
         {"content/game_app.xml", "content/gui.xml", "content/resources.xml", "content/title.xml", "content/text.xml",
          "content/game.xml", "content/jumpout.xml", "content/spline/hero_path.xml"})
        EXPECT_EQ(rule_of(start), static_cast<int>(file_rule::start_file)) << start;
    EXPECT_EQ(rule_of("content/sound.xml"), static_cast<int>(file_rule::sound_list));
    for (const char* level :
         {"content/level/level_000.xml", "content/level/level_011.xml", "content/level/common.xml",
          "content/level/bonuses.xml", "content/spline/level_006_path.xml", "content/spline/level_007_swing_lower.xml",
          "content/level/jam/level_005_logs.xml", "content/level/level_002_brick_map.png"})
        EXPECT_EQ(rule_of(level), static_cast<int>(file_rule::level_file)) << level;
    EXPECT_EQ(rule_of("content/music/level_playlist.xml"), static_cast<int>(file_rule::optional_file));
    // The bonus table is the chain match's: the table sweeps it with a chain level, and the mini-games' levels
    // (the log jam's level_005) never need it.
    const auto bonuses = std::find_if(
        table.begin(), table.end(), [](const content_file& file) { return file.name == "content/level/bonuses.xml"; });
    ASSERT_NE(bonuses, table.end());
    config_handle chain_level;
    chain_level.open(bonuses->level.c_str());
    EXPECT_EQ(chain_level.get_int("root/m_class_type"), 3) << bonuses->level;
    for (const content_file& needed : level_needs("content/level/level_005.xml"))
        EXPECT_NE(needed.name, "content/level/bonuses.xml");
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_NE(table[i].name, table[j].name);
}

TEST_P(CutFileSweep, EachFileKeepsItsRule)
{
    const CutCase& c = GetParam();
    const std::string& path = c.file.name;
    const std::string whole = TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/../" + path);
    ASSERT_FALSE(whole.empty());

    if (c.file.rule == file_rule::start_file || c.file.rule == file_rule::sound_list)
    {
        ASSERT_EQ(c.damages.size(), 1u);
        const Damage damage = c.damages[0];
        Replace(path, damage, whole);
        if (c.file.rule == file_rule::sound_list && damage == Damage::missing)
        {
            ASSERT_TRUE(Start()) << "a missing sound list plays silent";
            EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
            return;
        }
        EXPECT_FALSE(Start()) << "a failed start";
        // The box names the file and what mends it, word for word; where the reader stopped is the log's.
        std::string said = "FATAL ERROR: The game can't start: its file " + path + " " + FaultWords(damage) +
                           "; reinstalling the game should mend this.";
        if (path == "content/game_app.xml" && damage == Damage::missing)
            said = "FATAL ERROR: Can't open main config: content/game_app.xml Invalid working directory ?";
        EXPECT_EQ(gBoxes, std::vector<std::string>{said});
        if (damage != Damage::missing && damage != Damage::empty)
        {
            const std::string log = Log();
            const std::size_t logged = log.find(path + " is damaged: ");
            ASSERT_NE(logged, std::string::npos) << log;
            EXPECT_NE(log.find(damage == Damage::named_pipe ? "it is a named pipe, not a file" : " at offset ", logged),
                      std::string::npos)
                << log;
        }
        if (mApp->IsConfigRead())
        {
            EXPECT_FALSE(mApp->IsLoadingPending()) << "nothing more loads";
        }
        return;
    }

    const std::string& level = c.file.level;
    ASSERT_FALSE(level.empty());
    if (c.file.rule == file_rule::optional_file)
    {
        // Taken as absent: the level plays.
        ASSERT_EQ(c.damages.size(), 1u);
        Replace(path, c.damages[0], whole);
        ASSERT_TRUE(Start(level));
        Play(level);
        EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
        ASSERT_NE(Screen()->GetField(), nullptr);
        EXPECT_STREQ(Screen()->GetField()->get_level_name(), level.c_str());
        return;
    }
    ASSERT_TRUE(Start(level)) << "a level's file is not the start's";
    EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
    for (Damage damage : c.damages)
    {
        SCOPED_TRACE(DamageName(damage));
        gBoxes.clear();
        Replace(path, damage, whole);
        Play(level);
        // The box names the file and what mends it, word for word; the reader's reason, with where the file
        // broke, is the log's.
        const std::string names = path == level                        ? std::string("its file")
                                  : path == "content/level/common.xml" ? "the file " + path + " that every level reads"
                                                                       : "the file " + path + " it needs";
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_EQ(gBoxes[0], "Pebbly Wayfare: The level " + level + " can't be played: " + names + " " +
                                 FaultWords(damage) +
                                 "; reinstalling the game should mend this.\nThe levels you have played can still be "
                                 "chosen on the map.");
        if (damage != Damage::missing && damage != Damage::empty)
        {
            const std::string log = Log();
            const std::size_t logged = log.rfind(path + " can't be read: ");
            ASSERT_NE(logged, std::string::npos) << log;
            if (damage == Damage::named_pipe)
            {
                EXPECT_NE(log.find("it is a named pipe, not a file", logged), std::string::npos) << log;
            }
            else if (EndsWith(path, ".xml"))
            {
                EXPECT_NE(log.find(" at offset ", logged), std::string::npos) << log;
            }
        }
        EXPECT_EQ(Screen()->GetField(), nullptr);
        EXPECT_NE(Screen()->GetGui()->get_current_group(), Kest::game::play_group);
        EXPECT_STREQ(mApp->GetProfiles()->get_player(0)->value.next_level->c_str(), level.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CutFileSweep, testing::ValuesIn(CutCases()), CaseName);

} // namespace
