// The tornado field in play: the tornadoes' motion along their splines, the hero following the exit spline
// and facing the pointer, the scene brightness, catching, the tutorial arrows, the victory walk and the
// drawing. The frame calls update_after_npcs in every update, so the tornadoes move during the slide-in too.

#include "effects/spline.hpp"
#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"

#include <cmath>

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr float arrived = 0.00001f;      // walk progress at or below this: the hero stands
constexpr float slide_gone = 0.001f;     // a starting slide this small does not count
constexpr float panel_gone_fade = 0.05f; // the tutorial window has faded below this
constexpr int edge_margin = 10;          // tornadoes this close to a screen edge get no arrow
constexpr int window_margin = 60;        // nor those this close to the tutorial window; arrows stand this far off
constexpr int under_alpha = 50;

// The resource's current cel centred on (x, y). Whole pixels take the blitter's direct path.
void draw_cel_centred(Kest::Graphics* g, res_handle handle, float now, int x, int y)
{
    Kest::Image* image = minigame_draw::picture(handle);
    if (image == nullptr)
        return;
    const Kest::Rect source = image->GetCelRect(minigame_draw::cel_at(handle, now));
    g->DrawImageSub(image, x - image->GetCelWidth() / 2, y - image->GetCelHeight() / 2, source);
}

} // namespace

std::optional<float> game_field_tornado::lap_position(const tornado_spline_info& path, float phase, double t)
{
    // Doubles: the game clock runs to millions of units, where a float's sine has no digits left.
    const double p = path.move_speed;
    const double ph = phase;
    double u = 0.0;
    switch (path.move_mode)
    {
    case swing:
        u = std::fabs(std::sin(p * t + ph * pi));
        break;
    case steady_loop:
        u = (t - p * std::floor(t / p)) / p + ph;
        break;
    case eased_loop:
    {
        const double s = path.move_speed_start_perc;
        const double q = p * ph + t;
        const double r = q - p * std::floor(q / p);
        const double h = p / 2.0;
        const double k = s / (1.0 - s);
        const double a = 0.5 / ((k + 0.5) * h * h);
        const double b = k * h * a;
        if (r <= h)
            u = a * r * r / 2.0 + b * r;
        else
        {
            const double r2 = 2.0 * h - r;
            u = 1.0 - (a * r2 * r2 / 2.0 + b * r2);
        }
        break;
    }
    default:
        return std::nullopt;
    }
    if (!std::isfinite(u))
        return std::nullopt;
    while (u > 1.0)
        u -= 1.0;
    while (u < 0.0)
        u += 1.0;
    return static_cast<float>(u);
}

void game_field_tornado::update_after_npcs(float /*dt*/)
{
    if (minigame_npc* npc = lead_npc())
    {
        follow_exit_spline(*npc);
        // The hero looks at the pointer while it waits in play.
        if (established && !victory_started && npc->walk_progress <= arrived)
            face_pointer(*npc, mouse_x, mouse_y);
    }
    move_tornadoes();

    if (established)
    {
        if (initial_count > 0)
        {
            const float caught = 1.0f - static_cast<float>(tornadoes.size()) / static_cast<float>(initial_count);
            set_scene_brightness(over_brightness + caught * (1.0f - over_brightness));
        }
        // Turning to the pointer is no walk: its loop plays only on the walk-in and the way out.
        if (!victory_started)
            m_walk_sound_muted = true;
        return;
    }
    // The scene dims from full light to the over-brightness while the board slides in.
    float share = over_brightness;
    if (std::fabs(establish_sx) > slide_gone)
        share = 1.0f - (1.0f - board_x / establish_sx) * (1.0f - over_brightness);
    else if (std::fabs(establish_sy) > slide_gone)
        share = 1.0f - (1.0f - board_y / establish_sy) * (1.0f - over_brightness);
    set_scene_brightness(share);
}

void game_field_tornado::set_scene_brightness(float value)
{
    brightness = value;
    set_light_factor(value);
}

void game_field_tornado::move_tornadoes()
{
    const double t = host().now();
    const int w = host().screen_width();
    const int h = host().screen_height();
    for (const std::unique_ptr<tornado>& record : tornadoes)
    {
        if (record->spline < 0 || record->spline >= static_cast<int>(splines.size()))
            continue;
        const tornado_spline_info& path = splines[static_cast<std::size_t>(record->spline)];
        const std::optional<float> u = lap_position(path, record->phase, t);
        if (!u)
            continue;
        float sx = 0.0f;
        float sy = 0.0f;
        float sz = 0.0f;
        path.spline->GetPointAt(sx, sy, sz, path.spline->GetLength() * *u);
        record->x = trunc_to_int(spline_to_screen_x(sx, w));
        record->y = trunc_to_int(spline_to_screen_y(sy, h));
    }
}

void game_field_tornado::mouse_move(float x, float y)
{
    mouse_x = trunc_to_int((x + 1.0f) * 0.5f * static_cast<float>(host().screen_width()));
    mouse_y = trunc_to_int(static_cast<float>(host().screen_height()) -
                           static_cast<float>(host().screen_height()) * (y + 0.75f) / 1.5f);
}

void game_field_tornado::mouse_down(float x, float y, int /*button*/, int /*clicks*/)
{
    mouse_move(x, y);
    if (established)
    {
        std::size_t i = 0;
        while (i < tornadoes.size())
        {
            const float dx = static_cast<float>(mouse_x - tornadoes[i]->x);
            const float dy = static_cast<float>(mouse_y - tornadoes[i]->y);
            if (catch_radius > std::sqrt(dx * dx + dy * dy))
                catch_tornado(i); // the next tornado moves into this index
            else
                ++i;
        }
    }
    minigame_npc* npc = lead_npc();
    if (npc == nullptr || npc->state == minigame_npc::casting)
        return;
    npc->state = minigame_npc::casting;
    const minigame_npc_kind* kind = npc_kind_of(*npc);
    if (kind != nullptr && kind->image_cast != nullptr)
    {
        npc_cast(*npc);
        launch_player_npc_fx();
    }
}

void game_field_tornado::catch_tornado(std::size_t index)
{
    tornado& caught = *tornadoes[index];
    add_score(scores_per_catch, false, -1);
    host().play_sound(catch_sound, false);
    if (tornado_catch_ps != nullptr)
        host().launch_collection(tornado_catch_ps, static_cast<float>(caught.x), static_cast<float>(caught.y));
    add_inventory_firefly();
    // The level clock of a restarted level runs from the first catch.
    lower_clock_hold();
    if (caught.particles != nullptr)
        host().stop_particle(caught.particles);
    tornadoes.erase(tornadoes.begin() + static_cast<std::ptrdiff_t>(index));
    if (tornadoes.empty() && storm_handle != -1)
    {
        host().attach_sound_program(loop_end_program, storm_handle);
        storm_handle = -1;
    }
}

bool game_field_tornado::get_npc_position(int /*id*/, int* x, int* y) const
{
    const minigame_npc* npc = lead_npc();
    if (npc == nullptr || x == nullptr || y == nullptr)
        return false;
    *x = trunc_to_int(npc->drawn_x());
    *y = trunc_to_int(npc->drawn_y());
    return true;
}

bool game_field_tornado::dialog_rule_near(const dialog_acti_info& rule)
{
    // A rule naming a place by param_0 has no meaning here and never fires.
    return rule.param_0 == 0 && game_field_minigame::dialog_rule_near(rule);
}

void game_field_tornado::on_victory_start()
{
    stop_enviro_particles();
    // The way out plays the walking loop that turning to the pointer kept quiet.
    m_walk_sound_muted = false;
}

void game_field_tornado::start_victory_walk()
{
    if (minigame_npc* npc = lead_npc())
        start_npc_walk(*npc, home_x, home_y, exit_x, exit_y);
}

void game_field_tornado::update_tutorials()
{
    if (level_arrows && host().group_fade(tutorial_group) < panel_gone_fade)
    {
        tutor_event& event = m_tutor_events[arrows_tutorial];
        // Placed while the event waits, so that they point at the tornadoes of the frame it shows.
        if (event.pending && event.auto_activate)
            place_tutorial_arrows(event);
    }
    game_field_minigame::update_tutorials();
}

void game_field_tornado::place_tutorial_arrows(tutor_event& event) const
{
    for (std::size_t k = 0; k < 3; ++k)
    {
        event.arrows[k].x = (*level_arrows)[k].first;
        event.arrows[k].y = (*level_arrows)[k].second;
    }
    const int w = host().screen_width();
    const int h = host().screen_height();
    const int left = event.x;
    const int top = event.y;
    const int offsets[3][2] = {{-window_margin, 0}, {0, window_margin}, {window_margin, 0}};
    std::size_t placed = 0;
    for (const std::unique_ptr<tornado>& record : tornadoes)
    {
        if (placed == 3)
            break;
        const int x = record->x;
        const int y = record->y;
        if (x <= edge_margin || x >= w - edge_margin || y <= edge_margin || y >= h - edge_margin)
            continue;
        if (left - window_margin < x && x < left + event.w + window_margin && top - window_margin < y &&
            y < top + event.h + window_margin)
            continue;
        event.arrows[placed].x = x - left + offsets[placed][0];
        event.arrows[placed].y = y - top + offsets[placed][1];
        ++placed;
    }
}

void game_field_tornado::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_exit_image(g, f);
}

void game_field_tornado::draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f)
{
    // The next level's walk-in brings its own light: the transition picture has none.
    if (!snapshot_mode)
        game_field_minigame::draw_npc_lightmaps(g, f);
}

void game_field_tornado::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_tornadoes(g, f);
    game_field_minigame::draw_overlays(g, f);
}

void game_field_tornado::draw_tornadoes(Kest::Graphics* g, const minigame_draw_frame& f)
{
    if (minigame_draw::picture(tornado_image) == nullptr)
        return;
    // Tornadoes keep their own colours whatever the light of the scene.
    g->SetTintImages(true);
    for (const std::unique_ptr<tornado>& record : tornadoes)
    {
        const int x = record->x + f.ox;
        const int y = record->y + f.oy;
        g->SetDrawMode(minigame_draw::additive_mode);
        g->SetColor(Kest::Color(255, 255, 255, under_alpha));
        draw_cel_centred(g, tornado_under_image, f.t, x, y);
        g->SetDrawMode(minigame_draw::normal_mode);
        g->SetColor(Kest::Color(255, 255, 255, 255));
        draw_cel_centred(g, tornado_image, f.t, x, y);
        if (record->particles != nullptr)
            host().move_particle_source(record->particles, static_cast<float>(x), static_cast<float>(y));
    }
    g->SetDrawMode(minigame_draw::normal_mode);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
}
