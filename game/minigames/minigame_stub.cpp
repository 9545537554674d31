/*
 * Builds the stub's setup before the base constructor runs, and finishes construction only when
 * both configs are given. Starting a level holds the clock; once the board is established, a press
 * releases the hold. The board draws only the exit picture.
 */
#include "game/minigames/minigame_stub.hpp"

#include "game/shell/config_handle.hpp"

minigame_setup game_field_minigame_stub::make_setup(config_handle* level)
{
    minigame_setup setup;
    setup.class_type = stub_class_type;
    setup.mode = "stub";
    setup.board = true;
    setup.centre = true;
    setup.brick_map = true;
    setup.stone_map = true;
    setup.preset_map = true;
    // A missing level config and a zero key both give the single character at a point, with no
    // idle sounds.
    const bool list = level != nullptr && level->get_int("root/stub/npc_list") != 0;
    setup.start = list ? minigame_setup::npc_start::list : minigame_setup::npc_start::point;
    setup.exit = minigame_setup::exit_place::point;
    setup.idle_sounds = list;
    setup.moves_enviro_particles = true;
    return setup;
}

game_field_minigame_stub::game_field_minigame_stub(Kest::app* application, config_handle* level, config_handle* common,
                                                   bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(level), host)
{
    // Without either config, construction stops after the base part and the level is never read.
    if (level == nullptr || common == nullptr)
        return;
    finish_construction(*level, *common);
}

void game_field_minigame_stub::start_level()
{
    raise_clock_hold();
    m_stats_start_time = host().now();
}

void game_field_minigame_stub::mouse_down(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/)
{
    ++presses;
    if (established)
        lower_clock_hold();
}

void game_field_minigame_stub::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_exit_image(g, f);
}
