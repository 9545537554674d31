/*
 * Carries out the exchange rules for the mode's board. The pointer is first converted from field
 * space with screen_x and screen_y. hover then walks the cells in index order against a pick mask
 * that from_image builds once. A click, or a move while the button is held, calls exchange.
 * exchange swaps the whole records through the board, gives the cells back their centres, and
 * gives each piece a slide back toward the cell it came from. The mode calls advance_slide every
 * frame until slide reaches 0. While slide exceeds busy_slide, the cell is busy: it cannot be
 * hovered or exchanged.
 */
#include "game/minigames/hex_exchange.hpp"

#include "framework/display/dd_image.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// This is the float machine epsilon. At or below it the offset is not normalised; a slide that
// short is already under busy_slide.
constexpr float direction_epsilon = 1.1920929e-7f; // below this the two centres coincide: no direction

} // namespace

hex_pick_mask hex_pick_mask::from_image(res_handle image)
{
    hex_pick_mask mask;
    // With no handle or no picture the mask stays empty. An empty mask has width 0, so hit's
    // rectangle test can never pass.
    Kest::DDImage* picture = image != nullptr ? image->value.image.get() : nullptr;
    if (picture == nullptr)
        return mask;
    const int w = picture->GetCelWidth();
    const int h = picture->GetCelHeight();
    const std::uint32_t* bits = picture->GetBits();
    // The first cel's pixels are read with the cel's own width as the stride, so a sheet of several cels
    // must not be read past its end.
    const long long wanted = static_cast<long long>(w) * h;
    const long long available = static_cast<long long>(picture->GetWidth()) * picture->GetHeight();
    // For a sheet of four 64x64 cels laid in a row (256x64), 4096 pixels are wanted and 16384 are
    // available, so the sheet is read.
    if (bits == nullptr || w <= 0 || h <= 0 || wanted > available)
        return mask;
    mask.width = w;
    mask.height = h;
    mask.flags.resize(static_cast<std::size_t>(wanted));
    for (std::size_t i = 0; i < mask.flags.size(); ++i)
        mask.flags[i] = (bits[i] >> 24) != 0 ? 1 : 0;
    return mask;
}

bool hex_pick_mask::hit(float cx, float cy, int px, int py) const
{
    // For a 64x64 mask centred on (100, 50), the point (101, 50) falls in column 33 and row 32.
    // That gives flag index 32 * 64 + 33 = 2081.
    const int hx = width / 2;
    const int hy = height / 2;
    const float left = cx - static_cast<float>(hx);
    const float top = cy - static_cast<float>(hy);
    const auto fx = static_cast<float>(px);
    const auto fy = static_cast<float>(py);
    if (!(fx > left && fx < cx + static_cast<float>(hx) && fy > top && fy < cy + static_cast<float>(hy)))
        return false;
    const auto column = static_cast<long long>(fx - left);
    const auto row = static_cast<long long>(fy - top);
    const long long index = row * width + column;
    // The rectangle test already bounds the column. These checks guard against float truncation
    // and against a flags vector shorter than width * height.
    if (column < 0 || column >= width || row < 0 || index >= static_cast<long long>(flags.size()))
        return false;
    return flags[static_cast<std::size_t>(index)] != 0;
}

float hex_exchange::neighbour_distance(float step_x, float step_y)
{
    // On the staggered board, cell (0, 1) lies half a column across and one half row down. With
    // step_x 80 and step_y 30 the distance is sqrt(1600 + 900) = 50.
    const float across = 0.5f * step_x;
    return std::sqrt(across * across + step_y * step_y);
}

int hex_exchange::screen_x(float field_x, int screen_w)
{
    // Field x runs from -1 to 1 across the screen. With screen_w 800, field x 0 gives 400.
    return static_cast<int>((field_x + 1.0f) * 0.5f * static_cast<float>(screen_w));
}

int hex_exchange::screen_y(float field_y, int screen_h)
{
    const auto h = static_cast<float>(screen_h);
    // Field y 0.75 maps to the top and -0.75 to the bottom. With screen_h 600, field y 0 gives 600
    // - 600 * 0.75 / 1.5 = 300.
    return static_cast<int>(h - h * (field_y + 0.75f) / 1.5f);
}

hex_exchange::hex_exchange(hex_exchange_board& pieces, float reach_unit) : board(pieces), neighbour(reach_unit) {}

// A negative board dimension counts as 0, so every loop over the cells runs no times.
int hex_exchange::cell_count() const
{
    return std::max(0, board.exchange_width()) * std::max(0, board.exchange_height());
}

bool hex_exchange::neighbours(int a, int b) const
{
    const hex_exchange_cell& p = board.exchange_cell(a);
    const hex_exchange_cell& q = board.exchange_cell(b);
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    // With a reach unit of 50 the limit is 55. A true neighbour at 50 passes; cells two steps
    // apart do not.
    return std::sqrt(dx * dx + dy * dy) < neighbour_reach * neighbour;
}

bool hex_exchange::busy(int x, int y) const
{
    // Off-board positions count as busy, so exchange refuses them.
    if (x < 0 || y < 0 || x >= board.exchange_width() || y >= board.exchange_height())
        return true;
    return board.exchange_cell(x + board.exchange_width() * y).sliding();
}

bool hex_exchange::busy_index(int index) const
{
    const int w = board.exchange_width();
    // The w check keeps the modulo and the division from running on zero.
    if (w <= 0 || index < 0 || index >= cell_count())
        return true;
    return busy(index % w, index / w);
}

int hex_exchange::hover(int px, int py, bool gate_open, const hex_pick_mask& mask)
{
    const int count = cell_count();
    // Flags are cleared even while the gate is closed, so no stale hover survives.
    for (int i = 0; i < count; ++i)
        board.exchange_cell(i).hovered = false;
    if (!gate_open)
        return -1;
    for (int i = 0; i < count; ++i)
    {
        hex_exchange_cell& cell = board.exchange_cell(i);
        // Where masks overlap, the lower index wins.
        if (cell.sliding() || !mask.hit(cell.x, cell.y, px, py) || !board.can_hover(i))
            continue;
        cell.hovered = true;
        return i;
    }
    return -1;
}

int hex_exchange::pointer_moved(int px, int py, bool gate_open, const hex_pick_mask& mask, bool held)
{
    const int hovered = hover(px, py, gate_open, mask);
    if (!held || hovered < 0)
        return hovered;
    const int count = cell_count();
    for (int i = 0; i < count; ++i)
    {
        if (!board.exchange_cell(i).pressed)
            continue;
        // pressed belongs to the piece and travels with the swapped record. After the exchange,
        // the pressed piece sits on the hovered cell, so the next move drags it on from there.
        // Only the first pressed cell is ever considered.
        if (i != hovered && neighbours(i, hovered))
            exchange(i, hovered);
        break;
    }
    return hovered;
}

int hex_exchange::hovered_index()
{
    const int count = cell_count();
    for (int i = 0; i < count; ++i)
        if (board.exchange_cell(i).hovered)
            return i;
    return -1;
}

void hex_exchange::click(int x, int y)
{
    const int w = board.exchange_width();
    if (x < 0 || y < 0 || x >= w || y >= board.exchange_height())
        return;
    const int clicked = x + w * y;
    const int count = cell_count();
    const auto clear_marks = [&]
    {
        for (int i = 0; i < count; ++i)
        {
            hex_exchange_cell& cell = board.exchange_cell(i);
            cell.selected = false;
            cell.pressed = false;
        }
    };

    for (int i = 0; i < count; ++i)
    {
        // This looks for a selected neighbour of the clicked cell, other than the cell itself.
        if (i == clicked || !board.exchange_cell(i).selected || !neighbours(i, clicked))
            continue;
        // A refused exchange (a busy cell) still drops the selection.
        exchange(i, clicked);
        clear_marks();
        return;
    }

    // With no such neighbour the click toggles. Clicking the selected piece again deselects it but
    // leaves it pressed.
    const bool was_selected = board.exchange_cell(clicked).selected;
    if (!was_selected)
        board.piece_selected(clicked);
    clear_marks();
    hex_exchange_cell& cell = board.exchange_cell(clicked);
    cell.selected = !was_selected;
    cell.pressed = true;
}

bool hex_exchange::exchange(int a, int b)
{
    const int count = cell_count();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b || busy_index(a) || busy_index(b))
        return false;
    // Selection is cleared before the swap so that no selected flag travels with a piece.
    for (int i = 0; i < count; ++i)
        board.exchange_cell(i).selected = false;

    hex_exchange_cell& first = board.exchange_cell(a);
    hex_exchange_cell& second = board.exchange_cell(b);
    // The vector points from b's centre toward a's.
    float ux = first.x - second.x;
    float uy = first.y - second.y;
    const float d = std::sqrt(ux * ux + uy * uy);
    if (d > direction_epsilon)
    {
        ux /= d;
        uy /= d;
    }

    board.swap_pieces(a, b);
    // The centres belong to the cells: give them back after the whole records changed places.
    std::swap(first.x, second.x);
    std::swap(first.y, second.y);

    // Each piece is first shown on the centre of the cell it came from and slides home.
    first.slide = d;
    first.slide_dx = -ux;
    first.slide_dy = -uy;
    second.slide = d;
    second.slide_dx = ux;
    second.slide_dy = uy;
    board.pieces_exchanged(a, b);
    return true;
}

void hex_exchange::release()
{
    const int count = cell_count();
    for (int i = 0; i < count; ++i)
        board.exchange_cell(i).pressed = false;
}

bool hex_exchange::advance_slide(hex_exchange_cell& cell, float dt, float speed)
{
    // The drawn position is reset every frame, so a piece at rest is drawn on its centre.
    cell.drawn_x = cell.x;
    cell.drawn_y = cell.y;
    // The negated test also treats NaN as at rest.
    if (!(cell.slide > 0.0f))
        return false;
    // Example: slide 50, speed 2 and dt 5 leave 40. The slide is clamped so it never goes below 0.
    cell.slide = std::max(0.0f, cell.slide - dt * speed);
    cell.drawn_x = cell.x + cell.slide_dx * cell.slide;
    cell.drawn_y = cell.y + cell.slide_dy * cell.slide;
    return true;
}
