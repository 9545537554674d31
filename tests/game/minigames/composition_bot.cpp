/*
 * Implements the bot from the header with a breadth-first search and one step budget shared by
 * every wait. Each pass waits for all slides to end, picks the first playable cell whose piece
 * differs from its target, finds the first later cell holding the wanted piece and swaps that
 * piece along a path one neighbour at a time, waiting again after each swap. The goal is
 * recomputed from cell 0 on each pass, so a filled cell that a detour disturbs is filled again
 * later.
 */
#include "tests/game/minigames/composition_bot.hpp"

#include "game/minigames/game_field_composition.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace
{

// Empty and stone cells take no piece and are never used for exchanges.
bool playable(const brick_composition& c)
{
    return !c.empty && !c.stone;
}

// Cells from `from` to `to` over playable cells that are not blocked, neighbour to neighbour; empty when
// there is no way.
std::vector<int> shortest_path(const game_field_composition& field, int from, int to, const std::vector<char>& blocked)
{
    const int count = field.cell_count();
    // -2 marks a cell not yet reached, and -1 marks the start, which ends the walk back.
    std::vector<int> previous(static_cast<std::size_t>(count), -2);
    std::deque<int> open = {from};
    previous[static_cast<std::size_t>(from)] = -1;
    while (!open.empty())
    {
        const int at = open.front();
        open.pop_front();
        // Stopping at the target is enough, because breadth-first order reaches it first along a
        // shortest path.
        if (at == to)
            break;
        // Every cell is tested against the current one with are_neighbours, so each step is linear
        // in the cell count.
        for (int next = 0; next < count; ++next)
        {
            const auto n = static_cast<std::size_t>(next);
            // The start is never checked against blocked; the caller passes a source after the
            // goal, and only cells before the goal are blocked.
            if (previous[n] != -2 || blocked[n] != 0 || !playable(field.cells[n]) || !field.are_neighbours(at, next))
                continue;
            previous[n] = at;
            open.push_back(next);
        }
    }
    std::vector<int> path;
    if (previous[static_cast<std::size_t>(to)] == -2)
        return path;
    // The path is built from the target back to the start, then reversed. When from equals to, it
    // holds one cell and yields no exchange.
    for (int at = to; at != -1; at = previous[static_cast<std::size_t>(at)])
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

bool win_composition(FieldDriver& driver, game_field_composition& field, int max_steps)
{
    // Every single Step in any wait draws from this budget, so max_steps caps the whole game, not
    // each wait.
    int budget = max_steps;
    const auto wait = [&](const std::function<bool()>& done)
    {
        while (!done())
        {
            if (budget-- <= 0)
                return false;
            driver.Step();
            // Victory is checked after every step because it starts from check_victory, not from
            // Step.
            field.check_victory();
        }
        return true;
    };
    const auto at_rest = [&]
    {
        return std::none_of(field.cells.begin(), field.cells.end(),
                            [](const brick_composition& c) { return c.sliding(); });
    };
    // No piece can be touched before the board is established and the first record has finished
    // its walk.
    if (!wait([&] { return field.established && field.lead_finished_paths(); }))
        return false;

    int moves = 0;
    const auto exchange = [&](int a, int b)
    {
        const brick_composition& from = field.cells[static_cast<std::size_t>(a)];
        const brick_composition& to = field.cells[static_cast<std::size_t>(b)];
        driver.MoveTo(from.x, from.y);
        driver.Press(from.x, from.y);
        // The first exchange uses two clicks and later ones alternate with drags, so both input
        // paths are exercised.
        if (moves++ % 2 == 0)
        {
            driver.Release(from.x, from.y);
            driver.MoveTo(to.x, to.y);
            driver.Press(to.x, to.y);
            driver.Release(to.x, to.y);
        }
        else
        {
            // A drag starts with a small move inside the first cell.
            driver.MoveTo(from.x + 2.0f, from.y);
            driver.MoveTo(to.x, to.y);
            driver.Release(to.x, to.y);
        }
        // A sliding piece refuses exchanges, so the next exchange waits until every slide has
        // ended.
        return wait(at_rest);
    };

    while (!field.picture_whole())
    {
        if (!wait(at_rest))
            return false;
        const int count = field.cell_count();
        int goal = -1;
        // The first playable cell by index that is out of place is the goal, so the cells before
        // it already hold their targets.
        for (int i = 0; i < count && goal < 0; ++i)
        {
            const brick_composition& c = field.cells[static_cast<std::size_t>(i)];
            if (playable(c) && c.piece != c.target)
                goal = i;
        }
        const int wanted = field.cells[static_cast<std::size_t>(goal)].target;
        int source = -1;
        // The search starts after the goal, since every earlier cell already holds its own target
        // piece.
        for (int i = goal + 1; i < count && source < 0; ++i)
            if (playable(field.cells[static_cast<std::size_t>(i)]) &&
                field.cells[static_cast<std::size_t>(i)].piece == wanted)
                source = i;
        // A goal without a target (wanted -1), or with no later cell holding the wanted piece,
        // cannot be completed.
        if (wanted < 0 || source < 0)
            return false;
        // The filled cells before the goal stay where they are when there is a way around them.
        std::vector<char> blocked(static_cast<std::size_t>(count), 0);
        for (int i = 0; i < goal; ++i)
            blocked[static_cast<std::size_t>(i)] = 1;
        std::vector<int> path = shortest_path(field, source, goal, blocked);
        if (path.empty())
            path = shortest_path(field, source, goal, std::vector<char>(static_cast<std::size_t>(count), 0));
        if (path.empty())
            return false;
        // Each swap moves the carried piece one cell along the path and shifts the piece it meets
        // one cell back.
        for (std::size_t k = 0; k + 1 < path.size(); ++k)
            if (!exchange(path[k], path[k + 1]))
                return false;
    }
    return wait([&] { return field.victory_started; });
}
