/*
 * Builds the game's table of menu groups and writes it as the GUI XML. Each screen function fills
 * GroupSpecs through the Group builder. Decorative widgets get ids from the builder's own counter,
 * and Slide numbers the buttons in the order they were added. GuiTable calls the screen functions
 * in a fixed order, and that order is the order of the groups in the file. WriteGui turns each
 * widget into attributes through TypeOf, PicturesOf, FontOf and TextColorOf, and adds per-kind
 * extras.
 */
#include "tools/ui_art/gui_table.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

namespace UiArt
{
namespace
{

// The button pictures' widths and the screen size, used to centre widgets; for example,
// Centred(kWideW) gives 372.
constexpr int kWideW = 280;
constexpr int kSmallW = 160;
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// Text on parchment is dark ink, text over pictures and on buttons light, headings gold; the image fonts
// add their own dark outline and shadow.
constexpr TextColor kInk{84, 48, 22};
// Buttons take this as their first text colour, and TextColorOf returns it for every kind it does
// not list.
constexpr TextColor kLight{255, 250, 240};
constexpr TextColor kGold{255, 214, 110};

// Sound ids of content/sound.xml.
constexpr int kSoundClick = 10;
// Each button writes kSoundClick and kSoundHover as its two samples; check boxes and sliders use
// kSoundOption instead of the click.
constexpr int kSoundHover = 11;
constexpr int kSoundPage = 12;
constexpr int kSoundOption = 13;
constexpr int kSoundPop = 14;
constexpr int kSoundVictory = 15;

int Centred(int width)
{
    // For example, Centred(160) = (1024 - 160) / 2 = 432.
    return (kScreenW - width) / 2;
}

// Builds one group; decorations the code never asks for get ids of their own range, n * 1000 + 900 + k.
class Group
{
public:
    // The comma operator sets both fields in one statement.
    explicit Group(int number, std::string name) { g.number = number, g.name = std::move(name); }

    // Button leaves w and h at 0, and WriteGui still writes them as 0. The align value is written
    // only for text kinds other than Kind::text.
    Group& Add(int id, Kind kind, std::string text, int x, int y, int w = 0, int h = 0, std::string image = {},
               int align = 4)
    {
        WidgetSpec spec;
        spec.id = id;
        spec.kind = kind;
        spec.text = std::move(text);
        spec.x = x;
        spec.y = y;
        spec.w = w;
        spec.h = h;
        spec.image = std::move(image);
        spec.align = align;
        g.widgets.push_back(std::move(spec));
        return *this;
    }
    Group& Deco(Kind kind, std::string text, int x, int y, int w = 0, int h = 0, std::string image = {}, int align = 4)
    {
        // The counter belongs to this Group, so ids restart for each group. For example, the third
        // decoration of group 5 gets 5000 + 900 + 2 = 5902.
        return Add(g.number * 1000 + 900 + decorations++, kind, std::move(text), x, y, w, h, std::move(image), align);
    }
    Group& Button(int id, Kind kind, std::string text, int x, int y) { return Add(id, kind, std::move(text), x, y); }
    // The button added last is one the menus turn off while its group is current.
    Group& WithDisabledFace() { return g.widgets.back().disabled_face = true, *this; }
    // Two small buttons side by side under the middle of the screen: the left one says yes or goes on.
    Group& Pair(int left, std::string leftText, int right, std::string rightText, int y)
    {
        constexpr int kGap = 44;
        // The pair is 2 × 160 + 44 = 364 wide, so x = 330 and the right button starts at 330 + 204
        // = 534.
        const int x = Centred(2 * kSmallW + kGap);
        return Button(left, Kind::small_button, std::move(leftText), x, y)
            .Button(right, Kind::small_button, std::move(rightText), x + kSmallW + kGap, y);
    }
    // A full-screen dim widget; WriteGui gives it a dark brown tinted fill.
    Group& Dim() { return Deco(Kind::dim, {}, 0, 0, kScreenW, kScreenH); }
    // A dimmed screen, a parchment panel and its heading.
    Group& Dialog(int x, int y, int w, int h, std::string title, Kind frame = Kind::panel)
    {
        // The dim is added before the panel, so it comes first in the group's widget list. The
        // title band starts 18 pixels below the panel's top, is 44 pixels high and spans the
        // panel's full width.
        Dim();
        Deco(frame, {}, x, y, w, h);
        if (!title.empty())
            Deco(Kind::title, std::move(title), x, y + 18, w, 44);
        return *this;
    }
    Group& Background(const std::string& image, int id = 0)
    {
        // Passing an id makes the background a widget with a known id, as the map groups do;
        // without one, it takes a decoration id.
        return id != 0 ? Add(id, Kind::picture, {}, 0, 0, kScreenW, kScreenH, image)
                       : Deco(Kind::picture, {}, 0, 0, kScreenW, kScreenH, image);
    }
    Group& Track(std::string track) { return g.track = std::move(track), *this; }
    Group& Sound(int id) { return g.sounds.push_back(id), *this; }
    Group& Auto(int type, int delay, int p0, int p1 = 0)
    {
        // A group keeps auto_action 0 unless Auto is called, and WriteGui writes the auto
        // attributes only when the action is not 0.
        g.auto_action = type;
        g.auto_delay = delay;
        g.auto_param_0 = p0;
        g.auto_param_1 = p1;
        return *this;
    }
    Group& Particle(std::string name) { return g.particles.push_back(std::move(name)), *this; }
    // Buttons slide in one after another in the order they were added.
    Group& Slide()
    {
        // Only buttons (type 1) are numbered, from 1 upward; WriteGui turns number k into a
        // shift_delay of 6k. Calling Slide again renumbers them from 1.
        int order = 1;
        for (WidgetSpec& w : g.widgets)
            if (TypeOf(w.kind) == 1)
                w.slide = order++;
        return *this;
    }

    GroupSpec g;

private:
    int decorations = 0;
};

// The folder prefix of every picture path in the table.
const std::string kGui = "content/gui/";

void MainMenu(std::vector<GroupSpec>& t)
{
    Group g(0, "main_menu");
    g.Background(kGui + "bg_menu.png")
        .Deco(Kind::logo, "ID_TXT_TITLE", 212, 26, 600, 70)
        .Add(88803, Kind::picture, {}, 706, 30, 48, 48, kGui + "sparkle.png")
        .Add(65535, Kind::note, {}, 262, 100, 500, 30);
    // Six wide buttons 72 apart from y 160, all at x 372. Slide numbers them in this order, Play
    // first.
    const int x = Centred(kWideW);
    g.Button(6, Kind::wide_button, "ID_BTN_PLAY", x, 160)
        .Button(4, Kind::wide_button, "ID_BTN_MAP", x, 232)
        .Button(5, Kind::wide_button, "ID_BTN_PROFILES", x, 304)
        .Button(2, Kind::wide_button, "ID_BTN_SETTINGS", x, 376)
        .Button(3, Kind::wide_button, "ID_BTN_HELP", x, 448)
        .Button(1, Kind::wide_button, "ID_BTN_EXIT", x, 520)
        .Slide()
        .Track("content/music/menu.ogg")
        .Particle("content/particle/menu_sparkle.ps");
    t.push_back(g.g);
}

void Hud(std::vector<GroupSpec>& t)
{
    // The bar starts right of the progress disc's plate (common.xml hud: 140 wide at x 8), so that the disc
    // shows whole in the corner instead of half under the bar.
    constexpr int bar_x = 152;
    Group g(1, "hud");
    // The bar starts 8 pixels above the screen and runs from x 152 to the right edge: 1024 - 152 =
    // 872 wide.
    g.Add(1002, Kind::hud_bar, {}, bar_x, -8, kScreenW - bar_x, 66)
        .Add(1001, Kind::note, {}, 412, 12, 200, 36)
        .Button(7, Kind::menu_button, {}, 958, 2)
        .Button(1003, Kind::hint_button, {}, 16, 690)
        .Button(1004, Kind::hint_button, {}, 88, 690)
        .Button(1012, Kind::hint_button, {}, 16, 618)
        .Button(1013, Kind::hint_button, {}, 88, 618);
    // The HUD steps the slot buttons by their width and its slot pictures (64 high, 8 apart) by their height:
    // the buttons are squares of the pictures' height.
    for (int i = 0; i < 7; ++i)
        g.Add(1005 + i, Kind::slot_button, {}, 948, 80 + i * 72, 64, 64);
    t.push_back(g.g);
}

void InGameMenu(std::vector<GroupSpec>& t)
{
    Group g(2, "in_game_menu");
    // A 340-wide dialog at x 342 is centred: (1024 - 340) / 2 = 342.
    g.Dialog(342, 140, 340, 480, "ID_TXT_PAUSED");
    const int x = Centred(kWideW);
    g.Button(10, Kind::wide_button, "ID_BTN_RESUME", x, 214)
        .Button(11, Kind::wide_button, "ID_BTN_HELP", x, 290)
        .Button(12, Kind::wide_button, "ID_BTN_SETTINGS", x, 366)
        .Button(13, Kind::wide_button, "ID_BTN_MAIN_MENU", x, 442)
        .Button(14, Kind::wide_button, "ID_BTN_QUIT", x, 518)
        .Sound(kSoundPage);
    t.push_back(g.g);
}

// The help pages: 3, 4, 51 .. 55, each with back, close and next where the chain has them.
void HelpPages(std::vector<GroupSpec>& t)
{
    struct Page
    {
        int group, back, close, next;
    };
    // A 0 means the page has no such button: only page 3 lacks back, and only page 55 lacks next.
    const Page pages[] = {
        {3, 0, 18, 17},
        {4, 4003, 4001, 4002},
        {51, 51003, 51001, 51002},
        {52, 52003, 52001, 52002},
        {53, 53003, 53001, 53002},
        {54, 54003, 54001, 54002},
        {55, 55003, 55001, 0},
    };
    // index numbers the pages 1..7 for the group names and text keys, apart from the group
    // numbers. The name and n both read the same value before the increment.
    int index = 1;
    for (const Page& p : pages)
    {
        Group g(p.group, "help_" + std::to_string(index));
        const std::string n = std::to_string(index++);
        g.Dialog(162, 104, 700, 560, "ID_HELP_TITLE_" + n).Deco(Kind::text, "ID_HELP_TEXT_" + n, 222, 190, 580, 340);
        if (p.back != 0)
            g.Button(p.back, Kind::small_button, "ID_BTN_BACK", 202, 580);
        g.Button(p.close, Kind::small_button, "ID_BTN_CLOSE", Centred(kSmallW), 580);
        if (p.next != 0)
            g.Button(p.next, Kind::small_button, "ID_BTN_NEXT", 646, 580);
        g.Sound(kSoundPage);
        t.push_back(g.g);
    }
}

void Settings(std::vector<GroupSpec>& t)
{
    Group g(5, "settings");
    g.Dialog(232, 40, 560, 650, "ID_TXT_SETTINGS");
    const std::pair<int, const char*> checks[] = {{24, "ID_OPT_FULLSCREEN"},
                                                  {73002, "ID_OPT_CUSTOM_CURSOR"},
                                                  {80003, "ID_OPT_SIMPLE_CURSOR"},
                                                  {80001, "ID_OPT_TUTORIAL_OFF"},
                                                  {5026, "ID_OPT_SOUND_ON"}};
    // Five check rows 46 apart: y 118, 164, 210, 256, 302. Each caption is left-aligned (1) and 2
    // pixels lower than its box.
    int y = 118;
    for (const auto& [id, text] : checks)
    {
        g.Add(id, Kind::check_box, {}, 290, y).Deco(Kind::caption, text, 344, y + 2, 380, 30, {}, 1);
        y += 46;
    }
    const std::pair<int, const char*> sliders[] = {
        {25, "ID_OPT_SFX_VOLUME"}, {26, "ID_OPT_MUSIC_VOLUME"}, {5091, "ID_OPT_DIFFICULTY"}};
    // Three slider rows 50 apart: y 362, 412, 462. Each caption is left of its 250-wide slider.
    y = 362;
    for (const auto& [id, text] : sliders)
    {
        g.Deco(Kind::caption, text, 290, y, 200, 32, {}, 1).Add(id, Kind::slider, {}, 490, y, 250, 34);
        y += 50;
    }
    // More... is off while the settings are opened from a level.
    g.Button(526, Kind::small_button, "ID_BTN_MORE", Centred(kSmallW), 526)
        .WithDisabledFace()
        .Button(524, Kind::small_button, "ID_BTN_OK", 256, 606)
        .Button(525, Kind::small_button, "ID_BTN_APPLY", Centred(kSmallW), 606)
        .Button(511, Kind::small_button, "ID_BTN_CANCEL", 608, 606)
        .Sound(kSoundPage);
    t.push_back(g.g);

    Group more(40, "settings_more");
    more.Background(kGui + "bg_menu.png")
        .Dialog(212, 134, 600, 500, "ID_TXT_MORE_TITLE")
        .Deco(Kind::text, "ID_TXT_MORE_TEXT", 262, 210, 500, 300)
        .Button(40001, Kind::small_button, "ID_BTN_BACK", Centred(kSmallW), 556)
        .Sound(kSoundPage);
    t.push_back(more.g);
}

void RestartOffer(std::vector<GroupSpec>& t)
{
    Group g(6, "restart_offer");
    // Kind::message picks the message frame picture instead of the panel one.
    g.Dialog(262, 214, 500, 320, "ID_TXT_RESTART_TITLE", Kind::message)
        .Deco(Kind::text, "ID_TXT_RESTART_OFFER", 302, 290, 420, 120)
        .Pair(6002, "ID_BTN_TRY_AGAIN", 6003, "ID_BTN_MAIN_MENU", 450)
        .Sound(kSoundPop);
    t.push_back(g.g);
}

// Victory and the two screens after it show the level map (the game draws the markers and the hero over
// it at the position of the map picture), with a panel for the level's statistics.
void Victory(std::vector<GroupSpec>& t)
{
    Group g(7, "victory");
    // The background gets id 7000 so the game can reach the map picture.
    g.Background(kGui + "bg_map.png", 7000)
        .Add(7006, Kind::anchor, {}, 0, -kScreenH, 1, 1)
        .Add(7005, Kind::anchor, {}, 0, 0, 40, 56)
        .Deco(Kind::message, {}, 292, 440, 440, 314)
        .Deco(Kind::picture, {}, 432, 360, 160, 160, kGui + "victory_star.png")
        .Deco(Kind::title, "ID_TXT_VICTORY", 292, 520, 440, 44)
        .Add(7007, Kind::stat, {}, 312, 572, 400, 30)
        .Add(7008, Kind::stat, {}, 312, 604, 400, 30)
        .Add(7009, Kind::stat, {}, 312, 636, 400, 30)
        .Pair(7002, "ID_BTN_CONTINUE", 7003, "ID_BTN_MAIN_MENU", 680)
        .Sound(kSoundVictory);
    t.push_back(g.g);

    // The two after-screens build their ids from the group number, n × 1000 + k; for example,
    // group 19's background is 19000 and its stats are 19007..19009.
    const std::pair<int, const char*> after[] = {{19, "ID_TXT_ONWARD"}, {20, "ID_TXT_HOMEWARD"}};
    for (const auto& [n, title] : after)
    {
        Group a(n, n == 19 ? "onward" : "homeward");
        a.Background(kGui + "bg_map.png", n * 1000)
            .Add(n * 1000 + 5, Kind::anchor, {}, 0, 0, 40, 56)
            .Deco(Kind::message, {}, 292, 540, 440, 214)
            .Deco(Kind::title, title, 292, 556, 440, 44)
            .Add(n * 1000 + 7, Kind::stat, {}, 312, 610, 400, 30)
            .Add(n * 1000 + 8, Kind::stat, {}, 312, 644, 400, 30)
            .Add(n * 1000 + 9, Kind::stat, {}, 312, 678, 400, 30);
        // 19: on into the next level, already loaded (drop the victory screen); 20: home to the main menu.
        if (n == 19)
            a.Auto(6, 500, 1, 7);
        else
            a.Auto(4, 400, 0);
        t.push_back(a.g);
    }
}

void Profiles(std::vector<GroupSpec>& t)
{
    Group g(8, "profiles");
    g.Dialog(262, 84, 500, 604, "ID_TXT_PROFILES")
        .Deco(Kind::inset, {}, 302, 160, 420, 300)
        .Add(52, Kind::list, {}, 314, 170, 376, 280)
        .Button(55, Kind::small_button, "ID_BTN_NEW", 314, 478)
        .Button(53, Kind::small_button, "ID_BTN_RENAME", 534, 478)
        .Button(54, Kind::small_button, "ID_BTN_DELETE", 314, 542)
        .Button(51, Kind::small_button, "ID_BTN_BACK", 534, 542)
        .Button(56, Kind::wide_button, "ID_BTN_CHOOSE", Centred(kWideW), 606)
        .Sound(kSoundPage);
    t.push_back(g.g);

    Group name(9, "name_entry");
    name.Dialog(262, 234, 500, 300, "ID_TXT_ENTER_NAME")
        .Deco(Kind::inset, {}, 312, 318, 400, 58)
        .Add(63, Kind::edit, {}, 324, 334, 376, 30)
        .Pair(61, "ID_BTN_OK", 62, "ID_BTN_CANCEL", 446)
        .Sound(kSoundPage);
    t.push_back(name.g);
}

// Story pages in pairs: the first page's button turns to the second; a page left alone goes on into the
// level by itself (loading the player's level and entering the play group 1), and the skip button makes
// that happen at once.
void Stories(std::vector<GroupSpec>& t)
{
    struct Pair
    {
        int first, next, skip, dropped;
    };
    // A skip of 0 (group 41) means no skip button. dropped becomes the second parameter of the
    // first page's auto action.
    const Pair pairs[] = {{11, 11008, 11409, 0}, {13, 13010, 13409, 7}, {22, 22010, 22409, 7}, {41, 41010, 0, 7},
                          {43, 43010, 43409, 7}, {45, 45010, 45409, 7}, {47, 47010, 47409, 7}, {58, 58010, 58409, 7}};
    // night flips after every page, and each pair has two pages, so each first page shows the day
    // picture and each second page the night one.
    bool night = false;
    for (const Pair& p : pairs)
    {
        for (int page = 0; page < 2; ++page)
        {
            const int n = p.first + page;
            // For example, pair 13 gives ID_STORY_13_A for group 13 and ID_STORY_13_B for group
            // 14, and each title key adds _TITLE.
            const std::string key = "ID_STORY_" + std::to_string(p.first) + (page == 0 ? "_A" : "_B");
            Group g(n, "story_" + std::to_string(n));
            g.Background(kGui + "bg_menu.png")
                .Deco(Kind::panel, {}, 162, 54, 700, 660)
                .Deco(Kind::picture, {}, 292, 84, 440, 260, kGui + (night ? "story_night.png" : "story_day.png"))
                .Deco(Kind::title, key + "_TITLE", 162, 356, 700, 44)
                .Deco(Kind::text, key, 222, 410, 580, 180);
            if (page == 0)
            {
                if (p.skip != 0)
                    g.Button(p.skip, Kind::small_button, "ID_BTN_SKIP", 202, 620);
                g.Button(p.next, Kind::small_button, "ID_BTN_NEXT", 646, 620).Auto(5, 3000, 1, p.dropped);
            }
            else
            {
                g.Deco(Kind::caption, "ID_TXT_STORY_GOES_ON", 162, 630, 700, 30).Auto(5, 900, 1, p.first);
            }
            g.Sound(kSoundPage);
            t.push_back(g.g);
            night = !night;
        }
    }
}

void Scores(std::vector<GroupSpec>& t)
{
    const std::pair<int, const char*> tables[] = {{16, "ID_TXT_HIGH_SCORES"}, {17, "ID_TXT_WORLD_SCORES"}};
    for (const auto& [n, title] : tables)
    {
        Group g(n, n == 16 ? "high_scores" : "world_scores");
        g.Dialog(212, 44, 600, 680, title).Deco(Kind::inset, {}, 262, 116, 500, 450);
        // Ten rows 43 apart from y 126. For group 16, row 2's name is id 16070 (left-aligned, 1)
        // and its score is 16170 (align 3).
        for (int i = 0; i < 10; ++i)
            g.Add(n * 1000 + 50 + 10 * i, Kind::stat, {}, 290, 126 + i * 43, 280, 34, {}, 1)
                .Add(n * 1000 + 150 + 10 * i, Kind::stat, {}, 580, 126 + i * 43, 150, 34, {}, 3);
        if (n == 16)
            g.Button(16870, Kind::small_button, "ID_BTN_MAP", 242, 600)
                .Button(16030, Kind::small_button, "ID_BTN_CLEAR", 424, 600)
                .Button(16020, Kind::small_button, "ID_BTN_CLOSE", 606, 600);
        else
            g.Deco(Kind::caption, "ID_TXT_ESC_TO_RETURN", 212, 620, 600, 30);
        g.Sound(kSoundPage);
        t.push_back(g.g);
    }
    Group more(24, "scores_more");
    more.Dialog(212, 134, 600, 500, "ID_TXT_WORLD_SCORES")
        .Deco(Kind::text, "ID_TXT_SCORES_MORE", 262, 210, 500, 300)
        .Deco(Kind::caption, "ID_TXT_ESC_TO_RETURN", 212, 570, 600, 30);
    t.push_back(more.g);
    // Groups 18 and 27 have no widgets and are written with widgets_qty 0.
    t.push_back(Group(18, "clock_18").g);
    t.push_back(Group(27, "clock_27").g);
}

void Endings(std::vector<GroupSpec>& t)
{
    Group back(21, "back_to_menu");
    back.Dialog(262, 234, 500, 300, "ID_TXT_BACK_TITLE", Kind::message)
        .Deco(Kind::text, "ID_TXT_BACK_TO_MENU", 302, 310, 420, 110)
        .Button(21001, Kind::small_button, "ID_BTN_MAIN_MENU", Centred(kSmallW), 446);
    t.push_back(back.g);

    Group end(60, "the_end");
    end.Background(kGui + "bg_menu.png")
        .Dialog(212, 134, 600, 500, "ID_TXT_THE_END_TITLE")
        .Deco(Kind::picture, {}, 432, 200, 160, 160, kGui + "victory_star.png")
        .Deco(Kind::text, "ID_TXT_THE_END", 262, 380, 500, 150)
        .Button(60001, Kind::small_button, "ID_BTN_MAIN_MENU", Centred(kSmallW), 556)
        .Sound(kSoundVictory);
    t.push_back(end.g);
}

void Tutorial(std::vector<GroupSpec>& t)
{
    Group g(25, "tutorial");
    g.Add(25001, Kind::message, {}, 312, 500, 400, 200)
        .Add(25005, Kind::picture, {}, 330, 516, 48, 48, kGui + "sparkle.png")
        .Add(25003, Kind::text, {}, 342, 530, 330, 150)
        // Placed on the top right corner of whichever panel shows; here on that of the panels' usual place.
        .Button(25002, Kind::close_button, {}, 696, 548)
        .Add(25006, Kind::picture, {}, 480, 420, 64, 64, kGui + "arrow_down.png")
        .Add(25007, Kind::picture, {}, 240, 560, 64, 64, kGui + "arrow_right.png")
        .Add(25008, Kind::picture, {}, 720, 560, 64, 64, kGui + "arrow_left.png")
        .Sound(kSoundPop);
    t.push_back(g.g);

    Group tip(57, "tooltip");
    tip.Add(57001, Kind::tooltip, {}, 0, 0, 240, 60)
        .Add(57003, Kind::text, {}, 10, 10, 220, 40)
        .Add(57005, Kind::picture, {}, 20, 58, 20, 14, kGui + "tooltip_tail.png");
    t.push_back(tip.g);
}

void MessageBoxes(std::vector<GroupSpec>& t)
{
    Group one(31, "message_one");
    one.Dialog(287, 249, 450, 270, {}, Kind::message)
        .Add(72012, Kind::text, {}, 322, 279, 380, 140)
        .Button(72011, Kind::small_button, "ID_BTN_OK", Centred(kSmallW), 438)
        .Sound(kSoundPop);
    t.push_back(one.g);

    Group two(34, "message_two");
    two.Dialog(287, 249, 450, 270, {}, Kind::message)
        .Add(34012, Kind::text, {}, 322, 279, 380, 140)
        .Pair(34011, "ID_BTN_YES", 34013, "ID_BTN_NO", 438)
        .Sound(kSoundPop);
    t.push_back(two.g);
}

void Map(std::vector<GroupSpec>& t)
{
    Group g(49, "level_map");
    g.Background(kGui + "bg_map.png", 49000)
        .Deco(Kind::title, "ID_TXT_MAP_TITLE", 24, 16, 400, 44, {}, 1)
        .Deco(Kind::note, "ID_TXT_MAP_HINT", 24, 712, 600, 32, {}, 1)
        // Play is off until a stone is picked.
        .Button(49002, Kind::small_button, "ID_BTN_PLAY", 640, 700)
        .WithDisabledFace()
        .Button(49003, Kind::small_button, "ID_BTN_BACK", 830, 700)
        .Track("content/music/map.ogg");
    t.push_back(g.g);

    Group after(50, "map_leaving");
    // This group holds only the map background and its auto action.
    after.Background(kGui + "bg_map.png", 50000).Auto(6, 30, 0, 49);
    t.push_back(after.g);
}

void Difficulty(std::vector<GroupSpec>& t)
{
    Group g(56, "difficulty");
    g.Dialog(262, 184, 500, 400, "ID_TXT_DIFFICULTY")
        .Deco(Kind::text, "ID_TXT_DIFFICULTY_TEXT", 302, 250, 420, 100)
        .Add(56002, Kind::picture, {}, 286, 370, 44, 44, kGui + "diff_easy.png")
        .Add(56003, Kind::picture, {}, 694, 370, 44, 44, kGui + "diff_hard.png")
        .Add(56008, Kind::slider, {}, 337, 375, 350, 34);
    // Tick x = 345 + k × 320 / 3 in integer arithmetic, giving 345, 451, 558, 665 across the
    // 350-wide slider.
    for (int k = 0; k < 4; ++k)
        g.Add(56004 + k, Kind::picture, {}, 337 + 8 + k * (350 - 30) / 3, 414, 14, 24, kGui + "diff_tick.png");
    g.Button(56001, Kind::small_button, "ID_BTN_OK", Centred(kSmallW), 500).Sound(kSoundPage);
    t.push_back(g.g);
}

// The level editor of developer mode: the table page (32) and the map page (33). The table page's buttons sit
// in the band above its header row, which begins 35 pixels down; the value box is moved over a cell when it
// opens. The map page draws its status line along the top edge (20 pixels high, from x 320), so its buttons
// sit in a band just below it.
void Editor(std::vector<GroupSpec>& t)
{
    constexpr int kToolGap = 6;
    constexpr int kTableToolY = 4;
    constexpr int kMapToolY = 24;
    // Lays buttons left to right from x 10 with 6 pixels between, 28 high, and width 60, 132 or
    // 100 by kind. For example, the four small table buttons land at 10, 76, 142, 208, and the
    // width button at 274.
    const auto row = [&](Group& g, int y, const std::vector<std::tuple<int, Kind, std::string>>& buttons)
    {
        int x = 10;
        for (const auto& [id, kind, text] : buttons)
        {
            const int w = kind == Kind::tool_small ? 60 : kind == Kind::tool_wide ? 132 : 100;
            g.Add(id, kind, text, x, y, w, 28);
            x += w + kToolGap;
        }
    };
    Group table(32, "editor_table");
    row(table, kTableToolY,
        {{-12341, Kind::tool_small, "ID_EDITOR_LEFT"},
         {-12342, Kind::tool_small, "ID_EDITOR_RIGHT"},
         {-12343, Kind::tool_small, "ID_EDITOR_UP"},
         {-12344, Kind::tool_small, "ID_EDITOR_DOWN"},
         {-32010, Kind::tool_button, "ID_EDITOR_WIDTH"},
         {-100, Kind::tool_wide, "ID_EDITOR_MAP"},
         {-12345, Kind::tool_button, "ID_EDITOR_SAVE"},
         {-12347, Kind::tool_wide, "ID_EDITOR_SAVE_PLAY"},
         {-32012, Kind::tool_button, "ID_EDITOR_PLAY"},
         {-32009, Kind::tool_button, "ID_EDITOR_CLOSE"}});
    // The value box's starting place; the overview comment above this function says it moves over
    // a cell when it opens.
    table.Add(-32011, Kind::cell_edit, {}, 10, 60, 50, 20);
    t.push_back(table.g);

    Group map(33, "editor_map");
    row(map, kMapToolY,
        {{-33000, Kind::tool_button, "ID_EDITOR_BACK"},
         {-33002, Kind::tool_wide, "ID_EDITOR_SAVE_BACK"},
         {-33001, Kind::tool_wide, "ID_EDITOR_SAVE_PLAY"},
         {-33003, Kind::tool_button, "ID_EDITOR_RANDOM"},
         {-33004, Kind::tool_button, "ID_EDITOR_CLOSE"}});
    t.push_back(map.g);
}

// Writes one colour as four attributes with a leading space. For example, k = 2 with 90, 40, 10,
// 160 gives c2_r="90" c2_g="40" c2_b="10" c2_a="160".
void Color(std::ostream& out, int k, int r, int g, int b, int a)
{
    out << " c" << k << "_r=\"" << r << "\" c" << k << "_g=\"" << g << "\" c" << k << "_b=\"" << b << "\" c" << k
        << "_a=\"" << a << '"';
}

// Escapes the four characters that would break a double-quoted XML attribute. WriteGui uses it
// only for widget text; names, tracks and picture paths are written as they stand.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char ch : text)
    {
        switch (ch)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

} // namespace

TextColor TextColorOf(Kind kind)
{
    // Headings are gold, text on parchment is ink, the editor's cell box is black, and everything
    // else, including buttons and notes, is light.
    switch (kind)
    {
    case Kind::title:
    case Kind::logo:
        return kGold;
    case Kind::text:
    case Kind::caption:
    case Kind::stat:
    case Kind::list:
    case Kind::edit:
        return kInk;
    case Kind::cell_edit:
        return {0, 0, 0};
    default:
        return kLight;
    }
}

int TypeOf(Kind kind)
{
    // The widget type number written to the file: 1 for every button kind (Slide relies on this),
    // 2 edits, 3 check box, 4 slider, 5 list, and 7 for all other kinds.
    switch (kind)
    {
    case Kind::wide_button:
    case Kind::small_button:
    case Kind::hint_button:
    case Kind::slot_button:
    case Kind::menu_button:
    case Kind::close_button:
    case Kind::tool_button:
    case Kind::tool_small:
    case Kind::tool_wide:
        return 1;
    case Kind::edit:
    case Kind::cell_edit:
        return 2;
    case Kind::check_box:
        return 3;
    case Kind::slider:
        return 4;
    case Kind::list:
        return 5;
    default:
        return 7;
    }
}

std::vector<std::string> PicturesOf(const WidgetSpec& widget)
{
    // img_0 .. img_2 the hovered, pressed and normal faces; img_7 the disabled face of a button that has one.
    const auto faces = [&widget](const std::string& name)
    {
        std::vector<std::string> names = {kGui + name + "_over.png", kGui + name + "_down.png", kGui + name + ".png"};
        if (widget.disabled_face)
        {
            // Resizing to 8 leaves img_3..img_6 as empty strings, which WriteGui skips, so only
            // img_7 is added.
            names.resize(8);
            names[7] = kGui + name + "_disabled.png";
        }
        return names;
    };
    switch (widget.kind)
    {
    case Kind::wide_button:
        return faces("btn_wide");
    case Kind::small_button:
        return faces("btn_small");
    case Kind::hint_button:
        return faces("btn_hint");
    case Kind::slot_button:
        return faces("btn_slot");
    case Kind::menu_button:
        return faces("btn_menu");
    case Kind::close_button:
        return faces("btn_close");
    case Kind::tool_button:
        return faces("btn_tool");
    case Kind::tool_small:
        return faces("btn_tool_small");
    case Kind::tool_wide:
        return faces("btn_tool_wide");
    case Kind::check_box:
        return {kGui + "check.png"};
    case Kind::slider:
        return {kGui + "slider_track.png", kGui + "slider_thumb.png", kGui + "slider_fill.png"};
    case Kind::panel:
        return {kGui + "frame_panel.png"};
    case Kind::message:
        return {kGui + "frame_message.png"};
    case Kind::tooltip:
        return {kGui + "frame_tooltip.png"};
    case Kind::inset:
        return {kGui + "frame_inset.png"};
    case Kind::hud_bar:
        return {kGui + "frame_hud.png"};
    case Kind::picture:
        // A picture whose image is empty yields an empty name, and WriteGui writes no img_0 for
        // it.
        return {widget.image};
    default:
        return {};
    }
}

std::string FontOf(const WidgetSpec& widget)
{
    // Kinds not listed get an empty font, and WriteGui then writes no fnt attribute.
    switch (widget.kind)
    {
    case Kind::wide_button:
    case Kind::small_button:
    case Kind::list:
    case Kind::edit:
    case Kind::text:
    case Kind::caption:
    case Kind::note:
    case Kind::stat:
        return kFontLarge;
    case Kind::tool_button:
    case Kind::tool_small:
    case Kind::tool_wide:
        return kFontSmall;
    case Kind::cell_edit:
        return kFontEditor;
    case Kind::logo:
        return kFontLogo;
    case Kind::title:
        return kFontTitle;
    default:
        return {};
    }
}

std::vector<GroupSpec> GuiTable()
{
    // The calls' order is the order of the groups in the written file.
    std::vector<GroupSpec> t;
    MainMenu(t);
    Hud(t);
    InGameMenu(t);
    HelpPages(t);
    Settings(t);
    RestartOffer(t);
    Victory(t);
    Profiles(t);
    Stories(t);
    Scores(t);
    Endings(t);
    Tutorial(t);
    MessageBoxes(t);
    Map(t);
    Difficulty(t);
    Editor(t);
    return t;
}

bool WriteGui(const std::string& fileName, const std::vector<GroupSpec>& table)
{
    std::ostringstream out;
    // The whole file is built in memory and written at once. groups_qty comes from kGroupsQty, not
    // from the table's size. The message-box groups 31 and 34 match those MessageBoxes builds.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- The game's menus, made by ui_art from its table of groups and widget ids. -->\n"
        << "<root group_fade_speed=\"0.06\" groups_qty=\"" << kGroupsQty
        << "\" start_group=\"0\" mb_group_one_button=\"31\" mb_group_two_button=\"34\""
        << " mouse_ps=\"content/particle/cursor_trail.ps\" mouse_ps_sx=\"0\" mouse_ps_sy=\"0\""
        << " overbright_sin_alpha_speed=\"0.004\" overbright_max_alpha=\"0.35\" overbright_delay=\"50\">\n";
    for (const GroupSpec& g : table)
    {
        // Group names and tracks are written unescaped; a group without a track gets track="".
        out << "  <group_" << g.number << " name=\"" << g.name << "\" track=\"" << g.track << '"';
        if (g.auto_action != 0)
            out << " auto_action_type=\"" << g.auto_action << "\" auto_action_delay=\"" << g.auto_delay
                << "\" auto_action_param_0=\"" << g.auto_param_0 << "\" auto_action_param_1=\"" << g.auto_param_1
                << '"';
        out << " snd_qty=\"" << g.sounds.size() << '"';
        for (std::size_t i = 0; i < g.sounds.size(); ++i)
            out << " snd_" << i << "_id=\"" << g.sounds[i] << "\" snd_" << i << "_play_delay=\"0\"";
        out << " ps_qty=\"" << g.particles.size() << '"';
        // Every particle system of a group is placed at (512, 70), and every sound plays with
        // delay 0.
        for (std::size_t i = 0; i < g.particles.size(); ++i)
            out << " ps_" << i << "=\"" << g.particles[i] << "\" ps_" << i << "_x=\"512\" ps_" << i << "_y=\"70\"";
        out << " widgets_qty=\"" << g.widgets.size() << "\">\n";
        for (std::size_t i = 0; i < g.widgets.size(); ++i)
        {
            const WidgetSpec& w = g.widgets[i];
            const int type = TypeOf(w.kind);
            // The widget's tag number is its index in the order it was added, separate from its
            // id.
            out << "    <widget_" << i << " type=\"" << type << "\" id=\"" << w.id << '"';
            if (!w.text.empty())
                out << " text=\"" << Escaped(w.text) << '"';
            out << " x=\"" << w.x << "\" y=\"" << w.y << "\" w=\"" << w.w << "\" h=\"" << w.h << '"';
            const std::vector<std::string> pictures = PicturesOf(w);
            for (std::size_t k = 0; k < pictures.size(); ++k)
                if (!pictures[k].empty())
                    out << " img_" << k << "=\"" << pictures[k] << '"';
            const std::string font = FontOf(w);
            if (!font.empty())
                out << " fnt=\"" << font << '"';
            switch (w.kind)
            {
            case Kind::wide_button:
            case Kind::small_button:
            case Kind::hint_button:
            case Kind::slot_button:
            case Kind::menu_button:
            case Kind::close_button:
            case Kind::tool_button:
            case Kind::tool_small:
            case Kind::tool_wide:
                Color(out, 0, kLight.r, kLight.g, kLight.b, 255);
                Color(out, 1, 255, 255, 200, 255);
                Color(out, 2, 90, 40, 10, 160);
                out << " do_finger=\"1\" sample_id_0=\"" << kSoundClick << "\" sample_id_1=\"" << kSoundHover << '"';
                // Sliding buttons start 36 pixels lower and each waits 6 × its number; for
                // example, the fourth main-menu button waits 24.
                if (w.slide > 0)
                    out << " sx=\"0\" sy=\"36\" shift_delay=\"" << 6 * w.slide << "\" shift_time=\"30\"";
                break;
            case Kind::check_box:
            case Kind::slider:
                out << " sample_id_0=\"" << kSoundOption << "\" sample_id_1=\"" << kSoundHover << '"';
                break;
            case Kind::list:
                Color(out, 0, 0, 0, 0, 0);
                Color(out, 1, 0, 0, 0, 0);
                Color(out, 2, kInk.r, kInk.g, kInk.b, 255);
                Color(out, 3, 200, 92, 20, 255);
                Color(out, 4, 234, 150, 60, 220);
                Color(out, 5, 255, 255, 255, 255);
                Color(out, 6, 200, 160, 110, 255);
                Color(out, 7, 236, 214, 176, 255);
                Color(out, 8, 234, 150, 60, 255);
                Color(out, 9, 255, 210, 140, 255);
                Color(out, 10, 120, 68, 28, 255);
                out << " sb_width=\"18\" hide_slider=\"1\" sample_id_0=\"" << kSoundClick << "\" sample_id_1=\""
                    << kSoundHover << '"';
                break;
            case Kind::edit:
                Color(out, 0, 0, 0, 0, 0);
                Color(out, 1, kInk.r, kInk.g, kInk.b, 255);
                Color(out, 2, 255, 255, 255, 255);
                Color(out, 3, 0, 0, 0, 0);
                Color(out, 4, 234, 150, 60, 220);
                out << " max_chars=\"16\" blink_delay=\"50\"";
                break;
            case Kind::cell_edit:
                Color(out, 0, 255, 255, 255, 255);
                Color(out, 1, 0, 0, 0, 255);
                Color(out, 2, 255, 255, 255, 255);
                Color(out, 3, 0, 0, 0, 255);
                Color(out, 4, 40, 90, 200, 255);
                out << " max_chars=\"250\" blink_delay=\"50\"";
                break;
            case Kind::text:
            case Kind::caption:
            case Kind::stat:
            case Kind::note:
            case Kind::title:
            case Kind::logo:
            {
                const TextColor c = TextColorOf(w.kind);
                Color(out, 0, c.r, c.g, c.b, 255);
                Color(out, 1, 0, 0, 0, 0);
                // Kind::text wraps and centres its lines; the other text kinds use the widget's
                // align value.
                if (w.kind == Kind::text)
                    out << " text_wrap=\"1\" text_wrap_hcentered=\"1\" text_wrap_justify=\"0\"";
                else
                    out << " text_align=\"" << w.align << '"';
                break;
            }
            case Kind::panel:
            case Kind::message:
            case Kind::tooltip:
            case Kind::inset:
            case Kind::hud_bar:
                // Every frame kind is written as a complex background with forced clipping; its
                // single picture comes from PicturesOf.
                out << " complex_background=\"1\" force_clip=\"1\"";
                break;
            case Kind::dim:
                out << " fill=\"1\" fill_colorize=\"1\" fill_r=\"30\" fill_g=\"18\" fill_b=\"8\" fill_a=\"140\"";
                break;
            case Kind::picture:
            case Kind::anchor:
                break;
            }
            out << "/>\n";
        }
        out << "  </group_" << g.number << ">\n";
    }
    out << "</root>\n";
    // Binary mode keeps the \n line ends untranslated. Checking the stream after close catches a
    // failure to open as well as a failed write or flush.
    std::ofstream file(fileName, std::ios::binary);
    file << out.str();
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "ui_art: cannot write %s\n", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace UiArt
