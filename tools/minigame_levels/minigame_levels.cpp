// minigame_levels PROGRAM_FOLDER COMMON_XML LAYOUT...: writes each layout's level file, cell maps and splines
// under PROGRAM_FOLDER/content/. COMMON_XML is the common level file the levels will be played with (its
// kern keys place the cells, its brick names give the weight keys). Every layout is read and checked before
// anything is written, so a fault in one leaves all levels as they were. The format: minigame_layout.hpp.

#include "engine/file_system.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: minigame_levels PROGRAM_FOLDER COMMON_XML LAYOUT...\n");
        return 2;
    }
    minigame_levels::common_facts common;
    if (!minigame_levels::read_common(argv[2], common))
        return 1;
    std::vector<minigame_levels::minigame_layout> layouts;
    const bool ok = level_text::read_layout_files(std::vector<std::string>(argv + 3, argv + argc),
                                                  [&](const std::string& text, const std::string& name)
                                                  {
                                                      minigame_levels::parse_result parsed =
                                                          minigame_levels::parse_layout(text, name, common);
                                                      layouts.push_back(std::move(parsed.layout));
                                                      return parsed.errors;
                                                  });
    if (!ok)
        return 1;
    // The spline files go through the engine's file system, as the game's editor writes them.
    CreateFileSystem(1);
    FileSystemSetWritable(true);
    for (const minigame_levels::minigame_layout& layout : layouts)
    {
        if (!minigame_levels::write_level(layout, common, argv[1]))
            return 1;
    }
    return 0;
}
