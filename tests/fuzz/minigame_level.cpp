// A mini-game level as the game builds it when the level switch opens it: the level file, the common file
// and the files they name (cell maps and pictures as raw pixels, layout files, splines), read through the
// constructor of the mode its root/m_class_type names, from the game's one list of shipped modes, on the
// game's own field host without an application. An unknown class type ends the input. The field is started,
// played for a few seconds with the pointer pressed, dragged and let go over the screen and the hint asked
// for, drawn, then forced to win; a second field of the same files is built as the level switch builds the
// previous level's picture (solved layout, snapshot). Last the level editor's map page of the level (by the
// same class type; types without a page open none) is built from the same files, edited and drawn, never
// saved (fuzz_map_page.hpp).
//
// Input (see fuzz_field_support.hpp): part 0 the level file, part 1 the common file, later parts named files.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/game_field.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/fuzz/fuzz_field_play.hpp"
#include "tests/fuzz/fuzz_field_support.hpp"
#include "tests/fuzz/fuzz_map_page.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <memory>
#include <vector>

namespace
{

constexpr std::uint32_t kSeed = 7;

struct Pointer
{
    game_field& field;
    Fuzz::FieldHost& host;

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            host.clock += 1.0f;
            field.update(1.0f);
            field.check_victory();
        }
    }
    [[nodiscard]] float X(float x) const { return 2.0f * x / static_cast<float>(host.width) - 1.0f; }
    [[nodiscard]] float Y(float y) const { return 0.75f - 1.5f * y / static_cast<float>(host.height); }
    // Hovers, presses, moves by (dx, dy) in three steps and lets go.
    void Drag(float x, float y, float dx, float dy)
    {
        field.mouse_move(X(x), Y(y));
        field.mouse_down(X(x), Y(y), 0, 1);
        for (int i = 1; i <= 3; ++i)
        {
            field.mouse_move(X(x + dx * static_cast<float>(i) / 3.0f), Y(y + dy * static_cast<float>(i) / 3.0f));
            Step(2);
        }
        field.mouse_up(X(x + dx), Y(y + dy), 0, 1);
        Step(2);
    }
};

void Play(game_field& field, Fuzz::FieldHost& host)
{
    Pointer pointer{field, host};
    field.start_level();
    pointer.Step(60);
    // A grid over the playing area, each point dragged along a different direction, then a few hints.
    const float moves[][2] = {{0, -90}, {70, 40}, {-70, 40}, {0, 90}, {-70, -40}, {70, -40}};
    int m = 0;
    for (float y = 120.0f; y < 700.0f; y += 110.0f)
        for (float x = 150.0f; x < 900.0f; x += 150.0f, ++m)
            pointer.Drag(x, y, moves[m % 6][0], moves[m % 6][1]);
    for (int i = 0; i < 3; ++i)
    {
        field.show_hint(0);
        pointer.Step(5);
    }
    field.mouse_down(pointer.X(512.0f), pointer.Y(384.0f), 1, 1);
    field.mouse_up(pointer.X(512.0f), pointer.Y(384.0f), 1, 1);
    pointer.Step(720); // past the first timed trail or effect
    Kest::Graphics g(&Fuzz::Screen());
    field.draw(&g);
    field.start_level(); // the restart button
    pointer.Drag(512.0f, 384.0f, 40.0f, 0.0f);
    field.force_victory();
    pointer.Step(400);
    field.draw(&g);
}

// The previous level's picture as the level switch makes it: a field in its finished look drawn into two
// screen-sized images.
void Snapshot(game_field& field)
{
    field.apply_solved_state();
    Kest::MemoryImage picture(nullptr);
    picture.Create(1024, 768);
    field.render_snapshot(&picture);
    field.render_snapshot_overlay(&picture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::PrepareFieldTarget();
    Fuzz::FieldInput input(Fuzz::SplitParts(data, size), 0);
    Fuzz::FieldHost& host = input.host;
    config_handle& level = input.level;
    config_handle& common = input.common;
    const minigame_mode* mode = nullptr;
    const int class_type = level.get_int("root/m_class_type");
    for (const minigame_mode& shipped : shipped_minigame_modes())
        if (shipped.class_type == class_type)
            mode = &shipped;
    if (mode != nullptr)
    {
        EngineQ::SeedRand15(kSeed);
        RandomQ::SetRandomSeed(0, static_cast<std::int32_t>(kSeed));
        std::unique_ptr<game_field> played = mode->create(nullptr, &level, &common, false, &host);
        std::unique_ptr<game_field> pictured = mode->create(nullptr, &level, &common, true, &host);
        // The level switch closes both files once the field is built; the field keeps what it read.
        level.close();
        common.close();
        if (played != nullptr && played->is_constructed())
            Play(*played, host);
        if (pictured != nullptr && pictured->is_constructed())
            Snapshot(*pictured);
    }
    Fuzz::PlayMapPage(input, static_cast<std::int32_t>(kSeed));
    ParticleQ::GetParticleManager()->Clear();
    return 0;
}
