/*
 * For the pattern, composition and turn-catch pages, reports each value key the editor's table
 * lists that the level lacks. For composition levels it also checks the piece count against
 * editor_preset_red_max.
 */
#include "tests/content/content_validator_map_pages.hpp"

#include "engine/config.hpp"
#include "game/editor/editor_map_values.hpp"

namespace ContentCheck
{

std::vector<std::string> CheckMapPageValueKeys(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> problems;
    const int class_type = level.GetInt("root/m_class_type");
    // Uses the same table the editor saves from, so the check follows any change to the page's
    // keys.
    const editor_map_page_keys keys = editor_map_page_written_keys(class_type);
    for (const std::string& key : keys.values)
        if (level.GetString(key) == nullptr)
            problems.push_back(file + ": " + key + ": missing: the editor's map page cannot save it");
    if (class_type == editor_composition_class_type)
    {
        const int pieces = level.GetInt("root/composition/puzzle_pieces_qty");
        // Flags any count at or above editor_preset_red_max. The tests pass 254 and fail 255.
        if (pieces >= editor_preset_red_max)
            problems.push_back(file + ": root/composition/puzzle_pieces_qty: " + std::to_string(pieces) +
                               ": the preset map's red byte holds at most 254 pieces");
    }
    return problems;
}

} // namespace ContentCheck
