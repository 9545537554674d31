#pragma once
// The editor's map page (gui group 33): a full-screen view of one level's board on which the developer edits
// per-cell data, written back into the level file and the level's cell-map pictures. This is the frame all
// map pages share; each level kind with a page adds its own part (a map_page_kind) in its own file:
//
//   class type 3 chain      editor_page_chain.cpp
//   class type 5 jam        editor_page_jam.cpp
//   class type 8 pattern    editor_page_pattern.cpp
//   class type 10 composition editor_page_composition.cpp
//   class type 11 turn catch editor_page_turn_catch.cpp
//
// Other class types (4, 6, 7, 9) have no page.
//
// Board geometry: cell (x, y) is map_cells[x + map_width * y]; y counts half rows of the staggered hexagon
// board, odd rows sit half a column right of even ones. Positions are pixels of the logical screen.
//
// Writing is confined: a cell map or layout file is written only to a relative name under content/ with the
// expected extension, no ".." part and no symbolic link on the way (map_file_refusal); every file goes
// through a staged write (a temporary file renamed over the old one), and whatever was refused or failed
// is collected in one map_save_report, shown as one message box after the rest of the page was saved.
//
// Images are resource-manager entries taken through take_image, each with one reference, and all given back
// by MapFree: cell maps are on-demand entries, so a field built after a save reads the saved files fresh.
// The page takes its pictures through a field host, the interface the play fields take theirs through: the
// editor's application by default, or a host set with set_picture_host (one without an application reads
// the pictures its resource manager lists, as a field built on it would). Main thread only.

#include "game/shell/res_manager.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Editor;
class app_field_host;
class config_handle;
class field_host;

namespace Kest
{
class DDImage;
class Graphics;
class ImageFont;
} // namespace Kest

namespace ImageLib
{
class Image;
}

// One cell of the board. kind indexes brick_images; on the chain page kind 0 means the cell holds a special
// item, on the composition page kind is the picture piece.
struct editor_fake_brick
{
    std::int32_t x = 0; // screen centre, pixels
    std::int32_t y = 0;
    std::int32_t kind = 0;
    bool hover = false;
    bool selected = false; // composition: first cell of an exchange
    float angle = 0.0f;    // degrees
    bool disabled = false;
    bool partly_disabled = false; // chain
    bool stone = false;
    std::int32_t lock = 0; // chain: 0 none, n draws cel n - 1 of lock_image
    bool preset = false;
    std::int32_t bonus = -1;       // chain
    std::int32_t spec_item = -1;   // chain
    std::int32_t victory_kind = 0; // composition: the piece the cell holds at victory
};

// One NPC of the chain page; id is the NPC object kind (index into npc_images).
struct editor_fake_npc
{
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    std::int32_t id = 0;
};

// The brick map and the stone map, which every board page reads and writes alike. Brick map: opaque, red
// 0xFF unless the cell is disabled, green 0xFF unless it is partly disabled (reading: red 0 = disabled,
// green 0 = partly disabled). Stone map: opaque white for a stone, opaque black otherwise (reading: exactly
// opaque white = stone).
[[nodiscard]] std::uint32_t brick_map_pixel(const editor_fake_brick& cell);
void read_brick_map_pixel(editor_fake_brick& cell, std::uint32_t pixel);
[[nodiscard]] std::uint32_t stone_map_pixel(const editor_fake_brick& cell);
void read_stone_map_pixel(editor_fake_brick& cell, std::uint32_t pixel);

// What one page save could not write, one line per file, and the files it did write: shown together in one
// message box when something was not written.
class map_save_report
{
public:
    void add(const std::string& line) { m_lines.push_back(line); }
    void wrote(const std::string& file) { m_written.push_back(file); }
    [[nodiscard]] bool empty() const { return m_lines.empty(); }
    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }
    [[nodiscard]] const std::vector<std::string>& written() const { return m_written; }
    // The message box text: what was not written and why, then what was (or that nothing was); empty when
    // nothing was reported.
    [[nodiscard]] std::string text() const;

private:
    std::vector<std::string> m_lines;
    std::vector<std::string> m_written;
};

// Why a page may not write to the file name `value` (a level key's text, "\" or "/" separators): empty when
// it may. Refused: empty or blank, absolute ("/x", "\x", "C:x"), a ".." part, not ending in extension
// (".png", ".xml"), not under "content/", or a symbolic link on the way (a folder or the file itself).
[[nodiscard]] std::string map_file_refusal(const std::string& value, const std::string& extension);

// The file the level key names, when a page may write it. A missing key and a refused name add their line to
// the report and give nothing: the page skips that file and saves the rest.
[[nodiscard]] std::optional<std::string> map_file_target(const config_handle& level, const std::string& key,
                                                         const std::string& extension, map_save_report& report);

// Writes picture as a PNG (8-bit RGBA) to the file the level key names, staged; the key is not changed.
// False, with a report line, when the key is missing, the name is refused or the write failed (the old file
// then stays whole).
bool write_cell_map(const config_handle& level, const std::string& key, const ImageLib::Image& picture,
                    map_save_report& report);

// Writes a changed configuration file now, staged; false with a report line naming it when that failed.
bool save_map_config(config_handle& file, map_save_report& report);

// Why a write to the file could not happen, in the report's words, looked up after the failure: a folder in
// its place, no folder, a folder or a file closed to writing, or else the write itself failed (no room) and
// the old file stayed.
[[nodiscard]] std::string map_write_failure(const std::string& file_name);
// Why the file could not be read for rewriting: a folder in its place, no such file, or a file that does not
// load (no access, not XML).
[[nodiscard]] std::string map_read_failure(const std::string& file_name);

// While it lives, the game's file system accepts writes (it opens files read-only otherwise).
class map_writable_scope
{
public:
    map_writable_scope();
    ~map_writable_scope();
    map_writable_scope(const map_writable_scope&) = delete;
    map_writable_scope& operator=(const map_writable_scope&) = delete;

private:
    bool m_was_writable = false;
};

class editor_map_page;

// One level kind's part of the map page. The frame calls these after checking that the page is open on a
// valid level column; each kind keeps its own state in its own object, made fresh at every opening.
class map_page_kind
{
public:
    virtual ~map_page_kind() = default;
    // Builds the page from the level's files; false leaves nothing open (the frame frees what was taken).
    virtual bool init(editor_map_page& page) = 0;
    // Writes the page into the level file and its map files; what could not be written goes to report.
    virtual void save(editor_map_page& page, map_save_report& report) = 0;
    virtual void draw(editor_map_page& page, Kest::Graphics* g) = 0;
    // Default: the frame's hover test.
    virtual void mouse_move(editor_map_page& page, int x, int y);
    virtual void mouse_up(editor_map_page& page, int x, int y, int button, int clicks) = 0;
    virtual void key_down(editor_map_page& page, int key) = 0;
    // Default: the frame's random refill of the cells.
    virtual void randomize(editor_map_page& page);
    // The kind's own releases; the frame's common release follows in every case.
    virtual void free(editor_map_page& /*page*/) {}
};

// The kinds, each defined in its page's own file (or the stub file until it is built): null when the page
// cannot be made.
[[nodiscard]] std::unique_ptr<map_page_kind> make_chain_map_page();
[[nodiscard]] std::unique_ptr<map_page_kind> make_jam_map_page();
[[nodiscard]] std::unique_ptr<map_page_kind> make_pattern_map_page();
[[nodiscard]] std::unique_ptr<map_page_kind> make_composition_map_page();
[[nodiscard]] std::unique_ptr<map_page_kind> make_turn_catch_map_page();
// The page of a level class type: 3, 5, 8, 10 and 11 have one; null for any other type.
[[nodiscard]] std::unique_ptr<map_page_kind> make_map_page_kind(int class_type);

// The map page: the members every page shares (names as the pages know them), the operations the editor
// forwards to while group 33 is current, and the helpers the kinds build on. Lives as long as the editor:
// the tool selections keep their values from one opening to the next.
class editor_map_page
{
public:
    using FakeBrick = editor_fake_brick;
    using FakeNPC = editor_fake_npc;

    explicit editor_map_page(Editor& editor);
    ~editor_map_page();
    editor_map_page(const editor_map_page&) = delete;
    editor_map_page& operator=(const editor_map_page&) = delete;

    // Opens the page for a level column: false, with nothing changed, for a column out of range or holding
    // fewer than 8 values, and false for a class type without a page (or a page that could not be built).
    bool MapInit(int level);
    // Why the last MapInit failed, when the page could say more than that there is no page for the level
    // (a board too large); empty otherwise.
    [[nodiscard]] const std::string& init_problem() const { return m_init_problem; }
    void set_init_problem(std::string text) { m_init_problem = std::move(text); }
    [[nodiscard]] bool IsOpen() const { return m_kind != nullptr; }
    void MapDraw(Kest::Graphics* g);
    void MapMouseMove(int x, int y);
    void MapMouseUp(int x, int y, int button, int clicks);
    void MapKeyDown(int key);
    void MapRandomize();
    // Saves the open page; one message box lists what could not be written. True when everything was
    // written (without an open page there is nothing to write); false after such a box.
    bool MapSave();
    // Releases everything the page took; harmless when nothing is open.
    void MapFree();

    // Recomputes every cell's screen centre from the centre offset and the steps.
    void MapLayoutCells();
    // Where MapLayoutCells puts cell (x, y): integer pixels, divisions truncating.
    [[nodiscard]] int cell_centre_x(int x, int y) const;
    [[nodiscard]] int cell_centre_y(int y) const;
    // Sets hover on the cells whose shape mask covers (x, y) (clearing it elsewhere) and hover_x, hover_y
    // to the last of them; hover_x, hover_y stay when no cell is hit.
    void MapHoverCell(int x, int y);
    // Index of the first hovered cell, -1 when none.
    [[nodiscard]] int hovered_cell() const;
    // The neighbour of (x, y) in direction 0..5 (0 up, clockwise over the staggered board). False, with
    // nothing changed, for a direction above 5, a cell off the board or a null out-value; false with the
    // out-values set to (x, y) when the neighbour lies off the board.
    bool MapCellNeighbour(int direction, int x, int y, int* nx, int* ny) const;
    // W, A, S, D (either case) move the centre by one pixel and lay the cells out again: true when the key
    // was one of them.
    bool MapMoveCentre(int key);
    // Every cell a new kind from the page's random program (0 without one), flags and items cleared;
    // positions, angle, hover, selected and victory_kind kept. Column by column, each top to bottom.
    void MapRandomizeCells();
    [[nodiscard]] bool on_board(int x, int y) const { return x >= 0 && y >= 0 && x < map_width && y < map_height; }
    [[nodiscard]] FakeBrick* cell_at(int x, int y);

    // The level column the page shows, its file and the column's current table value of a row key (edits
    // not yet saved count); fallback when the row is missing or its text is no whole number.
    [[nodiscard]] const std::string& level_file() const;
    [[nodiscard]] int table_int(const std::string& key, int fallback) const;
    [[nodiscard]] int class_type() const;
    [[nodiscard]] Editor& editor() { return m_editor; }
    [[nodiscard]] bool shift_held() const;
    [[nodiscard]] bool ctrl_held() const;
    [[nodiscard]] bool alt_held() const;
    [[nodiscard]] int screen_width() const;
    [[nodiscard]] int screen_height() const;
    // Null when the editor has no font: the texts of the page are then not drawn.
    [[nodiscard]] Kest::ImageFont* font() const;
    // The seed of the page's random program: the tick count, unless a test fixed it.
    [[nodiscard]] std::int32_t random_seed() const;
    void set_random_seed(std::optional<std::int32_t> seed) { m_fixed_seed = seed; }

    // Where the page's pictures come from from now on; null: the editor's application again. Pictures already
    // taken are given back to the host they came from, so call it while the page is closed.
    void set_picture_host(field_host* host);
    // A display image read from the file (with its "_" companion), owned by the caller; null when it cannot
    // be read.
    [[nodiscard]] std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name);
    // One reference to the named image, remembered so that MapFree gives it back; null for a missing name or
    // image, or without a resource manager.
    [[nodiscard]] res_handle take_image(const char* name);
    // Gives one taken reference back early and nulls the handle.
    void release_image(res_handle& image);
    [[nodiscard]] int taken_image_count() const { return static_cast<int>(m_taken.size()); }
    // Fetches the named cell map and calls apply for every cell the picture covers with its 0xAARRGGBB
    // pixel; the picture is given back at once. False when there was no picture.
    bool read_cell_map(const char* name, const std::function<void(FakeBrick& cell, std::uint32_t pixel)>& apply);
    // A map_width x map_height picture, pixel (x, y) = pixel_of(cell (x, y)); null for an empty board.
    [[nodiscard]] std::unique_ptr<ImageLib::Image>
    make_cell_map(const std::function<std::uint32_t(const FakeBrick& cell)>& pixel_of) const;
    // make_cell_map, then write_cell_map to the file the level key names.
    bool write_map(const config_handle& level, const std::string& key,
                   const std::function<std::uint32_t(const FakeBrick& cell)>& pixel_of, map_save_report& report);
    // cell_hit_mask, cell_hit_w, cell_hit_h from cell_image (empty without its pixels).
    void build_hit_mask();
    // The brick kinds of common.xml (root/chain_match/bricks/brick_<k>): brick_images and each kind's start
    // angle, second angle and orientation mode.
    void load_brick_kinds(const config_handle& common);
    // The page's random program under random_program_id: kinds 2 .. kinds - 1 weighted by the level's
    // root/chain_match/brick_weight/<weight_pname of the kind>, seeded with random_seed(). No program (and
    // map_random_id -1) without a random manager; call after load_brick_kinds.
    void create_brick_random_program(const config_handle& common, const config_handle& level);
    // The angle of a new brick of the kind, degrees, by its orientation mode: 1 any whole degree, 2 and 3 a
    // multiple of 90 or 60, 5 between the start and the second angle, otherwise the start angle.
    [[nodiscard]] float new_brick_angle(int kind) const;
    static constexpr int random_program_id = 1024;
    // The most entries a page reads from one list of the files (kinds, objects, characters, paths, the cells
    // of a path), as the jam page reads its layouts: a damaged count is cut there with a log line instead of
    // keeping the editor busy for minutes.
    static constexpr int most_entries = 4096;

    // Drawing blocks every page shares. Images are drawn centred on the point, tinted by the colour.
    // Steps 1-2: the white screen and the background; image tinting on.
    void draw_page_start(Kest::Graphics* g);
    // prefix + "Center(WASD): x, y    Cell: x, y": the status line's text (a page may put its own words
    // first).
    [[nodiscard]] std::string status_text(const std::string& prefix = {}) const;
    // The status line in its box along the top edge from x 320, 220 pixels wide or as wide as the text (with
    // the font only).
    void draw_status(Kest::Graphics* g, const std::string& prefix = {});
    // The held tool key's hint strip along the bottom, box width pixels wide.
    void draw_hint(Kest::Graphics* g, int width, const std::string& text);
    // One tool box of the right-edge panel, its top at top.
    void draw_tool_box(Kest::Graphics* g, int top);
    // Text in the page's yellow, its baseline at y.
    void draw_text(Kest::Graphics* g, const std::string& text, int x, int y);
    void draw_image(Kest::Graphics* g, res_handle image, float x, float y, int r, int gr, int b, int a,
                    float angle = 0.0f, float scale = 1.0f, int cel = 0, bool additive = false);
    // How far from a cell's centre anything the page draws for it can reach, pixels: half the diagonal of the
    // largest cel of the page's images plus the largest special item offset. A cell farther than that outside
    // the screen draws nothing and can be skipped.
    [[nodiscard]] int draw_reach() const;
    [[nodiscard]] bool is_on_screen(const FakeBrick& cell, int reach) const
    {
        return cell.x + reach >= 0 && cell.y + reach >= 0 && cell.x - reach < screen_width() &&
               cell.y - reach < screen_height();
    }
    // cell_image over a cell, tinted; nothing without cell_image.
    void draw_cell_mark(Kest::Graphics* g, const FakeBrick& cell, int r, int gr, int b, int a, bool additive = false);

    // The page's members; starting values are those of a new editor.
    int map_level = -1; // the column shown; kept after MapFree
    res_handle map_background = nullptr;
    std::vector<FakeBrick> map_cells;
    std::vector<res_handle> brick_images;  // index = kind
    std::vector<float> brick_start_angles; // index = kind, degrees
    std::vector<float> brick_second_angles;
    std::vector<int> brick_orientation_modes;
    int map_center_x = 0;
    int map_center_y = 0;
    int cell_step_x = 0;
    int cell_step_y = 0;
    int map_width = 0;
    int map_height = 0;
    int map_random_id = -1;
    res_handle cell_image = nullptr;
    std::vector<int> cell_hit_mask; // 1 where the cell shape's pixel is not transparent, row by row
    int cell_hit_w = 0;
    int cell_hit_h = 0;
    res_handle stone_image = nullptr;
    int hover_x = 0;
    int hover_y = 0;
    res_handle lock_image = nullptr;
    int selected_brick = 2;
    std::vector<res_handle> bonus_images;
    int selected_bonus = 0;
    std::vector<res_handle> spec_item_images;
    std::vector<int> spec_item_offsets; // x, y pairs
    int selected_spec_item = 0;
    std::vector<res_handle> npc_images;
    int selected_npc = 0;
    std::vector<FakeNPC> map_npcs;
    bool path_mode = false;
    std::vector<std::vector<int>> npc_paths; // cell x, cell y pairs
    int current_path = 0;
    int npc_point_x = 0;
    int npc_point_y = 0;
    res_handle exit_image = nullptr;
    int exit_point_x = 0;
    int exit_point_y = 0;
    bool puzzle_solve_mode = false; // composition page: the left click exchanges pieces
    bool view_solved_combo = false; // composition page: the board shows the victory pieces
    int current_log_kind = 0;       // jam page: the log kind Insert adds

    // The open page's kind, for its own tests; null while closed.
    [[nodiscard]] map_page_kind* kind() const { return m_kind.get(); }

private:
    [[nodiscard]] res_manager* resources() const;
    void release_common();

    Editor& m_editor;
    std::unique_ptr<app_field_host> m_app_pictures; // over the editor's application
    field_host* m_pictures = nullptr;               // m_app_pictures unless a host was set
    std::unique_ptr<map_page_kind> m_kind;
    std::vector<res_handle> m_taken; // every reference take_image handed out and not yet given back
    std::optional<std::int32_t> m_fixed_seed;
    std::string m_init_problem;
};
