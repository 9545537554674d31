// A chain level as the game builds it when the level switch opens it: the level file, the common file of
// every chain level and the files they name (the five cell maps and the board's pictures as raw pixels, the
// bonus file, anything else), read through the chain field's constructor on the game's own field host
// without an application. The field is started, played for a few seconds with the pointer dragged over
// the board, drawn once and destroyed. Then the level editor's map page of the level is built from the same
// files, edited and drawn, never saved (fuzz_map_page.hpp).
//
// Input (see fuzz_field_support.hpp): part 0 the level file, part 1 the common file, later parts named files.
// Built with PW_FUZZ_BONUS_FIRST (the chain_bonus target) part 0 is the bonus file instead, written as
// "fuzz_bonuses.xml" for the common file to name, and the level and the common file follow: the bonus file
// leads, so that most changes fall on it.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/fuzz/fuzz_field_play.hpp"
#include "tests/fuzz/fuzz_field_support.hpp"
#include "tests/fuzz/fuzz_map_page.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <utility>
#include <vector>

namespace
{

constexpr std::uint32_t kSeed = 7;

// Screen pixels to the field's pointer space, as the game screen converts them.
std::pair<float, float> FieldPoint(const Fuzz::FieldHost& host, float x, float y)
{
    return {2.0f * x / static_cast<float>(host.width) - 1.0f, 0.75f - 1.5f * y / static_cast<float>(host.height)};
}

void Step(game_field_chain& field, Fuzz::FieldHost& host, int count)
{
    for (int i = 0; i < count; ++i)
    {
        host.clock += 1.0f;
        field.update(1.0f);
    }
}

// Presses on the first cell, moves over the others and lets go on the last; cells off the board are skipped.
void Drag(game_field_chain& field, Fuzz::FieldHost& host, const std::vector<std::pair<int, int>>& cells)
{
    bool pressed = false;
    std::pair<float, float> last{};
    for (const auto& [x, y] : cells)
    {
        if (x < 0 || y < 0 || x >= field.width || y >= field.height)
            continue;
        const brick_cm& cell = field.cell_at(x, y);
        last = FieldPoint(host, cell.base_x, cell.base_y);
        if (!pressed)
            field.mouse_down(last.first, last.second, 0, 1);
        pressed = true;
        field.mouse_move(last.first, last.second);
        Step(field, host, 2);
    }
    if (pressed)
        field.mouse_up(last.first, last.second, 0, 1);
}

void Play(game_field_chain& field, Fuzz::FieldHost& host)
{
    if (field.brick_random_id >= 0)
        RandomQ::SetRandomSeed(field.brick_random_id, static_cast<std::int32_t>(kSeed));
    field.start_level();
    Step(field, host, 120);
    // Straight down a column, then a zigzag between two columns: between them they meet most neighbours.
    Drag(field, host, {{0, 0}, {0, 2}, {0, 4}, {0, 6}});
    Drag(field, host, {{1, 1}, {1, 3}, {2, 4}, {1, 5}, {2, 6}});
    Step(field, host, 120);
    // Every slot fired or armed (the player's charges are full), each armed one delivered on a cell.
    for (int slot = 0; slot < 4; ++slot)
    {
        field.select_hud_slot(slot);
        Step(field, host, 2);
        (void)field.activate_bonus(slot);
        Drag(field, host, {{2 + slot % 2, 3 + slot}});
        Step(field, host, 20);
    }
    field.mouse_down(0.0f, 0.0f, 1, 1);
    field.mouse_up(0.0f, 0.0f, 1, 1);
    Step(field, host, 40);

    Kest::Graphics g(&Fuzz::Screen());
    field.draw(&g);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::PrepareFieldTarget();
    const std::vector<std::string_view> parts = Fuzz::SplitParts(data, size);
#ifdef PW_FUZZ_BONUS_FIRST
    Fuzz::InputFiles bonus;
    if (!parts.empty())
        bonus.WriteText("fuzz_bonuses.xml", parts.front());
    Fuzz::FieldInput input(parts, 1);
#else
    Fuzz::FieldInput input(parts, 0);
#endif
    Fuzz::FieldHost& host = input.host;
    config_handle& level = input.level;
    config_handle& common = input.common;
    EngineQ::SeedRand15(kSeed);
    RandomQ::SetRandomSeed(0, static_cast<std::int32_t>(kSeed));
    {
        game_field_chain field(nullptr, &level, &common, false, &host);
        // The level switch closes both files once the field is built; the field keeps what it read.
        level.close();
        common.close();
        if (field.is_constructed())
            Play(field, host);
    }
    Fuzz::PlayMapPage(input, static_cast<std::int32_t>(kSeed));
    ParticleQ::GetParticleManager()->Clear();
    return 0;
}
