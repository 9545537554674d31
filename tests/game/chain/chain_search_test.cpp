/*
 * Checks the chain field's path search, random angle draw, hex-grid neighbours, edge cells and
 * on-screen tests, mostly by comparing its hint chains with PlainSearch on the same board.
 * PlainSearch keeps a reference to the field and the screen size, and reads cells, bonuses and
 * scales straight from it, so it must be built after the board is laid and changed. FindPath walks
 * depth first from one cell and appends every path it extends to the shared list.
 * FindPossibleChains starts such walks from each enabled cell, x outer and y inner, until the list
 * holds a path of three cells, then prunes once.
 */
#include "engine/random15.hpp"
#include "tests/game/chain/chain_board_fixture.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{

using Path = std::vector<int>; // x0, y0, x1, y1, ...
using Paths = std::vector<Path>;

// The search written plainly from its description, as the oracle of the field's: every path a copy, every
// membership a linear scan, the pruning pairwise.
class PlainSearch
{
public:
    // The logical screen the field's host gives.
    PlainSearch(game_field_chain& field, int screenWidth, int screenHeight)
        : f(field), w(static_cast<float>(screenWidth)), h(static_cast<float>(screenHeight))
    {
    }

    // Every path the walk reaches is stored whole as flat x, y pairs, the one-cell start included.
    // Six ints, that is three cells, is the length that counts as a chain.
    Paths list;

    // Up and down skip two rows, while the four diagonals move one row. Even rows take their
    // left-hand diagonals at x - 1 (directions 4 and 5) and odd rows their right-hand ones at x +
    // 1 (directions 1 and 2). For example, (3, 4) in direction 4 gives (2, 5), and (3, 5) in
    // direction 1 gives (4, 4). The result may be off the board, since bounds are left to OnBoard.
    static bool Neighbour(int d, int x, int y, int& nx, int& ny)
    {
        static const int even[6][2] = {{0, -2}, {0, -1}, {0, 1}, {0, 2}, {-1, 1}, {-1, -1}};
        static const int odd[6][2] = {{0, -2}, {1, -1}, {1, 1}, {0, 2}, {0, 1}, {0, -1}};
        const int(*table)[2] = (y % 2 == 0) ? even : odd;
        nx = x + table[d][0];
        ny = y + table[d][1];
        return true;
    }

    // dir[depth] is the next direction to try at each depth, and node[depth] is the index in list
    // of the path ending there. For the line (2, 2), (2, 4), (2, 6) started from (2, 4), the walk
    // pushes {2,4,2,2}, finds that end exhausted and backs up. It then pushes {2,4,2,6}, backs up
    // again and stops at depth 0. No three-cell path appears.
    void FindPath(int x, int y, bool clearFirst, bool prune)
    {
        if (!StartOk(x, y))
            return;
        const int kind = At(x, y).kind;
        std::vector<int> dir(2048, 0);
        std::vector<std::size_t> node(2048, 0);
        if (clearFirst)
            list.clear();
        list.push_back({x, y});
        // With clearFirst false the start path sits after earlier calls' paths, so the stack
        // records its index rather than assuming 0.
        node[0] = list.size() - 1;
        int depth = 0;
        for (;;)
        {
            bool descended = false;
            while (dir[depth] < 6)
            {
                // Taken afresh on each pass because a push_back below can move the list's storage.
                const Path& path = list[node[depth]];
                int nx = 0;
                int ny = 0;
                // The last pair of ints is the cell the path currently ends on.
                Neighbour(dir[depth], path[path.size() - 2], path[path.size() - 1], nx, ny);
                if (OnBoard(nx, ny) && !OnPath(path, nx, ny) && JoinOk(nx, ny, kind))
                {
                    // The longer path becomes a new entry and the shorter one stays, which is why
                    // an unpruned list holds every prefix tried.
                    Path longer = path;
                    longer.push_back(nx);
                    longer.push_back(ny);
                    list.push_back(longer);
                    ++depth;
                    dir[depth] = 0;
                    node[depth] = list.size() - 1;
                    descended = true;
                    break;
                }
                // A parent's direction is only advanced when the walk backs up to it, so a branch
                // that succeeded is not retried.
                ++dir[depth];
            }
            if (descended)
                continue;
            // The stop rule checks the whole list, paths from earlier calls included. Once any
            // three-cell path exists, the first exhausted end stops the walk instead of backing
            // up.
            if (HasLong() || depth == 0)
                break;
            --depth;
            ++dir[depth];
        }
        if (prune)
            Prune();
    }

    // A single Prune at the end of the scan matches the field's whole-board search, which passes
    // prune as false for each start cell.
    void FindPossibleChains()
    {
        list.clear();
        for (int x = 0; x < f.width && !HasLong(); ++x)
        {
            for (int y = 0; y < f.height && !HasLong(); ++y)
            {
                // Only disabled is tested here; StartOk turns away every other unfit start.
                if (At(x, y).disabled == 0)
                    FindPath(x, y, false, false);
            }
        }
        Prune();
    }

private:
    // Cells are stored row-major, x + width * y.
    brick_cm& At(int x, int y) { return f.cells->data[x + f.width * y]; }
    bool OnBoard(int x, int y) const { return x >= 0 && y >= 0 && x < f.width && y < f.height; }
    // Base positions are compared against the screen size as floats. A cell whose base_x equals w
    // is already off screen.
    bool OnScreen(int x, int y)
    {
        const brick_cm& c = At(x, y);
        return c.base_x >= 0 && c.base_x < w && c.base_y >= 0 && c.base_y < h;
    }
    // Returns -1 with no bonus table or an index outside it. Such a bonus therefore never matches
    // type 7 or a click-to-fire bonus, yet still lets the cell join any chain.
    int BonusType(const brick_cm& c) const
    {
        return f.bonuses != nullptr && c.bonus >= 0 && c.bonus < f.bonuses->count ? f.bonuses->data[c.bonus].type : -1;
    }
    bool ByMouse(const brick_cm& c) const
    {
        return f.bonuses != nullptr && c.bonus >= 0 && c.bonus < f.bonuses->count &&
               f.bonuses->data[c.bonus].realize_by_mouse != 0;
    }
    // A start cell must carry no bonus and be neither kind 0 nor kind 1. Its scale test is
    // inclusive (0.5 passes), while JoinOk's is strict. A half-size cell can therefore start a
    // chain but not join one.
    bool StartOk(int x, int y)
    {
        if (!OnBoard(x, y))
            return false;
        const brick_cm& c = At(x, y);
        return c.bonus < 0 && !c.disabled && !c.partly_disabled && c.kind != 0 && c.kind != 1 && !c.stone &&
               OnScreen(x, y) && c.scale_x >= 0.5f && c.scale_y >= 0.5f;
    }
    // A cell joins if it has the start's kind or carries any bonus. Type 7 bonuses and
    // click-to-fire bonuses keep it out.
    bool JoinOk(int x, int y, int kind)
    {
        const brick_cm& c = At(x, y);
        return (c.kind == kind || c.bonus >= 0) && !c.disabled && BonusType(c) != 7 && !ByMouse(c) && !c.stone &&
               OnScreen(x, y) && !c.partly_disabled && c.scale_x > 0.5f && c.scale_y > 0.5f;
    }
    static bool OnPath(const Path& path, int x, int y)
    {
        for (std::size_t i = 0; i < path.size(); i += 2)
        {
            if (path[i] == x && path[i + 1] == y)
                return true;
        }
        return false;
    }
    bool HasLong() const
    {
        return std::any_of(list.begin(), list.end(), [](const Path& p) { return p.size() >= 6; });
    }
    // Paths under three cells go first. Then a path goes if another path at least as long contains
    // all its cells, whatever the order. Of two paths over the same cells, the earlier one is
    // erased, and the later then has no other path to be measured against, so it stays. The index
    // is not advanced after an erase, because the next path has moved into slot a.
    void Prune()
    {
        list.erase(std::remove_if(list.begin(), list.end(), [](const Path& p) { return p.size() < 6; }), list.end());
        for (std::size_t a = 0; a < list.size();)
        {
            bool contained = false;
            for (std::size_t b = 0; b < list.size() && !contained; ++b)
            {
                if (b == a || list[b].size() < list[a].size())
                    continue;
                bool all = true;
                for (std::size_t i = 0; i < list[a].size() && all; i += 2)
                    all = OnPath(list[b], list[a][i], list[a][i + 1]);
                contained = all;
            }
            if (contained)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(a));
            else
                ++a;
        }
    }

    game_field_chain& f;
    // The screen size as floats, for OnScreen's comparisons with base positions.
    float w;
    float h;
};

class ChainSearch : public ChainBoardTest
{
protected:
    // Bonus 0 joins any chain, 1 is a bonus brick (type 7), 2 fires by a click on it.
    void SetThreeBonuses()
    {
        // The ring has no type check against it and no click flag, so it joins any chain.
        bonus_cm ring;
        ring.type = 8;
        bonus_cm brick;
        brick.type = 7;
        bonus_cm byMouse;
        byMouse.type = 11;
        byMouse.realize_by_mouse = 1;
        SetBonuses({ring, brick, byMouse});
    }
};

// Each seed is drawn twice: once to read the first two 15-bit values, then again for
// chain_random_angle. Mode 1 scales r to 0..359, and modes 2 to 4 round that down to multiples of
// 90, 60 and 30. Mode 5 adds a truncated share of b - a to a and wraps modulo 360. For r = 32767
// in the 350..370 case that is (350 + 20) % 360 = 10.
TEST_F(ChainSearch, RandomAnglesDrawOneValueEach)
{
    struct Case
    {
        int mode;
        float a;
        float b;
        int (*expected)(int r); // from the one 15-bit value drawn
    };
    const Case cases[] = {
        {1, 0.0f, 0.0f, [](int r) { return r * 359 / 32767; }},
        {2, 0.0f, 0.0f, [](int r) { return r * 359 / 32767 / 90 * 90; }},
        {3, 0.0f, 0.0f, [](int r) { return r * 359 / 32767 / 60 * 60; }},
        {4, 0.0f, 0.0f, [](int r) { return r * 359 / 32767 / 30 * 30; }},
        {5, 350.0f, 370.0f, [](int r) { return (350 + static_cast<int>(r * 20 / 32767.0)) % 360; }},
        {5, -30.0f, 10.0f, [](int r) { return (-30 + static_cast<int>(r * 40 / 32767.0) + 360) % 360; }},
        {7, 33.0f, 90.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " from " + std::to_string(c.a));
        std::set<int> seen;
        for (std::uint32_t n = 1; n < 400; ++n)
        {
            const std::uint32_t seed = n * 2654435761u;
            EngineQ::SeedRand15(seed);
            const int r = EngineQ::Rand15();
            const int following = EngineQ::Rand15();
            EngineQ::SeedRand15(seed);
            const float angle = chain_random_angle(c.mode, c.a, c.b);
            if (c.expected == nullptr)
            {
                // Other modes keep the first angle and draw nothing.
                ASSERT_EQ(angle, c.a);
                // The stream is untouched: the next value is still the one the seed gives first.
                ASSERT_EQ(EngineQ::Rand15(), r);
                continue;
            }
            ASSERT_EQ(angle, static_cast<float>(c.expected(r))) << "value " << r;
            // The value after the angle is the second one the seed gives, so exactly one value was
            // used.
            ASSERT_EQ(EngineQ::Rand15(), following) << "one value per angle";
            seen.insert(static_cast<int>(angle));
        }
        // Upper ends of 350..370 reappear as 0..10, so the seen set holds both 355 and 5.
        if (c.mode == 5 && c.a == 350.0f)
        {
            // Wraps through 0: both ends of the range come up, nothing in between.
            EXPECT_TRUE(seen.count(355) != 0 && seen.count(5) != 0);
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int v) { return v >= 350 || v <= 10; }));
        }
        if (c.mode == 2)
        {
            // Across 399 seeds, mode 2 reaches each of its four quarter turns and nothing else.
            EXPECT_EQ(seen, (std::set<int>{0, 90, 180, 270}));
        }
    }
    // A value exactly on a multiple stays: 90 degrees needs r * 359 / 32767 = 90.
    const auto seedFor = [](int wanted)
    {
        for (std::uint32_t seed = 1;; ++seed)
        {
            EngineQ::SeedRand15(seed);
            if (EngineQ::Rand15() * 359 / 32767 == wanted)
                return seed;
        }
    };
    EngineQ::SeedRand15(seedFor(90));
    EXPECT_EQ(chain_random_angle(2, 0, 0), 90.0f);
    // 89 / 90 * 90 is 0 in integer arithmetic, so an angle just under a multiple rounds down to
    // the one below.
    EngineQ::SeedRand15(seedFor(89));
    EXPECT_EQ(chain_random_angle(2, 0, 0), 0.0f);
}

TEST_F(ChainSearch, NeighboursFollowTheRowParity)
{
    RecordingChainField& field = BuildBoard(6, 10);
    struct Case
    {
        int direction, x, y;
        bool onBoard;
        int nx, ny;
    };
    const Case cases[] = {
        {0, 3, 4, true, 3, 2},  {1, 3, 4, true, 3, 3},  {2, 3, 4, true, 3, 5},  {3, 3, 4, true, 3, 6},
        {4, 3, 4, true, 2, 5},  {5, 3, 4, true, 2, 3},  {0, 3, 5, true, 3, 3},  {1, 3, 5, true, 4, 4},
        {2, 3, 5, true, 4, 6},  {3, 3, 5, true, 3, 7},  {4, 3, 5, true, 3, 6},  {5, 3, 5, true, 3, 4},
        {4, 0, 4, false, 0, 4}, {5, 0, 4, false, 0, 4}, {1, 5, 5, false, 5, 5}, {0, 2, 1, false, 2, 1},
        {3, 2, 8, false, 2, 8}, {2, 5, 9, false, 5, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.direction) + " of " + std::to_string(c.x) + "," + std::to_string(c.y));
        // The -7 start values show that the outputs are written even when the neighbour is off the
        // board.
        int nx = -7;
        int ny = -7;
        EXPECT_EQ(field.get_neighbour(c.direction, c.x, c.y, &nx, &ny, false), c.onBoard);
        EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(c.nx, c.ny));
        if (c.onBoard)
        {
            // For neighbours on the board, get_direction and find_direction agree. Directions pair
            // up as 0 with 3, 1 with 4 and 2 with 5. For example, (3, 4) goes up-right to (3, 3),
            // and (3, 3), an odd row, comes back by direction 4.
            EXPECT_EQ(field.get_direction(c.x, c.y, c.nx, c.ny), c.direction);
            EXPECT_EQ(field.find_direction(c.x, c.y, c.nx, c.ny), c.direction);
            // The way back is the opposite direction.
            EXPECT_EQ(field.find_direction(c.nx, c.ny, c.x, c.y), (c.direction + 3) % 6);
        }
    }

    // A disabled neighbour counts only for the enabled-only question, which sends the outputs back.
    Cell(3, 3).disabled = 1;
    int nx = 0;
    int ny = 0;
    // (3, 3) is up-right of (3, 4).
    EXPECT_TRUE(field.get_neighbour(1, 3, 4, &nx, &ny, false));
    EXPECT_FALSE(field.get_neighbour(1, 3, 4, &nx, &ny, true));
    EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(3, 4));

    // Bad questions leave the outputs alone.
    nx = ny = -7;
    // An invalid direction, a start off the board or a null output all fail before anything is
    // written.
    EXPECT_FALSE(field.get_neighbour(6, 3, 4, &nx, &ny, false));
    EXPECT_FALSE(field.get_neighbour(-1, 3, 4, &nx, &ny, false));
    EXPECT_FALSE(field.get_neighbour(0, 6, 4, &nx, &ny, false));
    EXPECT_FALSE(field.get_neighbour(0, 3, 4, nullptr, &ny, false));
    EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(-7, -7));

    // No direction: get_direction's 0 (the same as up), find_direction's -1.
    EXPECT_EQ(field.get_direction(1, 4, 3, 4), 0);
    EXPECT_EQ(field.get_direction(3, 6, 3, 4), 0);
    EXPECT_EQ(field.find_direction(1, 4, 3, 4), -1);
    EXPECT_EQ(field.find_direction(3, 4, 3, 4), -1);
    EXPECT_EQ(field.find_direction(0, 4, -1, 5), -1);
    // get_direction does not look at the board.
    EXPECT_EQ(field.get_direction(0, 4, -1, 5), 4);
}

// A cell is inner when all six of its neighbours lie on the board, and edge otherwise.
TEST_F(ChainSearch, EdgeCellsAndCellsOnScreen)
{
    RecordingChainField& field = BuildBoard(5, 8);
    std::set<std::pair<int, int>> inner;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            if (!field.is_edge_cell(x, y))
                inner.insert({x, y});
    // Up and down take two rows; even rows lean left, odd rows right: the inner cells are rows 2..5 without
    // the first column of even rows and the last of odd rows.
    EXPECT_EQ(inner, (std::set<std::pair<int, int>>{{1, 2},
                                                    {2, 2},
                                                    {3, 2},
                                                    {4, 2},
                                                    {0, 3},
                                                    {1, 3},
                                                    {2, 3},
                                                    {3, 3},
                                                    {1, 4},
                                                    {2, 4},
                                                    {3, 4},
                                                    {4, 4},
                                                    {0, 5},
                                                    {1, 5},
                                                    {2, 5},
                                                    {3, 5}}));
    // A coordinate off the board is not treated as an edge cell.
    EXPECT_FALSE(field.is_edge_cell(-1, 3));
    EXPECT_FALSE(field.is_edge_cell(5, 3));

    // On one row, up and down always leave the board, so every cell is an edge.
    RecordingChainField& row = BuildBoard(4, 1);
    for (int x = 0; x < 4; ++x)
        EXPECT_TRUE(row.is_edge_cell(x, 0));

    RecordingChainField& wide = BuildBoard(10, 4);
    EXPECT_TRUE(wide.is_cell_on_screen(0, 0));
    EXPECT_TRUE(wide.is_cell_on_screen(9, 3));
    EXPECT_FALSE(wide.is_cell_on_screen(10, 0));
    // Moving the board's centre left by 100 takes effect only after update_cell_positions
    // recomputes each cell's base position.
    wide.center_sx -= 100.0f;
    wide.update_cell_positions();
    EXPECT_FALSE(wide.is_cell_on_screen(0, 0));
    EXPECT_TRUE(wide.is_cell_on_screen(9, 0));
}

// Three cells in a vertical line (x 2: rows 2, 4, 6) and what changing one of them does to the search.
TEST_F(ChainSearch, StartAndJoinRules)
{
    // The cell field picks which cell of the line changes, row 2 + 2 * cell.
    struct Case
    {
        const char* name;
        int cell; // 0 the start (2, 2), 2 the last (2, 6)
        void (*change)(brick_cm&);
        bool chain;
        Paths possible; // the whole-board search's answer, for changes of the last cell
    };
    const Case cases[] = {
        {"plain", 0, [](brick_cm&) {}, true, {}},
        {"start carries a bonus", 0, [](brick_cm& c) { c.bonus = 0; }, false, {}},
        {"start at half size", 0, [](brick_cm& c) { c.scale_x = 0.5f; }, true, {}},
        {"start below half size", 0, [](brick_cm& c) { c.scale_y = 0.49f; }, false, {}},
        {"start is a stone", 0, [](brick_cm& c) { c.stone = 1; }, false, {}},
        {"start partly disabled", 0, [](brick_cm& c) { c.partly_disabled = 1; }, false, {}},
        {"start is an object", 0, [](brick_cm& c) { c.kind = 0; }, false, {}},
        {"start is a character", 0, [](brick_cm& c) { c.kind = 1; }, false, {}},
        // The last cell at half size cannot join, but may start the line the other way.
        {"joining at half size", 2, [](brick_cm& c) { c.scale_x = 0.5f; }, false, {{2, 6, 2, 4, 2, 2}}},
        {"joining just past half size",
         2,
         [](brick_cm& c) { c.scale_x = c.scale_y = 0.51f; },
         true,
         {{2, 2, 2, 4, 2, 6}}},
        {"joining other kind", 2, [](brick_cm& c) { c.kind = 3; }, false, {}},
        {"joining other kind with a bonus",
         2,
         [](brick_cm& c) { c.kind = 4, c.bonus = 0; },
         true,
         {{2, 2, 2, 4, 2, 6}}},
        {"joining bonus brick (type 7)", 2, [](brick_cm& c) { c.bonus = 1; }, false, {}},
        {"joining click-to-fire bonus", 2, [](brick_cm& c) { c.bonus = 2; }, false, {}},
        {"joining bonus beyond the table", 2, [](brick_cm& c) { c.kind = 3, c.bonus = 9; }, true, {{2, 2, 2, 4, 2, 6}}},
        {"joining stone", 2, [](brick_cm& c) { c.stone = 1; }, false, {}},
        {"joining partly disabled", 2, [](brick_cm& c) { c.partly_disabled = 1; }, false, {}},
        {"joining disabled", 2, [](brick_cm& c) { c.disabled = 1; }, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh board per case; kinds 10 + i are all different, so only the three line cells
        // share kind 2.
        RecordingChainField& field = BuildBoard(5, 9);
        SetThreeBonuses();
        for (int i = 0; i < field.cells->count; ++i)
            field.cells->data[i].kind = 10 + i; // no two like neighbours
        for (const int y : {2, 4, 6})
            Cell(2, y).kind = 2;
        c.change(Cell(2, 2 + 2 * c.cell));
        // Cleared and pruned, so has_long_hint_chain reports only whether the line runs whole from
        // (2, 2).
        field.find_path(2, 2, true, true);
        EXPECT_EQ(field.has_long_hint_chain(), c.chain);
        // For a half-size last cell, the x-outer, y-inner scan tries (2, 2) and (2, 4) without
        // reaching three cells. (2, 6) may still start, and the line walks back to give
        // {2,6,2,4,2,2}.
        if (c.cell == 2)
        {
            field.find_possible_chains();
            EXPECT_EQ(HintChains(), c.possible);
        }
    }
}

TEST_F(ChainSearch, LineTriangleAndPair)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        Paths expected;
    };
    // In the triangle, (2, 3) is met first in the scan. It goes down to (2, 5), and (2, 5), an odd
    // row, reaches (2, 4) by direction 5. The walk ends there with a three-cell path, and pruning
    // leaves only that one.
    const Case cases[] = {
        {"line of three", {{2, 2}, {2, 4}, {2, 6}}, {{2, 2, 2, 4, 2, 6}}},
        // (2, 4), its up-right (2, 3) and the cell up from that one's down: a triangle.
        {"triangle", {{2, 4}, {2, 3}, {2, 5}}, {{2, 3, 2, 5, 2, 4}}},
        {"pair", {{2, 4}, {2, 6}}, {}},
        {"two pairs apart", {{0, 0}, {0, 2}, {4, 6}, {4, 8}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingChainField& field = BuildBoard(5, 10);
        for (int i = 0; i < field.cells->count; ++i)
            field.cells->data[i].kind = 10 + i;
        for (const auto& [x, y] : c.cells)
            Cell(x, y).kind = 2;
        field.find_possible_chains();
        EXPECT_EQ(HintChains(), c.expected);
        PlainSearch plain(field, mHost.width, mHost.height);
        plain.FindPossibleChains();
        EXPECT_EQ(plain.list, c.expected) << "the oracle agrees";
    }
}

TEST_F(ChainSearch, FindPathKeepsEveryTriedPathUnlessPruned)
{
    RecordingChainField& field = BuildBoard(5, 10);
    for (int i = 0; i < field.cells->count; ++i)
        field.cells->data[i].kind = 10 + i;
    for (const auto& [x, y] : {std::pair{2, 2}, {2, 4}, {2, 6}})
        Cell(x, y).kind = 2;
    // A path is a walk: from the middle of the line each way is a dead end of two cells.
    field.find_path(2, 4, true, false);
    EXPECT_EQ(HintChains(), (Paths{{2, 4}, {2, 4, 2, 2}, {2, 4, 2, 6}}));
    field.find_path(2, 4, true, true);
    EXPECT_EQ(HintChains(), Paths{});
    // From its end the walk goes through.
    field.find_path(2, 2, true, false);
    EXPECT_EQ(HintChains(), (Paths{{2, 2}, {2, 2, 2, 4}, {2, 2, 2, 4, 2, 6}}));
    // Without clearing, the middle's paths join the list and, pruned, only the whole line stays.
    field.find_path(2, 4, false, true);
    EXPECT_EQ(HintChains(), (Paths{{2, 2, 2, 4, 2, 6}}));
    EXPECT_TRUE(field.has_long_hint_chain());
    field.clear_hint_chains();
    EXPECT_TRUE(HintChains().empty());
    EXPECT_FALSE(field.has_long_hint_chain());
}

// Random boards of every cell state, searched by the field and by the plain search: the same lists, for the
// whole-board search and for single searches with and without clearing and pruning.
TEST_F(ChainSearch, MatchesThePlainSearchOnRandomBoards)
{
    std::mt19937 random(20261214);
    for (int board = 0; board < 300; ++board)
    {
        // Widths 2 to 10, heights 2 to 15 and one to five kinds, all drawn from a fixed seed so
        // failures repeat.
        const int width = 2 + static_cast<int>(random() % 9);
        const int height = 2 + static_cast<int>(random() % 14);
        const int kinds = 1 + static_cast<int>(random() % 5);
        SCOPED_TRACE("board " + std::to_string(board) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                     ", kinds " + std::to_string(kinds));
        RecordingChainField& field = BuildBoard(width, height, 2 + kinds);
        SetThreeBonuses();
        if (random() % 4 == 0)
        {
            // A quarter of the boards shift left by up to 499 so that some cells leave the screen.
            field.center_sx -= static_cast<float>(random() % 500);
            field.update_cell_positions();
        }
        // 0.5 and 0.51 sit on either side of the join test's strict bound, and 0.5 is exactly the
        // start test's inclusive one.
        const float scales[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.51f, 0.5f, 0.3f};
        for (int i = 0; i < field.cells->count; ++i)
        {
            brick_cm& c = field.cells->data[i];
            c.kind = 2 + static_cast<int>(random() % static_cast<unsigned>(kinds));
            // One roll of 100 gives: under 5 disabled, 5 to 7 partly disabled, 8 to 11 stone, 12
            // and 13 kinds 0 and 1. From 14 to 19 a bonus index of 0 to 3 is drawn, where 3 lies
            // beyond the three-entry table; at roll 19 it is moved below zero, meaning no bonus.
            const unsigned roll = random() % 100;
            c.disabled = roll < 5 ? 1 : 0;
            c.partly_disabled = roll >= 5 && roll < 8 ? 1 : 0;
            c.stone = roll >= 8 && roll < 12 ? 1 : 0;
            if (roll >= 12 && roll < 14)
                c.kind = static_cast<int>(roll - 12);
            c.bonus = roll >= 14 && roll < 20 ? static_cast<int>(random() % 4) - (roll == 19 ? 4 : 0) : -1;
            c.scale_x = scales[random() % 7];
            c.scale_y = scales[random() % 7];
        }
        field.find_possible_chains();
        PlainSearch plain(field, mHost.width, mHost.height);
        plain.FindPossibleChains();
        ASSERT_EQ(HintChains(), plain.list);
        // The test expects the whole-board search to leave at most one chain after pruning.
        EXPECT_LE(HintChains().size(), 1u);

        // Six more single searches run on the same list, clearing two times in three, so paths
        // also pile up across calls.
        for (int call = 0; call < 6; ++call)
        {
            const int x = static_cast<int>(random() % static_cast<unsigned>(width));
            const int y = static_cast<int>(random() % static_cast<unsigned>(height));
            const bool clear = random() % 3 != 0;
            const bool prune = random() % 2 == 0;
            field.find_path(x, y, clear, prune);
            plain.FindPath(x, y, clear, prune);
            ASSERT_EQ(HintChains(), plain.list)
                << "find_path(" << x << ", " << y << ", " << clear << ", " << prune << ")";
        }
    }
}

TEST_F(ChainSearch, OneKindGivesTheLongestGreedyChain)
{
    // The larger screen keeps the 16 x 32 board wholly on screen, so no cell is shut out by
    // OnScreen.
    mHost.width = 1600; // the whole board on screen
    mHost.height = 950;
    RecordingChainField& field = BuildBoard(16, 32);
    field.find_possible_chains();
    PlainSearch plain(field, mHost.width, mHost.height);
    plain.FindPossibleChains();
    ASSERT_EQ(HintChains().size(), 1u);
    EXPECT_EQ(HintChains(), plain.list);
    // More than 64 ints means the single chain kept runs through more than 32 cells.
    EXPECT_GT(HintChains().front().size(), 2u * 32);
}

} // namespace
