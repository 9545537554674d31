// The composition field's layers of the frame's draw: the exit, stones and pieces on the board (a hovered or
// selected piece drawn a second time, additively, the selection marker over it, the debug numbers), the
// shared overlays, and the hint: the whole screen dimmed with the hinted piece shown at its cell, under
// the HUD. Every step leaves the context in normal mode with the tint colour.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <string>

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::clamp_byte;
using minigame_draw::normal_mode;
// The alpha of the additive second draw of a piece, out of 255: a selected piece glows at 75 and a
// hovered one at 30, and selection wins when a cell is both.
constexpr int selected_glow = 75;
constexpr int hovered_glow = 30;
// draw_hint returns unless the hint level is above this, so a fade that has almost reached 0 does
// not fill the screen with a near-invisible rectangle; the negated test also returns on a NaN
// level.
constexpr float hint_shown = 0.001f;
// Scaled by the hint level and passed through clamp_byte, e.g. a level of 0.5 gives a black fill
// of alpha 100.
constexpr float hint_dim = 200.0f; // the dimming's alpha at full hint level
const Kest::Color white(255, 255, 255, 255);
// Debug text is green when a cell's piece equals its target and red otherwise.
const Kest::Color debug_wrong(255, 0, 0, 255);
const Kest::Color debug_right(0, 255, 0, 255);

// The image centred on (x, y).
void draw_centred(Kest::Graphics* g, Kest::Image* image, float x, float y)
{
    Transform2D identity;
    identity.Reset();
    g->DrawImageTransformFloat(image, identity, x, y);
}

} // namespace

// Each cell is drawn at its drawn position plus the frame offset (ox, oy), so sliding pieces
// appear between cells; stones go first, then every piece with its glow, debug text and marker.
void game_field_composition::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    const auto ox = static_cast<float>(f.ox);
    const auto oy = static_cast<float>(f.oy);
    // The exit comes before the tint is set, so draw_exit_image chooses its own colour; the tint
    // then applies to stones and pieces.
    draw_exit_image(g, f);
    g->SetColor(tint);

    // Stones are centred by subtracting half the cel size in integer division, e.g. a 41-pixel cel
    // is moved 20 pixels left.
    if (Kest::Image* stone = stone_image != nullptr ? stone_image->value.image.get() : nullptr)
        for (const brick_composition& c : cells)
            if (c.stone && !c.empty)
                g->DrawImageFloat(stone, c.drawn_x - static_cast<float>(stone->GetCelWidth() / 2) + ox,
                                  c.drawn_y - static_cast<float>(stone->GetCelHeight() / 2) + oy);

    // Looked up once per frame; a null font or marker leaves out the debug numbers or the
    // selection marker.
    Kest::Font* font = get_font() != nullptr ? get_font()->value.font.get() : nullptr;
    Kest::Image* marker = marker_image != nullptr ? marker_image->value.image.get() : nullptr;
    const int pieces = static_cast<int>(piece_images.size());
    for (const brick_composition& c : cells)
    {
        if (c.empty || c.stone)
            continue;
        const float x = c.drawn_x + ox;
        const float y = c.drawn_y + oy;
        // A piece index outside the loaded pictures draws no piece, but its debug text and marker
        // are still drawn.
        Kest::Image* image =
            c.piece >= 0 && c.piece < pieces ? piece_images[static_cast<std::size_t>(c.piece)].get() : nullptr;
        if (image != nullptr)
        {
            draw_centred(g, image, x, y);
            // The glow redraws the same picture additively, then restores the tint and normal mode
            // so the next cell draws plainly.
            if (c.hovered || c.selected)
            {
                g->SetDrawMode(additive_mode);
                g->SetColor(Kest::Color(255, 255, 255, c.selected ? selected_glow : hovered_glow));
                draw_centred(g, image, x, y);
                g->SetColor(tint);
                g->SetDrawMode(normal_mode);
            }
        }
        if (debug_view && font != nullptr)
        {
            g->SetFont(font);
            g->SetColor(c.piece == c.target ? debug_right : debug_wrong);
            // The text reads piece;target, e.g. "3;5", placed 35 pixels left of and 7 below the
            // cell centre, truncated to whole pixels.
            g->DrawString(std::to_string(c.piece) + ";" + std::to_string(c.target), trunc_to_int(x - 35.0f),
                          trunc_to_int(y + 7.0f));
            g->SetColor(tint);
        }
        // Drawn after the piece and its glow, so the marker lies over them.
        if (c.selected && marker != nullptr)
        {
            g->SetDrawMode(additive_mode);
            g->SetColor(white);
            draw_centred(g, marker, x, y);
            g->SetColor(tint);
            g->SetDrawMode(normal_mode);
        }
    }
}

void game_field_composition::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_enviro_lightmaps(g, f.ox, f.oy, false);
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    draw_enviro_overlays(g, f.ox, f.oy, false);
    draw_enviro_lightmaps(g, f.ox, f.oy, true);
    if (butterflies)
        butterflies->draw(g);
    draw_flying_scores(g);
    // The hint comes last, so its dimming covers every layer drawn before it.
    draw_hint(g, f);
}

void game_field_composition::draw_hint(Kest::Graphics* g, const minigame_draw_frame& f)
{
    if (!(hint_level > hint_shown))
        return;
    g->SetDrawMode(normal_mode);
    g->SetTintImages(true);
    g->SetColor(Kest::Color(0, 0, 0, clamp_byte(hint_level * hint_dim)));
    g->FillRect(0, 0, host().screen_width(), host().screen_height());
    if (hint_cell >= 0 && hint_cell < cell_count())
    {
        const brick_composition& c = cells[static_cast<std::size_t>(hint_cell)];
        // The hint shows the target picture, the piece that belongs at the cell, not the one there
        // now.
        Kest::Image* image = !c.empty && !c.stone && c.target >= 0 && c.target < static_cast<int>(piece_images.size())
                                 ? piece_images[static_cast<std::size_t>(c.target)].get()
                                 : nullptr;
        if (image != nullptr)
        {
            // The piece fades in with the hint: a level of 0.4 gives alpha 102.
            g->SetColor(Kest::Color(255, 255, 255, clamp_byte(hint_level * 255.0f)));
            draw_centred(g, image, c.drawn_x + static_cast<float>(f.ox), c.drawn_y + static_cast<float>(f.oy));
        }
    }
    g->SetColor(white);
}
