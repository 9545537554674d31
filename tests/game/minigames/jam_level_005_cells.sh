# Sourced by the checks that click level_005's board (in play and on the editor's jam page, which lay it out
# alike): screen pixels of the centre of cell (x, y), columns of 96 from 104 (odd half rows 48 further right),
# half rows of 28 from 174.
cell_x() { echo $((104 + 96 * $1 + ($2 % 2) * 48)); }
cell_y() { echo $((174 + 28 * $1)); }
