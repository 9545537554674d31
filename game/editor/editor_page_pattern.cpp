// The pattern board's map page (class type 8): holes, stones and target cells of the board, the kind the
// targets want, the NPC point and the exit point. The targets are the preset cells; the first of them in
// index order gives root/pattern/brick_collect_image_num at a save (no preset cell leaves the key as it is).

#include "effects/random_manager.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/editor/editor_map_values.hpp"
#include "game/editor/editor_pages_local.hpp"
#include "game/shell/config_handle.hpp"

#include <cmath>

namespace
{

// This section is where read_page_points reads the NPC and exit points.
constexpr const char* section = "root/pattern";
// This is the top edge given to draw_tool_box.
constexpr int tool_box_top = 728;

class pattern_map_page final : public map_page_kind
{
public:
    // If opening either file or reading the board from root/chain_match fails, the page does not
    // open. The random program has to exist before any cell draws its kind. Each cell takes a
    // random kind in map_cells order, then read_page_cells runs. After that the preset map
    // overrides the kind of each cell whose pixel maps to a kind of zero or more, and other cells
    // keep their random kind and stay unpreset.
    bool init(editor_map_page& page) override
    {
        config_handle common;
        config_handle level;
        if (!open_page_files(page, common, level) || !read_page_board(page, common, level, common, "root/chain_match"))
            return false;
        page.create_brick_random_program(common, level);
        const int kinds = static_cast<int>(page.brick_images.size());
        // Cells take their kinds row by row, as the board is built.
        for (editor_fake_brick& cell : page.map_cells)
        {
            cell.kind = RandomQ::RandomNext(page.map_random_id);
            cell.angle = brick_angle(page, cell.kind);
        }
        read_page_cells(page, common, level);
        page.read_cell_map(level.get_string("root/chain_match/preset_map"),
                           [kinds](editor_fake_brick& cell, std::uint32_t pixel)
                           {
                               const int kind = pattern_preset_kind(pixel, kinds);
                               if (kind < 0)
                                   return;
                               cell.preset = true;
                               cell.kind = kind;
                           });
        read_page_points(page, common, level, section);
        log_page_opened(page, "pattern");
        return true;
    }

    void save(editor_map_page& page, map_save_report& report) override
    {
        save_page(page, report,
                  [&](config_handle& level)
                  {
                      for (const editor_fake_brick& cell : page.map_cells)
                          if (cell.preset)
                          {
                              // The key is only updated when the level already holds it. The break
                              // stops at the first preset cell either way.
                              if (level.get_string("root/pattern/brick_collect_image_num") != nullptr)
                                  level.set_int("root/pattern/brick_collect_image_num", cell.kind);
                              break;
                          }
                      // Every cell is written into the preset map as one pixel made from its
                      // preset flag and kind.
                      page.write_map(
                          level, "root/chain_match/preset_map",
                          [](const editor_fake_brick& cell) { return pattern_preset_pixel(cell.preset, cell.kind); },
                          report);
                  });
    }

    void mouse_up(editor_map_page& page, int x, int y, int button, int /*clicks*/) override
    {
        editor_fake_brick* under = page_cell_under(page, x, y);
        if (under == nullptr)
            return;
        editor_fake_brick& cell = *under;
        const int kinds = static_cast<int>(page.brick_images.size());
        // Button 0 falls back to setting the NPC point when apply_left_tool does not take the
        // click, and the point gets the cell's x and y, the values draw uses as the cell's
        // position. Button 1 toggles a stone only with Ctrl held but always clears the preset.
        // Button 2 presets the selected kind when it is one, and otherwise unsets the preset and
        // draws a new random kind.
        switch (button)
        {
        case 0:
            if (!apply_left_tool(page, cell))
            {
                page.npc_point_x = cell.x;
                page.npc_point_y = cell.y;
            }
            break;
        case 1:
            if (page.ctrl_held())
                cell.stone = !cell.stone;
            cell.preset = false;
            break;
        case 2:
            if (page.selected_brick >= 0 && page.selected_brick < kinds)
            {
                cell.preset = true;
                cell.kind = page.selected_brick;
            }
            else
            {
                cell.preset = false;
                cell.kind = RandomQ::RandomNext(page.map_random_id);
            }
            break;
        default:
            break;
        }
    }

    void key_down(editor_map_page& page, int key) override
    {
        // Board moves are consumed first, and only C or c goes on to change the selected brick.
        if (page.MapMoveCentre(key) || (key != 'C' && key != 'c'))
            return;
        const int kinds = static_cast<int>(page.brick_images.size());
        page.selected_brick = pattern_next_brick(page.selected_brick, kinds);
        // When the new choice is no kind, the preset cells keep their kinds. Otherwise every
        // preset cell takes the new kind.
        if (!pattern_brick_is_kind(page.selected_brick, kinds))
            return;
        for (editor_fake_brick& cell : page.map_cells)
            if (cell.preset)
                cell.kind = page.selected_brick;
    }

    void draw(editor_map_page& page, Kest::Graphics* g) override
    {
        page.draw_page_start(g);
        // For each cell, the preset tint is drawn only under a plain cell. A disabled cell gets a
        // red mark instead of any picture, a stone hides its kind, and the hover mark is drawn
        // last, on top.
        for (int x = 0; x < page.map_width; ++x)
            for (int y = 0; y < page.map_height; ++y)
            {
                const editor_fake_brick* cell = page.cell_at(x, y);
                if (cell == nullptr)
                    continue;
                const auto cx = static_cast<float>(cell->x);
                const auto cy = static_cast<float>(cell->y);
                if (cell->preset && !cell->disabled && !cell->stone)
                    page.draw_cell_mark(g, *cell, 50, 50, 255, 80);
                if (cell->disabled)
                    page.draw_cell_mark(g, *cell, 255, 0, 0, 100);
                else if (cell->stone)
                    page.draw_image(g, page.stone_image, cx, cy, 255, 255, 255, 255);
                else if (cell->kind >= 0 && cell->kind < static_cast<int>(page.brick_images.size()))
                    page.draw_image(g, page.brick_images[static_cast<std::size_t>(cell->kind)], cx, cy, 255, 255, 255,
                                    255, cell->angle);
                if (cell->hover)
                    page.draw_cell_mark(g, *cell, 50, 50, 50, 255, true);
            }
        draw_page_points(page, g);
        // Without a font, the texts, the tool box and the brick choice are not drawn.
        if (page.font() == nullptr)
            return;
        draw_page_texts(page, g, true);
        page.draw_tool_box(g, tool_box_top);
        const int kinds = static_cast<int>(page.brick_images.size());
        if (page.selected_brick >= 0 && page.selected_brick < kinds)
            page.draw_image(g, page.brick_images[static_cast<std::size_t>(page.selected_brick)], 1004.0f, 748.0f, 255,
                            255, 255, 255, 0.0f, 0.5f);
        else
            page.draw_text(g, "Random", 985, 750);
        page.draw_text(g, "C", 985, 738);
    }

private:
    // The frame's angle by orientation mode, except that a kind turned by none of the modes keeps the
    // whole-number part of its start angle.
    static float brick_angle(const editor_map_page& page, int kind)
    {
        const float angle = page.new_brick_angle(kind);
        // A kind without an orientation entry keeps the frame's angle unchanged.
        if (kind < 0 || kind >= static_cast<int>(page.brick_orientation_modes.size()))
            return angle;
        switch (page.brick_orientation_modes[static_cast<std::size_t>(kind)])
        {
        case 1:
        case 2:
        case 3:
        case 5:
            return angle;
        default:
            // For example, a start angle of 37.8 under a mode outside 1, 2, 3 and 5 becomes 37.
            return std::trunc(angle);
        }
    }
};

} // namespace

// Each call gives a new pattern page, owned by the caller through the unique_ptr.
std::unique_ptr<map_page_kind> make_pattern_map_page()
{
    return std::make_unique<pattern_map_page>();
}
