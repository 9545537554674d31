#pragma once
// Mini-game levels written as text. A layout file names one level of one mini-game mode and describes it
// line by line (the line rules of level_text.hpp); the writer turns it into "content/level/level_NNN.xml",
// the one-pixel-per-cell maps the mode reads (brick, stone, preset) and one spline file per named spline
// ("content/spline/level_NNN_<name>.xml").
//
// The level file carries every key the frame and the level editor's table read, with neutral values where
// the layout gives none (no water, no butterflies, no dialog rules, bonus generation off, establishing from
// 1024 pixels to the right), so that the editor never shows "can't load".
//
// Directives:
//   level NNN                   the level's number
//   mode NAME                   jam, tornado, kibu, pattern, hidden_object, composition or turn_catch (or
//                               stub, stub_list: the frame's test mode with one NPC or a list); gives the
//                               class type and the element the mode's keys live under
//   key PATH VALUE...           any key of the level file (kept over the writer's defaults)
//   cells ... end               the board (board modes only); gives root/chain_match/width and height
//   npc I [kind=K] [at=X,Y] [NAME=VALUE...]
//                               NPC record I (0, 1, ... in order): its kind (default 0), its point in screen
//                               pixels unless the grid's N<I> places it on a cell centre; the pairs become
//                               keys of the record. Single-NPC modes (jam, tornado, kibu) have record 0 only.
//   path I SPLINE...            record I walks these splines in order (NPC-list modes)
//   exit X,Y                    the exit point in screen pixels, unless the grid's E places it
//   spline NAME P P...          a spline through points P: "X,Y" in screen pixels, "@X,Y" a cell centre
//   exit_spline NAME            the victory walk of the first record (modes with an exit spline)
//
// Grid tokens are marks run together ("T2N0"):
//   .     an open cell                      #     no cell (brick map red 0)
//   S     a stone (stone map white)         T<k>  preset kind or piece k (preset map red k + 1)
//   N<i>  NPC record i stands here          E     the exit is here
// Screen points are for a 1024 x 768 screen: cell centres follow the frame's staggered hexagon geometry
// with the common file's kern_w and kern_h (composition: its own pair when the layout sets it) and the
// board centre offset, truncated toward zero as the frame truncates them.

#include "tools/level_text/level_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace minigame_levels
{

inline constexpr int screen_width = 1024;
inline constexpr int screen_height = 768;
// The same bound as the chain board's: the editor and the fuzz targets size their work by it.
inline constexpr int max_board_cells = 2048;

struct mode_info
{
    const char* name;
    int class_type;
    const char* section;             // the element of the mode's own keys
    bool board;                      // cells, width, height, centre offset
    std::vector<const char*> maps;   // the cell maps it reads
    bool npc_list;                   // records under root/chain_match/npc, else one player NPC
    bool exit_cell;                  // jam: the exit and the NPC are cells, not points
    const char* exit_spline_section; // where its exit spline key lives; null: none
};

[[nodiscard]] const std::vector<mode_info>& modes();
[[nodiscard]] const mode_info* find_mode(const std::string& name);
[[nodiscard]] const mode_info* find_mode(int class_type);

// What the writer needs of "content/level/common.xml".
struct common_facts
{
    float kern_w = 0.0f;
    float kern_h = 0.0f;
    std::vector<std::string> weight_names; // bricks 2 and up, in order: the editor's weight rows
};
// False with a message on stderr when the file cannot be read or has no kern keys above 0.
bool read_common(const std::string& file, common_facts& facts);

struct point
{
    int x = 0;
    int y = 0;
    friend bool operator==(const point&, const point&) = default;
};

struct cell_marks
{
    bool hole = false;
    bool stone = false;
    int target = -1; // preset kind or piece, -1 none
    int npc = -1;    // NPC record, -1 none
    bool exit = false;
};

struct npc_record
{
    int kind = 0;
    std::optional<point> at;   // screen point
    std::optional<point> cell; // grid cell, when N<i> placed it
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> keys;
};

struct spline_points
{
    std::string name;
    std::vector<point> points; // screen pixels
};

struct minigame_layout
{
    int number = -1;
    const mode_info* mode = nullptr;
    int width = 0;
    int height = 0;
    std::vector<cell_marks> cells; // x + width * y
    std::vector<npc_record> npcs;
    std::optional<point> exit;      // screen point
    std::optional<point> exit_cell; // grid cell, when E placed it
    std::vector<spline_points> splines;
    std::string exit_spline;
    std::vector<std::pair<std::string, std::string>> keys;

    [[nodiscard]] const cell_marks& at(int x, int y) const { return cells[x + width * y]; }
};

struct parse_result
{
    minigame_layout layout;
    // "<source>:<line>: <what is wrong>", one per fault; the layout is only usable without errors.
    std::vector<std::string> errors;
};

// Cell points are resolved here, so the common facts are needed to read a layout.
[[nodiscard]] parse_result parse_layout(const std::string& text, const std::string& source_name,
                                        const common_facts& common);

// The screen point of a cell's centre, truncated toward zero.
[[nodiscard]] point cell_centre(const minigame_layout& layout, const common_facts& common, int x, int y);

[[nodiscard]] std::string spline_file_name(int number, const std::string& name);
// The pixel words of one of the mode's maps, width x height, row by row.
[[nodiscard]] std::vector<std::uint32_t> map_pixels(const minigame_layout& layout, const std::string& map);
[[nodiscard]] level_text::xml_element level_tree(const minigame_layout& layout, const common_facts& common);
[[nodiscard]] std::string level_xml(const minigame_layout& layout, const common_facts& common);

// Writes the level file, its maps and its splines under program_folder. The splines go through the engine's
// file system, which the caller has created writable. False with a message on stderr on failure.
bool write_level(const minigame_layout& layout, const common_facts& common, const std::string& program_folder);

} // namespace minigame_levels
