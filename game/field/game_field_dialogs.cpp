// Dialogs with characters. A dialog has no window of its own: it fills the tutorial event it names with its
// speaker's portrait, its text, its place and size and shows it forced, so a player who switched tutorials
// off still reads it. Shared dialogs come before the level's, and the first one with an id wins, so a level
// cannot replace a shared dialog. Dialogs chain through next_dialog_id; the game screen asks for the next
// one after a closed window has faded out.

#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

namespace
{

using write_log_levels::log_error;
constexpr int text_label = 25003;
constexpr int own_position = -8192; // below dialog_own_position: the dialog places its window itself

} // namespace

game_field::dialog_info game_field::read_dialog(config_handle& config, const std::string& key) const
{
    const auto number = [&](const char* name) { return config.get_int((key + name).c_str()); };
    dialog_info d;
    d.id = number("id");
    d.tut_num = number("tut_num");
    d.text = host().text(config.get_text(key + "text"));
    d.npc_id = number("npc_id");
    d.next_dialog_id = number("next_dialog_id");
    d.def_x = number("def_x");
    d.def_y = number("def_y");
    d.w = number("w");
    d.h = number("h");
    d.get_pos_from_field_npc_id = number("get_pos_from_field_npc_id");
    d.invert_time_pause = number("invert_time_pause") != 0;
    d.win_level = number("win_level") != 0;
    d.autoexpand_height = number("autoexpand_height") != 0;
    d.hack_activate = number("hack_activate");
    d.activate_sound = number("activate_sound");
    d.autoskip = number("autoskip") != 0;
    d.inventory_id = number("inventory_id");
    d.dont_rotate_npc_after = number("dont_rotate_npc_after") != 0;
    return d;
}

void game_field::load_dialogs(config_handle* level, config_handle* common)
{
    if (level == nullptr || common == nullptr)
        return;
    const int speaker_count = common->get_count("root/dialog/npc/qty", most_list_entries);
    for (int i = 0; i < speaker_count; ++i)
    {
        const std::string key = "root/dialog/npc/npc_" + std::to_string(i) + "/";
        dialog_npc_info speaker;
        speaker.name = common->get_text(key + "name");
        speaker.image_name = common->get_text(key + "image_name");
        speaker.sx = common->get_int((key + "sx").c_str());
        speaker.sy = common->get_int((key + "sy").c_str());
        speaker.text_x = common->get_int((key + "text_x").c_str());
        speaker.text_y = common->get_int((key + "text_y").c_str());
        m_dialog_npcs.push_back(speaker);
    }
    const int common_dialogs = common->get_count("root/dialog/dialogs/qty", most_list_entries);
    for (int i = 0; i < common_dialogs; ++i)
        m_dialogs.push_back(read_dialog(*common, "root/dialog/dialogs/dial_" + std::to_string(i) + "/"));
    const int level_dialogs = level->get_count("root/chain_match/dialogs/qty", most_list_entries);
    for (int i = 0; i < level_dialogs; ++i)
        m_dialogs.push_back(read_dialog(*level, "root/chain_match/dialogs/dial_" + std::to_string(i) + "/"));
    const int rule_count = level->get_count("root/chain_match/dialogs/activates/qty", most_list_entries);
    for (int i = 0; i < rule_count; ++i)
    {
        const std::string key = "root/chain_match/dialogs/activates/acti_" + std::to_string(i) + "/";
        const auto number = [&](const char* name) { return level->get_int((key + name).c_str()); };
        dialog_acti_info rule;
        rule.dial_id = number("dial_id");
        rule.type = number("type");
        rule.param_0 = number("param_0");
        rule.param_1 = number("param_1");
        rule.param_2 = number("param_2");
        rule.param_3 = number("param_3");
        rule.param_4 = number("param_4");
        rule.inventory_id = number("inventory_id");
        rule.hack_activate = number("hack_activate");
        m_dialog_activations.push_back(rule);
    }
}

void game_field::show_dialog_window(const dialog_info& dialog, int x, int y)
{
    // Checked here rather than left to the table: a bad event number must not fill the table's spare record.
    if (dialog.tut_num < 0 || dialog.tut_num >= m_tutor_events.size())
    {
        write_log(log_error, "Dialog " + std::to_string(dialog.id) + " names no tutorial event " +
                                 std::to_string(dialog.tut_num) + "\r\n");
        return;
    }
    tutor_event& e = m_tutor_events[dialog.tut_num];
    e.pending = true;
    if (dialog.npc_id >= 0 && dialog.npc_id < m_dialog_npcs.size())
    {
        const dialog_npc_info& speaker = m_dialog_npcs[dialog.npc_id];
        e.icon_image_name = speaker.image_name;
        e.icon_sx = speaker.sx;
        e.icon_sy = speaker.sy;
        e.text_x = speaker.text_x;
        e.text_y = speaker.text_y;
        e.text_w = dialog.w - speaker.text_x - e.itx;
        e.text_h = dialog.h - speaker.text_y - e.ity;
    }
    else
    {
        e.icon_image_name.clear();
        e.icon_sx = 0;
        e.icon_sy = 0;
        e.text_x = e.itx;
        e.text_y = e.ity;
        e.text_w = dialog.w - 2 * e.itx;
        e.text_h = dialog.h - 2 * e.ity;
    }
    if (!get_npc_position(dialog.get_pos_from_field_npc_id, &e.x, &e.y))
    {
        e.x = x < dialog_own_position ? dialog.def_x : x;
        e.y = y < dialog_own_position ? dialog.def_y : y;
    }
    e.w = dialog.w;
    e.h = dialog.h;
    if (dialog.autoexpand_height)
    {
        if (const auto fitted = fit_text(dialog.text, e.text_w, text_label, e.image_name, e.text_x, e.text_y))
        {
            e.h += fitted->height - e.text_h;
            e.text_h = fitted->height;
            e.w += fitted->width - e.text_w;
            e.text_w = fitted->width;
        }
    }
    e.text = dialog.text;
    if (dialog.invert_time_pause)
        host().toggle_level_clock_pause();
    show_tutorial(dialog.tut_num, true);
}

void game_field::activate_dialog(int dialog_id, int x, int y)
{
    int index = -1;
    for (int i = 0; i < m_dialogs.size() && index < 0; ++i)
        if (m_dialogs[i].id == dialog_id)
            index = i;
    if (index < 0)
        return;
    // A copy: the effects below may reach the modes, which must not see the list change under them.
    const dialog_info dialog = m_dialogs[index];
    if (!dialog.autoskip)
        show_dialog_window(dialog, x, y);
    if (dialog.win_level)
        win_level_by_dialog();
    activate_hack(dialog.hack_activate);
    host().play_sound(dialog.activate_sound, false);
    show_inventory_item(dialog.inventory_id);
    m_current_dialog = index;
}

bool game_field::has_next_dialog() const
{
    if (m_current_dialog < 0 || m_current_dialog >= m_dialogs.size())
        return false;
    const dialog_info& current = m_dialogs[m_current_dialog];
    if (current.next_dialog_id == current.id)
        return false;
    for (const dialog_info& d : m_dialogs)
        if (d.id == current.next_dialog_id)
            return true;
    return false;
}

void game_field::show_next_dialog()
{
    // A dialog that names itself as its successor ends its chain instead of reopening forever.
    if (has_next_dialog())
        activate_dialog(m_dialogs[m_current_dialog].next_dialog_id, own_position, own_position);
}

bool game_field::get_current_dialog_flag() const
{
    if (m_current_dialog < 0 || m_current_dialog >= m_dialogs.size())
        return false;
    return m_dialogs[m_current_dialog].dont_rotate_npc_after;
}
