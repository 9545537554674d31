#pragma once
// A headless player of the pattern board: it waits for the input gate, then, target by target, finds the
// nearest collect brick by a breadth-first search over neighbouring playable cells (never through a target
// already holding its brick) and drags it there along that path with real pointer input, one neighbour at a
// time, waiting for each slide; then it steps the field through its victory.

#include "game/minigames/game_field_pattern.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <vector>

// The cell indices from a collect brick to an unsatisfied target (both ends included); empty when no target
// wants a brick or none can reach one.
[[nodiscard]] std::vector<int> pattern_next_path(const game_field_pattern& field);

// True once the level is won (the victory screen shown) within max_steps updates.
bool win_pattern(FieldDriver& driver, game_field_pattern& field, int max_steps);
