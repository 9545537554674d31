#pragma once
// A headless player of the composition field: it waits for the board and the first record's walk-in, then
// fills the cells in index order, each with the piece its target wants, carried there by neighbour exchanges
// along a shortest path over the playable cells (around the cells already filled when it can). Exchanges
// alternate between two clicks and a drag, through the driver's pointer at the cells' centres.

class FieldDriver;
class game_field_composition;

// True once the victory has started (the picture whole, the first record walking out) within max_steps
// updates; false when the steps ran out or the picture cannot be made (a target whose piece is not dealt).
bool win_composition(FieldDriver& driver, game_field_composition& field, int max_steps);
