#include "tests/fuzz/fuzz_field_play.hpp"

#include "effects/particle_driver.hpp"
#include "effects/random_manager.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Fuzz
{

void PrepareFieldTarget()
{
    static const bool ready = []
    {
        UseContentFiles();
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        ParticleQ::InitParticleDriver();
        std::filesystem::current_path(ScratchDir());
        return true;
    }();
    (void)ready;
}

Kest::MemoryImage& Screen()
{
    static Kest::MemoryImage screen(nullptr);
    static const bool sized = []
    {
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(1024) * 768, 0xFF000000u);
        screen.SetBits(black.data(), 1024, 768, true);
        screen.ForceAlphaFlags(false, false);
        return true;
    }();
    (void)sized;
    return screen;
}

} // namespace Fuzz
