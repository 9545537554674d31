// The map page of a chain level (class type 3): brick kinds, disabled and partly disabled cells, stones,
// locks, preset bricks, bonuses, special items, the characters' cells and the hero's walk paths. The page
// reads the five cell maps through the resource manager and writes them back as PNG files, then the keys
// and the path elements of the level file.
//
// The board size is the parameter table's (edits not saved yet count), not the level file's: a board made
// wider in the table gets wider maps. The number of walk paths is the level's; the page only empties,
// extends and shortens them.

#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;
constexpr int kButtonMiddle = 2;
constexpr int kKeyDelete = 46;
// A board larger than this in either direction is a typing slip in the table, not a level.
constexpr int kLargestSide = 1000;

// The index order is what read_maps and save rely on: 0 bricks, 1 stones, 2 locks, 3 presets with
// bonuses, 4 special items.
const char* const kMapKeys[] = {"root/chain_match/brick_map", "root/chain_match/stone_map",
                                "root/chain_match/chained_map", "root/chain_match/preset_map",
                                "root/chain_match/spec_item_map"};
// Walk paths are read from and written under the first NPC only.
constexpr const char* kPathElement = "root/chain_match/npc/npc_0/path";

bool is_key(int key, char letter)
{
    // Takes an upper-case letter and accepts that key code or its lower-case form; e.g. 'X' (88)
    // and 'x' (120).
    return key == letter || key == letter - 'A' + 'a';
}

int red(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xFFu);
}

int green(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xFFu);
}

int cel_count(res_handle image)
{
    const Kest::DDImage* picture = image != nullptr ? image->value.image.get() : nullptr;
    // Counts the frames of the image's grid, with a zero column or row count treated as 1; e.g. 4
    // columns and 0 rows give 4, and no image gives 0.
    return picture != nullptr ? std::max(1, picture->mNumCols) * std::max(1, picture->mNumRows) : 0;
}

res_handle at(const std::vector<res_handle>& images, int index)
{
    // A negative or past-end index gives null, which is how "nothing selected" and the panel's
    // extra "Random"/"Remove" choices show up to the drawing code.
    return index >= 0 && index < static_cast<int>(images.size()) ? images[static_cast<std::size_t>(index)] : nullptr;
}

// Has no state of its own: every handler reads and changes the editor_map_page it is passed, with
// init filling it, the mouse and key handlers editing it, and save writing it back.
class chain_map_page final : public map_page_kind
{
public:
    bool init(editor_map_page& page) override;
    void save(editor_map_page& page, map_save_report& report) override;
    void draw(editor_map_page& page, Kest::Graphics* g) override;
    void mouse_up(editor_map_page& page, int x, int y, int button, int clicks) override;
    void key_down(editor_map_page& page, int key) override;
    void randomize(editor_map_page& page) override;

private:
    static void read_objects(editor_map_page& page, const config_handle& common, const config_handle& level);
    static void read_maps(editor_map_page& page, const config_handle& common, const config_handle& level);
    static void read_paths(editor_map_page& page, const config_handle& level);
    static void write_paths(const editor_map_page& page, config_handle& level, map_save_report& report);
    static void tool_click(editor_map_page& page, int button);
    static void path_click(editor_map_page& page, int button);
    static void path_key(editor_map_page& page, int key);
    static void draw_cell(editor_map_page& page, Kest::Graphics* g, const editor_fake_brick& cell);
    static void draw_panel(editor_map_page& page, Kest::Graphics* g);
};

// Fails without touching the board when the common file or the level file cannot be opened.
// read_objects runs before read_maps because the map readers bound their red and green values by
// the image counts it fills, and every cell exists before read_maps writes into it.
bool chain_map_page::init(editor_map_page& page)
{
    config_handle common;
    common.open(Editor::common_file);
    if (!common.is_valid())
        return false;
    config_handle level;
    level.open(page.level_file().c_str());
    if (!level.is_valid())
        return false;

    page.map_background = page.take_image(level.get_string("root/bground_img"));
    page.load_brick_kinds(common);
    read_objects(page, common, level);

    // Integer division: e.g. kern_w 41 gives a step of 41 + 20 = 61, and kern_h 50 gives 25.
    page.cell_step_x = common.get_int("root/chain_match/kern_w") + common.get_int("root/chain_match/kern_w") / 2;
    page.cell_step_y = common.get_int("root/chain_match/kern_h") / 2;
    page.map_center_x = level.get_int("root/chain_match/center_sx");
    page.map_center_y = level.get_int("root/chain_match/center_sy");
    // The table's value wins, with the level file's as its default; a value outside 0..1000 is
    // logged and becomes 0, which leaves the board without cells.
    const auto side = [&](const char* key)
    {
        const int value = page.table_int(key, level.get_int(key));
        if (value >= 0 && value <= kLargestSide)
            return value;
        write_log(2, std::string("Level editor: ") + key + " " + std::to_string(value) + " of " + page.level_file() +
                         " is out of 0.." + std::to_string(kLargestSide) + ": the map page shows no board\r\n");
        return 0;
    };
    page.map_width = side("root/chain_match/width");
    page.map_height = side("root/chain_match/height");

    // Set up before the loop below, which draws each cell's starting kind from page.map_random_id.
    page.create_brick_random_program(common, level);
    // The product is taken in size_t, and each side is at most 1000 here, so it cannot overflow.
    page.map_cells.reserve(static_cast<std::size_t>(page.map_width) * page.map_height);
    // Cells are pushed row by row with y outer, so cell (x, y) is the (y * width + x)-th one
    // pushed.
    for (int y = 0; y < page.map_height; ++y)
        for (int x = 0; x < page.map_width; ++x)
        {
            editor_fake_brick cell;
            cell.x = page.cell_centre_x(x, y);
            cell.y = page.cell_centre_y(y);
            // Every cell starts with a random kind; read_maps later overwrites preset and item
            // cells.
            cell.kind = RandomQ::RandomNext(page.map_random_id);
            cell.angle = page.new_brick_angle(cell.kind);
            page.map_cells.push_back(cell);
        }
    read_maps(page, common, level);
    read_paths(page, level);
    return true;
}

void chain_map_page::read_objects(editor_map_page& page, const config_handle& common, const config_handle& level)
{
    // Without a bonus table the page simply has no bonus kinds.
    const std::string bonus_file = common.get_file_name("root/chain_match/bonus_config");
    if (bonus_file.empty())
        write_log(1, "Level editor: common.xml names no bonus_config: the chain map page has no bonuses\r\n");
    else
    {
        config_handle bonuses;
        bonuses.open(bonus_file.c_str());
        const int bonus_count = bonuses.get_count("root/qty", editor_map_page::most_entries);
        // is_valid is checked in the loop condition, so a bonus file that does not open adds no
        // bonus images.
        for (int i = 0; bonuses.is_valid() && i < bonus_count; ++i)
            page.bonus_images.push_back(
                page.take_image(bonuses.get_string(("root/b" + std::to_string(i) + "/image_0").c_str())));
    }
    const int item_count = common.get_count("root/chain_match/spec_objects/qty", editor_map_page::most_entries);
    for (int i = 0; i < item_count; ++i)
    {
        const std::string item = "root/chain_match/spec_objects/spec_obj_" + std::to_string(i) + "/";
        page.spec_item_images.push_back(page.take_image(common.get_string((item + "image").c_str())));
        // Offsets go in x, y pairs, so item i's offsets sit at 2i and 2i + 1, as draw_cell
        // expects.
        page.spec_item_offsets.push_back(common.get_int((item + "image_sx").c_str()));
        page.spec_item_offsets.push_back(common.get_int((item + "image_sy").c_str()));
    }
    const int npc_kinds = common.get_count("root/chain_match/npc_objects/qty", editor_map_page::most_entries);
    for (int i = 0; i < npc_kinds; ++i)
        page.npc_images.push_back(page.take_image(
            common.get_string(("root/chain_match/npc_objects/npc_" + std::to_string(i) + "/image").c_str())));
    // NPCs are kept in file order with their cell and id; save writes cells back by the same
    // index.
    const int npc_count = level.get_count("root/chain_match/npc/qty", editor_map_page::most_entries);
    for (int i = 0; i < npc_count; ++i)
    {
        const std::string npc = "root/chain_match/npc/npc_" + std::to_string(i) + "/";
        page.map_npcs.push_back({level.get_int((npc + "x").c_str()), level.get_int((npc + "y").c_str()),
                                 level.get_int((npc + "id").c_str())});
    }
}

void chain_map_page::read_maps(editor_map_page& page, const config_handle& common, const config_handle& level)
{
    page.cell_image = page.take_image(common.get_string("root/chain_match/bricks/under_image"));
    page.build_hit_mask();
    page.read_cell_map(level.get_string(kMapKeys[0]), read_brick_map_pixel);
    page.stone_image = page.take_image(common.get_string("root/chain_match/bricks/stone_image"));
    page.read_cell_map(level.get_string(kMapKeys[1]), read_stone_map_pixel);
    page.lock_image = page.take_image(common.get_string("root/chain_match/bricks/chained_image"));
    const int locks = cel_count(page.lock_image);
    // Without a lock image the lock map is not read at all, and every lock stays as it is.
    if (page.lock_image != nullptr)
        page.read_cell_map(level.get_string(kMapKeys[2]),
                           [locks](editor_fake_brick& cell, std::uint32_t pixel)
                           {
                               const int r = red(pixel);
                               // The red value is stored as is rather than minus one, so lock 0
                               // means none; e.g. with 4 frames red 4 gives lock 4, drawn as frame
                               // 3, while red 5 is ignored.
                               if (r > 0 && r - 1 < locks)
                                   cell.lock = r;
                           });
    const int kinds = static_cast<int>(page.brick_images.size());
    const int bonuses = static_cast<int>(page.bonus_images.size());
    // Red and green are read independently, so one pixel carries both a preset kind and a bonus;
    // e.g. 0xFF030200 gives kind 2 and bonus 1 when both are in range.
    page.read_cell_map(level.get_string(kMapKeys[3]),
                       [kinds, bonuses](editor_fake_brick& cell, std::uint32_t pixel)
                       {
                           if (const int r = red(pixel); r > 0 && r - 1 < kinds)
                           {
                               cell.preset = true;
                               cell.kind = r - 1;
                           }
                           if (const int g = green(pixel); g > 0 && g - 1 < bonuses)
                               cell.bonus = g - 1;
                       });
    const int items = static_cast<int>(page.spec_item_images.size());
    // Read last, so an item cell's kind 0 overrides a kind set by the preset map; kind 0 is what
    // draw_cell and save take as an item cell.
    page.read_cell_map(level.get_string(kMapKeys[4]),
                       [items](editor_fake_brick& cell, std::uint32_t pixel)
                       {
                           if (const int r = red(pixel); r > 0 && r - 1 < items)
                           {
                               cell.kind = 0;
                               cell.spec_item = r - 1;
                           }
                       });
}

void chain_map_page::read_paths(editor_map_page& page, const config_handle& level)
{
    const std::string paths = kPathElement;
    // Each path becomes one flat vector x0, y0, x1, y1, …, the form path_click, path_key and
    // write_paths use.
    const int path_count = level.get_count((paths + "/qty").c_str(), editor_map_page::most_entries);
    for (int p = 0; p < path_count; ++p)
    {
        const std::string path = paths + "/path_" + std::to_string(p) + "/";
        std::vector<int> cells;
        const int cell_count = level.get_count((path + "qty").c_str(), editor_map_page::most_entries);
        for (int c = 0; c < cell_count; ++c)
        {
            cells.push_back(level.get_int((path + "x" + std::to_string(c)).c_str()));
            cells.push_back(level.get_int((path + "y" + std::to_string(c)).c_str()));
        }
        page.npc_paths.push_back(std::move(cells));
    }
}

// Reopens the level file rather than keeping one open since init. If it will not open, nothing is
// written, maps included. Keys are set in memory, each map is written as its own PNG, the paths
// are rebuilt, and the level file is saved once at the end. A failed map write is reported and
// does not stop the rest.
void chain_map_page::save(editor_map_page& page, map_save_report& report)
{
    config_handle level;
    level.open(page.level_file().c_str());
    if (!level.is_valid())
    {
        report.add(page.level_file() + ": " + map_read_failure(page.level_file()));
        return;
    }
    level.set_int("root/chain_match/center_sx", page.map_center_x);
    level.set_int("root/chain_match/center_sy", page.map_center_y);
    // Only the cells are written back; the ids are left as the file has them.
    for (std::size_t i = 0; i < page.map_npcs.size(); ++i)
    {
        const std::string npc = "root/chain_match/npc/npc_" + std::to_string(i) + "/";
        level.set_int((npc + "x").c_str(), page.map_npcs[i].cell_x);
        level.set_int((npc + "y").c_str(), page.map_npcs[i].cell_y);
    }
    page.write_map(level, kMapKeys[0], brick_map_pixel, report);
    page.write_map(level, kMapKeys[1], stone_map_pixel, report);
    page.write_map(
        level, kMapKeys[2],
        [](const editor_fake_brick& cell) -> std::uint32_t
        { return cell.lock > 0 ? 0xFF000000u + (static_cast<std::uint32_t>(cell.lock) & 0xFFu) * 0x10000u : 0u; },
        report);
    page.write_map(
        level, kMapKeys[3],
        [](const editor_fake_brick& cell) -> std::uint32_t
        {
            // Both branches add the alpha, but OR keeps it once; e.g. preset kind 2 with bonus 0
            // gives 0xFF030000 | 0xFF000100 = 0xFF030100.
            std::uint32_t pixel = 0;
            if (cell.preset)
                pixel |= 0xFF000000u + (static_cast<std::uint32_t>(cell.kind + 1) & 0xFFu) * 0x10000u;
            if (cell.bonus >= 0)
                pixel |= 0xFF000000u + (static_cast<std::uint32_t>(cell.bonus + 1) & 0xFFu) * 0x100u;
            return pixel;
        },
        report);
    page.write_map(
        level, kMapKeys[4],
        [](const editor_fake_brick& cell) -> std::uint32_t {
            // A kind-0 cell with spec_item -1 writes opaque red 0, which read_maps ignores on the
            // next load.
            return cell.kind == 0 ? 0xFF000000u + (static_cast<std::uint32_t>(cell.spec_item + 1) & 0xFFu) * 0x10000u
                                  : 0u;
        },
        report);
    // Runs before save_map_config because it edits the same open level file that call saves.
    write_paths(page, level, report);
    save_map_config(level, report);
    level.close();
}

// The path element is rebuilt whole, so that saving twice leaves one of it.
void chain_map_page::write_paths(const editor_map_page& page, config_handle& level, map_save_report& report)
{
    const std::string npc = "root/chain_match/npc/npc_0";
    // npc_0 counts as present when it has an x or an id value; otherwise the walk paths are
    // skipped and reported, and the rest of the save goes on.
    if (level.get_string((npc + "/x").c_str()) == nullptr && level.get_string((npc + "/id").c_str()) == nullptr)
    {
        write_log(2, "Level editor: " + page.level_file() + " has no " + npc + ": the walk paths are not written\r\n");
        report.add(npc + ": нет элемента в файле уровня, пути не записаны");
        return;
    }
    const std::string paths = kPathElement;
    level.remove_node(paths.c_str());
    level.add_node(npc.c_str(), "path");
    level.add_attribute(paths.c_str(), "qty");
    level.set_int((paths + "/qty").c_str(), static_cast<int>(page.npc_paths.size()));
    for (std::size_t p = 0; p < page.npc_paths.size(); ++p)
    {
        const std::string name = "path_" + std::to_string(p);
        const std::string path = paths + "/" + name;
        const std::vector<int>& cells = page.npc_paths[p];
        level.add_node(paths.c_str(), name.c_str());
        level.add_attribute(path.c_str(), "qty");
        // qty counts cells, half the vector's size; e.g. {3, 4, 3, 5} gives qty 2 with x0 3, y0 4,
        // x1 3, y1 5.
        level.set_int((path + "/qty").c_str(), static_cast<int>(cells.size() / 2));
        // c + 1 < size skips a trailing unpaired value.
        for (std::size_t c = 0; c + 1 < cells.size(); c += 2)
            for (const auto& [axis, value] : {std::pair{"x", cells[c]}, std::pair{"y", cells[c + 1]}})
            {
                const std::string attribute = axis + std::to_string(c / 2);
                level.add_attribute(path.c_str(), attribute.c_str());
                level.set_int((path + "/" + attribute).c_str(), value);
            }
    }
}

void chain_map_page::mouse_up(editor_map_page& page, int x, int y, int button, int /*clicks*/)
{
    // Hover is updated from the release point first, so both handlers act on the cell under the
    // pointer when the button came up.
    page.MapHoverCell(x, y);
    if (page.path_mode)
        path_click(page, button);
    else
        tool_click(page, button);
}

// Left button: Alt toggles disabled, Ctrl steps the lock, Shift places the selected special item,
// and a plain click moves every NPC whose id is selected_npc. Right button: Alt toggles partly
// disabled, Ctrl toggles stone, plain sets the bonus. Middle button sets the preset brick.
void chain_map_page::tool_click(editor_map_page& page, int button)
{
    const int index = page.hovered_cell();
    if (index < 0)
        return;
    editor_fake_brick& cell = page.map_cells[static_cast<std::size_t>(index)];
    const int kinds = static_cast<int>(page.brick_images.size());
    const auto random_kind = [&page] { return RandomQ::RandomNext(page.map_random_id); };
    if (button == kButtonLeft)
    {
        if (page.alt_held())
            cell.disabled = !cell.disabled;
        else if (page.ctrl_held())
        {
            // Steps 0, 1, …, frames, then back to 0; e.g. with 3 frames lock 3 becomes 0. Without
            // a lock image the click changes nothing.
            if (page.lock_image != nullptr && ++cell.lock > cel_count(page.lock_image))
                cell.lock = 0;
        }
        else if (page.shift_held())
        {
            const bool item = page.selected_spec_item >= 0 &&
                              page.selected_spec_item < static_cast<int>(page.spec_item_images.size());
            // The selection is stored even when out of range ("Remove"); the kind is then redrawn
            // from the random program instead of being 0.
            cell.spec_item = page.selected_spec_item;
            cell.kind = item ? 0 : random_kind();
        }
        else
            for (editor_fake_npc& npc : page.map_npcs)
                if (npc.id == page.selected_npc)
                {
                    npc.cell_x = page.hover_x;
                    npc.cell_y = page.hover_y;
                }
    }
    else if (button == kButtonRight)
    {
        if (page.alt_held())
            cell.partly_disabled = !cell.partly_disabled;
        else if (page.ctrl_held())
            cell.stone = !cell.stone;
        else
            cell.bonus = page.selected_bonus >= 0 && page.selected_bonus < static_cast<int>(page.bonus_images.size())
                             ? page.selected_bonus
                             : -1;
        // Every right click clears the preset, including the Alt and Ctrl ones.
        cell.preset = false;
    }
    else if (button == kButtonMiddle)
    {
        // The "Random" choice (selected_brick == kinds) is out of range, so it clears the preset
        // and rolls a new kind.
        cell.preset = page.selected_brick >= 0 && page.selected_brick < kinds;
        cell.kind = cell.preset ? page.selected_brick : random_kind();
    }
}

void chain_map_page::path_click(editor_map_page& page, int button)
{
    // Only a left click adds, and only while an existing path is selected; disabled and partly
    // disabled cells cannot join a path.
    if (button != kButtonLeft || page.current_path < 0 || page.current_path >= static_cast<int>(page.npc_paths.size()))
        return;
    const editor_fake_brick* cell = page.cell_at(page.hover_x, page.hover_y);
    if (cell == nullptr || cell->disabled || cell->partly_disabled)
        return;
    std::vector<int>& path = page.npc_paths[static_cast<std::size_t>(page.current_path)];
    // A path with no complete cell pair, including one with a leftover odd value, is restarted at
    // the clicked cell.
    if (path.size() < 2)
    {
        path = {page.hover_x, page.hover_y};
        return;
    }
    // A cell already on the path is not added again.
    for (std::size_t c = 0; c + 1 < path.size(); c += 2)
        if (path[c] == page.hover_x && path[c + 1] == page.hover_y)
            return;
    const int last_x = path[path.size() - 2];
    const int last_y = path[path.size() - 1];
    // The clicked cell is appended only when one of its six neighbours is the path's last cell;
    // e.g. with a path ending at (2, 3), only a cell next to (2, 3) extends it.
    for (int direction = 0; direction < 6; ++direction)
    {
        int nx = 0;
        int ny = 0;
        if (page.MapCellNeighbour(direction, page.hover_x, page.hover_y, &nx, &ny) && nx == last_x && ny == last_y)
        {
            path.push_back(page.hover_x);
            path.push_back(page.hover_y);
            return;
        }
    }
}

void chain_map_page::key_down(editor_map_page& page, int key)
{
    // X toggles path mode in either mode; while it is on, every other key goes to path_key.
    if (is_key(key, 'X'))
    {
        page.path_mode = !page.path_mode;
        return;
    }
    if (page.path_mode)
    {
        path_key(page, key);
        return;
    }
    // Keys that move the board centre are taken first and do nothing else.
    if (page.MapMoveCentre(key))
        return;
    const int kinds = static_cast<int>(page.brick_images.size());
    if (is_key(key, 'C'))
    {
        // Steps through the kinds to kinds ("Random") and then back to 2; e.g. with 5 kinds: 4, 5,
        // 2.
        if (++page.selected_brick > kinds)
            page.selected_brick = 2;
    }
    else if (is_key(key, 'B'))
    {
        if (++page.selected_bonus > static_cast<int>(page.bonus_images.size()))
            page.selected_bonus = 0;
    }
    else if (is_key(key, 'I'))
    {
        if (++page.selected_spec_item > static_cast<int>(page.spec_item_images.size()))
            page.selected_spec_item = 0;
    }
    else if (is_key(key, 'P'))
    {
        const int npc_kinds = static_cast<int>(page.npc_images.size());
        // At most one full round through 0..npc_kinds, stopping at the first id that a placed NPC
        // uses; if none matches, the loop ends after that round.
        for (int step = 0; step <= npc_kinds; ++step)
        {
            if (++page.selected_npc > npc_kinds)
                page.selected_npc = 0;
            if (std::any_of(page.map_npcs.begin(), page.map_npcs.end(),
                            [&page](const editor_fake_npc& npc) { return npc.id == page.selected_npc; }))
                break;
        }
    }
}

void chain_map_page::path_key(editor_map_page& page, int key)
{
    const int paths = static_cast<int>(page.npc_paths.size());
    // Worked out before M or N change current_path, but only V and Delete use it, and they are
    // separate branches.
    const bool valid = page.current_path >= 0 && page.current_path < paths;
    if (is_key(key, 'M'))
    {
        // Both keys wrap; with no paths M sets 0 and N sets -1, and neither selects a path.
        if (++page.current_path >= paths)
            page.current_path = 0;
    }
    else if (is_key(key, 'N'))
    {
        if (--page.current_path < 0)
            page.current_path = paths - 1;
    }
    else if (is_key(key, 'V') && valid)
        page.npc_paths[static_cast<std::size_t>(page.current_path)].clear();
    else if (key == kKeyDelete && valid)
    {
        std::vector<int>& path = page.npc_paths[static_cast<std::size_t>(page.current_path)];
        // Delete removes the last cell's x, y pair and does nothing on a path with fewer than two
        // values.
        if (path.size() >= 2)
            path.resize(path.size() - 2);
    }
}

void chain_map_page::randomize(editor_map_page& page)
{
    page.MapRandomizeCells();
    // The number of paths is kept; only their cells are dropped.
    for (std::vector<int>& path : page.npc_paths)
        path.clear();
}

void chain_map_page::draw(editor_map_page& page, Kest::Graphics* g)
{
    page.draw_page_start(g);
    // The current path's marks are drawn before the cells, so the cells are drawn over them.
    if (page.path_mode && page.current_path >= 0 && page.current_path < static_cast<int>(page.npc_paths.size()))
    {
        const std::vector<int>& path = page.npc_paths[static_cast<std::size_t>(page.current_path)];
        for (std::size_t c = 0; c + 1 < path.size(); c += 2)
            if (const editor_fake_brick* cell = page.cell_at(path[c], path[c + 1]))
                page.draw_cell_mark(g, *cell, 208, 0, 0, 255);
    }
    const int reach = page.draw_reach();
    // Only cells within draw_reach of the screen are drawn; NPCs come after the cells so they sit
    // on top.
    for (int x = 0; x < page.map_width; ++x)
        for (int y = 0; y < page.map_height; ++y)
            if (const editor_fake_brick* cell = page.cell_at(x, y); cell != nullptr && page.is_on_screen(*cell, reach))
                draw_cell(page, g, *cell);
    for (const editor_fake_npc& npc : page.map_npcs)
        if (const editor_fake_brick* cell = page.cell_at(npc.cell_x, npc.cell_y))
            page.draw_image(g, at(page.npc_images, npc.id), static_cast<float>(cell->x), static_cast<float>(cell->y),
                            255, 255, 255, 255);
    if (page.font() != nullptr)
        draw_panel(page, g);
}

void chain_map_page::draw_cell(editor_map_page& page, Kest::Graphics* g, const editor_fake_brick& cell)
{
    const auto x = static_cast<float>(cell.x);
    const auto y = static_cast<float>(cell.y);
    // The preset tint goes under the cell's piece and is left off disabled and stone cells.
    if (cell.preset && !cell.disabled && !cell.stone)
        page.draw_cell_mark(g, cell, 50, 50, 255, 80);
    // Exactly one piece is chosen, in this priority: disabled mark, stone, bonus, special item
    // (kind 0), brick (kind above 0).
    if (cell.disabled)
        page.draw_cell_mark(g, cell, 255, 0, 0, 100);
    else if (cell.stone)
        page.draw_image(g, page.stone_image, x, y, 255, 255, 255, 255);
    else if (cell.bonus >= 0)
        page.draw_image(g, at(page.bonus_images, cell.bonus), x, y, 255, 255, 255, 255);
    else if (cell.kind == 0)
    {
        const int item = cell.spec_item;
        // Needs both offsets of the item's pair, at 2 * item and 2 * item + 1.
        if (item >= 0 && 2 * item + 1 < static_cast<int>(page.spec_item_offsets.size()))
            page.draw_image(g, at(page.spec_item_images, item),
                            x + static_cast<float>(page.spec_item_offsets[static_cast<std::size_t>(2 * item)]),
                            y + static_cast<float>(page.spec_item_offsets[static_cast<std::size_t>(2 * item + 1)]), 255,
                            255, 255, 255);
    }
    else if (cell.kind > 0)
        page.draw_image(g, at(page.brick_images, cell.kind), x, y, 255, 255, 255, 255, cell.angle);
    if (cell.partly_disabled)
        page.draw_cell_mark(g, cell, 255, 0, 255, 100);
    // Drawn over the piece with frame lock - 1, unrotated on a stone and turned with the brick
    // otherwise.
    if (cell.lock > 0 && page.lock_image != nullptr)
        page.draw_image(g, page.lock_image, x, y, 255, 255, 255, 255, cell.stone ? 0.0f : cell.angle, 1.0f,
                        cell.lock - 1);
    if (cell.hover)
        page.draw_cell_mark(g, cell, 50, 50, 50, 255, true);
}

void chain_map_page::draw_panel(editor_map_page& page, Kest::Graphics* g)
{
    page.draw_status(g);
    if (page.alt_held())
        page.draw_hint(g, 250, "Brick disable/enable(LClick),  Partially disable(RClick)");
    else if (page.ctrl_held())
        page.draw_hint(g, 250, "Change locking(LClick),  Set/unset stone(RClick)");
    else if (page.shift_held())
        page.draw_hint(g, 130, "Set spec item(LClick)");

    struct tool
    {
        int top;
        res_handle item;
        float scale;
        const char* word;
        const char* letter;
    };
    // The boxes sit 41 pixels apart; a null picture (nothing selected, or the extra
    // "Random"/"Remove"/"Not sel" choice) shows the word instead.
    const tool tools[] = {
        {728, at(page.brick_images, page.selected_brick), 0.5f, "Random", "C"},
        {687, at(page.bonus_images, page.selected_bonus), 0.5f, "Remove", "B"},
        {646, at(page.spec_item_images, page.selected_spec_item), 0.5f, "Remove", "I"},
        {605, at(page.npc_images, page.selected_npc), 0.45f, "Not sel", "P"},
    };
    for (const tool& t : tools)
    {
        page.draw_tool_box(g, t.top);
        // The NPC's picture sits a pixel higher than the others in its box.
        const int item_y = t.top + (t.scale < 0.5f ? 19 : 20);
        if (t.item != nullptr)
            page.draw_image(g, t.item, 1004.0f, static_cast<float>(item_y), 255, 255, 255, 255, 0.0f, t.scale);
        else
            page.draw_text(g, t.word, 985, t.top + 22);
        page.draw_text(g, t.letter, 985, t.top + 10);
    }

    const int sh = page.screen_height();
    const std::string text =
        page.path_mode ? "X - switch OFF path mode, V - clear, Del - delete last cell, M/N - select path, lmouse - "
                         "add cell, current path: " +
                             std::to_string(page.current_path)
                       : std::string("X - switch ON path mode");
    g->SetDrawMode(0);
    g->SetColor(Kest::Color(0, 0, 0, 100));
    // The dark strip is widened in path mode to fit the longer help line.
    g->FillRect(412, sh - 10, page.path_mode ? 514 : 130, 10);
    page.draw_text(g, text, 414, sh - 1);
}

} // namespace

std::unique_ptr<map_page_kind> make_chain_map_page()
{
    return std::make_unique<chain_map_page>();
}
