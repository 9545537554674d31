/*
 * Builds the level editor's parameter table as one fixed sequence: music and level links, board
 * size, background, a weight row for each usable brick name, seven bonus toggles, then time of
 * day, shifts, fall direction, percentages and core charge. Three local lambdas fill a row's
 * fields in the struct's order, and each row's type decides which of those fields carry meaning. A
 * brick name that is blank or already taken gets no row and, when a list is given, a line saying
 * why.
 */
#include "game/editor/editor_rows.hpp"

#include <set>

namespace
{

// Empty text counts as blank, as does text of only spaces, tabs, CR and LF.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

std::vector<editor_param_row> editor_param_rows(const std::vector<std::string>& brick_names,
                                                std::vector<std::string>* refused)
{
    std::vector<editor_param_row> rows;
    // float_min is always 0, and float_max is read only for PARAM_FLOAT rows.
    const auto add = [&rows](const std::string& caption, const std::string& key, editor_param_type type, int on,
                             int off, int min, int max, bool cycles, float float_max, int r, int g, int b) {
        rows.push_back({caption, key, type, on, off, min, max, cycles, 0.0f, float_max, r, g, b});
    };
    const auto text = [&add](const char* caption, const char* key, int r, int g, int b)
    { add(caption, key, PARAM_TEXT, 0, 0, 0, 0, false, 0.0f, r, g, b); };
    const auto integer = [&add](const char* caption, const std::string& key, int min, int max, bool cycles, int r,
                                int g, int b) { add(caption, key, PARAM_INT, 0, 0, min, max, cycles, 0.0f, r, g, b); };

    text("Music", "root/track", 255, 0, 0);
    text("Next lvl", "root/m_next_level", 255, 0, 0);
    text("Prev lvl", "root/m_prev_level", 255, 0, 0);
    add("Last level", "root/m_last_level", PARAM_TOGGLE, 1, 0, 0, 0, false, 0.0f, 255, 0, 0);
    integer("width", "root/chain_match/width", 1, 1000, false, 255, 0, 0);
    integer("height", "root/chain_match/height", 1, 1000, false, 255, 0, 0);
    text("Background", "root/bground_img", 255, 255, 255);
    std::set<std::string> taken;
    // Starting at index 2 leaves bricks 0 and 1 without rows; blankness is tested before insert,
    // so a blank name never enters taken, and a repeat is reported as, say, "brick 4 repeats the
    // weight_pname 'red'; no weight row for it".
    for (std::size_t i = 2; i < brick_names.size(); ++i)
    {
        const std::string& name = brick_names[i];
        if (IsBlank(name) || !taken.insert(name).second)
        {
            if (refused != nullptr)
                refused->push_back("brick " + std::to_string(i) + (IsBlank(name) ? " has no" : " repeats the") +
                                   " weight_pname '" + name + "'; no weight row for it");
            continue;
        }
        integer(("wgt " + name).c_str(), "root/chain_match/brick_weight/" + name, 0, 1000, false, 0, 255, 255);
    }
    const char* const bonuses[] = {"Multibrick", "Hammer", "Refill", "Meteor", "Teleport", "Greed", "DNearest"};
    // The bonus toggles are inverted, with on 0 and off 1, so a checked row writes 0 to its
    // override key b0 to b6; the count of 7 matches the array.
    for (int i = 0; i < 7; ++i)
        add(bonuses[i], "root/chain_match/bonus_dont_gen_override/b" + std::to_string(i), PARAM_TOGGLE, 0, 1, 0, 0,
            false, 0.0f, 200, 200, 0);
    // A cycling row steps on each click, as ClickTable does: 0, 1, then back to 0; fall_dir below
    // runs from 0 to 5 the same way.
    integer("Time of day", "root/current_time_of_day", 0, 1, true, 0, 0, 0);
    integer("ini shift X", "root/chain_match/gui_establish_sx", -10000, 10000, false, 0, 0, 0);
    integer("ini shift Y", "root/chain_match/gui_establish_sy", -10000, 10000, false, 0, 0, 0);
    integer("fall_dir", "root/chain_match/fall_dir", 0, 5, true, 0, 0, 0);
    add("perc_start", "root/m_perc_start", PARAM_FLOAT, 0, 0, 0, 0, false, 1.0f, 255, 0, 0);
    add("perc_end", "root/m_perc_end", PARAM_FLOAT, 0, 0, 0, 0, false, 1.0f, 255, 0, 0);
    integer("Core charge", "root/chain_match/core_whirlwind_switch_charge", -10000, 10000, false, 0, 0, 0);
    return rows;
}
