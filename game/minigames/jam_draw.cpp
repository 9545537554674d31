// Drawing the log jam inside the frame's sequence: a faint glow under each cell of the way that is already
// clear, the logs turned about the centre of their first cell (hovered ones brightened by a second additive
// pass), and the exit picture until the character arrives. The transition picture draws the same in white.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/minigame_draw_local.hpp"

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::normal_mode;
constexpr int glow_alpha = 25;

} // namespace

void game_field_jam::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    const Kest::Color glow(255, 255, 255, glow_alpha);
    Kest::Image* under = under_image != nullptr ? under_image->value.image.get() : nullptr;
    if (under != nullptr)
    {
        g->SetDrawMode(additive_mode);
        g->SetColor(glow);
        const float half_w = static_cast<float>(under->GetCelWidth()) / 2.0f;
        const float half_h = static_cast<float>(under->GetCelHeight()) / 2.0f;
        for (const cell& c : target_cells)
            if (!occupied(c.x, c.y))
                g->DrawImageFloat(under, centre_x(c) - half_w + static_cast<float>(f.ox),
                                  centre_y(c) - half_h + static_cast<float>(f.oy));
        g->SetDrawMode(normal_mode);
        g->SetColor(tint);
    }

    for (const wooden_log& log : logs)
    {
        Kest::DDImage* image = picture_of(log);
        const wooden_log_info* kind = kind_of(log);
        if (image == nullptr || kind == nullptr || kind->length <= 0)
            continue;
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        // The pivot is the centre of the picture's first cell; it lands on the log's point plus its glide.
        const int pivot_x = w / 2;
        const int pivot_y = h / kind->length / 2;
        const float x =
            log.x - static_cast<float>(pivot_x) + static_cast<float>(f.ox) + log.slide_dx * log.slide_offset;
        const float y =
            log.y - static_cast<float>(pivot_y) + static_cast<float>(f.oy) + log.slide_dy * log.slide_offset;
        const double angle = DegreesToRadians(log.angle);
        g->DrawImageRotatedAbout(image, x, y, angle, static_cast<float>(pivot_x), static_cast<float>(pivot_y));
        if (log.highlighted)
        {
            g->SetDrawMode(additive_mode);
            g->SetColor(glow);
            g->DrawImageRotatedAbout(image, x, y, angle, static_cast<float>(pivot_x), static_cast<float>(pivot_y));
            g->SetDrawMode(normal_mode);
            g->SetColor(tint);
        }
    }

    draw_exit_image(g, f);
}
