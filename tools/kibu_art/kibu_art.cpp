// Makes the rolling bricks' pictures into a content folder (texture/kibu/): the pusher (a stout badger seen
// from above, leaning into the chain) with its push loop, its start (played backwards when it stops), its
// upright victory walk and its shadow; the aim line (a beam of light dots flowing outward); the flash at the
// station when a new brick arrives; and the background of every rolling-bricks layout given, with the path's
// worn groove and the station's stone ring where the layout puts them.
//
// The pusher faces -x at angle 0, as the bystanders do: the field turns it by the path's angle, which points
// back along the way. Animations are strips of cels left to right; content/resources.xml gives their cel
// counts, play modes and speeds.
//
// Usage: kibu_art <content folder> <layout>...

#include "tools/minigame_levels/minigame_layout.hpp"
#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr int kCel = 64;
constexpr double kPi = 3.141592653589793;

using CelPainter = std::function<void(Canvas&, double cx, double cy, double phase)>;

bool Strip(const std::string& file, int cels, int w, int h, const CelPainter& paint)
{
    Canvas c(w * cels, h);
    for (int i = 0; i < cels; ++i)
        paint(c, w * i + w / 2.0, h / 2.0, cels > 1 ? static_cast<double>(i) / cels : 0.0);
    return c.Save(file);
}

// The badger's pose: legs swung (-1..1), how far it stoops into a push (0 upright .. 1 pushing), arms raised.
struct Pose
{
    double step = 0.0;
    double stoop = 1.0;
    double arms_up = 0.0;
};

// Seen from above, head towards -x: a grey body, a black-and-white striped head, paws reaching forward.
void Badger(Canvas& c, double cx, double cy, const Pose& pose)
{
    const Color fur(120, 116, 110);
    const Color furDark(78, 74, 70);
    const Color paw(52, 46, 42);
    const double reach = 6.0 + 8.0 * pose.stoop; // how far the forepaws reach ahead of the head
    // Hind legs swing against the forelegs.
    for (const int side : {-1, 1})
    {
        const double swing = pose.step * side * 5.0;
        c.Ellipse(cx + 13 + swing, cy + side * 12, 6, 4.5, paw);
        const double fore = -pose.step * side * 4.0 * pose.stoop;
        const double ax = cx - 10 - reach + fore - pose.arms_up * 4.0;
        const double ay = cy + side * (9 + 6 * pose.arms_up);
        c.ThickLine(cx - 6, cy + side * 8, ax, ay, 6, furDark);
        c.Ellipse(ax, ay, 4, 4, paw);
    }
    // Body: a broad oval with a darker spine.
    c.Ellipse(cx + 3, cy, 17, 14, Mix(fur, Color(200, 196, 186), 0.25), furDark);
    c.Ellipse(cx + 6, cy, 11, 4, Color(70, 66, 62, 140));
    c.Ellipse(cx + 18, cy, 5, 3, furDark); // tail
    // Head: white with the two dark stripes running back from the nose.
    const double hx = cx - 12 - 3 * pose.stoop;
    c.Ellipse(hx, cy, 9, 8, Color(236, 232, 224), Color(200, 196, 188));
    for (const int side : {-1, 1})
        c.ThickLine(hx - 6, cy + side * 2.5, hx + 7, cy + side * 4.5, 3.2, Color(36, 32, 30));
    c.Ellipse(hx - 8, cy, 2.5, 2.5, Color(30, 26, 24)); // nose
    for (const int side : {-1, 1})
        c.Ellipse(hx + 5, cy + side * 7, 2.5, 2, Color(60, 56, 52)); // ears
}

bool PusherPictures(const std::string& folder)
{
    bool ok = true;
    // The push: eight cels of one stride, stooped.
    ok &= Strip(folder + "/pusher_walk.png", 8, kCel, kCel,
                [](Canvas& c, double cx, double cy, double phase) {
                    Badger(c, cx, cy, {std::sin(2.0 * kPi * phase), 1.0, 0.0});
                });
    // The start: from upright to stooped, four cels (backwards it straightens up to stop).
    ok &= Strip(folder + "/pusher_walk_begin.png", 4, kCel, kCel,
                [](Canvas& c, double cx, double cy, double phase) {
                    Badger(c, cx, cy, {0.0, phase * 4.0 / 3.0, 0.0});
                });
    // The victory walk: upright, arms raised and waving.
    ok &= Strip(folder + "/pusher_walk_2.png", 8, kCel, kCel,
                [](Canvas& c, double cx, double cy, double phase)
                {
                    const double s = std::sin(2.0 * kPi * phase);
                    Badger(c, cx, cy, {s, 0.0, 0.6 + 0.4 * std::abs(s)});
                });
    ok &= Strip(folder + "/pusher_shadow.png", 1, kCel, kCel,
                [](Canvas& c, double cx, double cy, double)
                {
                    for (int ring = 4; ring >= 0; --ring)
                        c.Ellipse(cx + 4, cy + 4, 20 + ring * 1.5, 16 + ring * 1.5, Color(20, 30, 20, 24));
                });
    return ok;
}

// The aim line: 24 x 480 cels, foot at the bottom; light dots flow up it, fading towards the tip.
bool AimLine(const std::string& folder)
{
    constexpr int w = 24;
    constexpr int h = 480;
    constexpr int cels = 4;
    constexpr double spacing = 32.0;
    return Strip(folder + "/aim_line.png", cels, w, h,
                 [](Canvas& c, double cx, double, double phase)
                 {
                     // A faint core along the whole line.
                     c.Shape(
                         cx - 3, 0, cx + 3, h, [&](double x, double) { return std::abs(x - cx) < 1.5; },
                         [](int row) { return Color(180, 230, 255, 40 + 50 * row / h); });
                     for (double y = h - spacing * phase; y > 0.0; y -= spacing)
                     {
                         const double along = 1.0 - y / h; // 0 at the foot, 1 at the tip
                         const double fade = std::clamp(1.0 - along, 0.0, 1.0);
                         const double r = 2.5 + 2.5 * fade;
                         c.Ellipse(cx, y, r + 3, r + 3, Color(120, 200, 255, static_cast<int>(70 * fade)));
                         c.Ellipse(cx, y, r, r, Color(235, 250, 255, static_cast<int>(60 + 195 * fade)));
                     }
                 });
}

// The arrival flash: a ring widening and fading with a soft core, six cels of 96 x 96.
bool Arrival(const std::string& folder)
{
    constexpr int size = 96;
    return Strip(folder + "/arrival.png", 6, size, size,
                 [](Canvas& c, double cx, double cy, double phase)
                 {
                     const double t = phase * 6.0 / 5.0;
                     const double radius = 12.0 + 32.0 * t;
                     const auto alpha = static_cast<int>(230 * (1.0 - t));
                     c.Shape(
                         cx - size / 2.0, cy - size / 2.0, cx + size / 2.0, cy + size / 2.0,
                         [&](double x, double y)
                         {
                             const double d = std::hypot(x - cx, y - cy);
                             return d < radius && d > radius - 6.0;
                         },
                         Color(200, 240, 255, alpha));
                     c.Ellipse(cx, cy, 18 * (1.0 - t) + 4, 18 * (1.0 - t) + 4, Color(255, 255, 255, alpha / 2));
                 });
}

// Smooth pseudo-random texture 0..1 from a few crossed sines.
double Ripple(double x, double y, int seed)
{
    const double s = seed * 1.37;
    return 0.5 + 0.25 * std::sin(x * 0.031 + s + 1.7 * std::sin(y * 0.017 + s)) +
           0.25 * std::sin(y * 0.027 - s + 1.3 * std::sin(x * 0.021 - s));
}

double SegmentDistance(double px, double py, const minigame_levels::point& a, const minigame_levels::point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The meadow, the path's sandy groove, the station's ring, trees and pebbles off the way.
bool Background(const std::string& folder, const minigame_levels::minigame_layout& layout)
{
    const int w = minigame_levels::screen_width;
    const int h = minigame_levels::screen_height;
    Canvas c(w, h);
    std::vector<minigame_levels::point> path;
    for (const auto& spline : layout.splines)
        if (spline.name == "path")
            path = spline.points;
    int station_x = w / 2;
    int station_y = h - 80;
    for (const auto& [key, value] : layout.keys)
    {
        if (key == "root/kibu/teleport_brick_x")
            station_x = std::atoi(value.c_str());
        if (key == "root/kibu/teleport_brick_y")
            station_y = std::atoi(value.c_str());
    }
    const auto groove = [&](double x, double y)
    {
        double d = 1e9;
        for (std::size_t i = 1; i < path.size(); ++i)
            d = std::min(d, SegmentDistance(x, y, path[i - 1], path[i]));
        return d;
    };
    std::uint32_t* bits = c.Image().GetBits();
    const Color grassLight(150, 200, 98);
    const Color grassDark(80, 136, 66);
    const Color sand(214, 192, 142);
    const Color sandDark(170, 146, 100);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double ex = (x - w / 2.0) / (w / 2.0);
            const double ey = (y - h / 2.0) / (h / 2.0);
            const double vignette = std::clamp(1.0 - 0.3 * (ex * ex + ey * ey), 0.0, 1.0);
            const double n = Ripple(x, y, layout.number);
            const double fine = Ripple(x * 5.1, y * 4.7, layout.number + 3);
            Color ground = Mix(grassDark, grassLight, 0.35 + 0.45 * n + 0.2 * fine);
            const double d = groove(x, y);
            if (d < 40.0)
            {
                // Sand in the groove, darker along its worn middle, blending into the grass at its edge.
                const double edge = std::clamp((d - 28.0) / 12.0, 0.0, 1.0);
                const Color bed = Mix(sandDark, sand, std::clamp(d / 22.0, 0.0, 1.0) * 0.7 + 0.3 * fine);
                ground = Mix(bed, ground, edge * edge);
            }
            const double sd = std::hypot(x - station_x, y - station_y);
            if (sd < 54.0)
            {
                const Color stone = Mix(Color(120, 116, 108), Color(188, 182, 170), 0.5 + 0.5 * fine);
                const Color inner = Mix(Color(60, 70, 60), Color(90, 110, 84), n);
                ground = sd < 40.0 ? inner : Mix(stone, ground, std::clamp((sd - 50.0) / 4.0, 0.0, 1.0));
            }
            ground = Mix(Color(0, 0, 0), ground, vignette);
            bits[y * w + x] = 0xFF000000u | (static_cast<std::uint32_t>(ground.mRed) << 16) |
                              (static_cast<std::uint32_t>(ground.mGreen) << 8) |
                              static_cast<std::uint32_t>(ground.mBlue);
        }
    c.Image().OnPixelsChanged();
    // Trees and pebbles where nothing of the play lies.
    const auto clear = [&](double x, double y, double room)
    {
        // Nothing stands on the shots' way from the station to the path's end either.
        const bool off_aim = path.empty() || SegmentDistance(x, y, {station_x, station_y}, path.back()) > room + 30.0;
        return off_aim && groove(x, y) > room + 40.0 && std::hypot(x - station_x, y - station_y) > room + 70.0 &&
               (!layout.exit || std::hypot(x - layout.exit->x, y - layout.exit->y) > room + 40.0) &&
               std::all_of(layout.npcs.begin(), layout.npcs.end(),
                           [&](const minigame_levels::npc_record& npc)
                           { return !npc.at || std::hypot(x - npc.at->x, y - npc.at->y) > room + 50.0; });
    };
    // Scattered by an integer hash, so the same layout always gets the same meadow.
    const auto hash = [](std::uint32_t v)
    {
        v ^= v >> 16;
        v *= 0x7feb352du;
        v ^= v >> 15;
        v *= 0x846ca68bu;
        v ^= v >> 16;
        return v;
    };
    const auto seed = static_cast<std::uint32_t>(layout.number) * 977u;
    for (std::uint32_t i = 0; i < 70; ++i)
    {
        const double x = 30.0 + hash(seed + 2 * i) % static_cast<std::uint32_t>(w - 60);
        const double y = 30.0 + hash(seed + 2 * i + 1) % static_cast<std::uint32_t>(h - 60);
        if (i % 4 == 0 && clear(x, y + 20, 40.0))
            UiArt::Tree(c, x, y + 20, 1.4 + 0.1 * (i % 5));
        else if (i % 4 != 0 && clear(x, y, 12.0))
            UiArt::Pebble(c, x, y, 5.0 + i % 5, 3.5 + i % 3);
    }
    return c.Save(folder + "/bg_" +
                  (layout.number < 10    ? "00"
                   : layout.number < 100 ? "0"
                                         : "") +
                  std::to_string(layout.number) + ".png");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: kibu_art <content folder> <layout>...\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/kibu";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = PusherPictures(folder) && AimLine(folder) && Arrival(folder);
    minigame_levels::common_facts common;
    common.kern_w = 60.0f;
    common.kern_h = 52.0f;
    for (int i = 2; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const minigame_levels::parse_result parsed = minigame_levels::parse_layout(text.str(), argv[i], common);
        if (!parsed.errors.empty() || parsed.layout.mode == nullptr)
        {
            std::fprintf(stderr, "kibu_art: %s does not read as a layout\n", argv[i]);
            ok = false;
            continue;
        }
        ok &= Background(folder, parsed.layout);
    }
    return ok ? 0 : 1;
}
