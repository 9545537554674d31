#pragma once
// The chain board as text, for the chain_board tool and for anyone reading a board in a terminal: one line
// per half row, odd rows shifted half a cell right as on screen, each cell a fixed-width token:
//
//   2 .. 9, a ..   a brick of that kind (kinds above 9 as letters)     #   no cell (a hole)
//   ~              appended: partly disabled                           S   a stone
//   L<n>           appended: n locks                                   +<b> appended: carries bonus b
//   E<k>           the exit (object kind k)                            O<k> special object of kind k
//   C<i>           a character of kind i
//
// and the possible chains the path search finds, as cell lists.

#include "game/chain/game_field_chain.hpp"

#include <string>

namespace chain_board
{

// Characters per cell in a row; odd rows start half of it further right.
inline constexpr int cell_width = 6;

[[nodiscard]] std::string cell_text(game_field_chain& field, int x, int y);
[[nodiscard]] std::string board_text(game_field_chain& field);
// "possible chains: none" or one line per chain: "chain 0: (x,y) (x,y) ...".
[[nodiscard]] std::string chains_text(const game_field_chain& field);

} // namespace chain_board
