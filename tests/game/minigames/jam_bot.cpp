/*
 * Plays the log jam headlessly, either by searching for a plan and dragging logs with pointer
 * events, or by pressing the hint until the way clears. plan_jam copies the board with every log's
 * cells cleared and hands that grid plus a list of log placements to jam_grid::solve. win_jam
 * replays each planned move as hover, press, three moves and release, then waits in settle for the
 * glide to end. finish then runs updates until the win completes. A single steps counter, passed
 * by reference into both helpers, bounds the updates of the whole run.
 */
#include "tests/game/minigames/jam_bot.hpp"

#include <cmath>

namespace
{

// Gliding is sampled before each update, so this returns true only after an update that began with
// no log gliding. It returns false once steps reaches max_steps.
bool settle(FieldDriver& driver, game_field_jam& field, int& steps, int max_steps)
{
    // The glide ends, then one more update for the victory test.
    while (steps < max_steps)
    {
        bool gliding = false;
        for (const wooden_log& log : field.logs)
            gliding = gliding || log.slide_offset != 0.0f;
        driver.Step();
        field.check_victory();
        ++steps;
        if (!gliding)
            return true;
    }
    return false;
}

// Returns victory_done even when the budget was already spent on entry and no update ran.
bool finish(FieldDriver& driver, game_field_jam& field, int& steps, int max_steps)
{
    while (steps < max_steps && !field.victory_done)
    {
        driver.Step();
        field.check_victory();
        ++steps;
    }
    return field.victory_done;
}

} // namespace

std::vector<jam_move> plan_jam(game_field_jam& field, bool& found, int max_layouts)
{
    // Logs are cleared from the grid by marking their cells 0, so solve sees only free board cells
    // plus the layout. A log of unknown kind counts as one cell long.
    jam_grid::grid bare = field.board_cells;
    std::vector<jam_grid::placed_log> layout;
    for (const wooden_log& log : field.logs)
    {
        const wooden_log_info* kind = field.kind_of(log);
        layout.push_back({log.cell_x, log.cell_y, log.angle_num, kind != nullptr ? kind->length : 1});
        jam_grid::mark(bare, log.cell_x, log.cell_y, log.angle_num, layout.back().length, 0);
    }
    const auto moves = jam_grid::solve(bare, layout, field.target_cells, max_layouts);
    // found separates "no plan within max_layouts" from an empty plan, which means the way is
    // already clear.
    found = moves.has_value();
    std::vector<jam_move> plan;
    if (moves)
        for (const jam_grid::move& m : *moves)
            plan.push_back({m.log, m.x, m.y});
    return plan;
}

bool win_jam(FieldDriver& driver, game_field_jam& field, int max_steps)
{
    bool found = false;
    const std::vector<jam_move> moves = plan_jam(field, found);
    if (!found)
        return false;
    int steps = 0;
    for (const jam_move& move : moves)
    {
        wooden_log& log = field.logs[static_cast<std::size_t>(move.log)];
        const wooden_log_info* kind = field.kind_of(log);
        // Along the log from its first cell to its last on the board: the first point that hovers this log.
        std::vector<std::pair<float, float>> points;
        int x = log.cell_x;
        int y = log.cell_y;
        // With no kind there are no points, so nothing is hovered and the run fails.
        for (int i = 0; kind != nullptr && i < kind->length; ++i)
        {
            if (i > 0 && !field.neighbour_cell(game_field_jam::forward_direction(log.angle_num), x, y, x, y))
                break;
            points.emplace_back(field.cell_centre_x(x, y), field.cell_centre_y(y));
        }
        // The log's middle first.
        if (points.size() > 1)
            points.insert(points.begin(), {(points.front().first + points.back().first) / 2.0f,
                                           (points.front().second + points.back().second) / 2.0f});
        bool hovered = false;
        std::pair<float, float> at{};
        for (const auto& p : points)
        {
            driver.MoveTo(p.first + 0.5f, p.second + 0.5f);
            if (log.highlighted)
            {
                hovered = true;
                at = p;
                break;
            }
        }
        if (!hovered)
            return false;
        // The pointer moves by the same offset as the log's first cell, starting from whichever
        // point hovered it.
        const float dx = field.cell_centre_x(move.cell_x, move.cell_y) - field.cell_centre_x(log.cell_x, log.cell_y);
        const float dy = field.cell_centre_y(move.cell_y) - field.cell_centre_y(log.cell_y);
        driver.Press(at.first + 0.5f, at.second + 0.5f);
        // The first move is 3 pixels along the larger axis. For example, dy = -104 gives t ≈
        // 0.029, or about -3 pixels. When the log stays on its cell, t is 0.
        const float first =
            std::max(std::abs(dx), std::abs(dy)) > 0.0f ? 3.0f / std::max(std::abs(dx), std::abs(dy)) : 0.0f;
        for (const float t : {first, 0.5f, 1.0f})
        {
            driver.MoveTo(at.first + dx * t + 0.5f, at.second + dy * t + 0.5f);
            driver.Step();
            ++steps;
        }
        driver.Release(at.first + dx + 0.5f, at.second + dy + 0.5f);
        if (!settle(driver, field, steps, max_steps))
            return false;
        // The log must end on the planned cell, or the rest of the plan no longer matches the
        // board.
        if (field.logs[static_cast<std::size_t>(move.log)].cell_x != move.cell_x ||
            field.logs[static_cast<std::size_t>(move.log)].cell_y != move.cell_y)
            return false;
    }
    return finish(driver, field, steps, max_steps);
}

bool win_jam_by_hints(FieldDriver& driver, game_field_jam& field, int max_steps)
{
    int steps = 0;
    // Erases logs through the hint until the victory starts, then finish spends the remaining
    // budget waiting for it to complete.
    while (steps < max_steps && !field.victory_started)
    {
        if (!field.logs.empty())
            field.show_hint(0);
        driver.Step();
        field.check_victory();
        ++steps;
    }
    return finish(driver, field, steps, max_steps);
}
