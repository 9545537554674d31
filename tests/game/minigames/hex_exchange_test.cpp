// The shared neighbour exchange on a small board of its own: which cells are neighbours for several pitches,
// the click rule, drags, busy cells, the pick mask and the slides.

#include "game/minigames/hex_exchange.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct piece_cell : hex_exchange_cell
{
    int piece = 0;        // travels
    int target = -1;      // the cell's
    bool pickable = true; // travels
};

// A staggered board laid out as the frame lays out its cells, screen centre (0, 0).
class fake_board : public hex_exchange_board
{
public:
    fake_board(int across, int down, float step_x, float step_y) : w(across), h(down)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                piece_cell cell;
                cell.x = static_cast<float>(x) * step_x + step_x / 2.0f + ((y % 2) != 0 ? step_x : -step_x) / 4.0f;
                cell.y = static_cast<float>(y) * step_y + step_y / 2.0f;
                cell.piece = x + w * y;
                cell.target = 100 + x + w * y;
                cells.push_back(cell);
            }
    }

    [[nodiscard]] int exchange_width() const override { return w; }
    [[nodiscard]] int exchange_height() const override { return h; }
    [[nodiscard]] hex_exchange_cell& exchange_cell(int index) override
    {
        return cells[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] bool can_hover(int index) const override { return cells[static_cast<std::size_t>(index)].pickable; }
    void swap_pieces(int a, int b) override
    {
        piece_cell& p = cells[static_cast<std::size_t>(a)];
        piece_cell& q = cells[static_cast<std::size_t>(b)];
        std::swap(p, q);
        std::swap(p.target, q.target);
    }
    void piece_selected(int index) override { events.push_back("select " + std::to_string(index)); }
    void pieces_exchanged(int a, int b) override
    {
        events.push_back("exchange " + std::to_string(a) + " " + std::to_string(b));
    }

    int w;
    int h;
    std::vector<piece_cell> cells;
    std::vector<std::string> events;
};

// Every pixel of a w x h mask set.
hex_pick_mask full_mask(int w, int h)
{
    hex_pick_mask mask;
    mask.width = w;
    mask.height = h;
    mask.flags.assign(static_cast<std::size_t>(w * h), 1);
    return mask;
}

struct exchange_fixture : ::testing::Test
{
    // kern 40 x 40: step_x 60, step_y 20, neighbour distance sqrt(30^2 + 20^2) = 36.06.
    fake_board board{4, 6, 60.0f, 20.0f};
    hex_exchange swaps{board, hex_exchange::neighbour_distance(60.0f, 20.0f)};

    int at(int x, int y) const { return x + board.w * y; }
    void settle()
    {
        for (piece_cell& cell : board.cells)
            cell.slide = 0.0f;
    }
};

} // namespace

TEST(HexExchange, NeighbourDistanceIsTheCentreDistanceOfAdjacentHalfRows)
{
    struct pitch
    {
        float step_x;
        float step_y;
    };
    for (const pitch p : {pitch{60.0f, 20.0f}, pitch{90.0f, 30.0f}, pitch{10.0f, 40.0f}, pitch{0.0f, 0.0f}})
    {
        fake_board board(3, 2, p.step_x, p.step_y);
        const float dx = board.cells[0].x - board.cells[3].x;
        const float dy = board.cells[0].y - board.cells[3].y;
        EXPECT_FLOAT_EQ(hex_exchange::neighbour_distance(p.step_x, p.step_y), std::sqrt(dx * dx + dy * dy));
    }
    // One half row: no second row to measure, the same value.
    EXPECT_FLOAT_EQ(hex_exchange::neighbour_distance(60.0f, 20.0f), std::sqrt(30.0f * 30.0f + 20.0f * 20.0f));
}

TEST(HexExchange, WhichCellsAreNeighboursFollowsThePitch)
{
    struct row
    {
        float step_x;
        float step_y;
        bool two_half_rows_apart; // distance 2 step_y
        bool beside;              // distance step_x
    };
    // d = sqrt((step_x / 2)^2 + step_y^2); a cell is a neighbour below 1.1 d.
    const row rows[] = {
        {60.0f, 20.0f, false, false}, // d 36.1: 40 and 60 are beyond 39.7
        {20.0f, 40.0f, false, true},  // d 41.2: 80 is beyond 45.3, but 20 is within
        {60.0f, 16.0f, true, false},  // d 34.0: 32 is within 37.4, 60 is not
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.step_x) + " x " + std::to_string(r.step_y));
        fake_board board(4, 6, r.step_x, r.step_y);
        hex_exchange swaps(board, hex_exchange::neighbour_distance(r.step_x, r.step_y));
        const int centre = 1 + 4 * 2;
        // The four cells of the two adjacent half rows always are (even row: columns x - 1 and x).
        for (const int other : {0 + 4 * 1, 1 + 4 * 1, 0 + 4 * 3, 1 + 4 * 3})
            EXPECT_TRUE(swaps.neighbours(centre, other)) << other;
        EXPECT_EQ(swaps.neighbours(centre, 1 + 4 * 0), r.two_half_rows_apart);
        EXPECT_EQ(swaps.neighbours(centre, 1 + 4 * 4), r.two_half_rows_apart);
        EXPECT_EQ(swaps.neighbours(centre, 2 + 4 * 2), r.beside);
        EXPECT_FALSE(swaps.neighbours(centre, 1 + 4 * 5)); // three half rows down
    }
}

TEST_F(exchange_fixture, ClickSelectsDeselectsMovesAndExchangesWithANeighbour)
{
    swaps.click(1, 2);
    EXPECT_TRUE(board.cells[at(1, 2)].selected);
    EXPECT_TRUE(board.cells[at(1, 2)].pressed);
    // The same piece again: deselected, nothing reported.
    swaps.click(1, 2);
    EXPECT_FALSE(board.cells[at(1, 2)].selected);
    EXPECT_TRUE(board.cells[at(1, 2)].pressed);
    // Selected again, then a piece two cells away: the selection moves there.
    swaps.click(1, 2);
    swaps.click(3, 2);
    EXPECT_FALSE(board.cells[at(1, 2)].selected);
    EXPECT_TRUE(board.cells[at(3, 2)].selected);
    // A neighbour of the selected piece: the two exchange and nothing stays selected or pressed.
    swaps.click(2, 3);
    EXPECT_EQ((std::vector<std::string>{"select 9", "select 9", "select 11", "exchange 11 14"}), board.events);
    for (const piece_cell& cell : board.cells)
    {
        EXPECT_FALSE(cell.selected);
        EXPECT_FALSE(cell.pressed);
    }
    EXPECT_EQ(board.cells[at(3, 2)].piece, at(2, 3));
    EXPECT_EQ(board.cells[at(2, 3)].piece, at(3, 2));
    // Off the board nothing happens.
    swaps.click(-1, 0);
    swaps.click(0, 6);
    EXPECT_EQ(board.events.size(), 4u);
}

TEST_F(exchange_fixture, ExchangeKeepsCellDataAndSlidesBothPiecesHome)
{
    const int a = at(1, 2);
    const int b = at(1, 3);
    const piece_cell before_a = board.cells[a];
    const piece_cell before_b = board.cells[b];
    ASSERT_TRUE(swaps.exchange(a, b));
    const piece_cell& ca = board.cells[a];
    const piece_cell& cb = board.cells[b];
    EXPECT_EQ(ca.piece, before_b.piece);
    EXPECT_EQ(cb.piece, before_a.piece);
    EXPECT_EQ(ca.target, before_a.target);
    EXPECT_FLOAT_EQ(ca.x, before_a.x);
    EXPECT_FLOAT_EQ(ca.y, before_a.y);
    EXPECT_FLOAT_EQ(cb.x, before_b.x);
    const float d = swaps.distance();
    EXPECT_FLOAT_EQ(ca.slide, d);
    EXPECT_FLOAT_EQ(cb.slide, d);
    // Each piece first shows on the centre it came from.
    EXPECT_NEAR(ca.x + ca.slide_dx * ca.slide, before_b.x, 1e-3f);
    EXPECT_NEAR(ca.y + ca.slide_dy * ca.slide, before_b.y, 1e-3f);
    EXPECT_NEAR(cb.x + cb.slide_dx * cb.slide, before_a.x, 1e-3f);
    EXPECT_NEAR(cb.y + cb.slide_dy * cb.slide, before_a.y, 1e-3f);

    // Both busy now: nothing moves until they rest.
    EXPECT_TRUE(swaps.busy(1, 2));
    EXPECT_FALSE(swaps.exchange(a, at(0, 1)));
    EXPECT_FALSE(swaps.exchange(at(0, 3), b));

    // The slide: at speed 10 per unit it shrinks by 10 a unit and ends at rest on the centre.
    piece_cell& moving = board.cells[a];
    EXPECT_TRUE(hex_exchange::advance_slide(moving, 1.0f, 10.0f));
    EXPECT_NEAR(moving.slide, d - 10.0f, 1e-4f);
    EXPECT_NEAR(moving.drawn_x, moving.x + moving.slide_dx * moving.slide, 1e-4f);
    EXPECT_TRUE(hex_exchange::advance_slide(moving, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ(moving.slide, 0.0f);
    EXPECT_FLOAT_EQ(moving.drawn_x, moving.x);
    EXPECT_FALSE(hex_exchange::advance_slide(moving, 1.0f, 10.0f));
    EXPECT_FALSE(swaps.busy(1, 2));
}

TEST_F(exchange_fixture, RefusedExchanges)
{
    EXPECT_FALSE(swaps.exchange(3, 3));
    EXPECT_FALSE(swaps.exchange(-1, 3));
    EXPECT_FALSE(swaps.exchange(3, 24));
    EXPECT_TRUE(board.events.empty());
    // Off the board is busy.
    EXPECT_TRUE(swaps.busy(-1, 0));
    EXPECT_TRUE(swaps.busy(4, 0));
    EXPECT_TRUE(swaps.busy(0, 6));
    // A click on a sliding neighbour of the selection exchanges nothing and still drops the selection.
    swaps.click(1, 2);
    board.cells[at(1, 3)].slide = 5.0f;
    swaps.click(1, 3);
    EXPECT_EQ(board.events, (std::vector<std::string>{"select 9"}));
    for (const piece_cell& cell : board.cells)
        EXPECT_FALSE(cell.selected);
}

TEST_F(exchange_fixture, HoverTakesTheFirstPickablePieceUnderAnOpenGate)
{
    const hex_pick_mask mask = full_mask(80, 80); // reaches the neighbours' centres too
    const piece_cell& target = board.cells[at(1, 2)];
    const int px = static_cast<int>(target.x);
    const int py = static_cast<int>(target.y);
    EXPECT_EQ(swaps.hover(px, py, false, mask), -1);
    // Overlapping masks: the first in index order wins.
    const int first = swaps.hover(px, py, true, mask);
    ASSERT_GE(first, 0);
    EXPECT_LE(first, at(1, 2));
    EXPECT_TRUE(board.cells[first].hovered);
    EXPECT_EQ(swaps.hovered_index(), first);
    // Not pickable, or sliding: the next one under the point.
    board.cells[first].pickable = false;
    const int second = swaps.hover(px, py, true, mask);
    EXPECT_GT(second, first);
    board.cells[second].slide = 1.0f;
    const int third = swaps.hover(px, py, true, mask);
    EXPECT_NE(third, second);
    EXPECT_FALSE(board.cells[first].hovered);
    // Far away nothing is hovered, and every flag is cleared.
    EXPECT_EQ(swaps.hover(5000, 5000, true, mask), -1);
    EXPECT_EQ(swaps.hovered_index(), -1);
}

TEST_F(exchange_fixture, DragCarriesThePressedPieceOnOneNeighbourAtATime)
{
    // A mask of one pixel row and column around each centre keeps the hover exact.
    const hex_pick_mask mask = full_mask(3, 3);
    const auto point_at = [&](int index, bool held)
    {
        const piece_cell& cell = board.cells[static_cast<std::size_t>(index)];
        return swaps.pointer_moved(static_cast<int>(std::lround(cell.x)), static_cast<int>(std::lround(cell.y)), true,
                                   mask, held);
    };
    const int start = at(1, 2);
    const int piece = board.cells[start].piece;
    ASSERT_EQ(point_at(start, false), start);
    swaps.click(1, 2);
    // Over a neighbour with the button held: exchanged.
    EXPECT_EQ(point_at(at(1, 3), true), at(1, 3));
    EXPECT_EQ(board.cells[at(1, 3)].piece, piece);
    EXPECT_TRUE(board.cells[at(1, 3)].pressed);
    // On to the next neighbour while both still slide: refused (busy, and not hovered while sliding).
    point_at(at(1, 4), true);
    EXPECT_EQ(board.cells[at(1, 3)].piece, piece);
    settle();
    EXPECT_EQ(point_at(at(1, 4), true), at(1, 4));
    EXPECT_EQ(board.cells[at(1, 4)].piece, piece);
    settle();
    // Over a cell that is no neighbour: nothing.
    point_at(at(3, 4), true);
    EXPECT_EQ(board.cells[at(1, 4)].piece, piece);
    // Released: the next move exchanges nothing.
    swaps.release();
    point_at(at(1, 5), true);
    EXPECT_EQ(board.cells[at(1, 4)].piece, piece);
    EXPECT_EQ(board.events.size(), 3u);
}

TEST(HexPickMask, HitTestsTheRectangleAndTheFlags)
{
    // 4 x 2 mask, only the last column set; halves 2 and 1 around the centre (10, 10).
    hex_pick_mask mask;
    mask.width = 4;
    mask.height = 2;
    mask.flags = {0, 0, 0, 1, 0, 0, 0, 1};
    struct probe
    {
        int px;
        int py;
        bool hit;
    };
    // Strictly inside 8 < px < 12, 9 < py < 11: only (11, 10) is inside; column 3 row 1 is set.
    for (const probe p : {probe{11, 10, true}, probe{10, 10, false}, probe{12, 10, false}, probe{8, 10, false},
                          probe{11, 9, false}, probe{11, 11, false}})
        EXPECT_EQ(mask.hit(10.0f, 10.0f, p.px, p.py), p.hit) << p.px << "," << p.py;
    // A mask whose flags fall short of its size misses instead of reading past them.
    mask.flags.resize(5);
    EXPECT_FALSE(mask.hit(10.0f, 10.0f, 11, 10));
    EXPECT_FALSE(hex_pick_mask{}.hit(0.0f, 0.0f, 0, 0));
    EXPECT_FALSE(hex_pick_mask::from_image(nullptr).hit(0.0f, 0.0f, 0, 0));
}

TEST(HexExchange, PointerPixelsFromFieldSpace)
{
    EXPECT_EQ(hex_exchange::screen_x(-1.0f, 1024), 0);
    EXPECT_EQ(hex_exchange::screen_x(0.0f, 1024), 512);
    EXPECT_EQ(hex_exchange::screen_x(0.999f, 1024), 1023);
    EXPECT_EQ(hex_exchange::screen_y(0.75f, 768), 0);
    EXPECT_EQ(hex_exchange::screen_y(-0.75f, 768), 768);
    EXPECT_EQ(hex_exchange::screen_y(0.0f, 768), 384);
}
