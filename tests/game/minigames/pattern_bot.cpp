/*
 * Plays a pattern board headlessly through the field driver until it is won, spending a fixed
 * budget of simulated frames. The bot first waits for the board to be established with its input
 * gate open. It then repeatedly asks pattern_next_path for a route from a collect brick to a
 * target still wanting one, and drags along it with pointer input. Once no route is left, it keeps
 * stepping until the victory has started and then finished.
 */
#include "tests/game/minigames/pattern_bot.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{

// A cell can be dragged onto or through only if it is neither a hole nor a stone, and its kind is
// 2 or higher, so kinds 0 and 1 never take part.
bool playable(const brick_pattern& cell)
{
    return !cell.hole && !cell.stone && cell.kind >= 2;
}

// A negative target_kind marks a cell that is not a target, so such a cell is never counted as
// satisfied.
bool satisfied(const brick_pattern& cell)
{
    return cell.target_kind >= 0 && cell.kind == cell.target_kind;
}

class bot
{
public:
    bot(FieldDriver& player, game_field_pattern& board, int step_limit)
        : driver(player), field(board), max_steps(step_limit)
    {
    }

    // Each wait draws on the same max_steps budget, so false means the frame budget ran out before
    // the board was ready, won, or finished its victory.
    bool run()
    {
        if (!until([&] { return field.established && field.input_gate_open(); }))
            return false;
        while (!field.victory_started)
        {
            const std::vector<int> way = pattern_next_path(field);
            // A path found by the search always holds at least the brick and the target, so fewer
            // than two cells means it came back empty.
            if (way.size() < 2)
            {
                // Nothing to carry: the board is complete and the victory comes with the next frames.
                if (!step())
                    return false;
                continue;
            }
            drag(way);
        }
        return until([&] { return field.victory_done; });
    }

private:
    // The victory check runs after every frame, so victory_started and victory_done can change
    // between the bot's own checks.
    bool step()
    {
        if (steps >= max_steps)
            return false;
        driver.Step();
        field.check_victory();
        ++steps;
        return true;
    }
    template <typename Done> bool until(Done done)
    {
        while (!done())
            if (!step())
                return false;
        return true;
    }
    // Reports whether no cell has a slide still in progress.
    bool resting()
    {
        return std::none_of(field.cells.begin(), field.cells.end(),
                            [](const brick_pattern& c) { return c.slide > 0.0f; });
    }
    // Cell positions are relative to the board, so the board offset is added and the sum is
    // rounded to whole pixels.
    float screen_x(int index) const
    {
        return std::round(field.cells[static_cast<std::size_t>(index)].x + field.board_x);
    }
    float screen_y(int index) const
    {
        return std::round(field.cells[static_cast<std::size_t>(index)].y + field.board_y);
    }
    void drag(const std::vector<int>& way)
    {
        driver.MoveTo(screen_x(way.front()), screen_y(way.front()));
        driver.Press(screen_x(way.front()), screen_y(way.front()));
        // This small extra move after the press lets the field see pointer motion while the button
        // is held, before the first step of the route.
        driver.MoveTo(screen_x(way.front()) + 2.0f, screen_y(way.front()) + 1.0f);
        for (std::size_t i = 1; i < way.size(); ++i)
        {
            driver.MoveTo(screen_x(way[i]), screen_y(way[i]));
            // Each hop waits until every slide has finished before the next move; if the budget
            // runs out, the bot stops early but still releases.
            if (!until([&] { return resting(); }))
                break;
        }
        driver.Release(screen_x(way.back()), screen_y(way.back()));
        // One more frame lets the field process the release.
        step();
    }

    FieldDriver& driver;
    game_field_pattern& field;
    int max_steps;
    int steps = 0;
};

} // namespace

std::vector<int> pattern_next_path(const game_field_pattern& field)
{
    const auto& cells = field.cells;
    const int count = static_cast<int>(cells.size());
    // Targets are tried in index order, and the first one that can reach a collect brick decides
    // the path; an unreachable target is skipped.
    for (int target = 0; target < count; ++target)
    {
        const brick_pattern& goal = cells[static_cast<std::size_t>(target)];
        if (goal.target_kind < 0 || !playable(goal) || satisfied(goal))
            continue;
        // Breadth first from the target over playable cells, never through a satisfied target.
        std::vector<int> from(static_cast<std::size_t>(count), -2);
        std::deque<int> queue{target};
        // A value of -2 in from marks an unvisited cell, and -1 marks the root, which ends the
        // walk back.
        from[static_cast<std::size_t>(target)] = -1;
        while (!queue.empty())
        {
            const int at = queue.front();
            queue.pop_front();
            const brick_pattern& cell = cells[static_cast<std::size_t>(at)];
            if (at != target && cell.kind == field.collect_kind)
            {
                std::vector<int> way;
                // Following from links back to the root gives the path from brick to target. For
                // example, if the brick 12 was reached from 8 and 8 from target 7, the way is {12,
                // 8, 7}.
                for (int i = at; i >= 0; i = from[static_cast<std::size_t>(i)])
                    way.push_back(i);
                return way;
            }
            for (int next = 0; next < count; ++next)
            {
                const brick_pattern& other = cells[static_cast<std::size_t>(next)];
                // Every cell is tested with neighbours, so each dequeued cell costs one pass over
                // the whole board.
                if (from[static_cast<std::size_t>(next)] != -2 || !playable(other) || satisfied(other) ||
                    !field.neighbours(at, next))
                    continue;
                from[static_cast<std::size_t>(next)] = at;
                queue.push_back(next);
            }
        }
    }
    // No unsatisfied playable target reached a collect brick.
    return {};
}

bool win_pattern(FieldDriver& driver, game_field_pattern& field, int max_steps)
{
    return bot(driver, field, max_steps).run();
}
