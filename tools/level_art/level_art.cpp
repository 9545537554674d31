// Makes each chain level's own pictures from its layout (tools/chain_levels/levels): the background the board
// floats in, and the spawn masks of its fish and butterflies; plus the lantern, fern and arch pictures of the
// levels' environment lists.
//
// One look for every level: meadow ground with trees and pebbles, and round the board a pond (a level with
// water: the pond is left clear so the water shows through) or a mossy stone floor (a level without). The
// outline follows the board's own cells, so a board with notches gets a shore with bays. The game draws the
// cell grid into the picture when the level starts. Colours change with the level number and the time of day.
//
// Names: content/texture/level/bg_NNN.png for every layout; a fish or butterfly mask the layout names under
// content/texture/level/ is written there (fish: open water off the board; butterflies: anywhere off it).
//
// Usage: level_art <content folder> LAYOUT...

#include "tools/chain_levels/level_layout.hpp"
#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Faded;
using UiArt::Mix;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The board's cell box (content/level/common.xml kern_w, kern_h): columns step 1.5 widths, half rows half a height.
constexpr double kColStep = 96.0;
constexpr double kRowStep = 28.0;
// Distance from a cell centre, in the board's own scale (a hexagon's corners lie at about 1.0).
constexpr double kPondReach = 1.55;
constexpr double kShoreWidth = 0.28;
constexpr const char* kLevelPictures = "content/texture/level/";

struct Point
{
    double x;
    double y;
};

// The level's settings the pictures depend on.
struct LevelLook
{
    int number = 0;
    bool water = false;
    bool dusk = false;
    std::vector<Point> cells; // the centres of the board's cells, screen pixels
    std::string fish_mask;    // a name under content/texture/level/, or empty
    std::string butterfly_mask;
    std::vector<float> distance; // BoardDistance of every screen pixel, row by row
};

double BoardDistance(const LevelLook& look, double px, double py);

std::string KeyValue(const chain_levels::level_layout& layout, const std::string& path)
{
    std::string value;
    for (const auto& [key, text] : layout.keys)
    {
        if (key == path)
            value = text;
    }
    return value;
}

int KeyInt(const chain_levels::level_layout& layout, const std::string& path)
{
    try
    {
        return std::stoi(KeyValue(layout, path));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// Only names in this tool's own folder are written here; other masks belong to other generators.
std::string OwnName(const std::string& name)
{
    return name.rfind(kLevelPictures, 0) == 0 ? name : std::string();
}

LevelLook ReadLook(const chain_levels::level_layout& layout)
{
    LevelLook look;
    look.number = layout.number;
    look.water = KeyInt(layout, "root/chain_match/water/water_on") != 0;
    look.dusk = KeyInt(layout, "root/current_time_of_day") == 1;
    look.fish_mask = OwnName(KeyValue(layout, "root/chain_match/water/water_fish_gen_mask_img"));
    look.butterfly_mask = OwnName(KeyValue(layout, "root/butterfly/mask_img"));
    const double left = kScreenWidth / 2.0 + KeyInt(layout, "root/chain_match/center_sx");
    const double top = kScreenHeight / 2.0 + KeyInt(layout, "root/chain_match/center_sy");
    for (int y = 0; y < layout.height; ++y)
    {
        for (int x = 0; x < layout.width; ++x)
        {
            if (layout.at(x, y).hole)
                continue;
            // Odd half rows sit a quarter step right of the column's middle, even ones a quarter step left.
            const double shift = (y % 2 == 1 ? 1.0 : -1.0) * kColStep / 4.0;
            look.cells.push_back({left + x * kColStep + kColStep / 2.0 + shift, top + y * kRowStep + kRowStep});
        }
    }
    look.distance.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            look.distance[static_cast<std::size_t>(y) * kScreenWidth + x] =
                static_cast<float>(BoardDistance(look, x, y));
    return look;
}

// The board distance at the nearest pixel (off the screen: the nearest edge pixel).
double Distance(const LevelLook& look, double x, double y)
{
    const int px = std::clamp(static_cast<int>(x), 0, kScreenWidth - 1);
    const int py = std::clamp(static_cast<int>(y), 0, kScreenHeight - 1);
    return look.distance[static_cast<std::size_t>(py) * kScreenWidth + px];
}

// Distance of a pixel from the board, 1.0 about at a cell's corners: a soft minimum over the cells, so that the
// outline runs smoothly past the gaps between neighbouring cells instead of following each cell's curve.
double BoardDistance(const LevelLook& look, double px, double py)
{
    constexpr double softness = 0.25;
    double sum = 0.0;
    for (const Point& c : look.cells)
    {
        const double dx = (px - c.x) / 36.0;
        const double dy = (py - c.y) / 30.0;
        const double d2 = dx * dx + dy * dy;
        if (d2 < 36.0) // cells further than 6 add nothing visible
            sum += std::exp(-std::sqrt(d2) / softness);
    }
    return sum > 0.0 ? -softness * std::log(sum) : 6.0;
}

// Smooth value noise: a few sine layers with level-dependent phases, -1..1.
double Noise(double x, double y, int seed)
{
    const double s = seed * 1.618;
    return (std::sin(x * 0.013 + s) * std::cos(y * 0.017 - s * 0.7) + 0.6 * std::sin(x * 0.031 + y * 0.023 + s * 2.1) +
            0.35 * std::sin(x * 0.071 - y * 0.059 + s * 3.3)) /
           1.95;
}

std::uint32_t Pack(int r, int g, int b, int a)
{
    const auto byte = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

std::uint32_t Pack(const Color& c)
{
    return Pack(c.mRed, c.mGreen, c.mBlue, c.mAlpha);
}

// The palettes: grass light and dark, shore, and the floor of a dry board.
struct Palette
{
    Color grass_light;
    Color grass_dark;
    Color shore;
    Color floor;
};

Palette PaletteFor(const LevelLook& look)
{
    if (look.dusk)
        return {Color(104, 120, 70), Color(46, 58, 40), Color(150, 126, 92), Color(112, 104, 92)};
    // Spring green drifting to late-summer gold over the levels.
    const double t = std::clamp(look.number / 4.0, 0.0, 1.0);
    return {Mix(Color(142, 198, 96), Color(176, 190, 92), t), Mix(Color(74, 134, 64), Color(102, 122, 56), t),
            Color(222, 204, 156), Color(150, 146, 128)};
}

// The level's shore distance at a pixel, its outline roughened by noise so the bank is not a plain offset.
double Shore(const LevelLook& look, double x, double y)
{
    return Distance(look, x, y) + 0.18 * Noise(x * 1.7, y * 1.7, look.number + 11);
}

void PaintGround(Canvas& c, const LevelLook& look, const Palette& p)
{
    std::uint32_t* bits = c.Image().GetBits();
    const double reach = look.water ? kPondReach : 1.25;
    for (int y = 0; y < c.Height(); ++y)
    {
        for (int x = 0; x < c.Width(); ++x)
        {
            const double d = Shore(look, x, y);
            const double n = Noise(x, y, look.number);
            const double fine = Noise(x * 4.3, y * 4.1, look.number + 5);
            // Darker towards the screen's edges.
            const double ex = (x - kScreenWidth / 2.0) / (kScreenWidth / 2.0);
            const double ey = (y - kScreenHeight / 2.0) / (kScreenHeight / 2.0);
            const double vignette = std::clamp(1.0 - 0.35 * (ex * ex + ey * ey), 0.0, 1.0);
            Color ground = Mix(p.grass_dark, p.grass_light, 0.5 + 0.35 * n + 0.15 * fine);
            ground = Mix(Color(0, 0, 0), ground, vignette);
            std::uint32_t word = 0;
            if (d < reach)
            {
                if (look.water)
                {
                    // Clear water; a faint shallow tint in a band along the bank.
                    const double shallow = std::clamp((d - (reach - 0.35)) / 0.35, 0.0, 1.0);
                    word = Pack(Faded(Color(196, 186, 140), shallow * shallow * 0.55));
                }
                else
                {
                    // Flagstones: a cell-sized pattern of slightly different stones with dark joints.
                    const double joints = std::abs(std::sin(x * 0.09 + 0.6 * std::sin(y * 0.05))) *
                                          std::abs(std::sin(y * 0.11 + 0.6 * std::sin(x * 0.04)));
                    Color stone = Mix(Mix(p.floor, Color(84, 96, 70), 0.3 + 0.3 * n), Color(60, 56, 50),
                                      joints < 0.08 ? 0.6 : 0.0);
                    stone = Mix(stone, Color(120, 140, 86), std::clamp(0.4 * fine, 0.0, 0.4)); // moss
                    word = Pack(Mix(Color(0, 0, 0), stone, 0.85 + 0.15 * vignette));
                }
            }
            else if (d < reach + kShoreWidth)
            {
                const double t = (d - reach) / kShoreWidth;
                // Wet dark sand at the water, dry sand, then the grass's edge.
                const Color sand = Mix(Mix(p.shore, Color(0, 0, 0), 0.35 * (1.0 - t)), ground, t * t);
                word = Pack(Mix(sand, p.shore, 0.12 * fine));
            }
            else
            {
                word = Pack(ground);
            }
            bits[y * c.Width() + x] = word;
        }
    }
    c.Image().OnPixelsChanged();
}

// A shadow ring just outside the bank, so the land seems to stand above the pond or the floor.
void PaintBankShadow(Canvas& c, const LevelLook& look)
{
    std::uint32_t* bits = c.Image().GetBits();
    const double reach = look.water ? kPondReach : 1.25;
    for (int y = 0; y < c.Height(); ++y)
    {
        for (int x = 0; x < c.Width(); ++x)
        {
            const double d = Shore(look, x, y);
            if (d >= reach || d < reach - 0.2)
                continue;
            std::uint32_t& word = bits[y * c.Width() + x];
            const double t = 1.0 - (reach - d) / 0.2;
            const int alpha = static_cast<int>(word >> 24);
            const int shade = static_cast<int>(70 * t * t);
            word = Pack(static_cast<int>((word >> 16) & 0xFF) * (255 - shade) / 255,
                        static_cast<int>((word >> 8) & 0xFF) * (255 - shade) / 255,
                        static_cast<int>(word & 0xFF) * (255 - shade) / 255, std::max(alpha, shade * 2));
        }
    }
    c.Image().OnPixelsChanged();
}

// Small integer generator for the decorations' places, one sequence per level.
struct Dice
{
    std::uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// Trees and pebbles on the land, away from the bank, the HUD's plate (top left) and bonus column (right).
void Decorate(Canvas& c, const LevelLook& look)
{
    Dice dice{static_cast<std::uint32_t>(look.number * 7919 + 17)};
    const auto free_land = [&](double x, double y, double margin)
    {
        const bool hud = (x < 260 && y < 150) || x > 920;
        return !hud && Shore(look, x, y) > (look.water ? kPondReach : 1.25) + margin;
    };
    int trees = 0;
    for (int tries = 0; tries < 400 && trees < 9; ++tries)
    {
        const double x = 20 + dice.Next() * (kScreenWidth - 40);
        const double y = 60 + dice.Next() * (kScreenHeight - 60);
        if (!free_land(x, y, 1.1) || !free_land(x, y - 50, 1.1))
            continue;
        UiArt::Tree(c, x, y, 1.3 + dice.Next() * 0.8);
        ++trees;
    }
    int pebbles = 0;
    for (int tries = 0; tries < 600 && pebbles < 26; ++tries)
    {
        const double x = 10 + dice.Next() * (kScreenWidth - 20);
        const double y = 10 + dice.Next() * (kScreenHeight - 20);
        if (!free_land(x, y, kShoreWidth * 0.3) || free_land(x, y, 0.9))
            continue; // pebbles lie along the bank
        const double r = 4 + dice.Next() * 7;
        UiArt::Pebble(c, x, y, r, r * 0.7);
        ++pebbles;
    }
}

bool Background(const std::string& folder, const LevelLook& look)
{
    Canvas c(kScreenWidth, kScreenHeight);
    PaintGround(c, look, PaletteFor(look));
    PaintBankShadow(c, look);
    Decorate(c, look);
    char name[64];
    std::snprintf(name, sizeof name, "bg_%03d.png", look.number);
    return c.Save(folder + "/texture/level/" + name);
}

// Fish start in the open water: the pond, off the cells (a fish under a brick is never seen).
bool FishMask(const std::string& folder, const LevelLook& look)
{
    Canvas c(kScreenWidth, kScreenHeight);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < c.Height(); ++y)
    {
        for (int x = 0; x < c.Width(); ++x)
        {
            const double d = Shore(look, x, y);
            // A sparse grid of start points keeps the water's list of them short.
            const bool open = x % 8 == 0 && y % 8 == 0 && Distance(look, x, y) > 1.15 && d < kPondReach - 0.15;
            bits[y * c.Width() + x] = open ? 0xFFFFFFFFu : 0u;
        }
    }
    c.Image().OnPixelsChanged();
    return c.Save(folder + "/" + look.fish_mask.substr(std::string("content/").size()));
}

// Butterflies wander over the banks and the open water, never over the board.
bool ButterflyMask(const std::string& folder, const LevelLook& look)
{
    Canvas c(kScreenWidth, kScreenHeight);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < c.Height(); ++y)
    {
        for (int x = 0; x < c.Width(); ++x)
            bits[y * c.Width() + x] = Distance(look, x, y) > 1.4 ? 0xFFFFFFFFu : 0u;
    }
    c.Image().OnPixelsChanged();
    return c.Save(folder + "/" + look.butterfly_mask.substr(std::string("content/").size()));
}

// A lantern's light: a warm disc of light falling off to nothing (drawn additively); the lit one is larger
// and brighter than the dim one.
bool Lantern(const std::string& path, double radius, double strength)
{
    const int size = 256;
    Canvas c(size, size);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const double d = std::hypot(x - size / 2.0 + 0.5, y - size / 2.0 + 0.5) / radius;
            const double light = d >= 1.0 ? 0.0 : std::pow(1.0 - d, 1.8) * strength;
            bits[y * size + x] = Pack(255, 200, 120, static_cast<int>(255 * light));
        }
    }
    c.Image().OnPixelsChanged();
    return c.Save(path);
}

// Fern fronds fanning up from the bottom left corner.
bool Ferns(const std::string& path)
{
    Canvas c(240, 200);
    for (int f = 0; f < 7; ++f)
    {
        const double angle = -1.45 + f * 0.19;
        const double length = 150 + 20 * std::sin(f * 2.3);
        const double bx = 20;
        const double by = 195;
        const Color colour = Mix(Color(46, 92, 44), Color(92, 146, 64), f / 6.0);
        double px = bx;
        double py = by;
        for (int s = 1; s <= 12; ++s)
        {
            const double t = s / 12.0;
            const double bend = angle + 0.5 * t * t;
            const double nx = bx + std::cos(bend) * length * t;
            const double ny = by + std::sin(bend) * length * t;
            c.ThickLine(px, py, nx, ny, 3.5 * (1.0 - t) + 1.0, colour);
            // Leaflets on both sides, shrinking toward the tip.
            const double leaf = 16 * (1.0 - t) + 3;
            for (const double side : {-1.0, 1.0})
                c.ThickLine(nx, ny, nx + std::cos(bend + side * 1.1) * leaf, ny + std::sin(bend + side * 1.1) * leaf,
                            2.5, Mix(colour, Color(150, 200, 100), 0.25));
            px = nx;
            py = ny;
        }
    }
    return c.Save(path);
}

// The stone arch behind the exit; awake, its runes glow.
bool Arch(const std::string& path, bool awake)
{
    Canvas c(200, 120);
    const Color rim(58, 54, 50);
    for (double a = 0.0; a <= 3.1416; a += 0.05)
    {
        const double x = 100 - std::cos(a) * 80;
        const double y = 112 - std::sin(a) * 96;
        c.Ellipse(x, y, 15, 15, Color(150, 144, 132), Color(96, 90, 82));
    }
    for (double a = 0.0; a <= 3.1416; a += 0.05)
        c.Ellipse(100 - std::cos(a) * 80, 112 - std::sin(a) * 96, 8, 8, Mix(rim, Color(120, 114, 104), 0.4));
    for (int r = 0; r < 5; ++r)
    {
        const double a = 0.45 + r * 0.56;
        const double x = 100 - std::cos(a) * 80;
        const double y = 112 - std::sin(a) * 96;
        if (awake)
            c.Ellipse(x, y, 11, 11, Color(255, 230, 140, 150), Color(255, 190, 80, 60));
        c.Ellipse(x, y, 4, 4, awake ? Color(255, 248, 200) : Color(70, 66, 60));
    }
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: level_art <content folder> LAYOUT...\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder + "/texture/level", error);
    std::vector<LevelLook> looks;
    for (int i = 2; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const chain_levels::parse_result parsed = chain_levels::parse_layout(text, argv[i]);
        for (const std::string& line : parsed.errors)
            std::fprintf(stderr, "%s\n", line.c_str());
        if (!in || !parsed.errors.empty())
        {
            std::fprintf(stderr, "level_art: cannot use %s\n", argv[i]);
            return 1;
        }
        looks.push_back(ReadLook(parsed.layout));
    }
    bool ok = true;
    for (const LevelLook& look : looks)
    {
        ok = Background(folder, look) && ok;
        if (!look.fish_mask.empty())
            ok = FishMask(folder, look) && ok;
        if (!look.butterfly_mask.empty())
            ok = ButterflyMask(folder, look) && ok;
    }
    const std::string out = folder + "/texture/level/";
    ok = Lantern(out + "lantern_dim.png", 70, 0.45) && ok;
    ok = Lantern(out + "lantern_lit.png", 125, 0.95) && ok;
    ok = Ferns(out + "ferns.png") && ok;
    ok = Arch(out + "arch_dark.png", false) && ok;
    ok = Arch(out + "arch_awake.png", true) && ok;
    return ok ? 0 : 1;
}
