// Makes the tornado mini-game's pictures into a content folder: the funnel (an animated strip whose bands
// wind round as the cels play), the soft glow drawn additively under it, and each tornado level's scene, a
// wind-swept meadow drawn from the level's layout: the tracks the tornadoes sweep show as flattened grass and
// the hero's way out as a worn path.
//
// Usage: tornado_art <content folder> <common.xml> <layout>...

#include "tools/minigame_levels/minigame_layout.hpp"
#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr double kPi = 3.141592653589793;
constexpr int kFunnelW = 96;
constexpr int kFunnelH = 128;
constexpr int kFunnelCels = 8; // resources.xml plays them in a loop
constexpr int kGlow = 128;

std::uint32_t Pack(double r, double g, double b, double a)
{
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The funnel seen from the side and a little above: wide and pale at the cloud, narrowing and darkening to a
// dusty foot at the bottom; bands slant round it and move one step a cel, the body sways.
bool Funnel(const std::string& file)
{
    Canvas c(kFunnelW * kFunnelCels, kFunnelH);
    std::uint32_t* bits = c.Image().GetBits();
    for (int cel = 0; cel < kFunnelCels; ++cel)
    {
        const double phase = static_cast<double>(cel) / kFunnelCels;
        for (int y = 0; y < kFunnelH; ++y)
        {
            const double t = 1.0 - (y + 0.5) / kFunnelH; // 1 at the top, 0 at the foot
            const double half = 6.0 + 38.0 * std::pow(t, 1.4);
            const double centre = kFunnelW / 2.0 + 7.0 * t * std::sin(2.0 * kPi * phase + 3.0 * t);
            for (int x = 0; x < kFunnelW; ++x)
            {
                const double across = (x + 0.5 - centre) / half; // -1..1 inside
                const double edge = 1.0 - std::abs(across);
                if (edge <= 0.0)
                    continue;
                // Bands winding round the body: their slant follows the curve of the surface.
                const double wind = std::asin(std::clamp(across, -1.0, 1.0));
                const double band = 0.5 + 0.5 * std::sin(3.0 * wind + 0.22 * y - 2.0 * kPi * phase * 2.0);
                const double light = 0.55 + 0.3 * t + 0.25 * band - 0.2 * across; // lit from the left
                const double grey = 120.0 + 90.0 * light;
                const double foot = std::clamp(t / 0.15, 0.0, 1.0);
                const double alpha = 255.0 * std::min(1.0, edge * 3.0) * (0.55 + 0.45 * foot) * (0.75 + 0.25 * band);
                // Dust colours the lower part.
                const double dust = std::clamp((0.45 - t) / 0.45, 0.0, 1.0);
                bits[y * c.Width() + cel * kFunnelW + x] =
                    Pack(grey * (1.0 - 0.15 * dust) + 20.0 * dust, grey * (1.0 - 0.2 * dust) + 8.0 * dust,
                         grey * (1.0 - 0.35 * dust) + 16.0 * (1.0 - dust), alpha);
            }
        }
        // A ring of thrown dust round the foot.
        for (int k = 0; k < 10; ++k)
        {
            const double a = 2.0 * kPi * (k / 10.0 + phase);
            const double cx = cel * kFunnelW + kFunnelW / 2.0 + std::cos(a) * 20.0;
            const double cy = kFunnelH - 8.0 + std::sin(a) * 5.0;
            c.Ellipse(cx, cy, 3.0 + (k % 3), 2.0 + (k % 2), Color(150, 130, 100, 120));
        }
    }
    c.Image().OnPixelsChanged();
    return c.Save(file);
}

// A white glow fading from the middle; the field tints it and draws it additively.
bool Glow(const std::string& file)
{
    Canvas c(kGlow, kGlow);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < kGlow; ++y)
        for (int x = 0; x < kGlow; ++x)
        {
            const double u = (x + 0.5) / kGlow * 2.0 - 1.0;
            const double v = ((y + 0.5) / kGlow * 2.0 - 1.0) * 1.6; // flattened: a glow on the ground
            const double fall = std::max(0.0, 1.0 - std::sqrt(u * u + v * v));
            bits[y * kGlow + x] = Pack(255, 250, 230, 255.0 * fall * fall);
        }
    c.Image().OnPixelsChanged();
    return c.Save(file);
}

// Smooth value noise of a few sine layers, -1..1.
double Waves(double x, double y, double seed)
{
    return (std::sin(x * 0.011 + seed) * std::cos(y * 0.015 - seed) + 0.5 * std::sin(x * 0.037 - y * 0.029 + seed) +
            0.3 * std::sin(x * 0.083 + y * 0.061 + 2.0 * seed)) /
           1.8;
}

// Distance from (x, y) to the polyline.
double DistanceTo(const std::vector<minigame_levels::point>& line, double x, double y)
{
    double best = 1e9;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
    {
        const double ax = line[i].x;
        const double ay = line[i].y;
        const double dx = line[i + 1].x - ax;
        const double dy = line[i + 1].y - ay;
        const double length2 = dx * dx + dy * dy;
        const double s = length2 > 0.0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - s * dx, y - ay - s * dy));
    }
    return best;
}

struct Dice
{
    std::uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

bool Scene(const std::string& folder, const minigame_levels::minigame_layout& layout)
{
    Canvas c(minigame_levels::screen_width, minigame_levels::screen_height);
    std::vector<std::vector<minigame_levels::point>> tracks;
    std::vector<minigame_levels::point> way_out;
    for (const auto& spline : layout.splines)
    {
        if (spline.name == layout.exit_spline)
            way_out = spline.points;
        else
            tracks.push_back(spline.points);
    }
    std::uint32_t* bits = c.Image().GetBits();
    const double seed = layout.number * 1.7;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
        {
            const double n = Waves(x, y, seed);
            // Grass combed by the wind: fine streaks along a slant.
            const double streak = std::sin((x * 0.8 + y * 0.35) * 0.09 + 3.0 * Waves(x * 2.0, y * 2.0, seed + 3.0));
            const double ex = (x - c.Width() / 2.0) / (c.Width() / 2.0);
            const double ey = (y - c.Height() / 2.0) / (c.Height() / 2.0);
            const double vignette = std::clamp(1.0 - 0.35 * (ex * ex + ey * ey), 0.0, 1.0);
            Color ground = Mix(Color(70, 120, 62), Color(150, 190, 98), 0.5 + 0.3 * n + 0.12 * streak);
            double track = 1e9;
            for (const auto& line : tracks)
                track = std::min(track, DistanceTo(line, x, y));
            // Flattened, paler grass where the tornadoes run.
            if (track < 34.0)
                ground = Mix(ground, Color(186, 196, 128), 0.45 * (1.0 - track / 34.0) * (0.8 + 0.2 * streak));
            const double path = way_out.empty() ? 1e9 : DistanceTo(way_out, x, y) + 4.0 * Waves(x * 3.0, y * 3.0, seed);
            if (path < 16.0)
                ground = Mix(Color(204, 180, 130), ground, std::pow(path / 16.0, 3.0));
            ground = Mix(Color(0, 0, 0), ground, vignette);
            bits[y * c.Width() + x] = Pack(ground.mRed, ground.mGreen, ground.mBlue, 255);
        }
    c.Image().OnPixelsChanged();

    // Trees and pebbles off the tracks, the path and the HUD's plate (top left).
    Dice dice{static_cast<std::uint32_t>(layout.number * 7919 + 29)};
    const auto clear = [&](double x, double y, double margin)
    {
        if (x < 260 && y < 150)
            return false;
        for (const auto& line : tracks)
            if (DistanceTo(line, x, y) < margin)
                return false;
        return way_out.empty() || DistanceTo(way_out, x, y) > margin;
    };
    int trees = 0;
    for (int tries = 0; tries < 500 && trees < 8; ++tries)
    {
        const double x = 20 + dice.Next() * (c.Width() - 40);
        const double y = 70 + dice.Next() * (c.Height() - 70);
        if (!clear(x, y, 90.0) || !clear(x, y - 45, 90.0))
            continue;
        UiArt::Tree(c, x, y, 1.2 + dice.Next() * 0.9);
        ++trees;
    }
    int pebbles = 0;
    for (int tries = 0; tries < 600 && pebbles < 18; ++tries)
    {
        const double x = 10 + dice.Next() * (c.Width() - 20);
        const double y = 10 + dice.Next() * (c.Height() - 20);
        if (!clear(x, y, 30.0))
            continue;
        const double r = 3 + dice.Next() * 6;
        UiArt::Pebble(c, x, y, r, r * 0.7);
        ++pebbles;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/texture/level/bg_%03d.png", layout.number);
    return c.Save(folder + name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: tornado_art <content folder> <common.xml> <layout>...\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder + "/texture/tornado", error);
    std::filesystem::create_directories(folder + "/texture/level", error);
    bool ok = Funnel(folder + "/texture/tornado/funnel.png");
    ok = Glow(folder + "/texture/tornado/funnel_glow.png") && ok;
    minigame_levels::common_facts common;
    if (!minigame_levels::read_common(argv[2], common))
        return 1;
    for (int i = 3; i < argc; ++i)
    {
        std::ifstream in(argv[i]);
        std::stringstream text;
        text << in.rdbuf();
        const minigame_levels::parse_result parsed = minigame_levels::parse_layout(text.str(), argv[i], common);
        for (const std::string& fault : parsed.errors)
            std::fprintf(stderr, "%s\n", fault.c_str());
        ok = parsed.errors.empty() && Scene(folder, parsed.layout) && ok;
    }
    return ok ? 0 : 1;
}
