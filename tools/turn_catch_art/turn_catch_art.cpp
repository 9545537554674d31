// Makes the turn-catch pictures into a content folder (texture/minigame/): the obstacle the player sets on a
// cell, a lily pad with a clump of reeds seen from above, in the mini-game figures' soft, shaded look. The
// field draws it centred on the cell, turned by up to 30 degrees, over the cell's shape in the under colour.
//
// Usage: turn_catch_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;

constexpr int kSize = 56;
constexpr double kPi = 3.141592653589793;

bool Obstacle(const std::string& file)
{
    Canvas c(kSize, kSize);
    const double cx = kSize / 2.0;
    const double cy = kSize / 2.0;
    for (int ring = 4; ring >= 0; --ring)
        c.Ellipse(cx + 3, cy + 4, 22 + ring * 1.5, 20 + ring * 1.5, Color(20, 30, 20, 24));
    // The pad: a round leaf with its notch towards +x and a few veins.
    c.Shape(
        cx - 22, cy - 22, cx + 22, cy + 22,
        [&](double x, double y)
        {
            const double dx = x - cx;
            const double dy = y - cy;
            const bool notch = dx > 0.0 && std::fabs(dy) < dx * 0.35;
            return dx * dx + dy * dy <= 21.0 * 21.0 && !notch;
        },
        [](int row) { return UiArt::Mix(Color(96, 150, 70), Color(52, 102, 44), row / static_cast<double>(kSize)); });
    for (int v = 0; v < 7; ++v)
    {
        const double a = kPi * (0.35 + 1.3 * v / 6.0);
        c.ThickLine(cx, cy, cx + 18 * std::cos(a), cy + 18 * std::sin(a), 1.2, Color(140, 190, 100, 150));
    }
    // The reeds: brown heads on green stems, bunched in the middle.
    const double heads[][2] = {{-6, -5}, {4, -8}, {7, 3}, {-3, 6}, {-9, 2}};
    for (const auto& h : heads)
        c.ThickLine(cx, cy, cx + h[0], cy + h[1], 3.0, Color(70, 120, 50));
    for (const auto& h : heads)
        c.Ellipse(cx + h[0], cy + h[1], 4.0, 4.0, Color(150, 100, 55), Color(95, 60, 30));
    c.Ellipse(cx - 1, cy - 1, 3.0, 3.0, Color(175, 125, 70), Color(120, 80, 40));
    return c.Save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: turn_catch_art <content folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/minigame/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!Obstacle(folder + "obstacle.png"))
    {
        std::fprintf(stderr, "turn_catch_art: cannot write %s\n", (folder + "obstacle.png").c_str());
        return 1;
    }
    return 0;
}
