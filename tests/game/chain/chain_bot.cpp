#include "tests/game/chain/chain_bot.hpp"

#include "game/chain/chain_hex.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <utility>
#include <vector>

namespace
{

using Cells = std::vector<std::pair<int, int>>;

constexpr int kLongestChain = 7;

class LevelBot
{
public:
    LevelBot(ChainDriver& driver, game_field_chain& chain, int max_steps)
        : mDriver(driver), mChain(chain), mMaxSteps(max_steps)
    {
    }

    // Plays until the victory screen shows; false when ten minutes of game time pass first.
    bool Play()
    {
        while (mSteps < mMaxSteps && !mChain.victory_started)
        {
            if (!Settle())
                break;
            if (mChain.victory_started)
                break;
            const Cells chain = ChooseChain();
            if (chain.empty())
            {
                // Nothing to drag: the board deals itself anew, or the hero is still on its way.
                Run(50);
                continue;
            }
            mDriver.Drag(chain);
            ++mChains;
            Run(5);
        }
        while (mSteps < mMaxSteps && !Closed())
            Cycle();
        return Closed();
    }

    [[nodiscard]] int Steps() const { return mSteps; }
    [[nodiscard]] int Chains() const { return mChains; }

private:
    // One cycle of the game screen: the field's update, then its victory check. A dialog window that leads to
    // another is closed at once, as a player reading quickly would, and the screen opens the next one.
    void Cycle()
    {
        mDriver.Step(1);
        mChain.check_victory();
        if (mChain.dialog_pending())
        {
            mChain.on_dialog_closed();
            mChain.show_next_dialog();
        }
        ++mSteps;
    }
    void Run(int count)
    {
        for (int i = 0; i < count && mSteps < mMaxSteps; ++i)
            Cycle();
    }
    bool Settle()
    {
        while (!mDriver.AtRest() && !mChain.victory_started)
        {
            if (mSteps >= mMaxSteps)
                return false;
            Cycle();
        }
        return true;
    }
    [[nodiscard]] bool Closed() const { return mDriver.host.GroupShown(7) || mDriver.host.GroupShown(21); }

    [[nodiscard]] bool Brick(int x, int y) const
    {
        const brick_cm& cell = mChain.cell_at(x, y);
        return mChain.on_board(x, y) && cell.disabled == 0 && cell.kind >= 2 && cell.stone == 0;
    }

    // The first cell ahead of the hero on its current path that still blocks the way: a brick or a stone.
    bool Blocker(int& bx, int& by) const
    {
        int x = 0;
        int y = 0;
        if (!mChain.find_npc_cell(0, &x, &y))
            return false;
        const brick_cm& hero = mChain.cell_at(x, y);
        if (hero.npc_paths == nullptr || hero.npc_path_index < 0 || hero.npc_path_index >= hero.npc_paths->count)
            return false;
        const int_list& path = *hero.npc_paths->data[hero.npc_path_index];
        bool past = false;
        for (int i = 0; i + 1 < path.count; i += 2)
        {
            const int px = path.data[i];
            const int py = path.data[i + 1];
            const brick_cm& cell = mChain.cell_at(px, py);
            if (past && (cell.stone != 0 || cell.kind >= 2))
            {
                bx = px;
                by = py;
                return true;
            }
            past = past || (px == x && py == y);
        }
        return false;
    }

    // The longest chain of like bricks from (x, y) (a cell a chain may start at), never through avoid, by a
    // depth-first walk over the joinable neighbours.
    Cells LongestFrom(int x, int y, std::pair<int, int> avoid)
    {
        if (!Brick(x, y) || !mChain.can_start_chain(x, y))
            return {};
        const int kind = mChain.cell_at(x, y).kind;
        Cells best;
        Cells walk = {{x, y}};
        const std::function<void()> extend = [&]
        {
            if (walk.size() > best.size())
                best = walk;
            if (static_cast<int>(walk.size()) >= kLongestChain)
                return;
            const auto [cx, cy] = walk.back();
            for (int d = 0; d < 6; ++d)
            {
                int nx = 0;
                int ny = 0;
                chain_hex::step(d, cx, cy, nx, ny);
                const std::pair<int, int> next{nx, ny};
                if (next == avoid || !Brick(nx, ny) || mChain.cell_at(nx, ny).kind != kind ||
                    !mChain.can_join_chain(nx, ny, kind) || std::find(walk.begin(), walk.end(), next) != walk.end())
                    continue;
                walk.push_back(next);
                extend();
                walk.pop_back();
            }
        };
        extend();
        return best.size() >= 3 ? best : Cells{};
    }

    // Pixels between two cells' centres.
    float Distance(std::pair<int, int> a, std::pair<int, int> b) const
    {
        const brick_cm& p = mChain.cell_at(a.first, a.second);
        const brick_cm& q = mChain.cell_at(b.first, b.second);
        return std::hypot(p.base_x - q.base_x, p.base_y - q.base_y);
    }

    Cells ChooseChain()
    {
        int bx = 0;
        int by = 0;
        if (!Blocker(bx, by))
            return Hint();
        if (Cells through = LongestFrom(bx, by, {-1, -1}); !through.empty())
            return through;
        // Else the chain nearest to it: beside it a stone breaks, and any gap near it deals its neighbours
        // anew or pulls it down the fall direction, making room for a new brick.
        Cells best;
        float nearest = 1e9f;
        for (int y = 0; y < mChain.height; ++y)
        {
            for (int x = 0; x < mChain.width; ++x)
            {
                const Cells chain = LongestFrom(x, y, {bx, by});
                float distance = 1e9f;
                for (const auto& cell : chain)
                    distance = std::min(distance, Distance(cell, {bx, by}));
                if (!chain.empty() && (distance < nearest || (distance == nearest && chain.size() > best.size())))
                {
                    best = chain;
                    nearest = distance;
                }
            }
        }
        return best.empty() ? Hint() : best;
    }

    // The board's own hint, when no chain of three is in reach of the hero's way.
    Cells Hint()
    {
        mChain.find_possible_chains();
        Cells hint;
        if (mChain.hint_chains.head != nullptr && mChain.hint_chains.head->value != nullptr)
        {
            const int_list& cells = *mChain.hint_chains.head->value;
            for (int i = 0; i + 1 < cells.count; i += 2)
                hint.emplace_back(cells.data[i], cells.data[i + 1]);
        }
        mChain.clear_hint_chains();
        return hint.size() >= 3 ? hint : Cells{};
    }

    ChainDriver& mDriver;
    game_field_chain& mChain;
    int mMaxSteps;
    int mSteps = 0;
    int mChains = 0;
};

} // namespace

bool win_chain(ChainDriver& driver, game_field_chain& chain, int max_steps, int* chains, int* steps)
{
    LevelBot bot(driver, chain, max_steps);
    const bool won = bot.Play();
    if (chains != nullptr)
        *chains = bot.Chains();
    if (steps != nullptr)
        *steps = bot.Steps();
    return won;
}

void play_special_animations_as_shipped(game_field_chain& chain, const std::string& resources)
{
    for (int i = 0; chain.npc_kinds != nullptr && i < chain.npc_kinds->count; ++i)
    {
        const npc_info_cm& kind = (*chain.npc_kinds)[i];
        for (int j = 0; kind.spec_anims != nullptr && j < kind.spec_anims->count; ++j)
        {
            const res_handle image = (*kind.spec_anims)[j].image;
            if (image == nullptr || image->value.animation == nullptr)
                continue;
            std::smatch entry;
            const std::regex shipped("<r[0-9]+ name=\"" + image->value.name +
                                     "\"[^>]*anim_type=\"([0-9]+)\"[^>]*anim_speed=\"([0-9.]+)\"");
            if (!std::regex_search(resources, entry, shipped))
            {
                ADD_FAILURE() << image->value.name << " has no animation listed";
                continue;
            }
            image->value.animation->set_mode(std::stoi(entry[1].str()));
            image->value.animation->set_speed(std::stof(entry[2].str()));
        }
    }
}
