// The bonuses' board effects on seeded boards: the ring blast and the whirlwind, the hammer, the Greed vortex,
// meteors, the jump along the path and the group bonus; then the long chains: the glow's preview and its
// loops, the praise message by plain bricks and the ultimate chain along character 0's path. The last case
// runs every effect over a real particle manager and checks that each one gives back what it launched.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "engine/file_system.hpp"
#include "game/chain/chain_hex.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The player's cell on every board this file builds. Board lays rows of six cells, so column 2
// always exists, but row 16 exists only when the height is over 16: Board(12) has no character.
// The tests treat the cell straight above as two rows up, so they step by 2 in y.
constexpr int kPlayerX = 2;
constexpr int kPlayerY = 16;

class BonusFxTest : public ChainDriverFixture
{
protected:
    // A board of kind-2 bricks with the player's character at (2, 16) when the board reaches that far.
    game_field_chain& Board(int height = 32, const std::string& level_children = "")
    {
        // ChainFixture carries the height and any extra level markup, such as the dialog rule the
        // jump test passes. EXPECT_NE stands here because gtest's ASSERT macros return void and
        // cannot be used in a function that returns a reference.
        ChainFixture fixture;
        fixture.height = height;
        fixture.level_children = level_children;
        game_field_chain* chain = mDriver->BuildChain(fixture);
        EXPECT_NE(chain, nullptr);
        // One string per row and one character per column: '2' lays a brick of kind 2 and 'P' the
        // player's character, which the tests later find as kind 1 on that cell.
        std::vector<std::string> rows(static_cast<std::size_t>(height), "222222");
        if (kPlayerY < height)
            rows[kPlayerY][kPlayerX] = 'P';
        mDriver->LayOut(rows);
        chain->path_alpha = 1.0f;
        // The recorded host calls are cleared after the lay-out, so Calls and Sound count only
        // what the test itself triggers.
        mDriver->host.calls.clear();
        return *chain;
    }
    // Appends a bonus of the given type and parameters to the field's table, creating the table on
    // first use, and returns its index for fire_bonus and deliver_bonus. The first call on a fresh
    // table returns 0, and every call adds a new entry, even for a type already present.
    int AddBonus(int type, int p0 = 0, int p1 = 0, int p2 = 0)
    {
        game_field_chain& c = mDriver->chain();
        if (c.bonuses == nullptr)
            c.bonuses = new_table<bonus_cm>();
        bonus_cm bonus;
        bonus.type = type;
        bonus.param_0 = p0;
        bonus.param_1 = p1;
        bonus.param_2 = p2;
        g_array_append(*c.bonuses, bonus);
        return c.bonuses->count - 1;
    }
    brick_cm& Cell(int x, int y) { return mDriver->Cell(x, y); }
    // Row-major index into the cell array: on the six-column boards here, (4, 6) is 4 + 6 x 6 =
    // 40.
    int Index(int x, int y) const { return x + mDriver->chain().width * y; }
    // Character 0's current path (x, y pairs), also shown as the path overlay.
    void SetPath(const std::vector<int>& pairs)
    {
        // The path goes on the player's cell as a flat list x0, y0, x1, y1, and so on.
        // npc_path_index is set to the entry just appended, so it becomes the current path even
        // when earlier paths are stored.
        brick_cm& npc = Cell(kPlayerX, kPlayerY);
        int_list* path = new_int_list();
        for (const int v : pairs)
            g_array_append(*path, v);
        g_array_append(*npc.npc_paths, path);
        npc.npc_path_index = npc.npc_paths->count - 1;
        mDriver->chain().path_cells = pairs;
    }
    // Sound counts how often the host played the given id; Calls counts host calls whose text
    // equals the given string exactly.
    [[nodiscard]] int Sound(int id) const { return mDriver->host.SoundCount(id); }
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }
};

// ---- Ring blast and whirlwind -------------------------------------------------------------------------------

struct RingCase
{
    // Passed as the bonus's param_1; last_hit is the farthest ring the test expects to be marked,
    // each ring two rows further from the player.
    int rings;
    int last_hit; // straight up from the player, in cells; 0 none
};

TEST_F(BonusFxTest, RingBlastStopsAfterSixWavesAndShowsThePictureOnlyForOneOrTwoRings)
{
    // Ten rings still stop after six waves, so rows 4 and 28 are the last ones marked; the smaller
    // cases mark exactly the rings they fire. Board() builds a fresh board for each case.
    for (const RingCase& ring : {RingCase{10, 6}, RingCase{2, 2}, RingCase{1, 1}, RingCase{0, 0}})
    {
        SCOPED_TRACE(ring.rings);
        game_field_chain& c = Board();
        // A picture prototype for kind 2, so that the whirlwind picture shows what it launches.
        c.brick_kinds->data[2].whirlwind_system = mDriver->host.Slot(10);
        mDriver->host.launches.clear();
        // Type 8, with param_1 the ring count and param_2 = 7, which the test then expects as each
        // hit cell's delay.
        const int bonus = AddBonus(8, 0, ring.rings, 7);
        c.fire_bonus(bonus);
        // Eight steps look two rings past the six-wave limit, so cells that must stay untouched
        // are checked as well.
        for (int step = 1; step <= 8; ++step)
        {
            const brick_cm& up = Cell(kPlayerX, kPlayerY - 2 * step);
            const brick_cm& down = Cell(kPlayerX, kPlayerY + 2 * step);
            const bool hit = step <= ring.last_hit;
            EXPECT_EQ(up.destroy_pending != 0, hit) << step;
            EXPECT_EQ(down.destroy_pending != 0, hit) << step;
            if (hit)
            {
                EXPECT_EQ(up.by_bonus, 1);
                EXPECT_EQ(up.no_explosion, 1);
                EXPECT_FLOAT_EQ(up.delay, 7.0f);
            }
        }
        // The blast leaves the player's cell alone: it still holds the character, kind 1.
        EXPECT_EQ(Cell(kPlayerX, kPlayerY).kind, 1);
        // The picture: one copy a ring cell for type 1, and the second ring for type 2; nothing else.
        const std::size_t copies = ring.rings == 1 ? 6 : ring.rings == 2 ? 18 : 0;
        EXPECT_EQ(mDriver->host.launches.size(), copies);
    }
}

// Direction 1 from the player is marked partly disabled. A one-ring type-8 blast spares it while
// still marking the cell straight up. The whirlwind with radius 2 then takes it and reaches y - 4
// but not y - 6, plays sound 219 once and launches its collection at the point set below.
TEST_F(BonusFxTest, WhirlwindTakesPartlyDisabledCellsThatTheRingBonusSpares)
{
    game_field_chain& c = Board();
    int nx = 0;
    int ny = 0;
    ASSERT_TRUE(c.get_neighbour(1, kPlayerX, kPlayerY, &nx, &ny, false));
    Cell(nx, ny).partly_disabled = 1;
    c.fire_bonus(AddBonus(8, 0, 1, 0));
    EXPECT_EQ(Cell(nx, ny).destroy_pending, 0);
    EXPECT_EQ(Cell(kPlayerX, kPlayerY - 2).destroy_pending, 1);

    // Registering the name lets the recording host's find_particle_collection hand back a
    // collection for it.
    mDriver->host.collections.insert("core.col");
    c.core_whirlwind_pscol = mDriver->host.find_particle_collection("core.col");
    c.core_whirlwind_pscol_x = 512;
    c.core_whirlwind_pscol_y = 300;
    c.core_whirlwind_radius = 2;
    c.fire_whirlwind();
    EXPECT_EQ(Cell(nx, ny).destroy_pending, 1);
    EXPECT_EQ(Cell(kPlayerX, kPlayerY - 4).destroy_pending, 1);
    EXPECT_EQ(Cell(kPlayerX, kPlayerY - 6).destroy_pending, 0);
    EXPECT_EQ(Sound(219), 1);
    EXPECT_EQ(Calls("collection 512,300"), 1);
}

TEST_F(BonusFxTest, WhirlwindPictureSetsOrbitSpinAndTintOfEachCopy)
{
    game_field_chain& c = Board();
    c.brick_kinds->data[2].whirlwind_system = mDriver->host.Slot(10);
    // The orbit's end is expected at its start less this full angle: -450 - 720 = -1170, as
    // checked below.
    c.spec_fx_whirlwind_full_angle = 720.0f;
    // Only the cell straight up (place 0, angle 360) qualifies.
    for (int d = 1; d < 6; ++d)
    {
        int nx = 0;
        int ny = 0;
        ASSERT_TRUE(c.get_neighbour(d, kPlayerX, kPlayerY, &nx, &ny, false));
        Cell(nx, ny).stone = 1;
    }
    Cell(kPlayerX, kPlayerY - 2).angle = 30.0f;
    mDriver->host.launches.clear();
    // A blast of radius 1 around the player: of the six neighbours only the one that is not a
    // stone launches a copy. That single launch is expected at the player's cell centre, truncated
    // to whole pixels.
    c.blast_area(Index(kPlayerX, kPlayerY), 1, false);
    ASSERT_EQ(mDriver->host.launches.size(), 1u);
    const auto [cx, cy] = mDriver->Centre(kPlayerX, kPlayerY);
    EXPECT_EQ(mDriver->host.launches[0],
              std::to_string(static_cast<int>(cx)) + "," + std::to_string(static_cast<int>(cy)));
    const std::vector<std::string>& p = mDriver->host.parameters;
    const auto has = [&](const std::string& entry) { return std::find(p.begin(), p.end(), entry) != p.end(); };
    EXPECT_TRUE(has("5.0=-450.000000000"));
    EXPECT_TRUE(has("5.1=-1170.000000000"));
    EXPECT_TRUE(has("5.2=56.000000000")); // two half rows of 28 pixels
    EXPECT_TRUE(has("6.5=255"));
    EXPECT_TRUE(has("6.9=255"));
    // The pointer (0, 100) turned by 450 degrees points along -x or +x; either way the spin is the cell's
    // angle and that direction plus 270, negated.
    bool spin = false;
    // Only the presence of a spin parameter is checked, because its value depends on which way the
    // turned pointer ends up.
    for (const std::string& entry : p)
        spin = spin || entry.rfind("4.0=", 0) == 0;
    EXPECT_TRUE(spin);
}

// ---- Hammer, bonus brick, new board -----------------------------------------------------------------------

TEST_F(BonusFxTest, HammerBreaksAStoneWithItsSoundAndAShake)
{
    game_field_chain& c = Board();
    Cell(4, 6).stone = 1;
    Cell(4, 6).chain_lock = 2;
    // The shake count is read first, so the check below sees exactly one more shake.
    const int shakes = mDriver->host.shakes;
    // Type 10 is the hammer. On a stone with a chain lock of 2 it clears both and marks the cell
    // for destruction by bonus.
    ASSERT_TRUE(c.deliver_bonus(AddBonus(10), Index(4, 6)));
    EXPECT_EQ(Cell(4, 6).stone, 0);
    EXPECT_EQ(Cell(4, 6).chain_lock, 0);
    EXPECT_EQ(Cell(4, 6).destroy_pending, 1);
    EXPECT_EQ(Cell(4, 6).by_bonus, 1);
    EXPECT_EQ(Sound(113), 1);
    EXPECT_EQ(mDriver->host.shakes, shakes + 1);
    // After the board settles, the cell is refilled with some brick of kind 2 or above that is no
    // longer a stone.
    ASSERT_TRUE(mDriver->Settle());
    EXPECT_GE(Cell(4, 6).kind, 2);
    EXPECT_EQ(Cell(4, 6).stone, 0);
}

TEST_F(BonusFxTest, StonesRefuseEveryDeliveryButTheHammer)
{
    game_field_chain& c = Board();
    Cell(4, 6).stone = 1;
    // Types 7, 14 and 15 are each refused on the stone; each AddBonus adds a new table entry. None
    // of them leaves a pending destroy or bonus mark.
    for (const int type : {7, 14, 15})
        EXPECT_FALSE(c.deliver_bonus(AddBonus(type), Index(4, 6))) << type;
    EXPECT_EQ(Cell(4, 6).destroy_pending, 0);
    EXPECT_EQ(Cell(4, 6).bonus_pending, 0);
}

TEST_F(BonusFxTest, BonusBrickWaitsForTheBonusUpdateAndNewBoardRaisesNoMoves)
{
    game_field_chain& c = Board();
    Cell(3, 4).chain_lock = 1;
    // Type 7 with param_0 = 5. Delivering it turns the locked cell into a pending bonus brick that
    // points at this bonus index, drops the lock and destroys nothing.
    const int bonus = AddBonus(7, 5);
    ASSERT_TRUE(c.deliver_bonus(bonus, Index(3, 4)));
    EXPECT_EQ(Cell(3, 4).bonus_pending, 1);
    EXPECT_EQ(Cell(3, 4).pending_bonus, bonus);
    EXPECT_EQ(Cell(3, 4).chain_lock, 0);
    EXPECT_EQ(Cell(3, 4).destroy_pending, 0);

    EXPECT_FALSE(c.no_moves);
    // Firing type 11 raises no_moves on the field.
    c.fire_bonus(AddBonus(11));
    EXPECT_TRUE(c.no_moves);
}

// ---- Greed --------------------------------------------------------------------------------------------------

TEST_F(BonusFxTest, GreedTakesEveryBrickOfTheKindAndScoresEachOnArrival)
{
    // Height 12 is below the player's row, so this board has no character in the way.
    game_field_chain& c = Board(12);
    const std::vector<std::pair<int, int>> threes = {{0, 0}, {5, 3}, {1, 7}, {3, 11}};
    for (const auto& [x, y] : threes)
        Cell(x, y).kind = 3;
    Cell(4, 4).kind = 3;
    Cell(4, 4).stone = 1; // stones stay
    c.greed_speed = 0.0f;
    c.greed_accel = 2.0f;
    c.greed_brick_speed = 1.0f;
    c.greed_brick_dissappear_distance = 100.0f;
    c.greed_scale_start = 0.5f;
    c.greed_scale_step = 0.2f;
    // The pointer sits at the centre of the 1024 x 768 screen.
    c.mouse_x = 512.0f;
    c.mouse_y = 384.0f;
    const int bonus = AddBonus(14);
    // The bonus needs image_2: the next test shows Greed refused without it.
    c.bonuses->data[bonus].image_2 = mDriver->host.res->get("chain_under.png");
    ASSERT_TRUE(c.deliver_bonus(bonus, Index(5, 3)));
    EXPECT_TRUE(c.greed_active);
    EXPECT_EQ(Sound(125), 1);
    // Four of the five kind-3 bricks are taken; the stone at (4, 4) is not.
    EXPECT_EQ(c.greed_bricks.size(), static_cast<std::int64_t>(threes.size()));
    for (const auto& [x, y] : threes)
    {
        EXPECT_EQ(Cell(x, y).destroy_pending, 1);
        EXPECT_EQ(Cell(x, y).no_score, 1);
        EXPECT_EQ(Cell(x, y).no_explosion, 1);
    }
    EXPECT_EQ(Cell(4, 4).destroy_pending, 0);
    // A second Greed is refused while the first runs.
    EXPECT_FALSE(c.deliver_bonus(bonus, Index(2, 2)));
    EXPECT_EQ(Sound(125), 1);

    // The board takes the bricks away without scoring them; the vortex scores them as they arrive.
    ASSERT_TRUE(mDriver->Settle());
    // Settle removes the marked bricks, but each was flagged no_score, so the level score stays 0
    // until the vortex counts them.
    EXPECT_EQ(c.get_level_score(), 0);
    // steps is shared by both loops, which caps the whole run at 5000 updates. A vortex that never
    // ends then fails the checks instead of hanging.
    int steps = 0;
    while (c.greed_bricks.size() > 0 && steps++ < 2000)
        c.update_greed_bricks(1.0f);
    // Each of the four bricks adds brick_score as it reaches the vortex.
    EXPECT_EQ(c.get_level_score(), 4 * c.brick_score);
    EXPECT_FLOAT_EQ(c.greed_scale, 1.0f); // 0.5 + 4 x 0.2, held at 1
    // Empty, it speeds off and ends beyond twice the screen.
    EXPECT_TRUE(c.greed_active);
    while (c.greed_active && steps++ < 5000)
        c.update_greed_bricks(1.0f);
    EXPECT_FALSE(c.greed_active);
    // Once the vortex has gone, the same bonus is accepted again.
    EXPECT_TRUE(c.deliver_bonus(bonus, Index(2, 2)));
}

TEST_F(BonusFxTest, GreedWithoutItsPictureRemovesNothing)
{
    game_field_chain& c = Board(12);
    Cell(1, 1).kind = 3;
    // No image_2 here, so the delivery is refused and nothing is queued.
    EXPECT_FALSE(c.deliver_bonus(AddBonus(14), Index(1, 1)));
    EXPECT_FALSE(c.greed_active);
    EXPECT_EQ(Cell(1, 1).destroy_pending, 0);
    EXPECT_EQ(c.greed_bricks.size(), 0);
}

// The brick starts 10 pixels right of the centre and moves 30 in one step: 110 - 30 = 80. It is
// now 20 away on the far side, more than the disappear distance of 10, so it stays in the list.
TEST_F(BonusFxTest, GreedBrickPassingTheCentreLandsBeyondIt)
{
    game_field_chain& c = Board(12);
    c.greed_active = true;
    c.greed_x = 100.0f;
    c.greed_y = 100.0f;
    c.greed_brick_speed = 30.0f;
    c.greed_brick_dissappear_distance = 10.0f;
    greed_brick_cm brick;
    brick.x = 110.0f;
    brick.y = 100.0f;
    c.greed_bricks.push_back(brick);
    c.update_greed_bricks(1.0f);
    ASSERT_EQ(c.greed_bricks.size(), 1);
    EXPECT_FLOAT_EQ(c.greed_bricks[0].x, 80.0f);
    EXPECT_FLOAT_EQ(c.greed_bricks[0].scale, 1.0f); // from the distance before the step
}

// ---- Meteors ------------------------------------------------------------------------------------------------

TEST_F(BonusFxTest, MeteorsDestroyTheirTargetsAndShake)
{
    game_field_chain& c = Board();
    // The path runs from the player two cells up. The first meteor is expected on the path cell
    // after the player, (2, 14).
    SetPath({kPlayerX, kPlayerY, kPlayerX, kPlayerY - 2, kPlayerX, kPlayerY - 4});
    c.meteor_speed = 10.0f;
    c.meteor_dev_angle = -45.0f;
    // The random meteors start their search at cell 7 and at cell 0.
    mDriver->host.randoms = {0, 7, 0, 0, 0};
    // Type 12, with param_0 = 3 meteors and param_1 = 50.
    c.fire_bonus(AddBonus(12, 3, 50));
    ASSERT_EQ(c.meteors.size(), 3);
    EXPECT_EQ(c.meteors[0].cell_x, kPlayerX);
    EXPECT_EQ(c.meteors[0].cell_y, kPlayerY - 2);
    // The first meteor's starting distance is expected to be 1024 - 2 = 1022.
    EXPECT_FLOAT_EQ(c.meteors[0].distance, static_cast<float>(1024 - kPlayerX));
    EXPECT_EQ(c.meteors[1].cell_x + c.width * c.meteors[1].cell_y, 7);
    EXPECT_EQ(c.meteors[2].cell_x + c.width * c.meteors[2].cell_y, 0);

    c.update_meteors(1.0f);
    const brick_cm& target = Cell(kPlayerX, kPlayerY - 2);
    const float d = c.meteors[0].distance;
    // After one update the meteor lies on the line leaving its target at meteor_dev_angle, -45
    // degrees, at its current distance.
    EXPECT_NEAR(c.meteors[0].x, target.base_x + d * std::cos(-45.0f * 3.1415927f / 180.0f), 0.01f);
    EXPECT_NEAR(c.meteors[0].y, target.base_y + d * std::sin(-45.0f * 3.1415927f / 180.0f), 0.01f);
    const int shakes = mDriver->host.shakes;
    // Up to 200 updates let all three meteors land; each landing adds one shake.
    for (int step = 0; step < 200 && c.meteors.size() > 0; ++step)
        c.update_meteors(1.0f);
    EXPECT_EQ(c.meteors.size(), 0);
    EXPECT_EQ(mDriver->host.shakes, shakes + 3);
    // On the six-column board, index 7 is cell (1, 1) and index 0 is cell (0, 0).
    for (const int i : {Index(kPlayerX, kPlayerY - 2), 7, 0})
    {
        EXPECT_EQ(c.cells->data[i].destroy_pending, 1) << i;
        EXPECT_EQ(c.cells->data[i].by_bonus, 1) << i;
    }
}

TEST_F(BonusFxTest, MeteorOnAGoneTargetStillShakesAndRandomSearchSkipsHoles)
{
    game_field_chain& c = Board(12);
    // '#' cells hold no brick. The only brick is at (5, 0), with the character at (2, 5).
    std::vector<std::string> rows(12, "######");
    rows[0] = "#####2";
    rows[5][2] = 'P';
    mDriver->LayOut(rows);
    // No path: the first meteor has no target; the others find the only brick from wherever they start.
    mDriver->host.randoms = {30, 0, 3};
    // Three meteors are asked for, but without a path only two are made, and both come to rest on
    // (5, 0), index 5.
    c.fire_bonus(AddBonus(12, 3, 0));
    ASSERT_EQ(c.meteors.size(), 2);
    EXPECT_EQ(c.meteors[0].cell_x, 5);
    EXPECT_EQ(c.meteors[0].cell_y, 0);
    // The target is disabled before the meteors arrive. At speed 5000 both land in one update and
    // each still shakes, but the gone cell is not marked.
    Cell(5, 0).disabled = 1;
    c.meteor_speed = 5000.0f;
    const int shakes = mDriver->host.shakes;
    c.update_meteors(1.0f);
    EXPECT_EQ(c.meteors.size(), 0);
    EXPECT_EQ(mDriver->host.shakes, shakes + 2);
    EXPECT_EQ(Cell(5, 0).destroy_pending, 0);
}

// ---- Jump along the path -------------------------------------------------------------------------------------

struct JumpCase
{
    const char* name;
    int disabled_step; // path step made a hole; 0 none
    int stone_step;    // path step without a brick (an object); 0 none
    bool rule;         // a dialog rule waits on step 1
    int landing_step;
};

TEST_F(BonusFxTest, JumpGoesTwoStepsAheadButNotPastAHoleAndStopsOnARuleCell)
{
    const JumpCase cases[] = {
        {"open path", 0, 0, false, 2},        {"hole on step 2", 2, 0, false, 1}, {"hole on step 1", 1, 0, false, 0},
        {"object on step 2", 0, 2, false, 1}, {"rule on step 1", 0, 0, true, 1},
    };
    for (const JumpCase& jump : cases)
    {
        SCOPED_TRACE(jump.name);
        // A dialog rule of type 2 whose param_1 and param_2 name cell (2, 14), the first step of
        // the path.
        const std::string rule = "<dialogs><activates qty=\"1\"><acti_0 dial_id=\"-1\" type=\"2\" param_1=\"2\" "
                                 "param_2=\"" +
                                 std::to_string(kPlayerY - 2) + "\"/></activates></dialogs>";
        game_field_chain& c = Board(32, jump.rule ? rule : "");
        // The path is the player and three cells straight up, so step n is the cell at y = 16 -
        // 2n.
        SetPath({kPlayerX, kPlayerY, kPlayerX, kPlayerY - 2, kPlayerX, kPlayerY - 4, kPlayerX, kPlayerY - 6});
        if (jump.disabled_step > 0)
            Cell(kPlayerX, kPlayerY - 2 * jump.disabled_step).disabled = 1;
        if (jump.stone_step > 0)
            Cell(kPlayerX, kPlayerY - 2 * jump.stone_step).kind = 0;
        c.fire_bonus(AddBonus(13));
        // The character must end on the landing cell, as kind 1 with the player's npc id. It lands
        // two steps ahead on an open path, one step before a hole or object on step 2, nowhere
        // with a hole on step 1, and on the rule cell when a rule waits there.
        const int y = kPlayerY - 2 * jump.landing_step;
        EXPECT_EQ(Cell(kPlayerX, y).kind, 1);
        EXPECT_EQ(Cell(kPlayerX, y).npc, c.player_npc_id);
        if (jump.landing_step > 0)
        {
            EXPECT_EQ(Cell(kPlayerX, kPlayerY).kind, 2); // the brick took the old cell
        }
    }
}

// ---- Group --------------------------------------------------------------------------------------------------

TEST_F(BonusFxTest, GroupOfTwoStaysArmedAndALargerOneGoesStaggeredByDepth)
{
    game_field_chain& c = Board(12);
    // Type 15 with param_0 = 10, the delay the test expects between one depth of the group and the
    // next.
    const int bonus = AddBonus(15, 10);
    Cell(1, 2).kind = 3;
    Cell(1, 4).kind = 3;
    // Only two kind-3 bricks are connected, so the delivery is refused, nothing is marked and
    // sound 126 is not played.
    EXPECT_FALSE(c.deliver_bonus(bonus, Index(1, 2)));
    EXPECT_EQ(Cell(1, 2).destroy_pending, 0);
    EXPECT_EQ(Sound(126), 0);

    // s -> a -> b straight down: a is found from s (depth 0), b from a (depth 1).
    Cell(1, 6).kind = 3;
    // A selection sound is playing; delivering the group must stop it and reset the handle to -1.
    c.bonuses->data[bonus].select_sound_instance = 42;
    ASSERT_TRUE(c.deliver_bonus(bonus, Index(1, 2)));
    const float start = Cell(1, 2).destroy_time;
    EXPECT_FLOAT_EQ(start, mDriver->host.clock);
    EXPECT_FLOAT_EQ(Cell(1, 4).destroy_time, start);
    // b is found at depth 1, so it waits one step of 10 after the start.
    EXPECT_FLOAT_EQ(Cell(1, 6).destroy_time, start + 10.0f);
    for (const int y : {2, 4, 6})
        EXPECT_EQ(Cell(1, y).by_bonus, 1);
    EXPECT_EQ(Sound(126), 1);
    EXPECT_EQ(Calls("stop sound 42"), 1);
    EXPECT_EQ(c.bonuses->data[bonus].select_sound_instance, -1);
}

// The search runs from (1, 2) along the kind-3 bricks straight down. A stone stops it, and so does
// a bonus brick (bonus other than -1) or a falling cell. The vectors are reused across calls and
// only the latest search is expected in them, so each call replaces their contents.
TEST_F(BonusFxTest, GroupSearchSkipsBonusStoneAndMovingCells)
{
    game_field_chain& c = Board(12);
    for (const int y : {2, 4, 6, 8, 10})
        Cell(1, y).kind = 3;
    Cell(1, 6).stone = 1;
    std::vector<int> group;
    std::vector<int> depths;
    c.find_bonus_group(Index(1, 2), group, depths);
    EXPECT_EQ(group, (std::vector<int>{Index(1, 2), Index(1, 4)}));
    Cell(1, 6).stone = 0;
    Cell(1, 8).bonus = 0;
    c.find_bonus_group(Index(1, 2), group, depths);
    EXPECT_EQ(group, (std::vector<int>{Index(1, 2), Index(1, 4), Index(1, 6)}));
    EXPECT_EQ(depths, (std::vector<int>{0, 0, 1}));
    Cell(1, 8).bonus = -1;
    Cell(1, 8).falling = 1;
    c.find_bonus_group(Index(1, 2), group, depths);
    EXPECT_EQ(group.size(), 3u);
}

// ---- Long chains --------------------------------------------------------------------------------------------

class LongChainTest : public BonusFxTest
{
protected:
    // The chain through the given cells (kinds laid out by the test), as the drag leaves it.
    void Chain(const std::vector<std::pair<int, int>>& cells)
    {
        // Replaces the field's chain with a flat x, y list in drag order, creating it on first
        // use; an empty list stands for a chain let go.
        game_field_chain& c = mDriver->chain();
        if (c.chain == nullptr)
            c.chain = new_int_list();
        c.chain->count = 0;
        for (const auto& [x, y] : cells)
        {
            g_array_append(*c.chain, x);
            g_array_append(*c.chain, y);
        }
    }
    // n bricks of the kind from (0, 0) on, row by row.
    static std::vector<std::pair<int, int>> Cells(int n, int first = 0)
    {
        // Row-major over six columns: Cells(3, 18) gives (0, 3), (1, 3) and (2, 3).
        std::vector<std::pair<int, int>> cells;
        for (int i = first; i < first + n; ++i)
            cells.emplace_back(i % 6, i / 6);
        return cells;
    }
    void Preview()
    {
        game_field_chain& c = mDriver->chain();
        // Marks the chain's cells, then advances the glow by one time unit. With
        // long_chain_alpha_speed at 1, the cases expect the glow to reach its target after this
        // single step.
        c.mark_long_chain_cells();
        c.update_long_chain_glow(1.0f);
    }
};

struct PreviewCase
{
    const char* name;
    int after; // bricks of another kind after the character
    bool loops;
    float target;
};

TEST_F(LongChainTest, PreviewAtThresholdEightBySevenBricksBeforeTheCharacter)
{
    const PreviewCase cases[] = {
        {"nothing after", 0, false, 0.0f},
        {"one after", 1, true, 0.0f},
        {"three after", 3, true, 3 * 0.1f},
    };
    for (const PreviewCase& preview : cases)
    {
        SCOPED_TRACE(preview.name);
        game_field_chain& c = Board();
        // With threshold 8, the seven kind-2 bricks and the character make eight chain cells
        // before any kind-4 bricks that follow.
        c.long_chain_treshold = 8;
        c.long_chain_alpha_per_brick = 0.1f;
        c.long_chain_alpha_max = 1.0f;
        c.long_chain_alpha_speed = 1.0f;
        c.long_chain_sound_loop_id_ref = 80;
        c.long_chain_sound_loop_2_id_ref = 81;
        c.long_chain_sound_loop_pitch_multiply = 1.0f;
        std::vector<std::pair<int, int>> cells = Cells(7);
        cells.emplace_back(kPlayerX, kPlayerY);
        // The bricks after the character are kind 4, taken from cell 18 on, which is row 3.
        for (const auto& cell : Cells(preview.after, 18))
        {
            Cell(cell.first, cell.second).kind = 4;
            cells.push_back(cell);
        }
        Chain(cells);
        Preview();
        // Loops 80 and 81 start only when something follows the character.
        EXPECT_EQ(Calls("play 80 loop"), preview.loops ? 1 : 0);
        EXPECT_EQ(Calls("play 81 loop"), preview.loops ? 1 : 0);
        EXPECT_NEAR(Cell(0, 0).long_chain_glow, preview.target, 1e-5f);
        if (!preview.loops)
            continue;
        // The sound handles the field stored when it started the loops, used to match the attach
        // calls.
        const std::string first = std::to_string(c.long_chain_sound_instance);
        const std::string second = std::to_string(c.long_chain_sound_instance_2);
        EXPECT_EQ(Calls("attach 108 to " + first), 1);
        EXPECT_EQ(Calls("attach 109 to " + first), 1);
        EXPECT_EQ(Calls("attach 108 to " + second), 1);
        EXPECT_EQ(Calls("attach 109 to " + second), 0);
        EXPECT_EQ(Calls("sound param 109.0 " + std::to_string(preview.target)), 1);
        // Playing loops are not started again; a chain let go stops both with program 107.
        Preview();
        EXPECT_EQ(Calls("play 80 loop"), 1);
        // An empty chain stands for the chain let go.
        Chain({});
        Preview();
        EXPECT_EQ(Calls("attach 107 to " + first), 1);
        EXPECT_EQ(Calls("attach 107 to " + second), 1);
        EXPECT_EQ(c.long_chain_sound_instance, -1);
        EXPECT_EQ(c.long_chain_sound_instance_2, -1);
    }
}

struct PraiseCase
{
    int plain;
    int message; // -1 none
    int chain_class;
};

TEST_F(LongChainTest, PraiseMessageAndClassByPlainBricks)
{
    // Six plain bricks give no message and class 1; 7 to 9 give message 15 and class 2; 10 to 14
    // give 16 and class 3; 15 to 19 give 17 and class 4. Twenty give 18, class 4 and, only there,
    // sound 232.
    const PraiseCase cases[] = {{6, -1, 1},  {7, 15, 2},  {9, 15, 2},  {10, 16, 3},
                                {14, 16, 3}, {15, 17, 4}, {19, 17, 4}, {20, 18, 4}};
    for (const PraiseCase& praise : cases)
    {
        SCOPED_TRACE(praise.plain);
        game_field_chain& c = Board();
        // A bonus brick and the character ride along without counting.
        std::vector<std::pair<int, int>> cells = Cells(praise.plain);
        cells.emplace_back(5, 5);
        // bonus = 0 makes (5, 5) a bonus brick, so it rides in the chain without counting as
        // plain.
        Cell(5, 5).bonus = 0;
        cells.emplace_back(kPlayerX, kPlayerY);
        Chain(cells);
        c.start_long_chain_effects();
        const std::vector<std::string> expected =
            praise.message < 0
                ? std::vector<std::string>{"clear queue", "show queued"}
                : std::vector<std::string>{"clear queue", "queue " + std::to_string(praise.message), "show queued"};
        std::vector<std::string> queue_calls;
        // Keeps, in call order, every call whose text contains "queue"; that takes in the queue
        // clearing, the queued message and the final show.
        for (const std::string& call : mDriver->host.calls)
            if (call.find("queue") != std::string::npos)
                queue_calls.push_back(call);
        EXPECT_EQ(queue_calls, expected);
        EXPECT_EQ(Cell(0, 0).chain_class, praise.chain_class);
        // The bonus brick receives the chain class just as the plain bricks do.
        EXPECT_EQ(Cell(5, 5).chain_class, praise.chain_class);
        EXPECT_EQ(Sound(232), praise.plain >= 20 ? 1 : 0);
    }
}

TEST_F(LongChainTest, UltimateChainClearsThePathAheadOfThePlayer)
{
    game_field_chain& c = Board();
    mDriver->host.collections.insert("content/particle/ultimate_chain_2.col");
    c.ultimate_fx_ps = mDriver->host.find_particle_collection("content/particle/ultimate_chain_2.col");
    // Behind the player, the player, two bricks, an object, a brick.
    SetPath({2, 20, 2, 18, kPlayerX, kPlayerY, 2, 14, 2, 12, 2, 10, 2, 8});
    // (2, 10) holds an object, kind 0, and (2, 8) holds a stone.
    Cell(2, 10).kind = 0;
    Cell(2, 8).stone = 1;
    // Only the path after the player's cell is cleared: (2, 14), (2, 12) and the stone at (2, 8),
    // which loses its stone. The object and the two cells behind the player stay.
    c.start_ultimate_chain();
    EXPECT_EQ(Cell(2, 20).destroy_pending, 0);
    EXPECT_EQ(Cell(2, 18).destroy_pending, 0);
    for (const int y : {14, 12, 8})
        EXPECT_EQ(Cell(2, y).destroy_pending, 1) << y;
    EXPECT_EQ(Cell(2, 8).stone, 0);
    EXPECT_EQ(Cell(2, 10).destroy_pending, 0);
    EXPECT_EQ(Sound(232), 1);
    EXPECT_TRUE(c.ultimate_chain_active);
    EXPECT_EQ(Calls("collection 0,0"), 1);
    // The third brick's effect waits two steps: 0.15 s and 0.3 s; each launch puts the delays back to 0.
    EXPECT_EQ(Calls("param 0.0.0 0.150000006"), 1);
    EXPECT_EQ(Calls("param 1.0.0 0.300000012"), 1);
    EXPECT_EQ(Calls("param 0.0.0 0"), 3);
}

TEST_F(LongChainTest, UltimateChainWithoutAPathStillShowsItsEffectAndSound)
{
    game_field_chain& c = Board();
    mDriver->host.collections.insert("content/particle/ultimate_chain_2.col");
    // This test does not assign ultimate_fx_ps, yet the effect and the sound are still expected;
    // with no path, no cell is marked.
    c.start_ultimate_chain();
    EXPECT_EQ(Sound(232), 1);
    EXPECT_EQ(Calls("collection 0,0"), 1);
    for (int i = 0; i < c.cell_count(); ++i)
        EXPECT_EQ(c.cells->data[i].destroy_pending, 0);
}

// ---- Every effect gives its particles back -------------------------------------------------------------------

class BonusFxParticles : public BonusFxTest
{
protected:
    void SetUp() override
    {
        BonusFxTest::SetUp();
        // A real particle driver and manager; the test routes the host's particle calls through an
        // app_field_host.
        ParticleQ::InitParticleDriver();
        manager = ParticleQ::GetParticleManager();
        // A short burst that ends by itself, a looping tail its owner stops, and collections of them.
        Write("fx_burst.ps", "[ParticleSystemCommon]\nmaxParticles_=8\nlayer_=0\nupdateSpeed_=0\n"
                             "program_.size()=1\n[Program0]\nclassName_=ProgramHGE\nfLifetime=0.05\n"
                             "nEmission=100\nfParticleLifeMin=0.1\nfParticleLifeMax=0.2\n");
        Write("fx_tail.ps", "[ParticleSystemCommon]\nmaxParticles_=8\nlayer_=0\nupdateSpeed_=0\n"
                            "program_.size()=1\n[Program0]\nclassName_=ProgramHGE\nnEmission=100\n"
                            "fParticleLifeMin=0.1\nfParticleLifeMax=0.2\n");
        Write("fx_burst.col", "[Collection]\nQty=2\nSystem0=fx_burst.ps\nSystem1=fx_burst.ps\n");
        Write("fx_tail.col", "[Collection]\nQty=1\nSystem0=fx_tail.ps\n");
        Write("content/particle/ultimate_chain_2.col", "[Collection]\nQty=1\nSystem0=fx_burst.ps\n");
        Write("fx.ini", "[PrecacheList]\nQty=4\n0=fx_burst.ps\n1=fx_burst.col\n2=fx_tail.col\n"
                        "3=content/particle/ultimate_chain_2.col\n");
        // Precaching loads the listed systems and collections. The counts read just after are the
        // baseline that every drained effect must return to.
        manager->PrecacheFromFile("fx.ini");
        prototypes = manager->GetSystemCount();
        collections = manager->GetCollectionCount();
    }
    void TearDown() override
    {
        // The driver and its field are dropped before the particle driver is destroyed.
        mDriver.reset();
        ParticleQ::DestroyParticleDriver();
        BonusFxTest::TearDown();
    }
    static void Write(const std::string& name, const std::string& text)
    {
        // Creates the parent directory, or "." when the name has none, so that names under
        // content/particle can be written.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                                ? std::filesystem::path(".")
                                                : std::filesystem::path(name).parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }
    // The board at rest again with the fixture's bricks.
    void Fresh()
    {
        ASSERT_TRUE(mDriver->Settle());
        std::vector<std::string> rows(32, "222222");
        rows[kPlayerY][kPlayerX] = 'P';
        mDriver->LayOut(rows);
        // The character may have walked away with its path: the one now on the player's cell gets it back.
        SetPath({kPlayerX, kPlayerY, kPlayerX, kPlayerY - 2, kPlayerX, kPlayerY - 4});
    }
    // Runs the board and the particles until every copy is gone; false when the effect launched nothing or
    // some copy stays.
    bool Drained()
    {
        // Any system above the prototype count is a running copy, so an effect that launched
        // before Drained was called counts from the start.
        bool launched = manager->GetSystemCount() > prototypes;
        for (int step = 0; step < 1000; ++step)
        {
            mDriver->Step();
            launched = launched || manager->GetSystemCount() > prototypes;
            manager->Update(0.01f);
            // The run ends once something was launched, every copy is gone and no meteor is in
            // flight; the collection count must then also be back at the baseline.
            if (launched && manager->GetSystemCount() == prototypes && mDriver->chain().meteors.size() == 0)
                return manager->GetCollectionCount() == collections;
        }
        // Still running after 1000 steps of 0.01 counts as a failure.
        return false;
    }

    ParticleQ::ParticleManager* manager = nullptr;
    // A real host for the field's particle calls; the test points the recording host's particles
    // at it.
    app_field_host real{nullptr};
    int prototypes = 0;
    int collections = 0;
};

TEST_F(BonusFxParticles, ManagerReturnsToItsPrototypesAfterEveryEffect)
{
    game_field_chain& c = Board();
    mDriver->host.particles = &real;
    ParticleQ::ParticleCollection* burst = manager->FindCollection("fx_burst.col");
    ASSERT_NE(burst, nullptr);
    c.brick_kinds->data[2].whirlwind_system = manager->FindSystem("fx_burst.ps");
    c.core_whirlwind_pscol = burst;
    c.core_whirlwind_radius = 2;
    c.meteor_tail = manager->FindCollection("fx_tail.col");
    c.meteor_impact = burst;
    c.meteor_speed = 20.0f;
    c.long_chain_ps_0 = burst;
    c.long_chain_ps_1 = burst;
    c.ultimate_fx_ps = burst;
    const int hammer = AddBonus(10);
    const int group = AddBonus(15, 5);
    const int meteors = AddBonus(12, 3, 20);
    const int jump = AddBonus(13);
    // Each of the four bonuses launches the same two-system burst collection.
    for (const int bonus : {hammer, group, meteors, jump})
        c.bonuses->data[bonus].ps = burst;
    SetPath({kPlayerX, kPlayerY, kPlayerX, kPlayerY - 2, kPlayerX, kPlayerY - 4});

    c.fire_whirlwind();
    EXPECT_GT(manager->GetSystemCount(), prototypes);
    EXPECT_TRUE(Drained()) << "whirlwind";

    Fresh();
    ASSERT_TRUE(c.deliver_bonus(hammer, Index(4, 4)));
    EXPECT_TRUE(Drained()) << "hammer";

    Fresh();
    Cell(1, 2).kind = 3;
    Cell(1, 4).kind = 3;
    Cell(1, 6).kind = 3;
    ASSERT_TRUE(c.deliver_bonus(group, Index(1, 2)));
    EXPECT_TRUE(Drained()) << "group";

    Fresh();
    // Three meteors, one on the path cell and the others where the random draws land. Each carries
    // a tail collection, so three more collections are live at once.
    mDriver->host.randoms = {0, 7, 0, 30, 0};
    c.fire_bonus(meteors);
    ASSERT_EQ(c.meteors.size(), 3);
    EXPECT_EQ(manager->GetCollectionCount(), collections + 3);
    // Drawing with no target is expected to go through before the meteors are drained.
    c.draw_meteors(nullptr);
    EXPECT_TRUE(Drained()) << "meteors";

    Fresh();
    c.fire_bonus(jump);
    EXPECT_TRUE(Drained()) << "jump";

    Fresh();
    // Eight kind-2 bricks dragged down column 0 from row 6 to row 20. Letting go marks the first
    // for destruction, and its effects must drain too.
    mDriver->Drag({{0, 6}, {0, 8}, {0, 10}, {0, 12}, {0, 14}, {0, 16}, {0, 18}, {0, 20}});
    EXPECT_EQ(Cell(0, 6).destroy_pending, 1);
    EXPECT_TRUE(Drained()) << "long chain";

    Fresh();
    c.start_ultimate_chain();
    EXPECT_TRUE(Drained()) << "ultimate chain";

    // A meteor still in flight when the level ends takes its tail with it.
    Fresh();
    c.fire_bonus(meteors);
    c.clear_meteors();
    // The count is checked right after clear_meteors, before any particle update runs.
    EXPECT_EQ(manager->GetCollectionCount(), collections);
    EXPECT_TRUE(Drained()) << "cleared meteors";
}

} // namespace
