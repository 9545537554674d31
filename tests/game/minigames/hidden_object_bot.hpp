#pragma once
// A headless player of the hidden-object scene: once the first character has walked its paths it clicks the
// centre of the first object not yet found, one click an update, and lets the victory run to its end. The
// shipped scenes put an opaque pixel at every object's centre.

#include "game/minigames/game_field_hidden_object.hpp"
#include "tests/game/chain/chain_driver.hpp"

// True once the level is won (the victory window shown) within max_steps updates.
bool win_hidden_object(FieldDriver& driver, game_field_hidden_object& field, int max_steps);
