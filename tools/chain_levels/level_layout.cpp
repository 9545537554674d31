/*
 * Reads a chain level layout and writes it out as a level file plus five cell maps. parse_layout
 * gives the text to level_text::read_layout with the directive table and read_mark; only when that
 * finds no fault does check_layout place each character on its C cell and check paths and
 * declarations. Both report through the reader's line_reader. map_pixels packs each cell's marks
 * into one 32-bit pixel per map, level_xml writes the keys naming those maps and describing the
 * characters, and write_level writes the maps before the level file.
 */
#include "tools/chain_levels/level_layout.hpp"

#include "tools/level_text/level_text.hpp"

#include <filesystem>
#include <functional>

namespace chain_levels
{
namespace
{

// Pixels are 0xAARRGGBB: red and green below fill bits 16 and 8 under this alpha byte.
constexpr std::uint32_t opaque = 0xFF000000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;

// Reading state shared by the directives of one file.
struct reader
{
    // The layout being filled; its errors are copied out of lines once reading ends.
    parse_result result;
    level_text::line_reader lines;

    explicit reader(const std::string& source) : lines(source) {}

    // Every fault goes to the line reader, whose list parse_layout copies into the result.
    void fail(const std::string& what) { lines.fail(what); }

    // A linear search by kind; it fails unless an "npc" line for that kind came earlier, so "path"
    // and "stage" lines must follow their "npc" line.
    npc_instance* find_npc(int id)
    {
        for (npc_instance& npc : result.layout.npcs)
        {
            if (npc.id == id)
                return &npc;
        }
        fail("no \"npc " + std::to_string(id) + "\" line before this one");
        return nullptr;
    }
};

// One grid token: marks run together, each a letter with an optional number.
std::string read_mark(char mark, int number, bool numbered, cell_marks& cell)
{
    // Returns an empty string when the mark is accepted, else the message. The value is stored
    // before it is checked, so "L0" leaves locks at 0 and reports a fault; a number after "#", "~"
    // or "S" is ignored.
    switch (mark)
    {
    case '.':
        break;
    case '#':
        cell.hole = true;
        break;
    case '~':
        cell.partly_disabled = true;
        break;
    case 'S':
        cell.stone = true;
        break;
    case 'L':
        cell.locks = number;
        if (!numbered || number < 1)
            return "L needs a lock count of 1 or more";
        break;
    case 'O':
        cell.object = number;
        if (!numbered)
            return "O needs an object kind";
        break;
    case 'C':
        cell.npc = number;
        if (!numbered)
            return "C needs a character kind";
        break;
    case 'K':
        cell.preset_kind = number;
        // Kinds 0 and 1 are object and character cells: a preset of them would be a dead cell.
        if (!numbered || number < 2)
            return "K needs a brick kind of 2 or more";
        break;
    case 'B':
        cell.preset_bonus = number;
        if (!numbered)
            return "B needs a bonus number";
        break;
    default:
        return "unknown mark '" + std::string(1, mark) + "'";
    }
    return {};
}

using directive = std::function<void(reader&, const std::vector<std::string>&, const std::string&)>;

// The directives by name; each gets its words (the name first) and the line's text after the name.
const std::map<std::string, directive>& directives()
{
    // Built once, on the first call.
    static const std::map<std::string, directive> table = {
        {"level",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             // check_layout takes a number below 0 to mean no "level" line, hence the 0 to 999
             // range here.
             if (w.size() != 2 || !level_text::read_int(w[1], r.result.layout.number) || r.result.layout.number < 0 ||
                 r.result.layout.number > 999)
                 r.fail("\"level\" takes one number from 0 to 999");
         }},
        {"key", [](reader& r, const std::vector<std::string>& w, const std::string& rest)
         { level_text::read_key_line(r.lines, w, rest, r.result.layout.keys); }},
        {"npc",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             npc_instance npc;
             if (w.size() < 2 || !level_text::read_int(w[1], npc.id) || npc.id < 0)
                 return r.fail("\"npc\" takes a character kind of 0 or more");
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 // A name must not be empty but a value may be: "speed=" gives an empty value,
                 // "=5" is refused.
                 const std::size_t equals = w[i].find('=');
                 if (equals == std::string::npos || equals == 0)
                     return r.fail("\"" + w[i] + "\" is not NAME=VALUE");
                 npc.keys.emplace_back(w[i].substr(0, equals), w[i].substr(equals + 1));
             }
             // Kinds must be unique because the grid's C<kind> is the only link from a cell to its
             // character.
             for (const npc_instance& other : r.result.layout.npcs)
             {
                 if (other.id == npc.id)
                     return r.fail("a second character of kind " + w[1] + ": the grid's C" + w[1] +
                                   " could not tell them apart");
             }
             r.result.layout.npcs.push_back(npc);
         }},
        {"path",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             int id = 0;
             if (w.size() < 3 || !level_text::read_int(w[1], id))
                 return r.fail("\"path\" takes a character kind and cells X,Y");
             // find_npc has already reported the fault, so this returns without a second message.
             npc_instance* npc = r.find_npc(id);
             if (npc == nullptr)
                 return;
             // Cells go into a local list added only once every word parses, so a bad word leaves
             // no partial path; bounds are checked later in check_layout.
             std::vector<std::pair<int, int>> cells;
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 const std::size_t comma = w[i].find(',');
                 int x = 0;
                 int y = 0;
                 if (comma == std::string::npos || !level_text::read_int(w[i].substr(0, comma), x) ||
                     !level_text::read_int(w[i].substr(comma + 1), y))
                     return r.fail("\"" + w[i] + "\" is not a cell X,Y");
                 cells.emplace_back(x, y);
             }
             npc->paths.push_back(cells);
         }},
        {"stage",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             int id = 0;
             if (w.size() < 3 || !level_text::read_int(w[1], id))
                 return r.fail("\"stage\" takes a character kind and object kinds");
             npc_instance* npc = r.find_npc(id);
             // A null npc ends the loop at once, its fault already reported.
             for (std::size_t i = 2; npc != nullptr && i < w.size(); ++i)
             {
                 int kind = 0;
                 if (!level_text::read_int(w[i], kind))
                     return r.fail("\"" + w[i] + "\" is not an object kind");
                 npc->stages.push_back(kind);
             }
         }},
    };
    return table;
}

// Checks that need the whole file: characters on their cells, paths on the board.
void check_layout(reader& r)
{
    level_layout& layout = r.result.layout;
    if (layout.number < 0)
        r.fail("no \"level\" line");
    if (layout.cells.empty())
        return r.fail("no board (\"cells\" ... \"end\")");
    // Rows are scanned in order and every match overwrites x and y, so with two C cells of one
    // kind the last in row order wins.
    for (npc_instance& npc : layout.npcs)
    {
        for (int y = 0; y < layout.height; ++y)
        {
            for (int x = 0; x < layout.width; ++x)
            {
                if (layout.at(x, y).npc == npc.id)
                {
                    npc.x = x;
                    npc.y = y;
                }
            }
        }
        // x keeps its starting value when no cell matches; below 0 counts as unplaced.
        if (npc.x < 0)
            r.fail("character kind " + std::to_string(npc.id) + " has no C" + std::to_string(npc.id) +
                   " cell in the grid");
        for (const auto& path : npc.paths)
        {
            for (const auto& [x, y] : path)
            {
                // Only the bounds are checked; a path may still cross holes or stones.
                if (x < 0 || y < 0 || x >= layout.width || y >= layout.height)
                    r.fail("character kind " + std::to_string(npc.id) + ": path cell " + std::to_string(x) + "," +
                           std::to_string(y) + " is off the board");
            }
        }
    }
    for (int y = 0; y < layout.height; ++y)
    {
        for (int x = 0; x < layout.width; ++x)
        {
            const int id = layout.at(x, y).npc;
            // A cell with npc below 0 holds no character and needs no "npc" line.
            bool declared = id < 0;
            for (const npc_instance& npc : layout.npcs)
                declared = declared || npc.id == id;
            if (!declared)
                r.fail("cell " + std::to_string(x) + "," + std::to_string(y) + ": C" + std::to_string(id) +
                       " has no \"npc " + std::to_string(id) + "\" line");
        }
    }
}

// Only the low byte is kept: red(3) is 0xFF030000, red(256) is 0xFF000000.
std::uint32_t red(int value)
{
    return opaque | (static_cast<std::uint32_t>(value & 0xFF) << 16);
}
std::uint32_t green(int value)
{
    return opaque | (static_cast<std::uint32_t>(value & 0xFF) << 8);
}

} // namespace

parse_result parse_layout(const std::string& text, const std::string& source_name)
{
    // The line reader is built from the source name; the text itself goes to read_layout.
    reader r(source_name);
    level_layout& layout = r.result.layout;
    level_text::read_layout(text, r, directives(), read_mark, max_board_cells, layout.width, layout.height,
                            layout.cells);
    r.result.errors = r.lines.errors();
    // Whole-file checks run only after a clean read, so a broken grid does not add a flood of
    // follow-on faults.
    if (r.result.errors.empty())
    {
        check_layout(r);
        r.result.errors = r.lines.errors();
    }
    return r.result;
}

std::string level_file_name(int number)
{
    return level_text::level_file_name(number);
}

std::string map_file_name(int number, const char* map)
{
    return level_text::map_file_name(number, map);
}

const std::vector<const char*>& map_keys()
{
    // The five maps, each named under chain_match/ by level_xml and written in this order by
    // write_level.
    static const std::vector<const char*> keys = {"brick_map", "stone_map", "chained_map", "spec_item_map",
                                                  "preset_map"};
    return keys;
}

std::vector<std::uint32_t> map_pixels(const level_layout& layout, const char* map)
{
    const std::string name = map;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(layout.cells.size());
    for (const cell_marks& cell : layout.cells)
    {
        std::uint32_t word = 0;
        // An unknown map name gives all-zero pixels. Zero elsewhere is fully clear, meaning no
        // stone, lock, object or preset.
        if (name == "brick_map")
            // Red 0 takes the cell away, green 0 leaves it partly disabled; a normal cell is white.
            word = cell.hole ? opaque : cell.partly_disabled ? red(255) : white;
        else if (name == "stone_map")
            word = cell.stone ? white : 0;
        else if (name == "chained_map")
            word = cell.locks > 0 ? red(cell.locks) : 0;
        else if (name == "spec_item_map")
            word = cell.object >= 0 ? red(cell.object + 1) : 0;
        else if (name == "preset_map")
            word = (cell.preset_kind >= 2 ? red(cell.preset_kind + 1) : 0) |
                   (cell.preset_bonus >= 0 ? green(cell.preset_bonus + 1) : 0);
        // Examples: L2 gives 0xFF020000; O0 gives red 1, so kind 0 differs from no object; K3 with
        // B0 gives 0xFF040100.
        pixels.push_back(word);
    }
    return pixels;
}

std::string level_xml(const level_layout& layout)
{
    level_text::xml_element root{"root", {}, {}};
    // Each key's path drops its first five characters before it is set under root.
    for (const auto& [path, value] : layout.keys)
        root.set(path.substr(5), value);
    root.set("chain_match/width", std::to_string(layout.width));
    root.set("chain_match/height", std::to_string(layout.height));
    for (const char* map : map_keys())
        root.set(std::string("chain_match/") + map, map_file_name(layout.number, map));
    // The count key is written only when there are characters.
    if (!layout.npcs.empty())
        root.set("chain_match/npc/qty", std::to_string(layout.npcs.size()));
    for (std::size_t n = 0; n < layout.npcs.size(); ++n)
    {
        const npc_instance& npc = layout.npcs[n];
        // Characters are numbered npc_0, npc_1 and on in the order of their "npc" lines, not by
        // kind.
        const std::string e = "chain_match/npc/npc_" + std::to_string(n) + "/";
        root.set(e + "id", std::to_string(npc.id));
        root.set(e + "x", std::to_string(npc.x));
        root.set(e + "y", std::to_string(npc.y));
        for (const auto& [key, value] : npc.keys)
            root.set(e + key, value);
        if (!npc.stages.empty())
        {
            root.set(e + "action_stage/qty", std::to_string(npc.stages.size()));
            for (std::size_t j = 0; j < npc.stages.size(); ++j)
                root.set(e + "action_stage/i" + std::to_string(j), std::to_string(npc.stages[j]));
        }
        if (!npc.paths.empty())
            root.set(e + "path/qty", std::to_string(npc.paths.size()));
        for (std::size_t k = 0; k < npc.paths.size(); ++k)
        {
            const std::string p = e + "path/path_" + std::to_string(k) + "/";
            // A path is its count then x0, y0, x1, y1 and on: "2,3 4,3" gives qty 2, x0 2, y0 3,
            // x1 4, y1 3.
            root.set(p + "qty", std::to_string(npc.paths[k].size()));
            for (std::size_t j = 0; j < npc.paths[k].size(); ++j)
            {
                root.set(p + "x" + std::to_string(j), std::to_string(npc.paths[k][j].first));
                root.set(p + "y" + std::to_string(j), std::to_string(npc.paths[k][j].second));
            }
        }
    }
    // The level editor changes only attributes a file has: every key of its table is written, with the
    // value the game reads for a missing one unless the layout set it.
    for (const char* path : {"m_last_level", "chain_match/gui_establish_sx", "chain_match/gui_establish_sy"})
        root.set_default(path, "0");
    // Defaults for b0 through b6, seven keys.
    for (int b = 0; b < 7; ++b)
        root.set_default("chain_match/bonus_dont_gen_override/b" + std::to_string(b), "0");
    return level_text::level_document(root, "tools/chain_levels");
}

bool write_level(const level_layout& layout, const std::string& program_folder)
{
    const std::filesystem::path folder(program_folder);
    // Maps come first and the level file last; a failing map returns before the level file is
    // written, while earlier layouts stay written.
    for (const char* map : map_keys())
    {
        if (!level_text::write_map((folder / map_file_name(layout.number, map)).string(), layout.width, layout.height,
                                   map_pixels(layout, map)))
            return false;
    }
    return level_text::write_text_file((folder / level_file_name(layout.number)).string(), level_xml(layout));
}

} // namespace chain_levels
