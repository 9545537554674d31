/*
 * Runs the map page frame. MapInit checks the level column, makes the map_page_kind for the
 * column's class type, and keeps it only when its init succeeds. The Map* entry points then
 * forward drawing, mouse, key, randomize and save calls to that kind, and do nothing while no kind
 * is held. Shared helpers lay out the staggered board, hit-test the hovered cell through a mask
 * taken from cell_image, and read or write cell-map pictures pixel by pixel. Every image comes
 * through take_image, which records it in m_taken, so release_common gives all of them back
 * whichever kind took them.
 */
#include "game/editor/editor_map.hpp"

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/editor/editor.hpp"
#include "game/field/brick_program.hpp"
#include "game/field/field_host.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{

// The level class types that have a page; make_map_page_kind dispatches on exactly these five
// values.
constexpr int kChainType = 3;
constexpr int kJamType = 5;
constexpr int kPatternType = 8;
constexpr int kCompositionType = 10;
constexpr int kTurnCatchType = 11;
// A level column shorter than this holds no playable level.
constexpr int kFewestValues = 8;

// Translucent black under the status line, hint strip and tool boxes, with the text drawn over it
// in opaque yellow.
const Kest::Color kPanelColor(0, 0, 0, 100);
const Kest::Color kTextColor(255, 210, 0, 255);

} // namespace

// Alpha is always 0xFF. Example: a disabled cell that is not partly disabled gives 0xFF00FF00, and
// a plain cell gives 0xFFFFFF00.
std::uint32_t brick_map_pixel(const editor_fake_brick& cell)
{
    return 0xFF000000u | (cell.disabled ? 0u : 0x00FF0000u) | (cell.partly_disabled ? 0u : 0x0000FF00u);
}

// disabled follows game_field_minigame::brick_pixel_open. partly_disabled is set only when the
// green byte is exactly zero; any other green counts as not partly disabled.
void read_brick_map_pixel(editor_fake_brick& cell, std::uint32_t pixel)
{
    cell.disabled = !game_field_minigame::brick_pixel_open(pixel);
    cell.partly_disabled = ((pixel >> 8) & 0xFFu) == 0;
}

std::uint32_t stone_map_pixel(const editor_fake_brick& cell)
{
    return cell.stone ? 0xFFFFFFFFu : 0xFF000000u;
}

void read_stone_map_pixel(editor_fake_brick& cell, std::uint32_t pixel)
{
    cell.stone = game_field_minigame::stone_pixel(pixel);
}

void map_page_kind::mouse_move(editor_map_page& page, int x, int y)
{
    page.MapHoverCell(x, y);
}

void map_page_kind::randomize(editor_map_page& page)
{
    page.MapRandomizeCells();
}

// Any other type, including the 0 that class_type gives for a column out of range, yields null, so
// MapInit fails for it.
std::unique_ptr<map_page_kind> make_map_page_kind(int class_type)
{
    switch (class_type)
    {
    case kChainType:
        return make_chain_map_page();
    case kJamType:
        return make_jam_map_page();
    case kPatternType:
        return make_pattern_map_page();
    case kCompositionType:
        return make_composition_map_page();
    case kTurnCatchType:
        return make_turn_catch_map_page();
    default:
        return nullptr;
    }
}

// m_pictures starts on the page's own application host. m_app_pictures lives as long as the page,
// so set_picture_host(nullptr) can always fall back to it.
editor_map_page::editor_map_page(Editor& editor)
    : m_editor(editor), m_app_pictures(std::make_unique<app_field_host>(editor.App())), m_pictures(m_app_pictures.get())
{
}

// Runs before the members are destroyed, so every taken image goes back to the host's manager
// while that host still exists.
editor_map_page::~editor_map_page()
{
    MapFree();
}

bool editor_map_page::MapInit(int level)
{
    // Nothing is freed before this check, so a rejected column leaves any open page as it was.
    const std::vector<Editor::LevelColumn>& levels = m_editor.GetLevels();
    if (level < 0 || level >= static_cast<int>(levels.size()) ||
        static_cast<int>(levels[static_cast<std::size_t>(level)].values.size()) < kFewestValues)
        return false;
    MapFree();
    m_init_problem.clear();
    // Set before the kind is made, because class_type() and the kind's init both read the column
    // through map_level; it stays at the new column even when init fails.
    map_level = level;
    std::unique_ptr<map_page_kind> kind = make_map_page_kind(class_type());
    if (kind == nullptr)
        return false;
    // A failed init may already have taken images or filled cells. The kind's own free runs first,
    // then release_common gives back everything in m_taken, leaving the page closed.
    if (!kind->init(*this))
    {
        kind->free(*this);
        release_common();
        return false;
    }
    // Only a kind whose init succeeded is stored, so IsOpen is true exactly while a built page is
    // held.
    m_kind = std::move(kind);
    return true;
}

void editor_map_page::MapDraw(Kest::Graphics* g)
{
    if (m_kind != nullptr)
        m_kind->draw(*this, g);
}

void editor_map_page::MapMouseMove(int x, int y)
{
    if (m_kind != nullptr)
        m_kind->mouse_move(*this, x, y);
}

void editor_map_page::MapMouseUp(int x, int y, int button, int clicks)
{
    if (m_kind != nullptr)
        m_kind->mouse_up(*this, x, y, button, clicks);
}

void editor_map_page::MapKeyDown(int key)
{
    if (m_kind != nullptr)
        m_kind->key_down(*this, key);
}

void editor_map_page::MapRandomize()
{
    if (m_kind != nullptr)
        m_kind->randomize(*this);
}

bool editor_map_page::MapSave()
{
    if (m_kind == nullptr)
        return true;
    map_save_report report;
    {
        // The file system accepts writes only while this scope lives. The inner block ends it
        // before any message box is shown.
        const map_writable_scope writable;
        m_kind->save(*this, report);
    }
    // empty() looks only at refused or failed lines, so a report that merely lists written files
    // still counts as success.
    if (report.empty())
        return true;
    m_editor.ShowMessage(report.text());
    return false;
}

// The kind's free runs while its state still exists, then the shared release. Calling this again
// finds no kind and empty lists, so it does nothing more.
void editor_map_page::MapFree()
{
    if (m_kind != nullptr)
        m_kind->free(*this);
    m_kind.reset();
    release_common();
}

// Everything a page can hold, whatever its kind: taken images are given back through the list of what was
// taken, so an image a kind keeps under a name of its own is released too.
void editor_map_page::release_common()
{
    map_cells.clear();
    map_npcs.clear();
    cell_hit_mask.clear();
    cell_hit_w = 0;
    cell_hit_h = 0;
    map_background = nullptr;
    brick_images.clear();
    brick_start_angles.clear();
    brick_second_angles.clear();
    brick_orientation_modes.clear();
    cell_image = nullptr;
    stone_image = nullptr;
    lock_image = nullptr;
    bonus_images.clear();
    spec_item_images.clear();
    spec_item_offsets.clear();
    npc_images.clear();
    exit_image = nullptr;
    // The random program is released only if one was created, and the id is reset so that a second
    // call does not release it again.
    if (map_random_id >= 0)
        RandomQ::ReleaseRandomProgram(map_random_id);
    map_random_id = -1;
    npc_paths.clear();
    path_mode = false;
    current_path = 0;
    // Each handle take_image recorded is released once here, including those still held in
    // brick_images or other members, which above were only nulled or cleared. Without a resource
    // manager the list is just emptied.
    res_manager* manager = resources();
    for (res_handle image : m_taken)
        if (manager != nullptr)
            manager->release(image);
    m_taken.clear();
}

// Odd rows shift right by a quarter step and even rows left by a quarter, so odd rows sit half a
// step right of even ones. Example: width 1024, step 40, centre 0: cell (0,0) lands at 512+20-10 =
// 522 and cell (0,1) at 512+20+10 = 542.
int editor_map_page::cell_centre_x(int x, int y) const
{
    const int shift = (y % 2) != 0 ? cell_step_x / 4 : -(cell_step_x / 4);
    return x * cell_step_x + screen_width() / 2 + cell_step_x / 2 + map_center_x + shift;
}

// Example: height 768, step 30, centre 0: row 0 lands at 384+15 = 399 and row 1 at 429.
int editor_map_page::cell_centre_y(int y) const
{
    return y * cell_step_y + screen_height() / 2 + cell_step_y / 2 + map_center_y;
}

void editor_map_page::MapLayoutCells()
{
    // cell_at returns null for cells that map_cells does not hold, so a short vector is laid out
    // only as far as it reaches.
    for (int y = 0; y < map_height; ++y)
        for (int x = 0; x < map_width; ++x)
            if (FakeBrick* cell = cell_at(x, y))
            {
                cell->x = cell_centre_x(x, y);
                cell->y = cell_centre_y(y);
            }
}

editor_fake_brick* editor_map_page::cell_at(int x, int y)
{
    if (!on_board(x, y))
        return nullptr;
    // Row-major order, as in the cell-map pictures. Null both for a point off the board and when
    // map_cells has fewer than map_width*map_height entries.
    const std::size_t index = static_cast<std::size_t>(x) + static_cast<std::size_t>(map_width) * y;
    return index < map_cells.size() ? &map_cells[index] : nullptr;
}

void editor_map_page::MapHoverCell(int x, int y)
{
    // The mask is centred on each cell's centre. A point is tested only inside the open box of
    // cell_hit_w by cell_hit_h around it.
    const int half_w = cell_hit_w / 2;
    const int half_h = cell_hit_h / 2;
    const long mask_size = static_cast<long>(cell_hit_mask.size());
    for (FakeBrick& cell : map_cells)
        cell.hover = false;
    for (std::size_t i = 0; i < map_cells.size(); ++i)
    {
        FakeBrick& cell = map_cells[i];
        if (!(cell.x - half_w < x && x < cell.x + half_w && cell.y - half_h < y && y < cell.y + half_h))
            continue;
        // The point's offset inside the mask, row by row. Example: mask 60x50, cell at (500,400),
        // mouse at (510,390): column 40, row 15, so p = 40+60*15 = 940.
        const long p = static_cast<long>(x - cell.x + half_w) + static_cast<long>(cell_hit_w) * (y - cell.y + half_h);
        // Transparent mask pixels do not count, so the overlapping boxes of neighbouring hexagons
        // are told apart by shape. An empty mask makes no cell hoverable, and the map_width test
        // keeps the division below from being by zero.
        if (p < 0 || p >= mask_size || cell_hit_mask[static_cast<std::size_t>(p)] == 0 || map_width <= 0)
            continue;
        // No break: several cells may be marked hovered. hover_x and hover_y end on the last index
        // hit, while hovered_cell reports the first.
        cell.hover = true;
        hover_x = static_cast<int>(i) % map_width;
        hover_y = static_cast<int>(i) / map_width;
    }
}

int editor_map_page::hovered_cell() const
{
    for (std::size_t i = 0; i < map_cells.size(); ++i)
        if (map_cells[i].hover)
            return static_cast<int>(i);
    return -1;
}

bool editor_map_page::MapCellNeighbour(int direction, int x, int y, int* nx, int* ny) const
{
    if (direction < 0 || direction > 5 || !on_board(x, y) || nx == nullptr || ny == nullptr)
        return false;
    int tx = x;
    int ty = y;
    // chain_hex::step writes the neighbour of (x, y) in that direction into tx and ty.
    chain_hex::step(direction, x, y, tx, ty);
    // The outputs are set back to the source cell, so a caller that moves to them stays where it
    // was.
    if (!on_board(tx, ty))
    {
        *nx = x;
        *ny = y;
        return false;
    }
    *nx = tx;
    *ny = ty;
    return true;
}

bool editor_map_page::MapMoveCentre(int key)
{
    switch (key)
    {
    case 'A':
    case 'a':
        --map_center_x;
        break;
    case 'D':
    case 'd':
        ++map_center_x;
        break;
    case 'W':
    case 'w':
        --map_center_y;
        break;
    case 'S':
    case 's':
        ++map_center_y;
        break;
    default:
        return false;
    }
    // Cell positions are absolute pixels, so without this relayout drawing and hover tests would
    // keep using the old centre.
    MapLayoutCells();
    return true;
}

void editor_map_page::MapRandomizeCells()
{
    // Column by column, top to bottom. The random program's sequence fills cells in this order, so
    // a fixed seed gives the same board only while the order is kept.
    for (int x = 0; x < map_width; ++x)
        for (int y = 0; y < map_height; ++y)
            if (FakeBrick* cell = cell_at(x, y))
            {
                // The program id is -1 when create_brick_random_program made no program.
                cell->kind = RandomQ::RandomNext(map_random_id);
                cell->disabled = false;
                cell->partly_disabled = false;
                cell->stone = false;
                cell->preset = false;
                cell->lock = 0;
                cell->bonus = -1;
                cell->spec_item = -1;
            }
}

const std::string& editor_map_page::level_file() const
{
    // A static fallback keeps the returned reference valid when the column is out of range.
    static const std::string none;
    const std::vector<Editor::LevelColumn>& levels = m_editor.GetLevels();
    if (map_level < 0 || map_level >= static_cast<int>(levels.size()))
        return none;
    return levels[static_cast<std::size_t>(map_level)].file_name;
}

int editor_map_page::class_type() const
{
    const std::vector<Editor::LevelColumn>& levels = m_editor.GetLevels();
    if (map_level < 0 || map_level >= static_cast<int>(levels.size()))
        return 0;
    return levels[static_cast<std::size_t>(map_level)].class_type;
}

// Goes through the editor's table, so unsaved edits count. strtol stops at the first character
// that is not a digit, so "12px" gives 12 and "px" gives the fallback. Clamping before the cast
// keeps an overflowing long from wrapping into the int.
int editor_map_page::table_int(const std::string& key, int fallback) const
{
    const int row = m_editor.FindRow(key);
    if (row < 0)
        return fallback;
    const std::string text = m_editor.GetValue(map_level, row);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return fallback;
    return static_cast<int>(std::clamp<long>(value, -1000000, 1000000));
}

bool editor_map_page::shift_held() const
{
    return m_editor.IsShiftHeld();
}

bool editor_map_page::ctrl_held() const
{
    return m_editor.IsCtrlHeld();
}

bool editor_map_page::alt_held() const
{
    return m_editor.IsAltHeld();
}

int editor_map_page::screen_width() const
{
    return m_editor.App() != nullptr ? m_editor.App()->GetLogicalWidth() : 1024;
}

int editor_map_page::screen_height() const
{
    return m_editor.App() != nullptr ? m_editor.App()->GetLogicalHeight() : 768;
}

Kest::ImageFont* editor_map_page::font() const
{
    return m_editor.Font();
}

std::int32_t editor_map_page::random_seed() const
{
    // A seed fixed with set_random_seed makes the random fill repeatable.
    if (m_fixed_seed.has_value())
        return *m_fixed_seed;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The program stores a negative seed as 0: keep the tick count's low 31 bits.
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() & 0x7FFFFFFF);
}

res_manager* editor_map_page::resources() const
{
    return m_pictures->resources();
}

void editor_map_page::set_picture_host(field_host* host)
{
    // Freed first, so references taken through the old host's manager go back to that manager
    // before resources() starts reading the new host.
    MapFree();
    m_pictures = host != nullptr ? host : m_app_pictures.get();
}

std::unique_ptr<Kest::DDImage> editor_map_page::load_display_image(const std::string& name)
{
    return m_pictures->load_display_image(name);
}

// Each successful call records one entry, so taking the same name twice records two entries, and
// both must be released.
res_handle editor_map_page::take_image(const char* name)
{
    res_manager* manager = resources();
    if (manager == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    res_handle image = manager->get(name);
    if (image != nullptr)
        m_taken.push_back(image);
    return image;
}

void editor_map_page::release_image(res_handle& image)
{
    if (image == nullptr)
        return;
    // Only a handle found in m_taken is released, and only one occurrence is removed, so a handle
    // taken twice keeps one reference. A handle not taken here is only nulled.
    const auto taken = std::find(m_taken.begin(), m_taken.end(), image);
    if (taken != m_taken.end())
    {
        m_taken.erase(taken);
        if (res_manager* manager = resources())
            manager->release(image);
    }
    image = nullptr;
}

bool editor_map_page::read_cell_map(const char* name,
                                    const std::function<void(FakeBrick& cell, std::uint32_t pixel)>& apply)
{
    res_handle map = take_image(name);
    Kest::DDImage* image = map != nullptr ? map->value.image.get() : nullptr;
    const std::uint32_t* bits = image != nullptr ? image->GetBits() : nullptr;
    if (bits != nullptr)
    {
        // Only the overlap of picture and board is read; cells beyond a smaller picture keep their
        // values. The row stride is the picture's full width. Example: board 10x8, picture 12x6:
        // rows 0-5 and columns 0-9 are read, and cell (3,2) reads pixel 3+12*2 = 27.
        const int w = std::min(map_width, image->GetWidth());
        const int h = std::min(map_height, image->GetHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (FakeBrick* cell = cell_at(x, y))
                    apply(*cell, bits[static_cast<std::size_t>(x) + static_cast<std::size_t>(image->GetWidth()) * y]);
    }
    // The map goes back at once, whether or not it had pixels; release_image ignores a null
    // handle.
    release_image(map);
    return bits != nullptr;
}

std::unique_ptr<ImageLib::Image>
editor_map_page::make_cell_map(const std::function<std::uint32_t(const FakeBrick& cell)>& pixel_of) const
{
    if (map_width <= 0 || map_height <= 0)
        return nullptr;
    std::unique_ptr<ImageLib::Image> picture = ImageLib::Image::Create(map_width, map_height);
    if (picture == nullptr)
        return nullptr;
    std::uint32_t* bits = picture->GetBits();
    // Pixels are written in the same row-major order as map_cells. When map_cells is shorter than
    // the board, the remaining pixels are not written by this loop.
    const std::size_t count = std::min(map_cells.size(), static_cast<std::size_t>(map_width) * map_height);
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = pixel_of(map_cells[i]);
    return picture;
}

bool editor_map_page::write_map(const config_handle& level, const std::string& key,
                                const std::function<std::uint32_t(const FakeBrick& cell)>& pixel_of,
                                map_save_report& report)
{
    const std::unique_ptr<ImageLib::Image> picture = make_cell_map(pixel_of);
    if (picture == nullptr)
    {
        // An empty board adds one report line under the key and writes no file.
        report.add(key + ": пустое поле, карта не записана");
        return false;
    }
    return write_cell_map(level, key, *picture, report);
}

void editor_map_page::build_hit_mask()
{
    cell_hit_mask.clear();
    cell_hit_w = 0;
    cell_hit_h = 0;
    Kest::DDImage* image = cell_image != nullptr ? cell_image->value.image.get() : nullptr;
    const std::uint32_t* bits = image != nullptr ? image->GetBits() : nullptr;
    // The mask and sizes were cleared above, so a missing image leaves no stale mask from an
    // earlier page.
    if (bits == nullptr)
        return;
    // The shape is one cel: its rows are the picture's first cel_h rows of cel_w pixels.
    cell_hit_w = std::min(image->GetCelWidth(), image->GetWidth());
    cell_hit_h = std::min(image->GetCelHeight(), image->GetHeight());
    cell_hit_mask.reserve(static_cast<std::size_t>(cell_hit_w) * cell_hit_h);
    for (int y = 0; y < cell_hit_h; ++y)
        for (int x = 0; x < cell_hit_w; ++x)
            cell_hit_mask.push_back(
                bits[static_cast<std::size_t>(x) + static_cast<std::size_t>(image->GetWidth()) * y] >= 0x01000000u ? 1
                                                                                                                   : 0);
}

void editor_map_page::load_brick_kinds(const config_handle& common)
{
    const int count = common.get_count("root/chain_match/bricks/qty", most_list_entries);
    // Appends one entry to each of the four lists per kind, pushing a null handle when the image
    // is missing, so index k names the same kind in every list. Call it on a page that
    // release_common has emptied.
    for (int k = 0; k < count; ++k)
    {
        const std::string folder = "root/chain_match/bricks/brick_" + std::to_string(k) + "/";
        brick_images.push_back(take_image(common.get_string((folder + "image").c_str())));
        brick_start_angles.push_back(common.get_float((folder + "ini_angle").c_str()));
        brick_second_angles.push_back(common.get_float((folder + "sec2_angle").c_str()));
        brick_orientation_modes.push_back(common.get_int((folder + "orientation_mode").c_str()));
    }
}

void editor_map_page::create_brick_random_program(const config_handle& common, const config_handle& level)
{
    if (RandomQ::GetRandomManager() == nullptr)
        return;
    map_random_id = random_program_id;
    if (!RandomQ::CreateRandomProgram("RandomProgramPseudoWeight", map_random_id))
        return;
    // For each kind, the weight_pname in common.xml names the key whose value in the level file
    // becomes that kind's weight.
    set_brick_kind_weights(map_random_id, random_seed(), static_cast<int>(brick_images.size()),
                           [&](int kind)
                           {
                               const std::string name = common.get_text("root/chain_match/bricks/brick_" +
                                                                        std::to_string(kind) + "/weight_pname");
                               return level.get_int(("root/chain_match/brick_weight/" + name).c_str());
                           });
}

float editor_map_page::new_brick_angle(int kind) const
{
    if (kind < 0 || kind >= static_cast<int>(brick_orientation_modes.size()))
        return 0.0f;
    const auto k = static_cast<std::size_t>(kind);
    const float start = brick_start_angles[k];
    switch (brick_orientation_modes[k])
    {
    case 1:
        return static_cast<float>(RandomQ::RandomInt(0, 0, 359));
    case 2:
        // Truncating a random whole degree down to a multiple: 359 gives 359/90*90 = 270 here and
        // 359/60*60 = 300 in mode 3.
        return static_cast<float>(RandomQ::RandomInt(0, 0, 359) / 90 * 90);
    case 3:
        return static_cast<float>(RandomQ::RandomInt(0, 0, 359) / 60 * 60);
    case 5:
    {
        // Interpolates by Rand15()/32767. Example: start 30, second angle 90, Rand15 16384 gives
        // about 60, and a result of -30 is turned to 330 below.
        float angle = start + (brick_second_angles[k] - start) * static_cast<float>(EngineQ::Rand15()) / 32767.0f;
        // Bounded loops: a finite angle needs few turns, a huge or NaN one is left as it is.
        for (int turns = 0; angle < 0.0f && turns < 64; ++turns)
            angle += 360.0f;
        for (int turns = 0; angle > 359.0f && turns < 64; ++turns)
            angle -= 360.0f;
        return angle;
    }
    default:
        return start;
    }
}

void editor_map_page::draw_page_start(Kest::Graphics* g)
{
    const int sw = screen_width();
    const int sh = screen_height();
    g->SetDrawMode(0);
    g->SetColor(Kest::Color(255, 255, 255, 255));
    g->FillRect(0, 0, sw, sh);
    // Tinting stays on, so later image draws on the page take the colour each sets.
    g->SetTintImages(true);
    if (Kest::DDImage* background = map_background != nullptr ? map_background->value.image.get() : nullptr)
        g->DrawImageSub(background, sw / 2 - background->GetCelWidth() / 2, sh / 2 - background->GetCelHeight() / 2,
                        background->GetCelRect(0));
}

void editor_map_page::draw_status(Kest::Graphics* g, const std::string& prefix)
{
    if (font() == nullptr)
        return;
    const std::string text = status_text(prefix);
    // 220 pixels hold the centre and the cell; a page's own words in front make the box grow to the text.
    const int width = std::max(220, font()->StringWidth(text) + 10);
    g->SetDrawMode(0);
    g->SetColor(kPanelColor);
    // A box 20 pixels high from x 320, with the text baseline 14 pixels down inside it.
    g->FillRect(320, 0, width, 20);
    draw_text(g, text, 325, 14);
}

std::string editor_map_page::status_text(const std::string& prefix) const
{
    return prefix + "Center(WASD): " + std::to_string(map_center_x) + ", " + std::to_string(map_center_y) +
           "    Cell: " + std::to_string(hover_x) + ", " + std::to_string(hover_y);
}

void editor_map_page::draw_hint(Kest::Graphics* g, int width, const std::string& text)
{
    if (font() == nullptr)
        return;
    g->SetDrawMode(0);
    g->SetColor(kPanelColor);
    // The box is fixed at y 758, 10 pixels high, while the baseline follows screen_height()-1; the
    // two line up at the default height of 768.
    g->FillRect(0, 758, width, 10);
    draw_text(g, text, 5, screen_height() - 1);
}

void editor_map_page::draw_tool_box(Kest::Graphics* g, int top)
{
    g->SetDrawMode(0);
    g->SetColor(kPanelColor);
    // A 40x40 box at x 984, flush with the right edge of a 1024-wide screen.
    g->FillRect(984, top, 40, 40);
}

void editor_map_page::draw_text(Kest::Graphics* g, const std::string& text, int x, int y)
{
    if (font() == nullptr)
        return;
    g->SetDrawMode(0);
    // Font, mode and colour are set on every call, so the state left by earlier image draws does
    // not change the text.
    g->SetFont(font());
    g->SetColor(kTextColor);
    g->DrawString(text, x, y);
}

void editor_map_page::draw_image(Kest::Graphics* g, res_handle image, float x, float y, int r, int gr, int b, int a,
                                 float angle, float scale, int cel, bool additive)
{
    Kest::DDImage* picture = image != nullptr ? image->value.image.get() : nullptr;
    if (picture == nullptr)
        return;
    // Mode 1 for additive drawing. Both paths set mode 0 again before returning, so the next draw
    // starts from normal blending.
    g->SetDrawMode(additive ? 1 : 0);
    g->SetColor(Kest::Color(r, gr, b, a));
    const Kest::Rect source = picture->GetCelRect(cel);
    if (angle == 0.0f && scale == 1.0f)
    {
        // Unturned and unscaled: a plain blit at whole pixels (cell centres are whole), centred as the
        // transformed draw centres it.
        g->DrawImageSub(picture, static_cast<int>(x) - source.mWidth / 2, static_cast<int>(y) - source.mHeight / 2,
                        source);
        g->SetDrawMode(0);
        return;
    }
    Transform2D transform;
    if (angle != 0.0f)
        transform.RotateDeg(angle);
    if (scale != 1.0f)
        transform.Scale(scale, scale);
    g->DrawImageTransformFloatSub(picture, transform, source, x, y);
    g->SetDrawMode(0);
}

int editor_map_page::draw_reach() const
{
    int reach = 0;
    const auto take = [&reach](res_handle image)
    {
        const Kest::DDImage* picture = image != nullptr ? image->value.image.get() : nullptr;
        if (picture == nullptr)
            return;
        const double w = picture->GetCelWidth();
        const double h = picture->GetCelHeight();
        // Half the cel's diagonal, plus one to cover truncation. Example: a 60x80 cel has diagonal
        // 100, giving 51, and with offsets {10, -24} the reach is 51+24 = 75.
        reach = std::max(reach, static_cast<int>(std::sqrt(w * w + h * h) / 2.0) + 1);
    };
    for (const std::vector<res_handle>* images : {&brick_images, &bonus_images, &spec_item_images, &npc_images})
        for (res_handle image : *images)
            take(image);
    for (res_handle image : {cell_image, stone_image, lock_image, exit_image})
        take(image);
    int offset = 0;
    for (const int value : spec_item_offsets)
        offset = std::max(offset, std::abs(value));
    return reach + offset;
}

void editor_map_page::draw_cell_mark(Kest::Graphics* g, const FakeBrick& cell, int r, int gr, int b, int a,
                                     bool additive)
{
    // No turn, scale 1 and cel 0, so draw_image takes the plain whole-pixel blit.
    draw_image(g, cell_image, static_cast<float>(cell.x), static_cast<float>(cell.y), r, gr, b, a, 0.0f, 1.0f, 0,
               additive);
}
