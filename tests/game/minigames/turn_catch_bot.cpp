#include "tests/game/minigames/turn_catch_bot.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <limits>
#include <memory>

namespace turn_catch_bot
{

void cycle(FieldDriver& driver, game_field_turn_catch& field)
{
    driver.Step(1);
    // A small picture: the draw's state changes happen, the blits are clipped away.
    static const std::unique_ptr<Kest::MemoryImage> canvas = []
    {
        auto image = std::make_unique<Kest::MemoryImage>(nullptr);
        image->Create(8, 8);
        return image;
    }();
    Kest::Graphics g(canvas.get());
    field.draw(&g);
    field.check_victory();
}

bool next_step(game_field_turn_catch& field, int x, int y, int& nx, int& ny)
{
    field.find_escape_paths(x, y);
    const std::vector<int>* path = field.shortest_escape_path();
    if (path == nullptr)
        return false;
    nx = x;
    ny = y;
    if (path->size() >= 2)
    {
        nx = (*path)[path->size() - 2];
        ny = (*path)[path->size() - 1];
    }
    return true;
}

namespace
{

// How well the board holds the creature at (x, y) after its next step: very high when it has no way out,
// very low when that step reaches the rim, else its shortest way out after the step, less a little for each
// way it has.
long long hold_after_answer(game_field_turn_catch& field, int x, int y)
{
    int nx = 0;
    int ny = 0;
    if (!next_step(field, x, y, nx, ny))
        return std::numeric_limits<long long>::max();
    if (field.cell(nx, ny).edge != 0)
        return std::numeric_limits<long long>::min() / 2;
    field.find_escape_paths(nx, ny);
    const std::vector<int>* path = field.shortest_escape_path();
    if (path == nullptr)
        return std::numeric_limits<long long>::max() / 2;
    return static_cast<long long>(path->size()) * 1000 - static_cast<long long>(field.escape_paths.size());
}

} // namespace

bool choose_obstacle(game_field_turn_catch& field, int& x, int& y)
{
    // Only cells on the creature's present ways out can change its answer.
    field.find_escape_paths(field.catch_x, field.catch_y);
    std::vector<unsigned char> candidate(field.cells.size(), 0);
    for (const std::vector<int>& path : field.escape_paths)
        for (std::size_t i = 0; i + 1 < path.size(); i += 2)
            candidate[static_cast<std::size_t>(path[i] + field.width * path[i + 1])] = 1;
    // Its next step, which the bot blocks when nothing scores better.
    int sx = -1;
    int sy = -1;
    if (const std::vector<int>* path = field.shortest_escape_path(); path != nullptr && path->size() >= 2)
    {
        sx = (*path)[path->size() - 2];
        sy = (*path)[path->size() - 1];
    }
    long long best = std::numeric_limits<long long>::min();
    bool found = false;
    for (int cy = 0; cy < field.height; ++cy)
        for (int cx = 0; cx < field.width; ++cx)
        {
            brick_tc& c = field.cell(cx, cy);
            if (c.blocked() || (cx == field.catch_x && cy == field.catch_y) ||
                (found && candidate[static_cast<std::size_t>(cx + field.width * cy)] == 0))
                continue;
            c.obstacle = 1;
            const long long score =
                hold_after_answer(field, field.catch_x, field.catch_y) + (cx == sx && cy == sy ? 1 : 0);
            c.obstacle = 0;
            if (!found || score > best)
            {
                best = score;
                x = cx;
                y = cy;
                found = true;
            }
        }
    return found;
}

bool takes_click(const game_field_turn_catch& field)
{
    if (!field.established || !field.player_turn || field.caught || field.restart_pending ||
        !field.catch_index_valid() || field.npcs.empty())
        return false;
    const int state = field.npcs[static_cast<std::size_t>(field.catch_npc_index)].state;
    const npc_tc_extra& lead = field.npc_extras.front();
    return state != minigame_npc::walking && state != game_field_turn_catch::walk_stopping &&
           lead.path_index >= static_cast<int>(lead.paths.size()) - 1 && field.npcs.front().walk_progress < 0.001f;
}

} // namespace turn_catch_bot

bool win_turn_catch(FieldDriver& driver, game_field_turn_catch& field, int max_steps,
                    std::vector<std::pair<int, int>>* clicks)
{
    const auto closed = [&] { return driver.host.GroupShown(7) || driver.host.GroupShown(47); };
    for (int step = 0; step < max_steps; ++step)
    {
        if (closed())
            return true;
        int x = 0;
        int y = 0;
        if (turn_catch_bot::takes_click(field) && turn_catch_bot::choose_obstacle(field, x, y))
        {
            const float px = field.cell(x, y).centre_x;
            const float py = field.cell(x, y).centre_y;
            driver.MoveTo(px, py);
            driver.Press(px, py);
            driver.Release(px, py);
            if (clicks != nullptr && field.cell(x, y).obstacle != 0)
                clicks->emplace_back(x, y);
        }
        turn_catch_bot::cycle(driver, field);
    }
    return closed();
}
