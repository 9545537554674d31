// The mini-game frame through its stub mode, driven headless by the field driver: geometry and cell-map
// tables, the character's turning, walking and idling, the slide-in, the walk-in, the dialog rules, the
// three victory stages, the clock after a restart, the transition picture and the teardown.

#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/minigame_stub.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// Each test writes its pictures as PNG files and its settings as two XML files, builds a
// game_field_minigame_stub from them through FieldDriver, and advances it one update at a time
// with Step. It then checks the stub's public state, the log, and the calls and sounds that the
// driver's host records. StubLevel holds every setting a test may change, and WriteFiles turns it
// into the level and common files. Build registers the pictures, seeds the driver and starts the
// level, and Playing adds the one update that establishes a board that has no transition picture.
// Tests that build more than once call DropField in between, and the teardown checks count what
// the host's resource store still holds.
constexpr int kCel = 8;
// Opaque ARGB fills, each different, so that one sampled pixel tells which picture was drawn
// there; the tests read red as (pixel >> 16) & 0xFF.
constexpr std::uint32_t kBody = 0xFFFF0000;
constexpr std::uint32_t kShadow = 0xFF200000;
constexpr std::uint32_t kWalk = 0xFF00FF00;
constexpr std::uint32_t kIdle = 0xFF0000FF;
constexpr std::uint32_t kExit = 0xFFFFFF00;
constexpr std::uint32_t kBackground = 0xFF406080;
constexpr std::uint32_t kWater = 0xFF10C0A0;
// Written as npc_idle_rand_delay; the idle test expects each new countdown to fall between this
// value and twice it.
constexpr int kIdleDelay = 300;
// Both files are written by WriteFiles and read back by BuildWith; a test that rewrites one of
// them must do so before it builds.
const char* const kLevel = "mg_level.xml";
const char* const kCommon = "mg_common.xml";

// A picture of cels in one row, cel i all of colours[i] (kCel pixels square each), or one w x h colour.
void WritePicture(const std::string& name, int w, int h, const std::vector<std::uint32_t>& colours)
{
    // Creates the picture's folder first, so the first write into "mg/" succeeds in a fresh
    // working directory; WriteMap relies on SetUp having done this.
    if (const auto folder = std::filesystem::path(name).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    // The picture is w * cels pixels wide and pixel x belongs to cel x / w; for the walk cels (w
    // 8, two colours) it is 16 wide, and x = 9 takes colours[1].
    const int cels = static_cast<int>(colours.size());
    auto image = ImageLib::Image::Create(w * cels, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * cels; ++x)
            image->GetBits()[y * w * cels + x] = colours[static_cast<std::size_t>(x / w)];
    // Inside a void helper, ASSERT_TRUE returns only from the helper, so the calling test goes on
    // after a failed write.
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Pixels given one by one (row by row), for the cell maps.
void WriteMap(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels)
{
    // Pixel i goes to row i / w, column i % w, so pixels needs at least w * h entries; for a 3 x 2
    // map, entry 4 is (1, 1).
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = pixels[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Each attribute carries its own leading space, so a run of them can follow an element name
// directly.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// The level and common files a test writes; the defaults make a 4 x 6 board with one character at (300, 400)
// and the exit at (700, 400), sliding in from 1024 pixels to the right at 20 pixels a unit.
struct StubLevel
{
    // The board is width x height cells; the default 4 x 6 gives cells indexed x + 4 * y, as the
    // cell-map test reads them.
    int width = 4;
    int height = 6;
    // The board centre's offset from the screen centre (512, 384), as the cell-centre test shows
    // with 512 + 10 and 384 - 20.
    float center_sx = 0.0f;
    float center_sy = 0.0f;
    // The tests derive a column step of 1.5 * kern_w (90) with half columns of 45, and a row step
    // of kern_h / 2 (26); zero makes walks arrive at once.
    float kern_w = 60.0f;
    float kern_h = 52.0f;
    // Pixels the board moves per update while sliding in; from 1024 at 20 a unit that takes 52
    // updates.
    float shift_speed = 20.0f;
    float establish_sx = 1024.0f;
    float establish_sy = 0.0f;
    // The level clock's limit in units; the dialog rules are timed against it.
    int lose_time = 1000;
    // Walk progress per unit is walk_speed divided by the walk's duration in half columns, e.g.
    // 0.02 / 4 = 0.005 per unit for a 180-pixel walk.
    float walk_speed = 0.02f;
    // Degrees turned per update on the way to the target angle.
    float angle_speed = 6.0f;
    int npc_x = 300;
    int npc_y = 400;
    int exit_x = 700;
    int exit_y = 400;
    // Sets the npc qty to 2 and the stub's npc_list flag together, so npc_records must hold two
    // records when this is true.
    bool npc_list = false;
    std::string npc_records; // inside root/chain_match/npc (with npc_list)
    std::string rules;       // inside root/chain_match/dialogs/activates
    // Written as the activates qty; it must match the number of acti_ records in rules.
    int rule_count = 0;
    std::string maps;   // attributes of root/chain_match naming cell maps
    std::string water;  // attributes of root/chain_match/water
    // Written to r, g and b of the single time-of-day entry; 0.5 halves each channel of what is
    // drawn in play.
    float light = 1.0f; // the time of day's colour
    float lightmaps_alpha = 0.0f;
};

// Fixture holding the driver, the list of pictures to register and the stub most recently built.
class StubFrameTest : public LogFileTest
{
protected:
    // Runs before every test, so each test starts with the same picture files; brick, stone and
    // preset are listed but only exist when a test writes them.
    void SetUp() override
    {
        LogFileTest::SetUp();
        // A new driver per test, so host call logs, sound counts and loaded resources never carry
        // over between tests.
        mDriver = std::make_unique<FieldDriver>();
        WritePicture("mg/body.png", kCel, kCel, {kBody});
        WritePicture("mg/shadow.png", kCel, kCel, {kShadow});
        WritePicture("mg/walk.png", kCel, kCel, {kWalk, kWalk});
        WritePicture("mg/idle0.png", kCel, kCel, {kIdle, kIdle});
        WritePicture("mg/idle1.png", kCel, kCel, {kIdle});
        WritePicture("mg/cast.png", kCel, kCel, {kBody});
        // The exit is 16 x 16 and the background fills the 1024 x 768 screen; the snapshot tests
        // sample both.
        WritePicture("mg/exit.png", 16, 16, {kExit});
        WritePicture("mg/lightmap.png", 16, 16, {0xFFFFFFFF});
        WritePicture("mg/bg.png", 1024, 768, {kBackground});
        WritePicture("mg/water.png", 64, 64, {kWater});
        mPictures = {"mg/body.png",  "mg/shadow.png", "mg/walk.png",  "mg/idle0.png",    "mg/idle1.png",
                     "mg/cast.png",  "mg/exit.png",   "mg/bg.png",    "mg/lightmap.png", "mg/water.png",
                     "mg/brick.png", "mg/stone.png",  "mg/preset.png"};
    }
    // The driver, and with it any field it still holds, is released before the base class's
    // teardown runs.
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    void WriteFiles(const StubLevel& s)
    {
        // std::to_string writes floats with six decimals, so the files hold values such as
        // "60.000000".
        const auto f = [](float v) { return std::to_string(v); };
        const auto n = [](int v) { return std::to_string(v); };
        // Both npc kinds share these pictures and idle sounds 140 and 141; a record idling with
        // index i is expected to play sound 140 + i.
        std::string kind = Attr("image", "mg/body.png") + Attr("image_idle_qty", "2") +
                           Attr("image_idle_0", "mg/idle0.png") + Attr("image_idle_1", "mg/idle1.png") +
                           Attr("sound_idle_0", "140") + Attr("sound_idle_1", "141") +
                           Attr("image_walk", "mg/walk.png") + Attr("image_cast", "mg/cast.png") +
                           Attr("image_shadow", "mg/shadow.png");
        // m_fs_img_time 75 becomes the victory sprite's duration, and sound 116 is the walking
        // loop the tests count.
        FieldDriver::WriteXml(
            kCommon, Attr("m_fs_img_time", "75"),
            "<chain_match" + Attr("kern_w", f(s.kern_w)) + Attr("kern_h", f(s.kern_h)) +
                Attr("gui_establish_shift_speed", f(s.shift_speed)) + Attr("gui_establish_npc_id", "0") + ">" +
                "<npc_objects" + Attr("npc_walk_speed", f(s.walk_speed)) + Attr("npc_angle_speed", f(s.angle_speed)) +
                Attr("npc_idle_rand_delay", n(kIdleDelay)) + Attr("npc_move_sound_id", "116") + ">" + "<npc_0" + kind +
                "/><npc_1" + kind + "/></npc_objects>" + "<bricks><brick_1" +
                Attr("lightmap_image", "mg/lightmap.png") + "/></bricks></chain_match>" + "<time_of_day" +
                Attr("qty", "1") + Attr("tod_speed", "0.01") + "><t_0" + Attr("r", f(s.light)) + Attr("g", f(s.light)) +
                Attr("b", f(s.light)) + Attr("lightmaps_alpha", f(s.lightmaps_alpha)) + "/></time_of_day>");
        // m_next_level and the 0.25 / 0.5 percentages reappear as the host calls "record
        // next_level.xml ..." and "counter 0.250000 0.500000" after a win.
        FieldDriver::WriteXml(
            kLevel,
            Attr("m_class_type", "90") + Attr("m_next_level", "next_level.xml") + Attr("lose_time", n(s.lose_time)) +
                Attr("m_perc_start", "0.25") + Attr("m_perc_end", "0.5") + Attr("bground_img", "mg/bg.png") +
                Attr("current_time_of_day", "0"),
            "<chain_match" + Attr("width", n(s.width)) + Attr("height", n(s.height)) +
                Attr("center_sx", f(s.center_sx)) + Attr("center_sy", f(s.center_sy)) +
                Attr("gui_establish_sx", f(s.establish_sx)) + Attr("gui_establish_sy", f(s.establish_sy)) + s.maps +
                "><water" + s.water + "/><npc" + Attr("qty", s.npc_list ? "2" : "0") + ">" + s.npc_records +
                "</npc><dialogs><activates" + Attr("qty", n(s.rule_count)) + ">" + s.rules +
                "</activates></dialogs></chain_match>" + "<stub" + Attr("gui_npc_x", n(s.npc_x)) +
                Attr("gui_npc_y", n(s.npc_y)) + Attr("exit_point_x", n(s.exit_x)) + Attr("exit_point_y", n(s.exit_y)) +
                Attr("exit_point_image", "mg/exit.png") + Attr("npc_list", s.npc_list ? "1" : "0") + "/>");
    }

    // The stub from the files (pictures registered first); null when it did not construct.
    game_field_minigame_stub* Build(const StubLevel& s, bool skip = false)
    {
        WriteFiles(s);
        mDriver->RegisterPictures(mPictures);
        // A fixed seed keeps the driver's random draws the same on every run.
        mDriver->Seed(7);
        mStub = mDriver->BuildWith<game_field_minigame_stub>(kLevel, kCommon, skip);
        if (mStub != nullptr)
            mStub->start_level();
        return mStub;
    }
    // Built and slid in without a previous level: established in its first update.
    game_field_minigame_stub& Playing(const StubLevel& s = StubLevel())
    {
        // With no transition picture set, the board is expected to be established after exactly
        // one update.
        Build(s);
        EXPECT_NE(mStub, nullptr);
        mDriver->Step();
        EXPECT_TRUE(mStub->established);
        return *mStub;
    }
    // A screen-sized transition picture for the slide.
    static std::unique_ptr<Kest::Image> ScreenPicture()
    {
        // A picture of screen size; giving the stub one makes it slide the board in rather than
        // place it at once.
        auto picture = std::make_unique<Kest::MemoryImage>(nullptr);
        picture->Create(1024, 768);
        return picture;
    }
    // Counts host calls equal to the whole string, e.g. "show 1".
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }
    // Index of the first call equal to text at or after from; -1 when none.
    [[nodiscard]] int CallIndex(const std::string& text, int from = 0) const
    {
        // A linear search from index from, so passing the previous index checks that several calls
        // came in order.
        const auto& calls = mDriver->host.calls;
        for (int i = from; i < static_cast<int>(calls.size()); ++i)
            if (calls[static_cast<std::size_t>(i)] == text)
                return i;
        return -1;
    }

    std::unique_ptr<FieldDriver> mDriver;
    std::vector<std::string> mPictures;
    // Set by Build; null when construction was refused.
    game_field_minigame_stub* mStub = nullptr;
};

// ---- Tables --------------------------------------------------------------------------------------------

TEST_F(StubFrameTest, CellCentresFollowTheStaggeredGridOnEvenOddAndNegativeRows)
{
    StubLevel s;
    s.center_sx = 10.0f;
    s.center_sy = -20.0f;
    game_field_minigame_stub& stub = *Build(s);
    // step x = 90, step y = 26; screen 1024 x 768.
    struct Case
    {
        int x;
        int y;
        float cx;
        float cy;
    };
    // Columns step 90 and rows step 26, and every cell centre adds 45 across and 13 down; even
    // rows then move 22.5 left and odd rows 22.5 right. For (0, 0) that gives 512 + 10 + 45 - 22.5
    // = 544.5 and 384 - 20 + 13 = 377. Rows -1 and -3 count as odd and row -2 as even, just as on
    // the positive side.
    const Case cases[] = {
        {0, 0, 512 + 10 + 45 - 22.5f, 384 - 20 + 13},
        {0, 1, 512 + 10 + 45 + 22.5f, 384 - 20 + 26 + 13},
        {2, 4, 512 + 10 + 180 + 45 - 22.5f, 384 - 20 + 104 + 13},
        {1, -1, 512 + 10 + 90 + 45 + 22.5f, 384 - 20 - 26 + 13},
        {-1, -2, 512 + 10 - 90 + 45 - 22.5f, 384 - 20 - 52 + 13},
        {3, -3, 512 + 10 + 270 + 45 + 22.5f, 384 - 20 - 78 + 13},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(stub.cell_centre_x(c.x, c.y), c.cx) << c.x << "," << c.y;
        // cell_centre_y takes only the row, since every cell of a row shares one height.
        EXPECT_FLOAT_EQ(stub.cell_centre_y(c.y), c.cy) << c.x << "," << c.y;
    }
}

TEST_F(StubFrameTest, CellMapsDecodeOpenStoneAndPresetCellsAndLeaveUncoveredCellsAlone)
{
    // A 3 x 2 picture on a 4 x 6 board: column 3 and rows 2.. keep their defaults.
    WriteMap("mg/brick.png", 3, 2, {0xFF000000, 0xFF010000, 0x00FF0000, 0xFFFFFFFF, 0xFF00FFFF, 0xFF800000});
    // Only exactly 0xFFFFFFFF marks stone, so 0xFFFFFFFE, 0x00FFFFFF and 0xFEFFFFFF all stay
    // plain.
    WriteMap("mg/stone.png", 3, 2, {0xFFFFFFFF, 0xFFFFFFFE, 0x00FFFFFF, 0xFEFFFFFF, 0xFFFFFFFF, 0});
    // Red r presets kind r - 1 and red 0 means no preset (-1): 0xFF030000 gives 2, 0x00050000
    // gives 4 and 0xFFFF0000 gives 254.
    WriteMap("mg/preset.png", 3, 2, {0xFF000000, 0xFF010000, 0xFF030000, 0xFF00FF00, 0x00050000, 0xFFFF0000});
    StubLevel s;
    s.maps =
        Attr("brick_map", "mg/brick.png") + Attr("stone_map", "mg/stone.png") + Attr("preset_map", "mg/preset.png");
    game_field_minigame_stub& stub = *Build(s);
    // The stride is 4, the default board width, so (x, y) reads entry x + 4 * y.
    const auto open = [&](int x, int y) { return stub.cell_open[static_cast<std::size_t>(x + 4 * y)]; };
    const auto stone = [&](int x, int y) { return stub.cell_stone[static_cast<std::size_t>(x + 4 * y)]; };
    const auto preset = [&](int x, int y) { return stub.cell_preset[static_cast<std::size_t>(x + 4 * y)]; };

    // Brick map: the red byte alone decides, whatever alpha, green or blue say.
    EXPECT_EQ(open(0, 0), 0) << "red 0 is closed";
    EXPECT_EQ(open(1, 0), 1);
    EXPECT_EQ(open(2, 0), 1) << "transparent but red";
    EXPECT_EQ(open(0, 1), 1);
    EXPECT_EQ(open(1, 1), 0) << "green and blue without red";
    EXPECT_EQ(open(2, 1), 1);
    EXPECT_EQ(open(3, 0), 1) << "beyond the picture: open";
    EXPECT_EQ(open(0, 5), 1);

    // Stone map: only exactly opaque white.
    EXPECT_EQ(stone(0, 0), 1);
    EXPECT_EQ(stone(1, 0), 0) << "0xFFFFFFFE";
    EXPECT_EQ(stone(2, 0), 0) << "transparent white";
    EXPECT_EQ(stone(0, 1), 0) << "alpha 0xFE";
    EXPECT_EQ(stone(1, 1), 1);
    EXPECT_EQ(stone(3, 1), 0);

    // Preset map: red r presets kind r - 1.
    EXPECT_EQ(preset(0, 0), -1);
    EXPECT_EQ(preset(1, 0), 0);
    EXPECT_EQ(preset(2, 0), 2);
    EXPECT_EQ(preset(0, 1), -1) << "green only";
    EXPECT_EQ(preset(1, 1), 4) << "alpha does not matter";
    EXPECT_EQ(preset(2, 1), 254);
    EXPECT_EQ(preset(3, 3), -1);

    // A mode with fewer kinds leaves the others out.
    stub.cell_preset.assign(stub.cell_preset.size(), -1);
    stub.decode_cell_maps(3);
    EXPECT_EQ(preset(2, 0), 2);
    EXPECT_EQ(preset(1, 1), -1);
    EXPECT_EQ(preset(2, 1), -1);
}

TEST_F(StubFrameTest, MissingMapsAndZeroPitchAreLoggedAndHarmless)
{
    StubLevel s;
    s.maps = Attr("brick_map", "mg/none.png");
    s.kern_w = 0.0f;
    game_field_minigame_stub& stub = *Build(s);
    // The missing brick map and the zero kern_w are each logged once, and the build still
    // succeeds.
    EXPECT_EQ(CountLogged("Can't find brick_map in game_field_stub: mg/none.png"), 1);
    EXPECT_EQ(CountLogged("kern_w/kern_h not above 0 in game_field_stub"), 1);
    // Every cell keeps its default; a walk over a board without a pitch has arrived at once.
    for (unsigned char open : stub.cell_open)
        EXPECT_EQ(open, 1);
    minigame_npc& npc = stub.npcs.front();
    // With a zero column pitch the walk has no length in half columns, so progress starts at 0, as
    // if already arrived.
    stub.start_npc_walk(npc, 100, 100, 300, 400);
    EXPECT_EQ(npc.walk_progress, 0.0f);
    stub.start_npc_walk(npc, 300, 400, 300, 400);
    EXPECT_EQ(npc.walk_progress, 0.0f) << "a walk of no length";
}

// A board of more cells than a mode's per-cell work is sized for leaves nothing to play: the level is refused
// with the size in the log and in the reason the player is given, and what was read is given back.
TEST_F(StubFrameTest, ABoardLargerThanTheModesCanHoldIsRefusedWithItsSize)
{
    const struct
    {
        int width;
        int height;
        bool accepted;
    } cases[] = {{64, 32, true}, {64, 33, false}, {100000, 16, false}, {-5, 16, true}, {0, 0, true}};
    for (const auto& c : cases)
    {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        StubLevel s;
        s.width = c.width;
        s.height = c.height;
        // The log accumulates across the loop, so each case compares with its own count from
        // before the build.
        const int before = CountLogged("Board of " + size + " cells refused in game_field_stub");
        const bool built = Build(s) != nullptr;
        EXPECT_EQ(built, c.accepted);
        EXPECT_EQ(CountLogged("Board of " + size + " cells refused in game_field_stub"), before + (built ? 0 : 1));
        // A refused build leaves its reason on the field, quoting the size in the same "w x h"
        // form as the log line.
        const std::string refusal = mDriver->field()->get_refusal();
        if (c.accepted)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal,
                      "its board size, " + size + " cells, is outside what a board can hold (0 to 2048 cells)");
        // Dropping the field after each case, refused or not, has to release every picture it
        // loaded.
        mDriver->DropField();
        EXPECT_EQ(mDriver->host.res->loaded().count, 0) << "every picture is given back";
    }
}

TEST_F(StubFrameTest, TurnsTakeTheShorterWayWrapToExactlyZeroOrThreeSixtyAndSnap)
{
    game_field_minigame_stub& stub = Playing();
    minigame_npc& npc = stub.npcs.front();
    struct Case
    {
        float from;
        float target;
        std::vector<float> angles; // after each update of one unit at 6 degrees a unit
    };
    // Each update turns by 6 degrees along the shorter arc; passing 360 or 0 stores exactly 0 or
    // 360, and a remainder within one turn snaps to the target. From 90 to 270 both arcs are equal
    // and the turn goes down, to 84.
    const Case cases[] = {
        {350.0f, 10.0f, {356.0f, 0.0f, 10.0f}},  // through 362 -> 0; from 6 the rest is one turn
        {10.0f, 350.0f, {4.0f, 360.0f, 350.0f}}, // through -2 -> 360
        {358.0f, 2.0f, {2.0f}},                  // through 364 -> 0, then within one turn of the target
        {0.0f, 3.0f, {3.0f}},                    // less than one unit's turn snaps at once
        {100.0f, 94.5f, {94.5f}},                // the same downwards
        {90.0f, 270.0f, {84.0f}},                // a half turn goes the negative way
    };
    for (const Case& c : cases)
    {
        // Progress 0 means the character has arrived, so only the turn runs during these updates.
        npc.walk_progress = 0.0f;
        npc.angle = c.from;
        npc.target_angle = c.target;
        for (std::size_t i = 0; i < c.angles.size(); ++i)
        {
            mDriver->Step();
            EXPECT_FLOAT_EQ(npc.angle, c.angles[i]) << c.from << " -> " << c.target << " update " << i + 1;
        }
    }
}

TEST_F(StubFrameTest, TheCharacterMovesOnlyWithinTwentyDegreesOfItsGoal)
{
    StubLevel s;
    s.angle_speed = 1.0f;
    game_field_minigame_stub& stub = Playing(s);
    minigame_npc& npc = stub.npcs.front();
    // A walk from 180 pixels to the left: 4 half columns of 45 pixels.
    stub.start_npc_walk(npc, 120, 400, 300, 400);
    EXPECT_FLOAT_EQ(npc.walk_duration, 4.0f);
    EXPECT_FLOAT_EQ(npc.target_angle, 180.0f);
    // At 1 degree a unit, ten updates bring the angle to 160, still exactly 20 degrees off, and
    // progress stays 1.
    npc.angle = 150.0f; // 30 degrees off, turning one degree a unit
    for (int i = 0; i < 10; ++i)
    {
        mDriver->Step();
        EXPECT_EQ(npc.walk_progress, 1.0f) << "still " << 180.0f - npc.angle << " degrees off";
    }
    EXPECT_FLOAT_EQ(npc.angle, 160.0f); // 20 degrees off: not yet within
    // The eleventh update turns to 161, 19 degrees off, and moves in the same update: progress
    // drops by 0.02 / 4 = 0.005.
    mDriver->Step();
    EXPECT_FLOAT_EQ(npc.walk_progress, 1.0f - 0.02f / 4.0f);
    EXPECT_EQ(npc.state, minigame_npc::walking);
    EXPECT_FLOAT_EQ(npc.drawn_x(), 300.0f - 180.0f * npc.walk_progress);
}

TEST_F(StubFrameTest, IdleAnimationsComeEveryDelayToTwiceTheDelay)
{
    // Each seed gets a fresh build, dropped at the end of the loop body.
    for (const std::uint32_t seed : {1u, 2u, 99u, 12345u, 4000000u})
    {
        game_field_minigame_stub& stub = Playing();
        minigame_npc& npc = stub.npcs.front();
        npc.walk_progress = 0.0f;
        npc.target_angle = npc.angle;
        npc.state = minigame_npc::standing;
        // Half a unit left, so the idle begins on the next update.
        npc.idle_countdown = 0.5f;
        // Reads the first random value for this seed, then seeds again so that the stub draws that
        // same value.
        EngineQ::SeedRand15(seed);
        const int r = EngineQ::Rand15();
        EngineQ::SeedRand15(seed);
        mDriver->Step();
        ASSERT_EQ(npc.state, minigame_npc::idle) << "seed " << seed;
        // Integer arithmetic: r = 0 gives 300 and r = 32767 gives 600, so the countdown stays
        // within the delay and twice the delay.
        const int expected = kIdleDelay + r * kIdleDelay / 32767;
        EXPECT_FLOAT_EQ(npc.idle_countdown, static_cast<float>(expected)) << "seed " << seed;
        EXPECT_GE(npc.idle_countdown, static_cast<float>(kIdleDelay));
        EXPECT_LE(npc.idle_countdown, static_cast<float>(2 * kIdleDelay));
        EXPECT_GE(npc.idle_index, 0);
        // The index falls within the two idle pictures declared by image_idle_qty.
        EXPECT_LE(npc.idle_index, 1);
        mDriver->DropField();
    }
}

TEST_F(StubFrameTest, ACastInMidWalkKeepsOneWalkingLoopAndAMissingIdlePictureShowsTheStandingOne)
{
    game_field_minigame_stub& stub = Playing();
    minigame_npc& npc = stub.npcs.front();
    npc.angle = npc.target_angle;
    // One update with the angle already on target leaves the character standing.
    mDriver->Step(); // standing: the turn to the exit no longer keeps the loop quiet
    stub.start_npc_walk(npc, 120, 400, 300, 400);
    npc.angle = npc.target_angle;
    mDriver->Step();
    // 116 is the npc_move_sound_id from the common file; the first walking update starts the loop
    // once.
    EXPECT_EQ(mDriver->host.SoundCount(116), 1);
    stub.npc_cast(npc);
    // A cast during the walk does not end it, and the loop sound is not counted again.
    mDriver->Step(3);
    EXPECT_EQ(npc.state, minigame_npc::walking);
    EXPECT_EQ(mDriver->host.SoundCount(116), 1) << "the loop still playing is not started twice";

    // An idle animation whose picture is missing: the standing picture shows, and the idle ends at once.
    mDriver->DropField();
    // A common file with one kind whose only idle picture fails to load, and a short idle delay.
    FieldDriver::WriteXml(kCommon, "",
                          "<chain_match kern_w=\"60\" kern_h=\"52\"><npc_objects npc_idle_rand_delay=\"10\">"
                          "<npc_0 image=\"mg/body.png\" image_idle_qty=\"1\" image_idle_0=\"mg/gone.png\"/>"
                          "</npc_objects></chain_match><time_of_day qty=\"1\"><t_0 r=\"1\" g=\"1\" b=\"1\"/>"
                          "</time_of_day>");
    mDriver->RegisterPictures(mPictures);
    // Built with the skip flag and without start_level, so the first update is enough to reach the
    // idle state.
    game_field_minigame_stub& bare = *mDriver->BuildWith<game_field_minigame_stub>(kLevel, kCommon, true);
    EXPECT_EQ(CountLogged("Can't find npc_image_idle in game_field_stub: mg/gone.png"), 1);
    mDriver->Step();
    ASSERT_EQ(bare.npcs.front().state, minigame_npc::idle);
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    bare.draw(&g);
    // The pixel at the character's point: strong red with little green means the body cel was
    // drawn rather than an idle or walking cel.
    const std::uint32_t body = screen.GetBits()[400 * 1024 + 300];
    EXPECT_GT((body >> 16) & 0xFFu, 0xF0u) << "the standing picture's red";
    EXPECT_LT((body >> 8) & 0xFFu, 0x10u);
    // Drawing a missing idle picture ends the idle, and the character is standing again.
    EXPECT_EQ(bare.npcs.front().state, minigame_npc::standing);
}

// ---- A stub mode ---------------------------------------------------------------------------------------

TEST_F(StubFrameTest, SkipFlagOrNoPreviousPictureEstablishesInTheFirstUpdate)
{
    for (const bool skip : {true, false})
    {
        mDriver->host.calls.clear();
        game_field_minigame_stub& stub = *Build(StubLevel(), skip);
        // With skip the board starts in place at 0; without it, and with no transition picture, it
        // starts at 1024 but still lands in the first update.
        EXPECT_EQ(stub.board_x, skip ? 0.0f : 1024.0f);
        EXPECT_FALSE(stub.established);
        mDriver->Step();
        EXPECT_TRUE(stub.established) << "skip " << skip;
        EXPECT_EQ(stub.board_x, 0.0f);
        mDriver->Step(5);
        // After several more updates, "show 1" has been sent exactly once in each case.
        EXPECT_EQ(Calls("show 1"), 1) << "skip " << skip;
    }
}

TEST_F(StubFrameTest, TheBoardSlidesInAtItsSpeedWhileTheLevelClockStands)
{
    game_field_minigame_stub& stub = *Build(StubLevel());
    stub.set_transition_images(ScreenPicture(), ScreenPicture());
    const float limit = stub.get_time_limit();
    int updates = 0;
    // The cap of 100 updates stops the loop if the board never establishes.
    while (!stub.established && updates < 100)
    {
        mDriver->Step();
        ++updates;
        if (!stub.established)
        {
            EXPECT_FLOAT_EQ(stub.board_x, 1024.0f - 20.0f * static_cast<float>(updates));
            EXPECT_NEAR(stub.get_time_to_fail(), limit, 1.0f) << "the clock stands";
            EXPECT_EQ(Calls("show 1"), 0);
        }
    }
    // 51 updates of 20 leave the board 4 pixels out (1024 - 1020), and the 52nd clamps it to 0 and
    // establishes it.
    EXPECT_EQ(updates, 52); // 1024 / 20 = 51.2
    EXPECT_EQ(stub.board_x, 0.0f);
    EXPECT_EQ(Calls("show 1"), 1);
    EXPECT_FALSE(stub.clock_hold);
    mDriver->Step(30);
    // The clock starts only once the board is established, so 30 further updates take exactly 30
    // units.
    EXPECT_FLOAT_EQ(stub.get_time_to_fail(), limit - 30.0f) << "the clock runs once in place";
    EXPECT_EQ(Calls("show 1"), 1);
}

TEST_F(StubFrameTest, TheCarriedOverCharacterStartsWhereItWasAndWalksToItsPoint)
{
    game_field_minigame_stub& stub = *Build(StubLevel());
    stub.set_transition_images(ScreenPicture(), ScreenPicture());
    // The character's place becomes the level's point (300, 400), while the angle is taken over
    // and the walk starts from where it stood on the old screen.
    stub.carry_over_player_npc(600, 420, 123.0f);
    const minigame_npc& npc = stub.npcs.front();
    EXPECT_EQ(npc.angle, 123.0f);
    EXPECT_EQ(npc.x, 300);
    EXPECT_EQ(npc.y, 400);
    // Drawn at the board offset, the character stands where it stood on the old screen.
    EXPECT_FLOAT_EQ(npc.drawn_x() + stub.board_x, 600.0f);
    EXPECT_FLOAT_EQ(npc.drawn_y() + stub.board_y, 420.0f);
    // The distance |-424 - 300| = 724 over 45-pixel half columns gives about 16.09, well above the
    // 20 / 52 floor the test also allows.
    EXPECT_FLOAT_EQ(npc.walk_duration, std::max(std::abs(600.0f - 1024.0f - 300.0f) / 45.0f, 20.0f / 52.0f));
    // At most 5000 updates; npc_stands becomes true once the walk and the turn have finished.
    EXPECT_TRUE(mDriver->RunUntil([&] { return game_field_minigame::npc_stands(npc); }, 5000));
    EXPECT_EQ(npc.drawn_x(), 300.0f);
    EXPECT_EQ(npc.drawn_y(), 400.0f);
    EXPECT_GE(mDriver->host.SoundCount(116), 1) << "the walking loop";
}

// The stub with its dialog and hack calls recorded.
class RecordingStub : public game_field_minigame_stub
{
public:
    using game_field_minigame_stub::game_field_minigame_stub;
    void activate_dialog(int dialog_id, int x, int y) override { dialogs.push_back({dialog_id, x, y}); }
    void activate_hack(int hack) override { hacks.push_back(hack); }
    std::vector<std::vector<int>> dialogs;
    std::vector<int> hacks;
};

TEST_F(StubFrameTest, DialogRulesFireOnceEachWithTheirOwnPositionItemAndHack)
{
    StubLevel s;
    s.rule_count = 5;
    const auto rule = [](int i, int dial, int type, int p0, int p1, int p2, int item, int hack)
    {
        return "<acti_" + std::to_string(i) + Attr("dial_id", std::to_string(dial)) +
               Attr("type", std::to_string(type)) + Attr("param_0", std::to_string(p0)) +
               Attr("param_1", std::to_string(p1)) + Attr("param_2", std::to_string(p2)) +
               Attr("inventory_id", std::to_string(item)) + Attr("hack_activate", std::to_string(hack)) + "/>";
    };
    // Rules 0, 1 and 3 depend on play time or position, rule 2 passes its time test at once, and
    // rule 4 has a type that never fires.
    s.rules = rule(0, 10, 0, 50, 0, 0, 3, 70) +      // 50 units played
              rule(1, 11, 1, 900, 0, 0, 0, 71) +     // less than 900 of the 1000 left: after 100 units
              rule(2, 12, 1, 5000, 0, 0, 0, 72) +    // more than the whole limit: at once
              rule(3, 13, 2, 500, 300, 400, 0, 73) + // near the character's point
              rule(4, 14, 7, 0, 0, 0, 0, 74);        // no such type
    WriteFiles(s);
    mDriver->RegisterPictures(mPictures);
    RecordingStub& stub = *mDriver->BuildWith<RecordingStub>(kLevel, kCommon, false);
    // One transition picture is enough to make the board slide, so the rules can be checked before
    // establishing.
    stub.set_transition_images(ScreenPicture(), nullptr);
    // Keeps rule 3's distance test false until the character is moved near (300, 400).
    stub.npcs.front().x = 900; // far from rule 3's point until the test moves it
    mDriver->Step(10);
    EXPECT_TRUE(stub.dialogs.empty()) << "nothing before the board is in place";
    ASSERT_TRUE(mDriver->RunUntil([&] { return stub.established; }, 100));
    mDriver->Step();
    ASSERT_EQ(stub.dialogs.size(), 1u);
    // The first rule to fire is rule 2, in the first update after establishing, and its dialog
    // comes with the position -8192, -8192.
    EXPECT_EQ(stub.dialogs[0], (std::vector<int>{12, -8192, -8192}));
    mDriver->Step(48);
    EXPECT_EQ(stub.dialogs.size(), 1u);
    // Rule 0 fires once 50 units have been played since the board was in place.
    mDriver->Step(2);
    ASSERT_EQ(stub.dialogs.size(), 2u);
    EXPECT_EQ(stub.dialogs[1][0], 10);
    EXPECT_EQ(mDriver->host.SoundCount(205), 1) << "item 3 is unknown to the inventory";
    // Rule 1 fires once the time left drops below 900 of the 1000, i.e. after 100 units.
    mDriver->Step(50);
    ASSERT_EQ(stub.dialogs.size(), 3u);
    EXPECT_EQ(stub.dialogs[2][0], 11);
    stub.npcs.front().x = 310;
    // 12 pixels down from (300, 400) and 10 across puts the character near rule 3's point.
    stub.npcs.front().y = 400 + 12; // within step y (26)
    mDriver->Step();
    ASSERT_EQ(stub.dialogs.size(), 4u);
    EXPECT_EQ(stub.dialogs[3], (std::vector<int>{13, -8192, -8192}));
    mDriver->Step(500);
    EXPECT_EQ(stub.dialogs.size(), 4u) << "each rule once";
    // The hacks come in firing order, not rule order.
    EXPECT_EQ(stub.hacks, (std::vector<int>{72, 70, 71, 73}));
    for (std::int64_t i = 0; i < 4; ++i)
        EXPECT_TRUE(stub.get_dialog_activations()[i].done);
    // Rule 4, whose type is unknown, is never marked done.
    EXPECT_FALSE(stub.get_dialog_activations()[4].done);
}

TEST_F(StubFrameTest, AForcedWinRunsTheThreeStagesInOrder)
{
    game_field_minigame_stub& stub = Playing();
    DriverHost& host = mDriver->host;
    // A host with players, an existing score of 100, the current level second in the level list,
    // and a message still on screen.
    host.players = true;
    host.player_score = 100;
    host.levels = {"other.xml", kLevel};
    host.jumpouts_shown = true;
    stub.add_score(40, false, 0);
    stub.force_victory();
    // One check runs the first two stages together: the character is placed at the exit, the
    // message and sound 203 play, and the exit's swell sprite starts.
    stub.check_victory();

    // Stage 1: at the exit at once, the message; stage 2 in the same frame: the exit swells away.
    const minigame_npc& npc = stub.npcs.front();
    EXPECT_TRUE(stub.victory_started);
    EXPECT_EQ(npc.x, 700);
    EXPECT_EQ(npc.walk_progress, 0.0f);
    EXPECT_EQ(host.JumpoutCount(0), 1);
    EXPECT_TRUE(stub.npc_arrived);
    EXPECT_EQ(host.SoundCount(203), 1);
    ASSERT_EQ(stub.count_flying_sprites(), 1);
    const flying_sprite& swell = stub.get_flying_sprites().front();
    EXPECT_EQ(swell.end_x, 700);
    EXPECT_EQ(swell.end_y, 400);
    EXPECT_EQ(swell.start_scale, 1.0f);
    EXPECT_EQ(swell.end_scale, 2.0f);
    EXPECT_EQ(swell.start_alpha, 1.0f);
    EXPECT_EQ(swell.end_alpha, 0.0f);
    // The sprite's 75 comes from m_fs_img_time in the common file.
    EXPECT_EQ(swell.duration, 75);

    // Stage 3 waits for the sprite and the messages.
    for (int i = 0; i < 100; ++i)
    {
        mDriver->Step();
        stub.check_victory();
    }
    EXPECT_EQ(stub.count_flying_sprites(), 0);
    // The sprite has finished, but the third stage still waits while the host reports a message on
    // screen.
    EXPECT_FALSE(stub.victory_done) << "a message still shows";
    host.jumpouts_shown = false;
    stub.check_victory();
    ASSERT_TRUE(stub.victory_done);
    // The recorded score is the 40 added in this level, not the host's 100, and 1 marks the level
    // completed because it appears in host.levels.
    const int record = CallIndex("record next_level.xml 40 1");
    const int save = CallIndex("save players");
    ASSERT_GE(record, 0);
    EXPECT_GT(save, record) << "the record is written, then saved";
    // Each search starts at the previous match, so the calls must come in this order after the
    // save.
    const int leave = CallIndex("leave 1", save);
    const int show = CallIndex("show 7", leave);
    const int enter = CallIndex("enter 7", show);
    const int counter = CallIndex("counter 0.250000 0.500000", enter);
    const int played = CallIndex("play 175", counter);
    const int victory = CallIndex("victory", played);
    EXPECT_TRUE(leave > 0 && show > 0 && enter > 0 && counter > 0 && played > 0 && victory > 0);
    EXPECT_TRUE(stub.last_win_forced);
    // last_win_forced keeps that the win was forced, while the force flag itself is cleared.
    EXPECT_FALSE(stub.is_force_win());
    for (int i = 0; i < 20; ++i)
        stub.check_victory();
    EXPECT_EQ(Calls("victory"), 1);
    EXPECT_EQ(host.SoundCount(203), 1);
}

TEST_F(StubFrameTest, TheConditionSendsTheCharacterWalkingAndAnUnknownLevelIsNotMarkedCompleted)
{
    game_field_minigame_stub& stub = Playing();
    DriverHost& host = mDriver->host;
    host.players = true;
    host.player_score = 0;
    // Setting won makes the stub walk the character from its point to the exit rather than place
    // it there.
    stub.won = true;
    stub.check_victory();
    const minigame_npc& npc = stub.npcs.front();
    EXPECT_TRUE(stub.victory_started);
    EXPECT_EQ(npc.walk_progress, 1.0f) << "it walks from its point";
    EXPECT_FALSE(stub.npc_arrived);
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            stub.check_victory();
            return stub.victory_done;
        },
        5000));
    EXPECT_EQ(npc.drawn_x(), 700.0f);
    // The level file is not in the host's empty level list, so the completed flag is -1.
    EXPECT_EQ(Calls("record next_level.xml 0 -1"), 1) << "not in the level list: no completed flag";
    EXPECT_FALSE(stub.last_win_forced);
}

TEST_F(StubFrameTest, AfterARestartThePlayersFirstActionStartsTheClock)
{
    game_field_minigame_stub& stub = Playing();
    mDriver->Step(10);
    const float before = stub.get_time_to_fail();
    // A restart keeps the clock stopped until the player acts, so 100 updates leave the time
    // unchanged.
    stub.start_level(); // the restart button
    mDriver->Step(100);
    EXPECT_FLOAT_EQ(stub.get_time_to_fail(), before);
    // The first mouse press starts the clock again, and the next 100 updates take 100 units.
    stub.mouse_down(0.0f, 0.0f, 0, 1);
    mDriver->Step(100);
    EXPECT_FLOAT_EQ(stub.get_time_to_fail(), before - 100.0f);
}

TEST_F(StubFrameTest, RecordsStandStillWhileTheDialogWindowShowsAndIdleWithTheirSounds)
{
    StubLevel s;
    s.npc_list = true;
    s.npc_records = "<npc_0" + Attr("id", "0") + Attr("x", "300") + Attr("y", "400") + "/><npc_1" + Attr("id", "1") +
                    Attr("x", "500") + Attr("y", "300") + "/>";
    game_field_minigame_stub& stub = Playing(s);
    ASSERT_EQ(stub.npcs.size(), 2u);
    // Both records use the two kinds defined in the common file.
    EXPECT_EQ(stub.npc_kinds.size(), 2u);
    minigame_npc& player = stub.npcs[0];
    player.angle = player.target_angle;
    mDriver->Step(); // standing: the turn to the exit no longer keeps the loop quiet
    stub.start_npc_walk(player, 480, 400, 300, 400);
    player.angle = player.target_angle;
    mDriver->Step();
    EXPECT_EQ(player.state, minigame_npc::walking);
    // The update that begins the walk does not start the loop; the following update does.
    EXPECT_EQ(mDriver->host.SoundCount(116), 0) << "the loop starts a frame after the walk";
    mDriver->Step();
    EXPECT_EQ(mDriver->host.SoundCount(116), 1);
    const float progress = player.walk_progress;

    // With host fade 25 at 0.5, the stub pauses the walk, stands the character and stops the loop
    // sound.
    mDriver->host.fades[25] = 0.5f;
    mDriver->Step(20);
    EXPECT_EQ(player.walk_progress, progress) << "no step while the dialog window shows";
    EXPECT_EQ(player.state, minigame_npc::standing);
    int stops = 0;
    for (const std::string& call : mDriver->host.calls)
        stops += call.rfind("stop sound ", 0) == 0 ? 1 : 0;
    EXPECT_GE(stops, 1) << "the loop stops";

    mDriver->host.fades[25] = 0.0f;
    mDriver->Step();
    // Once the fade is back at 0, the walk resumes and progress decreases again.
    EXPECT_LT(player.walk_progress, progress);

    // The other record idles with its kind's sound.
    minigame_npc& other = stub.npcs[1];
    other.state = minigame_npc::standing;
    // Half a unit left: the second record starts idling on the next update and plays its kind's
    // idle sound for the chosen index.
    other.idle_countdown = 0.5f;
    mDriver->host.calls.clear();
    mDriver->Step();
    ASSERT_EQ(other.state, minigame_npc::idle);
    EXPECT_EQ(mDriver->host.SoundCount(140 + other.idle_index), 1);
}

// ---- Snapshots and teardown ----------------------------------------------------------------------------

TEST_F(StubFrameTest, TheTransitionPictureShowsBackgroundAndWaterInWhiteLightWithoutTheBody)
{
    // The background's left half is see-through, so the water shows there.
    {
        // The left half is fully transparent, so whatever is drawn under the background shows
        // through there.
        auto image = ImageLib::Image::Create(1024, 768);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                image->GetBits()[y * 1024 + x] = x < 512 ? 0x00000000u : kBackground;
        ASSERT_TRUE(ImageLib::WritePNG("mg/bg.png", *image));
    }
    StubLevel s;
    s.light = 0.5f;
    // Water covering the whole screen in a 32 x 6 grid, drawn beneath the background.
    s.water = Attr("water_on", "1") + Attr("water_img", "mg/water.png") + Attr("cells_w", "32") + Attr("cells_h", "6") +
              Attr("cells_x0", "0") + Attr("cells_y0", "0") + Attr("cells_x1", "1024") + Attr("cells_y1", "768");
    game_field_minigame_stub& stub = Playing(s);
    ASSERT_NE(stub.water, nullptr);
    // The water only follows the board from the update after the slide-in, so one more update
    // comes before the snapshot.
    mDriver->Step(); // the water follows the board from the update after the slide-in
    Kest::MemoryImage target(nullptr);
    target.Create(1024, 768);
    stub.render_snapshot(&target);
    const auto pixel = [&](int x, int y) { return target.GetBits()[y * 1024 + x] & 0xFFFFFFu; };
    // Untinted pictures keep their colour within the blit's rounding of one step.
    const auto near = [](std::uint32_t got, std::uint32_t want)
    {
        // Compares blue, green and red within 2 and ignores alpha.
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    // The snapshot uses white light, so the background keeps 0x406080 even though the level's
    // light is 0.5.
    EXPECT_PRED2(near, pixel(800, 100), kBackground) << "white light";
    EXPECT_PRED2(near, pixel(100, 600), kWater) << "the water under the background";
    // The snapshot leaves out the character's body and shadow, so the water shows at (300, 400).
    EXPECT_PRED2(near, pixel(300, 400), kWater) << "no body, no shadow at the character's point";
    EXPECT_PRED2(near, pixel(700, 400), kExit) << "the exit is part of the board";
    // The snapshot clears its mode again when it returns, so later draws are ordinary frames.
    EXPECT_FALSE(stub.snapshot_mode);

    // In play the same frame is tinted and shows the body.
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    stub.draw(&g);
    const std::uint32_t shown = screen.GetBits()[100 * 1024 + 800];
    // At half light each background channel is halved: 0x40, 0x60, 0x80 become 0x20, 0x30, 0x40.
    EXPECT_NEAR(static_cast<int>((shown >> 16) & 0xFF), 0x20, 2) << "half light";
    EXPECT_NEAR(static_cast<int>((shown >> 8) & 0xFF), 0x30, 2);
    EXPECT_NEAR(static_cast<int>(shown & 0xFF), 0x40, 2);
    const std::uint32_t water = screen.GetBits()[600 * 1024 + 100];
    // The water's green 0xC0 is halved to 0x60 in the same light.
    EXPECT_NEAR(static_cast<int>((water >> 8) & 0xFF), 0x60, 2) << "the water in half light";
    const std::uint32_t body = screen.GetBits()[400 * 1024 + 300];
    EXPECT_NE(body, water) << "the character shows in play";
}

TEST_F(StubFrameTest, TheRecordListsTransitionPictureLeavesOutOnlyThePlayersRecord)
{
    StubLevel s;
    s.npc_list = true;
    // The player's record (id 0) second in the list, a bystander (id 1) first.
    s.npc_records = "<npc_0" + Attr("id", "1") + Attr("x", "500") + Attr("y", "300") + "/><npc_1" + Attr("id", "0") +
                    Attr("x", "300") + Attr("y", "400") + "/>";
    game_field_minigame_stub& stub = Playing(s);
    Kest::MemoryImage target(nullptr);
    target.Create(1024, 768);
    stub.render_snapshot(&target);
    const auto red = [&](int x, int y) { return (target.GetBits()[y * 1024 + x] >> 16) & 0xFFu; };
    // The background's red is 0x40, within the blit's rounding.
    EXPECT_NEAR(static_cast<int>(red(300, 400)), 0x40, 2) << "the player's record is left out";
    const std::uint32_t bystander = target.GetBits()[300 * 1024 + 500] & 0xFFFFFFu;
    // Standing (red) or idling (blue), within the blit's rounding; the background is neither.
    EXPECT_TRUE(((bystander >> 16) & 0xFFu) > 0xF0u || (bystander & 0xFFu) > 0xF0u)
        << "the bystander is drawn: " << std::hex << bystander;
}

TEST_F(StubFrameTest, TeardownGivesBackEveryResourceReference)
{
    WriteMap("mg/brick.png", 2, 2, {0xFF000000, 0xFF010000, 0xFFFFFFFF, 0xFF00FFFF});
    WriteMap("mg/stone.png", 2, 2, {0xFFFFFFFF, 0, 0, 0});
    WriteMap("mg/preset.png", 2, 2, {0xFF030000, 0, 0, 0});
    // Both the single character and the record list, each with every kind of loaded picture: maps,
    // water, light maps and the victory sprite.
    for (const bool list : {false, true})
    {
        StubLevel s;
        s.maps =
            Attr("brick_map", "mg/brick.png") + Attr("stone_map", "mg/stone.png") + Attr("preset_map", "mg/preset.png");
        s.water = Attr("water_on", "1") + Attr("water_img", "mg/water.png") + Attr("cells_w", "4") +
                  Attr("cells_h", "4") + Attr("cells_x1", "1024") + Attr("cells_y1", "768");
        s.npc_list = list;
        s.npc_records = "<npc_0" + Attr("id", "0") + "/><npc_1" + Attr("id", "1") + "/>";
        s.lightmaps_alpha = 0.5f;
        game_field_minigame_stub& stub = Playing(s);
        stub.force_victory();
        // Updates and victory checks until the win has gone through its stages, followed by a
        // snapshot and a draw, so every resource path is used.
        for (int i = 0; i < 200; ++i)
        {
            mDriver->Step();
            stub.check_victory();
        }
        Kest::MemoryImage target(nullptr);
        target.Create(1024, 768);
        stub.render_snapshot(&target);
        Kest::Graphics g(&target);
        stub.draw(&g);
        // More than five references are held before the drop, so the zero count afterwards shows
        // they were released.
        EXPECT_GT(mDriver->host.res->loaded().count, 5);
        mDriver->DropField();
        EXPECT_EQ(mDriver->host.res->loaded().count, 0) << (list ? "records" : "single");
    }
}

} // namespace
