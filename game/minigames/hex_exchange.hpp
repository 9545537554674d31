#pragma once
// Exchanging neighbouring pieces on the staggered hexagon board, shared by the modes whose player swaps two
// pieces at a time (the pattern board's bricks, the composition's picture pieces): the hover under a pick
// mask, the click rule (select, deselect, move the selection, exchange with a selected neighbour), dragging a
// pressed piece on from cell to cell one neighbour at a time, and the slide of two exchanged pieces home.
//
// The mode keeps one hex_exchange_cell per board cell (as the base of its own cell record) and lets the
// exchange see its board through hex_exchange_board. A cell's centre belongs to the cell; everything else of
// hex_exchange_cell belongs to the piece and travels with it when two pieces are exchanged. The mode's own
// record says through swap_pieces which of its fields travel.
//
// Units: pixels of the logical screen before the board offset; a slide shrinks by speed x dt. Main thread only.

#include "game/shell/res_manager.hpp"

#include <vector>

// What the exchange keeps of one cell.
struct hex_exchange_cell
{
    static constexpr float busy_slide = 0.01f; // a piece still sliding more than this is busy

    // The cell's.
    float x = 0.0f; // centre, pixels
    float y = 0.0f;
    // The piece's.
    float drawn_x = 0.0f; // centre + slide direction x slide, this frame
    float drawn_y = 0.0f;
    bool hovered = false;  // under the pointer and pickable; recomputed by every hover
    bool selected = false; // at most one on the board
    bool pressed = false;  // the piece pressed last while the left button is held (the drag source)
    float slide = 0.0f;    // pixels still to slide home; 0 at rest
    float slide_dx = 0.0f; // unit vector from the centre toward the cell the piece came from
    float slide_dy = 0.0f;

    [[nodiscard]] bool sliding() const { return slide > busy_slide; }
};

// The outline a piece is picked by: one flag per pixel of a picture's first cel, row by row, set where that
// pixel's alpha is not 0.
struct hex_pick_mask
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> flags; // width * height

    // From the first cel of a picture; an empty mask (nothing is ever picked) when there is none or its
    // pixels cannot be read.
    [[nodiscard]] static hex_pick_mask from_image(res_handle image);
    // Whether the point (px, py) picks the piece centred on (cx, cy): strictly inside the mask's rectangle
    // around the centre (integer halves) and on a set flag. An index outside the mask misses.
    [[nodiscard]] bool hit(float cx, float cy, int px, int py) const;
};

// The mode's board as the exchange sees it.
class hex_exchange_board
{
public:
    virtual ~hex_exchange_board() = default;

    [[nodiscard]] virtual int exchange_width() const = 0;  // cells across
    [[nodiscard]] virtual int exchange_height() const = 0; // half rows
    // The cell at index x + width x y; only called with indices on the board.
    [[nodiscard]] virtual hex_exchange_cell& exchange_cell(int index) = 0;
    // Whether the cell's piece may ever be hovered (pattern: no hole, no stone, a kind of 2 or more;
    // composition: a piece and no stone). Busy cells and the pick mask are the exchange's own tests.
    [[nodiscard]] virtual bool can_hover(int index) const = 0;
    // Exchanges the two records whole and gives each cell back what belongs to the cell in the mode's own
    // fields (targets, glow phases); the exchange gives back the centres itself.
    virtual void swap_pieces(int a, int b) = 0;
    // A click selected a piece that was not selected (the mode plays its selection sound).
    virtual void piece_selected(int index) = 0;
    // Two pieces were exchanged and started sliding (the mode casts, plays its sound, lowers the clock hold).
    virtual void pieces_exchanged(int a, int b) = 0;
};

// The exchange rules over one board.
class hex_exchange
{
public:
    static constexpr float neighbour_reach = 1.1f; // neighbours are closer than this x the neighbour distance

    // The distance between the centres of cells (0, 0) and (0, 1): sqrt((0.5 step_x)^2 + step_y^2). Also the
    // value of a board of one half row, which has no cell (0, 1) to measure.
    [[nodiscard]] static float neighbour_distance(float step_x, float step_y);
    // The pointer in screen pixels from field space, truncated toward 0.
    [[nodiscard]] static int screen_x(float field_x, int screen_w);
    [[nodiscard]] static int screen_y(float field_y, int screen_h);

    hex_exchange(hex_exchange_board& pieces, float reach_unit);

    [[nodiscard]] float distance() const { return neighbour; }
    // Cell indices a and b (on the board) hold neighbours: centres closer than the reach.
    [[nodiscard]] bool neighbours(int a, int b) const;
    // Off the board, or its piece still slides.
    [[nodiscard]] bool busy(int x, int y) const;
    [[nodiscard]] bool busy_index(int index) const;

    // Clears every hovered flag; when the gate is open, hovers the first cell in index order that the mode
    // allows, is not busy and whose mask the point hits. The hovered index, or -1.
    int hover(int px, int py, bool gate_open, const hex_pick_mask& mask);
    // A pointer move: the hover, then, while the left button is held, the pressed piece is exchanged with the
    // hovered one when they are neighbours. The hovered index, or -1.
    int pointer_moved(int px, int py, bool gate_open, const hex_pick_mask& mask, bool held);
    // The click rule on cell (x, y) (the caller checks that the field takes clicks): an exchange with a
    // selected neighbour (then nothing stays selected or pressed); otherwise the clicked piece toggles its
    // selection, is the only pressed piece, and a newly selected one is reported.
    void click(int x, int y);
    // The first hovered cell's index, or -1.
    [[nodiscard]] int hovered_index();
    // Exchanges the pieces of two cells (the callers pass neighbours); refused (false) for a bad index, a == b
    // or a busy cell.
    bool exchange(int a, int b);
    // Clears every pressed flag (the button is up).
    void release();

    // One frame of one piece's slide: drawn position at the centre plus what is left; true when it still
    // slid this frame.
    static bool advance_slide(hex_exchange_cell& cell, float dt, float speed);

private:
    [[nodiscard]] int cell_count() const;

    hex_exchange_board& board;
    float neighbour = 0.0f;
};
