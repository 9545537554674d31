// Makes the hidden-object scene's pictures into a content folder (texture/hidden_object/): the meadow of
// level_009, the three kinds of object hidden in it (acorn, mushroom, feather), each kind's two HUD slot
// pictures (a dim outline while incomplete, the full colour once complete), the charge spark that flies to
// a slot, the pointer's light and the bush that grows over part of the meadow (an overlay: objects under it
// cannot be clicked, so none is placed there).
//
// Objects are 48 x 48 with transparent surroundings and an opaque middle, so that a click at an object's
// centre always finds it; slot pictures are 64 x 64, the HUD's slot size.
//
// Usage: hidden_object_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kObject = 48;
constexpr int kSlot = 64;

double Noise(double x, double y)
{
    return (std::sin(x * 0.013 + 1.7) * std::cos(y * 0.017 - 0.4) + 0.6 * std::sin(x * 0.031 + y * 0.023 + 2.9) +
            0.35 * std::sin(x * 0.071 - y * 0.059 + 4.1)) /
           1.95;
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

// One kind of object painted centred on (cx, cy) at scale s (1: 48 pixels), in its own colours or, with
// outline set, as a flat dark shape.
using Painter = std::function<void(Canvas&, double cx, double cy, double s, bool outline)>;

void Acorn(Canvas& c, double cx, double cy, double s, bool outline)
{
    const Color nut = outline ? Color(40, 36, 30, 200) : Color(196, 128, 60);
    const Color nutDark = outline ? Color(40, 36, 30, 200) : Color(140, 82, 36);
    const Color cap = outline ? Color(40, 36, 30, 200) : Color(112, 82, 50);
    c.Ellipse(cx, cy + 4 * s, 12 * s, 15 * s, nut, nutDark);
    c.Ellipse(cx, cy - 8 * s, 15 * s, 8 * s, cap, Mix(cap, Color(0, 0, 0), 0.3));
    c.ThickLine(cx, cy - 15 * s, cx + 4 * s, cy - 21 * s, 3 * s, cap);
    if (!outline)
        c.Ellipse(cx - 4 * s, cy + 2 * s, 3 * s, 5 * s, Color(255, 230, 190, 120), Color(255, 230, 190, 30));
}

void Mushroom(Canvas& c, double cx, double cy, double s, bool outline)
{
    const Color stem = outline ? Color(40, 36, 30, 200) : Color(238, 230, 210);
    const Color cap = outline ? Color(40, 36, 30, 200) : Color(214, 56, 44);
    c.RoundBox(cx - 6 * s, cy - 2 * s, 12 * s, 20 * s, 4 * s, stem, Mix(stem, Color(120, 110, 90), 0.3));
    c.Shape(
        cx - 20 * s, cy - 20 * s, cx + 20 * s, cy + 4 * s,
        [&](double x, double y)
        {
            const double dx = (x - cx) / (20 * s);
            const double dy = (y - (cy + 2 * s)) / (20 * s);
            return dx * dx + dy * dy < 1.0 && y < cy + 2 * s;
        },
        [&](int row) { return Mix(cap, Mix(cap, Color(0, 0, 0), 0.35), (row - (cy - 18 * s)) / (20 * s)); });
    if (!outline)
        for (const auto& [dx, dy, r] : {std::tuple{-9.0, -8.0, 3.0}, {4.0, -13.0, 3.5}, {10.0, -5.0, 2.5}})
            c.Ellipse(cx + dx * s, cy + dy * s, r * s, r * s, Color(255, 250, 240));
}

void Feather(Canvas& c, double cx, double cy, double s, bool outline)
{
    const Color vane = outline ? Color(40, 36, 30, 200) : Color(80, 150, 214);
    const Color tip = outline ? Color(40, 36, 30, 200) : Color(40, 70, 150);
    // A leaf-shaped vane leaning to the right, its quill running through the middle.
    c.Shape(
        cx - 20 * s, cy - 22 * s, cx + 20 * s, cy + 22 * s,
        [&](double x, double y)
        {
            const double u = ((x - cx) * 0.8 + (y - cy) * 0.6) / s;  // across
            const double v = (-(x - cx) * 0.6 + (y - cy) * 0.8) / s; // along
            const double half = 9.0 * std::sqrt(std::max(0.0, 1.0 - (v / 21.0) * (v / 21.0)));
            return std::abs(u) < half;
        },
        [&](int row) { return Mix(tip, vane, (row - (cy - 22 * s)) / (44 * s)); });
    c.ThickLine(cx + 12 * s, cy + 17 * s, cx - 12 * s, cy - 17 * s, 2 * s,
                outline ? Color(40, 36, 30, 200) : Color(240, 236, 220));
}

bool ObjectPicture(const std::string& file, const Painter& paint)
{
    Canvas c(kObject, kObject);
    paint(c, kObject / 2.0, kObject / 2.0, 1.0, false);
    return c.Save(file);
}

// A HUD slot: a round wooden plate with the kind's picture on it, dim and flat while incomplete.
bool SlotPicture(const std::string& file, const Painter& paint, bool complete)
{
    Canvas c(kSlot, kSlot);
    c.Frame(4, 4, kSlot - 8, kSlot - 8, 12, Color(70, 48, 28), complete ? Color(250, 226, 160) : Color(170, 150, 120),
            complete ? Color(214, 170, 96) : Color(120, 104, 84), 3);
    paint(c, kSlot / 2.0, kSlot / 2.0 + 1, 0.95, !complete);
    return c.Save(file);
}

// A warm spark, bright in the middle.
bool Spark(const std::string& file)
{
    Canvas c(24, 24);
    for (int ring = 6; ring >= 0; --ring)
        c.Ellipse(12, 12, 3 + ring * 1.4, 3 + ring * 1.4, Color(255, 230, 140, 40 + (6 - ring) * 30));
    c.Ellipse(12, 12, 3, 3, Color(255, 255, 240));
    return c.Save(file);
}

// The pointer's light: a soft white disc fading to nothing, drawn additively.
bool MouseLight(const std::string& file)
{
    constexpr int size = 128;
    Canvas c(size, size);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0);
            const double a = std::clamp(1.0 - d, 0.0, 1.0);
            const auto alpha = static_cast<std::uint32_t>(std::lround(a * a * 160.0));
            bits[y * size + x] = alpha << 24 | 0xFFF4D8u;
        }
    c.Image().OnPixelsChanged();
    return c.Save(file);
}

// A round bush of overlapping leaf clumps, darker at the bottom.
bool Bush(const std::string& file)
{
    Canvas c(220, 160);
    Dice dice{77};
    for (int i = 0; i < 26; ++i)
    {
        const double x = 30 + dice.Next() * 160;
        const double y = 30 + dice.Next() * 100;
        const double r = 22 + dice.Next() * 14;
        const double shade = (y - 30) / 100.0;
        c.Ellipse(x, y, r, r * 0.85, Mix(Color(108, 176, 76), Color(56, 112, 48), shade),
                  Mix(Color(76, 140, 60), Color(34, 80, 36), shade));
    }
    for (int i = 0; i < 30; ++i)
        c.Ellipse(30 + dice.Next() * 160, 25 + dice.Next() * 70, 3, 2, Color(190, 230, 140, 150));
    return c.Save(file);
}

// The meadow: grass with a winding sandy path along the bottom, where the characters walk, trees along the
// top, flowers and pebbles scattered over it, and faint ghosts of the hidden objects' kinds as decoys.
bool Meadow(const std::string& file, const Painter (&kinds)[3])
{
    Canvas c(kWidth, kHeight);
    std::uint32_t* bits = c.Image().GetBits();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double n = Noise(x, y);
            const double fine = Noise(x * 4.3, y * 4.1);
            Color ground = Mix(Color(70, 128, 62), Color(150, 196, 98), 0.5 + 0.35 * n + 0.15 * fine);
            const double path = 650 + 40 * std::sin(x * 0.008) - y;
            if (std::abs(path) < 34)
                ground = Mix(Color(214, 190, 140), ground, std::pow(std::abs(path) / 34.0, 3.0) + 0.1 * fine);
            const double ex = (x - kWidth / 2.0) / (kWidth / 2.0);
            const double ey = (y - kHeight / 2.0) / (kHeight / 2.0);
            ground = Mix(Color(0, 0, 0), ground, std::clamp(1.0 - 0.3 * (ex * ex + ey * ey), 0.0, 1.0));
            bits[y * kWidth + x] = 0xFF000000u | static_cast<std::uint32_t>(ground.mRed) << 16 |
                                   static_cast<std::uint32_t>(ground.mGreen) << 8 |
                                   static_cast<std::uint32_t>(ground.mBlue);
        }
    c.Image().OnPixelsChanged();
    Dice dice{909};
    for (int i = 0; i < 90; ++i)
    {
        const double x = dice.Next() * kWidth;
        const double y = 120 + dice.Next() * 460;
        const Color petal = i % 3 == 0   ? Color(250, 240, 120)
                            : i % 3 == 1 ? Color(250, 250, 250)
                                         : Color(220, 130, 200);
        for (int k = 0; k < 5; ++k)
            c.Ellipse(x + 4 * std::cos(k * 1.2566), y + 4 * std::sin(k * 1.2566), 3, 3, petal);
        c.Ellipse(x, y, 2, 2, Color(230, 160, 40));
    }
    for (int i = 0; i < 14; ++i)
        UiArt::Pebble(c, dice.Next() * kWidth, 600 + dice.Next() * 120, 5 + dice.Next() * 7, 4 + dice.Next() * 4);
    // Decoys: the kinds' shapes painted faintly into the grass, so the eye has to look twice.
    for (int i = 0; i < 9; ++i)
    {
        Canvas ghost(kObject, kObject);
        kinds[i % 3](ghost, kObject / 2.0, kObject / 2.0, 0.8, true);
        const double x = 280 + dice.Next() * 600;
        const double y = 170 + dice.Next() * 380;
        c.G().SetTintImages(true);
        c.G().SetColor(Color(255, 255, 255, 50));
        c.G().DrawImage(&ghost.Image(), static_cast<int>(x), static_cast<int>(y));
        c.G().SetTintImages(false);
    }
    for (double x = 60; x < kWidth; x += 130 + dice.Next() * 60)
        if (x > 280 && x < 900)
            UiArt::Tree(c, x, 105 + dice.Next() * 20, 1.8 + dice.Next() * 0.6);
    return c.Save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: hidden_object_art <content folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/hidden_object/";
    std::filesystem::create_directories(folder);
    const Painter kinds[3] = {Acorn, Mushroom, Feather};
    const char* const names[3] = {"acorn", "mushroom", "feather"};
    bool ok = true;
    for (int k = 0; k < 3; ++k)
    {
        ok &= ObjectPicture(folder + names[k] + ".png", kinds[k]);
        ok &= SlotPicture(folder + "slot_" + names[k] + "_place.png", kinds[k], false);
        ok &= SlotPicture(folder + "slot_" + names[k] + "_complete.png", kinds[k], true);
    }
    ok &= Spark(folder + "spark.png");
    ok &= MouseLight(folder + "mouse_light.png");
    ok &= Bush(folder + "bush.png");
    ok &= Meadow(folder + "meadow_009.png", kinds);
    return ok ? 0 : 1;
}
