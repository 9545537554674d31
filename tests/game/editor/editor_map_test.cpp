// The map page frame: opening by class type, the cell layout, centre keys, neighbours, the hover mask, the
// random refill, the images the page takes and gives back, and the confined, staged writing of cell maps.

#include "effects/random_manager.hpp"
#include "game/field/field_host.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/game/editor/editor_map_fixture.hpp"

#include <tuple>
#include <typeinfo>

namespace
{

using TestSupport::FileExists;
using TestSupport::ReadFile;

// Compared whole against the editor's single message box, so it must match the shown text
// character for character, including the line break between its two parts.
const std::string kN2 = "Невозможно запустить дополнительное редактирование для выбранного уровня!\n"
                        "(вероятнее всего для этой механики оно не поддерживается)";

// ---- opening by class type

TEST_F(EditorMapTest, EachClassTypeOpensItsOwnPageAndTheOthersNone)
{
    // Types with a page get the one their maker builds (a kind not built yet makes none), all others none.
    const std::map<int, std::function<std::unique_ptr<map_page_kind>()>> makers = {{3, make_chain_map_page},
                                                                                   {5, make_jam_map_page},
                                                                                   {8, make_pattern_map_page},
                                                                                   {10, make_composition_map_page},
                                                                                   {11, make_turn_catch_map_page}};
    // The range runs past both ends of the maker table, so negative types and types above the last
    // known one must also give no page.
    for (int type = -1; type <= 13; ++type)
    {
        const std::unique_ptr<map_page_kind> kind = make_map_page_kind(type);
        const auto maker = makers.find(type);
        if (maker == makers.end())
        {
            EXPECT_EQ(kind, nullptr) << "class type " << type;
            continue;
        }
        const std::unique_ptr<map_page_kind> own = maker->second();
        // A maker that builds nothing yet must be matched by a dispatch that also gives nothing,
        // so null on one side and a page on the other fails here.
        ASSERT_EQ(kind == nullptr, own == nullptr) << "class type " << type;
        if (kind != nullptr)
        {
            // typeid on the dereferenced pointers compares dynamic types, so the dispatch must
            // build the same derived kind as the maker, not just some page.
            EXPECT_EQ(typeid(*kind), typeid(*own)) << "class type " << type;
        }
    }
    // Without this check, the loop would pass even if every maker and the dispatch returned null.
    EXPECT_NE(make_map_page_kind(3), nullptr) << "the chain page is built";
}

TEST_F(EditorMapTest, LevelsWithoutAPageAndBadColumnsGiveFalseAndChangeNothing)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    int next_column = 1;
    // Columns 1 to 4 get class types without a page, and column 0 holds the chain level, giving
    // the five levels asserted below.
    for (const int type : {4, 6, 7, 9})
        WriteOtherLevel(next_column++, type);
    Editor& editor = StartEditor();
    ASSERT_EQ(editor.GetLevelCount(), 5);
    editor_map_page& page = Page();
    // Column 5 equals the level count, so it is one past the last column. map_level stays -1
    // because no column has been taken yet.
    for (const int column : {-1, 5, 100})
    {
        EXPECT_FALSE(page.MapInit(column)) << column;
        EXPECT_EQ(page.map_level, -1) << "a bad column changes nothing";
    }
    // Each of these reaches the class-type dispatch, which finds no page kind. The column is still
    // recorded, unlike the out-of-range ones above.
    for (const int column : {1, 2, 3, 4})
    {
        EXPECT_FALSE(page.MapInit(column)) << "class type " << editor.GetLevels()[column].class_type;
        EXPECT_FALSE(page.IsOpen());
        EXPECT_EQ(page.map_level, column) << "the column is taken before the dispatch";
    }
    EXPECT_TRUE(page.MapInit(0));
    EXPECT_TRUE(page.IsOpen());
    // A closed page ignores every operation; save writes nothing.
    page.MapFree();
    page.MapSave();
    const int centre = page.map_center_x;
    page.MapKeyDown('D');
    EXPECT_EQ(page.map_center_x, centre);
    EXPECT_TRUE(mMessages.empty());
}

TEST_F(EditorMapTest, TheMapButtonShowsN2ForALevelWithoutAPage)
{
    WriteChainCommon();
    WriteOtherLevel(0, 7);
    Editor& editor = StartEditor();
    editor.SelectColumn(0);
    // -100 is the button id these tests press to open the map page for the selected column.
    editor.OnButton(-100);
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_EQ(mMessages[0], kN2);
    EXPECT_FALSE(Page().IsOpen());
}

// A pattern, composition or turn-catch board larger than a mini-game board may be says so, with its size and
// the limit, instead of the message for a mechanic without a page.
TEST_F(EditorMapTest, AnOversizedBoardSaysItIsTooLarge)
{
    WriteChainCommon();
    // Levels 0-2: pattern, composition and turn catch on 100 x 30 cells; level 3: a pattern board of no cells.
    const int types[] = {8, 10, 11, 8};
    for (int i = 0; i < 4; ++i)
    {
        // The first three levels get 100 x 30 = 3000 cells, above the 2048 limit named in the
        // message. Level 3 gets 0 x 30 cells.
        WriteChainLevel(i, i < 3 ? 100 : 0, 30);
        std::string level = ReadFile(LevelFile(i));
        // The number 16 is the length of m_class_type="3". This relies on WriteChainLevel writing
        // exactly that attribute once.
        level.replace(level.find("m_class_type=\"3\""), 16, "m_class_type=\"" + std::to_string(types[i]) + "\"");
        TestSupport::WriteFile(LevelFile(i), level);
    }
    Editor& editor = StartEditor();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE("class type " + std::to_string(types[i]));
        editor.SelectColumn(i);
        // Cleared on each pass, so each board is checked against its own message only.
        mMessages.clear();
        editor.OnButton(-100);
        EXPECT_FALSE(Page().IsOpen());
        // A board of no cells is no page of the kind: the general message.
        EXPECT_EQ(mMessages, std::vector<std::string>{i < 3 ? "Поле уровня слишком велико: 100 x 30 клеток, а "
                                                              "страница карты показывает не больше 2048 клеток."
                                                            : kN2});
    }
}

// ---- layout, centre keys, neighbours

TEST_F(EditorMapTest, OddRowsSitHalfAStepRightOfEvenOnesAndWasdMovesEveryCellByOnePixel)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    // With a 60 pixel column step, odd rows sit 30 pixels right of even rows, which the loop below
    // checks pair by pair.
    ASSERT_EQ(page.cell_step_x, 60);
    ASSERT_EQ(page.cell_step_y, 28);
    // x = 60 x + 1024 / 2 + 30 + centre -+ 15; y = 28 y + 768 / 2 + 14 + centre.
    EXPECT_EQ(page.cell_at(0, 0)->x, 512 + 30 - 100 - 15);
    // The opening centre is (-100, -120), as the final status text shows. So cell (0, 0) is at x =
    // 512 + 30 - 100 - 15 = 427 and y = 384 + 14 - 120 = 278.
    EXPECT_EQ(page.cell_at(0, 0)->y, 384 + 14 - 120);
    // Row 3 is odd, so it takes +15 instead of -15: 120 + 512 + 30 - 100 + 15 = 577.
    EXPECT_EQ(page.cell_at(2, 3)->x, 120 + 512 + 30 - 100 + 15);
    EXPECT_EQ(page.cell_at(2, 3)->y, 84 + 384 + 14 - 120);
    // Rows are stepped in pairs, and y + 1 < map_height skips a final even row that has no odd
    // partner.
    for (int y = 0; y + 1 < page.map_height; y += 2)
        EXPECT_EQ(page.cell_at(1, y + 1)->x - page.cell_at(1, y)->x, 30);

    struct key_case
    {
        int key;
        int dx, dy;
    };
    // The lower-case 'a' and 'd' show that the keys are matched regardless of case.
    for (const key_case k : {key_case{'W', 0, -1}, {'a', -1, 0}, {'S', 0, 1}, {'d', 1, 0}})
    {
        // Positions are taken before each key so the check can confirm that every cell, not only
        // the centre, moved by exactly one pixel.
        std::vector<std::pair<int, int>> before;
        for (const editor_fake_brick& cell : page.map_cells)
            before.emplace_back(cell.x, cell.y);
        const int cx = page.map_center_x;
        const int cy = page.map_center_y;
        page.MapKeyDown(k.key);
        EXPECT_EQ(page.map_center_x, cx + k.dx);
        EXPECT_EQ(page.map_center_y, cy + k.dy);
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ(page.map_cells[i].x, before[i].first + k.dx) << char(k.key) << " cell " << i;
            EXPECT_EQ(page.map_cells[i].y, before[i].second + k.dy) << char(k.key) << " cell " << i;
        }
        // "Center(WASD): " is 14 characters long, so the prefix compared covers only the label and
        // the centre x value.
        EXPECT_EQ(page.status_text().substr(0, 14 + std::to_string(page.map_center_x).size()),
                  "Center(WASD): " + std::to_string(page.map_center_x));
    }
    // W, A, S and D cancel out, so the centre is back at (-100, -120). No mouse move has happened
    // yet, so the cell shown is 0, 0.
    EXPECT_EQ(page.status_text(), "Center(WASD): -100, -120    Cell: 0, 0");
}

TEST_F(EditorMapTest, NeighboursFollowTheStaggeredRows)
{
    WriteChainCommon();
    WriteChainLevel(0, 6, 10);
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    // Each of the six directions 0 to 5 must give an on-board cell. The -9 start values reveal an
    // output that was never written.
    const auto neighbours = [&](int x, int y)
    {
        std::vector<std::pair<int, int>> found;
        for (int d = 0; d < 6; ++d)
        {
            int nx = -9;
            int ny = -9;
            EXPECT_TRUE(page.MapCellNeighbour(d, x, y, &nx, &ny));
            found.emplace_back(nx, ny);
        }
        return found;
    };
    using cells = std::vector<std::pair<int, int>>;
    // From even row 4, the rows one step up or down (3 and 5) hold neighbours at x = 3 and x - 1 =
    // 2. Rows two steps away (2 and 6) keep x = 3.
    EXPECT_EQ(neighbours(3, 4), (cells{{3, 2}, {3, 3}, {3, 5}, {3, 6}, {2, 5}, {2, 3}}));
    // From odd row 5, the neighbours one row away shift to x + 1 = 4, while the rows two away keep
    // x = 3.
    EXPECT_EQ(neighbours(3, 5), (cells{{3, 3}, {4, 4}, {4, 6}, {3, 7}, {3, 6}, {3, 4}}));

    int nx = -9;
    int ny = -9;
    // Direction 0 from row 1 would reach row -1. The call gives false but writes the starting cell
    // into the outputs.
    EXPECT_FALSE(page.MapCellNeighbour(0, 2, 1, &nx, &ny)) << "row -1 is off the board";
    EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(2, 1)) << "off the board: the cell itself";
    nx = ny = -9;
    // Direction 6 is past the six directions, and x = 6 is past the 6-cell width. Neither call
    // writes its outputs.
    EXPECT_FALSE(page.MapCellNeighbour(6, 2, 2, &nx, &ny));
    EXPECT_FALSE(page.MapCellNeighbour(0, 6, 2, &nx, &ny)) << "a cell off the board has no neighbours";
    EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(-9, -9)) << "nothing changed";
    // A null output pointer gives false instead of being written through.
    EXPECT_FALSE(page.MapCellNeighbour(0, 2, 4, nullptr, &ny));
}

// ---- hover, random refill

TEST_F(EditorMapTest, HoverFollowsTheCellShapeAndKeepsTheLastCellWhenTheMouseLeaves)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    // The hit mask holds one entry per pixel of the square shape box.
    ASSERT_EQ(page.cell_hit_w, kShapeSide);
    ASSERT_EQ(static_cast<int>(page.cell_hit_mask.size()), kShapeSide * kShapeSide);
    const editor_fake_brick& target = *page.cell_at(2, 3);

    page.MapMouseMove(target.x + 5, target.y - 3);
    // The hovered index is row-major: x + width * y = 2 + 4 * 3 = 14.
    EXPECT_EQ(page.hovered_cell(), 2 + 4 * 3);
    EXPECT_EQ(std::make_pair(page.hover_x, page.hover_y), std::make_pair(2, 3));
    EXPECT_EQ(page.status_text(), "Center(WASD): -100, -120    Cell: 2, 3");

    // A shape's transparent corner: inside the box, outside the mask. Cell (0, 0)'s top-left corner is the
    // board's own corner, which no other cell covers.
    const editor_fake_brick& corner = *page.cell_at(0, 0);
    // The cell's box starts half a side left of and above its centre. Two pixels in lands in the
    // transparent corner, so no cell is hit.
    page.MapMouseMove(corner.x - kShapeSide / 2 + 2, corner.y - kShapeSide / 2 + 2);
    EXPECT_EQ(page.hovered_cell(), -1);
    page.MapMouseMove(corner.x - kShapeSide / 2 + kShapeCorner + 1, corner.y - kShapeSide / 2 + 2);
    EXPECT_EQ(page.hovered_cell(), 0) << "just right of the corner the shape begins";
    // Moving back onto the target first ensures that hover_x and hover_y hold (2, 3) when the
    // mouse leaves the board.
    page.MapMouseMove(target.x, target.y);

    page.MapMouseMove(5, 5);
    EXPECT_EQ(page.hovered_cell(), -1) << "off the board no cell hovers";
    EXPECT_EQ(std::make_pair(page.hover_x, page.hover_y), std::make_pair(2, 3)) << "the last cell stays";
}

TEST_F(EditorMapTest, RandomRefillClearsTheFlagsAndWithoutAProgramGivesKindZero)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    StartEditor();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    for (editor_fake_brick& cell : page.map_cells)
    {
        // Every flag is set and every number made non-default, so the refill has to reset each one
        // for the checks below to pass.
        cell = {cell.x, cell.y, 3, true, true, 45.0f, true, true, true, 2, true, 1, 1, 7};
    }
    const editor_fake_brick before = page.map_cells[5];
    // Releasing the page's random program leaves the refill without one. The refill then sets each
    // cell to kind 0.
    RandomQ::ReleaseRandomProgram(page.map_random_id);
    page.MapRandomizeCells();
    for (const editor_fake_brick& cell : page.map_cells)
    {
        EXPECT_EQ(cell.kind, 0);
        EXPECT_FALSE(cell.disabled || cell.partly_disabled || cell.stone || cell.preset);
        EXPECT_EQ(cell.lock, 0);
        EXPECT_EQ(cell.bonus, -1);
        EXPECT_EQ(cell.spec_item, -1);
    }
    const editor_fake_brick& after = page.map_cells[5];
    EXPECT_EQ(std::make_tuple(after.x, after.y, after.angle, after.hover, after.selected, after.victory_kind),
              std::make_tuple(before.x, before.y, before.angle, before.hover, before.selected, before.victory_kind))
        << "positions, angle, hover, selected and victory kind are kept";
}

// ---- images taken and given back

TEST_F(EditorMapTest, ThePageGivesBackEveryImageItTook)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    // All five cell maps exist, so MapInit takes an image for each kind of map as well as the
    // page's own pictures.
    for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        WriteMap(MapFile(0, which), 4, 6, 0xFF000000u);
    StartEditor();
    // Counted after the editor starts but before the page opens, so the count covers only what the
    // page takes.
    const int before = LoadedCount();
    editor_map_page& page = Page();
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_NE(page.cell_image, nullptr);
    EXPECT_NE(page.lock_image, nullptr);
    EXPECT_EQ(page.bonus_images.size(), static_cast<std::size_t>(kBonusKinds));
    EXPECT_GT(page.taken_image_count(), 0);
    // The walk over the manager's loaded list shows that no cell map is held once MapInit returns.
    for (auto* node = mApp->GetResources()->loaded().head; node != nullptr; node = node->next)
        EXPECT_EQ(node->value.name.find("content/level/maps/"), std::string::npos)
            << node->value.name << ": a cell map is given back as soon as it was read";
    page.MapFree();
    EXPECT_EQ(page.taken_image_count(), 0);
    EXPECT_EQ(LoadedCount(), before);
    EXPECT_EQ(page.cell_image, nullptr);
    EXPECT_TRUE(page.brick_images.empty());
    EXPECT_EQ(page.map_random_id, -1);
    EXPECT_EQ(page.map_level, 0) << "the column stays after freeing";
}

// A host without an application that lends the test application's resource manager: what the level fuzz
// targets give the page.
class LendingHost : public app_field_host
{
public:
    // The base host gets no application. The page's pictures come only from the lent manager
    // through resources().
    explicit LendingHost(res_manager* lent) : app_field_host(nullptr), m_lent(lent) {}
    res_manager* resources() override
    {
        // The test reads asked to prove that the page went through this host rather than some
        // other manager.
        ++asked;
        return m_lent;
    }
    int asked = 0;

private:
    res_manager* m_lent;
};

TEST_F(EditorMapTest, AnEditorWithoutAnApplicationTakesItsPicturesFromTheHostItWasGiven)
{
    WriteChainCommon();
    WriteChainLevel(0, 4, 6);
    for (const char* which : {"stone", "chained", "preset", "spec_item"})
        WriteMap(MapFile(0, which), 4, 6, 0xFF000000u);
    // Every brick map pixel has one value except (1, 1), so only that cell should come out
    // disabled once pictures are available.
    WriteMap(MapFile(0, "brick"), 4, 6, 0xFFFFFFFFu, {{{1, 1}, 0xFF00FF00u}});
    StartEditor();
    const int before = LoadedCount();
    // An editor built with no application still reads the level files written above, so it sees
    // the one chain level.
    Editor bare(nullptr);
    ASSERT_EQ(bare.GetLevelCount(), 1);
    editor_map_page& page = bare.MapPage();

    // Without an application and without a host the page opens with no pictures at all.
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_EQ(page.cell_image, nullptr);
    EXPECT_FALSE(page.cell_at(1, 1)->disabled) << "no brick map without pictures";
    EXPECT_EQ(page.taken_image_count(), 0);

    LendingHost host(mApp->GetResources());
    page.set_picture_host(&host);
    // Setting a host closes an open page, because its images would have to go back to the manager
    // they came from.
    EXPECT_FALSE(page.IsOpen()) << "a new host closes the page: what it took came from the old one";
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_GT(host.asked, 0);
    EXPECT_NE(page.cell_image, nullptr);
    EXPECT_FALSE(page.cell_hit_mask.empty());
    EXPECT_EQ(page.brick_images.size(), static_cast<std::size_t>(kKinds));
    EXPECT_TRUE(page.cell_at(1, 1)->disabled) << "the brick map came through the host";
    EXPECT_FALSE(page.cell_at(0, 1)->disabled);
    EXPECT_GT(LoadedCount(), before);
    page.MapFree();
    // The loaded count returning to its earlier value shows that freeing gave every image back
    // through the lent manager.
    EXPECT_EQ(LoadedCount(), before) << "every picture went back to the host's manager";

    // Null gives the editor's application back: none here.
    page.set_picture_host(nullptr);
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_EQ(page.cell_image, nullptr);
}

// ---- confined, staged writing

TEST(EditorMapFileRule, OnlyRelativePngOrXmlNamesUnderContentAreWritten)
{
    struct name_case
    {
        const char* value;
        const char* extension;
        bool allowed;
    };
    // These cases show the rules. Backslashes count as separators, and the first component must be
    // exactly content. No .. component, leading ./, drive or root is allowed. The extension must
    // match in case, and empty or blank names are refused.
    for (const name_case c : {
             name_case{"content/level/maps/a.png", ".png", true},
             {"content\\level\\maps\\a.png", ".png", true},
             {"content/level/layout.xml", ".xml", true},
             {"content/level/layout.xml", ".png", false},
             {"content/level/common.xml", ".png", false},
             {"../x.png", ".png", false},
             {"content/../x.png", ".png", false},
             {"content/level/..", ".png", false},
             {"/tmp/x.png", ".png", false},
             {"\\tmp\\x.png", ".png", false},
             {"C:/x.png", ".png", false},
             {"level/x.png", ".png", false},
             {"./content/x.png", ".png", false},
             {"contentx/x.png", ".png", false},
             {"", ".png", false},
             {"   ", ".png", false},
             {"content/level/a.PNG", ".png", false},
         })
        EXPECT_EQ(map_file_refusal(c.value, c.extension).empty(), c.allowed) << c.value << " as " << c.extension;
}

class EditorMapWriteTest : public EditorMapTest
{
protected:
    // A chain level whose map keys are given; the level file's other keys as usual.
    Editor& StartWithMapKeys(const std::string& attributes)
    {
        WriteChainCommon();
        // The attributes are added to the chain level's element, so a test can set or leave out
        // each map key.
        WriteChainLevel(0, 4, 6, attributes);
        Editor& editor = StartEditor();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Page().MapInit(0));
        return editor;
    }
};

TEST_F(EditorMapWriteTest, RefusedAndMissingKeysAreReportedTogetherAndTheRestStillSaves)
{
    std::filesystem::create_directories("outside");
    // The link sits under content/level but points outside. A name through it looks confined by
    // text alone, and only resolving the path reveals the difference.
    std::filesystem::create_directory_symlink(std::filesystem::absolute("outside"), "content/level/linked");
    // Four keys are refused for different reasons: a parent escape, an absolute path, an xml file
    // named for a png, and a path through the link. spec_item_map is left out.
    StartWithMapKeys(" brick_map=\"../x.png\" stone_map=\"" + std::filesystem::absolute("abs.png").string() +
                     "\" chained_map=\"content/level/common.xml\" preset_map=\"content/level/linked/p.png\"");
    const std::string common_before = ReadFile("content/level/common.xml");
    // Moving the centre gives the save a change to write, so the level file shows that saving went
    // on despite the refused maps.
    Page().MapKeyDown('D');
    Page().MapSave();

    ASSERT_EQ(mMessages.size(), 1u) << "one message box for the whole save";
    const std::string& text = mMessages[0];
    for (const char* named : {"brick_map", "stone_map", "chained_map", "preset_map", "spec_item_map"})
        EXPECT_NE(text.find(named), std::string::npos) << named << " is named in\n" << text;
    EXPECT_NE(text.find("нет ключа"), std::string::npos) << "the missing spec_item_map key says so";
    EXPECT_FALSE(FileExists("x.png"));
    EXPECT_FALSE(FileExists("abs.png"));
    EXPECT_FALSE(FileExists("outside/p.png"));
    // The folder behind the link stays empty, so no write was made through the link.
    EXPECT_TRUE(std::filesystem::is_empty("outside"));
    EXPECT_EQ(ReadFile("content/level/common.xml"), common_before);
    // The rest of the page saved: the centre moved, and the level file still names what it named.
    config_handle level;
    level.open(LevelFile(0).c_str());
    // The centre was -100 before the D key, which moves it by one to -99.
    EXPECT_EQ(level.get_int("root/chain_match/center_sx"), -99);
    // A refused key stays in the level file as it was, so the refused name is neither rewritten
    // nor dropped.
    EXPECT_EQ(level.get_text("root/chain_match/brick_map"), "../x.png");
}

TEST_F(EditorMapWriteTest, AFolderThatCannotBeWrittenIsReportedAndItsOldFilesStay)
{
    // No map keys are given, so the maps are read from and written to the usual paths that MapFile
    // names.
    StartWithMapKeys("");
    for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        WriteMap(MapFile(0, which), 2, 2, 0xFF123456u);
    const std::string old_brick = ReadFile(MapFile(0, "brick"));
    // Read-only for every user but root: the staged file's name is also taken by a folder, which stops
    // root too.
    std::filesystem::create_directory(MapFile(0, "brick") + ".tmp");
    namespace fs = std::filesystem;
    // Removing every write bit stops writing in the maps folder. For root, the folder already
    // taking the staged name stops it instead.
    fs::permissions("content/level/maps", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Page().MapSave();
    // Owner write is restored right after the save so the fixture can still delete the folder.
    fs::permissions("content/level/maps", fs::perms::owner_write, fs::perm_options::add);

    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_NE(mMessages[0].find(MapFile(0, "brick")), std::string::npos) << mMessages[0];
    // Since the new brick map could not be staged, the old file is left byte for byte.
    EXPECT_EQ(ReadFile(MapFile(0, "brick")), old_brick);
}

} // namespace
