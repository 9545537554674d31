/*
 * Checks a composition level and returns problem lines instead of recording them. First the piece
 * count must be at least 2, the piece prefix must lie under content/, and each piece picture must
 * load. Then it walks the width×height board, reading each cell from the brick, stone and preset
 * maps through Pixel. It counts the playable cells, those with a target in range, and the distinct
 * targets. These three counts together decide whether the targets form a permutation of the
 * pieces.
 */
#include "tests/content/content_validator_composition.hpp"

#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"

#include <cstdint>
#include <memory>
#include <set>

namespace ContentCheck
{
namespace
{

constexpr const char* kPieces = "root/composition/puzzle_pieces_qty";
constexpr const char* kPrefix = "root/composition/puzzle_piece_prefix";

// GetStringDef with a nullptr default lets an absent key come back as an empty string.
std::string Text(const EngineQ::ConfigNull& level, const std::string& key)
{
    const char* text = level.GetStringDef(key, nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

// The map's pixel of cell (x, y); fallback where the map is missing or smaller than the board.
std::uint32_t Pixel(const std::unique_ptr<ImageLib::Image>& map, int x, int y, std::uint32_t fallback)
{
    // For example, a map 8 wide asked for cell (9, 0) gives the fallback. The loops never pass
    // negative coordinates.
    if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight())
        return fallback;
    // The map is row-major, so cell (2, 1) of a map 8 wide is bits[10].
    return map->GetBits()[x + map->GetWidth() * y];
}

} // namespace

std::vector<std::string> CheckCompositionLevel(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& key, const std::string& what)
    { problems.push_back(file + ": " + key + ": " + what); };

    const int n = level.GetInt(kPieces);
    if (n < 2)
        fail(kPieces, std::to_string(n) + ": a picture needs at least 2 pieces");
    const std::string prefix = Text(level, kPrefix);
    // The prefix must start with "content/", hold no "..", and hold no backslash. "/content/pc/p_"
    // and an empty prefix both fail the first test.
    const bool inside = prefix.rfind("content/", 0) == 0 && prefix.find("..") == std::string::npos &&
                        prefix.find('\\') == std::string::npos;
    if (!inside)
        fail(kPrefix, "\"" + prefix + "\" is not a relative path inside content/");
    // Pieces are not loaded once the prefix is rejected. For example, prefix "content/pc/p_" with
    // n = 3 loads p_0.png, p_1.png and p_2.png.
    for (int m = 0; inside && m < n; ++m)
    {
        const std::string name = prefix + std::to_string(m) + ".png";
        if (ImageLib::LoadImage(name, false) == nullptr)
            fail(kPrefix, "piece " + std::to_string(m) + ": " + name + " does not load");
    }

    // An unnamed map gives nullptr, and Pixel then returns its fallback for every cell.
    const auto map = [&](const char* key)
    {
        const std::string name = Text(level, key);
        return name.empty() ? nullptr : ImageLib::LoadImage(name, false);
    };
    const std::unique_ptr<ImageLib::Image> brick = map("root/chain_match/brick_map");
    const std::unique_ptr<ImageLib::Image> stone = map("root/chain_match/stone_map");
    const std::unique_ptr<ImageLib::Image> preset = map("root/chain_match/preset_map");
    const int width = level.GetInt("root/chain_match/width");
    const int height = level.GetInt("root/chain_match/height");
    int playable = 0;
    int with_target = 0;
    std::set<int> targets;
    std::string without;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A cell is open when bits 16 to 23 of its brick pixel are nonzero. It is blocked when
            // its stone pixel is exactly 0xFFFFFFFF. Without a brick map every cell is open, and
            // without a stone map no cell is stone.
            const bool open = ((Pixel(brick, x, y, 0xFFFFFFFFu) >> 16) & 0xFFu) != 0;
            if (!open || Pixel(stone, x, y, 0) == 0xFFFFFFFFu)
                continue;
            ++playable;
            // The target is that same byte minus 1, so a byte of 3 means piece 2. A byte of 0
            // gives -1, which means no target, as does a missing preset map.
            const int target = static_cast<int>((Pixel(preset, x, y, 0) >> 16) & 0xFFu) - 1;
            if (target < 0 || target >= n)
                without += (without.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
            else
            {
                ++with_target;
                targets.insert(target);
            }
        }
    // With playable equal to n, every playable cell holding an in-range target and all targets
    // distinct, the targets are exactly 0..n-1.
    if (playable != n)
        fail("root/chain_match/brick_map",
             std::to_string(playable) + " playable cells for " + std::to_string(n) + " pieces: they must match");
    if (!without.empty())
        fail("root/chain_match/preset_map", "playable cells without a target piece: " + without);
    // A repeated target makes the set smaller than the count. For example, targets 0, 1 and 1 give
    // with_target 3 but a set of size 2.
    if (static_cast<int>(targets.size()) != with_target)
        fail("root/chain_match/preset_map", "two playable cells want the same piece");
    return problems;
}

} // namespace ContentCheck
