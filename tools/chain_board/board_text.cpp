/*
 * Turns a chain field into the text described in board_text.hpp. cell_text builds one cell's token
 * from its flags, board_text lays each half row's tokens into fixed-width columns, and chains_text
 * lists the chains held in hint_chains. chains_text prints hint_chains as it stands, so the caller
 * fills it first, as chain_board does with find_possible_chains.
 */
#include "tools/chain_board/board_text.hpp"

namespace chain_board
{

std::string cell_text(game_field_chain& field, int x, int y)
{
    // Cells are stored row by row: cell (3, 2) on a board 10 wide is element 23.
    const brick_cm& cell = (*field.cells)[x + field.width * y];
    // A hole wins over every other flag and gets no suffixes.
    if (cell.disabled != 0)
        return "#";
    std::string text;
    // Kinds from 10 on become letters that wrap every 26: kind 10 is "a", 35 is "z", 36 is "a"
    // again.
    if (cell.stone != 0)
        text = "S";
    else if (cell.kind == 0)
        text = (x == field.exit_x && y == field.exit_y ? "E" : "O") + std::to_string(cell.spec_item);
    else if (cell.kind == 1)
        text = "C" + std::to_string(cell.npc);
    else if (cell.kind >= 2 && cell.kind <= 9)
        text = std::to_string(cell.kind);
    else
        text = std::string(1, static_cast<char>('a' + (cell.kind - 10) % 26));
    if (cell.partly_disabled != 0)
        text += "~";
    if (cell.chain_lock > 0)
        text += "L" + std::to_string(cell.chain_lock);
    // A bonus below 0 means none; bonus 0 still shows as "+0".
    if (cell.bonus >= 0)
        text += "+" + std::to_string(cell.bonus);
    return text;
}

std::string board_text(game_field_chain& field)
{
    std::string text;
    if (field.cells == nullptr)
        return text;
    for (int y = 0; y < field.height; ++y)
    {
        // Odd rows start with cell_width / 2 = 3 spaces.
        std::string line(y % 2 != 0 ? cell_width / 2 : 0, ' ');
        for (int x = 0; x < field.width; ++x)
        {
            std::string token = cell_text(field, x, y);
            // A token is padded to cell_width but always keeps one trailing space, so "E12L3+4" (7
            // characters) takes 8 and shifts the rest of its row.
            token.resize(static_cast<std::size_t>(std::max<int>(cell_width, static_cast<int>(token.size()) + 1)), ' ');
            line += token;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string chains_text(const game_field_chain& field)
{
    if (field.hint_chains.count == 0)
        return "possible chains: none\n";
    std::string text = "possible chains: " + std::to_string(field.hint_chains.count) + "\n";
    int index = 0;
    for (const auto* node = field.hint_chains.head; node != nullptr; node = node->next, ++index)
    {
        text += "chain " + std::to_string(index) + ":";
        // The data holds x and y in turn; an unpaired last value is skipped.
        for (int i = 0; i + 1 < node->value->count; i += 2)
            text += " (" + std::to_string(node->value->data[i]) + "," + std::to_string(node->value->data[i + 1]) + ")";
        text += "\n";
    }
    return text;
}

} // namespace chain_board
