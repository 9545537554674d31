// The HUD every mode draws above its board. Its origin is recomputed on every step from the screen shake and
// the HUD offset, so the whole display shakes with the screen, slides in from hud_out_shift_y after a clock
// stamp and follows the victory screen's widget while the game screen sets the offset. The gui widgets that
// belong to the HUD are moved through their gui records, from the homes taken at load, and go back there
// when the HUD is released.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace
{

using write_log_levels::log_error;
constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr float pi = std::numbers::pi_v<float>;
// The blink's phase step from one slot to the next, in single precision.
constexpr float slot_phase_step = 0.44879896f;
constexpr int select_sound = 118;
constexpr int spin_sound = 214;
constexpr int slot_button_first = 1005;
constexpr int slot_button_count = 7;
// Parked widgets sit this far above their place, off any screen.
constexpr int park_shift = 1024;
constexpr int score_label = 1001;
// The HUD's widgets, in the order of their remembered homes; the last four belong to some modes only.
constexpr std::array<int, 6> hud_widgets = {7, score_label, 1003, 1004, 1012, 1013};
const Kest::Color opaque_white(255, 255, 255, 255);

void plain_drawing(Kest::Graphics* g)
{
    g->SetColor(opaque_white);
    g->SetTintImages(false);
    g->SetDrawMode(normal_mode);
}

// Rows v0..v1 (fractions of the height) of the whole picture at (x, y), as two textured triangles.
void draw_rows(Kest::Graphics* g, Kest::Image* picture, float x, float y, float v0, float v1)
{
    if (v1 <= v0)
        return;
    const float w = static_cast<float>(picture->GetWidth());
    const float h = static_cast<float>(picture->GetHeight());
    const float top = y + v0 * h;
    const float bottom = y + v1 * h;
    const std::array<Kest::TriangleVertex, 6> quad = {{
        {x, top, 0.0f, v0, 0},
        {x + w, top, 1.0f, v0, 0},
        {x + w, bottom, 1.0f, v1, 0},
        {x, top, 0.0f, v0, 0},
        {x + w, bottom, 1.0f, v1, 0},
        {x, bottom, 0.0f, v1, 0},
    }};
    g->DrawTexturedTriangles(picture, quad.data(), 2);
}

int clamp_alpha(float value, int low = 0, int high = 255)
{
    return std::clamp(static_cast<int>(value), low, high);
}

} // namespace

Kest::Image* hud_picture(res_handle handle)
{
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

// Reads nothing unless both configs are given. The homes captured here are the positions every
// later move adds the HUD origin to, and release_hud restores. The final update_hud_slide(0)
// places the widgets at once, with the clock just stamped, so the HUD starts displaced by the full
// hud_out_shift_y without advancing the selector.
void game_field::load_hud(config_handle* level, config_handle* common)
{
    if (level == nullptr || common == nullptr)
        return;
    m_host->set_widget_visible(7, true);
    m_host->set_widget_visible(score_label, true);
    // A widget the host cannot report stays unknown, and every later loop skips it. Only the mode
    // widgets (index 2 and up) are made opaque here; release_hud makes them transparent again.
    for (std::size_t i = 0; i < hud_widgets.size(); ++i)
    {
        int w = 0;
        int h = 0;
        m_hud_widget_known[i] =
            m_host->widget_box(hud_widgets[i], m_hud_widget_home_x[i], m_hud_widget_home_y[i], w, h);
        if (m_hud_widget_known[i] && i >= 2)
            m_host->set_widget_alpha(hud_widgets[i], 1.0f);
    }
    read_hud_layout(*common);
    load_inventory(*level, *common);
    m_hud_loaded = true;
    m_hud_clock = m_host->now();
    update_hud_slide(0.0f);
}

// Looks up the resource named at root/hud/<key> in the common config. A missing name or resource
// is logged and returned as null, which every drawing path tolerates through hud_picture.
res_handle game_field::get_hud_image(config_handle& common, const char* key)
{
    const std::string path = std::string("root/hud/") + key;
    const char* name = common.get_string(path.c_str());
    res_handle image = get_resource(name);
    if (image == nullptr)
        write_log(log_error,
                  std::string("Can't find ") + key + " in game_field: " + (name != nullptr ? name : "") + "\r\n");
    return image;
}

// The keys are read in no dependent order. A missing image leaves its handle null, and the part
// that uses it is then skipped when drawn.
void game_field::read_hud_layout(config_handle& common)
{
    const auto int_key = [&common](const char* key)
    { return common.get_int((std::string("root/hud/") + key).c_str()); };
    const auto float_key = [&common](const char* key)
    { return common.get_float((std::string("root/hud/") + key).c_str()); };
    hud_layout& l = m_hud;
    l.hud_base_texture = get_hud_image(common, "hud_base_texture");
    l.hud_base_x = int_key("hud_base_x");
    l.hud_base_y = int_key("hud_base_y");
    l.hud_timer_glare = get_hud_image(common, "hud_timer_glare");
    l.hud_timer_glare_x = int_key("hud_timer_glare_x");
    l.hud_timer_glare_y = int_key("hud_timer_glare_y");
    l.hud_timer = get_hud_image(common, "hud_timer");
    l.hud_timer_x = int_key("hud_timer_x");
    l.hud_timer_y = int_key("hud_timer_y");
    l.hud_timer_smooth = get_hud_image(common, "hud_timer_smooth");
    l.hud_decor_frame = get_hud_image(common, "hud_decor_frame");
    l.hud_decor_frame_x = int_key("hud_decor_frame_x");
    l.hud_decor_frame_y = int_key("hud_decor_frame_y");
    l.hud_bonus_base_texture = get_hud_image(common, "hud_bonus_base_texture");
    l.hud_bonus_base_x = int_key("hud_bonus_base_x");
    l.hud_bonus_base_y = int_key("hud_bonus_base_y");
    l.hud_bonus_frame_texture = get_hud_image(common, "hud_bonus_frame_texture");
    l.hud_bonus_frame_texture_x = int_key("hud_bonus_frame_texture_x");
    l.hud_bonus_frame_texture_y = int_key("hud_bonus_frame_texture_y");
    l.hud_bonus_x = int_key("hud_bonus_x");
    l.hud_bonus_y = int_key("hud_bonus_y");
    l.hud_bonus_kern_y = int_key("hud_bonus_kern_y");
    l.hud_bonus_select = get_hud_image(common, "hud_bonus_select");
    l.hud_bonus_charge_selector = get_hud_image(common, "hud_bonus_charge_selector");
    l.hud_bonus_charge_selector_lightmap = get_hud_image(common, "hud_bonus_charge_selector_lightmap");
    l.hud_bonus_charge_selector_sx = int_key("hud_bonus_charge_selector_sx");
    l.hud_bonus_charge_selector_sy = int_key("hud_bonus_charge_selector_sy");
    l.hud_bonus_charge_selector_angle_speed = float_key("hud_bonus_charge_selector_angle_speed");
    l.hud_bonus_under_scale = float_key("hud_bonus_under_scale");
    l.hud_charge_shift_speed = float_key("hud_charge_shift_speed");
    l.hud_fullcharge_alpha = float_key("hud_fullcharge_alpha");
    l.hud_fullcharge_speed = float_key("hud_fullcharge_speed");
    l.hud_score_bg_texture = get_hud_image(common, "hud_score_bg_texture");
    l.hud_score_bg_sx = int_key("hud_score_bg_sx");
    l.hud_out_shift_y = int_key("hud_out_shift_y");
    l.hud_out_shift_time = float_key("hud_out_shift_time");
    l.hud_frame_ob_length = float_key("hud_frame_ob_length");
    l.hud_frame_ob_r = int_key("hud_frame_ob_r");
    l.hud_frame_ob_g = int_key("hud_frame_ob_g");
    l.hud_frame_ob_b = int_key("hud_frame_ob_b");
    l.hud_frame_ob_a = int_key("hud_frame_ob_a");
}

void game_field::stamp_hud_clock()
{
    m_hud_clock = m_host->now();
}

void game_field::set_hud_offset(int x, int y)
{
    m_hud_offset_x = x;
    m_hud_offset_y = y;
}

// Runs once per step with dt in clock units. It derives the HUD origin from the shake and offset,
// places the widgets, then advances the selector's turn or glide.
void game_field::update_hud_slide(float dt)
{
    // The slide writes the offset only up to twice its duration; afterwards set_hud_offset governs it.
    const float elapsed = m_host->now() - m_hud_clock;
    const float duration = m_hud.hud_out_shift_time;
    const int shift = m_hud.hud_out_shift_y;
    // With shift 100 and duration 50: elapsed 0 gives 100, 25 gives 50, 50 gives 0, and 75 gives
    // -50, clamped to 0. The HUD thus rests at 0 between one and two durations. A zero duration
    // never writes.
    if (duration != 0.0f && 2.0f * duration > elapsed)
    {
        int offset = static_cast<int>((1.0f - elapsed / duration) * static_cast<float>(shift));
        if ((shift >= 1 && offset < 0) || (shift < 1 && offset > 0))
            offset = 0;
        m_hud_offset_y = offset;
    }
    // The same sum draw_hud uses for ox and oy, so widgets and drawn pictures move together.
    const int base_x = m_host->shake_dx() + m_hud_offset_x;
    const int base_y = m_host->shake_dy() + m_hud_offset_y;
    place_hud_widgets(base_x, base_y);

    // While a turn is pending the glide is paused; m_selector_shift decays only once the angle
    // reaches 0.
    if (m_selector_spin_angle > 0.0f)
    {
        // The turn slows down over its last half.
        float slowing = 1.0f;
        if (m_selector_spin_angle <= 180.0f)
            slowing = std::clamp(1.0f - (1.0f - std::sin(m_selector_spin_angle * pi / 360.0f)) * 0.75f, 0.25f, 1.0f);
        m_selector_spin_angle -= dt * m_hud.hud_bonus_charge_selector_angle_speed * slowing;
        m_selector_spin_angle = std::max(m_selector_spin_angle, 0.0f);
    }
    else
    {
        const float step = dt * m_hud.hud_charge_shift_speed;
        if (m_selector_shift > 0.0f)
            m_selector_shift = std::max(m_selector_shift - step, 0.0f);
        else if (m_selector_shift < 0.0f)
            m_selector_shift = std::min(m_selector_shift + step, 0.0f);
    }
    // Cleared every step, so spin_bonus_selector adds at most one full turn per step however often
    // it is called. Calls in later steps stack, and the angle can exceed 360.
    m_selector_spin_started = false;

    // Must follow place_hud_widgets: it overrides the positions just given to widget 7 and the
    // score label, lifting them a screen height. The other widgets keep their normal places.
    if (m_hud_hidden)
    {
        for (std::size_t i = 0; i < 2; ++i)
            if (m_hud_widget_known[i])
                m_host->move_widget(hud_widgets[i], base_x + m_hud_widget_home_x[i],
                                    base_y + m_hud_widget_home_y[i] - m_host->screen_height());
    }
}

// Known widgets that are shown go to origin plus home. Hidden ones are parked park_shift above
// their home, ignoring shake and offset, so they do not move with the screen.
void game_field::place_hud_widgets(int base_x, int base_y)
{
    const bool shown[hud_widgets.size()] = {
        true, true, m_show_hud_widget_1003, m_show_hud_widget_1004, m_show_hud_widget_1012, m_show_hud_widget_1013};
    for (std::size_t i = 0; i < hud_widgets.size(); ++i)
    {
        if (!m_hud_widget_known[i])
            continue;
        if (shown[i])
            m_host->move_widget(hud_widgets[i], base_x + m_hud_widget_home_x[i], base_y + m_hud_widget_home_y[i]);
        else
            m_host->move_widget(hud_widgets[i], m_hud_widget_home_x[i], m_hud_widget_home_y[i] - park_shift);
    }
    // Slot buttons are widgets slot_button_first + i, one per slot index i. Buttons the host does
    // not know are skipped.
    for (int i = 0; i < slot_button_count; ++i)
    {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        if (!m_host->widget_box(slot_button_first + i, x, y, w, h))
            continue;
        // Buttons step by their width: they are square, as tall as a slot picture.
        if (m_hide_hud_bonuses)
            m_host->move_widget(slot_button_first + i, m_hud.hud_bonus_x, m_hud.hud_bonus_y - park_shift);
        else
            m_host->move_widget(slot_button_first + i, base_x + m_hud.hud_bonus_x,
                                base_y + m_hud.hud_bonus_y + i * (m_hud.hud_bonus_kern_y + w));
    }
}

// Queues one 360-degree turn of the selector and plays the spin sound, once per step at most.
void game_field::spin_bonus_selector()
{
    if (m_selector_spin_started)
        return;
    m_selector_spin_angle += 360.0f;
    m_selector_spin_started = true;
    m_host->play_sound(spin_sound, false);
}

// A locked selector, or a slot outside 0..get_hud_slot_count()-1, is ignored. Reselecting the
// current slot plays no sound but still goes through the shift arithmetic, which then adds 0.
void game_field::select_hud_slot(int slot)
{
    if (m_hud_selector_locked || slot < 0 || slot >= get_hud_slot_count())
        return;
    if (slot != m_selected_hud_slot)
        m_host->play_sound(select_sound, false);
    // Each slot takes three table entries; entry 0 is the empty picture, whose height gives the
    // selector's row pitch here and in draw_hud_selector.
    const Kest::Image* old_picture = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(m_selected_hud_slot) * 3]);
    const Kest::Image* new_picture = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(slot) * 3]);
    if (old_picture != nullptr && new_picture != nullptr)
    {
        // Keeps the selector where it is on screen; the slide step glides it over.
        const int kern = m_hud.hud_bonus_kern_y;
        // Example: pictures 40 high, kern 4, moving from slot 0 to slot 2 adds 0 - 88 = -88. The
        // drawn top, base + shift + 88, is unchanged, and the step then shrinks the shift to zero
        // at hud_charge_shift_speed.
        m_selector_shift += static_cast<float>((old_picture->GetHeight() + kern) * m_selected_hud_slot -
                                               (new_picture->GetHeight() + kern) * slot);
    }
    m_selected_hud_slot = slot;
}

// A call during a running flash is ignored, so repeated triggers cannot restart it. With length
// 100 and a flash at 0, a call at 50 does nothing and a call at 100 starts a new flash.
void game_field::restart_blink_clock()
{
    const float now = m_host->now();
    if (now - m_frame_flash_clock >= m_hud.hud_frame_ob_length)
        m_frame_flash_clock = now;
}

void game_field::draw_hud(Kest::Graphics* g)
{
    if (g == nullptr)
        return;
    // The hidden case lifts the whole HUD a screen height only while drawing. The slide or
    // set_hud_offset value is restored at the end, so showing the HUD again needs no
    // recomputation.
    const int kept_offset_y = m_hud_offset_y;
    if (m_hud_hidden)
        m_hud_offset_y = -m_host->screen_height();
    const int ox = m_host->shake_dx() + m_hud_offset_x;
    const int oy = m_host->shake_dy() + m_hud_offset_y;
    const auto draw_at = [&](res_handle image, int x, int y)
    {
        if (Kest::Image* picture = hud_picture(image))
            g->DrawCelIndex(picture, ox + x, oy + y, current_cel(image));
    };

    // A mode with no progress to show would show an empty disc that never fills: it shows none.
    if (!m_hide_hud_progress)
    {
        draw_at(m_hud.hud_base_texture, m_hud.hud_base_x, m_hud.hud_base_y);
        draw_hud_pie(g, ox, oy);
        draw_at(m_hud.hud_timer_glare, m_hud.hud_timer_glare_x, m_hud.hud_timer_glare_y);
        draw_at(m_hud.hud_decor_frame, m_hud.hud_decor_frame_x, m_hud.hud_decor_frame_y);
    }
    // The label text is refreshed every draw, before draw_score_background measures it.
    m_host->set_label_text(score_label, std::to_string(m_level_score));

    if (!m_hide_hud_bonuses)
    {
        draw_at(m_hud.hud_bonus_base_texture, m_hud.hud_bonus_base_x, m_hud.hud_bonus_base_y);
        draw_hud_slots(g, ox, oy);
        draw_at(m_hud.hud_bonus_frame_texture, m_hud.hud_bonus_frame_texture_x, m_hud.hud_bonus_frame_texture_y);
        Kest::Image* frame = hud_picture(m_hud.hud_bonus_frame_texture);
        const float length = m_hud.hud_frame_ob_length;
        if (frame != nullptr && std::fabs(length) >= 0.001f)
        {
            // A quick rise over the first fifth, then a slow fall; invisible before the first flash.
            const float t = std::clamp((m_host->now() - m_frame_flash_clock) / length, 0.0f, 1.0f);
            const float peak = static_cast<float>(m_hud.hud_frame_ob_a);
            // With peak 200: t 0.1 gives 100, t 0.2 gives 200, t 0.6 gives 100, and t 1 gives 0.
            const float alpha = t < 0.2f ? peak * t / 0.2f : peak * (1.0f - (t - 0.2f) / 0.8f);
            g->SetDrawMode(additive_mode);
            g->SetTintImages(true);
            g->SetColor(
                Kest::Color(m_hud.hud_frame_ob_r, m_hud.hud_frame_ob_g, m_hud.hud_frame_ob_b, clamp_alpha(alpha)));
            g->DrawCelIndex(frame, ox + m_hud.hud_bonus_frame_texture_x, oy + m_hud.hud_bonus_frame_texture_y,
                            current_cel(m_hud.hud_bonus_frame_texture));
            // Each additive block ends by restoring plain drawing, so later pictures are neither
            // tinted nor added.
            plain_drawing(g);
        }
        draw_hud_selector(g, ox, oy);
    }
    draw_score_background(g);
    draw_inventory(g, ox, oy);
    m_hud_offset_y = kept_offset_y;
}

// Reveals the timer picture as a pie sector, with its texture coordinates taken from each vertex's
// position inside the picture's box, so the picture appears undistorted.
void game_field::draw_hud_pie(Kest::Graphics* g, int ox, int oy)
{
    Kest::Image* picture = hud_picture(m_hud.hud_timer);
    const float progress = get_level_progress();
    const int left = ox + m_hud.hud_timer_x;
    const int top = oy + m_hud.hud_timer_y;
    if (picture != nullptr)
    {
        const int w = picture->GetWidth();
        const int h = picture->GetHeight();
        const float cx = static_cast<float>(left + w / 2);
        const float cy = static_cast<float>(top + h / 2);
        const float r = static_cast<float>(w / 2);
        // Angles run counter-clockwise from 12 o'clock; the pie covers [start, 2 pi], growing clockwise.
        const float start = (1.0f - progress) * 2.0f * pi;
        const auto corner = [&](float angle)
        {
            const float x = cx - std::sin(angle) * r;
            const float y = cy - std::cos(angle) * r;
            return Kest::TriangleVertex{x, y, (x - static_cast<float>(left)) / static_cast<float>(w),
                                        (y - static_cast<float>(top)) / static_cast<float>(h), 0xFFFFFFFFu};
        };
        const Kest::TriangleVertex centre{cx, cy, (cx - static_cast<float>(left)) / static_cast<float>(w),
                                          (cy - static_cast<float>(top)) / static_cast<float>(h), 0xFFFFFFFFu};
        // The arc is cut into eight 45-degree sectors, each drawn as one triangle from the centre;
        // the first kept sector begins at start.
        for (int k = 0; k < 8; ++k)
        {
            const float from = std::max(start, static_cast<float>(k) * pi / 4.0f);
            const float to = static_cast<float>(k + 1) * pi / 4.0f;
            // An empty sector would be a flat triangle: nothing to draw.
            if (to <= from)
                continue;
            g->DrawTexturedTriangle(picture, centre, corner(from), corner(to));
        }
    }
    Kest::Image* smooth = hud_picture(m_hud.hud_timer_smooth);
    // The smooth overlay is drawn twice, once turned by the progress angle and once upright, and
    // only for visible progress.
    if (smooth != nullptr && progress > 0.0001f)
    {
        g->DrawImageRotatedFloat(smooth, static_cast<float>(left), static_cast<float>(top),
                                 -2.0 * std::numbers::pi * static_cast<double>(progress));
        g->DrawImage(smooth, left, top);
    }
}

// Slots are stacked downward from hud_bonus_x/y, each advancing by its charged picture's height
// plus kern_y. Slots missing either picture are skipped without advancing y.
void game_field::draw_hud_slots(Kest::Graphics* g, int ox, int oy)
{
    const float now = m_host->now();
    const float x = static_cast<float>(ox + m_hud.hud_bonus_x);
    float y = static_cast<float>(oy + m_hud.hud_bonus_y);
    const int peak = static_cast<int>(m_hud.hud_fullcharge_alpha);
    for (int i = 0; i < get_hud_slot_count(); ++i)
    {
        Kest::Image* empty = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(i) * 3]);
        Kest::Image* charged = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(i) * 3 + 1]);
        if (empty == nullptr || charged == nullptr)
            continue;
        // The slot fills from the bottom as the bonus charges.
        const float charge = std::clamp(get_hud_slot_charge(i), 0.0f, 1.0f);
        // Charge 0.3 draws empty rows 0..0.7 and charged rows 0.7..1. At charge 0 or 1 one of the
        // calls has an empty range and returns at once.
        draw_rows(g, empty, x, y, 0.0f, 1.0f - charge);
        draw_rows(g, charged, x, y, 1.0f - charge, 1.0f);
        // Only an exact 1 after clamping counts as full. Each slot's wave is offset by
        // slot_phase_step, so full slots pulse out of step, with alpha kept within 1..254.
        if (charge == 1.0f)
        {
            const float wave =
                std::fabs(std::sin(now * m_hud.hud_fullcharge_speed + static_cast<float>(i) * slot_phase_step));
            g->SetDrawMode(additive_mode);
            g->SetTintImages(true);
            g->SetColor(Kest::Color(255, 255, 255, clamp_alpha(wave * static_cast<float>(peak), 1, 254)));
            draw_rows(g, charged, x, y, 0.0f, 1.0f);
            plain_drawing(g);
        }
        // The hover highlight follows the button widget of the same index, drawn additively at the
        // slot's position.
        if (Kest::Image* highlight = hud_picture(m_hud.hud_bonus_select);
            highlight != nullptr && m_host->is_button_hovered(slot_button_first + i))
        {
            g->SetDrawMode(additive_mode);
            g->DrawCelIndex(highlight, static_cast<int>(x), static_cast<int>(y), current_cel(m_hud.hud_bonus_select));
            plain_drawing(g);
        }
        y += static_cast<float>(m_hud.hud_bonus_kern_y + charged->GetHeight());
    }
}

// Draws nothing for a locked selector or an out-of-range selection. The top adds the pending glide
// to the selected slot's row, matching the arithmetic in select_hud_slot.
void game_field::draw_hud_selector(Kest::Graphics* g, int ox, int oy)
{
    if (m_hud_selector_locked || m_selected_hud_slot < 0 || m_selected_hud_slot >= get_hud_slot_count())
        return;
    const Kest::Image* slot = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(m_selected_hud_slot) * 3]);
    if (slot == nullptr)
        return;
    const float left = static_cast<float>(ox + m_hud.hud_bonus_x + m_hud.hud_bonus_charge_selector_sx);
    const float top = static_cast<float>(oy + m_hud.hud_bonus_y + m_hud.hud_bonus_charge_selector_sy) +
                      m_selector_shift +
                      static_cast<float>((slot->GetHeight() + m_hud.hud_bonus_kern_y) * m_selected_hud_slot);
    // m_selector_spin_angle is kept in degrees and converted to radians for the rotated draw.
    const double angle = static_cast<double>(m_selector_spin_angle) * std::numbers::pi / 180.0;
    // Centred on the slot's selector point: top-left plus half a cel, in whole pixels.
    const auto draw_turned = [&](res_handle image)
    {
        Kest::Image* picture = hud_picture(image);
        const Kest::Rect cel = picture->GetCelRect(current_cel(image));
        const float cx = left + static_cast<float>(picture->GetCelWidth() / 2);
        const float cy = top + static_cast<float>(picture->GetCelHeight() / 2);
        g->DrawImageRotatedFloat(picture, cx - static_cast<float>(cel.mWidth) / 2.0f,
                                 cy - static_cast<float>(cel.mHeight) / 2.0f, angle, &cel);
    };
    Kest::Image* selector = hud_picture(m_hud.hud_bonus_charge_selector);
    if (selector != nullptr)
        draw_turned(m_hud.hud_bonus_charge_selector);
    // Without a lightmap the selector is drawn plain and the glow is skipped.
    if (hud_picture(m_hud.hud_bonus_charge_selector_lightmap) == nullptr)
        return;
    // The glow shows motion: the remaining glide, else the remaining turn; nothing at rest.
    float alpha = 0.0f;
    if (m_selector_shift != 0.0f)
    {
        const int cel_h = selector != nullptr ? selector->GetCelHeight() : 0;
        // Gliding 88 pixels with a 44-pixel cel gives 510, clamped to 255; the glow fades only
        // over the last cel of travel. A selector with no cel height glows fully.
        alpha = cel_h > 0 ? std::fabs(m_selector_shift) * 255.0f / static_cast<float>(cel_h) : 255.0f;
    }
    else if (m_selector_spin_angle > 360.0f)
        alpha = 255.0f;
    else
        alpha = std::sin(m_selector_spin_angle * pi / 360.0f) * 510.0f;
    g->SetDrawMode(additive_mode);
    g->SetTintImages(true);
    g->SetColor(Kest::Color(255, 255, 255, clamp_alpha(alpha)));
    draw_turned(m_hud.hud_bonus_charge_selector_lightmap);
    plain_drawing(g);
}

// Sits beside the score label's widget box, which already follows the HUD, so no origin is added.
// A picture with fewer than three columns, or an unknown label, draws nothing.
void game_field::draw_score_background(Kest::Graphics* g)
{
    Kest::Image* picture = hud_picture(m_hud.hud_score_bg_texture);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (picture == nullptr || picture->mNumCols < 3 || !m_host->widget_box(score_label, x, y, w, h))
        return;
    const int cel_w = picture->GetCelWidth();
    const int cel_h = picture->GetCelHeight();
    const int sx = m_hud.hud_score_bg_sx;
    const int top = y + h / 2 - cel_h / 2;
    const int text_width = m_host->label_text_width(score_label, std::to_string(m_level_score));
    // Example: label x 500, w 100, text 60 wide, sx 8, cel 20. Width 68 puts the right cap at 608,
    // the middle at 532 with width 60, and the left cap at 512. Empty text falls back to one cel
    // width.
    const int wanted = text_width > 0 ? text_width + sx : 0;
    const int width = std::max(wanted, cel_w);
    // The right cap stays put beside the label; the middle and the left cap grow leftwards with the text.
    g->DrawCelIndex(picture, x + w + sx, top, 2);
    g->DrawCelIndexStretched(picture, Kest::Rect(x + w - width, top, width - std::abs(sx), cel_h), 1);
    g->DrawCelIndex(picture, x + w - width - cel_w, top, 0);
}

// Widgets return to their homes, and mode widgets to zero alpha, only if load_hud completed. The
// eleven image handles and the inventory are released even when it did not.
void game_field::release_hud()
{
    if (m_hud_loaded)
    {
        for (std::size_t i = 0; i < hud_widgets.size(); ++i)
        {
            if (!m_hud_widget_known[i])
                continue;
            m_host->move_widget(hud_widgets[i], m_hud_widget_home_x[i], m_hud_widget_home_y[i]);
            if (i >= 2)
                m_host->set_widget_alpha(hud_widgets[i], 0.0f);
        }
    }
    m_hud_loaded = false;
    for (res_handle* image : {&m_hud.hud_base_texture, &m_hud.hud_timer_glare, &m_hud.hud_timer,
                              &m_hud.hud_timer_smooth, &m_hud.hud_decor_frame, &m_hud.hud_bonus_base_texture,
                              &m_hud.hud_bonus_frame_texture, &m_hud.hud_bonus_select, &m_hud.hud_bonus_charge_selector,
                              &m_hud.hud_bonus_charge_selector_lightmap, &m_hud.hud_score_bg_texture})
        release_resource(*image);
    release_inventory();
}
