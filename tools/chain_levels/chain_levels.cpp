// chain_levels PROGRAM_FOLDER LAYOUT...: writes each layout's level file and cell maps under
// PROGRAM_FOLDER/content/level/. Every layout is read and checked before anything is written, so a fault in
// one leaves all levels as they were. The layout format is described in level_layout.hpp.

#include "tools/chain_levels/level_layout.hpp"
#include "tools/level_text/level_text.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: chain_levels PROGRAM_FOLDER LAYOUT...\n");
        return 2;
    }
    std::vector<chain_levels::level_layout> layouts;
    const bool ok = level_text::read_layout_files(std::vector<std::string>(argv + 2, argv + argc),
                                                  [&](const std::string& text, const std::string& name)
                                                  {
                                                      chain_levels::parse_result parsed =
                                                          chain_levels::parse_layout(text, name);
                                                      layouts.push_back(std::move(parsed.layout));
                                                      return parsed.errors;
                                                  });
    if (!ok)
        return 1;
    for (const chain_levels::level_layout& layout : layouts)
    {
        if (!chain_levels::write_level(layout, argv[1]))
            return 1;
    }
    return 0;
}
