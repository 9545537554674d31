// The per-cycle animation of one gui widget, computed afresh from the game clock and the widget's record:
// opacity (group fade or own fade curves, timed fade-out, alpha scale, pulse), the overbright wave, button
// rotation and growth under the pointer, a label's picture animation, and the slide and grow placement.
// Elapsed times count from the group's activation, in game-clock units.
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// The tutorial window's arrows: the play field places their pictures itself.
constexpr int tutorial_arrow_ids[] = {25006, 25007, 25008};

// Writes what a widget draws with. A change marks the widget for redraw, unless redraws are held (the game
// screen is paused and draws nothing; its return redraws everything).
struct drawn_writer
{
    bool redraw = true;

    // The value converts as a plain assignment would.
    template <typename T, typename U> void operator()(Kest::Widget& widget, T& field, const U& value) const
    {
        const T stored = static_cast<T>(value);
        if (redraw)
            widget.SetDrawn(field, stored);
        else
            field = stored;
    }
};

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

float widget_opacity(const gui_group& group, gui_widget& r, float elapsed, double ticks)
{
    if (r.no_fade)
        return 1.0f;
    float opacity = (r.fade_override && !group.fading_out) ? (elapsed - r.fade_delay) / r.fade_time : group.fade;
    opacity = clamp01(opacity);
    if (r.fadeout)
    {
        const float factor = clamp01(1.0f - (elapsed - r.fadeout_delay) / r.fadeout_time);
        opacity *= factor;
        r.fadeout_active = factor < 0.999f;
    }
    opacity *= r.alpha_scale;
    if (r.sin_alpha)
        opacity *= static_cast<float>(std::fabs(std::sin(r.sin_alpha_phase + r.sin_alpha_speed * ticks)));
    return clamp01(opacity);
}

void animate_button(gui_widget& r, Kest::ButtonWidget& button, float amount, const drawn_writer& write)
{
    const bool hot = button.is_over || button.is_down;
    if (r.button_rotate)
    {
        const float step = r.button_rotate_speed * amount;
        const float angle = r.button_rotate_angle;
        const float rotation = button.rotation;
        // A positive target is reached from below and left downward, a negative one the other way round.
        if (angle > 0)
            write(button, button.rotation, hot ? std::min(rotation + step, angle) : std::max(rotation - step, 0.0f));
        else
            write(button, button.rotation, hot ? std::max(rotation - step, angle) : std::min(rotation + step, 0.0f));
    }
    if (r.button_scale)
    {
        const float step = r.button_scale_speed * amount;
        const float scale = button.scale;
        write(button, button.scale, hot ? std::min(scale + step, r.button_scale_final) : std::max(scale - step, 1.0f));
    }
}

void animate_label(gui_widget& r, Kest::LabelWidget& label, float now, float elapsed, const drawn_writer& write)
{
    if (r.image_res[0] == nullptr || r.image_res[0]->value.animation == nullptr)
        return;
    frame_anim& anim = *r.image_res[0]->value.animation;
    // Held at its start from the activation until 3 units after the delay, then played once.
    if (r.restani && elapsed - r.restani_delay < 3.0f)
    {
        anim.set_mode(2);
        anim.restart(now);
    }
    if (r.m_rand_anim)
    {
        anim.update(now);
        write(label, label.image_cel, anim.get_random_cel());
        if (r.m_fade_anim)
        {
            write(label, label.crossfade, true);
            write(label, label.crossfade_cel, anim.get_previous_random_cel());
        }
    }
    else
    {
        write(label, label.image_cel, anim.get_frame(now));
        if (r.m_fade_anim)
        {
            write(label, label.crossfade, true);
            write(label, label.crossfade_cel, anim.get_previous_frame());
        }
    }
    if (r.m_fade_anim)
        write(label, label.crossfade_amount, clamp01((1.0f - anim.get_frame_fraction()) / r.m_fade_anim_perc_speed));
    if (std::find(std::begin(tutorial_arrow_ids), std::end(tutorial_arrow_ids), r.id) != std::end(tutorial_arrow_ids))
        return;
    write(label, label.image_x, anim.get_scroll_x(now));
    write(label, label.image_y, anim.get_scroll_y(now));
    write(label, label.image_angle, anim.get_rotation(now));
    write(label, label.image_center_x, static_cast<float>(anim.get_rotation_centre_x()));
    write(label, label.image_center_y, static_cast<float>(anim.get_rotation_centre_y()));
}

// The slide and grow offsets run from 1 (full offset) to 0 (rest rectangle), and back up when leaving.
void place(gui_widget& r, Kest::Widget& widget, float elapsed)
{
    float slide = 1.0f - (elapsed - r.shift_delay) / r.shift_time;
    if (r.shift_out && slide < 0.00001f)
        slide = (elapsed - r.shift_out_delay) / r.shift_out_time;
    float grow = 1.0f - (elapsed - r.scale_in_delay) / r.scale_in_time;
    if (r.scale_out && grow < 0.00001f)
        grow = (elapsed - r.scale_out_delay) / r.scale_out_time;
    slide = clamp01(slide);
    grow = clamp01(grow);
    widget.SetBounds(trunc_to_int(static_cast<float>(r.x) + slide * r.sx),
                     trunc_to_int(static_cast<float>(r.y) + slide * r.sy),
                     trunc_to_int(static_cast<float>(r.w) + grow * r.scale_in_w),
                     trunc_to_int(static_cast<float>(r.h) + grow * r.scale_in_h));
}

} // namespace

void gui::animate_widget(const gui_group& group, gui_widget& r, float now, float amount, double ticks)
{
    if (r.widget == nullptr)
        return;
    Kest::Widget& widget = *r.widget;
    const drawn_writer write{m_game == nullptr || !m_game->IsDrawingPaused()};
    const float elapsed = now - group.activation_time;
    write(widget, widget.opacity, widget_opacity(group, r, elapsed, ticks));
    // The negative half of the wave stays negative: drawing takes it as no glow. The wave moves every cycle,
    // so it is stored quietly and only a change of the glow drawn (on a widget that glows) is redrawn.
    const int glow = widget.OverbrightGlow();
    widget.overbright_amount = (m_overbright_delay < elapsed && !widget.disabled)
                                   ? m_overbright_max * static_cast<float>(std::sin(m_overbright_speed * ticks))
                                   : 0.0f;
    if (write.redraw && widget.overbright && widget.visible && widget.OverbrightGlow() != glow)
        widget.Invalidate();
    switch (r.type)
    {
    case gui_button:
        animate_button(r, static_cast<Kest::ButtonWidget&>(widget), amount, write);
        break;
    case gui_list:
        if (r.scroll_bar != nullptr)
        {
            write(*r.scroll_bar, r.scroll_bar->opacity, group.fade);
            if (r.scroll_bar->up_button != nullptr)
                write(*r.scroll_bar->up_button, r.scroll_bar->up_button->opacity, group.fade);
            if (r.scroll_bar->down_button != nullptr)
                write(*r.scroll_bar->down_button, r.scroll_bar->down_button->opacity, group.fade);
        }
        break;
    case gui_label:
        animate_label(r, static_cast<Kest::LabelWidget&>(widget), now, elapsed, write);
        break;
    default:
        break;
    }
    if (r.type == gui_button || r.type == gui_label)
        place(r, widget, elapsed);
}
