/*
 * Checks a chain level's dialog rules and tutorial flags, and returns one line per fault, each
 * prefixed with the file and the key. A rule of an unknown type is reported and skipped. Only the
 * rule types that wait on a cell have their two parameters tested against the board's width and
 * height. Flags are checked only when a common file is given.
 */
#include "tests/content/content_validator_events.hpp"

#include "engine/config.hpp"

namespace ContentCheck
{
namespace
{

constexpr int kLastRuleType = 5;
// The tutorial flags read by the field go up to the table's size; flags are looked for up to this number.
constexpr int kFlagsLooked = 64;

// Types whose param_1 and param_2 name a board cell; the other known types get no further test.
bool WaitsOnCell(int type)
{
    return type == 2 || type == 4 || type == 5;
}

} // namespace

std::vector<std::string> CheckChainScript(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                          const std::string& file)
{
    std::vector<std::string> lines;
    const auto fail = [&](const std::string& key, const std::string& what)
    { lines.push_back(file + ": " + key + ": " + what); };
    const int width = level.GetInt("root/chain_match/width");
    const int height = level.GetInt("root/chain_match/height");
    const std::string rules = "root/chain_match/dialogs/activates/";
    // Rules are keyed acti_0 up to acti_<qty - 1>, so a qty of 0 or less checks none.
    for (int i = 0; i < level.GetInt((rules + "qty").c_str()); ++i)
    {
        const std::string rule = rules + "acti_" + std::to_string(i) + "/";
        const int type = level.GetInt((rule + "type").c_str());
        if (type < 0 || type > kLastRuleType)
        {
            fail(rule + "type", std::to_string(type) + " is no rule type (0..5): the rule never fires");
            continue;
        }
        if (!WaitsOnCell(type))
            continue;
        const int x = level.GetInt((rule + "param_1").c_str());
        const int y = level.GetInt((rule + "param_2").c_str());
        // On a 6 x 12 board the cells run 0..5 by 0..11, so 5,11 passes and 6,3 fails on x.
        if (x < 0 || y < 0 || x >= width || y >= height)
            fail(rule + "param_1, param_2", "cell " + std::to_string(x) + "," + std::to_string(y) +
                                                " is off the board: no character ever stands there");
    }
    if (common == nullptr)
        return lines;
    const int events = common->GetInt("root/tutorial/event_qty");
    // Only indices from the table's size up are read: with 32 events, t32 to t63 are looked at. A
    // set t32 gives a line, while a t40 of 0 gives none.
    for (int n = events; n < kFlagsLooked; ++n)
    {
        const std::string key = "root/tutorial_flags/t" + std::to_string(n);
        if (level.GetInt(key.c_str()) != 0)
            fail(key, "names no event of the tutorial table (" + std::to_string(events) + " events)");
    }
    return lines;
}

} // namespace ContentCheck
