// chain_levels PROGRAM_FOLDER LAYOUT...: writes each layout's level file and cell maps under
// PROGRAM_FOLDER/content/level/. Every layout is read and checked before anything is written, so a fault in
// one leaves all levels as they were. The layout format is described in level_layout.hpp.

#include "tools/chain_levels/level_layout.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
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
    bool ok = true;
    for (int i = 2; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "chain_levels: cannot read %s\n", argv[i]);
            ok = false;
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        chain_levels::parse_result parsed = chain_levels::parse_layout(text, argv[i]);
        for (const std::string& error : parsed.errors)
            std::fprintf(stderr, "%s\n", error.c_str());
        ok = ok && parsed.errors.empty();
        layouts.push_back(std::move(parsed.layout));
    }
    if (!ok)
        return 1;
    for (const chain_levels::level_layout& layout : layouts)
    {
        if (!chain_levels::write_level(layout, argv[1]))
            return 1;
    }
    return 0;
}
