#pragma once
// The jam map page's own data and rules: the log kinds of common.xml, the level's two layouts (at the start
// and at victory) and the working copy on screen that the tools edit, and the layout file both layouts are
// read from and written to. The editor's map page frame owns the board (cells, centre, hover, the cell map)
// and hands this page the board's placement on the screen.
//
// The working copy goes back into the stored layout of its view at a view switch and at saving; a centre
// move moves all three with the board and keeps what the working copy holds. Every entry of the layout
// file is kept in file order, also one of a kind that common.xml does not have: such a log is neither drawn
// nor hit, and is written back as it was read.
//
// Positions are pixels of the logical screen; cells are (x, y) with y counting half rows. Main thread only.

#include "game/editor/editor_map.hpp"
#include "game/shell/res_manager.hpp"

#include <functional>
#include <string>
#include <vector>

// One log kind: its upright picture (first cell at the top, length cells high) and its length.
struct WoodenLogInfo
{
    res_handle image = nullptr; // null when missing
    int length = 0;
    int width = 0; // of the picture; 0 without one
    int height = 0;
};

// One placed log.
struct WoodenLog
{
    int type = 0; // index into the kinds; may name no kind (kept, neither drawn nor hit)
    int x = 0;    // screen centre of the anchor (first) cell: the log position
    int y = 0;
    int cell_x = 0; // anchor cell
    int cell_y = 0;
    float angle = 0.0f; // degrees: 60 for angle_num 1, 120 for 2, else 0
    int angle_num = 0;  // as read; only 0, 1 and 2 turn the log
    bool hovered = false;
    bool selected = false;
};

// Where the board lies: the cell pitch, the centre offset the WASD keys move, the board size in cells and
// the logical screen.
struct jam_board_place
{
    int step_x = 0;
    int step_y = 0;
    int centre_x = 0;
    int centre_y = 0;
    int width = 0; // cells
    int height = 0;
    int screen_w = 1024;
    int screen_h = 768;
};

// The neighbour of (x, y) in direction 0..5 on the board; false (and nx, ny left) off the board.
using jam_neighbour_finder = std::function<bool(int direction, int x, int y, int& nx, int& ny)>;

class jam_page
{
public:
    // Entries read from one layout; a longer layout is cut there with a log line.
    static constexpr int max_layout_entries = 4096;

    std::vector<WoodenLogInfo> log_kinds;
    std::vector<WoodenLog> initial_logs;
    std::vector<WoodenLog> victory_logs;
    std::vector<WoodenLog> shown_logs; // what the tools edit
    int current_log_kind = 0;          // what Insert adds; kept from one opening of the page to the next
    bool victory_view = false;         // shown_logs stands for victory_logs (else initial_logs)

    // Screen centre of a log's anchor cell: worked in floating point and truncated, so it may differ by a
    // pixel from the frame's integer cell centre when the pitch or the screen size is odd.
    static void log_position(int cell_x, int cell_y, const jam_board_place& place, int& x, int& y);
    [[nodiscard]] static WoodenLog make_log(int type, int cell_x, int cell_y, int angle_num,
                                            const jam_board_place& place);
    // The log's kind, when it has one with a picture; null otherwise.
    [[nodiscard]] const WoodenLogInfo* drawn_kind(const WoodenLog& log) const;

    // Both layouts from the layout file, every entry in file order; the start layout is shown. False, with
    // both layouts empty, when the file does not load.
    bool read_layouts(const std::string& file_name, const jam_board_place& place);
    // Empties the three layouts (Random).
    void clear_layouts();
    // The working copy into the stored layout of its view (before saving).
    void store_shown();

    // Tab: the other layout comes on screen; the one shown is stored first.
    void toggle_view();
    // I, in the victory view only: the victory layout starts again from the start layout.
    void sync_victory();
    // L: the next kind, round; nothing without kinds.
    void next_kind();
    // Left (+1) and Right (-1): the first selected log's direction number, kept in 0..2.
    void turn_selected(int step);
    // Up (forward false: against the log's axis) and Down (forward true): the first selected log one cell along
    // its axis, when that cell is on the board.
    void step_selected(bool forward, const jam_neighbour_finder& neighbour, const jam_board_place& place);
    // Insert: a selected log of the current kind on the board's middle cell, the others unselected. False
    // when the current kind is none.
    bool insert_log(const jam_board_place& place);
    // Delete: the first selected log goes.
    void remove_selected();
    // After a centre move: the stored layouts and the working copy move with the board; edits are kept.
    void relayout(const jam_board_place& place);

    // The first log (in order, drawn kinds only) whose turned picture covers the point is hovered, the others
    // not.
    void hover(int x, int y);
    // Right click: the first hovered log becomes the only selected one (none when none is hovered).
    void select_hovered();
    // Middle click: the first selected log moves to the cell, its direction kept.
    void move_selected(int cell_x, int cell_y, const jam_board_place& place);
    [[nodiscard]] WoodenLog* first_selected();

    // Why the layout file may not be rewritten by its name alone (empty when it may): common.xml and the level
    // files (the ones given and any content/level/level_NNN.xml) are refused, compared case-blind after
    // dropping "." parts and doubled separators. The frame's path rule is checked by the caller.
    [[nodiscard]] static std::string layout_name_problem(const std::string& file_name,
                                                         const std::vector<std::string>& level_files);
    // Rebuilds the layout file from both stored layouts, after checking that what it holds now is a layout or
    // an empty root (anything else would be wiped), and writes it through the staged writer (the caller makes
    // the file system writable). Empty on success, else why nothing was written (the old file stays).
    [[nodiscard]] std::string write_layouts(const std::string& file_name) const;
};

// The jam level's map page (class type 5) on the editor's map page frame. The frame's npc_point_x, _y and
// exit_point_x, _y hold CELLS here: the character's home cell and the exit cell.
//
// Mouse: right selects the log under the pointer, middle moves the selected log to the cell under it, left
// sets the character's cell (with Shift the exit's, with Alt takes the cell off the board or back). Keys: Tab
// switches between the start and the victory layout, I copies the start layout into the victory one, L picks
// the kind Insert adds, Left and Right turn the selected log, Up and Down step it along its axis, Insert adds
// a log on the middle cell, Delete removes the selected one, W, A, S, D move the board.
class jam_map_page final : public map_page_kind
{
public:
    bool init(editor_map_page& page) override;
    void save(editor_map_page& page, map_save_report& report) override;
    void draw(editor_map_page& page, Kest::Graphics* g) override;
    void mouse_move(editor_map_page& page, int x, int y) override;
    void mouse_up(editor_map_page& page, int x, int y, int button, int clicks) override;
    void key_down(editor_map_page& page, int key) override;
    void randomize(editor_map_page& page) override;

    [[nodiscard]] static jam_board_place place_of(const editor_map_page& page);

    jam_page logs;
};
