// The tornado field driven headless: the lap positions of the three motions, the keys' corrections, the
// generation (phases, random leaving-out, restart), the spline conventions on straight splines, catching,
// the brightness, the storm sound, the tutorial arrows, the victory walk and what the drawing shows.

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/file_system.hpp"
#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/tornado_bot.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Both values have 0xFF in the top byte; the drawing test masks that byte away and compares only
// the three low channel bytes.
constexpr std::uint32_t kBody = 0xFFC08040;
constexpr std::uint32_t kBackground = 0xFF406080;
const char* const kLevel = "tornado_level.xml";
const char* const kCommon = "tornado_common.xml";

// The ASSERT inside this void helper ends only the helper on failure, not the calling SetUp.
void WritePicture(const std::string& name, int w, int h, std::uint32_t colour)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = colour;
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Each colour channel within 2 of the other (white tinting rounds down by one).
bool NearColour(std::uint32_t a, std::uint32_t b)
{
    // Shifts 0, 8 and 16 compare the three low bytes one by one; the top byte is never compared.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

// The value is inserted as given, with no escaping, and the leading space lets calls be
// concatenated straight into a tag.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// std::to_string writes six decimals, so 0.2f becomes "0.200000" in the XML.
std::string Num(float v)
{
    return std::to_string(v);
}

// A straight spline file from screen point (ax, ay) to (bx, by) (written with the centre origin and y up).
void WriteStraightSpline(const std::string& name, float ax, float ay, float bx, float by)
{
    // Worked example: the screen point (312, 284) becomes (312 - 512, 384 - 284) = (-200, 100),
    // and z is always 0.
    const SplineQ::SplineLinear line({ax - 512.0f, 384.0f - ay, 0.0f, bx - 512.0f, 384.0f - by, 0.0f});
    ASSERT_TRUE(SplineQ::WriteSplineFile(name, line));
}

// One spline_i element of the level: by default a steady loop (mode 1, as in the lap table) of 400
// units with a single tornado and no random leaving-out.
struct Path
{
    std::string file = "line.xml";
    int mode = 1;
    float speed = 400.0f;
    float start_perc = 0.0f;
    int gen_qty = 1;
    bool skip = false;
};

// Everything Build needs to write a level and its common file; radius, scores and over_brightness
// map directly to the tornado attributes of the same meaning.
struct TornadoLevel
{
    std::vector<Path> paths;
    float radius = 30.0f;
    int scores = 5;
    float over_brightness = 0.2f;
    float establish_sx = 0.0f;
    float light = 1.0f;
    std::string exit_spline;
    std::string root_children;   // more elements of the level's root
    std::string common_children; // more elements of the common file's root
    std::string rules;           // dialog rules inside root/chain_match/dialogs/activates
    // Written as the qty of the activates element, so it must match the number of rules
    // concatenated into rules.
    int rule_count = 0;
};

class TornadoTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<FieldDriver>();
        // Made writable before the pictures and spline files are written to the working directory.
        FileSystemSetWritable(true);
        WritePicture("t_body.png", 16, 16, kBody);
        WritePicture("t_under.png", 32, 32, 0xFF202020);
        WritePicture("t_npc.png", 8, 8, 0xFF00FF00);
        WritePicture("t_cast.png", 8, 8, 0xFF00FF00);
        WritePicture("t_exit.png", 8, 8, 0xFFFFFF00);
        WritePicture("t_bg.png", 1024, 768, kBackground);
        // Left to right across the screen 100 pixels above its centre.
        WriteStraightSpline("line.xml", 312.0f, 284.0f, 712.0f, 284.0f);
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    // Writes both XML files anew on each call, so a test may build several fields in turn; with
    // start false the field is returned without start_level having run.
    game_field_tornado* Build(const TornadoLevel& t, bool start = true)
    {
        // The qty attribute is the number of paths, and the children are named spline_0, spline_1
        // and so on in vector order.
        std::string paths = "<spline" + Attr("qty", std::to_string(t.paths.size())) + ">";
        for (std::size_t i = 0; i < t.paths.size(); ++i)
        {
            const Path& p = t.paths[i];
            paths += "<spline_" + std::to_string(i) + Attr("filename", p.file) +
                     Attr("move_mode", std::to_string(p.mode)) + Attr("move_speed", Num(p.speed)) +
                     Attr("move_speed_start_perc", Num(p.start_perc)) + Attr("gen_qty", std::to_string(p.gen_qty)) +
                     Attr("rand_gen_skip", p.skip ? "1" : "0") + "/>";
        }
        paths += "</spline>";
        // The common file sets a slide speed of 16 pixels a unit, hero images and a single time of
        // day whose r, g and b all equal t.light.
        FieldDriver::WriteXml(kCommon, Attr("m_fs_img_time", "10") + Attr("player_npc_fx_ps", "fx.col"),
                              "<chain_match" + Attr("kern_w", "60") + Attr("kern_h", "52") +
                                  Attr("gui_establish_shift_speed", "16") + Attr("gui_establish_npc_id", "0") +
                                  "><npc_objects" + Attr("npc_walk_speed", "0.05") + Attr("npc_angle_speed", "360") +
                                  Attr("npc_idle_rand_delay", "100000") + Attr("npc_move_sound_id", "116") + "><npc_0" +
                                  Attr("image", "t_npc.png") + Attr("image_cast", "t_cast.png") +
                                  "/></npc_objects></chain_match><time_of_day" + Attr("qty", "1") + "><t_0" +
                                  Attr("r", Num(t.light)) + Attr("g", Num(t.light)) + Attr("b", Num(t.light)) +
                                  "/></time_of_day>" + t.common_children);
        // The level puts the hero at (200, 600) and the exit at (800, 600); gui_npc_exit_spline is
        // written only when an exit spline is set.
        FieldDriver::WriteXml(
            kLevel,
            Attr("m_class_type", "6") + Attr("m_next_level", "next.xml") + Attr("bground_img", "t_bg.png") +
                Attr("current_time_of_day", "0"),
            "<chain_match" + Attr("gui_establish_sx", Num(t.establish_sx)) + Attr("gui_establish_sy", "0") +
                "><dialogs><activates" + Attr("qty", std::to_string(t.rule_count)) + ">" + t.rules +
                "</activates></dialogs></chain_match><tornado" + Attr("gui_npc_x", "200") + Attr("gui_npc_y", "600") +
                Attr("exit_point_x", "800") + Attr("exit_point_y", "600") + Attr("exit_point_image", "t_exit.png") +
                Attr("tornado_image", "t_body.png") + Attr("tornado_under_image", "t_under.png") +
                Attr("tornado_ps", "storm.ps") + Attr("tornado_catch_ps", "catch.col") +
                Attr("tornado_catch_radius", Num(t.radius)) + Attr("tornado_scores", std::to_string(t.scores)) +
                Attr("tornado_over_brightness", Num(t.over_brightness)) +
                (t.exit_spline.empty() ? "" : Attr("gui_npc_exit_spline", t.exit_spline)) + ">" + paths + "</tornado>" +
                t.root_children);
        mDriver->RegisterPictures({"t_body.png", "t_under.png", "t_npc.png", "t_cast.png", "t_exit.png", "t_bg.png"});
        // storm.ps is the particle prototype named by tornado_ps; catch.col and fx.col are the
        // collections named by the two files.
        mDriver->host.prototypes["storm.ps"] = 7;
        mDriver->host.collections = {"catch.col", "fx.col"};
        // Reseeded on every build, so repeated builds in one test draw the same values unless
        // host.randoms is preset.
        mDriver->Seed(3);
        mField = mDriver->BuildWith<game_field_tornado>(kLevel, kCommon, false);
        // A null field is returned as is, and start_level is skipped for it.
        if (mField != nullptr && start)
            mField->start_level();
        return mField;
    }
    // Built, started and in place (no previous level: established in the first update).
    game_field_tornado& Playing(const TornadoLevel& t)
    {
        Build(t);
        EXPECT_NE(mField, nullptr);
        // Without transition images there is no previous level, so one update puts the board in
        // place.
        mDriver->Step();
        EXPECT_TRUE(mField->established);
        return *mField;
    }
    void ClickAt(int x, int y)
    {
        mDriver->Press(static_cast<float>(x), static_cast<float>(y));
        mDriver->Release(static_cast<float>(x), static_cast<float>(y));
    }
    // Counts the host log entries equal to call, such as "play 136".
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }
    // Phases in the order of mField->tornadoes, which the generation test shows follows the paths
    // and then the copies on each path.
    [[nodiscard]] std::vector<float> Phases() const
    {
        std::vector<float> phases;
        for (const auto& t : mField->tornadoes)
            phases.push_back(t->phase);
        return phases;
    }

    std::unique_ptr<FieldDriver> mDriver;
    game_field_tornado* mField = nullptr;
};

// A level with the single given path and every other key left at its default.
TornadoLevel OnePath(Path p = Path())
{
    TornadoLevel t;
    t.paths = {p};
    return t;
}

// ---- Tables ----------------------------------------------------------------------------------------------

TEST(TornadoLap, PositionsOfTheThreeMotionsAtSampleTimes)
{
    struct Case
    {
        int mode;
        float speed;
        float start_perc;
        float phase;
        double t;
        float u;
    };
    // Worked numbers: swing at t 50 gives sin(0.5) = 0.4794; steady at t 1000 gives 1000 mod 800 =
    // 200, a quarter; phase 0.75 plus 400 of 800 gives 1.25, wrapping to 0.25; eased at r 200, h
    // 400 gives 40000 / 320000 = 0.125.
    const Case cases[] = {
        // Swing: |sin(P t + phase pi)|, one swing in pi / P units.
        {0, 0.01f, 0.0f, 0.0f, 0.0, 0.0f},
        {0, 0.01f, 0.0f, 0.0f, 50.0, 0.4794255f},
        {0, 0.01f, 0.0f, 0.0f, 157.0796, 1.0f},
        {0, 0.01f, 0.0f, 0.0f, 314.1593, 0.0f},
        {0, 0.01f, 0.0f, 0.5f, 0.0, 1.0f},
        {0, 0.01f, 0.0f, 0.25f, 0.0, 0.7071068f},
        // Steady loop: a lap every P units from its phase on, then back to the start.
        {1, 800.0f, 0.0f, 0.0f, 200.0, 0.25f},
        {1, 800.0f, 0.0f, 0.0f, 1000.0, 0.25f},
        {1, 800.0f, 0.0f, 0.75f, 0.0, 0.75f},
        {1, 800.0f, 0.0f, 0.75f, 400.0, 0.25f},
        {1, 800.0f, 0.0f, 0.0f, 8000000.0 + 400.0, 0.5f},
        // Eased loop, ends at rest (S 0): u = r^2 / (2 h^2) in the first half.
        {2, 800.0f, 0.0f, 0.0f, 0.0, 0.0f},
        {2, 800.0f, 0.0f, 0.0f, 200.0, 0.125f},
        {2, 800.0f, 0.0f, 0.0f, 400.0, 0.5f},
        {2, 800.0f, 0.0f, 0.0f, 600.0, 0.875f},
        {2, 800.0f, 0.0f, 0.5f, 0.0, 0.5f},
        // Ends at half the middle speed.
        {2, 800.0f, 0.5f, 0.0f, 200.0, 0.2083333f},
        {2, 800.0f, 0.5f, 0.0f, 400.0, 0.5f},
        {2, 800.0f, 0.5f, 0.0f, 600.0, 0.7916667f},
    };
    for (const Case& c : cases)
    {
        game_field_tornado::tornado_spline_info path;
        path.move_mode = c.mode;
        path.move_speed = c.speed;
        path.move_speed_start_perc = c.start_perc;
        // lap_position is static and needs only the path keys, the phase and the time, so no field
        // is built for these cases.
        const std::optional<float> u = game_field_tornado::lap_position(path, c.phase, c.t);
        ASSERT_TRUE(u.has_value());
        EXPECT_NEAR(*u, c.u, 2e-5f) << "mode " << c.mode << " S " << c.start_perc << " phase " << c.phase << " t "
                                    << c.t;
    }
    // Mode 3 yields no position, so a tornado on such a path keeps where it is.
    game_field_tornado::tornado_spline_info still;
    still.move_mode = 3;
    still.move_speed = 1.0f;
    EXPECT_FALSE(game_field_tornado::lap_position(still, 0.0f, 10.0).has_value()) << "other modes stay put";
}

TEST_F(TornadoTest, KeysAreCorrectedAtConstruction)
{
    struct Case
    {
        float start_perc;
        float speed;
        float over_brightness;
        float start_perc_used;
        float speed_used;
        float over_brightness_used;
    };
    // From the cases: start_perc 1.0 and 1.0005 become 0.99 while 0.998 stays; speeds 0 and
    // -0.000001 become 0.00001 while 0.00002 and -5 stay; over brightness is held within 0 to 1.
    const Case cases[] = {
        {1.0f, 0.0f, 1.5f, 0.99f, 0.00001f, 1.0f},
        {1.0005f, -0.000001f, -0.2f, 0.99f, 0.00001f, 0.0f},
        {0.998f, 0.00002f, 0.4f, 0.998f, 0.00002f, 0.4f},
        {0.3f, -5.0f, 0.0f, 0.3f, -5.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Path p;
        p.start_perc = c.start_perc;
        p.speed = c.speed;
        TornadoLevel t = OnePath(p);
        t.over_brightness = c.over_brightness;
        // Each case writes and builds its own field; front() is safe only because the ASSERT
        // stopped on a null build.
        ASSERT_NE(Build(t), nullptr);
        const auto& path = mField->splines.front();
        EXPECT_FLOAT_EQ(path.move_speed_start_perc, c.start_perc_used) << c.start_perc;
        EXPECT_FLOAT_EQ(path.move_speed, c.speed_used) << c.speed;
        EXPECT_FLOAT_EQ(mField->get_over_brightness(), c.over_brightness_used) << c.over_brightness;
    }
}

TEST_F(TornadoTest, GenerationGivesPhasesByPathAndLeavesOutBelowFifty)
{
    TornadoLevel t;
    Path four;
    four.gen_qty = 4;
    Path two;
    two.gen_qty = 2;
    t.paths = {four, two};
    ASSERT_NE(Build(t), nullptr);
    // Phases are k / gen_qty within each path: the four-tornado path gives quarters and the
    // two-tornado path halves, starting again from 0.
    EXPECT_EQ(Phases(), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.5f}));
    EXPECT_EQ(mField->get_initial_count(), 6);
    // Index 4 is the first tornado of the second path, so it refers to spline 1.
    EXPECT_EQ(mField->tornadoes[4]->spline, 1);
    // Each starts at the screen centre with its particle copy launched there.
    EXPECT_EQ(mDriver->host.launches, std::vector<std::string>(6, "512,384"));
    EXPECT_EQ(mField->tornadoes[0]->x, 512);

    // Random leaving-out: a draw of 0..100 below 50 leaves the tornado out; paths without it draw nothing.
    four.skip = true;
    t.paths = {two, four};
    // The unskipped path draws nothing; the skipped one draws 49 (left out), 50 (kept), 0 (left
    // out) and 100 (kept), leaving phases 0.25 and 0.75, and 7 is still unused afterwards.
    mDriver->host.randoms = {49, 50, 0, 100, 7};
    ASSERT_NE(Build(t), nullptr);
    EXPECT_EQ(Phases(), (std::vector<float>{0.0f, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(mField->get_initial_count(), 4);
    EXPECT_EQ(mDriver->host.randoms, std::vector<int>{7});
}

// ---- Splines ---------------------------------------------------------------------------------------------

TEST_F(TornadoTest, StraightSplinesPinTheCentreOriginYUpAndTheWalkAngles)
{
    // A steady loop of 400 units: a quarter of the way along the line 100 units after a lap began.
    TornadoLevel t = OnePath();
    // The exit spline runs from the hero's home at (200, 600) up to (800, 300).
    WriteStraightSpline("exit.xml", 200.0f, 600.0f, 800.0f, 300.0f);
    t.exit_spline = "exit.xml";
    game_field_tornado& field = Playing(t);
    // 40000 is exactly 100 laps of 400 units, so the time sits 100 units into a lap: u 0.25, x =
    // 312 + 0.25 * 400 = 412.
    mDriver->host.clock = 40000.0f + 100.0f;
    // Neither call adds elapsed time, so the position comes from the clock value just set.
    mDriver->Step(0);
    field.update(0.0f);
    EXPECT_EQ(field.tornadoes[0]->x, 412);
    EXPECT_EQ(field.tornadoes[0]->y, 284);

    // The way out along the exit spline faces as a straight walk from home to the exit faces, and stands
    // where that walk would.
    minigame_npc straight;
    // A plain walk between the same two points, kept only as a reference for the expected facing.
    field.start_npc_walk(straight, 200, 600, 800, 300);
    // With the only tornado caught, check_victory starts the walk out along the exit spline.
    ClickAt(412, 284); // catch the only tornado
    field.check_victory();
    minigame_npc& npc = field.npcs.front();
    // The walk is set halfway; the position check reads progress as counting down, with 1 -
    // progress as the share already walked.
    npc.walk_progress = 0.5f;
    mDriver->Step();
    EXPECT_TRUE(npc.on_path);
    EXPECT_NEAR(npc.target_angle, straight.target_angle, 0.01f);
    // (-600, -300) is home minus exit, the vector whose angle the walk faces.
    EXPECT_NEAR(npc.target_angle, GetVectorAngle(-600.0f, -300.0f), 0.01f);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(field.get_npc_position(0, &x, &y));
    const float along = 1.0f - npc.walk_progress;
    // At progress 0.5 the expected point is (500, 450), halfway along the exit spline.
    EXPECT_NEAR(x, 200.0f + 600.0f * along, 1.0f);
    EXPECT_NEAR(y, 600.0f - 300.0f * along, 1.0f);
}

TEST_F(TornadoTest, ATornadoOnAMissingSplineSitsAtTheCentreAndCanBeCaughtThere)
{
    Path p;
    p.file = "no_such_spline.xml";
    game_field_tornado& field = Playing(OnePath(p));
    EXPECT_EQ(field.tornadoes[0]->x, 512);
    EXPECT_EQ(field.tornadoes[0]->y, 384);
    // The click is sqrt(8 * 8 + 6 * 6) = 10 pixels from the centre, inside the default radius of
    // 30.
    ClickAt(520, 390);
    EXPECT_TRUE(field.tornadoes.empty());
}

// ---- Catching, brightness, sound -------------------------------------------------------------------------

TEST_F(TornadoTest, OneClickCatchesEveryTornadoWithinTheRadiusStrictly)
{
    // Four tornadoes that barely move in a lap of 1e9 units: at the line's start, twice, and 30 and 31
    // pixels to the right of it.
    WriteStraightSpline("at_30.xml", 342.0f, 284.0f, 712.0f, 284.0f);
    // These splines start 30 and 31 pixels to the right of line.xml's start at x 312.
    WriteStraightSpline("at_31.xml", 343.0f, 284.0f, 712.0f, 284.0f);
    TornadoLevel t;
    Path still;
    still.mode = 1;
    // A lap of 1e9 units moves a tornado by a negligible amount per update, so each stays at its
    // path's start.
    still.speed = 1.0e9f;
    t.paths = {still, still, still, still};
    t.paths[2].file = "at_30.xml";
    t.paths[3].file = "at_31.xml";
    t.radius = 30.0f;
    game_field_tornado& field = Playing(t);
    // Cleared so that the counts below cover only this click.
    mDriver->host.calls.clear();
    ClickAt(312, 284);
    // The two at the point and none at 30 pixels: the radius must be greater than the distance.
    ASSERT_EQ(field.tornadoes.size(), 2u);
    EXPECT_EQ(field.tornadoes[0]->x, 342);
    EXPECT_EQ(field.tornadoes[1]->x, 343);
    // Two catches at 5 points each make 10.
    EXPECT_EQ(field.get_level_score(), 10);
    EXPECT_EQ(Calls("play 136"), 2);
    EXPECT_EQ(Calls("collection 312,284"), 2) << "the catch effect at each tornado";
    // One particle stop per caught tornado.
    EXPECT_EQ(mDriver->host.stops, 2);
    // A click at 342 reaches 343 too.
    ClickAt(342, 284);
    EXPECT_TRUE(field.tornadoes.empty());
}

TEST_F(TornadoTest, BrightnessDimsDuringTheSlideAndRisesWithEachCatch)
{
    TornadoLevel t;
    Path four;
    // Mode 9 has no lap position, so all four tornadoes stay at the screen centre where they
    // start.
    four.mode = 9; // still, at the centre
    four.gen_qty = 4;
    t.paths = {four};
    t.over_brightness = 0.2f;
    // A 1024-pixel slide at 16 pixels a unit lasts 64 units, so Step(32) is half way and the extra
    // 40 goes past the end.
    t.establish_sx = 1024.0f;
    Build(t);
    // With a previous level the board slides in at 16 pixels a unit: full light at the start, B at the end.
    mField->set_transition_images(std::make_unique<Kest::MemoryImage>(nullptr), nullptr);
    mDriver->Step();
    EXPECT_NEAR(mField->get_brightness(), 1.0f, 1e-5f);
    mDriver->Step(32);
    // Half way: 1 - 0.5 * (1 - 0.2) = 0.6.
    EXPECT_NEAR(mField->get_brightness(), 1.0f - 0.5f * 0.8f, 1e-5f) << "half way in";
    mDriver->Step(40);
    ASSERT_TRUE(mField->established);
    mDriver->Step();
    EXPECT_NEAR(mField->get_brightness(), 0.2f, 1e-5f);

    // Two of four caught with B 0.2: 0.6. One click takes two (they share the point).
    auto& tornadoes = mField->tornadoes;
    // With spline 5 the two tornadoes keep the x of 100 set next, out of reach of the centre
    // click.
    tornadoes[2]->spline = 5; // a path that does not exist leaves a tornado where it is
    tornadoes[3]->spline = 5;
    tornadoes[2]->x = 100;
    tornadoes[3]->x = 100;
    ClickAt(512, 384);
    mDriver->Step();
    // Two of four caught: 0.2 + 0.8 * 2 / 4 = 0.6.
    EXPECT_NEAR(mField->get_brightness(), 0.6f, 1e-5f);
}

TEST_F(TornadoTest, StormSoundRunsFromConstructionToTheLastCatchOrTheTeardown)
{
    TornadoLevel t = OnePath();
    game_field_tornado& field = Playing(t);
    // The ambient sound is started once while the field is built and started.
    EXPECT_EQ(Calls("ambient 200"), 1);
    const int storm = field.get_storm_sound();
    ASSERT_GE(storm, 0);
    ClickAt(field.tornadoes[0]->x, field.tornadoes[0]->y);
    // The catch of the last tornado ends the storm sound by attaching sound 204 to its handle, and
    // the handle then reads -1.
    EXPECT_EQ(Calls("attach 204 to " + std::to_string(storm)), 1);
    EXPECT_EQ(field.get_storm_sound(), -1);
    mDriver->DropField();
    // The later teardown adds no second end, since the handle was already cleared.
    EXPECT_EQ(Calls("attach 204 to " + std::to_string(storm)), 1) << "ended once";

    // Torn down with tornadoes left: the sound ends then, and every tornado's particles are stopped.
    t.paths[0].gen_qty = 3;
    // A second field with three tornadoes is dropped while all three remain.
    Playing(t);
    mDriver->host.calls.clear();
    mDriver->host.stops = 0;
    mDriver->DropField();
    EXPECT_EQ(Calls("attach 204 to " + std::to_string(storm)), 1);
    // One particle stop for each of the three tornadoes left.
    EXPECT_EQ(mDriver->host.stops, 3);
}

// ---- Clicks, casting, restart, victory --------------------------------------------------------------------

TEST_F(TornadoTest, EveryClickCastsEvenBeforeTheSlideEndsButNeverRestartsACast)
{
    TornadoLevel t = OnePath();
    t.establish_sx = 1024.0f;
    Build(t);
    mField->set_transition_images(std::make_unique<Kest::MemoryImage>(nullptr), nullptr);
    // After a single update the 64-unit slide is still running.
    mDriver->Step();
    ASSERT_FALSE(mField->established);
    minigame_npc& npc = mField->npcs.front();
    const int x = mField->tornadoes[0]->x;
    const int y = mField->tornadoes[0]->y;
    ClickAt(x, y);
    EXPECT_EQ(npc.state, minigame_npc::casting);
    EXPECT_EQ(mField->tornadoes.size(), 1u) << "nothing is caught before the slide ends";
    // The cast effect is logged at the hero's home (200, 600).
    EXPECT_EQ(Calls("collection 200,600"), 1) << "the player's effect at the hero";
    ClickAt(x, y);
    // The second click comes while the first cast runs, so no second effect is logged.
    EXPECT_EQ(Calls("collection 200,600"), 1) << "a cast in progress goes on";
    // A click far from every tornado casts too, once the last one has ended (a still picture ends at once).
    mDriver->Step(100);
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    mField->draw(&g);
    EXPECT_EQ(npc.state, minigame_npc::standing);
    // (10, 10) is far from any tornado, yet the standing hero casts again.
    ClickAt(10, 10);
    EXPECT_EQ(npc.state, minigame_npc::casting);
    EXPECT_EQ(Calls("collection 200,600"), 2);
}

TEST_F(TornadoTest, RestartStopsTheOldParticlesAndHoldsTheClockUntilTheFirstCatch)
{
    TornadoLevel t = OnePath();
    t.paths[0].gen_qty = 2;
    t.paths[0].mode = 9; // still, at the centre
    game_field_tornado& field = Playing(t);
    mDriver->Step(50);
    minigame_npc& npc = field.npcs.front();
    // Moved away from home so the restart's reset of the hero can be seen.
    npc.x = 300; // somewhere else
    // Time elapsed is the limit minus the time left to fail.
    const float elapsed_before = field.get_time_limit() - field.get_time_to_fail();
    EXPECT_GT(elapsed_before, 40.0f);

    mDriver->host.stops = 0;
    field.start_level();
    // The two particle systems of the replaced tornadoes are stopped before new ones are made.
    EXPECT_EQ(mDriver->host.stops, 2) << "the replaced tornadoes' particles";
    EXPECT_EQ(field.tornadoes.size(), 2u);
    EXPECT_EQ(npc.x, 200);
    mDriver->Step(100);
    EXPECT_FLOAT_EQ(field.get_time_limit() - field.get_time_to_fail(), 0.0f) << "held until the first catch";
    ClickAt(1000, 10);
    mDriver->Step(10);
    // (1000, 10) catches nothing, so the clock stays held.
    EXPECT_FLOAT_EQ(field.get_time_limit() - field.get_time_to_fail(), 0.0f) << "a miss is no catch";
    auto& tornadoes = field.tornadoes;
    // One tornado is moved off the centre, so the centre click catches just one and the clock then
    // runs for the 30 units stepped.
    tornadoes[1]->spline = 5;
    tornadoes[1]->x = 100;
    ClickAt(512, 384);
    mDriver->Step(30);
    EXPECT_FLOAT_EQ(field.get_time_limit() - field.get_time_to_fail(), 30.0f);
}

TEST_F(TornadoTest, ALevelWithoutTornadoesStartsItsWalkAtTheFirstCheckAndWins)
{
    TornadoLevel t = OnePath();
    // gen_qty 0 makes a level with no tornadoes at all.
    t.paths[0].gen_qty = 0;
    game_field_tornado& field = Playing(t);
    EXPECT_EQ(field.get_initial_count(), 0);
    field.check_victory();
    EXPECT_TRUE(field.victory_started);
    // The walk starts at once with progress 1 and the hero at the exit anchor, x 800.
    EXPECT_FLOAT_EQ(field.npcs.front().walk_progress, 1.0f);
    EXPECT_EQ(field.npcs.front().x, 800) << "the anchor is the exit";
    // Gives the walk up to 6000 driver updates to finish.
    EXPECT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return field.victory_done;
        },
        6000));
    // Sound 203 is played once when victory completes.
    EXPECT_EQ(Calls("play 203"), 1);
}

TEST_F(TornadoTest, ARuleOfTheHeroNearAPointFiresWithinStepYAndNeverWithParamZero)
{
    TornadoLevel t = OnePath();
    t.paths[0].mode = 9;
    // A type 2 rule: param_0 is a flag, and param_1 and param_2 give the point the hero must be
    // near.
    const auto rule = [](int i, int param_0, int x, int y)
    {
        return "<acti_" + std::to_string(i) + Attr("dial_id", std::to_string(20 + i)) + Attr("type", "2") +
               Attr("param_0", std::to_string(param_0)) + Attr("param_1", std::to_string(x)) +
               Attr("param_2", std::to_string(y)) + "/>";
    };
    // The hero stands at (200, 600); step y is 26.
    t.rules = rule(0, 0, 200, 625) + rule(1, 1, 200, 600) + rule(2, 0, 200, 627);
    t.rule_count = 3;
    game_field_tornado& field = Playing(t);
    // 300 units give any rule that can fire the time to do so.
    mDriver->Step(300);
    EXPECT_TRUE(field.get_dialog_activations()[0].done) << "25 pixels away";
    EXPECT_FALSE(field.get_dialog_activations()[1].done) << "param_0 set: never";
    EXPECT_FALSE(field.get_dialog_activations()[2].done) << "27 pixels away";
}

// ---- Tutorial arrows ----------------------------------------------------------------------------------------

TEST_F(TornadoTest, TutorialArrowsPointAtTheFirstTornadoesClearOfTheEdgesAndTheWindow)
{
    // Tornadoes that stay at their path's start: one inside the grown window, one at the edge, then three.
    const std::vector<std::pair<int, int>> starts = {{100, 100}, {5, 300}, {300, 500}, {700, 500}, {800, 200}};
    struct Case
    {
        std::vector<std::size_t> tornadoes; // which starts the level has, in order
        std::vector<std::pair<int, int>> arrows;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, {{190, 450}, {650, 510}, {810, 150}}},
        {{0, 3}, {{590, 450}, {11, 12}, {21, 22}}},
        {{0, 1}, {{1, 2}, {11, 12}, {21, 22}}},
    };
    std::string events;
    // Events t0 to t24 are all written, but only t24 is filled in: auto-activated, a window at
    // (50, 50) of 100 by 100, and three default arrow points.
    for (int n = 0; n <= 24; ++n)
        events += "<t" + std::to_string(n) + "/>";
    events.replace(events.find("<t24/>"), 6,
                   "<t24 auto_activate=\"1\" auto_delay=\"0\" x=\"50\" y=\"50\" w=\"100\" h=\"100\" arrow_x_0=\"1\" "
                   "arrow_y_0=\"2\" arrow_x_1=\"11\" arrow_y_1=\"12\" arrow_x_2=\"21\" arrow_y_2=\"22\"/>");
    // From the cases: tornado 0 lies inside the window and tornado 1 at the left edge, so neither
    // gets an arrow; each arrow without a remaining tornado keeps its value from the event.
    for (const Case& c : cases)
    {
        TornadoLevel t;
        for (std::size_t i : c.tornadoes)
        {
            const std::string file = "start_" + std::to_string(i) + ".xml";
            WriteStraightSpline(file, static_cast<float>(starts[i].first), static_cast<float>(starts[i].second),
                                1000.0f, 760.0f);
            Path p;
            p.file = file;
            p.speed = 1.0e9f;
            t.paths.push_back(p);
        }
        t.common_children = "<tutorial event_qty=\"25\">" + events + "</tutorial>";
        // The level root switches on tutorial event t24.
        t.root_children = "<tutorial_flags t24=\"1\"/>";
        game_field_tornado& field = Playing(t);
        mDriver->Step(); // the first update in play shows the event
        const auto& arrows = field.get_tutor_events()[game_field_tornado::arrows_tutorial].arrows;
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(arrows[k].x, c.arrows[k].first) << c.tornadoes.size() << " tornadoes, arrow " << k;
            EXPECT_EQ(arrows[k].y, c.arrows[k].second) << c.tornadoes.size() << " tornadoes, arrow " << k;
        }
    }
}

// ---- Drawing -------------------------------------------------------------------------------------------------

TEST_F(TornadoTest, TornadoesKeepTheirColoursInTheDarkAndStayOutOfTheTransitionPicture)
{
    TornadoLevel t;
    Path p;
    p.mode = 9;
    t.paths = {p};
    t.light = 0.5f;
    // With the light at 0.5 the background 0x406080 is halved to 0x203040, while the tornado body
    // keeps its 0xC08040.
    t.over_brightness = 1.0f; // the time of day alone dims the scene
    game_field_tornado& field = Playing(t);
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    {
        Kest::Graphics g(&screen);
        field.draw(&g);
    }
    // The rows are 1024 pixels wide, so this index is the pixel at (512, 384), the tornado's
    // place.
    const std::uint32_t at_tornado = screen.GetBits()[384 * 1024 + 512] & 0xFFFFFF;
    const std::uint32_t beside = screen.GetBits()[384 * 1024 + 300] & 0xFFFFFF;
    EXPECT_TRUE(NearColour(at_tornado, kBody)) << std::hex << at_tornado;
    EXPECT_TRUE(NearColour(beside, 0xFF203040)) << "the background is dimmed: " << std::hex << beside;
    // A single particle source move to the tornado's position is logged during the draw.
    EXPECT_EQ(mDriver->host.Count("source 512,384"), 1) << "the particles follow the tornado";

    Kest::MemoryImage picture(nullptr);
    picture.Create(1024, 768);
    // The snapshot shows the plain background at the tornado's place, without the tornado.
    field.render_snapshot(&picture);
    EXPECT_TRUE(NearColour(picture.GetBits()[384 * 1024 + 512], kBackground)) << "no tornado in the picture";
}

// ---- The bot ---------------------------------------------------------------------------------------------------

TEST_F(TornadoTest, TheBotWinsAFixtureLevelByClickingTheFirstTornado)
{
    TornadoLevel t;
    Path swinging;
    swinging.mode = 0;
    swinging.speed = 0.01f;
    swinging.gen_qty = 3;
    t.paths = {swinging};
    game_field_tornado& field = Playing(t);
    // 60000 updates for three swinging tornadoes; three catches at 5 points each make the score of
    // 15.
    EXPECT_TRUE(win_tornado(*mDriver, field, 60000));
    EXPECT_TRUE(field.victory_done);
    EXPECT_EQ(field.get_level_score(), 15);
}

} // namespace
