// Makes the loading screen's pictures into a folder: two splash pictures, the loading view's background
// and second layer, the progress frame and the scrolling tile strip, in the look of the game's menus (the
// same drawing helpers, palette and stepping stones).
//
// Usage: title_art <output folder>

#include "tools/ui_art/canvas.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

// The game's logical screen (content/game_app.xml); the loading view fills it.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The tile strip's row (content/title.xml tile_y): the hills leave it clear, as the view draws them above it.
constexpr int kTileTop = 736;
constexpr int kTileHeight = 32;

// The maker's splash, shown first on black: a warm framed band with three stepping stones.
bool SplashMaker(const std::string& path)
{
    Canvas c(480, 160);
    c.Frame(2, 2, 476, 150, 30, Color(120, 68, 28), Color(226, 124, 44), Color(184, 84, 36), 0);
    for (int i = 0; i < 3; ++i)
        UiArt::Pebble(c, 120 + i * 120, 80, 44, 30);
    return c.Save(path);
}

// The game's splash, fading in over it: a cool band with a path of stones, clear around it.
bool SplashTitle(const std::string& path)
{
    Canvas c(480, 160);
    c.Frame(4, 22, 472, 116, 26, Color(30, 70, 90), Color(70, 150, 170), Color(36, 100, 130), 0);
    for (int i = 0; i < 6; ++i)
        UiArt::Pebble(c, 40 + i * 80, 80 + ((i % 2) != 0 ? 22 : -22), 28, 17);
    return c.Save(path);
}

// The loading view's background: a dusk sky with the first stars and a rising moon.
bool LoadingBack(const std::string& path)
{
    Canvas c(kScreenWidth, kScreenHeight);
    c.Gradient(0, kScreenHeight, Color(30, 60, 110), Color(200, 140, 110));
    // Stars only where the sky is still dark, away from the top-left corner the start-up check samples.
    for (int i = 0; i < 70; ++i)
    {
        const double x = 60 + std::fmod(i * 337.0, kScreenWidth - 80);
        const double y = 30 + std::fmod(i * 151.0, 330.0);
        const double r = 1.0 + (i % 3) * 0.5;
        c.Ellipse(x, y, r, r, Color(255, 250, 220, 200), Color(255, 250, 220, 200));
    }
    for (int i = 12; i >= 1; --i)
        c.Ellipse(800, 200, 40 + i * 6, 40 + i * 6, Color(255, 240, 200, 8), Color(255, 240, 200, 8));
    c.Ellipse(800, 200, 40, 40, Color(255, 250, 230), Color(240, 226, 190));
    return c.Save(path);
}

// The second layer: two rows of hills with trees, clear above them and in the tile strip's row.
bool LoadingHills(const std::string& path)
{
    Canvas c(kScreenWidth, kScreenHeight);
    const auto ridge = [](double x, double base, double a, double f, double phase)
    { return base + a * std::sin(x * f + phase) + a * 0.4 * std::sin(x * f * 2.7 + phase * 1.3); };
    c.Shape(
        0, 480, kScreenWidth, kTileTop, [&](double x, double y) { return y >= ridge(x, 590, 34, 0.007, 0.4); },
        [](int y) { return Mix(Color(70, 110, 90), Color(40, 80, 60), (y - 500) / 236.0); });
    const double trees[][3] = {{120, 612, 1.6}, {300, 600, 1.1}, {700, 596, 1.2}, {880, 618, 1.7}};
    for (const auto& t : trees)
        UiArt::Tree(c, t[0], t[1], t[2]);
    c.Shape(
        0, 560, kScreenWidth, kTileTop, [&](double x, double y) { return y >= ridge(x, 660, 26, 0.009, 2.1); },
        [](int y) { return Mix(Color(60, 120, 60), Color(34, 80, 40), (y - 620) / 116.0); });
    return c.Save(path);
}

// The progress frame: a rounded cream ring with a faint glass inside, clear between.
bool LoadingFrame(const std::string& path)
{
    Canvas c(420, 40);
    c.Shape(
        0, 0, 420, 40,
        [](double x, double y)
        { return UiArt::InRoundBox(x, y, 0, 0, 420, 40, 20) && !UiArt::InRoundBox(x, y, 3, 3, 414, 34, 17); },
        [](int y) { return Mix(Color(245, 230, 190), Color(214, 180, 130), y / 39.0); });
    c.RoundBox(3, 3, 414, 17, 17, Color(255, 255, 255, 50), Color(255, 255, 255, 8));
    return c.Save(path);
}

// The tile strip along the bottom: stepping stones on the soil, as wide as the screen (the view draws two
// copies sliding by) and seamless across its width.
bool LoadingTiles(const std::string& path)
{
    Canvas c(kScreenWidth, kTileHeight);
    c.Gradient(0, kTileHeight, Color(120, 90, 56), Color(90, 64, 40));
    for (int x = 0; x < kScreenWidth; x += 128)
    {
        UiArt::Pebble(c, x + 32, 15, 22, 10);
        UiArt::Pebble(c, x + 96, 17, 17, 8);
    }
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: title_art <output folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    bool ok = SplashMaker(out + "/splash_maker.png");
    ok &= SplashTitle(out + "/splash_title.png");
    ok &= LoadingBack(out + "/loading_back.png");
    ok &= LoadingHills(out + "/loading_hills.png");
    ok &= LoadingFrame(out + "/loading_frame.png");
    ok &= LoadingTiles(out + "/loading_tiles.png");
    return ok ? 0 : 1;
}
