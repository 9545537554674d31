// The game screen's per-cycle update: the clocks by gui group, the field's drive, the hero walk on the
// level map, a few animated gui widgets, the first profile of a fresh installation and the screen-mode sync.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/random_manager.hpp"
#include "effects/spline.hpp"
#include "engine/timer.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/jumpout_messages.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/shake_effect.hpp"
#include "sound/sound_driver.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace Kest
{

namespace
{

// True when group appears in the list. The search is linear, so an empty list gives false and a
// number listed twice does no harm.
bool OneOf(int group, std::initializer_list<int> groups)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The HUD slots are the consecutive ids 1005 to 1011, and slot i's tooltip shows the field's bonus
// for index i.
constexpr int kHudSlotFirstId = 1005;
constexpr int kHudSlotCount = 7;
constexpr int kHudMenuButtonId = 7;
constexpr int kMenuButtonTooltip = 7;
constexpr int kVictoryAnchorId = 7006;
constexpr int kBlinkWidgetId = 88803;
// Six consecutive ids, 56002 to 56007, of which UpdateDifficultyMarks makes exactly one visible.
constexpr int kDifficultyMarkFirst = 56002;
constexpr int kDifficultyMarkCount = 6;
constexpr int kTutorialArrowIds[] = {25006, 25007, 25008};
constexpr int kHeroMarkerIds[] = {7005, 19005, 20005};
constexpr int kMapGroup = 49;
constexpr int kMapPlayButtonId = 49002;

} // namespace

// The field is drawn under a fixed set of groups and also under the two message-box groups. The
// group >= 0 test keeps a group number of -1 from matching a message-box number that is also -1.
bool game::DrawsFieldIn(int group, int one_button_group, int two_button_group)
{
    return OneOf(group, {1, 2, 3, 4, 51, 52, 53, 54, 55, 5, 6, 7, 19, 20, 18, 25, 11, 40, 56}) ||
           (group >= 0 && (group == one_button_group || group == two_button_group));
}

// Groups in which the app clock runs; in any other group UpdateClocksAndField leaves both clocks
// still.
bool game::AdvancesClockIn(int group)
{
    return OneOf(group, {1, 2, 3, 4, 51, 52, 53, 54, 55, 5, 6, 7, 19, 20, 25, 31, 34, 11, 47, 48});
}

// Checked only inside an AdvancesClockIn group, where the field's clock is shifted by the same dt
// so time in these groups is not charged to the level. In groups 1, 11, 47 and 48 the app clock
// runs without a shift unless m_level_clock_pause is set.
bool game::ShiftsLevelClockIn(int group)
{
    return OneOf(group, {2, 5, 3, 4, 51, 52, 53, 54, 55, 6, 7, 19, 20, 25, 27, 31, 34});
}

void game::UpdateF(float dt)
{
    // Nothing runs while any pause is counted or no app is attached.
    if (m_pause_count > 0 || m_app == nullptr)
        return;
    UpdateTimer();
    // The sound driver takes the frame time times 10, while the particle manager below takes it
    // divided by 100.
    UpdateSoundDriver(m_app->GetFrameTime() * 10.0f);

    // A press switches to cursor set 1 and a release back to set 0, except while a special cursor
    // is showing.
    if (m_app->TakeMousePressedFlag() && !m_app->IsSpecialCursorShown())
    {
        m_app->SelectCursorSet(1);
        m_app->ApplyCursorSet();
    }
    if (m_app->TakeMouseReleasedFlag())
    {
        if (m_gui != nullptr && !m_app->IsSpecialCursorShown())
            m_gui->launch_mouse_particle(true);
        if (!m_app->IsSpecialCursorShown())
        {
            m_app->SelectCursorSet(0);
            m_app->ApplyCursorSet();
        }
        // Every release is also passed to the map overlay as a click at the gui's mouse position.
        if (m_overlay != nullptr && m_gui != nullptr)
            m_overlay->OnMapClick(m_gui->get_mouse_x(), m_gui->get_mouse_y(), 0, 1);
    }

    if (m_editor != nullptr)
        m_editor->Update(dt);
    if (m_shake != nullptr)
        m_shake->update(m_app->GetGameTime());

    // Without a gui or a field, only the app clock moves.
    if (m_gui != nullptr && m_field != nullptr)
        UpdateClocksAndField(dt);
    else
        m_app->AdvanceClock(dt);

    UpdateTutorialArrows();
    if (m_gui != nullptr && OneOf(CurrentGroup(), {3, 4, 51, 52, 53, 54, 55, 40}))
        m_gui->stop_group_particles(main_menu_group, true);
    UpdateBlink();
    UpdateDifficultyMarks();
    SyncMapPlayButton();
    CreateFirstProfile();
    if (m_gui != nullptr && manager != nullptr)
        m_gui->set_mouse_position(manager->mouse_x, manager->mouse_y);
    // m_drop_field_on_main_menu holds off releasing the field until the main menu is current and
    // its fade is above 0.97.
    if (m_drop_field_on_main_menu && m_gui != nullptr && CurrentGroup() == main_menu_group &&
        m_gui->get_group_fade(main_menu_group) > 0.97f)
    {
        m_field.reset();
        m_drop_field_on_main_menu = false;
    }
    SyncWindowedState();
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->Update(m_app->GetFrameTime() / 100.0f);
    InvalidateWhileMoving();
}

void game::UpdateClocksAndField(float dt)
{
    // m_field_driven tells whether the field was updated or had its HUD slid this cycle; it is
    // cleared first, so a cycle spent in any other group leaves it false.
    m_field_driven = false;
    int group = CurrentGroup();
    if (AdvancesClockIn(group))
    {
        m_app->AdvanceClock(dt);
        // Menu time does not count against the level's time limit.
        if (ShiftsLevelClockIn(group) || m_level_clock_pause)
            m_field->shift_clock(dt);
    }
    m_field->update_ambient_sound();

    // The field plays in the play group, in group 11 and whenever it shows a modal tutorial.
    if (group == play_group || group == 11 || m_field->is_tutorial_modal())
    {
        m_field_driven = true;
        m_field->update(dt);
        if (m_field->is_level_finished())
        {
            const char* next = m_field->get_next_level_name();
            // A null next-level name becomes an empty string before the load.
            const std::string name = next != nullptr ? next : "";
            // A level that plays itself on into one that can't be played would be asked for it again every
            // cycle: it is said once, and the game goes back to the main menu.
            if (!LoadLevel(name.c_str(), false))
            {
                LeaveUnplayableLevel(name);
                return;
            }
        }
        m_field->check_victory();
        if (m_jumpouts != nullptr)
            m_jumpouts->update(dt);
        // A pending dialog continuation fires once, when the game time passes
        // m_dialog_continue_time.
        if (m_dialog_continue_pending && m_app->GetGameTime() > static_cast<float>(m_dialog_continue_time))
        {
            m_field->show_next_dialog();
            m_dialog_continue_pending = false;
        }
        // Updating the field or checking victory can change the group, so it is read again before
        // the tooltips.
        group = CurrentGroup();
        if (group == play_group)
            UpdateTooltips();
    }

    group = CurrentGroup();
    // A tooltip belongs to the HUD under the pointer: once another screen is in front (a dialog, the victory,
    // a menu) it goes, or it would stay drawn over that screen until play resumed.
    if (group != play_group)
        HideTooltip();
    // In group 7 the HUD slides toward the position of widget 7006, and in group 20 toward the
    // fixed point (0, -768); both count as driving the field.
    if (group == 7)
    {
        const gui_widget* anchor = m_gui->get_widget_info(kVictoryAnchorId);
        if (anchor != nullptr && anchor->widget != nullptr)
            m_field->set_gui_anchor(anchor->widget->x, anchor->widget->y);
        m_field->update_hud_slide(dt);
        m_field_driven = true;
    }
    else if (group == 20)
    {
        m_field->set_gui_anchor(0, -768);
        m_field->update_hud_slide(dt);
        m_field_driven = true;
    }
    if (OneOf(group, {7, 19, 20}))
        UpdateHeroWalk(dt);
}

void game::HideTooltip()
{
    if (m_field != nullptr)
        m_field->show_tooltip(-1, 0, 0);
}

// Each hovered HUD slot shows its bonus tooltip at the slot's x and vertical middle. A later slot
// overrides an earlier one, and a hovered menu button overrides all slots. With nothing hovered,
// -1 hides the tooltip.
void game::UpdateTooltips()
{
    bool shown = false;
    for (int i = 0; i < kHudSlotCount; ++i)
    {
        const Widget* slot = m_gui->get_widget(kHudSlotFirstId + i);
        if (slot != nullptr && slot->is_over)
        {
            shown = true;
            m_field->show_tooltip(m_field->get_hud_slot_bonus(i), slot->x, slot->y + slot->height / 2);
        }
    }
    const Widget* menu = m_gui->get_widget(kHudMenuButtonId);
    if (menu != nullptr && menu->is_over)
        m_field->show_tooltip(kMenuButtonTooltip, menu->x, menu->y + menu->height / 2);
    else if (!shown)
        m_field->show_tooltip(-1, 0, 0);
}

void game::UpdateHeroWalk(float dt)
{
    if (m_hero_path == nullptr)
        return;
    // The marker waits while the victory screen's widgets are still sliding in.
    if (!m_gui->is_group_shifting(7))
        m_hero_walk_position += m_hero_speed * dt;
    // The walk position stays in 0..1, and the distance along the path is the path length times
    // GetHeroPathFraction().
    m_hero_walk_position = std::clamp(m_hero_walk_position, 0.0f, 1.0f);
    const float distance = m_hero_path->GetLength() * GetHeroPathFraction();
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    m_hero_path->GetPointAt(px, py, pz, distance);
    const int w = m_app->GetLogicalWidth();
    const int h = m_app->GetLogicalHeight();
    // Path points are centred and y-up, while the screen is y-down from the top. With a 1024 by
    // 768 logical screen, the path point (0, 100) lands at (512, 768 - (100 + 384)) = (512, 284).
    const float sx = px + static_cast<float>(w / 2);
    const float sy = static_cast<float>(h) - (py + static_cast<float>(h / 2));
    // All three marker widgets get the same position, whichever of them is showing.
    for (const int id : kHeroMarkerIds)
        if (gui_widget* marker = m_gui->get_widget_info(id))
        {
            marker->x = static_cast<int>(sx);
            marker->y = static_cast<int>(sy);
        }
}

void game::UpdateTutorialArrows()
{
    if (m_gui == nullptr || CurrentGroup() != tutorial_group)
        return;
    // swing runs between -1 and 1 with game time. Each arrow's offset is the amplitude times
    // swing, split by the arrow's image angle into sin for x and cos for y, so an angle of 0 moves
    // the arrow only vertically.
    const float swing = std::sin(m_app->GetGameTime() * m_tutorial_arrow_speed);
    for (const int id : kTutorialArrowIds)
        if (auto* arrow = dynamic_cast<LabelWidget*>(m_gui->get_widget(id)))
        {
            // The arrows swing back and forth along their own direction.
            const float angle = arrow->image_angle;
            arrow->SetDrawn(arrow->image_x, static_cast<int>(std::sin(angle) * m_tutorial_arrow_amplitude * swing));
            arrow->SetDrawn(arrow->image_y, static_cast<int>(std::cos(angle) * m_tutorial_arrow_amplitude * swing));
        }
}

void game::UpdateBlink()
{
    // Runs only while the main menu's fade is above 0.25. m_blink_on flips each time the game time
    // passes m_next_blink_time, and the widget's visibility follows it.
    if (m_gui == nullptr || m_gui->get_group_fade(main_menu_group) <= 0.25f)
        return;
    const float now = m_app->GetGameTime();
    if (now > static_cast<float>(m_next_blink_time))
    {
        if (m_blink_on)
        {
            // Turning off: the off time is m_blink_time while the burst is 5, otherwise
            // m_blink_delay_max plus a random extra. Each turn-off lowers the burst by one, never
            // below 0.
            m_next_blink_time = m_blink_burst > 4
                                    ? static_cast<int>(now + static_cast<float>(m_blink_time))
                                    : static_cast<int>(now + static_cast<float>(m_blink_delay_max) +
                                                       static_cast<float>(RandomQ::RandomInt(0, 0, m_blink_delay_max)));
            m_blink_burst = std::max(m_blink_burst - 1, 0);
        }
        else
        {
            // Turning on: the on time is m_blink_time when the draw is under 85 or a burst is
            // counting down, else twice that. A draw over 50 with no burst running starts a burst
            // of 5.
            const bool short_pause = RandomQ::RandomInt(0, 0, 100) < 85 || m_blink_burst > 0;
            m_next_blink_time =
                static_cast<int>(now + static_cast<float>(short_pause ? m_blink_time : 2 * m_blink_time));
            if (RandomQ::RandomInt(0, 0, 100) > 50 && m_blink_burst == 0)
                m_blink_burst = 5;
        }
        m_blink_on = !m_blink_on;
    }
    m_gui->set_widget_visible(kBlinkWidgetId, m_blink_on);
}

void game::UpdateDifficultyMarks()
{
    // Runs only while the difficulty group is visible at all and a current player exists.
    if (m_gui == nullptr || m_gui->get_group_fade(difficulty_group) <= 0.01f)
        return;
    profile_manager* profiles = m_app->GetProfiles();
    if (profiles == nullptr || profiles->get_player(profiles->get_current_index()) == nullptr)
        return;
    for (int i = 0; i < kDifficultyMarkCount; ++i)
        m_gui->set_widget_visible(kDifficultyMarkFirst + i, false);
    // Maps difficulty 0.1..2.0 onto marks 5..0. Difficulty 2.0 gives 0, 1.05 gives (1 - 0.5) * 6 =
    // 3, and 0.1 gives 6, which is clamped to the last mark, 5.
    const int mark = static_cast<int>((1.0f - (m_options.difficulty - 0.1f) / 1.9f) * 6.0f);
    m_gui->set_widget_visible(kDifficultyMarkFirst + std::clamp(mark, 0, kDifficultyMarkCount - 1), true);
}

void game::SyncMapPlayButton()
{
    // Entering the map turns all of its buttons on, and a click on the map picks or drops a level; whichever
    // came last, Play follows the pick. Set only on a change: a button with a disabled face redraws on each.
    if (m_gui == nullptr || CurrentGroup() != kMapGroup)
        return;
    const Widget* play = m_gui->get_widget(kMapPlayButtonId);
    const bool picked = m_overlay != nullptr && m_overlay->GetSelectedLevelFile() != nullptr;
    // Play should be enabled exactly when a level is picked, so disabled == picked means the
    // button is out of step.
    if (play != nullptr && play->disabled == picked)
        m_gui->set_widget_disabled(kMapPlayButtonId, !picked);
}

void game::CreateFirstProfile()
{
    profile_manager* profiles = m_app->GetProfiles();
    // Acts only when there are no profiles, name entry is not already current and a first level is
    // known. It creates and selects a profile with the default name, then opens name entry with
    // that name filled in and focused.
    if (m_gui == nullptr || profiles == nullptr || profiles->get_player_count() > 0 ||
        CurrentGroup() == name_entry_group || m_first_level == nullptr)
        return;
    profiles->add_player(m_default_profile_name.c_str(), m_first_level->c_str());
    profiles->select_player(0, true);
    RefillProfileList();

    m_new_profile_mode = true;
    // The group being left is stored in m_name_entry_return before it is left.
    m_name_entry_return = CurrentGroup();
    LeaveGroup(m_name_entry_return);
    ShowGroup(name_entry_group);
    EnterGroup(name_entry_group);

    auto* list = dynamic_cast<ListWidget*>(m_gui->get_widget(profile_list_id));
    auto* edit = dynamic_cast<EditWidget*>(m_gui->get_widget(name_edit_id));
    if (list != nullptr && edit != nullptr)
    {
        RefillProfileList();
        list->SetSelection(0);
        edit->SetText(m_default_profile_name.c_str(), true);
    }
    if (manager != nullptr)
        manager->SetFocus(m_gui->get_widget(name_edit_id));
    if (auto* welcome = dynamic_cast<LabelWidget*>(m_gui->get_widget(welcome_label_id)))
    {
        // The welcome label reads the ID_WELCOME text, a comma and the default name.
        const std::string text = m_services->text("ID_WELCOME") + ", " + m_default_profile_name.c_str();
        welcome->SetText(text.c_str());
    }
}

void game::SyncWindowedState()
{
    const bool windowed = m_app->is_windowed();
    // Acts only when the window mode differs from the last one seen. The current player's
    // fullscreen flag and the options then follow the window, and the settings widgets are
    // refreshed if settings are open.
    if (windowed == m_last_windowed)
        return;
    profile_manager* profiles = m_app->GetProfiles();
    if (auto* player = profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr)
        player->value.fullscreen = !windowed;
    m_options.full_screen = !windowed;
    if (CurrentGroup() == settings_group)
        RefreshOptionWidgets();
    m_last_windowed = windowed;
}

} // namespace Kest
