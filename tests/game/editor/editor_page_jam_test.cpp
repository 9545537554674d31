// The jam page's layouts without the editor around them: the log position, the layout file read and rebuilt
// (order, kept entries, refusals, a failed write), and the edits of the page's keys and mouse.

#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/editor/editor_page_jam.hpp"
#include "game/minigames/jam_grid.hpp"
#include "game/shell/frame_anim.hpp"
#include "tests/support/locked_path.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using TestSupport::ReadFile;
using TestSupport::WriteFile;

const char* const kLayout = "content/level/jam/logs.xml";

// 9 x 16 cells of pitch 90 x 26 on the 1024 x 768 screen, centred like level_005.
jam_board_place Place(int centre_x = -405, int centre_y = -208)
{
    jam_board_place place;
    place.step_x = 90;
    place.step_y = 26;
    place.centre_x = centre_x;
    place.centre_y = centre_y;
    place.width = 9;
    place.height = 16;
    return place;
}

std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n" + body + "\n";
}

// The cells of the page's logs, in order: (type, cell_x, cell_y, angle_num).
std::vector<std::vector<int>> Cells(const std::vector<WoodenLog>& logs)
{
    std::vector<std::vector<int>> out;
    for (const WoodenLog& log : logs)
        out.push_back({log.type, log.cell_x, log.cell_y, log.angle_num});
    return out;
}

class JamPageTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        CreateFileSystem(1);
        mCoding = GetCodingFlag();
        SetCodingFlag(true);
        std::filesystem::create_directories("content/level/jam");
    }
    void TearDown() override
    {
        SetReplacementCheck(nullptr);
        SetCodingFlag(mCoding);
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    // Two kinds, of two and three cells, with 44-pixel-wide pictures 52 pixels high per cell; the pictures are
    // not loaded, only a non-null handle marks a kind as drawn.
    void TwoKinds() { mPage.log_kinds = {{&mImage, 2, 44, 104}, {&mImage, 3, 44, 156}}; }

    jam_page mPage;
    bool mCoding = false;
    kx::list<res_info>::node mImage;
};

} // namespace

TEST_F(JamPageTest, LogPositionIsTheAnchorCellCentreShiftedAQuarterStepByRowParity)
{
    struct Case
    {
        int step_x, step_y, centre_x, centre_y, cell_x, cell_y, x, y;
    };
    const Case cases[] = {
        // 512 - 405 + 90 * 0 + 45 - 22.5 = 129.5 -> 129; 384 - 208 + 13 = 189.
        {90, 26, -405, -208, 0, 0, 129, 189},
        // Odd rows sit half a step right of even ones.
        {90, 26, -405, -208, 0, 1, 174, 215},
        {90, 26, -405, -208, 4, 8, 489, 397},
        // An odd pitch: 512 + 0 + 91 * 2 + 45.5 + 22.75 = 762.25 -> 762.
        {91, 27, 0, 0, 2, 3, 762, 478},
        // Left of the screen's edge the truncation goes toward zero: 512 - 512 - 90 + 45 - 22.5 = -67.5.
        {90, 26, -512, -400, -1, 0, -67, -3},
    };
    for (const Case& c : cases)
    {
        jam_board_place place;
        place.step_x = c.step_x;
        place.step_y = c.step_y;
        place.centre_x = c.centre_x;
        place.centre_y = c.centre_y;
        int x = 0;
        int y = 0;
        jam_page::log_position(c.cell_x, c.cell_y, place, x, y);
        EXPECT_EQ(x, c.x) << c.cell_x << "," << c.cell_y << " pitch " << c.step_x;
        EXPECT_EQ(y, c.y) << c.cell_x << "," << c.cell_y << " pitch " << c.step_x;
    }
}

// The second log names a kind common.xml lacks and the third direction number 3: both stay, in file order, and
// a save right after reading writes every entry back unchanged, in the page's own element and attribute order,
// dropping what else the file held.
TEST_F(JamPageTest, SavingRightAfterReadingKeepsEveryEntryInThePagesOrder)
{
    TwoKinds();
    WriteFile(kLayout, Xml("<root note=\"x\" logs_qty=\"3\"><extra a=\"1\"/>"
                           "<log_0 type=\"1\" angle_num=\"2\" cell_y=\"6\" cell_x=\"4\" colour=\"red\"/>"
                           "<log_1 type=\"9\" cell_x=\"2\" cell_y=\"3\" angle_num=\"1\"/>"
                           "<log_2 type=\"0\" cell_x=\"5\" cell_y=\"7\" angle_num=\"3\"/>"
                           "<victory logs_qty=\"1\"><log_0 type=\"0\" cell_x=\"1\" cell_y=\"2\" angle_num=\"0\"/>"
                           "</victory></root>"));
    ASSERT_TRUE(mPage.read_layouts(kLayout, Place()));
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{1, 4, 6, 2}, {9, 2, 3, 1}, {0, 5, 7, 3}}));
    EXPECT_EQ(Cells(mPage.victory_logs), (std::vector<std::vector<int>>{{0, 1, 2, 0}}));
    EXPECT_FLOAT_EQ(mPage.shown_logs[2].angle, 0.0f) << "direction 3 draws upright";
    EXPECT_EQ(mPage.drawn_kind(mPage.shown_logs[1]), nullptr);

    {
        const map_writable_scope writable;
        ASSERT_EQ(mPage.write_layouts(kLayout), "");
    }
    const std::string expected = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                 "<root logs_qty=\"3\">\r\n"
                                 "  <log_0 cell_x=\"4\" cell_y=\"6\" angle_num=\"2\" type=\"1\" />\r\n"
                                 "  <log_1 cell_x=\"2\" cell_y=\"3\" angle_num=\"1\" type=\"9\" />\r\n"
                                 "  <log_2 cell_x=\"5\" cell_y=\"7\" angle_num=\"3\" type=\"0\" />\r\n"
                                 "  <victory logs_qty=\"1\">\r\n"
                                 "    <log_0 cell_x=\"1\" cell_y=\"2\" angle_num=\"0\" type=\"0\" />\r\n"
                                 "  </victory>\r\n"
                                 "</root>";
    EXPECT_EQ(ReadFile(kLayout), expected);

    // Read back, the file gives the same layouts.
    jam_page again;
    ASSERT_TRUE(again.read_layouts(kLayout, Place()));
    EXPECT_EQ(Cells(again.initial_logs), Cells(mPage.initial_logs));
    EXPECT_EQ(Cells(again.victory_logs), Cells(mPage.victory_logs));
}

TEST_F(JamPageTest, AFileThatDoesNotLoadGivesEmptyLayouts)
{
    TwoKinds();
    mPage.shown_logs.push_back({});
    mPage.victory_view = true;
    for (const char* name : {"", "content/level/jam/missing.xml"})
    {
        EXPECT_FALSE(mPage.read_layouts(name, Place())) << name;
        EXPECT_TRUE(mPage.initial_logs.empty() && mPage.victory_logs.empty() && mPage.shown_logs.empty()) << name;
        EXPECT_FALSE(mPage.victory_view);
    }
}

TEST_F(JamPageTest, LayoutNamesOfTheCommonFileOrALevelFileAreRefused)
{
    const std::vector<std::string> levels = {"content/level/level_000.xml", "content/level/jam_special.xml"};
    struct Case
    {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"content/level/common.xml", true},
        {"content/level/./Common.XML", true},
        {"content\\level\\common.xml", true},
        {"content//level/level_005.xml", true},
        {"content/level/level_12.xml", true},
        {"content/level/jam_special.xml", true},
        {"content/level/jam/level_005_logs.xml", false},
        {"content/level/level_005_logs.xml", false},
        {"content/level/level_.xml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!jam_page::layout_name_problem(c.name, levels).empty(), c.refused) << c.name;
}

// What the file holds decides too: only a layout or a bare root may be rebuilt, and a file that does not load
// is not written. A refused or failed write leaves the old file as it was.
TEST_F(JamPageTest, OnlyALayoutOrABareRootIsRebuiltAndAFailedWriteKeepsTheOldFile)
{
    TwoKinds();
    mPage.initial_logs = {jam_page::make_log(0, 4, 6, 1, Place())};
    struct Case
    {
        const char* text; // null: no file
        bool written;
    };
    const Case cases[] = {
        {"<root logs_qty=\"0\"/>", true},
        {"<root/>", true},
        {"<root m_class_type=\"5\"><jam images_qty=\"2\"/></root>", false},
        {"<root><chain_match kern_w=\"60\"/></root>", false},
        {"<spline_editor/>", false},
        {"<spline_editor><spline/></spline_editor>", false},
        {nullptr, false},
    };
    const map_writable_scope writable;
    for (const Case& c : cases)
    {
        std::filesystem::remove(kLayout);
        const std::string before = c.text != nullptr ? Xml(c.text) : "";
        if (c.text != nullptr)
            WriteFile(kLayout, before);
        const std::string problem = mPage.write_layouts(kLayout);
        EXPECT_EQ(problem.empty(), c.written) << (c.text ? c.text : "no file") << ": " << problem;
        if (c.written)
            EXPECT_NE(ReadFile(kLayout).find("<log_0 cell_x=\"4\" cell_y=\"6\" angle_num=\"1\" type=\"0\""),
                      std::string::npos);
        else
            EXPECT_EQ(ReadFile(kLayout), before) << (c.text ? c.text : "no file");
    }

    const std::string old = Xml("<root logs_qty=\"0\"><victory logs_qty=\"0\"/></root>");
    WriteFile(kLayout, old);
    SetReplacementCheck([](const std::string&) { return false; });
    EXPECT_NE(mPage.write_layouts(kLayout), "");
    EXPECT_EQ(ReadFile(kLayout), old);
}

// What the save's message says when the layout cannot be rewritten names the cause: a folder where the file
// should be is no file that "cannot be read", and neither is a missing one or a failed write.
TEST_F(JamPageTest, AnUnwritableLayoutNamesTheRealCause)
{
    TwoKinds();
    mPage.initial_logs = {jam_page::make_log(0, 4, 6, 1, Place())};
    const map_writable_scope writable;
    std::filesystem::remove(kLayout);
    EXPECT_EQ(mPage.write_layouts(kLayout), "файла нет, записать некуда");
    std::filesystem::create_directory(kLayout);
    EXPECT_EQ(mPage.write_layouts(kLayout), "на месте файла папка, записать нельзя");
    EXPECT_TRUE(std::filesystem::is_directory(kLayout));
    std::filesystem::remove(kLayout);
    WriteFile(kLayout, "not xml");
    EXPECT_EQ(mPage.write_layouts(kLayout), "файл не читается (нет доступа или не XML), не перезаписан");
    WriteFile(kLayout, Xml("<root logs_qty=\"0\"/>"));
    SetReplacementCheck([](const std::string&) { return false; });
    EXPECT_EQ(mPage.write_layouts(kLayout),
              "не удалось записать: нет места на диске или прав на запись (прежний файл сохранён)");
    SetReplacementCheck(nullptr);

    // A read-only folder (its files read-only too) reads as ever: what fails is the write, and that is said.
    const std::string old = ReadFile(kLayout);
    {
        const TestSupport::LockedPath file(kLayout);
        const TestSupport::LockedPath folder("content/level/jam");
        if (!file.Held() || !folder.Held())
            GTEST_SKIP() << "this user writes into read-only folders";
        EXPECT_EQ(mPage.write_layouts(kLayout),
                  "папка content/level/jam закрыта для записи, файл не записан (прежний файл сохранён)");
    }
    EXPECT_EQ(ReadFile(kLayout), old);
}

TEST_F(JamPageTest, TabSwitchesLayoutsAndKeepsEachOnesEdits)
{
    TwoKinds();
    const jam_board_place place = Place();
    mPage.initial_logs = {jam_page::make_log(0, 1, 1, 0, place)};
    mPage.victory_logs = {jam_page::make_log(1, 6, 6, 2, place)};
    mPage.shown_logs = mPage.initial_logs;

    mPage.sync_victory();
    EXPECT_EQ(Cells(mPage.victory_logs), (std::vector<std::vector<int>>{{1, 6, 6, 2}})) << "I: start view";

    mPage.shown_logs[0].selected = true;
    mPage.turn_selected(+1);
    mPage.toggle_view();
    EXPECT_TRUE(mPage.victory_view);
    EXPECT_EQ(Cells(mPage.initial_logs), (std::vector<std::vector<int>>{{0, 1, 1, 1}}));
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{1, 6, 6, 2}}));

    ASSERT_TRUE(mPage.insert_log(place));
    mPage.toggle_view();
    EXPECT_FALSE(mPage.victory_view);
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{0, 1, 1, 1}}));
    EXPECT_EQ(Cells(mPage.victory_logs), (std::vector<std::vector<int>>{{1, 6, 6, 2}, {0, 4, 8, 0}}));

    // I in the victory view: the victory layout starts again from the start layout.
    mPage.toggle_view();
    mPage.sync_victory();
    EXPECT_EQ(Cells(mPage.victory_logs), Cells(mPage.initial_logs));
    EXPECT_EQ(Cells(mPage.shown_logs), Cells(mPage.initial_logs));
}

TEST_F(JamPageTest, ArrowsTurnAndStepTheFirstSelectedLogAlongItsAxis)
{
    TwoKinds();
    const jam_board_place place = Place();
    jam_grid::grid board;
    board.width = place.width;
    board.height = place.height;
    board.taken.assign(static_cast<std::size_t>(board.width * board.height), 1); // taken cells do not stop a step
    const jam_neighbour_finder neighbour = [&board](int d, int x, int y, int& nx, int& ny)
    { return jam_grid::neighbour(board, d, x, y, nx, ny); };

    struct Turn
    {
        int from, step, to;
        float angle;
    };
    const Turn turns[] = {{2, +1, 0, 0.0f},  {0, -1, 2, 120.0f}, {0, +1, 1, 60.0f},
                          {3, +1, 1, 60.0f}, {3, -1, 2, 120.0f}, {-4, -1, 1, 60.0f}};
    for (const Turn& t : turns)
    {
        mPage.shown_logs = {jam_page::make_log(0, 3, 3, 0, place), jam_page::make_log(0, 3, 3, t.from, place)};
        mPage.shown_logs[1].selected = true;
        mPage.turn_selected(t.step);
        EXPECT_EQ(mPage.shown_logs[1].angle_num, t.to) << t.from << " by " << t.step;
        EXPECT_FLOAT_EQ(mPage.shown_logs[1].angle, t.angle) << t.from << " by " << t.step;
        EXPECT_EQ(mPage.shown_logs[0].angle_num, 0) << "only the selected log turns";
    }

    struct Step
    {
        int angle_num, x, y;
        bool forward;
        int to_x, to_y;
    };
    const Step steps[] = {
        {0, 3, 4, false, 3, 2},  {0, 3, 4, true, 3, 6}, {1, 3, 4, false, 2, 3}, {1, 3, 4, true, 3, 5},
        {2, 3, 4, false, 2, 5},  {2, 3, 4, true, 3, 3}, {1, 3, 5, false, 3, 4}, {2, 3, 5, true, 4, 4},
        {0, 3, 1, false, 3, 1}, // (3, -1) is off the board: the log stays
        {0, 3, 15, true, 3, 15}, {7, 3, 4, true, 3, 6},
    };
    for (const Step& s : steps)
    {
        mPage.shown_logs = {jam_page::make_log(0, s.x, s.y, s.angle_num, place)};
        mPage.shown_logs[0].selected = true;
        mPage.step_selected(s.forward, neighbour, place);
        const WoodenLog& log = mPage.shown_logs[0];
        EXPECT_EQ(log.cell_x, s.to_x) << s.angle_num << " from " << s.x << "," << s.y << " fwd " << s.forward;
        EXPECT_EQ(log.cell_y, s.to_y) << s.angle_num << " from " << s.x << "," << s.y << " fwd " << s.forward;
        const WoodenLog fresh = jam_page::make_log(0, s.to_x, s.to_y, 0, place);
        EXPECT_EQ(log.x, fresh.x);
        EXPECT_EQ(log.y, fresh.y);
    }

    // Nothing selected: nothing moves.
    mPage.shown_logs = {jam_page::make_log(0, 3, 4, 0, place)};
    mPage.turn_selected(1);
    mPage.step_selected(true, neighbour, place);
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{0, 3, 4, 0}}));
}

TEST_F(JamPageTest, InsertDeleteAndTheKindKey)
{
    const jam_board_place place = Place();
    // No kinds: L changes nothing, Insert adds nothing.
    mPage.current_log_kind = 0;
    mPage.next_kind();
    EXPECT_EQ(mPage.current_log_kind, 0);
    EXPECT_FALSE(mPage.insert_log(place));
    EXPECT_TRUE(mPage.shown_logs.empty());

    mPage.log_kinds = {{nullptr, 2}, {nullptr, 3}, {nullptr, 4}};
    mPage.current_log_kind = 2;
    mPage.next_kind();
    EXPECT_EQ(mPage.current_log_kind, 0);
    mPage.next_kind();
    EXPECT_EQ(mPage.current_log_kind, 1);

    mPage.shown_logs = {jam_page::make_log(0, 1, 1, 0, place)};
    mPage.shown_logs[0].selected = mPage.shown_logs[0].hovered = true;
    ASSERT_TRUE(mPage.insert_log(place));
    ASSERT_EQ(mPage.shown_logs.size(), 2u);
    const WoodenLog& added = mPage.shown_logs[1];
    EXPECT_EQ((std::vector<int>{added.type, added.cell_x, added.cell_y, added.angle_num}),
              (std::vector<int>{1, 4, 8, 0}));
    EXPECT_TRUE(added.selected);
    EXPECT_FALSE(mPage.shown_logs[0].selected || mPage.shown_logs[0].hovered);

    mPage.remove_selected();
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{0, 1, 1, 0}}));
    mPage.remove_selected();
    EXPECT_EQ(mPage.shown_logs.size(), 1u) << "Delete with nothing selected";

    mPage.current_log_kind = 3;
    EXPECT_FALSE(mPage.insert_log(place)) << "a kind past the last";
}

// A centre move moves every layout with the board and keeps the working copy's edits since the last switch
// or save: W, A, S and D have nothing to do with the logs.
TEST_F(JamPageTest, ACentreMoveKeepsUnsavedShownEditsAndMovesEveryLayout)
{
    TwoKinds();
    mPage.initial_logs = {jam_page::make_log(0, 2, 2, 0, Place())};
    mPage.victory_logs = {jam_page::make_log(1, 5, 5, 0, Place())};
    mPage.shown_logs = mPage.initial_logs;
    mPage.shown_logs[0].selected = true;
    mPage.move_selected(6, 9, Place());
    ASSERT_EQ(mPage.shown_logs[0].cell_x, 6);
    const int y_moved = mPage.shown_logs[0].y;

    mPage.relayout(Place(-405, -209)); // W
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{0, 6, 9, 0}})) << "the edit stays";
    EXPECT_EQ(mPage.shown_logs[0].y, y_moved - 1) << "one pixel higher with the board";
    EXPECT_TRUE(mPage.shown_logs[0].selected) << "still the log the tools act on";
    EXPECT_EQ(mPage.initial_logs[0].y, jam_page::make_log(0, 2, 2, 0, Place(-405, -209)).y);
    EXPECT_EQ(mPage.victory_logs[0].y, jam_page::make_log(1, 5, 5, 0, Place(-405, -209)).y);

    // The kept edit reaches the stored layout at the next switch, at its moved place.
    mPage.toggle_view();
    EXPECT_EQ(Cells(mPage.initial_logs), (std::vector<std::vector<int>>{{0, 6, 9, 0}}));
    EXPECT_EQ(mPage.initial_logs[0].y, y_moved - 1);
    mPage.toggle_view();
    mPage.relayout(Place());
    EXPECT_EQ(Cells(mPage.shown_logs), (std::vector<std::vector<int>>{{0, 6, 9, 0}}));
    EXPECT_EQ(mPage.shown_logs[0].y, y_moved);
}

TEST_F(JamPageTest, PointerHoversTheTurnedPictureAndRightClickSelectsIt)
{
    TwoKinds();
    const jam_board_place place = Place();
    // A two-cell log turned 60 degrees (towards the lower right) over a three-cell one of an unknown kind.
    mPage.shown_logs = {jam_page::make_log(9, 4, 6, 1, place), jam_page::make_log(0, 4, 6, 1, place),
                        jam_page::make_log(1, 4, 6, 1, place)};
    const WoodenLog anchor = mPage.shown_logs[1];
    // The picture runs from 26 pixels behind the anchor to 78 ahead along the axis (0.866, 0.5), 22 to each
    // side.
    struct Probe
    {
        int dx, dy;
        int hovered; // index, -1 none
    };
    const Probe probes[] = {
        {0, 0, 1},    // the anchor's centre
        {39, 22, 1},  // 45 pixels along the axis: the second cell
        {-70, 0, -1}, // 60 behind
        {0, -60, -1}, // 52 to the side
    };
    for (const Probe& p : probes)
    {
        mPage.hover(anchor.x + p.dx, anchor.y + p.dy);
        int hovered = -1;
        for (std::size_t i = 0; i < mPage.shown_logs.size(); ++i)
            if (mPage.shown_logs[i].hovered)
            {
                EXPECT_EQ(hovered, -1) << "one log at most";
                hovered = static_cast<int>(i);
            }
        EXPECT_EQ(hovered, p.hovered) << p.dx << "," << p.dy;
    }

    mPage.hover(anchor.x, anchor.y);
    mPage.shown_logs[2].selected = true;
    mPage.select_hovered();
    EXPECT_TRUE(mPage.shown_logs[1].selected);
    EXPECT_FALSE(mPage.shown_logs[0].selected || mPage.shown_logs[2].selected);

    mPage.hover(0, 0);
    mPage.select_hovered();
    for (const WoodenLog& log : mPage.shown_logs)
        EXPECT_FALSE(log.selected) << "a right click where no log is";
}
