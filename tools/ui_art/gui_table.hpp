#pragma once
// The game's menus as one table: every group of content/gui.xml with its widgets, their ids, kinds, texts
// and places at 1024 x 768. The ids the game's code addresses by number are written here once; gui.xml
// and the menu mock are both made from this table, so neither can drift from the other.

#include <string>
#include <vector>

namespace UiArt
{

// What a widget is; each kind fixes the widget type, its pictures, font, colours and sounds.
enum class Kind
{
    wide_button,
    small_button,
    hint_button,
    slot_button,
    menu_button,
    close_button,
    check_box,
    slider,
    list,
    edit,
    text,    // wrapped body text in ink, on a panel
    caption, // one line in ink, on a panel
    note,    // one line, light with an outline, over a picture
    logo,    // the game's name on the main menu
    stat,    // one line the game fills (scores, statistics)
    title,   // large heading
    panel,   // nine-cel parchment frame stretched over the rectangle
    message, // nine-cel message frame
    tooltip, // nine-cel tooltip frame
    inset,   // nine-cel sunken field
    hud_bar, // nine-cel wooden bar
    picture, // a picture at its own size
    dim,     // darkens the whole screen under a dialog
    anchor,  // an empty label whose position the game reads
    // The level editor's compact buttons (100, 60 and 132 pixels wide), and its value box: black on white in
    // the small font.
    tool_button,
    tool_small,
    tool_wide,
    cell_edit,
};

struct WidgetSpec
{
    int id = 0;
    Kind kind = Kind::anchor;
    std::string text; // text key, empty for none
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string image; // picture of a picture label
    int align = 4;     // single-line label placement (4 centred)
    int slide = 0;     // buttons: order of the slide-in, 0 none
    // Buttons: the menus turn it off while its group is current, so it has a disabled face (img_7) that
    // tells the player so.
    bool disabled_face = false;
};

struct GroupSpec
{
    int number = 0;
    std::string name;
    std::string track;
    int auto_action = 0;
    int auto_delay = 0;
    int auto_param_0 = 0;
    int auto_param_1 = 0;
    std::vector<int> sounds; // played on entry
    std::vector<std::string> particles;
    std::vector<WidgetSpec> widgets;
};

inline constexpr int kGroupsQty = 61;
inline constexpr const char* kFontLarge = "content/font/ComicSansMS18Bold.txt";
inline constexpr const char* kFontTitle = "content/font/Title30Bold.txt";
inline constexpr const char* kFontLogo = "content/font/Logo40Bold.txt";
inline constexpr const char* kFontSmall = "content/font/ComicSansMS14.txt";
inline constexpr const char* kFontEditor = "content/font/Arial8.txt";

std::vector<GroupSpec> GuiTable();

// The files a widget of that kind names (pictures then font), for resources and checks.
std::vector<std::string> PicturesOf(const WidgetSpec& widget);
std::string FontOf(const WidgetSpec& widget);
// The widget type number of gui.xml for the kind.
int TypeOf(Kind kind);

struct TextColor
{
    int r, g, b;
};
// The colour the widget's text is drawn in.
TextColor TextColorOf(Kind kind);

// Writes content/gui.xml; false when the file cannot be written.
bool WriteGui(const std::string& fileName, const std::vector<GroupSpec>& table);

} // namespace UiArt
