#pragma once
// Chain levels written as text. A layout file names one level and describes it line by line; the writer turns
// it into "content/level/level_NNN.xml" and the five cell maps the level names (PNG, one 32-bit pixel per
// cell: brick, stone, chained, special-object and preset maps, each word written exactly as the game reads
// it, never premultiplied).
//
// The format. Blank lines, and outside the grid lines starting with '#', are ignored; every other line is a
// directive and its arguments, separated by blanks:
//
//   level NNN                  the level's number (three digits in the file names)
//   key PATH VALUE...          any key of the level file: PATH is "root/..." (the last part names the
//                              attribute), VALUE the rest of the line, kept as written (none: empty)
//   cells                      the board follows, one line per half row (y = 0 first), one token per column
//   ...                        (x = 0 first); odd rows may be indented to show the hexagonal offset. The
//   end                        grid gives "root/chain_match/width" and "height".
//   npc ID [NAME=VALUE...]     the next character instance: kind ID, standing on the grid's "C<ID>" cell;
//                              the pairs become keys of that instance (action_mode=1)
//   path ID X,Y X,Y...         appends a predefined path to the instance of kind ID
//   stage ID K...              the instance's special-object stages, in order
//
// Grid tokens are one or more marks run together ("L2K3": a preset brick of kind 3 with two locks):
//   .     a brick of a random kind            #     no cell (a hole)
//   ~     a partly disabled cell              S     a stone
//   L<n>  a brick with n locks (1 and up)     O<k>  special object of kind k (0 and up)
//   C<i>  character of kind i (needs "npc")   K<k>  preset brick kind k (2 and up; after the opening wave)
//   B<b>  preset bonus b (0 and up)
//
// A directive is one entry of a table in level_layout.cpp: a new need is one new entry there.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chain_levels
{

// The search arrays of the game end the board at 2048 cells.
inline constexpr int max_board_cells = 2048;

struct cell_marks
{
    bool hole = false;
    bool partly_disabled = false;
    bool stone = false;
    int locks = 0;       // 0: not chained
    int object = -1;     // special-object kind, -1 none
    int npc = -1;        // character kind, -1 none
    int preset_kind = 0; // 0: random; else a brick kind of 2 and up
    int preset_bonus = -1;
};

struct npc_instance
{
    int id = 0;
    int x = -1;
    int y = -1;
    std::vector<std::pair<std::string, std::string>> keys; // attributes of the instance's element
    std::vector<std::vector<std::pair<int, int>>> paths;
    std::vector<int> stages;
};

struct level_layout
{
    int number = -1;
    int width = 0;
    int height = 0;
    std::vector<cell_marks> cells; // x + width * y
    std::vector<npc_instance> npcs;
    // Key paths with their values, in the order given; a later line with the same path replaces the value.
    std::vector<std::pair<std::string, std::string>> keys;

    [[nodiscard]] const cell_marks& at(int x, int y) const { return cells[x + width * y]; }
};

struct parse_result
{
    level_layout layout;
    // "<source>:<line>: <what is wrong>", one per fault; the layout is only usable without errors.
    std::vector<std::string> errors;
};

[[nodiscard]] parse_result parse_layout(const std::string& text, const std::string& source_name);

// The level file's name and the five maps' names, relative to the program folder ("content/level/...").
[[nodiscard]] std::string level_file_name(int number);
[[nodiscard]] std::string map_file_name(int number, const char* map);
// The maps' key names under root/chain_match/, in the order they are written.
[[nodiscard]] const std::vector<const char*>& map_keys();

// The pixel words of one map, width x height, row by row; map is one of map_keys().
[[nodiscard]] std::vector<std::uint32_t> map_pixels(const level_layout& layout, const char* map);
// The level file's text.
[[nodiscard]] std::string level_xml(const level_layout& layout);

// Writes the level file and its maps under program_folder; false with a message on stderr on failure.
bool write_level(const level_layout& layout, const std::string& program_folder);

} // namespace chain_levels
