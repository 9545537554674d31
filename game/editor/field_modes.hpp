#pragma once
// The level modes the game ships, registered with the field factory at the program's entry. Every level class
// type without a mode of its own plays on the base field; the game screen's jump-out messages are the field
// layer's manager, and developer mode (root/cheats of content/game.xml) makes the level editor. The game and
// the tools that start it headless register the same set through this one call.

void register_shipped_field_modes();
