// The chain level's map page: the five cell maps read and written pixel by pixel, the board size from the
// table, the mouse tools by button and held key, the selection keys, path mode, the path elements, and the
// round trip into the chain field built from the saved files.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/editor/editor_map_fixture.hpp"

#include <array>
#include <cstdlib>

namespace
{

using TestSupport::ReadFile;

// Button numbers that ClickCell passes on to the page.
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kMiddle = 2;
// Key codes for Hold; Hold(0) releases every modifier.
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kAlt = 18;

// Colours as ARGB; in the brick map they mark a cell as enabled, partly disabled, disabled or
// both.
constexpr std::uint32_t kYellow = 0xFFFFFF00u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Fixture that writes a chain level's files, opens the map page on them and reads the saved maps
// back.
class ChainMapPageTest : public EditorMapTest
{
protected:
    // Level 0, width x height, its five maps written from the given pixels (the rest: enabled, no stone,
    // nothing else), the page opened with a fixed seed.
    editor_map_page& Open(int width, int height,
                          const std::map<std::string, std::map<std::pair<int, int>, std::uint32_t>>& pixels = {})
    {
        WriteChainCommon();
        WriteChainLevel(0, width, height);
        for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        {
            // Unless the test says otherwise, the brick map is yellow (every cell enabled), the
            // stone map black (no stone) and the other three maps 0 (nothing).
            const std::uint32_t fill = std::string(which) == "brick"   ? kYellow
                                       : std::string(which) == "stone" ? kBlack
                                                                       : 0u;
            // Only the pixels the test names differ from the fill; a map without an entry is
            // written with the fill alone.
            const auto it = pixels.find(which);
            WriteMap(MapFile(0, which), width, height, fill,
                     it != pixels.end() ? it->second : std::map<std::pair<int, int>, std::uint32_t>{});
        }
        StartEditor();
        // The seed is fixed before MapInit, so the kinds dealt to cells that are not preset repeat
        // from run to run.
        Page().set_random_seed(7);
        EXPECT_TRUE(Page().MapInit(0));
        return Page();
    }
    std::uint32_t Saved(const std::string& which, int x, int y)
    {
        int width = 0;
        const std::vector<std::uint32_t> pixels = ReadMap(MapFile(0, which), &width);
        const std::size_t index = static_cast<std::size_t>(x + width * y);
        // The marker value 0xDEADBEEF stands for a pixel past the saved map's end, so a map that
        // is too small fails the comparison instead of reading past the vector.
        return index < pixels.size() ? pixels[index] : 0xDEADBEEFu;
    }
};

TEST_F(ChainMapPageTest, EveryMapPixelIsReadIntoItsCellAndWrittenBack)
{
    editor_map_page& page =
        Open(4, 6,
             {{"brick", {{{1, 0}, kRed}, {{2, 0}, kGreen}, {{3, 0}, kBlack}}},
              {"stone", {{{0, 1}, kWhite}, {{1, 1}, 0xFFFFFFFEu}}},
              {"chained", {{{1, 1}, 0xFF010000u}, {{2, 1}, 0xFF020000u}, {{3, 1}, 0xFF030000u}}},
              {"preset", {{{0, 2}, 0xFF030000u}, {{1, 2}, 0xFF000200u}, {{2, 2}, 0xFF050100u}, {{3, 2}, 0xFF060300u}}},
              {"spec_item", {{{0, 3}, 0xFF010000u}, {{1, 3}, 0xFF020000u}, {{2, 3}, 0xFF030000u}}}});
    struct cell_case
    {
        int x, y;
        bool disabled, partly, stone;
        int lock;
        bool preset;
        int kind; // -1: a dealt kind, 2..kinds - 1
        int bonus, spec_item;
    };
    // Row 0 covers the brick colours, row 1 stone and lock, row 2 preset kind and bonus, and row 3
    // special items.
    const cell_case cases[] = {
        {0, 0, false, false, false, 0, false, -1, -1, -1}, // yellow: enabled
        {1, 0, false, true, false, 0, false, -1, -1, -1},  // red: partly disabled
        {2, 0, true, false, false, 0, false, -1, -1, -1},  // green: disabled
        {3, 0, true, true, false, 0, false, -1, -1, -1},   // black: both
        {0, 1, false, false, true, 0, false, -1, -1, -1},  // exactly white: stone
        {1, 1, false, false, false, 1, false, -1, -1, -1}, // almost white: no stone; lock 1
        {2, 1, false, false, false, 2, false, -1, -1, -1},
        {3, 1, false, false, false, 0, false, -1, -1, -1}, // lock 3 with a 2-cel lock picture: ignored
        {0, 2, false, false, false, 0, true, 2, -1, -1},   // preset R 3: kind 2
        {1, 2, false, false, false, 0, false, -1, 1, -1},  // G 2: bonus 1, the dealt kind stays
        {2, 2, false, false, false, 0, true, 4, 0, -1},
        {3, 2, false, false, false, 0, false, -1, -1, -1}, // R 6 and G 3 name no kind and no bonus
        {0, 3, false, false, false, 0, false, 0, -1, 0},   // special item 0
        {1, 3, false, false, false, 0, false, 0, -1, 1},
        {2, 3, false, false, false, 0, false, -1, -1, -1}, // item 2 does not exist
    };
    for (const cell_case& c : cases)
    {
        const editor_fake_brick& cell = *page.cell_at(c.x, c.y);
        SCOPED_TRACE("cell " + std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(cell.disabled, c.disabled);
        EXPECT_EQ(cell.partly_disabled, c.partly);
        EXPECT_EQ(cell.stone, c.stone);
        EXPECT_EQ(cell.lock, c.lock);
        EXPECT_EQ(cell.preset, c.preset);
        // A kind of -1 means the kind was dealt at random, so only its range 2..kKinds-1 is
        // checked.
        if (c.kind >= 0)
        {
            EXPECT_EQ(cell.kind, c.kind);
        }
        else
        {
            EXPECT_TRUE(cell.kind >= 2 && cell.kind < kKinds) << cell.kind;
        }
        EXPECT_EQ(cell.bonus, c.bonus);
        EXPECT_EQ(cell.spec_item, c.spec_item);
    }

    page.MapSave();
    // The stream message reads element 0 only when the expectation fails, that is, when there is
    // at least one message.
    EXPECT_TRUE(mMessages.empty()) << mMessages[0];
    struct pixel_case
    {
        const char* map;
        int x, y;
        std::uint32_t pixel;
    };
    // Values read in are written back unchanged. A pixel that was read as nothing comes back as
    // the empty value: the almost-white stone becomes black, and lock 3, preset R 6 and item 2
    // become 0. Pixel 0xFF050100 keeps both its kind and its bonus.
    for (const pixel_case p : {
             pixel_case{"brick", 0, 0, kYellow},
             {"brick", 1, 0, kRed},
             {"brick", 2, 0, kGreen},
             {"brick", 3, 0, kBlack},
             {"stone", 0, 1, kWhite},
             {"stone", 1, 1, kBlack},
             {"stone", 3, 5, kBlack},
             {"chained", 1, 1, 0xFF010000u},
             {"chained", 2, 1, 0xFF020000u},
             {"chained", 3, 1, 0u},
             {"preset", 0, 2, 0xFF030000u},
             {"preset", 1, 2, 0xFF000200u},
             {"preset", 2, 2, 0xFF050100u},
             {"preset", 3, 2, 0u},
             {"spec_item", 0, 3, 0xFF010000u},
             {"spec_item", 1, 3, 0xFF020000u},
             {"spec_item", 2, 3, 0u},
             {"spec_item", 3, 5, 0u},
         })
        EXPECT_EQ(Saved(p.map, p.x, p.y), p.pixel) << p.map << " " << p.x << ", " << p.y;
}

TEST_F(ChainMapPageTest, TheTablesBoardSizeWinsOverTheFilesAndTheMapsGrowWithIt)
{
    WriteChainCommon();
    WriteChainLevel(0, 8, 4);
    WriteMap(MapFile(0, "brick"), 8, 4, kYellow, {{{7, 0}, kGreen}});
    Editor& editor = StartEditor();
    // The width row is changed in the editor before MapInit. The table then says 10 while the
    // picture is 8 wide, and the page takes 10, giving 10 x 4 = 40 cells.
    editor.SetValue(0, editor.FindRow("root/chain_match/width"), "10");
    ASSERT_TRUE(Page().MapInit(0));
    EXPECT_EQ(Page().map_width, 10);
    EXPECT_EQ(Page().map_cells.size(), 40u);
    // (7, 0) is green in the 8-wide picture, so it is read as disabled.
    EXPECT_TRUE(Page().cell_at(7, 0)->disabled);
    EXPECT_FALSE(Page().cell_at(8, 0)->disabled) << "cells outside the picture keep what the set-up made";
    Page().MapSave();
    int width = 0;
    const std::vector<std::uint32_t> brick = ReadMap(MapFile(0, "brick"), &width);
    EXPECT_EQ(width, 10);
    ASSERT_EQ(brick.size(), 40u);
    // In the 10-wide saved map, index 7 is (7, 0), still green, and index 9 is (9, 0), a new cell
    // saved as enabled yellow.
    EXPECT_EQ(brick[7], kGreen);
    EXPECT_EQ(brick[9], kYellow);
    int stone_width = 0;
    // This test wrote no stone map, yet saving still creates one of the board's size.
    EXPECT_EQ(ReadMap(MapFile(0, "stone"), &stone_width).size(), 40u) << "a missing map is written new";
}

TEST_F(ChainMapPageTest, ToolsFollowTheButtonAndTheHeldKey)
{
    editor_map_page& page = Open(4, 6);
    // Every step clicks the same cell (2, 2), so each step starts from what the steps before it
    // left.
    const auto cell = [&]() -> editor_fake_brick& { return *page.cell_at(2, 2); };
    const auto random_kind = [](int kind) { return kind >= 2 && kind < kKinds; };
    struct step
    {
        const char* what;
        int held;
        int button;
        std::function<void()> before;
        std::function<bool()> after;
    };
    // Ctrl with the left button steps the lock 1 -> 2 -> 0 because the lock picture has two cels.
    // A selection equal to a count (kSpecItems, kBonusKinds, kKinds) is the list's last entry:
    // Remove, Remove or Random.
    const step steps[] = {
        {"Alt left disables", kAlt, kLeft, [] {}, [&] { return cell().disabled; }},
        {"Alt left enables again", kAlt, kLeft, [] {}, [&] { return !cell().disabled; }},
        {"Ctrl left: lock 1", kCtrl, kLeft, [] {}, [&] { return cell().lock == 1; }},
        {"Ctrl left: lock 2", kCtrl, kLeft, [] {}, [&] { return cell().lock == 2; }},
        {"Ctrl left past the cels: lock 0", kCtrl, kLeft, [] {}, [&] { return cell().lock == 0; }},
        {"Shift left sets the item", kShift, kLeft, [&] { page.selected_spec_item = 1; },
         [&] { return cell().kind == 0 && cell().spec_item == 1; }},
        {"Shift left with Remove deals a brick", kShift, kLeft, [&] { page.selected_spec_item = kSpecItems; },
         [&] { return random_kind(cell().kind); }},
        {"middle sets a preset kind", 0, kMiddle, [&] { page.selected_brick = 3; },
         [&] { return cell().preset && cell().kind == 3; }},
        {"right sets the bonus and clears the preset", 0, kRight, [&] { page.selected_bonus = 1; },
         [&] { return cell().bonus == 1 && !cell().preset; }},
        {"right with Remove clears the bonus", 0, kRight, [&] { page.selected_bonus = kBonusKinds; },
         [&] { return cell().bonus == -1; }},
        {"Alt right: partly disabled, preset cleared", kAlt, kRight, [&] { cell().preset = true; },
         [&] { return cell().partly_disabled && !cell().preset; }},
        {"Ctrl right: stone, preset cleared", kCtrl, kRight, [&] { cell().preset = true; },
         [&] { return cell().stone && !cell().preset; }},
        {"middle with Random clears the preset", 0, kMiddle,
         [&]
         {
             page.selected_brick = kKinds;
             cell().preset = true;
         },
         [&] { return !cell().preset && random_kind(cell().kind); }},
        {"left moves the chosen kind's characters", 0, kLeft, [&] { page.selected_npc = 1; },
         [&] { return page.map_npcs[0].cell_x == 2 && page.map_npcs[0].cell_y == 2; }},
        {"left leaves characters of other kinds", 0, kLeft,
         [&]
         {
             // The character is put back at cell x 1. With a different kind selected, the click on
             // (2, 2) must leave it there.
             page.map_npcs[0] = {1, 2, 1};
             page.selected_npc = 0;
         },
         [&] { return page.map_npcs[0].cell_x == 1; }},
    };
    for (const step& s : steps)
    {
        // Order of each step: set up the cell, hold the key, click, then check the step's
        // condition.
        s.before();
        Hold(s.held);
        ClickCell(2, 2, s.button);
        EXPECT_TRUE(s.after()) << s.what;
    }
    // The modifier is released so that the plain mouse-up below is not read as a modified click.
    Hold(0);
    // A click over no cell does nothing.
    const editor_fake_brick before = cell();
    // Screen point (2, 2) lies on no cell, so the mouse-up must change nothing, including the kind
    // of cell (2, 2).
    page.MapMouseUp(2, 2, kMiddle, 1);
    EXPECT_EQ(cell().kind, before.kind);
}

TEST_F(ChainMapPageTest, SelectionKeysCycleAndPathModeSilencesThem)
{
    editor_map_page& page = Open(4, 6);
    const auto press = [&](int key, int times)
    {
        std::vector<int> seen;
        for (int i = 0; i < times; ++i)
        {
            page.MapKeyDown(key);
            // Lowercase 'b' selects the bonus just as 'B' does later; any other key in this test
            // reads the character selection.
            seen.push_back(key == 'C'   ? page.selected_brick
                           : key == 'b' ? page.selected_bonus
                           : key == 'I' ? page.selected_spec_item
                                        : page.selected_npc);
        }
        return seen;
    };
    using seq = std::vector<int>;
    // The brick selection starts at 2 and wraps from the Random entry, 5, back to 2.
    EXPECT_EQ(press('C', 4), (seq{3, 4, 5, 2})) << "5 kinds: 5 is Random";
    // The bonus and item selections start at 0 and wrap to 0 after 2.
    EXPECT_EQ(press('b', 3), (seq{1, 2, 0}));
    EXPECT_EQ(press('I', 3), (seq{1, 2, 0}));
    // The only character is of kind 1: P steps to it and stays on it.
    EXPECT_EQ(press('P', 2), (seq{1, 1}));

    // Lowercase 'x' switches path mode on; uppercase 'X' toggles it in the next test.
    page.MapKeyDown('x');
    ASSERT_TRUE(page.path_mode);
    const int centre = page.map_center_x;
    for (const int key : {'C', 'B', 'I', 'P', 'A', 'D', 'W', 'S'})
        page.MapKeyDown(key);
    // The expected values are the ones left by the presses above, so none of the keys pressed in
    // path mode moved a selection or the board's centre.
    EXPECT_EQ(std::make_tuple(page.selected_brick, page.selected_bonus, page.selected_spec_item, page.selected_npc,
                              page.map_center_x),
              std::make_tuple(2, 0, 0, 1, centre));
}

TEST_F(ChainMapPageTest, PathModeExtendsOnlyFromTheLastCellAndEditsWithItsKeys)
{
    editor_map_page& page = Open(4, 8, {{"brick", {{{2, 4}, kRed}}}});
    page.MapKeyDown('X');
    // There is one path per entry, each a flat list of x, y pairs; the first starts on the
    // character's cell (1, 2).
    ASSERT_EQ(page.npc_paths.size(), 2u);
    ASSERT_EQ(page.npc_paths[0], (std::vector<int>{1, 2}));
    ClickCell(1, 4, kLeft); // below (1, 2): a neighbour
    ClickCell(1, 4, kLeft); // the last cell again
    ClickCell(3, 7, kLeft); // far away
    ClickCell(1, 5, kLeft); // (1, 4)'s neighbour below right
    ClickCell(1, 2, kLeft); // already in the path
    // A right click adds nothing to the path; the six values are the three accepted cells.
    ClickCell(2, 4, kRight);
    EXPECT_EQ(page.npc_paths[0], (std::vector<int>{1, 2, 1, 4, 1, 5}));
    ClickCell(2, 4, kLeft); // next to (1, 5) but partly disabled
    EXPECT_EQ(page.npc_paths[0].size(), 6u);

    page.MapKeyDown('M');
    EXPECT_EQ(page.current_path, 1);
    ClickCell(3, 7, kLeft); // an empty path takes any playing cell
    EXPECT_EQ(page.npc_paths[1], (std::vector<int>{3, 7}));
    // 'm' moves the same way as 'M', so from the last path it wraps to path 0; 'N' goes back one
    // and wraps to the last.
    page.MapKeyDown('m');
    EXPECT_EQ(page.current_path, 0) << "M wraps";
    page.MapKeyDown('N');
    EXPECT_EQ(page.current_path, 1) << "N wraps";
    // Key 46 (Delete) drops the current path's last cell; on an already empty path it does
    // nothing.
    page.MapKeyDown(46);
    EXPECT_TRUE(page.npc_paths[1].empty()) << "Delete on one cell empties the path";
    page.MapKeyDown(46);
    EXPECT_TRUE(page.npc_paths[1].empty());
    page.MapKeyDown('N');
    page.MapKeyDown(46);
    // Delete on path 0 removed only its last pair, (1, 5).
    EXPECT_EQ(page.npc_paths[0], (std::vector<int>{1, 2, 1, 4}));
    // 'v' empties the current path completely.
    page.MapKeyDown('v');
    EXPECT_TRUE(page.npc_paths[0].empty());

    // Random keeps the number of paths and empties them.
    page.npc_paths[1] = {0, 0};
    page.MapRandomize();
    EXPECT_EQ(page.npc_paths, (std::vector<std::vector<int>>{{}, {}}));
    page.MapKeyDown('X');
    EXPECT_FALSE(page.path_mode);
    // MapFree resets the current path to the first.
    page.MapFree();
    EXPECT_EQ(page.current_path, 0);
}

TEST_F(ChainMapPageTest, SavingWritesPathsOfThreeAndNoCellsOnceHoweverOftenItSaves)
{
    editor_map_page& page = Open(4, 8);
    page.npc_paths = {{1, 2, 1, 4, 2, 5}, {}};
    page.map_npcs[0].cell_x = 3;
    EXPECT_TRUE(page.MapSave()) << "everything was written";
    // Saving a second time must replace the path elements, not add to them: the later check finds
    // exactly one "<path " in the file.
    EXPECT_TRUE(page.MapSave());
    EXPECT_TRUE(mMessages.empty());
    const std::string text = ReadFile(LevelFile(0));
    EXPECT_EQ(text.find("<path "), text.rfind("<path ")) << text;
    config_handle level;
    level.open(LevelFile(0).c_str());
    // Reads an integer key under the level's character list.
    const auto n = [&](const std::string& key) { return level.get_int(("root/chain_match/npc/" + key).c_str()); };
    EXPECT_EQ(n("npc_0/path/qty"), 2);
    EXPECT_EQ(n("npc_0/path/path_0/qty"), 3);
    const std::vector<int> cells = {n("npc_0/path/path_0/x0"), n("npc_0/path/path_0/y0"), n("npc_0/path/path_0/x1"),
                                    n("npc_0/path/path_0/y1"), n("npc_0/path/path_0/x2"), n("npc_0/path/path_0/y2")};
    EXPECT_EQ(cells, (std::vector<int>{1, 2, 1, 4, 2, 5}));
    EXPECT_EQ(n("npc_0/path/path_1/qty"), 0);
    // An empty path is written with qty 0 and no cell attributes, so its x0 key is absent.
    EXPECT_EQ(level.get_string("root/chain_match/npc/npc_0/path/path_1/x0"), nullptr);
    EXPECT_EQ(n("npc_0/x"), 3);
    EXPECT_EQ(n("npc_0/id"), 1) << "the character's kind is never written";
    EXPECT_EQ(n("qty"), 1);
}

// Counts of two billion in the common file, the bonus table and the level: the set-up reads the capped
// number of each at once (a damaged count once kept it busy for minutes, then exhausted memory).
TEST_F(ChainMapPageTest, HugeCountsOfTheFilesAreCappedWithALogLine)
{
    const std::string huge = "2000000000";
    // Replaces only the first occurrence. If the text is missing, the test fails and the text is
    // returned unchanged.
    const auto replace = [](std::string text, const std::string& from, const std::string& to)
    {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    WriteChainCommon();
    std::string common = ReadFile("content/level/common.xml");
    common = replace(common, "<spec_objects qty=\"" + std::to_string(kSpecItems), "<spec_objects qty=\"" + huge);
    common = replace(common, "<npc_objects qty=\"" + std::to_string(kNpcKinds), "<npc_objects qty=\"" + huge);
    TestSupport::WriteFile("content/level/common.xml", common);
    TestSupport::WriteFile("content/level/bonus.xml", replace(ReadFile("content/level/bonus.xml"),
                                                              "qty=\"" + std::to_string(kBonusKinds), "qty=\"" + huge));
    // The path list and the first path both claim two billion entries, but the first path holds
    // one cell, (1, 2).
    WriteChainLevel(0, 4, 6, "", "<path qty=\"" + huge + "\"><path_0 qty=\"" + huge + "\" x0=\"1\" y0=\"2\"/></path>");
    TestSupport::WriteFile(LevelFile(0),
                           replace(ReadFile(LevelFile(0)), "<npc qty=\"1\"", "<npc qty=\"" + huge + "\""));
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    const std::size_t most = editor_map_page::most_entries;
    EXPECT_EQ(page.spec_item_images.size(), most);
    // Two offsets are kept for each special item, so the capped count doubles.
    EXPECT_EQ(page.spec_item_offsets.size(), 2 * most);
    EXPECT_EQ(page.npc_images.size(), most);
    EXPECT_EQ(page.bonus_images.size(), most);
    EXPECT_EQ(page.map_npcs.size(), most);
    ASSERT_EQ(page.npc_paths.size(), most);
    // Two values per cell, so the capped path holds twice the cap in ints; path_1 is absent from
    // the file and stays empty.
    EXPECT_EQ(page.npc_paths[0].size(), 2 * most);
    EXPECT_EQ(page.npc_paths[1].size(), 0u);
    EXPECT_EQ(page.map_npcs[0].cell_x, 1) << "the entries the file has are read as before";
    // Each of the six counts logs its own line naming its key and the cap.
    for (const char* key : {"root/chain_match/spec_objects/qty", "root/chain_match/npc_objects/qty", "root/qty",
                            "root/chain_match/npc/qty", "path/qty", "path_0/qty"})
        EXPECT_TRUE(Logged(std::string(key) + " is 2000000000; only the first 4096 are read")) << key;
}

TEST_F(ChainMapPageTest, WithoutABonusTableThereAreNoBonuses)
{
    // The common files are written without a bonus table, so the page has no bonus pictures.
    WriteChainCommon("", false);
    WriteChainLevel(0, 4, 6);
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_TRUE(page.bonus_images.empty());
    // With no bonuses, 'B' has nothing to step to, and the selection stays 0.
    page.MapKeyDown('B');
    EXPECT_EQ(page.selected_bonus, 0);
    page.cell_at(1, 1)->bonus = 0;
    // A right click with no bonuses to choose from clears the cell's bonus to -1.
    ClickCell(1, 1, kRight);
    EXPECT_EQ(page.cell_at(1, 1)->bonus, -1);
}

// The page's marks over the cells, read back from a software draw: the pictures are mid grey, the screen white.
TEST_F(ChainMapPageTest, CellsAreDrawnWithTheirMarks)
{
    editor_map_page& page = Open(4, 6);
    page.cell_at(1, 1)->disabled = true;
    page.cell_at(2, 1)->partly_disabled = true;
    page.cell_at(1, 3)->preset = true;
    page.cell_at(2, 3)->bonus = 7; // no such bonus: nothing drawn, no crash
    page.map_npcs[0].id = 9;       // no such character kind
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    // Moves the mouse away and redraws for every sample, so no cell is lit. It returns the RGB of
    // the screen pixel dx to the right of the cell's centre.
    const auto pixel_at = [&](int cell_x, int cell_y, int dx)
    {
        const editor_fake_brick& cell = *page.cell_at(cell_x, cell_y);
        page.MapMouseMove(0, 0);
        Kest::Graphics g(&canvas);
        page.MapDraw(&g);
        const std::uint32_t p = canvas.GetBits()[cell.x + dx + 1024 * cell.y];
        return std::array<int, 3>{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                  static_cast<int>(p & 0xFF)};
    };
    // Each channel may differ by up to 3, to allow for rounding in blending.
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 3)
                return false;
        return true;
    };
    EXPECT_TRUE(near(pixel_at(0, 1, 0), {128, 128, 128})) << "a brick";
    EXPECT_TRUE(near(pixel_at(1, 1, 0), {255, 155, 155})) << "a disabled cell: no brick, a red mark";
    const auto partly = pixel_at(2, 1, 0);
    EXPECT_GT(partly[0], partly[1] + 20) << "a partly disabled cell: magenta over the brick";
    EXPECT_GT(partly[2], partly[1] + 20);
    // The sample is taken 12 pixels right of the centre, where the blue preset ring lies rather
    // than the brick.
    const auto preset = pixel_at(1, 3, 12);
    EXPECT_GT(preset[2], preset[0] + 40) << "a preset cell: blue round the brick";
    EXPECT_TRUE(near(pixel_at(2, 3, 0), {255, 255, 255})) << "an unknown bonus draws nothing";

    const editor_fake_brick& hovered = *page.cell_at(0, 1);
    // With the mouse on the cell's centre, that cell is hovered. Its red channel rises from the
    // grey's 128 to about 178.
    page.MapMouseMove(hovered.x, hovered.y);
    Kest::Graphics g(&canvas);
    page.MapDraw(&g);
    const std::uint32_t lit = canvas.GetBits()[hovered.x + 1024 * hovered.y];
    EXPECT_NEAR(static_cast<int>((lit >> 16) & 0xFF), 178, 3) << "the hovered cell is lit additively";
}

// Edits on the page, saved, become the chain field's board when the field is built from the saved files.
TEST_F(ChainMapPageTest, ASavedBoardIsTheBoardTheChainFieldBuilds)
{
    editor_map_page& page = Open(5, 8);
    // With Alt held, left disables (0, 0) and right partly disables (1, 0); with Ctrl held, right
    // makes (2, 1) stone.
    Hold(kAlt);
    ClickCell(0, 0, kLeft);
    ClickCell(1, 0, kRight);
    Hold(kCtrl);
    ClickCell(2, 1, kRight);
    // The driver registers every picture with one cel, so the field knows lock 1 only.
    ClickCell(1, 1, kLeft);
    Hold(0);
    // A middle click sets preset kind 3, a right click sets bonus 1, and Shift with left sets
    // special item 1; the last click places the kind-1 character on (3, 4).
    page.selected_brick = 3;
    ClickCell(0, 2, kMiddle);
    page.selected_bonus = 1;
    ClickCell(1, 2, kRight);
    page.selected_spec_item = 1;
    Hold(kShift);
    ClickCell(2, 3, kLeft);
    Hold(0);
    page.selected_npc = 1;
    ClickCell(3, 4, kLeft);
    page.MapKeyDown('X');
    ClickCell(3, 2, kLeft); // (1, 2) is not its neighbour: refused
    // The path is set directly after the refused click: two cells, starting at the character's own
    // cell.
    page.npc_paths[0] = {3, 4, 3, 6};
    // A copy of the cells is kept before saving; MapFree below releases the page's own cells.
    const std::vector<editor_fake_brick> edited = page.map_cells;
    mEditor->SelectColumn(0);
    page.MapSave();
    ASSERT_TRUE(mMessages.empty()) << mMessages[0];
    page.MapFree();

    ChainDriver driver;
    std::vector<std::string> pictures;
    // The field driver needs every picture the level and common files name, including the five
    // maps just saved.
    for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        pictures.push_back(MapFile(0, which));
    for (const char* name : {"brick", "bonus", "item", "npc", "stone", "lock", "under"})
        pictures.push_back(Picture(name));
    driver.RegisterPictures(pictures);
    game_field_chain* chain = driver.BuildLevel(LevelFile(0), "content/level/common.xml", 1);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->width, 5);
    ASSERT_EQ(chain->height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // The field's cells are compared with the copy kept before saving, using the same
            // index x + width * y.
            const editor_fake_brick& mine = edited[static_cast<std::size_t>(x + 5 * y)];
            const brick_cm& theirs = driver.Cell(x, y);
            SCOPED_TRACE("cell " + std::to_string(x) + ", " + std::to_string(y));
            EXPECT_EQ(theirs.disabled != 0, mine.disabled);
            EXPECT_EQ(theirs.partly_disabled != 0, mine.partly_disabled);
            EXPECT_EQ(theirs.stone != 0, mine.stone);
            EXPECT_EQ(theirs.chain_lock, mine.lock);
            EXPECT_EQ(theirs.bonus, mine.bonus);
            // Only preset cells have a kind the field must reproduce; the other cells are dealt at
            // random.
            if (mine.preset)
            {
                EXPECT_EQ(theirs.kind, mine.kind);
            }
            // Kind 0 marks a special item cell, so the field must hold kind 0 and the same item.
            if (mine.kind == 0)
            {
                EXPECT_EQ(std::make_pair(theirs.kind, theirs.spec_item), std::make_pair(0, mine.spec_item));
            }
        }
    EXPECT_EQ(driver.Cell(3, 4).kind, 1) << "the character stands where the page put it";
    EXPECT_EQ(driver.Cell(3, 4).npc, 1);
    // The field holds both saved paths for the character, the first with the four values set on
    // the page.
    ASSERT_EQ(driver.Cell(3, 4).npc_paths->count, 2);
    const int_list* path = driver.Cell(3, 4).npc_paths->data[0];
    ASSERT_EQ(path->count, 4);
    EXPECT_EQ(std::vector<int>(path->data, path->data + 4), (std::vector<int>{3, 4, 3, 6}));
}

} // namespace
