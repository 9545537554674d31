/*
 * Plays the turn-catch field headlessly for tests by clicking cells through a FieldDriver and
 * running the game screen's cycle after each click. `plan_game` runs a beam search. It sets
 * candidate obstacles on the live field, asks the field's escape search for the creature's answer,
 * and scores each resulting board with `hold`. It takes every board change back before it returns.
 * `choose_obstacle` turns a plan into one cell, with fallbacks. `win_turn_catch` keeps a winning
 * plan across turns while the creature keeps standing where the plan expected, and plans again
 * otherwise.
 */
#include "tests/game/minigames/turn_catch_bot.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <unordered_set>

namespace turn_catch_bot
{

void cycle(FieldDriver& driver, game_field_turn_catch& field)
{
    // The update runs first and the victory check last, so the check sees what both the update and
    // the draw moved on.
    driver.Step(1);
    // A small picture: the draw's state changes happen, the blits are clipped away.
    static const std::unique_ptr<Kest::MemoryImage> canvas = []
    {
        // Built once and shared by every call, since only the draw's side effects matter and not
        // its pixels.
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
    // `shortest_escape_path` reads the result of the `find_escape_paths` call just made, so these
    // two calls must stay in this order.
    field.find_escape_paths(x, y);
    const std::vector<int>* path = field.shortest_escape_path();
    if (path == nullptr)
        return false;
    // The step comes from the path's last pair. An empty path leaves (nx, ny) on (x, y), which the
    // caller treats as standing on the rim.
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

// The top of the score range, so a board with no way out always sorts first and is never mistaken
// for an ordinary score.
constexpr long long kWon = std::numeric_limits<long long>::max();

// A board of the search: the obstacles the plan adds to the real board, the creature's cell after its answer.
struct line
{
    // Obstacles in the order they are set, each with the creature's cell at that moment;
    // `win_turn_catch` compares that cell with the live board to tell whether the plan still
    // holds.
    std::vector<planned_move> moves;
    int creature = -1;
    long long score = 0;
    // The XOR of the obstacle keys of `moves` and the creature key of `creature`, so any order of
    // the same obstacles gives the same value.
    std::uint64_t key = 0;
};

// The plan's obstacles set on the board, and taken off again when it goes.
class placed
{
public:
    // The constructor sets, and the destructor clears, exactly the listed cells. Those cells come
    // from `candidates`, which skips blocked cells, so they were clear before.
    placed(game_field_turn_catch& field, const std::vector<planned_move>& moves) : mField(field), mMoves(moves)
    {
        for (const planned_move& move : mMoves)
            mField.cells[static_cast<std::size_t>(move.cell)].obstacle = 1;
    }
    ~placed()
    {
        for (const planned_move& move : mMoves)
            mField.cells[static_cast<std::size_t>(move.cell)].obstacle = 0;
    }
    placed(const placed&) = delete;
    placed& operator=(const placed&) = delete;

private:
    game_field_turn_catch& mField;
    const std::vector<planned_move>& mMoves;
};

// How well the board holds the creature on cell `at` with the player to move: its shortest way out long
// first, then few ways of that length, then few ways at all. kWon when it has none.
long long hold(game_field_turn_catch& field, int at)
{
    field.find_escape_paths(at % field.width, at / field.width);
    const std::vector<int>* shortest = field.shortest_escape_path();
    if (shortest == nullptr)
        return kWon;
    const std::size_t length = shortest->size();
    long long at_length = 0;
    for (const std::vector<int>& path : field.escape_paths)
        at_length += path.size() == length ? 1 : 0;
    // Length dominates, then the count of shortest paths, then the total. For example, a shortest
    // path of 6 ints (3 cells), 2 paths of that length and 5 paths in all give 3,000,000 - 2,000 -
    // 5 = 2,997,995.
    return static_cast<long long>(length / 2) * 1000000 - at_length * 1000 -
           static_cast<long long>(field.escape_paths.size());
}

// The cells an obstacle could matter on: those of the creature's present ways out.
std::vector<int> candidates(game_field_turn_catch& field, int creature)
{
    // The paths hold flat (x, y) pairs, read two ints at a time below, and turned into the index x
    // + width * y.
    field.find_escape_paths(creature % field.width, creature / field.width);
    std::vector<unsigned char> seen(field.cells.size(), 0);
    std::vector<int> cells;
    for (const std::vector<int>& path : field.escape_paths)
        for (std::size_t i = 0; i + 1 < path.size(); i += 2)
        {
            const int index = path[i] + field.width * path[i + 1];
            if (seen[static_cast<std::size_t>(index)] != 0 || index == creature ||
                field.cells[static_cast<std::size_t>(index)].blocked())
                continue;
            seen[static_cast<std::size_t>(index)] = 1;
            cells.push_back(index);
        }
    // Sorting makes the order independent of the order of the paths, so ties in the later stable
    // sort always go to the lower cell index.
    std::sort(cells.begin(), cells.end());
    return cells;
}

} // namespace

bool plan_game(game_field_turn_catch& field, std::vector<planned_move>& plan, const plan_limits& limits)
{
    plan.clear();
    // Without a valid catch cell there is no creature to plan against, and the plan stays empty.
    if (!field.on_board(field.catch_x, field.catch_y))
        return false;
    // Boards met before by another order of the same obstacles are not searched twice.
    std::vector<std::uint64_t> zobrist(field.cells.size() * 2);
    // A fixed seed gives the same keys on every run, so the search and its plan are repeatable.
    // The first half of the table keys obstacles per cell, and the second half keys the creature's
    // cell.
    std::mt19937_64 random(0x7c3a91u);
    for (std::uint64_t& value : zobrist)
        value = random();
    // Shared across depths: a set of obstacles always has as many members as its depth, so a
    // repeated key means the same board reached by another order.
    std::unordered_set<std::uint64_t> seen;

    const int start = field.catch_x + field.width * field.catch_y;
    std::vector<line> beam(1);
    beam[0].creature = start;
    // The start board has no obstacles, so its key is the creature's key alone.
    beam[0].key = zobrist[field.cells.size() + static_cast<std::size_t>(start)];
    std::vector<planned_move> best;
    for (int depth = 0; depth < limits.max_moves && !beam.empty(); ++depth)
    {
        std::vector<line> next;
        for (const line& board : beam)
        {
            // The board's obstacles stay set for the whole candidate loop and are cleared when
            // `on` goes out of scope, on the early returns as well.
            const placed on(field, board.moves);
            const int cx = board.creature % field.width;
            const int cy = board.creature / field.width;
            // `candidates` returns its own vector, so the escape searches run inside this loop
            // cannot disturb the list being walked.
            for (const int cell : candidates(field, board.creature))
            {
                brick_tc& obstacle = field.cells[static_cast<std::size_t>(cell)];
                obstacle.obstacle = 1;
                line child;
                child.moves = board.moves;
                child.moves.push_back({cell, board.creature});
                int nx = 0;
                int ny = 0;
                const bool free = next_step(field, cx, cy, nx, ny);
                // With the new obstacle set, the creature has no way out before it moves, so this
                // line is a won game.
                if (!free)
                {
                    // Only this cell is cleared by hand; the destructor of `on` clears the board's
                    // moves.
                    obstacle.obstacle = 0;
                    plan = std::move(child.moves);
                    return true;
                }
                // A step onto the rim, or standing on it, is an escape.
                if (field.cell(nx, ny).edge == 0)
                {
                    child.creature = nx + field.width * ny;
                    // XORing out the old creature key, XORing in the new one and adding the
                    // obstacle's key updates the hash without rehashing the whole board.
                    child.key = (board.key ^ zobrist[field.cells.size() + static_cast<std::size_t>(board.creature)] ^
                                 zobrist[field.cells.size() + static_cast<std::size_t>(child.creature)]) ^
                                zobrist[static_cast<std::size_t>(cell)];
                    if (seen.insert(child.key).second)
                    {
                        // Scored with the creature on its new cell and the player to move, which
                        // is the state the next depth starts from.
                        child.score = hold(field, child.creature);
                        if (child.score == kWon)
                        {
                            // Then any obstacle that keeps the search empty ends it (the plan's are all set).
                            for (int index = 0; index < static_cast<int>(field.cells.size()); ++index)
                            {
                                brick_tc& last = field.cells[static_cast<std::size_t>(index)];
                                if (index == child.creature || last.blocked())
                                    continue;
                                last.obstacle = 1;
                                int sx = 0;
                                int sy = 0;
                                const bool way = next_step(field, child.creature % field.width,
                                                           child.creature / field.width, sx, sy);
                                last.obstacle = 0;
                                if (!way)
                                {
                                    child.moves.push_back({index, child.creature});
                                    break;
                                }
                            }
                            obstacle.obstacle = 0;
                            plan = child.moves;
                            return true;
                        }
                        next.push_back(std::move(child));
                    }
                }
                obstacle.obstacle = 0;
            }
        }
        // Descending score, so `kWon` would lead; stable, so equal scores keep the sorted
        // candidate order.
        std::stable_sort(next.begin(), next.end(), [](const line& a, const line& b) { return a.score > b.score; });
        if (next.size() > static_cast<std::size_t>(limits.beam))
            next.resize(static_cast<std::size_t>(limits.beam));
        // Remembers the best board at the deepest level that still had any. If a later level
        // empties, the plan falls back to this one.
        if (!next.empty())
            best = next.front().moves;
        beam = std::move(next);
    }
    // The line that held best, not a win. It is empty when no board ever survived the first level.
    plan = std::move(best);
    return false;
}

bool choose_obstacle(game_field_turn_catch& field, int& x, int& y)
{
    std::vector<planned_move> plan;
    // The return value is not needed here: a won plan and a best line both start with the move to
    // play.
    plan_game(field, plan);
    if (plan.empty())
    {
        // Every line escapes: block the creature's next step, else any free cell.
        int nx = 0;
        int ny = 0;
        // The step must be a free cell other than the creature's own. A creature on the rim gets
        // its own cell back from `next_step`, so that case falls through.
        if (next_step(field, field.catch_x, field.catch_y, nx, ny) && !field.cell(nx, ny).blocked() &&
            (nx != field.catch_x || ny != field.catch_y))
        {
            x = nx;
            y = ny;
            return true;
        }
        // The lowest free index other than the creature's cell; false only when every other cell
        // is blocked.
        for (int index = 0; index < static_cast<int>(field.cells.size()); ++index)
            if (!field.cells[static_cast<std::size_t>(index)].blocked() &&
                index != field.catch_x + field.width * field.catch_y)
            {
                x = index % field.width;
                y = index / field.width;
                return true;
            }
        return false;
    }
    x = plan.front().cell % field.width;
    y = plan.front().cell / field.width;
    return true;
}

bool takes_click(const game_field_turn_catch& field)
{
    // Any of these states would make the field ignore a click or act on it out of turn, so the bot
    // waits and just runs cycles.
    if (!field.established || !field.player_turn || field.caught || field.restart_pending ||
        !field.catch_index_valid() || field.npcs.empty())
        return false;
    const int state = field.npcs[static_cast<std::size_t>(field.catch_npc_index)].state;
    // Clicks are also held while the creature is walking or stopping, and until
    // `lead_finished_paths` reports true.
    return state != minigame_npc::walking && state != game_field_turn_catch::walk_stopping &&
           field.lead_finished_paths();
}

} // namespace turn_catch_bot

bool win_turn_catch(FieldDriver& driver, game_field_turn_catch& field, int max_steps,
                    std::vector<std::pair<int, int>>* clicks)
{
    // Checked both before each step and after the loop, so a victory reached on the last cycle
    // still counts.
    const auto closed = [&] { return driver.host.GroupShown(7) || driver.host.GroupShown(47); };
    // A won plan is followed while the creature stands where it foretold; anything else plans again.
    std::vector<turn_catch_bot::planned_move> plan;
    std::size_t next = 0;
    for (int step = 0; step < max_steps; ++step)
    {
        if (closed())
            return true;
        if (turn_catch_bot::takes_click(field))
        {
            const int creature = field.catch_x + field.width * field.catch_y;
            // The plan is followed only while the creature stands where the next move expects and
            // that move's cell is still free.
            const bool on_plan = next < plan.size() && plan[next].creature == creature &&
                                 !field.cells[static_cast<std::size_t>(plan[next].cell)].blocked();
            if (!on_plan)
            {
                next = 0;
                // A won plan is kept whole. A best line is cut to its first move, so the next turn
                // finds `next` at the end and plans again.
                if (!turn_catch_bot::plan_game(field, plan) && !plan.empty())
                    plan.resize(1); // not a win yet: play its first move and look again
            }
            int x = 0;
            int y = 0;
            bool chosen = false;
            if (next < plan.size())
            {
                x = plan[next].cell % field.width;
                y = plan[next].cell / field.width;
                ++next;
                chosen = true;
            }
            else
            {
                // Reached only when the plan is empty; a false result means no cell is free, and
                // no click is sent.
                chosen = turn_catch_bot::choose_obstacle(field, x, y);
            }
            if (chosen)
            {
                const float px = field.cell(x, y).centre_x;
                const float py = field.cell(x, y).centre_y;
                driver.MoveTo(px, py);
                driver.Press(px, py);
                driver.Release(px, py);
                // A cell is recorded only when the field now shows an obstacle there, so clicks
                // the field ignored are left out.
                if (clicks != nullptr && field.cell(x, y).obstacle != 0)
                    clicks->emplace_back(x, y);
            }
        }
        // Runs on every step, whether a click was sent or not, so walks and states keep moving
        // forward between turns.
        turn_catch_bot::cycle(driver, field);
    }
    return closed();
}
