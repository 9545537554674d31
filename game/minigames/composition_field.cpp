// Construction, the deal and the teardown of the composition field. The piece
// pictures are files named by the level, read outside the resource list and owned by the field; their
// prefix must name a place inside content/, so a level cannot make the game read files elsewhere.

#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace
{

using RandomQ::general_random;
using write_log_levels::log_error;

} // namespace

minigame_setup game_field_composition::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "composition";
    setup.hint_button = hint_button;
    setup.board = true;
    setup.centre = true;
    setup.kern_folder = "root/composition";
    setup.kern_from_level = true;
    setup.brick_map = true;
    setup.stone_map = true;
    setup.preset_map = true;
    setup.start = minigame_setup::npc_start::list;
    setup.exit = minigame_setup::exit_place::point;
    setup.lightmap_less_add_angle = true;
    setup.record_paths = true;
    setup.exit_spline_key = "root/composition/gui_npc_exit_spline";
    return setup;
}

game_field_composition::game_field_composition(Kest::app* application, config_handle* level, config_handle* common,
                                               bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host),
      exchanger(*this, hex_exchange::neighbour_distance(step_x, step_y))
{
    // Without both configs the field keeps no cells, pictures or effects and finish_construction
    // is never called.
    if (level == nullptr || common == nullptr)
        return;
    read_pieces(*level);
    // Cells are stored row by row, so cell (x, y) has index y * width + x; play code turns a
    // hovered index back with % and / width.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            brick_composition c;
            c.x = cell_centre_x(x, y);
            c.y = cell_centre_y(y);
            // The drawn position starts at the rest position; exchanges move it later.
            c.drawn_x = c.x;
            c.drawn_y = c.y;
            cells.push_back(c);
        }
    exchange_speed = common->get_float("root/pattern/brick_exchange_speed");

    stone_image = find_image(common->get_string("root/chain_match/bricks/stone_image"), "stone_image");
    under_image = find_image(common->get_string("root/chain_match/bricks/under_image"), "brick_under_image");
    // The pick mask comes from the under picture and is what the exchanger tests the pointer
    // against.
    hit_mask = hex_pick_mask::from_image(under_image);
    marker_image = find_image(common->get_string("root/chain_match/autohint_image"), "autohint_image");

    for (minigame_npc& npc : npcs)
    {
        // Each NPC faces a random angle and its target equals it, so none turns at the start.
        npc.angle = RandomQ::RandomFloat(general_random, 0.0f, 360.0f);
        npc.target_angle = npc.angle;
    }
    // The victory effect is looked up only when the key gives a non-empty name; otherwise
    // on_victory_start launches nothing.
    if (const char* effect = common->get_string("root/composition/victory_ps"); effect != nullptr && effect[0] != 0)
        victory_effect = this->host().find_particle_collection(effect);
    hint_speed = common->get_float("root/composition/hint_perc_speed");
    hint_pause = common->get_float("root/composition/hint_show_pause");
    // Runs after the pieces, cells and pictures exist, since it is the last step of construction.
    finish_construction(*level, *common);
}

void game_field_composition::read_pieces(config_handle& level)
{
    pieces_wanted = wanted_pieces(level);
    const char* named = level.get_string("root/composition/puzzle_piece_prefix");
    const std::string prefix = named != nullptr ? named : "";
    // A refused prefix still leaves pieces_wanted null pictures, so piece indices stay in range
    // and each draws as nothing.
    if (pieces_wanted > 0 && !piece_prefix_allowed(prefix))
    {
        write_log(log_error, "Puzzle piece prefix \"" + prefix +
                                 "\" is not a relative path inside content/: no pieces in game_field_composition\r\n");
        piece_images.resize(static_cast<std::size_t>(pieces_wanted));
        return;
    }
    for (int m = 0; m < pieces_wanted; ++m)
    {
        // Files are the prefix, the index and .png: prefix content/p with 3 pieces reads
        // content/p0.png, content/p1.png and content/p2.png.
        std::unique_ptr<Kest::DDImage> image = host().load_display_image(prefix + std::to_string(m) + ".png");
        if (image == nullptr)
            write_log(log_error, "Can't load puzzle image " + std::to_string(m) + " in game_field_composition \r\n");
        // A failed load is still pushed as null, so picture m always belongs to piece m.
        piece_images.push_back(std::move(image));
    }
}

int game_field_composition::wanted_pieces(const config_handle& level)
{
    return level.get_count("root/composition/puzzle_pieces_qty", max_pieces);
}

// Hands pieces out in turn to playable cells in index order, starting at first and wrapping at
// pieces; once pieces cells are dealt the rest stay -1. Example: playable {yes, no, yes, yes},
// pieces 3, first 1 gives {1, -1, 2, 0}.
std::vector<int> game_field_composition::deal(const std::vector<bool>& playable, int pieces, int first)
{
    std::vector<int> dealt(playable.size(), -1);
    int s = first;
    int k = 0;
    for (std::size_t i = 0; i < playable.size() && k < pieces; ++i)
    {
        if (!playable[i])
            continue;
        dealt[i] = s;
        s = s + 1 >= pieces ? 0 : s + 1;
        ++k;
    }
    return dealt;
}

bool game_field_composition::piece_prefix_allowed(std::string_view prefix)
{
    // The prefix must begin with exactly content/; content alone or a differently cased name is
    // refused.
    if (prefix.substr(0, 8) != "content/")
        return false;
    std::size_t start = 0;
    // Splits on both slash kinds and refuses any part that is exactly "..": content/a/../b fails,
    // while content/..x passes because its part is "..x".
    while (start <= prefix.size())
    {
        const std::size_t end = prefix.find_first_of("/\\", start);
        const std::string_view part = prefix.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

game_field_composition::~game_field_composition()
{
    // Resource entries are released here; the piece pictures are owned through their vector.
    release_image(stone_image);
    release_image(under_image);
    release_image(marker_image);
    // The piece pictures go with their vector; the frame gives back the rest.
}

void game_field_composition::start_level()
{
    // A level restarted after victory began is left as it stands.
    if (victory_started)
        return;
    const int n = static_cast<int>(piece_images.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        brick_composition& c = cells[i];
        c.piece = 0;
        c.hovered = c.stone = c.selected = c.pressed = false;
        // Openness, stone and preset target come from the level maps; a preset outside the loaded
        // pictures leaves the cell with no target (-1).
        c.empty = cell_open[i] == 0;
        c.stone = cell_stone[i] != 0;
        c.slide = c.slide_dx = c.slide_dy = 0.0f;
        c.drawn_x = c.x;
        c.drawn_y = c.y;
        c.target = cell_preset[i] >= 0 && cell_preset[i] < n ? cell_preset[i] : -1;
    }
    // With s0 from 1 on and targets in index order no piece starts in place.
    std::vector<bool> playable(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        playable[i] = !cells[i].empty && !cells[i].stone;
    // The random first piece lies in 1..n-1: with n 4 and first 2, playable cells get 2, 3, 0, 1.
    const std::vector<int> dealt = deal(playable, n, RandomQ::RandomInt(general_random, 1, n - 1));
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        // Playable cells past the number of pieces become empty, e.g. 6 playable cells and 4
        // pieces empty the last 2.
        if (dealt[i] >= 0)
            cells[i].piece = dealt[i];
        else if (playable[i])
            cells[i].empty = true;
    }
    reset_npc_records();
    reset_score_and_clock();
    m_stats_start_time = host().now();
    // The hold raised here is lowered by pieces_exchanged at the player's first exchange.
    raise_clock_hold();
}

void game_field_composition::apply_solved_state()
{
    if (victory_started)
        return;
    if (minigame_npc* npc = lead_npc())
    {
        // The solved state puts the lead NPC at the exit with no walk left.
        npc->x = exit_x;
        npc->y = exit_y;
        npc->walk_x = 0;
        npc->walk_y = 0;
    }
}

// param_0 names the NPC and (param_1, param_2) the point; it is near within step_y, e.g. dx 3 and
// dy 4 give distance 5.
bool game_field_composition::dialog_rule_near(const dialog_acti_info& rule)
{
    const minigame_npc* npc = find_npc(rule.param_0);
    if (npc == nullptr)
        return false;
    const float dx = npc->drawn_x() - static_cast<float>(rule.param_1);
    const float dy = npc->drawn_y() - static_cast<float>(rule.param_2);
    return std::sqrt(dx * dx + dy * dy) < step_y;
}

void game_field_composition::update_tutorials()
{
    // The piece tutorial waits until pieces can be touched; the base's rule may show later events meanwhile.
    const bool hold = !npcs.empty() && !lead_finished_paths() && gated_tutorial < m_tutor_events.size() &&
                      m_tutor_events[gated_tutorial].auto_activate;
    if (hold)
        m_tutor_events[gated_tutorial].auto_activate = false;
    game_field_minigame::update_tutorials();
    // The flag is restored after the base call, so the gated event auto-activates once the lead
    // NPC has finished its paths.
    if (hold)
        m_tutor_events[gated_tutorial].auto_activate = true;
}
