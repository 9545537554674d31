// Makes the pictures of the shared field decorations into a content folder: the water's tiling texture and
// light bumps, the fish animation with its spawn mask, and the butterflies' wing cels with their mask.
//
// The water picture tiles (its patterns repeat over its size); the bump picture tiles vertically and fades out
// at its sides (see WaterBump). Butterfly cels face +x (angle 0), the direction they fly in. Masks are field-sized
// (1024 x 768); alpha above 0 marks where fish may start and where butterflies may wander.
//
// Usage: field_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr double kTau = 6.283185307179586;
constexpr int kWaterSize = 256;
constexpr int kBumpWidth = 512;
constexpr int kFishCel = 64;
constexpr int kFishCels = 8;
constexpr int kWingCel = 48;
constexpr int kWingCels = 4;

std::uint32_t Pack(const Color& c)
{
    const auto byte = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return byte(c.mAlpha) << 24 | byte(c.mRed) << 16 | byte(c.mGreen) << 8 | byte(c.mBlue);
}

// Sets every pixel from a function of its position.
template <typename F> void Paint(Canvas& c, F&& colour)
{
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            bits[y * c.Width() + x] = Pack(colour(x, y));
    c.Image().OnPixelsChanged();
}

// A wave whose whole numbers of periods (kx, ky) fit the picture, so it tiles.
double TilingWave(int x, int y, int size, int kx, int ky, double phase)
{
    return std::sin(kTau * (kx * x + ky * y) / size + phase);
}

// A filled triangle with smooth edges.
void Triangle(Canvas& c, double ax, double ay, double bx, double by, double cx, double cy, const Color& color)
{
    const auto side = [](double px, double py, double x1, double y1, double x2, double y2)
    { return (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1); };
    c.Shape(
        std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}), std::max({ay, by, cy}),
        [=](double x, double y)
        {
            const double d1 = side(x, y, ax, ay, bx, by);
            const double d2 = side(x, y, bx, by, cx, cy);
            const double d3 = side(x, y, cx, cy, ax, ay);
            return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        },
        color);
}

// Calm blue-green water: long soft swells with a finer shimmer over them.
bool Water(const std::string& path)
{
    Canvas c(kWaterSize, kWaterSize);
    Paint(c,
          [](int x, int y)
          {
              const double swell = 0.5 * TilingWave(x, y, kWaterSize, 1, 2, 0.3) +
                                   0.35 * TilingWave(x, y, kWaterSize, 3, -1, 1.7) +
                                   0.15 * TilingWave(x, y, kWaterSize, 2, 5, 4.1);
              const double shimmer =
                  0.5 * TilingWave(x, y, kWaterSize, 9, 4, 0.9) * TilingWave(x, y, kWaterSize, -5, 11, 2.2);
              const double t = std::clamp(0.5 + 0.4 * swell + 0.12 * shimmer, 0.0, 1.0);
              return Mix(Color(18, 78, 96), Color(58, 150, 152), t);
          });
    return c.Save(path);
}

// Light bumps: soft bright loops where crossing wave trains cancel. The water draws the picture in three
// columns half a width apart, the middle one scrolling down and the outer ones up, each in two stacked copies:
// so it tiles vertically (whole periods over its height) and fades out toward its left and right edges, where
// the fades of neighbouring columns add up to one. It is as tall as the screen, so the copies cover any water.
bool WaterBump(const std::string& path)
{
    Canvas c(kBumpWidth, kScreenHeight);
    Paint(c,
          [](int x, int y)
          {
              const auto wave = [&](double kx, int ky, double phase)
              { return std::sin(kTau * (kx * x / kBumpWidth + static_cast<double>(ky) * y / kScreenHeight) + phase); };
              const double thread =
                  1.0 - std::fabs(wave(2.0, 3, 0.0) + wave(-1.5, 4, 1.1) + 0.7 * wave(3.5, -2, 2.6)) / 2.7;
              const double alpha = std::clamp((thread - 0.88) / 0.12, 0.0, 1.0);
              const double fade = std::pow(std::sin(3.141592653589793 * (x + 0.5) / kBumpWidth), 2.0);
              return Color(225, 250, 245, static_cast<int>(alpha * alpha * fade * 150));
          });
    return c.Save(path);
}

// The fish animation, played once: rings spread where it rises, its back arcs out of the water and dips
// again, and the rings fade.
bool Fish(const std::string& path)
{
    Canvas c(kFishCel * kFishCels, kFishCel);
    const double half = kFishCel / 2.0;
    for (int cel = 0; cel < kFishCels; ++cel)
    {
        const double cx = cel * kFishCel + half;
        const double cy = half;
        // Rings: growing all through, fading over the last cels.
        const double ring = 6.0 + cel * 3.2;
        const double fade = cel < 5 ? 1.0 : (kFishCels - cel) / 4.0;
        for (int k = 0; k < 2; ++k)
        {
            const double r = ring - k * 7.0;
            if (r < 3.0)
                continue;
            const int alpha = static_cast<int>(150 * fade * (k == 0 ? 1.0 : 0.6));
            c.Shape(
                cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2,
                [=](double x, double y)
                {
                    const double d = std::hypot(x - cx, (y - cy) * 1.3);
                    return d > r - 1.2 && d < r + 1.2;
                },
                Color(220, 240, 240, alpha));
        }
        // The back: cels 2..5 show more, then less of it.
        const double rise[kFishCels] = {0.0, 0.0, 0.45, 0.85, 1.0, 0.6, 0.0, 0.0};
        if (rise[cel] > 0.0)
        {
            const double length = 22.0 * rise[cel];
            c.Ellipse(cx, cy, length, 5.0 * rise[cel] + 1.5, Color(70, 84, 80), Color(36, 48, 50));
            // Dorsal fin and tail.
            Triangle(c, cx - 3, cy - 4 * rise[cel], cx + 5, cy - 10 * rise[cel], cx + 8, cy - 3 * rise[cel],
                     Color(48, 60, 62));
            Triangle(c, cx - length + 2, cy, cx - length - 8, cy - 6 * rise[cel], cx - length - 8, cy + 6 * rise[cel],
                     Color(48, 60, 62));
            c.Ellipse(cx + length * 0.4, cy - 1.5, length * 0.35, 1.2, Color(190, 210, 200, 150));
        }
    }
    return c.Save(path);
}

// Where fish may start: sparse points in the open water left and right of the middle, where the board
// stands in most levels. A sparse mask keeps the list of start points short.
bool FishMask(const std::string& path)
{
    Canvas c(kScreenWidth, kScreenHeight);
    Paint(c,
          [](int x, int y)
          {
              const bool side = (x > 40 && x < 190) || (x > kScreenWidth - 190 && x < kScreenWidth - 40);
              const bool open = side && y > 120 && y < kScreenHeight - 80;
              return open && x % 6 == 0 && y % 6 == 0 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 0);
          });
    return c.Save(path);
}

// One butterfly seen from above, head to +x, in wing-flap cels: the wings close toward the body line.
bool Butterfly(const std::string& path, const Color& wing, const Color& edge, const Color& spot)
{
    Canvas c(kWingCel * kWingCels, kWingCel);
    const double open[kWingCels] = {1.0, 0.72, 0.38, 0.72};
    for (int cel = 0; cel < kWingCels; ++cel)
    {
        const double cx = cel * kWingCel + kWingCel / 2.0;
        const double cy = kWingCel / 2.0;
        const double f = open[cel];
        for (const double side : {-1.0, 1.0})
        {
            // Fore wing ahead of the hind wing, each an ellipse pushed out from the body.
            c.Ellipse(cx + 4, cy + side * 10 * f, 9, 11 * f, edge);
            c.Ellipse(cx + 4, cy + side * 10 * f, 7, 9 * f, wing);
            c.Ellipse(cx - 6, cy + side * 8 * f, 7, 8 * f, edge);
            c.Ellipse(cx - 6, cy + side * 8 * f, 5.5, 6.5 * f, Mix(wing, edge, 0.25));
            c.Ellipse(cx + 6, cy + side * 13 * f, 2.2, 2.2 * f + 0.3, spot);
        }
        c.Ellipse(cx, cy, 12, 2.2, Color(40, 30, 26), Color(60, 44, 34));
        c.Ellipse(cx + 12, cy, 2.6, 2.4, Color(40, 30, 26));
        c.ThickLine(cx + 13, cy - 1, cx + 19, cy - 5, 0.9, Color(40, 30, 26));
        c.ThickLine(cx + 13, cy + 1, cx + 19, cy + 5, 0.9, Color(40, 30, 26));
    }
    return c.Save(path);
}

// Where butterflies may wander: the whole scene but an ellipse over the middle, where the board stands.
bool ButterflyMask(const std::string& path)
{
    Canvas c(kScreenWidth, kScreenHeight);
    Paint(c,
          [](int x, int y)
          {
              const double dx = (x - kScreenWidth / 2.0) / 330.0;
              const double dy = (y - kScreenHeight / 2.0) / 270.0;
              return dx * dx + dy * dy > 1.0 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 0);
          });
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: field_art <content folder>\n");
        return 2;
    }
    const std::string water = std::string(argv[1]) + "/texture/water/";
    const std::string butterfly = std::string(argv[1]) + "/texture/butterfly/";
    std::error_code error;
    std::filesystem::create_directories(water, error);
    std::filesystem::create_directories(butterfly, error);
    bool ok = Water(water + "water.png") && WaterBump(water + "water_bump.png") && Fish(water + "fish.png") &&
              FishMask(water + "fish_mask.png");
    ok = ok && Butterfly(butterfly + "butterfly_0.png", Color(236, 128, 32), Color(46, 30, 24), Color(250, 240, 220));
    ok = ok && Butterfly(butterfly + "butterfly_1.png", Color(80, 150, 236), Color(24, 36, 70), Color(230, 240, 255));
    ok = ok && Butterfly(butterfly + "butterfly_2.png", Color(248, 220, 80), Color(90, 70, 24), Color(255, 250, 230));
    ok = ok && ButterflyMask(butterfly + "butterfly_mask.png");
    return ok ? 0 : 1;
}
