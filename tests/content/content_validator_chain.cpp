#include "tests/content/content_validator_chain.hpp"

#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/chain/chain_hex.hpp"

#include <cstdint>
#include <deque>
#include <memory>

namespace ContentCheck
{
namespace
{

// Largest board area accepted; width times height above it is reported.
constexpr int kMaxCells = 2048;

// One map as the game reads it: pixel (x, y) belongs to cell (x, y); cells outside the picture read 0.
class CellMap
{
public:
    CellMap(const EngineQ::ConfigNull& level, const std::string& key)
    {
        const char* name = level.GetStringDef(("root/chain_match/" + key).c_str(), nullptr);
        if (name != nullptr && *name != '\0')
            mImage = ImageLib::LoadImage(name, false);
    }

    // Pixels are row-major, cell (x, y) at bits[x + width × y]; a missing map or a cell past the
    // right or bottom edge reads 0.
    [[nodiscard]] std::uint32_t At(int x, int y) const
    {
        if (!mImage || x >= mImage->GetWidth() || y >= mImage->GetHeight())
            return 0;
        return mImage->GetBits()[x + mImage->GetWidth() * y];
    }
    [[nodiscard]] bool Present() const { return mImage != nullptr; }
    [[nodiscard]] int Width() const { return mImage ? mImage->GetWidth() : 0; }
    [[nodiscard]] int Height() const { return mImage ? mImage->GetHeight() : 0; }

private:
    std::unique_ptr<ImageLib::Image> mImage;
};

// The red channel is bits 16 to 23: 0x00050000 gives 5.
int Red(std::uint32_t word)
{
    return static_cast<int>((word >> 16) & 0xFF);
}

struct Board
{
    int width = 0;
    int height = 0;
    std::vector<bool> playable;

    [[nodiscard]] bool On(int x, int y) const { return chain_hex::on_board(x, y, width, height); }
};

std::string Cell(int x, int y)
{
    return "cell " + std::to_string(x) + "," + std::to_string(y);
}

// Cells from which a gap rises to an edge: a search back from the playable edge cells, following the fall
// direction and its two sides (the cells a gap takes its brick from, seen from the brick's side).
std::vector<bool> RefillableCells(const Board& board, int fallDir)
{
    // The search starts from every playable edge cell and spreads only to playable cells; reached
    // marks each cell so it is queued at most once, bounding the work by the cell count.
    const int up = chain_hex::opposite(fallDir);
    std::vector<bool> reached(board.playable.size(), false);
    std::deque<int> open;
    for (int y = 0; y < board.height; ++y)
    {
        for (int x = 0; x < board.width; ++x)
        {
            const int i = x + board.width * y;
            if (board.playable[i] && chain_hex::is_edge(x, y, board.width, board.height))
            {
                reached[i] = true;
                open.push_back(i);
            }
        }
    }
    while (!open.empty())
    {
        const int i = open.front();
        open.pop_front();
        const int x = i % board.width;
        const int y = i / board.width;
        // A gap G is filled from its neighbour in direction up, up - 1 or up + 1; so from a refillable cell
        // the gaps it serves lie in the opposite directions.
        for (const int d : {up, up - 1, up + 1})
        {
            int gx = 0;
            int gy = 0;
            // Directions are wrapped before stepping, so up - 1 and up + 1 stay valid at the ends
            // of the range.
            chain_hex::step(chain_hex::opposite(chain_hex::wrap(d)), x, y, gx, gy);
            const int g = gx + board.width * gy;
            if (board.On(gx, gy) && board.playable[g] && !reached[g])
            {
                reached[g] = true;
                open.push_back(g);
            }
        }
    }
    return reached;
}

} // namespace

std::vector<std::string> CheckChainBoard(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                         const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& key, const std::string& what)
    { problems.push_back(file + ": " + key + ": " + what); };

    Board board;
    board.width = level.GetInt("root/chain_match/width");
    board.height = level.GetInt("root/chain_match/height");
    // The product is taken in long long so large sides cannot overflow before the comparison; 50 ×
    // 50 = 2500 is reported here, as is a negative side.
    if (board.width < 0 || board.height < 0 ||
        static_cast<long long>(board.width) * board.height > static_cast<long long>(kMaxCells))
    {
        fail("root/chain_match/width, root/chain_match/height",
             std::to_string(board.width) + " x " + std::to_string(board.height) +
                 ": a chain board has at most 2048 cells; the game refuses the level");
        return problems;
    }
    // Nothing below runs on an empty board.
    if (board.width == 0 || board.height == 0)
        return problems; // a level without a board yet: nothing on it to check

    const CellMap bricks(level, "brick_map");
    const CellMap stones(level, "stone_map");
    const CellMap objects(level, "spec_item_map");
    const CellMap preset(level, "preset_map");
    // A map that is named but fails to load is reported; chained_map is checked only here, since
    // nothing below reads it.
    for (const auto* map : {"brick_map", "stone_map", "chained_map", "spec_item_map", "preset_map"})
    {
        const char* name = level.GetStringDef((std::string("root/chain_match/") + map).c_str(), nullptr);
        if (name != nullptr && *name != '\0' && !CellMap(level, map).Present())
            fail(std::string("root/chain_match/") + map, std::string(name) + " does not load as a picture");
    }

    // The exit: the object kinds of type 1 come from the common file.
    const int objectKinds = common != nullptr ? common->GetInt("root/chain_match/spec_objects/qty") : 0;
    // Without a common file objectKinds is 0: object reds are then not range-checked, no exit is
    // searched and the path-end rule below is skipped.
    int exitX = -1;
    int exitY = -1;
    for (int x = 0; x < objects.Width(); ++x)
    {
        for (int y = 0; y < objects.Height(); ++y)
        {
            // A red of r marks object kind r - 1, so red 3 is kind 2; red 0 is no object, and
            // cells off the board are ignored.
            const int r = Red(objects.At(x, y));
            if (r == 0 || !board.On(x, y))
                continue;
            if (objectKinds > 0 && r - 1 >= objectKinds)
                fail("root/chain_match/spec_item_map",
                     Cell(x, y) + ": object kind " + std::to_string(r - 1) + " is beyond the " +
                         std::to_string(objectKinds) + " kinds of content/level/common.xml: the cell stays a brick");
            else if (objectKinds > 0 &&
                     common->GetInt(
                         ("root/chain_match/spec_objects/spec_obj_" + std::to_string(r - 1) + "/type").c_str()) == 1)
            {
                // A kind of type 1 is the exit; when several cells hold one, the last in scan
                // order (columns, then rows) wins.
                exitX = x;
                exitY = y;
            }
        }
    }

    // Marks character cells so they are excluded from the playable board below.
    std::vector<bool> character(static_cast<std::size_t>(board.width * board.height), false);
    const int npcs = level.GetInt("root/chain_match/npc/qty");
    for (int n = 0; n < npcs; ++n)
    {
        const std::string e = "root/chain_match/npc/npc_" + std::to_string(n) + "/";
        const int x = level.GetInt((e + "x").c_str());
        const int y = level.GetInt((e + "y").c_str());
        // An off-board character is reported and its paths are skipped, since its cell cannot be
        // marked.
        if (!board.On(x, y))
        {
            fail(e + "x, y", Cell(x, y) + " is off the board: the character is never placed");
            continue;
        }
        character[x + board.width * y] = true;
        const int paths = level.GetInt((e + "path/qty").c_str());
        for (int k = 0; k < paths; ++k)
        {
            const std::string p = e + "path/path_" + std::to_string(k) + "/";
            const int cells = level.GetInt((p + "qty").c_str());
            // Only the first path must pass through the character's cell; later paths start out
            // satisfied.
            bool holdsCharacter = k > 0;
            int px = 0;
            int py = 0;
            for (int j = 0; j < cells; ++j)
            {
                const int cx = level.GetInt((p + "x" + std::to_string(j)).c_str());
                const int cy = level.GetInt((p + "y" + std::to_string(j)).c_str());
                // An off-board cell is reported; otherwise consecutive cells must be neighbours,
                // and j > 0 keeps the starting 0,0 of px, py out of the comparison.
                if (!board.On(cx, cy))
                    fail(p + "x" + std::to_string(j), Cell(cx, cy) + " is off the board");
                else if (j > 0 && chain_hex::direction_to(px, py, cx, cy) < 0)
                    fail(p + "x" + std::to_string(j),
                         Cell(cx, cy) + " does not touch the cell before it, " + Cell(px, py));
                holdsCharacter = holdsCharacter || (cx == x && cy == y);
                px = cx;
                py = cy;
            }
            if (!holdsCharacter)
                fail(p + "qty", "the first path does not pass the character's " + Cell(x, y));
            // The last path must end on the exit; an empty last path fails too, and with no exit
            // found the line says so.
            if (k == paths - 1 && objectKinds > 0 && (cells == 0 || px != exitX || py != exitY))
                fail(p + "qty",
                     exitX < 0 ? "the level has no exit to end on"
                               : "the last path ends at " + Cell(px, py) + ", not on the exit's " + Cell(exitX, exitY));
        }
    }

    board.playable.assign(character.size(), false);
    for (int y = 0; y < board.height; ++y)
    {
        for (int x = 0; x < board.width; ++x)
        {
            const int i = x + board.width * y;
            // A hole needs a brick map with red 0 at the cell; a stone is a pixel of exactly
            // 0xFFFFFFFF; an object red counts only within the known kinds, or always when no
            // kinds are known.
            const bool hole = bricks.Present() && Red(bricks.At(x, y)) == 0;
            const bool stone = stones.At(x, y) == 0xFFFFFFFFu;
            const int r = Red(objects.At(x, y));
            const bool object = r != 0 && (objectKinds == 0 || r - 1 < objectKinds);
            board.playable[i] = !hole && !stone && !object && !character[i];

            const int presetRed = Red(preset.At(x, y));
            // Preset reds 1 and 2 are reported on every cell, playable or not.
            if (presetRed == 1 || presetRed == 2)
                fail("root/chain_match/preset_map",
                     Cell(x, y) + ": red " + std::to_string(presetRed) +
                         " would make an object or character cell without either; use 0 or 3 and up");
        }
    }
    const int fallDir = level.GetInt("root/chain_match/fall_dir");
    // The fall direction is wrapped before the search, so any integer in the level is accepted.
    const std::vector<bool> refillable = RefillableCells(board, chain_hex::wrap(fallDir));
    for (int y = 0; y < board.height; ++y)
    {
        for (int x = 0; x < board.width; ++x)
        {
            const int i = x + board.width * y;
            // Each playable cell the search never reached gets its own line.
            if (board.playable[i] && !refillable[i])
                fail("root/chain_match/brick_map", Cell(x, y) + ": no way against fall direction " +
                                                       std::to_string(fallDir) +
                                                       " to an edge: a gap here is never refilled");
        }
    }
    return problems;
}

std::vector<std::string> CheckChainKindPictures(const EngineQ::ConfigNull& common, const std::string& file)
{
    std::vector<std::string> problems;
    const auto require = [&](const std::string& key)
    {
        // A missing key and an empty value both count as missing.
        const char* name = common.GetStringDef(key, nullptr);
        if (name == nullptr || *name == '\0')
            problems.push_back(file + ": " + key + ": missing: every chain level logs it at its start");
    };
    const std::string objects = "root/chain_match/spec_objects/";
    // Each object kind needs image and image_act; each character kind needs five fixed pictures
    // plus image_idle_0 up to its image_idle_qty.
    for (int i = 0; i < common.GetInt(objects + "qty"); ++i)
        for (const char* picture : {"image", "image_act"})
            require(objects + "spec_obj_" + std::to_string(i) + "/" + picture);
    const std::string characters = "root/chain_match/npc_objects/";
    for (int i = 0; i < common.GetInt(characters + "qty"); ++i)
    {
        const std::string kind = characters + "npc_" + std::to_string(i) + "/";
        for (const char* picture : {"image", "image_walk", "image_cast", "image_shadow", "image_charmed"})
            require(kind + picture);
        for (int j = 0; j < common.GetInt(kind + "image_idle_qty"); ++j)
            require(kind + "image_idle_" + std::to_string(j));
    }
    return problems;
}

} // namespace ContentCheck
