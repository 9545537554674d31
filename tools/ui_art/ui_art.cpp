// ui_art: draws the game's menu pictures, cursors and map with the engine's drawing context and writes
// them with content/gui.xml and the hero's path into a content folder. With --mock it composes one gui
// group of that (already built) folder into a single picture, to look at a menu without running the game.
//
// Usage: ui_art <content folder>
//        ui_art --mock <folder holding content/> <groups, e.g. 0,34> <out.png>
//        ui_art --mock <folder holding content/> all <out folder>

#include "tools/ui_art/gui_table.hpp"
#include "tools/ui_art/hero_path.hpp"
#include "tools/ui_art/mock.hpp"
#include "tools/ui_art/pictures.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--mock")
        return UiArt::ComposeMock(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (argc != 2)
    {
        std::fprintf(stderr,
                     "usage: ui_art <content folder>\n       ui_art --mock <root> <groups, e.g. 0,34> <out.png>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::error_code error;
    for (const char* folder : {"gui", "cursor", "texture/tutorial", "spline"})
        std::filesystem::create_directories(out + "/" + folder, error);
    bool ok = UiArt::MakePictures(out);
    ok &= UiArt::WriteGui(out + "/gui.xml", UiArt::GuiTable());
    ok &= UiArt::WriteHeroSpline(out + "/spline/hero_path.xml", UiArt::HeroPath());
    return ok ? 0 : 1;
}
