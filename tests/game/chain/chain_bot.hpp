#pragma once
// A headless player of the chain levels, which drags only what a player could drag: at each rest it looks at
// the first brick (or stone) ahead of the hero on its path and drags the longest chain of like bricks through
// it; when there is none, a chain next to it (which breaks a stone or deals the cell's neighbours anew), and
// failing that the board's own hint. Dialogs are read and closed as they come.

#include "tests/game/chain/chain_driver.hpp"

#include <string>
#include <vector>

// Plays until the victory screen (group 7, or 21 after the last chain level) shows; false when max_steps
// cycles (updates of one clock unit) pass first. chains and steps, when given, receive the chains dragged and
// the cycles played.
bool win_chain(ChainDriver& driver, game_field_chain& chain, int max_steps, int* chains = nullptr,
               int* steps = nullptr);

// The driver registers pictures without their animations; a character's special animation holds the board
// until its picture has played once, so each gets the mode and speed the game's resource list (the text of
// "resources.xml") gives it. A picture the list leaves without an animation is a test failure.
void play_special_animations_as_shipped(game_field_chain& chain, const std::string& resources);
