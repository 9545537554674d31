// Makes the loading screen's pictures into a folder: two splash pictures, the loading view's background
// and second layer, the progress frame and the scrolling tile strip. Flat shapes and gradients only, so
// the content stays reproducible and free of outside art.
//
// Usage: title_art <output folder>

#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

using ImageLib::Image;

// The game's logical screen (content/game_app.xml); the loading view fills it.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The tile strip's row (content/title.xml tile_y): the hills leave it clear, as the view draws them above it.
constexpr int kTileTop = 736;

constexpr std::uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

int Mix(int from, int to, double t)
{
    return static_cast<int>(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
}

bool Make(const std::string& folder, const char* name, int width, int height,
          const std::function<std::uint32_t(int, int)>& pixel)
{
    auto image = Image::Create(width, height);
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits[y * width + x] = pixel(x, y);
    const std::string path = folder + "/" + name;
    if (ImageLib::WritePNG(path, *image))
        return true;
    std::fprintf(stderr, "title_art: cannot write %s\n", path.c_str());
    return false;
}

// Inside the ellipse of the box centred at cx, cy with radii rx, ry.
bool InEllipse(int x, int y, double cx, double cy, double rx, double ry)
{
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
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
    bool ok = true;

    // Splash 1, shown first: a warm band with three pebbles.
    ok &= Make(out, "splash_maker.png", 480, 160,
               [](int x, int y)
               {
                   for (int i = 0; i < 3; ++i)
                       if (InEllipse(x, y, 120 + i * 120, 80, 44, 34))
                           return Argb(255, 250, 236, 200);
                   return Argb(255, Mix(224, 176, x / 480.0), Mix(120, 72, y / 160.0), 40);
               });
    // Splash 0, fading in over it: a cool band with a path of stepping stones, transparent around them.
    ok &= Make(out, "splash_title.png", 480, 160,
               [](int x, int y)
               {
                   for (int i = 0; i < 6; ++i)
                       if (InEllipse(x, y, 40 + i * 80, 80 + ((i % 2) != 0 ? 24 : -24), 30, 20))
                           return Argb(255, 230, 240, 250);
                   if (y >= 20 && y < 140)
                       return Argb(255, 40, Mix(110, 70, x / 480.0), Mix(150, 120, y / 160.0));
                   return Argb(0, 0, 0, 0);
               });
    // The loading view's background: a dusk sky.
    ok &= Make(out, "loading_back.png", kScreenWidth, kScreenHeight,
               [](int /*x*/, int y)
               {
                   const double t = y / static_cast<double>(kScreenHeight);
                   return Argb(255, Mix(30, 200, t), Mix(60, 140, t), Mix(110, 110, t));
               });
    // The second layer: rolling hills at the bottom, clear above them and in the tile strip's row.
    ok &= Make(out, "loading_hills.png", kScreenWidth, kScreenHeight,
               [](int x, int y)
               {
                   const double ridge = 600 + 38 * std::sin(x / 115.0) + 15 * std::sin(x / 29.0);
                   if (y < ridge || y >= kTileTop)
                       return Argb(0, 0, 0, 0);
                   return Argb(255, 40, Mix(100, 60, (y - ridge) / 168.0), 50);
               });
    // The progress frame: a rounded light border around a clear middle.
    ok &= Make(out, "loading_frame.png", 420, 40,
               [](int x, int y)
               {
                   const bool border = x < 3 || y < 3 || x >= 417 || y >= 37;
                   return border ? Argb(255, 245, 230, 190) : Argb(0, 0, 0, 0);
               });
    // The tile strip along the bottom: pebbles on a path, as wide as the screen (the view draws two copies
    // sliding by) and seamless across its width.
    ok &= Make(out, "loading_tiles.png", kScreenWidth, 32,
               [](int x, int y)
               {
                   const int tx = x % 128;
                   if (InEllipse(tx, y, 32, 16, 22, 11) || InEllipse(tx, y, 96, 18, 18, 9))
                       return Argb(255, 200, 190, 170);
                   return Argb(255, 110, 90, 60);
               });
    return ok ? 0 : 1;
}
