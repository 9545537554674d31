#pragma once
// What the level writers share: the line reader of a layout file (directives, a "cells" ... "end" grid of
// tokens, "key PATH VALUE" lines), the element tree a level file is written from, and the files a level is
// made of (level file, one-pixel-per-cell maps), each written beside its target and renamed over it, so that
// a stopped build never leaves half a level.
//
// Layout text rules common to every writer: blank lines, and outside the grid lines starting with '#', are
// ignored; every other line is a directive and its arguments, separated by blanks. Inside the grid each
// line is one half row (y = 0 first), one token per column (x = 0 first); odd rows may be indented.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace level_text
{

[[nodiscard]] std::vector<std::string> split_words(const std::string& line);
// The whole text as a decimal integer; false for anything else.
[[nodiscard]] bool read_int(const std::string& text, int& value);
// "X,Y" as two integers.
[[nodiscard]] bool read_pair(const std::string& text, int& x, int& y);

// A grid token's marks: a letter with an optional number each, run together ("T2N0"). The callback gets
// each mark, its number (-1 without one) and whether it had one; it returns the fault's text, empty when
// the mark is right.
using mark_reader = std::function<std::string(char mark, int number, bool numbered)>;
// The faults of one token, "\"TOKEN\": what"; empty when every mark was taken.
[[nodiscard]] std::string read_token(const std::string& token, const mark_reader& read_mark);

// The reading state of one file. Directives and grid rows report faults through fail().
class line_reader
{
public:
    // A directive gets its words (the name first) and the line's text after the name.
    using directive = std::function<void(const std::vector<std::string>& words, const std::string& rest)>;
    // A grid row gets its tokens.
    using row_reader = std::function<void(const std::vector<std::string>& tokens)>;

    explicit line_reader(std::string source_name) : m_source(std::move(source_name)) {}

    // Runs over the text: directives by their first word, grid rows between "cells" and "end" (on_end after
    // each grid). Unknown directives, a second grid and a grid without "end" are faults.
    void read(const std::string& text, const std::map<std::string, directive>& directives, const row_reader& on_row,
              const std::function<void()>& on_end);

    void fail(const std::string& what);
    // Reports at another line (a grid row found wrong once the grid has ended).
    void fail_at(int line, const std::string& what);
    [[nodiscard]] int line() const { return m_line; }
    [[nodiscard]] std::vector<std::string>& errors() { return m_errors; }

private:
    std::string m_source;
    int m_line = 0;
    std::vector<std::string> m_errors;
};

// "key PATH VALUE": PATH starts with "root/", VALUE is the rest of the line, kept as written (none: empty).
// Appends to keys; false (after a fault) when the line is not of this form.
bool read_key_line(line_reader& r, const std::vector<std::string>& words, const std::string& rest,
                   std::vector<std::pair<std::string, std::string>>& keys);

// A grid's rows as read, turned into a width x height board once "end" is reached.
template <typename Cell> struct grid_rows
{
    std::vector<std::vector<Cell>> rows;
    std::vector<int> lines;

    // Checks the rows have one length and the board 1..max_cells cells; fills width, height, cells.
    bool finish(line_reader& r, int max_cells, int& width, int& height, std::vector<Cell>& cells) const
    {
        height = static_cast<int>(rows.size());
        width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
        for (std::size_t y = 0; y < rows.size(); ++y)
        {
            if (static_cast<int>(rows[y].size()) != width)
            {
                r.fail_at(lines[y], "row " + std::to_string(y) + " has " + std::to_string(rows[y].size()) +
                                        " cells, row 0 has " + std::to_string(width));
                return false;
            }
        }
        if (width * height == 0 || width * height > max_cells)
        {
            r.fail("a board of " + std::to_string(width) + " x " + std::to_string(height) + " cells: it needs 1 to " +
                   std::to_string(max_cells));
            return false;
        }
        cells.clear();
        for (const auto& row : rows)
            cells.insert(cells.end(), row.begin(), row.end());
        return true;
    }
};

// Reads a layout: each directive of the table runs with the caller's reader (which has a line_reader
// `lines`), each grid token's marks go to read_mark(mark, number, numbered, cell) (its fault text, empty when
// right) and the grid becomes width x height cells (1..max_cells). A faulty token is reported and still takes
// its place, so that its row keeps its length.
template <typename Reader, typename Cell, typename MarkReader>
void read_layout(
    const std::string& text, Reader& r,
    const std::map<std::string, std::function<void(Reader&, const std::vector<std::string>&, const std::string&)>>&
        table,
    MarkReader read_mark, int max_cells, int& width, int& height, std::vector<Cell>& cells)
{
    grid_rows<Cell> grid;
    std::map<std::string, line_reader::directive> bound;
    for (const auto& [name, run] : table)
        bound.emplace(name, [&r, &run = run](const std::vector<std::string>& w, const std::string& rest)
                      { run(r, w, rest); });
    const auto on_row = [&](const std::vector<std::string>& tokens)
    {
        std::vector<Cell> row;
        for (const std::string& token : tokens)
        {
            Cell cell;
            const std::string fault = read_token(token, [&](char mark, int number, bool numbered)
                                                 { return read_mark(mark, number, numbered, cell); });
            if (!fault.empty())
                r.lines.fail(fault);
            row.push_back(cell);
        }
        grid.rows.push_back(row);
        grid.lines.push_back(r.lines.line());
    };
    r.lines.read(text, bound, on_row, [&] { (void)grid.finish(r.lines, max_cells, width, height, cells); });
}

// Reads each file and hands its text and name to parse, which answers its faults (printed on stderr). False
// when a file cannot be read or has a fault: a writer then writes nothing.
bool read_layout_files(
    const std::vector<std::string>& files,
    const std::function<std::vector<std::string>(const std::string& text, const std::string& name)>& parse);

// A small element tree built from "a/b/attr" paths (below the document element), written with its
// attributes in the order they were first set.
struct xml_element
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<xml_element> children;

    // Sets the attribute, replacing an earlier value.
    void set(const std::string& path, const std::string& value);
    // Sets it only when it is not there yet.
    void set_default(const std::string& path, const std::string& value);
    [[nodiscard]] bool has(const std::string& path) const;
    void write(std::string& out, int depth) const;
};

[[nodiscard]] std::string xml_escape(const std::string& text);
// The level file's text: the declaration, a line saying which tool and layout wrote it, the tree.
[[nodiscard]] std::string level_document(const xml_element& root, const std::string& writer);

// "content/level/level_NNN.xml" and "content/level/level_NNN_<map>.png", relative to the program folder.
[[nodiscard]] std::string level_file_name(int number);
[[nodiscard]] std::string map_file_name(int number, const std::string& map);

// Writes pixels (0xAARRGGBB, row by row, width x height) as a PNG, each word exactly as the game reads it.
bool write_map(const std::string& file, int width, int height, const std::vector<std::uint32_t>& pixels);
// Writes the text beside the file and renames it over the file; false with a message on stderr.
bool write_text_file(const std::string& file, const std::string& text);

} // namespace level_text
