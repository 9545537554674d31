#pragma once
// The content check: reads a program folder's "content/" (and its "save/user.xml" template) with the
// game's own readers and reports every fault that would leave a screen, a text, a picture or a sound
// missing at run time, one line each: "<file>: <key>: <what is wrong>". No lines means the content is
// complete for the menus, the map and the level stubs.
//
// It changes the working folder to the program folder while it runs (names in content are relative to it)
// and installs its own sound backend for the sound configuration: call it from the main thread while no
// sound driver runs.

#include <string>
#include <vector>

namespace ContentCheck
{

// Widget types of gui.xml.
inline constexpr int kButton = 1;
inline constexpr int kEdit = 2;
inline constexpr int kCheckbox = 3;
inline constexpr int kSlider = 4;
inline constexpr int kList = 5;
inline constexpr int kLabel = 7;

// A group and widget id the code addresses by number.
struct CodeWidget
{
    int group; // -1: any group (the code finds the id wherever it is)
    int id;
    std::vector<int> types; // the types the code can use; empty: any type that builds a widget
    bool required;          // false: the code copes without it, but when present it must fit
    const char* role;
};

[[nodiscard]] const std::vector<CodeWidget>& CodeWidgets();
// Text keys, sound ids and resource names the code asks for by name.
[[nodiscard]] const std::vector<std::string>& CodeTextKeys();
[[nodiscard]] const std::vector<int>& CodeSoundIds();
[[nodiscard]] const std::vector<std::string>& CodeFonts();
[[nodiscard]] const std::vector<std::string>& CodeImages();
// The sound programs the code attaches by number.
[[nodiscard]] const std::vector<int>& CodePrograms();

// programFolder holds "content/"; the problems found, in a fixed order.
[[nodiscard]] std::vector<std::string> ValidateContent(const std::string& programFolder);

} // namespace ContentCheck
