/*
 * Sets up what the field targets share, turns one input's parts into the files a field is built
 * from, and keeps the screen they draw into. PrepareFieldTarget has to run before a FieldInput,
 * because every file is written relative to the scratch folder it makes current.
 */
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
    // The initializer runs only on the first call, so later calls do nothing.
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

FieldInput::FieldInput(const std::vector<std::string_view>& parts, std::size_t first)
{
    static ResourceHost pictures;
    std::size_t next = first;
    // Hands out parts in order from first; a missing part reads as empty, so a short input still
    // yields both files.
    const auto text_part = [&parts, &next] { return next < parts.size() ? parts[next++] : std::string_view(); };
    level_text = text_part();
    common_text = text_part();
    mFiles.WriteText("fuzz_level.xml", level_text);
    mFiles.WriteText("fuzz_common.xml", common_text);
    for (; next < parts.size(); ++next)
        mFiles.WritePart(parts[next]);
    // Written after every part, so that it lists each picture the parts gave.
    mFiles.WriteResourceList("fuzz_resources.xml");
    mResources = std::make_unique<res_manager>(&pictures, "fuzz_resources.xml");
    mResources->register_on_demand("root/od");
    host.res = mResources.get();
    level.open("fuzz_level.xml");
    common.open("fuzz_common.xml");
}

Kest::MemoryImage& Screen()
{
    static Kest::MemoryImage screen(nullptr);
    // The pixels are set only on the first call; what one input draws stays there for the next.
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
