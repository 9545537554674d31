// The turn catch's map page (class type 11): which cells are outside the playing area (a playing cell next
// to one is where the creature escapes) and which hold stones. partly_disabled means nothing to the field;
// the page keeps it from the brick map and writes it back.

#include "game/editor/editor_pages_local.hpp"
#include "game/shell/config_handle.hpp"

namespace
{

class turn_catch_map_page final : public map_page_kind
{
public:
    bool init(editor_map_page& page) override
    {
        config_handle common;
        config_handle level;
        if (!open_page_files(page, common, level) || !read_page_board(page, common, level, common, "root/chain_match"))
            return false;
        read_page_cells(page, common, level);
        log_page_opened(page, "turn-catch");
        return true;
    }

    void save(editor_map_page& page, map_save_report& report) override { save_page(page, report, nullptr); }

    void mouse_up(editor_map_page& page, int x, int y, int button, int /*clicks*/) override
    {
        editor_fake_brick* under = page_cell_under(page, x, y);
        if (under == nullptr)
            return;
        editor_fake_brick& cell = *under;
        if (button == 0 && page.alt_held())
        {
            cell.disabled = !cell.disabled;
        }
        else if (button == 1)
        {
            if (page.ctrl_held())
                cell.stone = !cell.stone;
            cell.preset = false;
        }
    }

    void key_down(editor_map_page& page, int key) override
    {
        if (!page.path_mode)
            page.MapMoveCentre(key);
    }

    void draw(editor_map_page& page, Kest::Graphics* g) override
    {
        page.draw_page_start(g);
        for (int x = 0; x < page.map_width; ++x)
            for (int y = 0; y < page.map_height; ++y)
            {
                const editor_fake_brick* cell = page.cell_at(x, y);
                if (cell == nullptr)
                    continue;
                if (cell->disabled && page.cell_image != nullptr)
                    page.draw_cell_mark(g, *cell, 255, 0, 0, 100);
                else if (cell->stone)
                    page.draw_image(g, page.stone_image, static_cast<float>(cell->x), static_cast<float>(cell->y), 255,
                                    255, 255, 255);
                if (cell->hover)
                    page.draw_cell_mark(g, *cell, 50, 50, 50, 255, true);
            }
        draw_page_texts(page, g, false);
    }
};

} // namespace

std::unique_ptr<map_page_kind> make_turn_catch_map_page()
{
    return std::make_unique<turn_catch_map_page>();
}
