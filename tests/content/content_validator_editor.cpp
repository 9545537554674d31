/*
 * Builds the list of brick weight names from common, with one entry per brick index. It gets the
 * editor's attribute rows for those bricks and reports each row key the level lacks. A null common
 * leaves the list empty.
 */
#include "tests/content/content_validator_editor.hpp"

#include "engine/config.hpp"
#include "game/editor/editor_rows.hpp"

namespace ContentCheck
{

std::vector<std::string> CheckEditorLevel(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                          const std::string& file)
{
    std::vector<std::string> bricks;
    if (common != nullptr)
        for (int i = 0; i < common->GetInt("root/chain_match/bricks/qty"); ++i)
        {
            const char* name =
                common->GetString("root/chain_match/bricks/brick_" + std::to_string(i) + "/weight_pname");
            // An unnamed brick is kept as an empty string so that list positions stay equal to
            // brick indices.
            bricks.emplace_back(name != nullptr ? name : "");
        }
    std::vector<std::string> problems;
    for (const editor_param_row& row : editor_param_rows(bricks))
        if (level.GetString(row.key) == nullptr)
            problems.push_back(file + ": " + row.key +
                               ": missing: the level editor shows \"can't load\" and cannot save it");
    return problems;
}

} // namespace ContentCheck
