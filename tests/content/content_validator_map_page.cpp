/*
 * Checks that each level names, under every key its editor map page writes to, a file that page
 * will accept, and that no two such keys share a file. MapPageFileKeys picks the keys for a class
 * type. CheckMapPageLevel tests one level against them, and CheckSharedMapFiles compares the
 * normalised names across all levels. For chain levels, CheckMapPageLevel also requires the centre
 * and character-coordinate keys the page overwrites. Results are plain lines, so callers only
 * collect and print them.
 */
#include "tests/content/content_validator_map_page.hpp"

#include "engine/config.hpp"
#include "game/editor/editor_map.hpp"
#include "game/editor/editor_map_values.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace ContentCheck
{

namespace
{

// Class types whose key lists are fixed here; every other type takes its keys from the editor's
// own table.
constexpr int kChainClassType = 3;
constexpr int kJamClassType = 5;

// Builds a problem line, e.g. Line("a.xml", "root/k", "missing") gives "a.xml: root/k: missing".
std::string Line(const std::string& file, const std::string& key, const std::string& what)
{
    return file + ": " + key + ": " + what;
}

// Lower-cases the name and turns backslashes into slashes, so "Content\Level\A.png" and
// "content/level/a.png" become the same map key.
std::string SameFile(std::string name)
{
    for (char& c : name)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Keys ending in "_map" name cell pictures and must be ".png". Anything else, e.g.
// "root/jam/log_config_filename", must be ".xml".
std::string ExtensionOf(const std::string& key)
{
    return key.size() >= 4 && key.compare(key.size() - 4, 4, "_map") == 0 ? ".png" : ".xml";
}

} // namespace

// An unknown type yields whatever editor_map_page_written_keys lists as its maps, which the tests
// expect to be empty for type 6.
std::vector<std::string> MapPageFileKeys(int class_type)
{
    if (class_type == kChainClassType)
        return {"root/chain_match/brick_map", "root/chain_match/stone_map", "root/chain_match/chained_map",
                "root/chain_match/preset_map", "root/chain_match/spec_item_map"};
    // jam page
    if (class_type == kJamClassType)
        return {"root/chain_match/brick_map", "root/jam/log_config_filename"};
    // The pattern, composition and turn-catch pages' maps, as those pages list them.
    return editor_map_page_written_keys(class_type).maps;
}

std::vector<std::string> CheckMapPageLevel(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> problems;
    const int type = level.GetInt("root/m_class_type");
    for (const std::string& key : MapPageFileKeys(type))
    {
        const char* value = level.GetString(key);
        // A null string means the key is absent; an empty one still goes to map_file_refusal.
        if (value == nullptr)
            problems.push_back(Line(file, key, "missing: the map page has nowhere to write this map"));
        else if (const std::string refusal = map_file_refusal(value, ExtensionOf(key)); !refusal.empty())
            problems.push_back(Line(file, key, std::string(value) + " is refused by the map page: " + refusal));
    }
    // Only the chain page writes the centre and character cells checked below.
    if (type != kChainClassType)
        return problems;
    // Only character 0's path element is required; other characters only need x and y.
    std::vector<std::string> written = {"root/chain_match/center_sx", "root/chain_match/center_sy",
                                        "root/chain_match/npc/npc_0/path/qty"};
    // The character count comes from the level itself: with npc/qty 2 this adds npc_0/x, npc_0/y,
    // npc_1/x and npc_1/y.
    for (int i = 0; i < level.GetInt("root/chain_match/npc/qty"); ++i)
        for (const char* axis : {"/x", "/y"})
            written.push_back("root/chain_match/npc/npc_" + std::to_string(i) + axis);
    for (const std::string& key : written)
        if (level.GetString(key) == nullptr)
            problems.push_back(Line(file, key, "missing: the map page writes it and never adds a key"));
    return problems;
}

std::vector<std::string>
CheckSharedMapFiles(const std::vector<std::pair<std::string, const EngineQ::ConfigNull*>>& levels)
{
    std::vector<std::string> problems;
    // emplace keeps the first claimant, so each later key naming that file is reported against it.
    // This includes a second key in the same level.
    std::map<std::string, std::string> first; // file -> "<level>: <key>" that named it first
    for (const auto& [file, level] : levels)
    {
        // Null levels are skipped, so callers may pass entries that failed to load.
        if (level == nullptr)
            continue;
        for (const std::string& key : MapPageFileKeys(level->GetInt("root/m_class_type")))
        {
            const char* value = level->GetString(key);
            if (value == nullptr)
                continue;
            const auto [it, added] = first.emplace(SameFile(value), file + ": " + key);
            if (!added)
                problems.push_back(Line(file, key,
                                        std::string(value) + " is also named by " + it->second +
                                            ": a save from either map page rewrites the other's map"));
        }
    }
    return problems;
}

} // namespace ContentCheck
