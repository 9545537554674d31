/*
 * Runs the log-jam content rules from start to finish. Each case writes a level layout, a common
 * file and a logs file into the working folder, and draws the under-cell picture. It then reads
 * the files back as configs and compares the problem lines that CheckJamLevel returns. The last
 * test builds two level files per case. It gathers the lines of the jam page, map page and shared
 * map checks, and expects either none or exactly one line containing the case's words.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_jam.hpp"
#include "tests/content/content_validator_map_page.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The shared settings the jam check reads: a 64 x 56 cell, the under-cell picture, and two log
// kinds with lengths 2 and LEN1. Check puts each case's length for kind 1 in place of LEN1 before
// writing the file.
const std::string kCommon = R"(<?xml version="1.0" encoding="utf-8"?>
<root><chain_match kern_w="64" kern_h="56"><bricks under_image="under.png"/>
<target_fx target_fx_step="48"/></chain_match>
<jam images_qty="2" log_length_0="2" log_length_1="LEN1" smooth_log_move_speed="4"/></root>
)";

// A 5 x 6 board, the hero on (0, 2), the exit on (4, 2): the way runs over (1, 2), (2, 2) and (3, 2).
std::string Board(const std::string& row4)
{
    // The layout names logs.xml as the level's log file. Only row 4 comes from the caller, so a
    // case can close a cell off the hero's row without touching the row the way runs along.
    return "level 5\nmode jam\nkey root/jam/log_config_filename logs.xml\ncells\n"
           " .   .   .   .   .\n"
           "   .   .   .   .   .\n"
           " N0  .   .   .   E\n"
           "   .   .   .   .   .\n" +
           row4 +
           "\n"
           "   .   .   .   .   .\n"
           "end\nnpc 0\n";
}

// Builds logs.xml: the start logs and their count go on the root, and the solved layout and its
// count go inside the victory element. The counts are given apart from the elements, so they need
// not match the number of logs written.
std::string Logs(const std::string& start, int start_count, const std::string& solved, int solved_count)
{
    return "<?xml version=\"1.0\"?>\n<root logs_qty=\"" + std::to_string(start_count) + "\">" + start +
           "<victory logs_qty=\"" + std::to_string(solved_count) + "\">" + solved + "</victory></root>\n";
}

// Builds one log element numbered n, of kind type, on cell (x, y) and turned angle steps. For
// example, Log(0, 0, 2, 0) gives log_0 with type 0, cell_x 2, cell_y 0 and angle_num 0.
std::string Log(int n, int type, int x, int y, int angle = 0)
{
    return "<log_" + std::to_string(n) + " type=\"" + std::to_string(type) + "\" cell_x=\"" + std::to_string(x) +
           "\" cell_y=\"" + std::to_string(y) + "\" angle_num=\"" + std::to_string(angle) + "\"/>";
}

// Writes the four files the check reads, then runs it. The level goes through the mini-game level
// writer, so the layout keys reach level.xml in the writer's form. len1 defaults to 3, a length
// above 0, so only a case that passes "0" trips the length rule.
std::vector<std::string> Check(const std::string& board, const std::string& logs, const std::string& len1 = "3")
{
    TestSupport::WriteFile("level.xml",
                           minigame_levels::level_xml(ContentFixture::WriteLayout(board), ContentFixture::Facts()));
    std::string common = kCommon;
    // LEN1 is four characters long; replacing exactly those four leaves the rest of the XML as it
    // was.
    common.replace(common.find("LEN1"), 4, len1);
    TestSupport::WriteFile("common.xml", common);
    TestSupport::WriteFile("logs.xml", logs);
    // The picture is sized to the 64 x 56 cell that kCommon declares.
    auto under = ImageLib::Image::Create(64, 56);
    // A pixel is white when its centre lies inside a hexagon whose half width is 32 on the middle
    // row and shrinks linearly to 16 at the top and bottom. For y = 0 the centre is 27.5 from the
    // middle, so the half width is 32 - 16 * 27.5 / 28, about 16.3, and x runs from 16 to 47.
    // Every other pixel is 0.
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x)
            under->GetBits()[y * 64 + x] =
                std::abs(x + 0.5 - 32.0) < 32.0 - 16.0 * std::abs(y + 0.5 - 28.0) / 28.0 ? 0xFFFFFFFFu : 0u;
    // This uses EXPECT rather than ASSERT, so a failed write is reported and the check still runs
    // and returns its lines.
    EXPECT_TRUE(ImageLib::WritePNG("under.png", *under));
    const auto level = CreateConfig("level.xml");
    const auto commonConfig = CreateConfig("common.xml");
    return ContentCheck::CheckJamLevel(*level, commonConfig.get(), "level.xml");
}

// Row 4 with every cell open. The boxed-in case replaces it with a row whose middle cell is
// closed.
const std::string kOpenRow = " .   .   .   .   .";

TEST(JamContentCheck, ABlockedWayThatOneDragClearsPasses)
{
    // The start log on (2, 0) has to lie on the way; otherwise the check would report that no log
    // does, as the "way clear at the start" case shows. The solved copy on (2, 4) lies off the
    // way, so an empty list is expected.
    EXPECT_EQ(Check(Board(kOpenRow), Logs(Log(0, 0, 2, 0), 1, Log(0, 0, 2, 4), 1)), std::vector<std::string>{});
}

TEST(JamContentCheck, EachBrokenRuleGivesItsLine)
{
    // Each case breaks one rule. line is a part of the line the case expects to see reported. An
    // empty line marks the length case, whose problem is looked for in the first line only.
    struct Case
    {
        const char* name;
        std::string board;
        std::string logs;
        std::string line;
        std::string len1 = "3";
    };
    // Each case changes one thing from the passing setup of the first test: an extra log of kind
    // 7, an extra log on (2, 2) of the way or on the hero's cell, a start with no log on the way,
    // a solved layout that keeps the log on the way, a closed middle cell in row 4, or a length of
    // 0 for kind 1.
    const Case cases[] = {
        {"unknown kind", Board(kOpenRow), Logs(Log(0, 0, 2, 0) + Log(1, 7, 0, 0), 2, Log(0, 0, 2, 4), 1),
         "logs.xml: root/log_1/type: 7 is no log kind"},
        {"overlap", Board(kOpenRow), Logs(Log(0, 0, 2, 0) + Log(1, 0, 2, 2), 2, Log(0, 0, 2, 4), 1),
         "logs.xml: root/log_1/cell_x: the log on 2,2 does not place"},
        {"on the hero", Board(kOpenRow), Logs(Log(0, 0, 2, 0) + Log(1, 0, 0, 2), 2, Log(0, 0, 2, 4), 1),
         "root/log_1/cell_x: the log on 0,2 does not place"},
        {"way clear at the start", Board(kOpenRow), Logs(Log(0, 0, 2, 4), 1, Log(0, 0, 2, 4), 1),
         "no log lies on the way"},
        {"solved layout on the way", Board(kOpenRow), Logs(Log(0, 0, 2, 0), 1, Log(0, 0, 2, 0), 1),
         "the solved layout leaves a log on the way"},
        {"boxed in", Board(" .   .   #   .   ."), Logs(Log(0, 0, 2, 0), 1, Log(0, 0, 1, 4), 1),
         "no drags of the logs clear the way"},
        {"a kind without length", Board(kOpenRow), Logs(Log(0, 0, 2, 0), 1, Log(0, 0, 2, 4), 1), "", "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Check(c.board, c.logs, c.len1);
        // For the length case the test looks only at the first line, so any further lines a zero
        // length brings do not matter.
        if (c.line.empty())
        {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.front().find("log_length_1: not above 0"), std::string::npos) << lines.front();
            continue;
        }
        // HasLineWith looks for c.line inside any reported line. When it fails, the first line is
        // printed, or "no lines" if there were none.
        EXPECT_TRUE(ContentFixture::HasLineWith(lines, c.line)) << (lines.empty() ? "no lines" : lines.front());
    }
    // A closed cell on the way.
    std::string board = Board(kOpenRow);
    // " N0  .   ." and " N0  #   ." are both ten characters long. The replacement therefore closes
    // cell (1, 2), the first cell of the way after the hero, and keeps every column in place.
    board.replace(board.find(" N0  .   ."), 10, " N0  #   .");
    const std::vector<std::string> lines = Check(board, Logs(Log(0, 0, 2, 0), 1, Log(0, 0, 2, 4), 1));
    ASSERT_FALSE(lines.empty());
    // The closed cell on the way has to be the first problem reported.
    EXPECT_NE(lines.front().find("cell 1,2 of the way to the exit is closed"), std::string::npos) << lines.front();
}

// The files the editor's jam page would write: each jam level names both, the page may write them, and no two
// levels share one. A kind without a page is not looked at.
TEST(JamContentCheck, JamPageFilesArePresentWritableAndNotShared)
{
    CreateFileSystem(1);
    // The level lambda writes into this folder but does not create it.
    std::filesystem::create_directories("content/level");
    // Writes content/level/level_NNN.xml holding the class type, the brick map and the given jam
    // element, and returns its name. %03d pads the number, so level 1 becomes level_001.xml, the
    // name the expected lines use.
    const auto level = [](int n, int type, const std::string& jam, const std::string& map)
    {
        // The 27-character name and its terminator fit well within 64 bytes.
        char name[64];
        std::snprintf(name, sizeof name, "content/level/level_%03d.xml", n);
        TestSupport::WriteFile(name, "<?xml version=\"1.0\"?>\n<root m_class_type=\"" + std::to_string(type) +
                                         "\"><chain_match brick_map=\"" + map + "\"/>" + jam + "</root>\n");
        return std::string(name);
    };
    const auto key = [](const std::string& value) { return "<jam log_config_filename=\"" + value + "\"/>"; };
    struct Case
    {
        const char* name;
        std::string second; // the jam element of level 1 (level 0 names content/level/jam/a.xml)
        int second_type;
        std::string line; // empty: no line
        // Level 1's brick map. By default it is its own m1.png; the shared-map cases set m0.png,
        // the map that level 0 names.
        std::string map = "content/level/m1.png";
    };
    // Level 1 of class type 5 falls under the jam page rules. Type 4 names level 0's layout file
    // and brick map and still yields no line. The four refused names are a level file, common.xml,
    // a path leading out of the folder and a .png; each is reported with "is refused by the".
    const Case cases[] = {
        {"own files", key("content/level/jam/b.xml"), 5, ""},
        {"a kind without a page may name anything", key("content/level/jam/a.xml"), 4, "", "content/level/m0.png"},
        {"shared layout", key("content/level/jam/a.xml"), 5,
         "content/level/level_001.xml: root/jam/log_config_filename: content/level/jam/a.xml is also named by "
         "content/level/level_000.xml"},
        {"no key", "<jam/>", 5, "content/level/level_001.xml: root/jam/log_config_filename: missing"},
        {"a shared brick map", key("content/level/jam/b.xml"), 5,
         "root/chain_match/brick_map: content/level/m0.png is also named by content/level/level_000.xml",
         "content/level/m0.png"},
        {"a level file", key("content/level/level_000.xml"), 5, "is refused by the"},
        {"common.xml", key("content/level/common.xml"), 5, "is refused by the"},
        {"outside content", key("../a.xml"), 5, "is refused by the"},
        {"a picture name", key("content/level/jam/b.png"), 5, "is refused by the"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both levels are rewritten for every case, so no case sees the files left by the one
        // before.
        const std::vector<std::string> files = {level(0, 5, key("content/level/jam/a.xml"), "content/level/m0.png"),
                                                level(1, c.second_type, c.second, c.map)};
        // What the content check asks of a jam level's page files: the map pages' rules and the jam page's own.
        std::vector<std::string> lines = ContentCheck::CheckJamPageFiles(files);
        // configs owns each loaded file while levels holds raw pointers into it, so configs has to
        // outlive the shared-map call below.
        std::vector<std::unique_ptr<EngineQ::ConfigNull>> configs;
        std::vector<std::pair<std::string, const EngineQ::ConfigNull*>> levels;
        for (const std::string& file : files)
        {
            configs.push_back(CreateConfig(file));
            levels.emplace_back(file, configs.back().get());
            for (const std::string& line : ContentCheck::CheckMapPageLevel(*configs.back(), file))
                lines.push_back(line);
        }
        for (const std::string& line : ContentCheck::CheckSharedMapFiles(levels))
            lines.push_back(line);
        if (c.line.empty())
        {
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        // Exactly one line is expected, which shows the broken rule does not also trip another of
        // the three checks.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
}

} // namespace
