// The composition's map page (class type 10): empty cells and stones of the board, the solved picture
// composed by exchanging pieces in the solve mode, the NPC point and the exit point. Every cell's victory
// piece is saved in the preset map's red byte (piece + 1), so a cell that never had one wants piece 0.
//
// The pieces on the board are only a sample deal by the field's own rule (the field deals its own at every
// start); the deal's surplus cells are marked empty and saved as holes, which the field leaves empty anyway.
// The piece pictures are files prefix + m + ".png" under content/, owned by the page while it is open.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map_values.hpp"
#include "game/editor/editor_pages_local.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <utility>

namespace
{

constexpr const char* section = "root/composition";
using RandomQ::general_random;
using write_log_levels::log_error;

class composition_map_page final : public map_page_kind
{
public:
    bool init(editor_map_page& page) override
    {
        config_handle common;
        config_handle level;
        if (!open_page_files(page, common, level) || !read_page_board(page, common, level, level, section))
            return false;
        read_page_cells(page, common, level);
        load_pieces(page, level);
        deal(page);
        const int n = static_cast<int>(m_pieces.size());
        page.read_cell_map(level.get_string("root/chain_match/preset_map"),
                           [n](editor_fake_brick& cell, std::uint32_t pixel)
                           {
                               const int victory = composition_victory_kind(pixel, n);
                               if (victory >= 0)
                                   cell.victory_kind = victory;
                           });
        read_page_points(page, common, level, section);
        log_page_opened(page, "composition", ", " + std::to_string(n) + " pieces");
        return true;
    }

    void save(editor_map_page& page, map_save_report& report) override
    {
        save_page(page, report, [&](config_handle& level) { save_presets(page, level, report); });
    }

    void mouse_up(editor_map_page& page, int x, int y, int button, int /*clicks*/) override
    {
        editor_fake_brick* under = page_cell_under(page, x, y);
        if (under == nullptr)
            return;
        editor_fake_brick& cell = *under;
        if (button == 1)
        {
            if (page.ctrl_held())
                cell.stone = !cell.stone;
            cell.preset = false;
            return;
        }
        if (button != 0 || apply_left_tool(page, cell))
            return;
        if (!page.puzzle_solve_mode)
        {
            page.npc_point_x = cell.x;
            page.npc_point_y = cell.y;
            return;
        }
        exchange(page, cell);
    }

    void key_down(editor_map_page& page, int key) override
    {
        if (!page.path_mode && page.MapMoveCentre(key))
            return;
        if (key == 'X' || key == 'x')
            page.puzzle_solve_mode = !page.puzzle_solve_mode;
        else if ((key == 'C' || key == 'c') && page.puzzle_solve_mode)
            page.view_solved_combo = !page.view_solved_combo;
    }

    void draw(editor_map_page& page, Kest::Graphics* g) override
    {
        page.draw_page_start(g);
        const int n = static_cast<int>(m_pieces.size());
        for (int x = 0; x < page.map_width; ++x)
            for (int y = 0; y < page.map_height; ++y)
            {
                const editor_fake_brick* cell = page.cell_at(x, y);
                if (cell == nullptr)
                    continue;
                const int shown = page.view_solved_combo ? cell->victory_kind : cell->kind;
                if (!cell->disabled)
                {
                    if (cell->stone)
                        page.draw_image(g, page.stone_image, static_cast<float>(cell->x), static_cast<float>(cell->y),
                                        255, 255, 255, 255);
                    else if (shown >= 0 && shown < n && m_pieces[static_cast<std::size_t>(shown)] != nullptr)
                        draw_piece(g, *m_pieces[static_cast<std::size_t>(shown)], *cell);
                }
                else
                {
                    page.draw_cell_mark(g, *cell, 255, 0, 0, 100);
                }
                if (cell->hover)
                    page.draw_cell_mark(g, *cell, 50, 50, 50, 255, true);
                if (cell->selected)
                    page.draw_cell_mark(g, *cell, 150, 150, 50, 150, true);
            }
        g->SetColor(Kest::Color(255, 255, 255, 255));
        draw_page_points(page, g);
        if (page.font() == nullptr)
            return;
        draw_page_texts(page, g, true);
        g->SetDrawMode(0);
        g->SetColor(Kest::Color(0, 0, 0, 100));
        g->FillRect(412, page.screen_height() - 10, 400, 10);
        page.draw_text(g,
                       !page.puzzle_solve_mode  ? "X - switch ON puzzle solve mode"
                       : page.view_solved_combo ? "X - switch OFF puzzle solve mode, C - view solved combo(ON)"
                                                : "X - switch OFF puzzle solve mode, C - view solved combo(OFF)",
                       414, page.screen_height() - 1);
    }

    void free(editor_map_page& /*page*/) override { m_pieces.clear(); }

    [[nodiscard]] int piece_count() const { return static_cast<int>(m_pieces.size()); }

private:
    static void save_presets(editor_map_page& page, const config_handle& level, map_save_report& report)
    {
        // A victory piece whose red byte does not fit would be saved as another piece: the map keeps its old
        // picture instead.
        std::uint32_t pixel = 0;
        const auto refused =
            std::find_if(page.map_cells.begin(), page.map_cells.end(),
                         [&](const editor_fake_brick& c) { return !composition_preset_pixel(c.victory_kind, pixel); });
        if (refused != page.map_cells.end())
            report.add("root/chain_match/preset_map: победная часть " + std::to_string(refused->victory_kind) +
                       " не помещается в красный байт (до 254), карта не записана");
        else
            page.write_map(
                level, "root/chain_match/preset_map",
                [](const editor_fake_brick& cell)
                {
                    std::uint32_t value = 0;
                    return composition_preset_pixel(cell.victory_kind, value) ? value : 0u;
                },
                report);
    }

    void load_pieces(editor_map_page& page, const config_handle& level)
    {
        const int wanted = game_field_composition::wanted_pieces(level);
        const std::string prefix = level.get_text("root/composition/puzzle_piece_prefix");
        const bool allowed = game_field_composition::piece_prefix_allowed(prefix);
        if (wanted > 0 && !allowed)
        {
            write_log(log_error, "Level editor: puzzle piece prefix \"" + prefix + "\" is not inside content/\r\n");
            page.editor().ShowMessage("Puzzle piece prefix \"" + prefix +
                                      "\" is not a relative path inside content/: no pieces");
        }
        for (int m = 0; m < wanted; ++m)
        {
            std::unique_ptr<Kest::DDImage> piece;
            if (allowed)
                piece = page.load_display_image(prefix + std::to_string(m) + ".png");
            if (piece == nullptr && allowed)
                page.editor().ShowMessage("Can't load puzzle image " + std::to_string(m) +
                                          " in Editor_t::CompositionMapInit");
            m_pieces.push_back(std::move(piece));
        }
    }

    // The field's deal with empty cells for holes: the surplus of playable cells is marked empty.
    void deal(editor_map_page& page) const
    {
        const int n = static_cast<int>(m_pieces.size());
        std::vector<bool> playable(page.map_cells.size());
        for (std::size_t i = 0; i < page.map_cells.size(); ++i)
            playable[i] = !page.map_cells[i].disabled && !page.map_cells[i].stone;
        const std::vector<int> dealt =
            game_field_composition::deal(playable, n, RandomQ::RandomInt(general_random, 1, n - 1));
        for (std::size_t i = 0; i < page.map_cells.size(); ++i)
        {
            if (dealt[i] >= 0)
                page.map_cells[i].kind = dealt[i];
            else if (playable[i])
                page.map_cells[i].disabled = true;
        }
    }

    // Solve mode: a click selects a cell, a click on it again drops the selection, a click on another cell
    // exchanges the two whole (each keeps its own centre) and both then want the piece they show.
    static void exchange(editor_map_page& page, editor_fake_brick& cell)
    {
        if (cell.disabled || cell.stone)
            return;
        if (cell.selected)
        {
            cell.selected = false;
            return;
        }
        const auto other = std::find_if(page.map_cells.begin(), page.map_cells.end(),
                                        [](const editor_fake_brick& c) { return c.selected; });
        if (other == page.map_cells.end())
        {
            cell.selected = true;
            return;
        }
        std::swap(cell.x, other->x);
        std::swap(cell.y, other->y);
        std::swap(cell, *other);
        for (editor_fake_brick* c : {&cell, &*other})
        {
            c->selected = false;
            c->victory_kind = c->kind;
        }
    }

    static void draw_piece(Kest::Graphics* g, Kest::DDImage& piece, const editor_fake_brick& cell)
    {
        g->SetDrawMode(0);
        g->SetColor(Kest::Color(255, 255, 255, 255));
        Transform2D transform;
        if (cell.angle != 0.0f)
            transform.RotateDeg(cell.angle);
        g->DrawImageTransformFloatSub(&piece, transform, piece.GetCelRect(0), static_cast<float>(cell.x),
                                      static_cast<float>(cell.y));
    }

    std::vector<std::unique_ptr<Kest::DDImage>> m_pieces; // index = piece; an entry may be null
};

} // namespace

std::unique_ptr<map_page_kind> make_composition_map_page()
{
    return std::make_unique<composition_map_page>();
}
