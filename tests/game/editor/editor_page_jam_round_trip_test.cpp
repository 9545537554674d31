// The jam map page in the editor on a small jam level: opened from its files, edited with the page's mouse and
// keys, saved, and the jam field built from what was saved; the brick map of an all-enabled board; the layout
// file key's refusals, with the rest of the page still saved.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/editor/editor_page_jam.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/jam_grid.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/editor/editor_map_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{

using TestSupport::ReadFile;
using TestSupport::WriteFile;

constexpr int kAlt = 18;
constexpr int kShift = 16;
constexpr int kInsert = 45;
constexpr int kButtonLeft = 0;
constexpr int kButtonMiddle = 2;

const char* const kLevel = "content/level/level_000.xml";
const char* const kLayout = "content/level/jam/level_000_logs.xml";

std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// The 9 x 16 board of the jam's own tests (cells 60 x 52, steps 90 x 26): hero on (1, 8), exit on (7, 8); cell
// (5, 3) closed by the brick map; a three-cell log standing across the way on (4, 6).
class JamPageEditorTest : public EditorMapTest
{
protected:
    void SetUp() override
    {
        EditorMapTest::SetUp();
        std::filesystem::create_directories("content/level/jam");
        for (const int length : {2, 3})
            WritePicture(Picture("log" + std::to_string(length)), 44, 52 * length,
                         [](int, int) { return 0xFF8B4513u; });
        WritePicture(Picture("jam_under"), 60, 52,
                     [](int x, int y)
                     {
                         const double dx = std::abs(x + 0.5 - 30.0);
                         const double dy = std::abs(y + 0.5 - 26.0);
                         return dx < 30.0 - 15.0 * dy / 26.0 ? 0xFFFFFFFFu : 0x00000000u;
                     });
    }

    static std::string BrickMap() { return MapFile(0, "brick"); }

    void WriteFiles(const std::string& layout_key = kLayout, bool closed_cell = true)
    {
        WriteFile("content/level/common.xml",
                  "<?xml version=\"1.0\"?>\n<root" + Attr("m_fs_img_time", "75") + "><chain_match" +
                      Attr("kern_w", "60") + Attr("kern_h", "52") + Attr("gui_establish_shift_speed", "20") +
                      "><npc_objects" + Attr("qty", "1") + Attr("npc_walk_speed", "0.05") +
                      Attr("npc_angle_speed", "6") + "><npc_0" + Attr("image", Picture("npc")) +
                      "/></npc_objects><bricks" + Attr("under_image", Picture("jam_under")) + "/></chain_match><jam" +
                      Attr("images_qty", "2") + Attr("log_image_0", Picture("log2")) + Attr("log_length_0", "2") +
                      Attr("log_image_1", Picture("log3")) + Attr("log_length_1", "3") +
                      Attr("smooth_log_move_speed", "3") +
                      "/><time_of_day qty=\"1\"><t_0 r=\"1\" g=\"1\" b=\"1\"/></time_of_day></root>\n");
        WriteFile(kLevel, "<?xml version=\"1.0\"?>\n<root" + Attr("m_class_type", "5") + Attr("m_next_level", kLevel) +
                              Attr("m_prev_level", kLevel) + Attr("m_last_level", "0") +
                              Attr("bground_img", Picture("background")) + Attr("current_time_of_day", "0") +
                              Attr("m_perc_start", "0") + Attr("m_perc_end", "0.1") + Attr("lose_time", "0") +
                              "><chain_match" + Attr("width", "9") + Attr("height", "16") + Attr("center_sx", "-405") +
                              Attr("center_sy", "-208") + Attr("brick_map", BrickMap()) +
                              Attr("gui_establish_sx", "1024") + Attr("gui_establish_sy", "0") + "/><jam" +
                              Attr("gui_npc_cell_x", "1") + Attr("gui_npc_cell_y", "8") +
                              Attr("exit_point_cell_x", "7") + Attr("exit_point_cell_y", "8") +
                              Attr("exit_point_image", Picture("exit")) + Attr("log_config_filename", layout_key) +
                              "/></root>\n");
        std::map<std::pair<int, int>, std::uint32_t> closed;
        if (closed_cell)
            closed[{5, 3}] = 0xFF000000u;
        WriteMap(BrickMap(), 9, 16, 0xFFFFFF00u, closed);
        WriteFile(kLayout, "<?xml version=\"1.0\"?>\n<root logs_qty=\"1\">"
                           "<log_0 type=\"1\" cell_x=\"4\" cell_y=\"6\" angle_num=\"0\"/>"
                           "<victory logs_qty=\"1\"><log_0 type=\"1\" cell_x=\"4\" cell_y=\"0\" angle_num=\"0\"/>"
                           "</victory></root>\n");
    }

    editor_map_page& OpenPage()
    {
        StartEditor();
        EXPECT_TRUE(Page().MapInit(0));
        return Page();
    }

    jam_page& Logs() { return dynamic_cast<jam_map_page*>(Page().kind())->logs; }

    // A click on the centre of a cell with a modifier held (0: none); the page must find that cell.
    void ClickCellWith(int x, int y, int button, int held = 0)
    {
        Hold(held);
        ClickCell(x, y, button);
        Hold(0);
        EXPECT_EQ(Page().hover_x, x);
        EXPECT_EQ(Page().hover_y, y);
    }

    // Every picture the jam field asks for, registered for the field driver.
    static std::vector<std::string> FieldPictures()
    {
        return {Picture("log2"),       Picture("log3"), Picture("jam_under"), Picture("exit"), Picture("npc"),
                Picture("background"), BrickMap()};
    }
};

TEST_F(JamPageEditorTest, AnEditedBoardSavedBuildsTheSameJamField)
{
    WriteFiles();
    editor_map_page& page = OpenPage();
    ASSERT_EQ(Logs().log_kinds.size(), 2u);
    EXPECT_TRUE(page.cell_at(5, 3)->disabled) << "the brick map was read";
    EXPECT_EQ(page.taken_image_count() > 0, true);

    page.MapKeyDown(kInsert); // a two-cell log on the middle cell (4, 8), selected
    ClickCellWith(2, 12, kButtonMiddle);
    ClickCellWith(6, 3, kButtonLeft, kAlt);
    ClickCellWith(7, 10, kButtonLeft, kShift);
    page.MapSave();
    EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages().front());

    const std::vector<WoodenLog> saved = Logs().initial_logs;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].cell_x, 2);
    EXPECT_EQ(saved[1].cell_y, 12);
    std::set<std::pair<int, int>> disabled;
    for (int x = 0; x < page.map_width; ++x)
        for (int y = 0; y < page.map_height; ++y)
            if (page.cell_at(x, y)->disabled)
                disabled.insert({x, y});
    EXPECT_EQ(disabled, (std::set<std::pair<int, int>>{{5, 3}, {6, 3}}));
    page.MapFree();
    EXPECT_EQ(page.taken_image_count(), 0) << "every image given back: the field reads the saved map fresh";

    FieldDriver driver;
    driver.RegisterPictures(FieldPictures());
    driver.Seed(3);
    auto* jam = driver.Build<game_field_jam>(kLevel, "content/level/common.xml");
    ASSERT_NE(jam, nullptr);
    jam->start_level();
    EXPECT_EQ(jam->exit_cell_x, 7);
    EXPECT_EQ(jam->exit_cell_y, 10);
    EXPECT_EQ(jam->npcs.front().cell_x, 1);
    EXPECT_EQ(jam->npcs.front().cell_y, 8);
    ASSERT_EQ(jam->logs.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        const wooden_log& log = jam->logs[i];
        EXPECT_EQ((std::vector<int>{log.type, log.cell_x, log.cell_y, log.angle_num}),
                  (std::vector<int>{saved[i].type, saved[i].cell_x, saved[i].cell_y, saved[i].angle_num}))
            << "log " << i;
    }
    // Taken: the closed cells, the hero's, the exit's and every cell of a log.
    jam_grid::grid expected;
    expected.width = 9;
    expected.height = 16;
    expected.taken.assign(9 * 16, 0);
    for (const auto& [x, y] : disabled)
        expected.taken[static_cast<std::size_t>(x + 9 * y)] = 1;
    expected.taken[1 + 9 * 8] = 1;
    expected.taken[7 + 9 * 10] = 1;
    for (const WoodenLog& log : saved)
        jam_grid::mark(expected, log.cell_x, log.cell_y, log.angle_num, log.type == 0 ? 2 : 3, 1);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(jam->occupied(x, y), expected.occupied(x, y)) << x << "," << y;
}

// A software draw of the page read back: the screen is white, the logs brown (139, 69, 19), the background
// picture (mid grey) covers only the screen's middle.
TEST_F(JamPageEditorTest, TheBoardLogsAndWayAreDrawn)
{
    WriteFiles();
    editor_map_page& page = OpenPage();
    page.MapKeyDown(kInsert); // selected, on the middle cell (4, 8), over the standing log's middle
    ClickCellWith(2, 12, kButtonMiddle);
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    {
        Kest::Graphics g(&canvas);
        page.MapMouseMove(0, 0);
        page.MapDraw(&g);
    }
    const auto pixel = [&](int x, int y)
    {
        const std::uint32_t p = canvas.GetBits()[x + 1024 * y];
        return std::array<int, 3>{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                  static_cast<int>(p & 0xFF)};
    };
    const auto centre = [&](int x, int y) { return pixel(page.cell_at(x, y)->x, page.cell_at(x, y)->y); };

    const auto closed = centre(5, 3);
    EXPECT_NEAR(closed[0], 255, 3) << "a disabled cell: a red mark on white";
    EXPECT_NEAR(closed[1], 155, 3);
    EXPECT_EQ(centre(6, 3), (std::array<int, 3>{255, 255, 255})) << "an enabled cell is not drawn";
    // The standing log runs from (4, 6) down over (4, 8) and (4, 10).
    for (const int y : {6, 10})
    {
        const auto wood = centre(4, y);
        EXPECT_NEAR(wood[0], 139, 3) << "log cell 4," << y;
        EXPECT_NEAR(wood[2], 19, 3) << "log cell 4," << y;
    }
    // The selected log is drawn again, added in (255, 255, 0, 200): the wood * (1, 1, 0) * 200 / 255 on top.
    const auto selected = centre(2, 12);
    EXPECT_NEAR(selected[0], 139 + 109, 4);
    EXPECT_NEAR(selected[1], 69 + 54, 4);
    EXPECT_NEAR(selected[2], 19, 4);
    // The way from the hero (1, 8) to the exit (7, 8) is a blue line, on top of the logs.
    const int way_y = page.cell_at(1, 8)->y;
    const auto way = pixel((page.cell_at(2, 8)->x + page.cell_at(3, 8)->x) / 2, way_y);
    EXPECT_GT(way[2], way[0] + 60) << way[0] << "," << way[1] << "," << way[2];
}

TEST_F(JamPageEditorTest, TheKindInsertAddsIsKeptFromOneOpeningToTheNext)
{
    WriteFiles();
    editor_map_page& page = OpenPage();
    EXPECT_EQ(Logs().current_log_kind, 0);
    page.MapKeyDown('l');
    page.MapFree();
    ASSERT_TRUE(page.MapInit(0));
    EXPECT_EQ(Logs().current_log_kind, 1);
    page.MapKeyDown(kInsert);
    EXPECT_EQ(Logs().shown_logs.back().type, 1);
}

TEST_F(JamPageEditorTest, AnAllEnabledBoardSavesAYellowBrickMap)
{
    WriteFiles(kLayout, false);
    editor_map_page& page = OpenPage();
    page.MapSave();
    page.MapFree();
    const auto map = ImageLib::LoadImage(BrickMap(), false);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetWidth(), 9);
    ASSERT_EQ(map->GetHeight(), 16);
    for (int i = 0; i < 9 * 16; ++i)
        ASSERT_EQ(map->GetBits()[i], 0xFFFFFF00u) << "pixel " << i;
}

// A layout key the page may not write to: the layout file (and whatever the key names) stays as it was, one
// message names the key, and the level keys and the brick map are saved all the same.
TEST_F(JamPageEditorTest, ARefusedLayoutKeyIsReportedAndTheRestOfThePageSaved)
{
    std::filesystem::create_directories("outside");
    std::filesystem::create_symlink("../../outside", "content/level/out");
    WriteFile("outside/logs.xml", "<?xml version=\"1.0\"?>\n<root logs_qty=\"0\"/>\n");
    const std::string outside_before = ReadFile("outside/logs.xml");
    const char* const keys[] = {
        "../x.xml",
        "/tmp/pw_jam_page_layout.xml",
        "content/level/common.xml",
        "content/level/level_000.xml",
        "content/level/out/logs.xml",
        "content/level/jam/level_000_logs.png",
    };
    for (const char* key : keys)
    {
        WriteFiles(key);
        const std::string common_before = ReadFile("content/level/common.xml");
        const std::string layout_before = ReadFile(kLayout);
        editor_map_page& page = OpenPage();
        ClickCellWith(7, 10, kButtonLeft, kShift);
        Messages().clear();
        page.MapSave();
        ASSERT_EQ(Messages().size(), 1u) << key;
        EXPECT_NE(Messages()[0].find("root/jam/log_config_filename"), std::string::npos) << Messages()[0];
        EXPECT_EQ(ReadFile("content/level/common.xml"), common_before) << key;
        EXPECT_EQ(ReadFile(kLayout), layout_before) << key;
        EXPECT_EQ(ReadFile("outside/logs.xml"), outside_before) << key;
        EXPECT_FALSE(std::filesystem::exists("/tmp/pw_jam_page_layout.xml")) << key;
        const std::string level = ReadFile(kLevel);
        EXPECT_NE(level.find("exit_point_cell_y=\"10\""), std::string::npos) << key << ": the level keys are saved";
        mEditor.reset();
        Detach();
        mGame.reset();
        mApp.reset();
    }
}

} // namespace
