// The characters of the chain board: turning, the walking cone, the open stretch of the path ahead, acting on
// objects, the carried-over step, the path overlay's pieces and fade, the target hints, and the victory from
// the open exit to the victory screen.

#include "game/chain/chain_hex.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

constexpr int kPlayerX = 2;
constexpr int kPlayerY = 10;

class NpcTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<ChainDriver>();
    }
    void TearDown() override
    {
        if (mPicture != nullptr)
            mDriver->host.res->release(mPicture);
        mDriver.reset();
        LogFileTest::TearDown();
    }

    // The fixture board, all bricks of kind 2 but the player's character at (2, 10).
    game_field_chain& Board(const ChainFixture& fixture = ChainFixture())
    {
        game_field_chain* chain = mDriver->BuildChain(fixture);
        EXPECT_NE(chain, nullptr);
        chain->path_alpha = 1.0f;
        std::vector<std::string> rows(12, "222222");
        rows[kPlayerY][kPlayerX] = 'P';
        mDriver->LayOut(rows);
        mDriver->host.calls.clear();
        // The fixture's hit picture serves as any picture a test needs.
        mPicture = mDriver->host.res->get("chain_under.png");
        return *chain;
    }
    brick_cm& Player() { return mDriver->Cell(kPlayerX, kPlayerY); }
    // Drops the character's predefined paths, giving their lists back.
    static void ClearPaths(brick_cm& cell)
    {
        for (int i = 0; i < cell.npc_paths->count; ++i)
            free_int_list(cell.npc_paths->data[i]);
        cell.npc_paths->count = 0;
    }
    // Appends a predefined path of x, y pairs to the cell's character.
    static void AddPath(brick_cm& cell, const std::vector<int>& pairs)
    {
        int_list* path = new_int_list();
        for (const int v : pairs)
            g_array_append(*path, v);
        g_array_append(*cell.npc_paths, path);
    }
    void Update(float dt, bool probe = false) { mDriver->chain().update_npcs(dt, kPlayerX, kPlayerY, probe); }
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }

    std::unique_ptr<ChainDriver> mDriver;
    res_handle mPicture = nullptr;
};

std::vector<int> Pairs(const int_list& list)
{
    return std::vector<int>(list.data, list.data + list.count);
}

} // namespace

// A player who aims at cell centres: each centre hovers its own cell, though the boxes of neighbouring cells
// overlap (the hit picture decides). A drag takes its first cell from the first move after the press, so a
// pointer that jumps from the first centre straight to the second starts the chain on the second; a small
// move inside the first cell keeps it.
TEST_F(NpcTest, CellCentresHoverTheirCellAndADragStartsOnTheFirstMove)
{
    game_field_chain& chain = Board();
    for (int y = 0; y < chain.height; ++y)
        for (int x = 0; x < chain.width; ++x)
        {
            if (mDriver->Cell(x, y).kind < 2)
                continue;
            mDriver->Hover(x, y);
            EXPECT_EQ(chain.first_hovered_cell(), x + chain.width * y) << "centre of cell " << x << "," << y;
        }

    const auto [ax, ay] = mDriver->Centre(2, 4);
    mDriver->Press(ax, ay);
    mDriver->Hover(2, 6);
    mDriver->Hover(2, 8);
    EXPECT_EQ(Pairs(*chain.chain), (std::vector<int>{2, 6, 2, 8})) << "the press alone adds no cell";
    const auto [bx, by] = mDriver->Centre(2, 8);
    mDriver->Release(bx, by);

    mDriver->Press(ax, ay);
    mDriver->MoveTo(ax + 3.0f, ay);
    mDriver->Hover(2, 6);
    mDriver->Hover(2, 8);
    EXPECT_EQ(Pairs(*chain.chain), (std::vector<int>{2, 4, 2, 6, 2, 8}));
}

// The player's character waits on a cell where a dialog rule waits for it: rules of type 2 and 5 by their
// cell, type 4 also by the character and its path; other types and other cells never hold it.
TEST_F(NpcTest, RuleCellsHoldThePlayerByTypeCellCharacterAndPath)
{
    struct Case
    {
        const char* name;
        const char* rule; // attributes of one rule
        bool holds;
    };
    const Case cases[] = {
        {"type 2 on the cell", R"(type="2" param_0="0" param_1="2" param_2="10")", true},
        {"type 2 on another cell", R"(type="2" param_0="0" param_1="2" param_2="8")", false},
        {"type 5 on the cell", R"(type="5" param_0="0" param_1="2" param_2="10")", true},
        {"type 0 names no cell", R"(type="0" param_0="0" param_1="2" param_2="10")", false},
        {"type 4, the character on its path 0",
         R"(type="4" param_0="0" param_1="2" param_2="10" param_3="0" param_4="3")", true},
        {"type 4, any path", R"(type="4" param_0="0" param_1="2" param_2="10" param_3="-1" param_4="-1")", true},
        {"type 4, other paths", R"(type="4" param_0="0" param_1="2" param_2="10" param_3="2" param_4="3")", false},
        {"type 4, another character", R"(type="4" param_0="5" param_1="2" param_2="10" param_3="-1" param_4="-1")",
         false},
    };
    for (const Case& c : cases)
    {
        ChainFixture fixture;
        fixture.level_children = std::string(R"(<dialogs qty="0"><activates qty="1"><acti_0 dial_id="100" )") + c.rule +
                                 "/></activates></dialogs>";
        ChainDriver driver;
        game_field_chain* chain = driver.BuildChain(fixture);
        ASSERT_NE(chain, nullptr) << c.name;
        std::vector<std::string> rows(12, "222222");
        rows[kPlayerY][kPlayerX] = 'P';
        driver.LayOut(rows);
        ASSERT_EQ(chain->get_dialog_activations().size(), 1) << c.name;
        EXPECT_EQ(chain->player_on_rule_cell(), c.holds) << c.name;
    }
}

TEST_F(NpcTest, TurnsTheShorterWayAndSnapsWithinOneUnitsTurn)
{
    game_field_chain& chain = Board();
    ASSERT_FLOAT_EQ(chain.npc_angle_speed, 3.0f);
    const struct
    {
        const char* what;
        float from, to, dt;
        std::vector<float> angles;
    } cases[] = {
        {"350 to 10 through 360, which becomes 0", 350, 10, 1, {353, 356, 359, 0, 3, 6, 10}},
        {"10 to 350 down through 0, which becomes 360", 10, 350, 1, {7, 4, 1, 360, 357, 354, 350}},
        {"snaps below npc_angle_speed, not below dt x speed", 5, 7, 0.1f, {7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Player().npc_angle = c.from;
        Player().npc_target_angle = c.to;
        for (const float expected : c.angles)
        {
            Update(c.dt, true);
            EXPECT_NEAR(Player().npc_angle, expected, 0.001f);
        }
        EXPECT_EQ(chain.input_lock, 2) << "a turning player's character locks the pointer";
        chain.input_lock = 0;
    }
    // The overlay still fading in holds the turn.
    chain.path_alpha = 0.5f;
    Player().npc_angle = 100;
    Player().npc_target_angle = 200;
    Update(1, true);
    EXPECT_FLOAT_EQ(Player().npc_angle, 100);
}

TEST_F(NpcTest, MoreThanTwentyDegreesOffBlocksTheStep)
{
    game_field_chain& chain = Board();
    chain.npc_walk_speed = 0.05f;
    const struct
    {
        float angle;
        float level_after;
    } cases[] = {{25, 1.0f}, {23, 1.0f}, {22, 0.95f}, {10, 0.95f}, {0, 0.95f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("facing " + std::to_string(c.angle) + " degrees off");
        Player().npc_angle = c.angle;
        Player().npc_target_angle = 0;
        Player().effect_level = 1.0f;
        Player().move_len = 1.0f;
        Update(1, true);
        // A turn of 3 comes first, then the step runs only within 20 degrees.
        EXPECT_NEAR(Player().effect_level, c.level_after, 0.0001f);
    }
    // A zero-length step (carried over onto its own cell) is over at once.
    Player().npc_angle = 0;
    Player().effect_level = 1.0f;
    Player().move_len = 0.0f;
    Update(1, true);
    EXPECT_FLOAT_EQ(Player().effect_level, 0.0f);
}

TEST_F(NpcTest, WalkListTakesTheOpenStretchAndAProbeNeverSteps)
{
    game_field_chain& chain = Board();
    ASSERT_FLOAT_EQ(chain.fall_shift, 56.0f);
    const struct
    {
        float fall_y_of_third; // (2, 4): 0.75 x fall_shift is 42
        std::vector<int> walk; // next cell last
    } cases[] = {{42.0f, {2, 6, 2, 8}}, {42.5f, {2, 4, 2, 6, 2, 8}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("third cell's brick at " + std::to_string(c.fall_y_of_third));
        ClearPaths(Player());
        AddPath(Player(), {2, 10, 2, 8, 2, 6, 2, 4, 2, 2});
        Player().npc_path_index = 0;
        Player().path->count = 0;
        mDriver->Cell(2, 8).fall_y = 56;
        mDriver->Cell(2, 6).fall_y = 50;
        mDriver->Cell(2, 4).fall_y = c.fall_y_of_third;
        mDriver->Cell(2, 2).fall_y = 0;
        chain.removal_steps = 1;
        chain.input_lock = 0;
        Update(0.000001f, true);
        EXPECT_EQ(Pairs(*Player().path), c.walk);
        EXPECT_EQ(chain.input_lock, 0) << "a probe takes no step";
        int x = 0;
        int y = 0;
        ASSERT_TRUE(chain.find_npc_cell(0, &x, &y));
        EXPECT_EQ(x, kPlayerX);
        EXPECT_EQ(y, kPlayerY);
    }
    // Without a reason to look (no removal, recheck or hold) the list is left alone.
    chain.removal_steps = 0;
    chain.walk_hold = false;
    Player().path->count = 0;
    Update(0.000001f, true);
    EXPECT_EQ(Player().path->count, 0);
}

TEST_F(NpcTest, WalkerActsOnEveryObjectAroundAStanderOnTheFirst)
{
    game_field_chain& chain = Board();
    // Objects of kind 0 up (direction 0) and up right (direction 1) of the character.
    for (const auto& [x, y] : {std::pair{2, 8}, std::pair{2, 9}})
    {
        mDriver->Cell(x, y).kind = 0;
        mDriver->Cell(x, y).spec_item = 0;
    }
    const struct
    {
        const char* what;
        bool walking;
        int acted;
    } cases[] = {{"walking", true, 2}, {"standing", false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Player().npc_action_mode = 1;
        Player().npc_action_stages->count = 0;
        g_array_append(*Player().npc_action_stages, 0);
        g_array_append(*Player().npc_action_stages, 0);
        Player().npc_action_index = 0;
        Player().npc_stepping = 0;
        Player().npc_last_spec = -1;
        Player().path->count = 0;
        if (c.walking)
        {
            g_array_append(*Player().path, 1);
            g_array_append(*Player().path, 11);
        }
        Player().npc_anim = c.walking ? 2 : 0;
        mDriver->Cell(2, 8).destroy_pending = 0;
        mDriver->Cell(2, 9).destroy_pending = 0;
        chain.walk_hold = false;
        chain.removal_steps = 0;
        Update(1);
        EXPECT_EQ(Player().npc_action_index, c.acted);
        EXPECT_EQ(mDriver->Cell(2, 8).destroy_pending, 1) << "the first object in direction order";
        EXPECT_EQ(mDriver->Cell(2, 9).destroy_pending, c.acted == 2 ? 1 : 0);
        EXPECT_EQ(Player().npc_last_spec, 0);
        EXPECT_EQ(Player().npc_stepping, 1);
        EXPECT_TRUE(chain.walk_ordered);
    }
}

TEST_F(NpcTest, ActionStagesAndValidKindsDecideWhatACharacterTakes)
{
    game_field_chain& chain = Board();
    const int e = kPlayerX + chain.width * kPlayerY;
    Player().npc_action_mode = 1;
    Player().npc_action_stages->count = 0;
    g_array_append(*Player().npc_action_stages, 0);
    const struct
    {
        const char* what;
        int mode, index, spec;
        bool accepted;
    } cases[] = {
        {"mode 1, the current stage", 1, 0, 0, true},         {"mode 1 without stages left", 1, 1, 0, false},
        {"mode 1, index below 0", 1, -1, 0, false},           {"no such object kind", 1, 0, 1, false},
        {"other modes: the kind lists none", 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Player().npc_action_mode = c.mode;
        Player().npc_action_index = c.index;
        EXPECT_EQ(chain.npc_accepts_spec(e, c.spec, false), c.accepted);
    }
    g_array_append(*(*chain.npc_kinds)[0].valid_spec_ids, 0);
    Player().npc_action_mode = 0;
    EXPECT_TRUE(chain.npc_accepts_spec(e, 0, false)) << "listed in the kind's valid objects";
    EXPECT_FALSE(chain.npc_accepts_spec(-1, 0, false));
}

TEST_F(NpcTest, CarriedOverStepLengthInCellSteps)
{
    game_field_chain& chain = Board();
    chain.gui_establish_sx = 30;
    chain.gui_establish_sy = -20;
    // Whole pixels, as the old field hands the point over.
    Player().x = std::floor(Player().base_x);
    Player().y = std::floor(Player().base_y);
    const float half_column = chain.col_step * 0.5f;
    const float two_rows = chain.row_step * 2.0f;
    const struct
    {
        const char* what;
        float dx, dy, move_len;
    } cases[] = {
        {"onto its own cell: a zero step", 0, 0, 0},
        {"one half column across", half_column, 0, 1},
        {"two rows down, the larger part", half_column, 2 * two_rows, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int px = static_cast<int>(Player().x + c.dx + chain.gui_establish_sx);
        const int py = static_cast<int>(Player().y + c.dy + chain.gui_establish_sy);
        chain.carry_over_player_npc(px, py, 123.0f);
        EXPECT_NEAR(Player().move_len, c.move_len, 0.01f);
        EXPECT_FLOAT_EQ(Player().effect_level, 1.0f);
        EXPECT_FLOAT_EQ(Player().npc_angle, 123.0f) << "it keeps its old facing and turns from there";
    }
    int x = 0;
    int y = 0;
    EXPECT_TRUE(chain.get_npc_position(0, &x, &y));
    EXPECT_EQ(x, static_cast<int>(Player().x + Player().bounce_dx)) << "drawn at the old point";
    EXPECT_FALSE(chain.get_npc_position(5, &x, &y)) << "no such character kind";
    Player().kind = 2;
    EXPECT_FALSE(chain.get_npc_position(0, &x, &y)) << "no cell holds the character";
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(NpcTest, PathPiecesByTheTurnAtEachCell)
{
    game_field_chain& chain = Board();
    // The middle cell (2, 6) entered from direction a and left towards direction b.
    const struct
    {
        int a, b, piece;
        float angle;
    } cases[] = {
        {0, 3, 0, 0},   {3, 0, 0, -180}, {1, 4, 0, -60}, {0, 2, 2, 0},    {2, 0, 2, 0},
        {1, 3, 2, -60}, {4, 2, 2, -120}, {0, 1, 1, 0},   {5, 0, 1, -300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("from direction " + std::to_string(c.a) + " to " + std::to_string(c.b));
        int ax = 0, ay = 0, bx = 0, by = 0;
        chain_hex::step(c.a, 2, 6, ax, ay);
        chain_hex::step(c.b, 2, 6, bx, by);
        int_list* path = new_int_list();
        for (const int v : {ax, ay, 2, 6, bx, by})
            g_array_append(*path, v);
        chain.set_path_overlay(path);
        free_int_list(path);
        ASSERT_EQ(chain.path_cels.size(), 3u);
        EXPECT_EQ(chain.path_cels[1], c.piece);
        EXPECT_FLOAT_EQ(chain.path_angles[1], c.angle);
        EXPECT_EQ(chain.path_cels[0], 3);
        EXPECT_FLOAT_EQ(chain.path_angles[0], static_cast<float>(chain_hex::opposite(c.a)) * -60.0f);
        EXPECT_EQ(chain.path_cels[2], 3);
        EXPECT_FLOAT_EQ(chain.path_angles[2], static_cast<float>(chain_hex::opposite(c.b)) * -60.0f);
        EXPECT_FLOAT_EQ(chain.path_alpha, 0.0f);
        EXPECT_FLOAT_EQ(chain.old_path_alpha, 1.0f);
    }
    int_list* single = new_int_list();
    g_array_append(*single, 2);
    g_array_append(*single, 6);
    chain.set_path_overlay(single);
    free_int_list(single);
    EXPECT_EQ(chain.path_cels, std::vector<int>{0});
    EXPECT_EQ(chain.path_angles, std::vector<float>{0.0f});
    EXPECT_EQ(chain.old_path_cells.size(), 6u) << "the previous path fades out";
}

TEST_F(NpcTest, FullyShownPathLaunchesTheExitEffectAndSound114Once)
{
    game_field_chain& chain = Board();
    mDriver->host.collections.insert("exit.col");
    chain.exit_point_ps = mDriver->host.find_particle_collection("exit.col");
    chain.predef_path_alpha_speed = 0.02f;
    int_list* path = new_int_list();
    for (const int v : {2, 10, 2, 8, 2, 6})
        g_array_append(*path, v);
    chain.set_path_overlay(path);
    free_int_list(path);

    // Not while a tutorial that does not hold the game is on screen.
    mDriver->host.fades[25] = 1.0f;
    chain.update_path_overlay(10.0f);
    EXPECT_FLOAT_EQ(chain.path_alpha, 0.0f);
    mDriver->host.fades[25] = 0.0f;

    for (int i = 0; i < 120; ++i)
        chain.update_path_overlay(1.0f);
    EXPECT_FLOAT_EQ(chain.path_alpha, 1.0f);
    EXPECT_FLOAT_EQ(chain.old_path_alpha, 0.0f);
    EXPECT_EQ(Calls("play 114"), 1);
    const std::string at_end = "collection " + std::to_string(static_cast<int>(chain.cell_centre_x(2, 6))) + "," +
                               std::to_string(static_cast<int>(chain.cell_centre_y(6)));
    EXPECT_EQ(Calls(at_end), 1);
}

TEST_F(NpcTest, MarksRunAfterNineTenthsShownOncePerDelayWithParametersByIndex)
{
    game_field_chain& chain = Board();
    mDriver->host.collections.insert("marks.col");
    chain.target_fx_ps = mDriver->host.find_particle_collection("marks.col");
    chain.target_fx_delay = 20.0f;
    chain.spec_fx_activate_delay = 100;
    AddPath(Player(), {2, 10, 2, 8, 2, 6, 2, 4});
    int_list* path = (*Player().npc_paths)[0];
    chain.set_path_overlay(path);

    chain.path_alpha = 0.89f;
    chain.target_hint_time = 0;
    for (int i = 0; i < 300; ++i, mDriver->host.clock += 1.0f)
        chain.update_target_hints();
    EXPECT_EQ(Calls("play 103"), 0) << "below 0.9 shown the marks wait";

    chain.path_alpha = 1.0f;
    for (int i = 0; i < 250; ++i, mDriver->host.clock += 1.0f)
        chain.update_target_hints();
    EXPECT_EQ(Calls("play 103"), 2) << "a pass at most once per spec_fx_activate_delay";

    // One pass: three cells ahead, delays -0.02, 0 and 0.02 s, angle 90 + 90 (straight up the screen).
    mDriver->host.calls.clear();
    EXPECT_FLOAT_EQ(chain.mark_path_targets(), 2.0f);
    for (const char* call : {"param 0.0.0 -0.020000000", "param 1.0.0 -0.020000000", "param 0.0.0 0.000000000",
                             "param 0.0.0 0.020000000", "param 1.3.0 180.000000000", "param 1.3.1 180.000000000"})
        EXPECT_GE(Calls(call), 1) << call;
    EXPECT_EQ(Calls("sound param 103.2 20.000000"), 1);
    EXPECT_EQ(Calls("play 103"), 1);

    mDriver->host.collection_systems = 1;
    EXPECT_FLOAT_EQ(chain.mark_path_targets(), 0.0f) << "a mark needs two systems";
}

TEST_F(NpcTest, ObjectNextToThePathPulsesWithFourSprites)
{
    game_field_chain& chain = Board();
    // The field releases its kinds' pictures: it gets a reference of its own.
    (*chain.spec_kinds)[0].image = mDriver->host.res->get("chain_under.png");
    AddPath(Player(), {2, 10, 2, 8, 2, 6});
    chain.set_path_overlay((*Player().npc_paths)[0]);
    brick_cm& object = mDriver->Cell(2, 7); // next to (2, 8) on the path
    object.kind = 0;
    object.spec_item = 0;
    object.angle = 30.0f;
    const float now = mDriver->host.clock;
    chain.show_target_object(2 + chain.width * 7, 10.0f);
    ASSERT_EQ(chain.count_flying_sprites(), 4);
    const struct
    {
        float start_scale, end_scale, start_alpha, end_alpha;
        int duration, delay;
    } sprites[] = {{1, 1, 0, 0.66f, 40, 10},
                   {1, 1, 0.66f, 0.9f, 20, 50},
                   {1, 1.05f, 0.9f, 1, 20, 70},
                   {1.05f, 1.5f, 1, 0, 95, 90}};
    auto it = chain.get_flying_sprites().begin();
    for (const auto& s : sprites)
    {
        SCOPED_TRACE("sprite of duration " + std::to_string(s.duration));
        EXPECT_FLOAT_EQ(it->start_scale, s.start_scale);
        EXPECT_FLOAT_EQ(it->end_scale, s.end_scale);
        EXPECT_FLOAT_EQ(it->start_alpha, s.start_alpha);
        EXPECT_FLOAT_EQ(it->end_alpha, s.end_alpha);
        EXPECT_EQ(it->duration, s.duration);
        EXPECT_EQ(it->start_time, static_cast<int>(now) + s.delay);
        EXPECT_TRUE(it->additive);
        EXPECT_TRUE(it->hide_until_moving);
        EXPECT_FLOAT_EQ(it->angle, 30.0f);
        ++it;
    }
    EXPECT_EQ(object.spec_fx_time, static_cast<int>(now + 70.0f));
    EXPECT_EQ(Calls("sound param 100.0 100.000000"), 1);
    EXPECT_EQ(Calls("play 100"), 1);

    // An object away from the path stays still.
    mDriver->Cell(5, 2).kind = 0;
    mDriver->Cell(5, 2).spec_item = 0;
    chain.show_target_object(5 + chain.width * 2, 0.0f);
    EXPECT_EQ(chain.count_flying_sprites(), 4);
}

TEST_F(NpcTest, TheCastStopsTheWalkingLoop)
{
    game_field_chain& chain = Board();
    Player().npc_anim = 0;
    // The walking loop starts with a walk.
    Player().path->count = 0;
    g_array_append(*Player().path, 2);
    g_array_append(*Player().path, 8);
    Update(1, true);
    ASSERT_NE(chain.get_walk_sound(), -1);
    chain.player_npc_cast();
    EXPECT_EQ(Player().npc_anim, 3);
    EXPECT_EQ(chain.get_walk_sound(), -1);
    EXPECT_EQ(Calls("stop sound 1"), 1);
}

// A level's dialogs without windows (each plays its sound when activated), and a special animation of the
// player's character that starts with dialog 300, turns it to 90 degrees and opens dialog 301 when done.
ChainFixture SpecialAnimationLevel()
{
    ChainFixture fixture;
    fixture.level_children =
        "<dialogs qty=\"4\">"
        "<dial_0 id=\"300\" next_dialog_id=\"-1\" autoskip=\"1\" activate_sound=\"160\"/>"
        "<dial_1 id=\"301\" next_dialog_id=\"-1\" autoskip=\"1\" activate_sound=\"161\"/>"
        "<dial_2 id=\"302\" next_dialog_id=\"-1\" autoskip=\"1\" dont_rotate_npc_after=\"1\"/>"
        "<dial_3 id=\"303\" next_dialog_id=\"-1\" autoskip=\"1\"/></dialogs>"
        "<npc qty=\"1\"><npc_0 id=\"0\" x=\"2\" y=\"10\"><spec_anim qty=\"1\"><sa_0 image=\"chain_under.png\" "
        "angle=\"90\" act_type=\"0\" act_param_0=\"300\" act_dialog_after=\"301\"/></spec_anim></npc_0></npc>";
    return fixture;
}

// The special animation waits for its dialog, the HUD in place and the tutorial window gone; it turns the
// character, plays once, and then opens its follow-up dialog; it never plays again in the level.
TEST_F(NpcTest, SpecialAnimationRunsAfterItsDialogAndOpensTheNext)
{
    game_field_chain& chain = Board(SpecialAnimationLevel());
    npc_info_cm& kind = (*chain.npc_kinds)[0];
    ASSERT_EQ(kind.spec_anims->count, 1);
    const npc_spec_animation_cm& animation = (*kind.spec_anims)[0];
    ASSERT_NE(animation.image, nullptr);
    // One cel a tenth of a unit: the animation plays in 10 units.
    animation.image->value.animation->set_mode(2);
    animation.image->value.animation->set_speed(0.1f);
    Player().npc_angle = 0.0f;
    Player().npc_target_angle = 0.0f;
    Player().npc_anim = 0;
    chain.core_whirlwind_switch_charge = 100;
    chain.progress_charge = 150;
    mDriver->host.clock = 1000.0f;

    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 0) << "no dialog shown yet";
    chain.activate_dialog(303, -8192, -8192);
    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 0) << "another dialog";
    chain.activate_dialog(300, -8192, -8192);
    chain.set_hud_offset(0, -768);
    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 0) << "the HUD is not in place";
    chain.set_hud_offset(0, 0);
    mDriver->host.fades[25] = 0.5f;
    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 0) << "a tutorial window shows";
    mDriver->host.fades[25] = 0.0f;

    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 4) << "it starts with its dialog";
    EXPECT_EQ(kind.spec_anim_index, 0);
    EXPECT_EQ(chain.progress_charge, 98) << "the whirlwind waits for the animation";
    EXPECT_FALSE(chain.npc_spec_anim_running);

    // Running: the character turns to the animation's angle, and the animation starts over until it has.
    mDriver->host.calls.clear();
    mDriver->host.clock = 1020.0f;
    chain.update_npc_actions();
    EXPECT_TRUE(chain.npc_spec_anim_running);
    EXPECT_FLOAT_EQ(Player().npc_target_angle, 90.0f);
    EXPECT_EQ(Player().npc_anim, 4);
    Player().npc_angle = 90.0f;
    mDriver->host.clock = 1025.0f;
    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 4) << "half played";
    EXPECT_EQ(Calls("play 161"), 0);

    mDriver->host.clock = 1031.0f;
    chain.update_npc_actions();
    EXPECT_EQ(Player().npc_anim, 0) << "played out";
    EXPECT_EQ(Calls("play 161"), 1) << "its follow-up dialog";
    EXPECT_EQ(chain.get_dialogs()[chain.get_current_dialog()].id, 301);

    chain.activate_dialog(300, -8192, -8192);
    for (int i = 0; i < 5; ++i)
    {
        mDriver->host.clock += 20.0f;
        chain.update_npc_actions();
    }
    EXPECT_EQ(Player().npc_anim, 0) << "once a level";
    EXPECT_FALSE(chain.npc_spec_anim_running);
}

// A closed dialog turns the character to the next cell of its shown path, unless the dialog keeps its facing.
TEST_F(NpcTest, ClosedDialogTurnsTheCharacterAlongItsPathUnlessItKeepsTheFacing)
{
    game_field_chain& chain = Board(SpecialAnimationLevel());
    int_list* path = new_int_list();
    for (const int v : {2, 10, 2, 8, 2, 6})
        g_array_append(*path, v);
    chain.set_path_overlay(path);
    const float up = chain.facing_angle(kPlayerX + chain.width * kPlayerY, 2 + chain.width * 8);
    const struct
    {
        int dialog;
        float turned;
    } cases[] = {{302, -1.0f}, {303, up}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("dialog " + std::to_string(c.dialog));
        Player().npc_target_angle = -1.0f;
        chain.activate_dialog(c.dialog, -8192, -8192);
        chain.on_dialog_closed();
        EXPECT_FLOAT_EQ(Player().npc_target_angle, c.turned);
    }
    free_int_list(path);
}

// The victory from the open exit to the screen, with the board's own steps left out: the test puts the
// character where the walk would have brought it.
class VictoryTest : public NpcTest
{
protected:
    game_field_chain& Level(const std::string& attributes = "")
    {
        ChainFixture fixture;
        fixture.root_attributes =
            "m_next_level=\"content/level/level_001.xml\" m_perc_start=\"0.25\" m_perc_end=\"0.5\" " + attributes;
        game_field_chain& chain = Board(fixture);
        AddPath(Player(), {2, 10, 2, 8, 2, 6});
        chain.exit_spec = 0;
        chain.exit_x = 2;
        chain.exit_y = 6;
        mDriver->Cell(2, 6).kind = 0;
        mDriver->Cell(2, 6).spec_item = 0;
        mDriver->host.players = true;
        mDriver->host.player_score = 500;
        mDriver->host.levels = {"chain_other.xml", "chain_level.xml"};
        return chain;
    }
    // The character arrives on the exit cell.
    void Arrive()
    {
        brick_cm& exit = mDriver->Cell(2, 6);
        exit.kind = 1;
        exit.npc = 0;
        exit.effect_level = 0.0f;
        mDriver->Cell(kPlayerX, kPlayerY).kind = 2;
        mDriver->Cell(kPlayerX, kPlayerY).npc = -1;
    }
    [[nodiscard]] const std::vector<std::string>& AllCalls() const { return mDriver->host.calls; }
    [[nodiscard]] std::size_t Index(const std::string& call) const
    {
        const auto& calls = mDriver->host.calls;
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }
};

TEST_F(VictoryTest, ExitOpensOnTheLastPathOnceTheObjectsAreGone)
{
    game_field_chain& chain = Level();
    g_array_append(*chain.spec_counts, 1);
    Player().npc_action_mode = 1;
    AddPath(Player(), {2, 6});
    chain.check_victory();
    EXPECT_FALSE(chain.exit_open) << "an object is left";
    chain.spec_counts->data[0] = 0;
    chain.check_victory();
    EXPECT_FALSE(chain.exit_open) << "not on the last path";
    Player().npc_path_index = 1;
    chain.check_victory();
    EXPECT_TRUE(chain.exit_open);
    EXPECT_EQ(Pairs(*Player().npc_action_stages), std::vector<int>{0}) << "the exit is the only goal";
    EXPECT_FALSE(chain.victory_started) << "the character has not arrived";
}

TEST_F(VictoryTest, ArrivalClosesTheLevelAfterTheLastSpriteAndMessage)
{
    game_field_chain& chain = Level();
    mDriver->host.group = 1;
    chain.add_score(120, true, 2);
    chain.check_victory();
    ASSERT_TRUE(chain.exit_open);
    Arrive();
    chain.start_flying_sprite(mPicture, 10, 10, 1, 1, 1, 1, 5, 0, 0, false, false);
    mDriver->host.jumpouts_shown = true;
    chain.check_victory();
    EXPECT_TRUE(chain.victory_started);
    EXPECT_EQ(Calls("jumpout 0 replace"), 1);
    EXPECT_EQ(Calls("save players"), 0) << "a sprite and a message are still under way";

    mDriver->host.clock += 10.0f;
    chain.update_flying_sprites(1.0f);
    chain.check_victory();
    EXPECT_EQ(Calls("save players"), 0) << "the message is still shown";

    mDriver->host.jumpouts_shown = false;
    chain.check_victory();
    const std::size_t record = Index("record content/level/level_001.xml 120 1");
    const std::size_t save = Index("save players");
    ASSERT_LT(record, AllCalls().size());
    EXPECT_LT(record, save) << "the win is written, then saved";
    EXPECT_LT(save, Index("show 7"));
    EXPECT_EQ(Calls("enter 7"), 1);
    EXPECT_EQ(Calls("counter 0.250000 0.500000"), 1);
    EXPECT_EQ(Calls("play 175"), 1);
    EXPECT_EQ(Calls("victory"), 1);
    EXPECT_EQ(Calls("show 21"), 0);
    EXPECT_EQ(mDriver->host.player_score, 620);
}

TEST_F(VictoryTest, LastLevelShowsGroup21Silently)
{
    game_field_chain& chain = Level("m_last_level=\"1\"");
    chain.check_victory();
    Arrive();
    chain.check_victory();
    EXPECT_EQ(Calls("show 21"), 1);
    EXPECT_EQ(Calls("enter 21"), 1);
    EXPECT_EQ(Calls("hide 1"), 1);
    EXPECT_EQ(Calls("show 7"), 0);
    EXPECT_EQ(Calls("play 175"), 0);
    EXPECT_EQ(Calls("counter 0.250000 0.500000"), 0);
    EXPECT_EQ(Calls("save players"), 1);
}

TEST_F(VictoryTest, AutoplayFinishesWithoutTouchingTheRecord)
{
    game_field_chain& chain = Level();
    chain.autoplay = true;
    chain.check_victory();
    Arrive();
    chain.check_victory();
    EXPECT_TRUE(chain.is_level_finished());
    EXPECT_EQ(Calls("jumpout 0 replace"), 0);
    // Nothing of the record changed, so nothing is saved here: the players are saved once as the field goes at
    // the switch to the next level (a second save a few milliseconds later would only write the same bytes).
    EXPECT_EQ(Calls("save players"), 0);
    EXPECT_EQ(Calls("record content/level/level_001.xml 0 1"), 0);
    EXPECT_EQ(mDriver->host.player_score, 500);
    EXPECT_EQ(Calls("show 7"), 0);
}

TEST_F(VictoryTest, CompletedFlagOnlyForAKnownLevel)
{
    game_field_chain& chain = Level();
    mDriver->host.levels = {"chain_other.xml"};
    chain.check_victory();
    Arrive();
    chain.check_victory();
    EXPECT_EQ(Calls("record content/level/level_001.xml 0 -1"), 1);
}

// A player who wins a small level the way the first level is played: the character stands at the foot of a
// column and its one path runs up to the exit; each chain the player drags is a straight line of three like
// bricks through the first brick ahead of the character, which then walks into the opened cells.
TEST_F(VictoryTest, BotDragsChainsAheadOfTheCharacterUntilItStandsOnTheExit)
{
    game_field_chain& chain = Level();
    chain.exit_y = 4;
    mDriver->Cell(2, 6).kind = 2;
    mDriver->Cell(2, 6).spec_item = -1;
    mDriver->Cell(2, 4).kind = 0;
    mDriver->Cell(2, 4).spec_item = 0;
    ClearPaths(Player());
    AddPath(Player(), {2, 10, 2, 8, 2, 6, 2, 4});
    Player().npc_action_mode = 1;
    chain.set_path_overlay((*Player().npc_paths)[0]);
    chain.path_alpha = 1.0f;
    chain.old_path_alpha = 0.0f;
    for (int k = 2; k < chain.brick_kinds->count; ++k)
        (*chain.brick_kinds)[k].image = mDriver->host.res->get("chain_under.png");
    mDriver->host.calls.clear();

    // One cycle of the game screen: the field's update, then its victory check.
    auto cycle = [&]
    {
        mDriver->Step(1);
        chain.check_victory();
    };
    // The first cell of the path ahead of the character that still holds a brick; false when none.
    auto brick_ahead = [&](int& bx, int& by)
    {
        int x = 0;
        int y = 0;
        if (!chain.find_npc_cell(0, &x, &y))
            return false;
        const std::vector<std::pair<int, int>> path = {{2, 10}, {2, 8}, {2, 6}, {2, 4}};
        bool past = false;
        for (const auto& [px, py] : path)
        {
            if (past && mDriver->Cell(px, py).kind >= 2)
            {
                bx = px;
                by = py;
                return true;
            }
            past = past || (px == x && py == y);
        }
        return false;
    };

    int chains = 0;
    for (int round = 0; round < 6 && !chain.victory_started; ++round)
    {
        mDriver->RunUntil(
            [&]
            {
                chain.check_victory();
                return mDriver->AtRest() || chain.victory_started;
            },
            2000);
        int bx = 0;
        int by = 0;
        if (chain.victory_started || !brick_ahead(bx, by))
            break;
        // A straight line of three through the brick: down-left and up-right of it made like it.
        int ax = 0, ay = 0, cx = 0, cy = 0;
        chain_hex::step(4, bx, by, ax, ay);
        chain_hex::step(1, bx, by, cx, cy);
        mDriver->Cell(ax, ay).kind = mDriver->Cell(bx, by).kind;
        mDriver->Cell(cx, cy).kind = mDriver->Cell(bx, by).kind;
        mDriver->Drag({{ax, ay}, {bx, by}, {cx, cy}});
        ++chains;
        for (int i = 0; i < 400 && !chain.victory_started; ++i)
            cycle();
    }
    for (int i = 0; i < 3000 && !chain.victory_started; ++i)
        cycle();
    ASSERT_TRUE(chain.victory_started) << "after " << chains << " chains:\n" << mDriver->Board();
    EXPECT_EQ(chains, 2) << "one chain for each brick between the character and the exit";
    int x = 0;
    int y = 0;
    ASSERT_TRUE(chain.find_npc_cell(0, &x, &y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4) << "the character stands on the exit";
    EXPECT_GE(Calls("jumpout 0 replace"), 1);
    EXPECT_GE(Calls("play 117"), 1) << "the forced wave empties the board";
    EXPECT_GE(Calls("play " + std::to_string(chain.get_npc_move_sound_id()) + " loop"), 1)
        << "the walking loop plays while the character walks";

    // The forced wave flies the board's bricks out, and the closing waits until the last of them is gone.
    const int flying = chain.count_flying_sprites();
    EXPECT_GE(flying, 50) << "the bricks of the board fly out";
    int waited = 0;
    for (; chain.count_flying_sprites() > 0 && waited < 3000; ++waited)
    {
        EXPECT_EQ(Calls("save players"), 0) << "the level closed under flying bricks";
        cycle();
    }
    EXPECT_GE(waited, chain.refill_brick_time);
    for (int i = 0; i < 3000 && Calls("victory") == 0; ++i)
        cycle();
    EXPECT_EQ(chain.count_flying_sprites(), 0);
    EXPECT_LT(Index("jumpout 0 replace"), Index("save players"));
    EXPECT_LT(Index("save players"), Index("show 7"));
    EXPECT_EQ(Calls("record content/level/level_001.xml " + std::to_string(chain.get_level_score()) + " 1"), 1);
    EXPECT_GT(chain.get_level_score(), 0);
    EXPECT_EQ(Calls("play 175"), 1);
}
