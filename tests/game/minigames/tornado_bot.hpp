#pragma once
// A headless player of the tornado field: each update it clicks on the first tornado left (once the board is
// in place) and runs the victory check, as the game screen does every frame.

class FieldDriver;
class game_field_tornado;

// Plays until the level is won (the victory screen shows); false when max_steps updates pass first.
bool win_tornado(FieldDriver& driver, game_field_tornado& field, int max_steps);
