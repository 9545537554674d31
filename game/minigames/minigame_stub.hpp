#pragma once
// The smallest mode on the mini-game frame, for the frame's tests, benchmarks and the field viewer; the game
// itself never registers it. Its board has the three cell maps, one character at a point (or, with the level
// key root/stub/npc_list non-zero, the record list with idle sounds) and an exit point; it wins when a test
// says so or by the cheat. Its keys: root/stub/gui_npc_x, _y, exit_point_x, _y, exit_point_image, npc_list.
// Any press of a mouse button is the player's first action after a restart.

#include "game/minigames/game_field_minigame.hpp"

class game_field_minigame_stub : public game_field_minigame
{
public:
    static constexpr int stub_class_type = 90;

    game_field_minigame_stub(Kest::app* application, config_handle* level, config_handle* common,
                             bool skip_establishing, field_host* host = nullptr);

    void start_level() override;
    void mouse_down(float x, float y, int button, int clicks) override;

    // Raised by a test: the mode's victory condition holds.
    bool won = false;
    int presses = 0;

protected:
    [[nodiscard]] bool victory_condition() override { return won; }
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;

private:
    [[nodiscard]] static minigame_setup make_setup(config_handle* level);
};
