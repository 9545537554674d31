#include "tools/chain_levels/level_layout.hpp"

#include "framework/graphics/image_lib.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace chain_levels
{
namespace
{

constexpr std::uint32_t opaque = 0xFF000000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;

std::vector<std::string> split_words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool read_int(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    try
    {
        value = std::stoi(text, &used);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return used == text.size();
}

// Reading state shared by the directives of one file.
struct reader
{
    parse_result result;
    std::string source;
    int line = 0;
    bool in_cells = false;
    std::vector<std::vector<cell_marks>> rows;
    std::vector<int> row_lines;

    void fail(const std::string& what) { result.errors.push_back(source + ":" + std::to_string(line) + ": " + what); }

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
bool parse_token(reader& r, const std::string& token, cell_marks& cell)
{
    std::size_t i = 0;
    while (i < token.size())
    {
        const char mark = token[i++];
        std::size_t digits = i;
        while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])) != 0)
            ++digits;
        int number = -1;
        const bool numbered = digits > i && read_int(token.substr(i, digits - i), number);
        i = digits;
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
                return r.fail("\"" + token + "\": L needs a lock count of 1 or more"), false;
            break;
        case 'O':
            cell.object = number;
            if (!numbered)
                return r.fail("\"" + token + "\": O needs an object kind"), false;
            break;
        case 'C':
            cell.npc = number;
            if (!numbered)
                return r.fail("\"" + token + "\": C needs a character kind"), false;
            break;
        case 'K':
            cell.preset_kind = number;
            // Kinds 0 and 1 are object and character cells: a preset of them would be a dead cell.
            if (!numbered || number < 2)
                return r.fail("\"" + token + "\": K needs a brick kind of 2 or more"), false;
            break;
        case 'B':
            cell.preset_bonus = number;
            if (!numbered)
                return r.fail("\"" + token + "\": B needs a bonus number"), false;
            break;
        default:
            return r.fail("\"" + token + "\": unknown mark '" + std::string(1, mark) + "'"), false;
        }
    }
    return true;
}

void end_cells(reader& r)
{
    level_layout& layout = r.result.layout;
    layout.height = static_cast<int>(r.rows.size());
    layout.width = r.rows.empty() ? 0 : static_cast<int>(r.rows.front().size());
    for (std::size_t y = 0; y < r.rows.size(); ++y)
    {
        if (static_cast<int>(r.rows[y].size()) != layout.width)
        {
            r.line = r.row_lines[y];
            r.fail("row " + std::to_string(y) + " has " + std::to_string(r.rows[y].size()) + " cells, row 0 has " +
                   std::to_string(layout.width));
            return;
        }
    }
    if (layout.width * layout.height == 0 || layout.width * layout.height > max_board_cells)
    {
        r.fail("a board of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
               " cells: it needs 1 to " + std::to_string(max_board_cells));
        return;
    }
    for (const auto& row : r.rows)
        layout.cells.insert(layout.cells.end(), row.begin(), row.end());
}

using directive = std::function<void(reader&, const std::vector<std::string>&, const std::string&)>;

// The directives by name; each gets its words (the name first) and the line's text after the name.
const std::map<std::string, directive>& directives()
{
    static const std::map<std::string, directive> table = {
        {"level",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             if (w.size() != 2 || !read_int(w[1], r.result.layout.number) || r.result.layout.number < 0 ||
                 r.result.layout.number > 999)
                 r.fail("\"level\" takes one number from 0 to 999");
         }},
        {"key",
         [](reader& r, const std::vector<std::string>& w, const std::string& rest)
         {
             if (w.size() < 2 || w[1].rfind("root/", 0) != 0 || w[1].size() < 6)
                 return r.fail("\"key\" takes a path starting with root/ and a value (none: an empty text)");
             const std::string value = rest.substr(rest.find(w[1]) + w[1].size());
             const std::size_t start = value.find_first_not_of(" \t");
             r.result.layout.keys.emplace_back(
                 w[1], start == std::string::npos ? std::string()
                                                  : value.substr(start, value.find_last_not_of(" \t") - start + 1));
         }},
        {"cells",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             if (w.size() != 1 || !r.result.layout.cells.empty() || !r.rows.empty())
                 return r.fail("one \"cells\" line per file, without arguments");
             r.in_cells = true;
         }},
        {"npc",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             npc_instance npc;
             if (w.size() < 2 || !read_int(w[1], npc.id) || npc.id < 0)
                 return r.fail("\"npc\" takes a character kind of 0 or more");
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 const std::size_t equals = w[i].find('=');
                 if (equals == std::string::npos || equals == 0)
                     return r.fail("\"" + w[i] + "\" is not NAME=VALUE");
                 npc.keys.emplace_back(w[i].substr(0, equals), w[i].substr(equals + 1));
             }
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
             if (w.size() < 3 || !read_int(w[1], id))
                 return r.fail("\"path\" takes a character kind and cells X,Y");
             npc_instance* npc = r.find_npc(id);
             if (npc == nullptr)
                 return;
             std::vector<std::pair<int, int>> cells;
             for (std::size_t i = 2; i < w.size(); ++i)
             {
                 const std::size_t comma = w[i].find(',');
                 int x = 0;
                 int y = 0;
                 if (comma == std::string::npos || !read_int(w[i].substr(0, comma), x) ||
                     !read_int(w[i].substr(comma + 1), y))
                     return r.fail("\"" + w[i] + "\" is not a cell X,Y");
                 cells.emplace_back(x, y);
             }
             npc->paths.push_back(cells);
         }},
        {"stage",
         [](reader& r, const std::vector<std::string>& w, const std::string&)
         {
             int id = 0;
             if (w.size() < 3 || !read_int(w[1], id))
                 return r.fail("\"stage\" takes a character kind and object kinds");
             npc_instance* npc = r.find_npc(id);
             for (std::size_t i = 2; npc != nullptr && i < w.size(); ++i)
             {
                 int kind = 0;
                 if (!read_int(w[i], kind))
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
        if (npc.x < 0)
            r.fail("character kind " + std::to_string(npc.id) + " has no C" + std::to_string(npc.id) +
                   " cell in the grid");
        for (const auto& path : npc.paths)
        {
            for (const auto& [x, y] : path)
            {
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
            bool declared = id < 0;
            for (const npc_instance& npc : layout.npcs)
                declared = declared || npc.id == id;
            if (!declared)
                r.fail("cell " + std::to_string(x) + "," + std::to_string(y) + ": C" + std::to_string(id) +
                       " has no \"npc " + std::to_string(id) + "\" line");
        }
    }
}

// A small element tree built from "root/a/b/attr" paths, written with its attributes in the order given.
struct xml_element
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<xml_element> children;

    void set(const std::string& path, const std::string& value)
    {
        const std::size_t slash = path.find('/');
        if (slash == std::string::npos)
        {
            for (auto& attribute : attributes)
            {
                if (attribute.first == path)
                {
                    attribute.second = value;
                    return;
                }
            }
            attributes.emplace_back(path, value);
            return;
        }
        const std::string child = path.substr(0, slash);
        for (xml_element& element : children)
        {
            if (element.name == child)
                return element.set(path.substr(slash + 1), value);
        }
        children.push_back(xml_element{child, {}, {}});
        children.back().set(path.substr(slash + 1), value);
    }

    void write(std::string& out, int depth) const
    {
        const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        out += indent + "<" + name;
        for (const auto& [key, value] : attributes)
            out += " " + key + "=\"" + escape(value) + "\"";
        if (children.empty())
        {
            out += " />\n";
            return;
        }
        out += ">\n";
        for (const xml_element& child : children)
            child.write(out, depth + 1);
        out += indent + "</" + name + ">\n";
    }

    static std::string escape(const std::string& text)
    {
        std::string escaped;
        for (const char c : text)
        {
            switch (c)
            {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
            }
        }
        return escaped;
    }
};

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
    reader r;
    r.source = source_name;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        ++r.line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = split_words(line);
        if (words.empty() || (!r.in_cells && words.front()[0] == '#'))
            continue;
        if (r.in_cells)
        {
            if (words.size() == 1 && words.front() == "end")
            {
                r.in_cells = false;
                end_cells(r);
                continue;
            }
            std::vector<cell_marks> row;
            for (const std::string& token : words)
            {
                // A faulty token is reported and still takes its place, so that the row keeps its length.
                cell_marks cell;
                parse_token(r, token, cell);
                row.push_back(cell);
            }
            r.rows.push_back(row);
            r.row_lines.push_back(r.line);
            continue;
        }
        const auto found = directives().find(words.front());
        if (found == directives().end())
        {
            r.fail("unknown directive \"" + words.front() + "\"");
            continue;
        }
        found->second(r, words, line.substr(line.find(words.front()) + words.front().size()));
    }
    if (r.in_cells)
        r.fail("\"cells\" without \"end\"");
    if (r.result.errors.empty())
        check_layout(r);
    return r.result;
}

std::string level_file_name(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "content/level/level_%03d.xml", number);
    return name;
}

std::string map_file_name(int number, const char* map)
{
    char name[96];
    std::snprintf(name, sizeof name, "content/level/level_%03d_%s.png", number, map);
    return name;
}

const std::vector<const char*>& map_keys()
{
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
        pixels.push_back(word);
    }
    return pixels;
}

std::string level_xml(const level_layout& layout)
{
    xml_element root{"root", {}, {}};
    for (const auto& [path, value] : layout.keys)
        root.set(path.substr(5), value);
    root.set("chain_match/width", std::to_string(layout.width));
    root.set("chain_match/height", std::to_string(layout.height));
    for (const char* map : map_keys())
        root.set(std::string("chain_match/") + map, map_file_name(layout.number, map));
    if (!layout.npcs.empty())
        root.set("chain_match/npc/qty", std::to_string(layout.npcs.size()));
    for (std::size_t n = 0; n < layout.npcs.size(); ++n)
    {
        const npc_instance& npc = layout.npcs[n];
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
            root.set(p + "qty", std::to_string(npc.paths[k].size()));
            for (std::size_t j = 0; j < npc.paths[k].size(); ++j)
            {
                root.set(p + "x" + std::to_string(j), std::to_string(npc.paths[k][j].first));
                root.set(p + "y" + std::to_string(j), std::to_string(npc.paths[k][j].second));
            }
        }
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<!-- Written by tools/chain_levels from its layout file; edit the layout, not this file. -->\n";
    root.write(out, 0);
    return out;
}

bool write_level(const level_layout& layout, const std::string& program_folder)
{
    const std::filesystem::path folder = std::filesystem::path(program_folder) / "content/level";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const char* map : map_keys())
    {
        const std::vector<std::uint32_t> pixels = map_pixels(layout, map);
        auto image = ImageLib::Image::Create(layout.width, layout.height);
        if (!image)
            return false;
        std::copy(pixels.begin(), pixels.end(), image->GetBits());
        const std::string file = (std::filesystem::path(program_folder) / map_file_name(layout.number, map)).string();
        if (!ImageLib::WritePNG(file, *image))
        {
            std::fprintf(stderr, "chain_levels: cannot write %s\n", file.c_str());
            return false;
        }
    }
    // Written beside and renamed, so that a stopped build never leaves half a level.
    const std::string file = (std::filesystem::path(program_folder) / level_file_name(layout.number)).string();
    const std::string staged = file + ".tmp";
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << level_xml(layout);
        if (!out.flush())
        {
            std::fprintf(stderr, "chain_levels: cannot write %s\n", staged.c_str());
            return false;
        }
    }
    std::filesystem::rename(staged, file, error);
    if (error)
    {
        std::fprintf(stderr, "chain_levels: cannot write %s: %s\n", file.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

} // namespace chain_levels
