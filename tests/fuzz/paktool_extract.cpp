// The pack tool's extract on a hostile pack: whatever the pack holds, nothing may appear outside the
// target folder, and no link may be made anywhere.

#include "tests/fuzz/fuzz_support.hpp"
#include "tools/paktool/pak_tool.hpp"

#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The scratch folder holds the pack and box/; the target is box/out, so a write that escapes the target
    // by a step or two still lands where the check below sees it.
    const std::string pack = Fuzz::WriteScratchFile("input.pak", data, size);
    const fs::path scratch = Fuzz::ScratchDir();
    const fs::path box = scratch / "box";
    fs::remove_all(box);
    fs::create_directories(box / "out");
    try
    {
        (void)PakTool::Extract(pack, (box / "out").string());
    }
    catch (const PakTool::ToolError&)
    {
    }
    catch (const std::exception&)
    {
    }

    for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
        if (entry.path().filename() != "input.pak" && entry.path().filename() != "box")
            Fuzz::Fail("extract wrote " + entry.path().string() + " outside the target folder");
    for (const fs::directory_entry& entry : fs::directory_iterator(box))
        if (entry.path().filename() != "out")
            Fuzz::Fail("extract wrote " + entry.path().string() + " outside the target folder");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box / "out"))
        if (entry.is_symlink())
            Fuzz::Fail("extract made a link: " + entry.path().string());
    return 0;
}
