#pragma once
// A headless player of the rolling-bricks mode: whenever the station's brick is ready it clicks at the path's
// end point. The shipped levels end their path in open space pointing at the station, so every shot travels
// along the path's last stretch and is inserted in front of the chain; with the station offering the front
// brick's kind, every second or third shot clears the front run.

#include "game/minigames/game_field_kibu.hpp"
#include "tests/game/chain/chain_driver.hpp"

// Plays until the victory screen's stage is reached (the win recorded); false when max_steps updates (one
// clock unit each) pass first. The frame's victory check runs after every update, as the game screen does.
bool win_kibu(FieldDriver& driver, game_field_kibu& field, int max_steps);

// The screen point of the path's end, pixels.
void kibu_path_end(const game_field_kibu& field, float& x, float& y);
