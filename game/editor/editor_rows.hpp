#pragma once
// The level editor's parameter rows: the fixed list of level-file keys its table shows and edits, with each
// row's kind, range and tint. Kept apart from the editor so the content check holds the shipped levels to
// the same list.

#include <string>
#include <vector>

enum editor_param_type
{
    PARAM_TEXT = 0,
    PARAM_TOGGLE = 1,
    PARAM_INT = 2,
    PARAM_FLOAT = 3,
};

// One parameter row; fields the type does not use stay unread.
struct editor_param_row
{
    std::string caption;
    std::string key; // level-file key, "root/chain_match/width"
    editor_param_type type = PARAM_TEXT;
    int on_value = 0; // toggles: the value shown checked
    int off_value = 0;
    int min = 0; // integers: inclusive range
    int max = 0;
    bool cycles = false; // integers: a click steps the value instead of opening the edit box
    float float_min = 0.0f;
    float float_max = 0.0f;
    int tint_r = 0; // row tint; red below 0 draws none
    int tint_g = 0;
    int tint_b = 0;
};

// The rows in table order. brick_names: root/chain_match/bricks/brick_<i>/weight_pname of common.xml for
// every brick i (empty where missing); bricks 0 and 1 get no weight row, and neither does a brick without a
// name or with a name an earlier brick took (its key would name the element, or a second row would write
// the same attribute): each of those adds a line to refused (when given).
[[nodiscard]] std::vector<editor_param_row> editor_param_rows(const std::vector<std::string>& brick_names,
                                                              std::vector<std::string>* refused = nullptr);
