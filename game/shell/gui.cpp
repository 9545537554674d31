/*
 * Keeps the screen's gui as numbered groups, each holding widget records, particle emitters,
 * delayed sounds, an ambient sound, a music track and an optional timed auto action. The groups
 * are loaded from the xml path when the widget joins a manager and removed when it leaves or is
 * destroyed. activate_group enters a group: it records the start time and enables the group's
 * widgets. show_group starts the group's fade. UpdateF then advances each group's fade, launches
 * and stops its particles, plays the current group's sounds and runs its auto action once the
 * delay has passed; message boxes and auto actions are built from these enter and show steps.
 */
#include "game/shell/gui.hpp"

#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/gui_services.hpp"

#include <utility>

namespace
{

// A group's fade_speed_override replaces the common fade speed only when above this, so 0 means no
// override.
constexpr float override_threshold = 0.000001f;

} // namespace

gui::gui(gui_services* services, gui_game* game, std::string path)
    : m_services(services), m_game(game), m_gui_xml_path(std::move(path))
{
}

// Groups still there were never detached (a gui dropped without leaving the tree): their widgets leave the
// container and their references go back now, so nothing dangles.
gui::~gui()
{
    while (!m_groups.empty())
        remove_group(0, m_container);
}

void gui::OnAttachedToManager(Kest::WidgetManager* newManager)
{
    Kest::Widget::OnAttachedToManager(newManager);
    // The groups load into the widget's parent, or into the manager itself when there is none.
    Kest::WidgetContainer* container = parent != nullptr ? parent : newManager;
    load(container, m_gui_xml_path.c_str());
}

void gui::OnDetachedFromManager(Kest::WidgetManager* oldManager)
{
    Kest::Widget::OnDetachedFromManager(oldManager);
    // Each group is left and hidden before it is removed. remove_group moves the last group into
    // slot 0, so removing slot 0 over and over empties the list.
    while (!m_groups.empty())
    {
        activate_group(0, true);
        show_group(0, false);
        remove_group(0, m_container);
    }
}

gui_group* gui::group_at(int group) const
{
    // Group numbers are positions in m_groups. An invalid number gives null, so the methods below
    // treat an unknown group as doing nothing.
    return valid_group(group) ? m_groups[static_cast<std::size_t>(group)].get() : nullptr;
}

const gui_group* gui::get_group(int group) const
{
    return group_at(group);
}

int gui::add_group(const std::string& name)
{
    auto group = std::make_unique<gui_group>();
    group->name = name;
    m_groups.push_back(std::move(group));
    // The new group's number is its position, which is the last one.
    return get_group_count() - 1;
}

// Removes by moving the last group into the freed slot, so that group's number becomes group. Its
// widget records are renumbered here; numbers kept outside the records are not touched. Live
// particle systems are stopped with clear set.
void gui::remove_group(int group, Kest::WidgetContainer* container)
{
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    while (g->widgets.head != nullptr)
        remove_widget(g->widgets.head, container);
    for (gui_ps& entry : g->particles)
        if (m_services->is_particle_live(entry.system))
            m_services->stop_particle(entry.system, true);
    const auto slot = static_cast<std::size_t>(group);
    if (slot + 1 != m_groups.size())
    {
        m_groups[slot] = std::move(m_groups.back());
        // The moved group's records carry its number.
        for (gui_widget_node* node = m_groups[slot]->widgets.head; node != nullptr; node = node->next)
            node->value.group = group;
    }
    m_groups.pop_back();
}

void gui::activate_group(int group, bool leave)
{
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    // Leaving stores the group's fade override restriction for UpdateF and remembers the group as
    // previous, after which no group is current. Entering starts the group's music and records its
    // start time, from which its particle, sound, auto-action and widget shift delays are
    // measured. Either way, its widgets are disabled exactly while it is not entered.
    if (leave)
    {
        m_override_restricted = g->fade_override_restrict;
        m_previous_group = m_current_group;
    }
    else
    {
        m_services->play_music(g->track);
        g->activation_time = m_services->game_time();
        // The tick count is kept in tenths, the same scale update_group passes to animate_widget.
        g->activation_ticks = static_cast<float>(m_services->tick_count() / 10);
    }
    m_current_group = leave ? -1 : group;
    for (gui_widget_node* node = g->widgets.head; node != nullptr; node = node->next)
        set_widget_disabled(node->value.id, leave);
}

void gui::show_group(int group, bool show)
{
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    // Showing makes the widgets visible at once and fades in. Hiding only starts the fade-out, and
    // update_group hides the widgets when the fade reaches 0. Both reset the group's particles and
    // sounds.
    g->fading_in = show;
    g->fading_out = !show;
    if (show)
        set_group_widgets_visible(group, true);
    for (gui_ps& entry : g->particles)
    {
        entry.shown = show;
        entry.started = false;
    }
    for (gui_snd& sound : g->sounds)
        sound.played = false;
}

void gui::set_group_widgets_visible(int group, bool show)
{
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    for (gui_widget_node* node = g->widgets.head; node != nullptr; node = node->next)
        set_widget_visible(node->value.id, show);
    m_services->apply_cursor_set();
    // An ambient_handle of -1 means no ambient is running, so repeated calls start it or end it
    // only once.
    if (show && g->ambient_handle < 0)
        g->ambient_handle = m_services->start_ambient(g->ambient_ref_id);
    else if (!show && g->ambient_handle >= 0)
    {
        m_services->end_ambient(g->ambient_handle);
        g->ambient_handle = -1;
    }
}

float gui::get_group_fade(int group) const
{
    const gui_group* g = group_at(group);
    // An unknown group reports fully faded in.
    return g != nullptr ? g->fade : 1.0f;
}

void gui::set_group_fade(int group, float fade)
{
    if (gui_group* g = group_at(group))
        g->fade = fade;
}

float gui::get_current_group_fade() const
{
    return get_group_fade(m_current_group);
}

float gui::get_fade_speed(int group) const
{
    return valid_group(group) ? m_fade_speed : 0.0f;
}

void gui::finish_group_animation(int group)
{
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    // Zeroing the start time puts all of the group's delays in the past. The update of 10000 then
    // moves every group's fade by its speed times 10000.
    g->activation_time = 0.0f;
    g->activation_ticks = 0.0f;
    UpdateF(10000.0f);
}

bool gui::is_group_shifting(int group) const
{
    const gui_group* g = group_at(group);
    if (g == nullptr)
        return false;
    const float elapsed = m_services->game_time() - g->activation_time;
    for (const gui_widget_node* node = g->widgets.head; node != nullptr; node = node->next)
    {
        const gui_widget& r = node->value;
        // A button or label is still shifting while 1 - (elapsed - shift_delay) / shift_time is
        // above 0.00001. With delay 0.5 and time 1, elapsed 1 gives 0.5 (still shifting) and
        // elapsed 1.5 gives 0 (done).
        if ((r.type == gui_button || r.type == gui_label) && 1.0f - (elapsed - r.shift_delay) / r.shift_time > 0.00001f)
            return true;
    }
    return false;
}

void gui::stop_group_particle(int group, int index, bool clear)
{
    gui_group* g = group_at(group);
    if (g == nullptr || index < 0 || index >= static_cast<int>(g->particles.size()))
        return;
    gui_ps& entry = g->particles[static_cast<std::size_t>(index)];
    // The pointer is cleared only when the system was live; a dead one keeps its pointer.
    if (m_services->is_particle_live(entry.system))
    {
        m_services->stop_particle(entry.system, clear);
        entry.system = nullptr;
    }
}

void gui::stop_group_particles(int group, bool clear)
{
    for (int i = 0; i < get_group_particle_count(group); ++i)
        stop_group_particle(group, i, clear);
}

void gui::restart_group_particle(int group, int index)
{
    gui_group* g = group_at(group);
    if (g == nullptr || index < 0 || index >= static_cast<int>(g->particles.size()))
        return;
    gui_ps& entry = g->particles[static_cast<std::size_t>(index)];
    // Launches a new system at the entry's position only when the entry has none live.
    if (!m_services->is_particle_live(entry.system))
        entry.system =
            m_services->launch_particle(entry.prototype, static_cast<float>(entry.x), static_cast<float>(entry.y));
}

int gui::get_group_particle_count(int group) const
{
    const gui_group* g = group_at(group);
    return g != nullptr ? static_cast<int>(g->particles.size()) : 0;
}

void gui::show_message_box(const char* text, bool one_button, bool hide_current, int value)
{
    // Ignored while either message box is current. Otherwise the current group is remembered, left
    // and, if asked, hidden; then the box's group is shown and entered with the text.
    if (m_current_group == m_one_button_group || m_current_group == m_two_button_group)
        return;
    m_message_value = value;
    m_message_return_group = m_current_group;
    activate_group(m_message_return_group, true);
    if (hide_current)
        show_group(m_message_return_group, false);
    show_and_enter(one_button ? m_one_button_group : m_two_button_group);
    set_label_text(one_button ? one_button_text_id : two_button_text_id, text);
}

void gui::close_message_box(bool one_button)
{
    hide_and_leave(one_button ? m_one_button_group : m_two_button_group);
    // Returns to the group that was current when the box opened.
    show_and_enter(m_message_return_group);
}

Kest::Widget* gui::get_widget(int id) const
{
    gui_widget* record = get_widget_info(id);
    return record != nullptr ? record->widget.get() : nullptr;
}

gui_widget* gui::get_widget_info(int id) const
{
    const auto found = m_widgets_by_id.find(id);
    // The id map stores list nodes, and the record returned is the node's value.
    return found != m_widgets_by_id.end() ? &found->second->value : nullptr;
}

bool gui::has_widget_id(int id) const
{
    return m_widgets_by_id.count(id) != 0;
}

ParticleQ::ParticleSystem* gui::launch_mouse_particle(bool launch)
{
    if (!launch)
        return nullptr;
    // The particle starts at the mouse position plus the fixed offset m_mouse_ps_sx,
    // m_mouse_ps_sy.
    return m_services->launch_particle(m_mouse_particle, static_cast<float>(m_mouse_x + m_mouse_ps_sx),
                                       static_cast<float>(m_mouse_y + m_mouse_ps_sy));
}

void gui::hide_and_leave(int group)
{
    show_group(group, false);
    activate_group(group, true);
}

void gui::show_and_enter(int group)
{
    show_group(group, true);
    activate_group(group, false);
}

// The group vanishes at once instead of fading out.
void gui::drop_group(int group)
{
    show_group(group, false);
    gui_group* g = group_at(group);
    if (g == nullptr)
        return;
    // Zeroing the fade and clearing fading_out stop update_group from fading the group any
    // further, so its widgets are hidden here instead.
    g->fade = 0.0f;
    g->fading_out = false;
    set_group_widgets_visible(group, false);
}

void gui::UpdateF(float amount)
{
    float speed = m_fade_speed;
    const gui_group* current = group_at(m_current_group);
    // The current group's fade override applies to the fades of all groups, unless the last group
    // left had fade_override_restrict set.
    if (!m_override_restricted && current != nullptr && current->fade_speed_override > override_threshold)
        speed = current->fade_speed_override;
    for (int j = 0; j < get_group_count(); ++j)
        update_group(j, amount, speed);
}

void gui::update_group(int j, float amount, float speed)
{
    const float now = m_services->game_time();
    const float elapsed = now - m_groups[static_cast<std::size_t>(j)]->activation_time;
    // Each particle entry that is shown but not live launches once act_delay has passed, and again
    // each time it dies unless act_once is set. A shown, live entry is stopped after
    // auto_stop_delay, and a hidden one is stopped if live. For example, act_delay 2 launches on
    // the first update more than 2 units of game time after entry.
    for (gui_ps& entry : m_groups[static_cast<std::size_t>(j)]->particles)
    {
        const bool live = m_services->is_particle_live(entry.system);
        if (entry.shown && !live)
        {
            if ((!entry.act_once || !entry.started) && static_cast<float>(entry.act_delay) < elapsed)
            {
                entry.system = m_services->launch_particle(entry.prototype, static_cast<float>(entry.x),
                                                           static_cast<float>(entry.y));
                entry.started = true;
            }
        }
        else if (entry.shown)
        {
            if (entry.auto_stop && static_cast<float>(entry.auto_stop_delay) < elapsed)
            {
                m_services->stop_particle(entry.system, false);
                entry.system = nullptr;
            }
        }
        else
        {
            if (live)
                m_services->stop_particle(entry.system, false);
            entry.system = nullptr;
        }
    }

    // Sounds and the auto action belong only to the current group. Each sound plays once after its
    // delay and replays only after the group is shown again.
    if (j == m_current_group)
    {
        for (gui_snd& sound : m_groups[static_cast<std::size_t>(j)]->sounds)
            if (!sound.played && static_cast<float>(sound.play_delay) < elapsed)
            {
                m_services->play_sound(sound.id);
                sound.played = true;
            }
        // Once auto_action_delay has passed, the action runs on every update for as long as this
        // group stays current.
        if (m_groups[static_cast<std::size_t>(j)]->auto_action_delay < elapsed)
            run_auto_action(j);
    }

    // The action may have removed nothing but can show and hide groups: look the group up again.
    gui_group* g = group_at(j);
    if (g == nullptr)
        return;
    if (g->fading_in)
    {
        g->fade += speed * amount;
        if (g->fade >= 1.0f)
        {
            g->fade = 1.0f;
            g->fading_in = false;
        }
    }
    else if (g->fading_out)
    {
        g->fade -= speed * amount;
        if (g->fade <= 0.0f)
        {
            g->fade = 0.0f;
            g->fading_out = false;
            set_group_widgets_visible(j, false);
        }
    }
    // Widget animations get the group's update amount and the tick count in tenths.
    const double ticks = static_cast<double>(m_services->tick_count()) / 10.0;
    for (gui_widget_node* node = g->widgets.head; node != nullptr; node = node->next)
        animate_widget(*g, node->value, now, amount, ticks);
}

void gui::run_auto_action(int j)
{
    // Each action leaves group j and moves to group p0, and p1 names a group to drop at once.
    // Types 2 and 5 first load the current player's level and do nothing if that fails, so j stays
    // current and the load is tried again on the next update. Type 2 enters p0 without showing it.
    // Types 4 and 7 hide the HUD, leave the play group and destroy the field.
    const gui_group& g = *m_groups[static_cast<std::size_t>(j)];
    const int p0 = g.auto_action_param_0;
    const int p1 = g.auto_action_param_1;
    // The HUD's menu button, score and extra widget go with the play field.
    const auto hide_hud = [this]
    {
        set_widget_visible(hud_menu_button_id, false);
        set_widget_visible(hud_score_id, false);
        set_widget_visible(hud_extra_id, false);
    };
    // The play group is entered without being shown; any other p0 is also faded in.
    const auto show_unless_play_then_enter = [this, p0]
    {
        if (p0 != play_group)
            show_group(p0, true);
        activate_group(p0, false);
    };
    switch (g.auto_action_type)
    {
    case 1:
        m_services->set_time_scale(1.0f);
        hide_and_leave(j);
        show_and_enter(p0);
        break;
    case 2:
        if (!m_game->LoadCurrentPlayerLevel())
            break;
        hide_and_leave(j);
        activate_group(p0, false);
        break;
    case 3:
        stop_group_particles(j, true);
        hide_and_leave(j);
        show_and_enter(p0);
        break;
    case 4:
        hide_hud();
        hide_and_leave(play_group);
        hide_and_leave(j);
        show_and_enter(p0);
        m_game->DestroyField();
        break;
    case 5:
        if (!m_game->LoadCurrentPlayerLevel())
            break;
        drop_group(p1);
        hide_and_leave(j);
        show_unless_play_then_enter();
        break;
    case 6:
        drop_group(p1);
        hide_and_leave(j);
        show_unless_play_then_enter();
        break;
    case 7:
        hide_hud();
        hide_and_leave(j);
        hide_and_leave(play_group);
        m_game->DestroyField();
        drop_group(p1);
        show_unless_play_then_enter();
        break;
    default:
        break;
    }
}
