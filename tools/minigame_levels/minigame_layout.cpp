/*
 * Turns a mini-game level's text layout into the frame's level files. parse_layout feeds the text
 * through level_text::read_layout with a table of directive handlers and a grid-mark reader, which
 * all fill the minigame_layout held in one reader; only when no line has failed does check_layout
 * run the whole-file rules and turn grid placements and @cell spline points into screen points
 * through cell_centre. The modes table decides, per mode, whether it has a board, which maps it
 * reads and writes, and where its exit, player NPC and NPC list go. write_level then writes each
 * of the mode's maps, one spline file per spline, and the level XML that level_tree builds.
 */
#include "tools/minigame_levels/minigame_layout.hpp"

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <pugixml.hpp>

namespace minigame_levels
{
namespace
{

constexpr std::uint32_t opaque = 0xFF000000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;
// The editor's open cell: every channel but blue, so that its "partly disabled" bit (green) stays clear.
constexpr std::uint32_t open_cell = 0xFFFFFF00u;

// Parse state shared by the directive handlers, the mark reader and check_layout; errors from all
// of them gather in the one line reader and are copied into the result at the end.
struct reader
{
    parse_result result;
    level_text::line_reader lines;
    // A reference, so the facts passed to parse_layout must outlive the reader.
    const common_facts& common;
    // Spline points given as cells, resolved once the grid and the centre offset are known.
    struct pending_point
    {
        // Index of the owning spline in layout.splines; it is taken before that spline is pushed,
        // which is the index it gets.
        std::size_t spline;
        std::size_t index;
        point cell;
        // The spline's line, so an off-board cell is reported there rather than at the end of the
        // file.
        int line;
    };
    // Cell points wait for check_layout because cell_centre needs the mode and the layout's keys,
    // and those lines may come after the spline.
    std::vector<pending_point> cell_points;
    // Spline name to its line: used to reject a second spline of the same name and to report
    // spline checks at that spline's own line.
    std::map<std::string, int> spline_lines;
    int npc_line = 0;

    reader(const std::string& source, const common_facts& facts) : lines(source), common(facts) {}

    void fail(const std::string& what) { lines.fail(what); }
};

// Half-open bounds: x = screen_width is already off the screen.
bool on_screen(const point& p)
{
    return p.x >= 0 && p.y >= 0 && p.x < screen_width && p.y < screen_height;
}

// The same X,Y form the input uses, so error messages quote points as they were written.
std::string text_of(const point& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Returns an empty string on success or the error text, and sets at most one field of the cell. If
// the grid comes before the "mode" line, mode is null and S and T are refused.
std::string read_mark(const mode_info* mode, char mark, int number, bool numbered, cell_marks& cell)
{
    const auto has_map = [mode](const char* map)
    {
        return mode != nullptr &&
               std::find(mode->maps.begin(), mode->maps.end(), std::string_view(map)) != mode->maps.end();
    };
    switch (mark)
    {
    case '.':
        break;
    case '#':
        cell.hole = true;
        break;
    case 'S':
        // Stones are written only into a stone map, so a mode without one cannot take S.
        if (!has_map("stone_map"))
            return "this mode reads no stone map";
        cell.stone = true;
        break;
    case 'T':
        if (!has_map("preset_map"))
            return "this mode reads no preset map";
        // Red carries k + 1 in a byte; red 0 means no preset.
        if (!numbered || number > 254)
            return "T needs a kind from 0 to 254";
        cell.target = number;
        break;
    case 'N':
        // The record number is not range-checked here; "npc" lines may follow the grid, so
        // check_layout checks it against the records.
        if (!numbered)
            return "N needs an NPC record number";
        cell.npc = number;
        break;
    case 'E':
        // A second E, or an E together with an "exit" line, is caught in check_layout.
        cell.exit = true;
        break;
    default:
        return "unknown mark '" + std::string(1, mark) + "'";
    }
    return {};
}

using directive = std::function<void(reader&, const std::vector<std::string>&, const std::string&)>;

// Only records already pushed count, so a "path" line must come after its "npc" line. Returns null
// after reporting the error.
npc_record* find_record(reader& r, const std::string& word)
{
    int index = 0;
    if (!level_text::read_int(word, index) || index < 0 ||
        static_cast<std::size_t>(index) >= r.result.layout.npcs.size())
    {
        r.fail("\"" + word + "\" is not an NPC record given by an earlier \"npc\" line");
        return nullptr;
    }
    return &r.result.layout.npcs[static_cast<std::size_t>(index)];
}

const std::map<std::string, directive>& directives()
{
    // Built once; the key is a line's first word, and each handler gets the line's words and the
    // text after the first word.
    static const std::map<std::string, directive> table = {
        {"level",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             int& number = r.result.layout.number;
             // read_int writes straight into the layout's number; 999 is the largest that fits the
             // three digits spline_file_name pads to.
             if (w.size() != 2 || !level_text::read_int(w[1], number) || number < 0 || number > 999)
                 r.fail("\"level\" takes one number from 0 to 999");
         }},
        {"mode",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             // Returning the void fail keeps the first mode and stops this handler.
             if (r.result.layout.mode != nullptr)
                 return r.fail("one \"mode\" line per file");
             // A wrong word count takes the same path as an unknown name, so both list the valid
             // names.
             r.result.layout.mode = w.size() == 2 ? find_mode(w[1]) : nullptr;
             if (r.result.layout.mode == nullptr)
             {
                 std::string names;
                 for (const mode_info& mode : modes())
                     names += std::string(names.empty() ? "" : ", ") + mode.name;
                 r.fail("\"mode\" takes one of " + names);
             }
         }},
        {"key", [](reader& r, const std::vector<std::string>& w, const std::string& rest)
         { level_text::read_key_line(r.lines, w, rest, r.result.layout.keys); }},
        {"npc",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             std::vector<npc_record>& npcs = r.result.layout.npcs;
             int index = 0;
             // Records must come in order: after "npc 0" and "npc 1" the only accepted line is
             // "npc 2".
             if (w.size() < 2 || !level_text::read_int(w[1], index) || index != static_cast<int>(npcs.size()))
                 return r.fail("\"npc\" takes the next record number, " + std::to_string(npcs.size()));
             npc_record record;
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 const std::size_t equals = w[i].find('=');
                 // equals == 0 rejects a word such as "=5" whose name would be empty.
                 if (equals == std::string::npos || equals == 0)
                     return r.fail("\"" + w[i] + "\" is not NAME=VALUE");
                 const std::string name = w[i].substr(0, equals);
                 const std::string value = w[i].substr(equals + 1);
                 point p;
                 // kind is read straight into the record; a negative kind is refused.
                 if (name == "kind" && !(level_text::read_int(value, record.kind) && record.kind >= 0))
                     return r.fail("kind=" + value + " is not an NPC kind");
                 if (name == "at" && !level_text::read_pair(value, p.x, p.y))
                     return r.fail("at=" + value + " is not a point X,Y");
                 // Any NAME other than kind and at is kept as written and later goes under this
                 // record's element in level_tree. An NPC given at= and also marked N in the grid
                 // is reported as placed twice.
                 if (name == "at")
                     record.at = p;
                 else if (name != "kind")
                     record.keys.emplace_back(name, value);
             }
             npcs.push_back(record);
         }},
        {"path",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             // Spline names are checked in check_layout, since "spline" lines may come later;
             // repeated "path" lines for one record add to its list.
             if (w.size() < 3)
                 return r.fail("\"path\" takes an NPC record and spline names");
             npc_record* record = find_record(r, w[1]);
             if (record != nullptr)
                 record->paths.insert(record->paths.end(), w.begin() + 2, w.end());
         }},
        {"exit",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             point p;
             if (w.size() != 2 || !level_text::read_pair(w[1], p.x, p.y))
                 return r.fail("\"exit\" takes a point X,Y");
             // Setting this and also marking an E cell is reported as a second exit.
             r.result.layout.exit = p;
         }},
        {"spline",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             if (w.size() < 3)
                 return r.fail("\"spline\" takes a name and points");
             std::vector<spline_points>& splines = r.result.layout.splines;
             // The name becomes part of a file name in spline_file_name, hence letters, digits and
             // _ only.
             const bool named =
                 std::all_of(w[1].begin(), w[1].end(),
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
             if (!named)
                 return r.fail("spline name \"" + w[1] + "\": letters, digits and _ only (it names a file)");
             if (r.spline_lines.count(w[1]) != 0)
                 return r.fail("a second spline \"" + w[1] + "\"");
             r.spline_lines[w[1]] = r.lines.line();
             spline_points spline{w[1], {}};
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 // A cell point is stored as its raw cell for now and replaced by the cell's
                 // centre in check_layout.
                 const bool cell = w[i][0] == '@';
                 point p;
                 if (!level_text::read_pair(cell ? w[i].substr(1) : w[i], p.x, p.y))
                     return r.fail("\"" + w[i] + "\" is not a point X,Y or a cell @X,Y");
                 if (cell)
                     r.cell_points.push_back({splines.size(), spline.points.size(), p, r.lines.line()});
                 spline.points.push_back(p);
             }
             splines.push_back(spline);
         }},
        {"exit_spline",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             if (w.size() != 2)
                 return r.fail("\"exit_spline\" takes a spline name");
             // Whether the spline exists and whether the mode walks an exit spline are checked in
             // check_layout.
             r.result.layout.exit_spline = w[1];
         }},
        // Directives of one mode: each adds its own right after its own line.
        // log jam

        // rolling bricks

        // tornado

        // pattern board

        // hidden object

        // composition

        // turn catch
    };
    return table;
}

// The layout's own value of a key, or fallback.
float key_float(const minigame_layout& layout, const std::string& path, float fallback)
{
    // Scans from the back so the last line for a path wins. strtof gives 0 for text that is not a
    // number, so "abc" yields 0, not the fallback.
    for (auto it = layout.keys.rbegin(); it != layout.keys.rend(); ++it)
    {
        if (it->first == path)
            return std::strtof(it->second.c_str(), nullptr);
    }
    return fallback;
}

bool spline_known(const minigame_layout& layout, const std::string& name)
{
    return std::any_of(layout.splines.begin(), layout.splines.end(),
                       [&](const spline_points& s) { return s.name == name; });
}

// Checks that need the whole file; resolves grid places and cell points.
void check_layout(reader& r)
{
    minigame_layout& layout = r.result.layout;
    // A valid "level" line leaves a number from 0 to 999.
    if (layout.number < 0)
        r.fail("no \"level\" line");
    // Everything after this reads the mode, so its absence ends the checks.
    if (layout.mode == nullptr)
        return r.fail("no \"mode\" line");
    const mode_info& mode = *layout.mode;
    if (mode.board && layout.cells.empty())
        return r.fail(std::string("no board (\"cells\" ... \"end\"): ") + mode.name + " plays on one");
    if (!mode.board && !layout.cells.empty())
        return r.fail(std::string(mode.name) + " has no board: place its points with at= and exit");

    for (int y = 0; y < layout.height; ++y)
    {
        for (int x = 0; x < layout.width; ++x)
        {
            const cell_marks& cell = layout.at(x, y);
            const std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + ": ";
            // Cells without an N hold a negative number and pass both tests.
            if (cell.npc >= static_cast<int>(layout.npcs.size()))
                r.fail(where + "N" + std::to_string(cell.npc) + " has no \"npc\" line");
            else if (cell.npc >= 0)
            {
                npc_record& record = layout.npcs[static_cast<std::size_t>(cell.npc)];
                // Set by an earlier N cell or by at=, so each record is placed once.
                if (record.cell || record.at)
                    r.fail(where + "NPC record " + std::to_string(cell.npc) + " is placed twice");
                record.cell = point{x, y};
                // The record keeps both the cell, for cell-based modes, and its screen centre.
                record.at = cell_centre(layout, r.common, x, y);
            }
            if (cell.exit && (layout.exit_cell || layout.exit))
                r.fail(where + "a second exit");
            if (cell.exit)
            {
                layout.exit_cell = point{x, y};
                layout.exit = cell_centre(layout, r.common, x, y);
            }
            // Checked after placing, so such a cell yields this error in addition to the
            // placement.
            if ((cell.npc >= 0 || cell.exit) && (cell.hole || cell.stone))
                r.fail(where + "an NPC or the exit on a hole or a stone");
        }
    }
    // Out-of-board cells keep their raw values but the failure stops write_level from being
    // reached through a clean parse.
    for (const reader::pending_point& pending : r.cell_points)
    {
        if (pending.cell.x < 0 || pending.cell.y < 0 || pending.cell.x >= layout.width ||
            pending.cell.y >= layout.height)
            r.lines.fail_at(pending.line, "@" + text_of(pending.cell) + " is not a cell of the board");
        else
            layout.splines[pending.spline].points[pending.index] =
                cell_centre(layout, r.common, pending.cell.x, pending.cell.y);
    }

    // The frame's rules: the points it walks and draws are on the screen, and every walk has a length.
    if (layout.npcs.empty())
        r.fail(mode.npc_list ? "no \"npc\" line: this mode's input and victory wait for NPC record 0"
                             : "no \"npc 0\" line: the player NPC has no place");
    // Single-NPC modes write only record 0 as the player NPC in level_tree.
    if (!mode.npc_list && layout.npcs.size() > 1)
        r.fail(std::string(mode.name) + " has one NPC only");
    if (!layout.exit)
        r.fail("no exit: give \"exit X,Y\" or an E cell");
    else if (!on_screen(*layout.exit))
        r.fail("the exit " + text_of(*layout.exit) + " is off the screen");
    if (mode.exit_cell && layout.exit && !layout.exit_cell)
        r.fail("the exit of this mode is a cell: mark it E in the grid");
    for (std::size_t i = 0; i < layout.npcs.size(); ++i)
    {
        const npc_record& record = layout.npcs[i];
        const std::string which = "NPC record " + std::to_string(i);
        if (!record.at)
            r.fail(which + " has no place: give at=X,Y or N" + std::to_string(i) + " in the grid");
        else if (!on_screen(*record.at))
            r.fail(which + " at " + text_of(*record.at) + " is off the screen");
        // Cell-based modes write the player's cell, so a record placed only by at= is not enough.
        if (mode.exit_cell && !record.cell)
            r.fail(which + ": the NPC of this mode stands on a cell, mark it N" + std::to_string(i));
        if (!record.paths.empty() && !mode.npc_list)
            r.fail(which + ": only the NPC-list modes walk paths");
        for (const std::string& path : record.paths)
        {
            if (!spline_known(layout, path))
                r.fail(which + ": no spline \"" + path + "\"");
        }
    }
    // exit_spline_section is the section the exit spline is written under; a null one means the
    // mode has none.
    if (!layout.exit_spline.empty() && mode.exit_spline_section == nullptr)
        r.fail(std::string(mode.name) + " walks no exit spline");
    else if (!layout.exit_spline.empty() && !spline_known(layout, layout.exit_spline))
        r.fail("exit_spline: no spline \"" + layout.exit_spline + "\"");
    for (const spline_points& spline : layout.splines)
    {
        // Every spline registered its line in the "spline" handler, so the lookup finds it.
        const int line = r.spline_lines[spline.name];
        // The predicate finds the first neighbouring pair that differs; finding none means all
        // points are equal, e.g. "spline a 10,10 10,10".
        if (std::adjacent_find(spline.points.begin(), spline.points.end(),
                               [](const point& a, const point& b) { return !(a == b); }) == spline.points.end())
            r.lines.fail_at(line, "spline \"" + spline.name + "\" has no length: it needs two different points");
        for (const point& p : spline.points)
        {
            if (!on_screen(p))
                r.lines.fail_at(line, "spline \"" + spline.name + "\": " + text_of(p) + " is off the screen");
        }
    }
}

// Only the low byte of value goes into red, under an opaque alpha: red(5) gives 0xFF050000.
std::uint32_t red(int value)
{
    return opaque | (static_cast<std::uint32_t>(value & 0xFF) << 16);
}

} // namespace

const std::vector<mode_info>& modes()
{
    // The stub and stub_list rows share class 90 and section "stub"; only their names and NPC-list
    // flags differ.
    static const std::vector<mode_info> table = {
        {"jam", 5, "jam", true, {"brick_map"}, false, true, nullptr},
        {"tornado", 6, "tornado", false, {}, false, false, "tornado"},
        {"kibu", 7, "kibu", false, {}, false, false, "kibu"},
        {"pattern", 8, "pattern", true, {"brick_map", "stone_map", "preset_map"}, true, false, "pattern"},
        {"hidden_object", 9, "hidden_object", false, {}, true, false, "hidden_object"},
        {"composition", 10, "composition", true, {"brick_map", "stone_map", "preset_map"}, true, false, "composition"},
        // The turn-catch field reads its exit spline under the pattern element.
        {"turn_catch", 11, "turn_catch", true, {"brick_map", "stone_map"}, true, false, "pattern"},
        // The frame's test mode (class 90, built only by tests and tools/field_view): one NPC or a list, a
        // board for placing them and no maps, so that its levels need no resource rows of their own.
        {"stub", 90, "stub", true, {}, false, false, nullptr},
        {"stub_list", 90, "stub", true, {}, true, false, nullptr},
    };
    return table;
}

const mode_info* find_mode(const std::string& name)
{
    for (const mode_info& mode : modes())
    {
        if (name == mode.name)
            return &mode;
    }
    return nullptr;
}

// Returns the first match, so class 90 finds "stub", never "stub_list".
const mode_info* find_mode(int class_type)
{
    for (const mode_info& mode : modes())
    {
        if (class_type == mode.class_type)
            return &mode;
    }
    return nullptr;
}

bool read_common(const std::string& file, common_facts& facts)
{
    pugi::xml_document document;
    // On a missing or malformed file the caller's facts are left as they were.
    if (!document.load_file(file.c_str()))
    {
        std::fprintf(stderr, "minigame_levels: cannot read %s\n", file.c_str());
        return false;
    }
    const pugi::xml_node chain = document.child("root").child("chain_match");
    facts.kern_w = chain.attribute("kern_w").as_float();
    facts.kern_h = chain.attribute("kern_h").as_float();
    facts.weight_names.clear();
    const pugi::xml_node bricks = chain.child("bricks");
    // Reads brick_2 up to qty - 1: with qty 5 that is brick_2, brick_3 and brick_4. A missing
    // bricks node gives qty 0 and no names.
    for (int i = 2; i < bricks.attribute("qty").as_int(); ++i)
    {
        const std::string name = bricks.child(("brick_" + std::to_string(i)).c_str()).attribute("weight_pname").value();
        // Bricks without a weight_pname are left out rather than given an empty name.
        if (!name.empty())
            facts.weight_names.push_back(name);
    }
    // Missing attributes read as 0 and a NaN fails the comparison too, so both are refused here.
    if (!(facts.kern_w > 0.0f) || !(facts.kern_h > 0.0f))
    {
        std::fprintf(stderr, "minigame_levels: %s: root/chain_match/kern_w and kern_h must be above 0\n", file.c_str());
        return false;
    }
    return true;
}

// Odd rows shift right by half a column against even rows. With kern_w 40, kern_h 40 and no centre
// keys: step_x 60, step_y 20; cell 0,0 is at (W/2 + 15, H/2 + 10) and cell 0,1 at (W/2 + 45, H/2 +
// 30), W and H being the screen size.
point cell_centre(const minigame_layout& layout, const common_facts& common, int x, int y)
{
    // Only composition reads its own kern sizes from the layout's keys; every other mode uses the
    // common ones.
    const bool own = layout.mode != nullptr && std::string_view(layout.mode->name) == "composition";
    const float kern_w = own ? key_float(layout, "root/composition/kern_w", common.kern_w) : common.kern_w;
    const float kern_h = own ? key_float(layout, "root/composition/kern_h", common.kern_h) : common.kern_h;
    const float step_x = 1.5f * kern_w;
    const float step_y = 0.5f * kern_h;
    // Callers pass only y from 0 up, so y % 2 is 0 or 1 here.
    const float quarter = (y % 2 == 0) ? -step_x / 4.0f : step_x / 4.0f;
    const float cx = screen_width / 2.0f + key_float(layout, "root/chain_match/center_sx", 0.0f) +
                     static_cast<float>(x) * step_x + step_x / 2.0f + quarter;
    const float cy = screen_height / 2.0f + key_float(layout, "root/chain_match/center_sy", 0.0f) +
                     static_cast<float>(y) * step_y + step_y / 2.0f;
    // trunc cuts toward zero, so 512.9 becomes 512.
    return {static_cast<int>(std::trunc(cx)), static_cast<int>(std::trunc(cy))};
}

parse_result parse_layout(const std::string& text, const std::string& source_name, const common_facts& common)
{
    reader r(source_name, common);
    minigame_layout& layout = r.result.layout;
    level_text::read_layout(
        text, r, directives(),
        [&](char mark, int number, bool numbered, cell_marks& cell)
        { return read_mark(layout.mode, mark, number, numbered, cell); },
        max_board_cells, layout.width, layout.height, layout.cells);
    // Running the whole-file checks only on a cleanly read file avoids a cascade of errors from
    // half-read lines.
    if (r.lines.errors().empty())
        check_layout(r);
    r.result.errors = r.lines.errors();
    return r.result;
}

// Number 7 and name "a" give "content/spline/level_007_a.xml"; the same relative path is written
// into the level XML and joined onto the program folder in write_level.
std::string spline_file_name(int number, const std::string& name)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "content/spline/level_%03d_", number);
    return prefix + name + ".xml";
}

// One word per cell in the order of layout.cells; a map name other than the three below yields 0
// words. A T3 cell in the preset map gives red(4).
std::vector<std::uint32_t> map_pixels(const minigame_layout& layout, const std::string& map)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(layout.cells.size());
    for (const cell_marks& cell : layout.cells)
    {
        std::uint32_t word = 0;
        if (map == "brick_map")
            word = cell.hole ? opaque : open_cell;
        else if (map == "stone_map")
            word = cell.stone ? white : opaque;
        else if (map == "preset_map")
            word = cell.target >= 0 ? red(cell.target + 1) : opaque;
        pixels.push_back(word);
    }
    return pixels;
}

level_text::xml_element level_tree(const minigame_layout& layout, const common_facts& common)
{
    // Dereferenced without a check: call this only on a layout that passed parse_layout.
    const mode_info& mode = *layout.mode;
    const std::string section = mode.section;
    level_text::xml_element root{"root", {}, {}};
    for (const auto& [path, value] : layout.keys)
        root.set(path.substr(5), value);

    // What the layout itself says.
    root.set("m_class_type", std::to_string(mode.class_type));
    root.set("chain_match/width", std::to_string(layout.width));
    root.set("chain_match/height", std::to_string(layout.height));
    for (const char* map : mode.maps)
        root.set(std::string("chain_match/") + map, level_text::map_file_name(layout.number, map));
    // Without an exit the point 0,0 is written; check_layout reports that case.
    const point exit = layout.exit.value_or(point{});
    if (mode.exit_cell)
    {
        root.set(section + "/exit_point_cell_x", std::to_string(layout.exit_cell.value_or(point{}).x));
        root.set(section + "/exit_point_cell_y", std::to_string(layout.exit_cell.value_or(point{}).y));
    }
    else
    {
        root.set(section + "/exit_point_x", std::to_string(exit.x));
        root.set(section + "/exit_point_y", std::to_string(exit.y));
    }
    if (!layout.exit_spline.empty())
        root.set(std::string(mode.exit_spline_section) + "/gui_npc_exit_spline",
                 spline_file_name(layout.number, layout.exit_spline));
    if (!mode.npc_list && !layout.npcs.empty())
    {
        const npc_record& player = layout.npcs.front();
        if (mode.exit_cell)
        {
            root.set(section + "/gui_npc_cell_x", std::to_string(player.cell.value_or(point{}).x));
            root.set(section + "/gui_npc_cell_y", std::to_string(player.cell.value_or(point{}).y));
        }
        else
        {
            root.set(section + "/gui_npc_x", std::to_string(player.at.value_or(point{}).x));
            root.set(section + "/gui_npc_y", std::to_string(player.at.value_or(point{}).y));
        }
    }
    if (mode.npc_list)
    {
        // stub and stub_list share class 90 and section, so this key is what marks the list
        // variant in the file.
        if (section == "stub")
            root.set("stub/npc_list", "1");
        root.set("chain_match/npc/qty", std::to_string(layout.npcs.size()));
        for (std::size_t i = 0; i < layout.npcs.size(); ++i)
        {
            const npc_record& record = layout.npcs[i];
            // Records are written as npc_0, npc_1 … in record order, which is also the order "npc"
            // lines enforce.
            const std::string e = "chain_match/npc/npc_" + std::to_string(i) + "/";
            root.set(e + "id", std::to_string(record.kind));
            root.set(e + "x", std::to_string(record.at.value_or(point{}).x));
            root.set(e + "y", std::to_string(record.at.value_or(point{}).y));
            root.set(e + "path/qty", std::to_string(record.paths.size()));
            for (std::size_t j = 0; j < record.paths.size(); ++j)
                root.set(e + "path/spline_" + std::to_string(j), spline_file_name(layout.number, record.paths[j]));
            for (const auto& [name, value] : record.keys)
                root.set(e + name, value);
        }
        // The pattern and composition map pages keep and show the first record's point under the mode.
        if ((section == "pattern" || section == "composition") && !layout.npcs.empty())
        {
            root.set(section + "/gui_npc_x", std::to_string(layout.npcs.front().at.value_or(point{}).x));
            root.set(section + "/gui_npc_y", std::to_string(layout.npcs.front().at.value_or(point{}).y));
        }
    }

    // Every key the frame and the editor's table read, neutral unless the layout set it.
    root.set_default(section + "/exit_point_image", "content/texture/minigame/exit.png");
    for (const auto& [path, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"track", ""},
                                                                    {"m_next_level", ""},
                                                                    {"m_prev_level", ""},
                                                                    {"m_last_level", "0"},
                                                                    {"m_perc_start", "0"},
                                                                    {"m_perc_end", "0"},
                                                                    {"lose_time", "0"},
                                                                    {"bground_img", ""},
                                                                    {"current_time_of_day", "0"},
                                                                    {"chain_match/center_sx", "0"},
                                                                    {"chain_match/center_sy", "0"},
                                                                    {"chain_match/gui_establish_sx", "1024"},
                                                                    {"chain_match/gui_establish_sy", "0"},
                                                                    {"chain_match/fall_dir", "0"},
                                                                    {"chain_match/core_whirlwind_switch_charge", "0"},
                                                                    {"chain_match/dialogs/activates/qty", "0"},
                                                                    {"chain_match/water/water_on", "0"},
                                                                    {"butterfly/butterfly_on", "0"}})
        root.set_default(path, value);
    // One weight per brick name read_common found, 0 unless the layout gives one.
    for (const std::string& name : common.weight_names)
        root.set_default("chain_match/brick_weight/" + name, "0");
    // Seven entries, b0 to b6, each 1 unless the layout sets it.
    for (int b = 0; b < 7; ++b)
        root.set_default("chain_match/bonus_dont_gen_override/b" + std::to_string(b), "1");
    return root;
}

std::string level_xml(const minigame_layout& layout, const common_facts& common)
{
    return level_text::level_document(level_tree(layout, common), "tools/minigame_levels");
}

// Writes maps, then splines, then the level XML, stopping at the first failure; files written
// before it stay on disk.
bool write_level(const minigame_layout& layout, const common_facts& common, const std::string& program_folder)
{
    const std::filesystem::path folder(program_folder);
    for (const char* map : layout.mode->maps)
    {
        if (!level_text::write_map((folder / level_text::map_file_name(layout.number, map)).string(), layout.width,
                                   layout.height, map_pixels(layout, map)))
            return false;
    }
    for (const spline_points& spline : layout.splines)
    {
        // Spline files are centred on the screen with y up.
        std::vector<float> values;
        for (const point& p : spline.points)
            values.insert(values.end(), {static_cast<float>(p.x - screen_width / 2),
                                         static_cast<float>(screen_height / 2 - p.y), 0.0f});
        const std::filesystem::path file = folder / spline_file_name(layout.number, spline.name);
        std::error_code error;
        // A failure here is not reported itself; the write below then fails and is reported.
        std::filesystem::create_directories(file.parent_path(), error);
        if (!SplineQ::WriteSplineFile(file.string(), SplineQ::SplineLinear(values)))
        {
            std::fprintf(stderr, "minigame_levels: cannot write %s\n", file.string().c_str());
            return false;
        }
    }
    return level_text::write_text_file((folder / level_text::level_file_name(layout.number)).string(),
                                       level_xml(layout, common));
}

} // namespace minigame_levels
