/*
 * Checks a pattern-board level against its common file. The collect kind and NPC record come from
 * plain keys. The brick, stone and preset maps are then read as pictures, cropped or padded to the
 * board's width x height. Each cell is free unless it is a hole or a stone, and preset red
 * 1..kinds marks a target. A breadth-first search runs from the first target over free cells whose
 * centres lie within reach of each other, and every target it cannot reach is reported.
 */
#include "tests/content/content_validator_pattern.hpp"

#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"

#include <cmath>
#include <cstdint>
#include <deque>
#include <set>

namespace ContentCheck
{
namespace
{

const std::string kCommonFile = "content/level/common.xml";

// The map's pixels for a board of w x h (0 where the picture does not cover a cell); empty when the level
// names no map or the picture cannot be read.
std::vector<std::uint32_t> ReadMap(const EngineQ::ConfigNull& level, const char* key, int w, int h)
{
    // The key names a child of chain_match; for example, "brick_map" reads
    // root/chain_match/brick_map.
    const char* name = level.GetStringDef(std::string("root/chain_match/") + key, nullptr);
    if (name == nullptr || name[0] == '\0')
        return {};
    const auto image = ImageLib::LoadImage(name, false);
    if (!image)
        return {};
    // Cells the picture does not cover stay 0. For example, a 3x2 picture on a 4x3 board leaves
    // column 3 and row 2 at 0, which in the brick map counts as a hole.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h && y < image->GetHeight(); ++y)
        for (int x = 0; x < w && x < image->GetWidth(); ++x)
            pixels[static_cast<std::size_t>(x + w * y)] = image->GetBits()[x + image->GetWidth() * y];
    return pixels;
}

} // namespace

std::vector<std::string> CheckPatternLevel(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                           const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& where, const std::string& key, const std::string& what)
    { problems.push_back(where + ": " + key + ": " + what); };

    const int collect = level.GetInt("root/pattern/brick_collect_image_num");
    // Without a common file, kinds stays 0. The range test below is then guarded, and the map
    // rules return early.
    const int kinds = common != nullptr ? common->GetInt("root/chain_match/bricks/qty") : 0;
    if (collect < 2)
        fail(file, "root/pattern/brick_collect_image_num",
             std::to_string(collect) + ": kinds 0 and 1 can never be picked, so no target can be filled");
    else if (common != nullptr && collect >= kinds)
        fail(file, "root/pattern/brick_collect_image_num",
             std::to_string(collect) + " is no brick kind of " + kCommonFile + " (" + std::to_string(kinds) + ")");
    if (level.GetInt("root/chain_match/npc/qty") < 1)
        fail(file, "root/chain_match/npc/qty", "no record 0: the board never takes input");

    const int w = level.GetInt("root/chain_match/width");
    const int h = level.GetInt("root/chain_match/height");
    // The map and region rules need the board size and common's kinds and cell pitch, so they stop
    // here without them.
    if (w < 1 || h < 1 || common == nullptr)
        return problems;
    const std::vector<std::uint32_t> bricks = ReadMap(level, "brick_map", w, h);
    const std::vector<std::uint32_t> stones = ReadMap(level, "stone_map", w, h);
    const std::vector<std::uint32_t> presets = ReadMap(level, "preset_map", w, h);
    const auto cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<bool> free(cells, true);
    std::vector<int> targets;
    for (std::size_t i = 0; i < cells; ++i)
    {
        // Red is bits 16..23, and brick red 0 marks a hole. With no brick map, no cell is a hole.
        const bool hole = !bricks.empty() && ((bricks[i] >> 16) & 0xFFu) == 0;
        // Only a pixel with all 32 bits set is a stone.
        const bool stone = !stones.empty() && stones[i] == 0xFFFFFFFFu;
        free[i] = !hole && !stone;
        const auto red = static_cast<int>(presets.empty() ? 0u : (presets[i] >> 16) & 0xFFu);
        // Red 0 is no target, and red above kinds is ignored, so a target's red is a kind
        // 1..kinds.
        if (red < 1 || red > kinds)
            continue;
        // Printed as column,row; for example, cell 9 on a board 4 wide prints 1,2.
        const std::string where =
            std::to_string(i % static_cast<std::size_t>(w)) + "," + std::to_string(i / static_cast<std::size_t>(w));
        if (!free[i])
            fail(file, "root/chain_match/preset_map",
                 "target cell " + where + " is a " + (hole ? "hole" : "stone") + ": it can never be filled");
        else
            targets.push_back(static_cast<int>(i));
    }
    // Zero or one target cannot be split, so the region test needs at least two.
    if (targets.size() < 2)
        return problems;

    // Neighbours are closer than 1.1 times the distance between the centres of adjacent half rows.
    const float step_x = 1.5f * common->GetFloat("root/chain_match/kern_w");
    const float step_y = 0.5f * common->GetFloat("root/chain_match/kern_h");
    // With kern_w 64 and kern_h 56, step_x is 96 and step_y is 28. The reach is then 1.1 *
    // sqrt(2304 + 784), about 61.1.
    const float reach = 1.1f * std::sqrt(0.25f * step_x * step_x + step_y * step_y);
    const auto centre_x = [&](int i)
    { return static_cast<float>(i % w) * step_x + ((i / w) % 2 != 0 ? 0.25f : -0.25f) * step_x; };
    const auto centre_y = [&](int i) { return static_cast<float>(i / w) * step_y; };
    std::vector<bool> reached(cells, false);
    std::deque<int> queue{targets.front()};
    reached[static_cast<std::size_t>(targets.front())] = true;
    while (!queue.empty())
    {
        const int at = queue.front();
        queue.pop_front();
        // Each dequeued cell scans every cell, so the search makes up to cells x cells distance
        // tests.
        for (int next = 0; next < static_cast<int>(cells); ++next)
        {
            // A cell is marked when it is queued, so it enters the queue once at most.
            if (reached[static_cast<std::size_t>(next)] || !free[static_cast<std::size_t>(next)])
                continue;
            if (std::hypot(centre_x(at) - centre_x(next), centre_y(at) - centre_y(next)) < reach)
            {
                reached[static_cast<std::size_t>(next)] = true;
                queue.push_back(next);
            }
        }
    }
    // Only targets are reported; unreachable free cells that are not targets raise nothing.
    for (const int t : targets)
        if (!reached[static_cast<std::size_t>(t)])
            fail(file, "root/chain_match/preset_map",
                 "target cell " + std::to_string(t % w) + "," + std::to_string(t / w) +
                     " lies in another region of free cells than the first target");
    return problems;
}

} // namespace ContentCheck
