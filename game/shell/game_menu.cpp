// The game screen's menu logic: what the buttons, edit box, check boxes, sliders and list of the gui do.
// Widgets and groups are those of "content/gui.xml", addressed by number. A handler that misses the gui,
// a widget or the current player it needs does nothing (or only its steps before that) and reports
// nothing: a shortened gui.xml degrades the menus, it does not stop the game.
//
// Option widgets show the options cache, not the player: settings OK and apply (or a check box) copy the
// cache into the current player and apply it; cancel and Escape apply the player's stored settings again.
// Volume sliders reach the sound programs at once so the player hears the change before committing it.

#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/slider.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/profile_manager.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kest
{

namespace
{

// Gui groups.
constexpr int page_chain_first_group = 3;
// Group numbers as content/gui.xml numbers them. A number with no group there leaves the steps
// that use it doing nothing.
constexpr int profiles_group = 8;
constexpr int settings_page_group = 40;
constexpr int map_group = 49;
constexpr int after_map_group = 50;
constexpr int after_victory_group = 19;
constexpr int victory_to_menu_group = 20;
constexpr int victory_group = 7;
constexpr int restart_offer_group = 6;
constexpr int back_to_menu_group = 21;
constexpr int back_to_menu_group_2 = 60;
constexpr int first_story_group = 11;
// Every group of the page chain, in the order closing the chain hides them.
constexpr int page_chain_groups[] = {3, 4, 51, 52, 53, 54, 55};

// Widgets.
constexpr int settings_more_button_id = 526;
// Widget ids, used both to look a widget up through m_gui->get_widget and to match the id a click,
// toggle or slider handler receives. settings_more_button_id is also a case label in MenuButton.
constexpr int full_screen_box_id = 24;
constexpr int custom_cursor_box_id = 73002;
constexpr int tutorial_off_box_id = 80001;
constexpr int simple_cursor_box_id = 80003;
constexpr int sound_on_box_id = 5026;
constexpr int effects_slider_id = 25;
constexpr int music_slider_id = 26;
constexpr int difficulty_slider_id = 5091;
constexpr int difficulty_screen_slider_id = 56008;
// Hidden when the player quits to the main menu from a field whose kind is not
// hint_keeping_field_kind (AnswerYes, value 13).
constexpr int hint_button_ids[] = {1003, 1004};
// Score labels: line i of a table uses base + score_label_step * i, so the third local name is
// 16050 + 20 = 16070. The bases lie 100 apart, so a table of more than ten lines would run its
// name ids into the score base.
constexpr int local_name_label_id = 16050;
constexpr int local_score_label_id = 16150;
constexpr int remote_name_label_id = 17050;
constexpr int remote_score_label_id = 17150;
constexpr int score_label_step = 10;

// Sounds and sound programs.
constexpr int option_tick_sound = 13;
constexpr int map_open_sound = 175;
constexpr int effects_volume_program = 202;
constexpr int music_volume_program = 203;
// A slider step larger than this always plays the sample; smaller ones about every tenth tick count.
constexpr double sample_step = 0.15;
// With no services object the tick count is 0, and 0 % 10 == 0, so every effects-slider move then
// plays the sample.
constexpr std::uint32_t sample_tick_period = 10;

// Clicks are taken only once the current group has faded in this far.
constexpr float click_fade = 0.75f;
// Players the menu lets the user make (the profile file may hold more).
constexpr int menu_max_players = 10;
// A field of this kind keeps its hint buttons when the player leaves it for the main menu.
constexpr int hint_keeping_field_kind = 5;
// Compared in AllowEditKey against keys typed into the name box. 27 is the ASCII Escape code.
constexpr int escape_key_code = 27;

// Difficulty is stored as 0.1 (easy) .. 2.0 (hard); sliders show 1 at the easy end.
constexpr double difficulty_min = 0.1;
// difficulty_min + difficulty_span gives the hard end, 2.0.
constexpr double difficulty_span = 1.9;

double difficulty_to_slider(float difficulty)
{
    return 1.0 - (difficulty - difficulty_min) / difficulty_span;
}

// Inverse of difficulty_to_slider: slider 0.5 gives 0.5 * 1.9 + 0.1 = 1.05, and slider 0 gives
// 2.0.
float slider_to_difficulty(double value)
{
    return static_cast<float>((1.0 - value) * difficulty_span + difficulty_min);
}

// Lets every handler start from a possibly null application and get null back rather than
// dereferencing it.
profile_manager* profiles_of(const app* application)
{
    return application != nullptr ? application->GetProfiles() : nullptr;
}

// The player at the manager's current index. It is null when the application, the manager or that
// node is missing. The pointer leads into the manager's own node, so writes through it change the
// stored player.
player_profile* current_player_of(const app* application)
{
    profile_manager* profiles = profiles_of(application);
    if (profiles == nullptr)
        return nullptr;
    profile_manager::player_node* node = profiles->get_player(profiles->get_current_index());
    return node != nullptr ? &node->value : nullptr;
}

// Copies the eight stored settings into the cache the option widgets show. options_to_player is
// its field-for-field reverse, so a setting added to one must be added to the other.
void options_from_player(const player_profile& player, game::options_cache& options)
{
    options.full_screen = player.fullscreen;
    options.custom_cursor = player.custom_cur;
    options.simple_cursor = player.simple_cur;
    options.disable_tutorial = player.disable_tutorial;
    options.effects_volume = player.sfx_volume;
    options.music_volume = player.mus_volume;
    options.sound_muted = player.sound_muted;
    options.difficulty = player.difficulty;
}

void options_to_player(const game::options_cache& options, player_profile& player)
{
    player.fullscreen = options.full_screen;
    player.custom_cur = options.custom_cursor;
    player.simple_cur = options.simple_cursor;
    player.disable_tutorial = options.disable_tutorial;
    player.sfx_volume = options.effects_volume;
    player.mus_volume = options.music_volume;
    player.sound_muted = options.sound_muted;
    player.difficulty = options.difficulty;
}

} // namespace

// Without a services object, menu sounds are skipped silently.
void game::PlayMenuSound(int id)
{
    if (m_services != nullptr)
        m_services->play_sound(id);
}

// The text id is resolved through the services; without them the id itself is shown. value is kept
// with the box and read back by button 34011, which passes it to AnswerYes, so it must match a
// case there for "yes" to act.
void game::ShowMessage(const char* text_id, bool one_button, bool hide_current, int value)
{
    const std::string text = m_services != nullptr ? m_services->text(text_id) : std::string(text_id);
    m_gui->show_message_box(text.c_str(), one_button, hide_current, value);
}

// Most screen changes hide and leave one group, then show and enter another. These two helpers
// keep each pair together.
void game::HideAndLeave(int group)
{
    HideGroup(group);
    LeaveGroup(group);
}

void game::ShowAndEnter(int group)
{
    ShowGroup(group);
    EnterGroup(group);
}

// Brings back the menu a sub-screen was opened from. An opener other than the main or in-game menu
// brings nothing back and enters no group.
void game::ReturnToOpener(int opener)
{
    if (opener == main_menu_group)
        ShowAndEnter(main_menu_group);
    else if (opener == in_game_menu_group)
    {
        ShowAndEnter(in_game_menu_group);
        ShowGroup(play_group); // the level shows through the in-game menu
    }
}

// Passing this (the game screen) takes the keyboard back from the edit box.
void game::FocusWidget(Widget* widget)
{
    if (manager != nullptr && widget != nullptr)
        manager->SetFocus(widget);
}

// dynamic_cast yields null when the widget with that id is of another type, so callers treat a
// wrong widget like a missing one.
ListWidget* game::ProfileList() const
{
    return m_gui != nullptr ? dynamic_cast<ListWidget*>(m_gui->get_widget(profile_list_id)) : nullptr;
}

EditWidget* game::NameEdit() const
{
    return m_gui != nullptr ? dynamic_cast<EditWidget*>(m_gui->get_widget(name_edit_id)) : nullptr;
}

// The more button is enabled and shown only when settings open from the main menu; from the
// in-game menu it is only disabled. The cache is reloaded from the player on every opening, so
// uncommitted changes from a cancelled visit do not come back. With no player, the cache keeps its
// old contents.
void game::OpenSettings(int opener)
{
    ShowAndEnter(settings_group);
    m_settings_opener = opener;
    if (opener == main_menu_group)
    {
        m_gui->set_widget_disabled(settings_more_button_id, false);
        m_gui->set_widget_visible(settings_more_button_id, true);
    }
    else
        m_gui->set_widget_disabled(settings_more_button_id, true);
    if (const player_profile* player = current_player_of(m_app))
        options_from_player(*player, m_options);
    RefreshOptionWidgets();
}

// keep copies the cache into the player first. Both paths then apply the player's stored settings,
// which on cancel undoes what the volume sliders already sent to the sound programs. With keep but
// no current player, nothing is copied or applied.
void game::CloseSettings(bool keep)
{
    if (profile_manager* profiles = profiles_of(m_app))
    {
        player_profile* player = current_player_of(m_app);
        if (keep && player != nullptr)
            options_to_player(m_options, *player);
        if (!keep || player != nullptr)
            profiles->apply_current_settings();
    }
    HideAndLeave(settings_group);
    ReturnToOpener(m_settings_opener);
}

// Called from the main menu (button 4) and the high-score screen (16870); each caller leaves its
// own group first.
void game::OpenMap()
{
    EnterGroup(map_group);
    ShowGroup(map_group);
    StartHeroWalk(0.0f, 0.0f);
    PlayMenuSound(map_open_sound);
}

// Hides every page of the chain instead of tracking the open one, so any page's close button can
// end here. Particles are stopped with false (not cleared), then the menu recorded in
// m_page_chain_opener returns.
void game::ClosePageChain()
{
    for (int group : page_chain_groups)
        HideAndLeave(group);
    for (int group : page_chain_groups)
        m_gui->stop_group_particles(group, false);
    ReturnToOpener(m_page_chain_opener);
}

// The page left is hidden before its particles are stopped; the next page is shown and entered in
// between.
void game::TurnPage(int from, int to)
{
    HideAndLeave(from);
    ShowAndEnter(to);
    m_gui->stop_group_particles(from, false);
}

// Clicks arriving before the current group has faded in to 0.75 are dropped whole, sound included.
// Otherwise the button's click sample plays and the sound driver is advanced by 0.001. An open
// editor sees the click too, but it still reaches the menu handlers, tried in order, each
// returning false for ids it does not own.
void game::OnButtonClicked(int id)
{
    if (m_gui == nullptr || m_gui->get_current_group_fade() < click_fade)
        return;
    if (const gui_widget* info = m_gui->get_widget_info(id))
    {
        PlayMenuSound(info->sample_id_0);
        UpdateSoundDriver(0.001f);
    }
    if (m_editor != nullptr && m_editor->IsOpen())
        m_editor->OnButton(id);

    if (!MenuButton(id) && !PageButton(id))
        PlayButton(id);
}

// Main menu, in-game menu, settings, profiles and message boxes.
bool game::MenuButton(int id)
{
    switch (id)
    {
    // Both exits ask first, passing their own id as the box value so AnswerYes shuts the
    // application down on either.
    case 1:  // exit the game, from the main menu
    case 14: // ... and from the in-game menu
        ShowMessage("ID_TXT_ARE_YOU_SURE_EXIT", false, false, id);
        return true;
    case 2: // settings, from the main menu
        LeaveGroup(main_menu_group);
        OpenSettings(main_menu_group);
        return true;
    // The opener is recorded so ClosePageChain brings this menu back.
    case 3: // help pages, from the main menu
        LeaveGroup(main_menu_group);
        ShowAndEnter(page_chain_first_group);
        m_page_chain_opener = main_menu_group;
        return true;
    case 4: // the level map
        LeaveGroup(main_menu_group);
        OpenMap();
        return true;
    // Refilled before showing, so the list reflects profiles added, renamed or deleted since.
    case 5: // profiles
        RefillProfileList();
        LeaveGroup(main_menu_group);
        ShowAndEnter(profiles_group);
        return true;
    case 7: // the in-game menu over the level
        LeaveGroup(play_group);
        ShowAndEnter(in_game_menu_group);
        return true;
    // Button 7 left the play group without hiding it, so resuming only enters it again.
    case 10: // resume
        HideAndLeave(in_game_menu_group);
        EnterGroup(play_group);
        return true;
    case 11: // help pages, from the in-game menu
        HideAndLeave(in_game_menu_group);
        ShowAndEnter(page_chain_first_group);
        m_page_chain_opener = in_game_menu_group;
        return true;
    case 12: // settings, from the in-game menu
        HideAndLeave(in_game_menu_group);
        OpenSettings(in_game_menu_group);
        return true;
    case 13: // exit to the main menu
        ShowMessage("ID_TXT_ARE_YOU_SURE_EXIT_MENU", false, true, 13);
        return true;
    case 51: // profiles: back
        HideAndLeave(profiles_group);
        ShowAndEnter(main_menu_group);
        return true;
    // 53 renames the selected profile, 54 asks before deleting it (AnswerYes does the delete), and
    // 55 adds a profile and opens name entry for it.
    case 53:
        StartRenaming();
        return true;
    case 54:
        ShowMessage("ID_CONFIRM_PROFILE_DELETE", false, true, 54);
        return true;
    case 55:
        StartNewProfile();
        return true;
    // The highlighted line becomes the current player. The list is then set to the manager's
    // current index, so it shows the player the manager actually holds.
    case 56:
        if (ListWidget* list = ProfileList(); list != nullptr && profiles_of(m_app) != nullptr)
        {
            profiles_of(m_app)->select_player(list->selection, true);
            list->SetSelection(profiles_of(m_app)->get_current_index());
            HideAndLeave(profiles_group);
            ShowAndEnter(main_menu_group);
            RefreshWelcomeText();
        }
        return true;
    // The edit box's text is passed on; CommitProfileName copies it before anything else reads the
    // box.
    case 61: // name entry: OK
        if (ProfileList() != nullptr && NameEdit() != nullptr)
            CommitProfileName(NameEdit()->text.c_str());
        return true;
    case 62:
        CancelNaming();
        return true;
    case 511: // settings: cancel
        CloseSettings(false);
        return true;
    case 524: // settings: OK
        CloseSettings(true);
        return true;
    case 525: // settings: apply
        // Stores and applies the cache while staying on the settings page.
        StoreOptions();
        return true;
    // The main menu is hidden while the second page shows. Button 40001 shows it again and
    // restarts each of its particles by index.
    case settings_more_button_id:
        HideAndLeave(settings_group);
        ShowAndEnter(settings_page_group);
        HideGroup(main_menu_group);
        return true;
    case 40001: // back from the second settings page
        HideAndLeave(settings_page_group);
        ShowAndEnter(settings_group);
        ShowGroup(main_menu_group);
        for (int i = 0; i < m_gui->get_group_particle_count(main_menu_group); ++i)
            m_gui->restart_group_particle(main_menu_group, i);
        return true;
    // The box value given to ShowMessage decides what AnswerYes does.
    case 34011: // yes of the two-button box
        m_gui->close_message_box(false);
        AnswerYes(m_gui->get_message_value());
        return true;
    case 34013: // no
        m_gui->close_message_box(false);
        return true;
    case 72011: // OK of the one-button box
        m_gui->close_message_box(true);
        return true;
    default:
        return false;
    }
}

// The help page chain (groups 3, 4, then 51 to 55) and the story page pairs. A page button's id carries its
// group: id / 1000 for the ids of five digits.
bool game::PageButton(int id)
{
    switch (id)
    {
    // The chain runs 3, 4, 51, 52, 53, 54, 55. Ids ending in 001 (and 18) close it, 002 turns
    // forward and 003 turns back.
    case 17: // the first help page's "next"
        TurnPage(3, 4);
        return true;
    case 18:
    case 4001:
    case 51001:
    case 52001:
    case 53001:
    case 54001:
    case 55001:
        ClosePageChain();
        return true;
    // From page 4 "next" jumps to group 51, as the chain has no groups between.
    case 4002:
        TurnPage(4, 51);
        return true;
    case 4003:
        TurnPage(4, 3);
        return true;
    // The group comes from the id: 52002 / 1000 = 52, so page 52 turns to 53.
    case 51002:
    case 52002:
    case 53002:
    case 54002:
    {
        const int group = id / 1000;
        TurnPage(group, group + 1);
        return true;
    }
    // Back from the first page after the jump returns to 4, not 50.
    case 51003:
        TurnPage(51, 4);
        return true;
    // 53003 / 1000 = 53, so page 53 turns back to 52.
    case 52003:
    case 53003:
    case 54003:
    case 55003:
    {
        const int group = id / 1000;
        TurnPage(group, group - 1);
        return true;
    }
    // 11008 / 1000 = 11: group 11 is left (not hidden), its particles are stopped and cleared
    // (true), and group 12 is shown and entered.
    case 11008:
    case 13010:
    case 47010:
    case 58010:
    {
        // These first pages stop their particles and clear them.
        const int group = id / 1000;
        LeaveGroup(group);
        m_gui->stop_group_particles(group, true);
        ShowAndEnter(group + 1);
        return true;
    }
    // Like the pages above, but these pages' particles are left running.
    case 22010:
    case 41010:
    case 43010:
    case 45010:
    {
        const int group = id / 1000;
        LeaveGroup(group);
        ShowAndEnter(group + 1);
        return true;
    }
    // Finishes the animation of the id's group, e.g. 43409 finishes group 43, without changing
    // page.
    case 11409:
    case 13409:
    case 22409:
    case 43409:
    case 45409:
    case 47409:
    case 58409:
        m_gui->finish_group_animation(id / 1000);
        return true;
    default:
        return false;
    }
}

// Playing: starting a level, the HUD, victory and restart screens, the map, high scores and difficulty.
bool game::PlayButton(int id)
{
    // HUD bonus slots map in order onto field slots 0 to 6: id 1008 selects slot 3.
    if (id >= 1005 && id <= 1011) // bonus slots of the HUD
    {
        if (m_field != nullptr)
            m_field->select_hud_slot(id - 1005);
        return true;
    }
    switch (id)
    {
    case 6: // play
        PlayCurrentLevel();
        return true;
    // All four hint buttons show hint 0.
    case 1003:
    case 1004:
    case 1012:
    case 1013:
        if (m_field != nullptr)
            m_field->show_hint(0);
        return true;
    // Restarts the field in place and returns play input to the level.
    case 6002: // restart the level
        if (m_field != nullptr)
            m_field->start_level();
        HideAndLeave(restart_offer_group);
        EnterGroup(play_group);
        return true;
    case 6003:
        ShowMessage("ID_TXT_ARE_YOU_SURE_EXIT_MENU", false, false, 6003);
        return true;
    case 7002:
        ContinueAfterVictory();
        return true;
    // The field is not destroyed here; the flag asks for it to be dropped on the way back to the
    // main menu.
    case 7003:
        m_drop_field_on_main_menu = true;
        HideAndLeave(victory_group);
        HideGroup(play_group);
        ShowAndEnter(victory_to_menu_group);
        return true;
    // m_high_score_return is the group the score screen came from. Returning to play first stops
    // the field's scripted events and only enters play, without showing it again; any other group
    // is shown and entered.
    case 16020: // high scores: close
        if (m_high_score_return == play_group && m_field != nullptr)
            m_field->stop_scripted_events();
        HideAndLeave(high_score_group);
        if (m_high_score_return != play_group)
            ShowGroup(m_high_score_return);
        EnterGroup(m_high_score_return);
        return true;
    // The tables are refilled so the cleared scores disappear from the screen.
    case 16030: // high scores: clear the local table
        if (profiles_of(m_app) != nullptr)
        {
            profiles_of(m_app)->clear_local_scores();
            FillScoreTables();
        }
        return true;
    case 16870: // high scores: to the map
        LeaveGroup(high_score_group);
        OpenMap();
        return true;
    // Drops the field before the main menu comes back.
    case 21001:
        DestroyField();
        HideAndLeave(back_to_menu_group);
        ShowAndEnter(main_menu_group);
        return true;
    case 25002:
        CloseTutorialGroup();
        return true;
    case 49002: // map: play the selected level
        PlaySelectedLevel();
        return true;
    // As with 7003, the field is only marked for dropping on the way to the main menu.
    case 49003: // map: leave
        m_drop_field_on_main_menu = true;
        HideAndLeave(map_group);
        ShowAndEnter(after_map_group);
        return true;
    // The cache's difficulty goes straight into the player, without StoreOptions, so no other
    // setting is applied. The return group is entered again; ShowDifficultyScreen left it without
    // hiding it.
    case 56001: // difficulty: OK
        if (player_profile* player = current_player_of(m_app))
            player->difficulty = m_options.difficulty;
        HideAndLeave(difficulty_group);
        EnterGroup(m_difficulty_return);
        return true;
    case 60001:
        HideAndLeave(back_to_menu_group_2);
        ShowAndEnter(main_menu_group);
        return true;
    default:
        return false;
    }
}

// Without a current player nothing happens. A failed load is reported and leaves the main menu as
// it is.
void game::PlayCurrentLevel()
{
    const player_profile* player = current_player_of(m_app);
    if (player == nullptr)
        return;
    // Play starts from the player's place, whatever a win before it refused.
    m_refused_next_level.reset();
    // A fresh profile sees the opening story first; its last page starts the first level.
    if (m_first_level != nullptr && player->next_level->equals(m_first_level->c_str()))
    {
        HideAndLeave(main_menu_group);
        ShowAndEnter(first_story_group);
        return;
    }
    DestroyField();
    const std::string next_level = player->next_level->c_str(); // the level switch may change the player
    if (!LoadLevel(next_level.c_str(), false))
    {
        ReportUnplayableLevel(next_level);
        return;
    }
    HideAndLeave(main_menu_group);
    EnterGroup(play_group);
}

// Order: a comics group after the win comes first, shown before the field is destroyed because the
// field supplies its number. Then a refused next level, then loading the next level. A failed load
// hands over to LeaveUnplayableLevel with the victory group still up. With no player, the
// after-victory group follows at once.
void game::ContinueAfterVictory()
{
    if (const player_profile* player = current_player_of(m_app))
    {
        const int comics = m_field != nullptr ? m_field->get_comics_group_after_victory() : -1;
        if (comics >= 0)
        {
            HideAndLeave(victory_group);
            ShowAndEnter(comics);
            DestroyField();
            return;
        }
        if (LeaveRefusedNextLevel())
            return;
        const std::string next_level = player->next_level->c_str();
        if (!LoadLevel(next_level.c_str(), false))
        {
            LeaveUnplayableLevel(next_level);
            return;
        }
    }
    HideAndLeave(victory_group);
    ShowAndEnter(after_victory_group);
}

// Nothing happens when the overlay or its selection is missing. Loading passes true here, where
// the main-menu and victory paths pass false. On success every group play can be started from is
// hidden, and play is shown and entered.
void game::PlaySelectedLevel()
{
    if (m_overlay == nullptr || m_overlay->GetSelectedLevelFile() == nullptr)
        return;
    const std::string level = m_overlay->GetSelectedLevelFile(); // loading may rebuild the overlay's list
    if (!LoadLevel(level.c_str(), true))
    {
        ReportUnplayableLevel(level);
        return;
    }
    HideAndLeave(map_group);
    HideAndLeave(main_menu_group);
    HideAndLeave(high_score_group);
    ShowAndEnter(play_group);
}

// The values are those passed to ShowMessage. -1 and any other value do nothing.
void game::AnswerYes(int value)
{
    switch (value)
    {
    case 1:
    case 14:
        if (m_app != nullptr)
            m_app->RequestShutdown();
        break;
    case 13: // exit to the main menu from the in-game menu
        HideAndLeave(in_game_menu_group);
        HideGroup(play_group);
        ShowAndEnter(main_menu_group);
        // The field's kind is read before DestroyField, which must come after.
        if (m_field != nullptr && m_field->get_field_kind() != hint_keeping_field_kind)
            for (int hint : hint_button_ids)
                m_gui->set_widget_visible(hint, false);
        DestroyField();
        break;
    case 54:
        DeleteSelectedProfile();
        break;
    case 6003: // exit to the main menu from the restart offer
        HideAndLeave(restart_offer_group);
        HideGroup(play_group);
        ShowAndEnter(main_menu_group);
        DestroyField();
        break;
    default:
        break;
    }
}

void game::DeleteSelectedProfile()
{
    profile_manager* profiles = profiles_of(m_app);
    ListWidget* list = ProfileList();
    if (profiles != nullptr && list != nullptr && NameEdit() != nullptr)
        if (profile_manager::player_node* player = profiles->get_player(list->selection))
        {
            // The line above the deleted one (the first line when the first one went).
            const int line = std::max(list->selection - 1, 0);
            profiles->remove_player(player);
            RefillProfileList();
            profiles->select_player(line, true);
            list->SetSelection(line);
        }
    RefreshWelcomeText();
}

// The screen switches even when list or profile are missing. With new-profile mode off, CommitName
// renames the player at the list's selection.
void game::StartRenaming()
{
    m_name_entry_return = profiles_group;
    m_new_profile_mode = false;
    HideAndLeave(profiles_group);
    ShowAndEnter(name_entry_group);
    FocusWidget(NameEdit());
    profile_manager* profiles = profiles_of(m_app);
    ListWidget* list = ProfileList();
    EditWidget* edit = NameEdit();
    if (profiles != nullptr && list != nullptr && edit != nullptr)
        if (const profile_manager::player_node* player = profiles->get_player(list->selection))
            edit->SetText(player->value.name->c_str(), true);
}

// The player is added at once, with the default name and the first level as its next level. Name
// entry only renames it, and a cancel removes it again as the last player. A profile file already
// holding ten or more players refuses every new one.
void game::StartNewProfile()
{
    profile_manager* profiles = profiles_of(m_app);
    if (m_first_level == nullptr || profiles == nullptr)
        return;
    if (profiles->get_player_count() >= menu_max_players)
    {
        ShowMessage("ID_MAX_PLAYERS_REACHED", true, true, -1);
        return;
    }
    profiles->add_player(m_default_profile_name.c_str(), m_first_level->c_str());
    m_name_entry_return = profiles_group;
    m_new_profile_mode = true;
    HideAndLeave(profiles_group);
    ShowAndEnter(name_entry_group);
    FocusWidget(NameEdit());
    if (EditWidget* edit = NameEdit())
        edit->SetText(m_default_profile_name.c_str(), true);
}

// The keyboard returns to the game screen so its keys are handled there again.
void game::LeaveNameEntry()
{
    HideAndLeave(name_entry_group);
    ShowAndEnter(m_name_entry_return);
    FocusWidget(this);
}

// Relies on the new player still being the last one. Outside new-profile mode nothing is removed.
void game::DropNewProfile()
{
    profile_manager* profiles = profiles_of(m_app);
    if (!m_new_profile_mode || profiles == nullptr)
        return;
    profiles->remove_player(profiles->get_last_player());
    RefillProfileList();
}

// The selection is saved first because RefillProfileList resets the list to the manager's current
// index.
void game::CancelNaming()
{
    if (ListWidget* list = ProfileList())
    {
        const int selection = list->selection;
        DropNewProfile();
        list->SetSelection(selection);
    }
    LeaveNameEntry();
}

void game::CommitProfileName(const char* name)
{
    const EditWidget* edit = NameEdit();
    if (name == nullptr || edit == nullptr || ProfileList() == nullptr)
        return;
    // Copied: the edit box's text may change while the name is stored.
    const std::string typed = name;
    CommitName(typed, typed, false);
}

// Checked in order: allowed symbols (on typed), uniqueness, then blanks only (on stored). Any
// refusal shows a box and stays on name entry. The target is the last player in new-profile mode
// (count 3 gives index 2), else the list's selection. restore_duplicate, set only from Enter, puts
// the old name back into the box. The name is replaced in place by clear and append.
void game::CommitName(const std::string& typed, const std::string& stored, bool restore_duplicate)
{
    if (!is_allowed_profile_name(typed.c_str()))
    {
        ShowMessage("ID_TXT_DEPR_NAME_SYMBOLS", true, true, -1);
        return;
    }
    profile_manager* profiles = profiles_of(m_app);
    ListWidget* list = ProfileList();
    if (profiles == nullptr || list == nullptr)
        return;
    const int index = m_new_profile_mode ? profiles->get_player_count() - 1 : list->selection;
    profile_manager::player_node* player = profiles->get_player(index);
    if (player == nullptr)
        return;
    if (!profiles->is_name_unique(index, stored.c_str()))
    {
        if (EditWidget* edit = NameEdit(); restore_duplicate && edit != nullptr)
            edit->SetText(player->value.name->c_str(), true);
        ShowMessage("ID_TXT_NAME_UNIQUE", true, true, -1);
        return;
    }
    if (profile_manager::is_only_blanks(stored.c_str()))
    {
        ShowMessage("ID_ONLY_SPACES", true, true, -1);
        return;
    }
    player->value.name->clear();
    player->value.name->append(stored.c_str());
    RefillProfileList();
    list->SetSelection(index);
    LeaveNameEntry();
    RefreshWelcomeText();
}

// No hover sample while m_attaching is set.
void game::OnButtonHoverEnter(int id)
{
    if (m_gui == nullptr || m_attaching)
        return;
    if (const gui_widget* info = m_gui->get_widget_info(id))
        PlayMenuSound(info->sample_id_1);
}

void game::OnButtonHoverMove(int /*id*/, int /*x*/, int /*y*/) {}

void game::OnEditEntered(int id, const std::string& text)
{
    if (m_gui == nullptr)
        return;
    // The keyboard comes back to the game screen first, so an Enter typed after a refused name arrives
    // through OnCharTyped unless the player clicks into the box again.
    FocusWidget(this);
    // Only the name box commits. The box's own text is the name stored, while the event's text is
    // the one checked for symbols.
    const EditWidget* edit = NameEdit();
    if (id != name_edit_id || edit == nullptr || ProfileList() == nullptr)
        return;
    const std::string stored = edit->text;
    CommitName(text, stored, true);
}

// Returns true in every case except when the editor is open, which decides alone. Escape in the
// name box cancels like button 62 but does not restore the list selection.
bool game::AllowEditKey(int id, int key)
{
    if (m_gui == nullptr)
        return true;
    if (m_editor != nullptr && m_editor->IsOpen())
        return m_editor->EditKey(id, key);
    if (id == name_edit_id && key == escape_key_code)
    {
        // The key press is the edit box's alone: the game screen never sees it, so nothing is left to skip.
        DropNewProfile();
        LeaveNameEntry();
    }
    return true;
}

// The tick plays even during a refresh. The m_refreshing_options guard keeps programmatic
// SetChecked calls from writing back into the cache. A forced full screen refuses unchecking and
// re-ticks the box under that guard. The sound box is inverted into sound_muted. Each accepted
// toggle is stored and applied at once; an unknown id stores nothing.
void game::OnCheckboxToggled(int id, bool checked)
{
    if (m_gui == nullptr)
        return;
    PlayMenuSound(option_tick_sound);
    if (m_refreshing_options)
        return;
    switch (id)
    {
    case full_screen_box_id:
        if (m_app != nullptr && m_app->IsFullScreenForced() && !checked)
        {
            ShowMessage("ID_TXT_FULLSCREEN_UNAVAIL", true, false, -1);
            m_refreshing_options = true;
            if (auto* box = dynamic_cast<Checkbox*>(m_gui->get_widget(full_screen_box_id)))
                box->SetChecked(true, true);
            m_refreshing_options = false;
            return;
        }
        m_options.full_screen = checked;
        break;
    case sound_on_box_id:
        m_options.sound_muted = !checked;
        break;
    case custom_cursor_box_id:
        m_options.custom_cursor = checked;
        break;
    case tutorial_off_box_id:
        m_options.disable_tutorial = checked;
        break;
    case simple_cursor_box_id:
        m_options.simple_cursor = checked;
        break;
    default:
        return;
    }
    StoreOptions();
}

// Needs a current player. The effects sample plays on every tenth tick or on a jump over 0.15:
// from 0.5 to 0.7 the difference is 0.2, so it plays. The jump is measured against the cache
// before it is updated. Volumes reach the sound programs as 0 when the player's stored flag, not
// the cache's, says muted. Difficulty sliders only change the cache.
void game::OnSliderMoved(int id, double value)
{
    const player_profile* player = current_player_of(m_app);
    if (m_gui == nullptr || player == nullptr)
        return;
    SoundQ::SoundManager* sounds = GetSoundManager();
    const float volume = static_cast<float>(value);
    switch (id)
    {
    case effects_slider_id:
    {
        const std::uint32_t ticks = m_services != nullptr ? m_services->tick_count() : 0;
        if (ticks % sample_tick_period == 0 || std::fabs(m_options.effects_volume - value) > sample_step)
            PlayMenuSound(option_tick_sound);
        m_options.effects_volume = volume;
        if (sounds != nullptr)
            sounds->SetProgramParameter(effects_volume_program, 0, player->sound_muted ? 0.0f : volume);
        break;
    }
    case music_slider_id:
        m_options.music_volume = volume;
        if (sounds != nullptr)
            sounds->SetProgramParameter(music_volume_program, 0, player->sound_muted ? 0.0f : volume);
        break;
    case difficulty_slider_id:
    case difficulty_screen_slider_id:
        m_options.difficulty = slider_to_difficulty(value);
        break;
    default:
        break;
    }
}

// A double click makes the line the current player and returns to the main menu. A single click
// only highlights it; the current player stays as it is until button 56.
void game::OnListItemClicked(int id, int line, int clicks)
{
    ListWidget* list = ProfileList();
    profile_manager* profiles = profiles_of(m_app);
    if (id != profile_list_id || list == nullptr)
        return;
    if (clicks >= 2 && profiles != nullptr)
    {
        profiles->select_player(line, true);
        list->SetSelection(profiles->get_current_index());
        HideAndLeave(profiles_group);
        ShowAndEnter(main_menu_group);
    }
    else
        list->SetSelection(line);
    RefreshWelcomeText();
}

// Needs a current player. Widgets are set under m_refreshing_options so check boxes do not store
// their own refresh.
void game::RefreshOptionWidgets()
{
    if (m_gui == nullptr || current_player_of(m_app) == nullptr)
        return;
    m_refreshing_options = true;
    const auto check = [this](int box_id, bool checked)
    {
        if (auto* box = dynamic_cast<Checkbox*>(m_gui->get_widget(box_id)))
            box->SetChecked(checked, true);
    };
    const auto slide = [this](int slider_id, double value)
    {
        if (auto* slider = dynamic_cast<Slider*>(m_gui->get_widget(slider_id)))
            slider->SetValue(value);
    };
    // Copied first: moving a slider reports back into the cache.
    const options_cache shown = m_options;
    check(full_screen_box_id, shown.full_screen);
    check(custom_cursor_box_id, shown.custom_cursor);
    check(tutorial_off_box_id, shown.disable_tutorial);
    check(simple_cursor_box_id, shown.simple_cursor);
    slide(music_slider_id, shown.music_volume);
    slide(effects_slider_id, shown.effects_volume);
    slide(difficulty_slider_id, difficulty_to_slider(shown.difficulty));
    check(sound_on_box_id, !shown.sound_muted);
    m_refreshing_options = false;
}

// profiles_of cannot be null here, as the player was reached through it. The cursor set is applied
// again after the player's settings.
void game::StoreOptions()
{
    player_profile* player = current_player_of(m_app);
    if (player == nullptr)
        return;
    options_to_player(m_options, *player);
    profiles_of(m_app)->apply_current_settings();
    if (m_services != nullptr)
        m_services->apply_cursor_set();
}

// Each label written gets full alpha, whatever alpha its colour had. Records that are missing or
// have a name size of 1 or less leave their labels untouched.
void game::FillScoreTables()
{
    profile_manager* profiles = profiles_of(m_app);
    if (m_gui == nullptr || profiles == nullptr)
        return;
    const auto write = [this](int label_id, const char* text)
    {
        auto* label = dynamic_cast<LabelWidget*>(m_gui->get_widget(label_id));
        if (label == nullptr)
            return;
        label->SetText(text);
        Color color = label->GetColorAt(0);
        color.mAlpha = 255;
        label->SetColorAt(0, color);
    };
    const auto line = [&](const record_player* record, int name_id, int score_id)
    {
        if (record == nullptr || record->name->get_size() <= 1)
            return;
        write(name_id, record->name->c_str());
        write(score_id, std::to_string(record->score).c_str());
    };
    for (int i = 0; i < profiles->get_score_table_size(); ++i)
    {
        line(profiles->get_local_score(i), local_name_label_id + score_label_step * i,
             local_score_label_id + score_label_step * i);
        line(profiles->get_remote_score(i), remote_name_label_id + score_label_step * i,
             remote_score_label_id + score_label_step * i);
    }
}

// Lines follow the manager's player chain from the first node, and the highlight is set to the
// current player.
void game::RefillProfileList()
{
    profile_manager* profiles = profiles_of(m_app);
    ListWidget* list = ProfileList();
    if (profiles == nullptr || list == nullptr)
        return;
    list->RemoveAllLines();
    for (const profile_manager::player_node* node = profiles->get_first_player(); node != nullptr; node = node->next)
        list->AddLine(node->value.name->c_str(), false);
    list->SetSelection(profiles->get_current_index());
}

// The difficulty slider shows the player's stored value, not a leftover cache value. The return
// group is taken before leaving it and stays visible behind the screen.
void game::ShowDifficultyScreen()
{
    if (m_gui == nullptr)
        return;
    if (const player_profile* player = current_player_of(m_app))
    {
        m_options.difficulty = player->difficulty;
        if (auto* slider = dynamic_cast<Slider*>(m_gui->get_widget(difficulty_screen_slider_id)))
            slider->SetValue(difficulty_to_slider(m_options.difficulty));
    }
    m_difficulty_return = CurrentGroup();
    LeaveGroup(m_difficulty_return);
    ShowAndEnter(difficulty_group);
}

} // namespace Kest
