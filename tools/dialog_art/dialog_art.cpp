// Makes the pictures of the level windows into a content folder: the two speakers' portraits of the
// dialogs (texture/dialog/) and the icons of the tutorial panels (texture/tutorial/), in the menus' look:
// the same drawing helpers, palette and stepping stones.
//
// Usage: dialog_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;

// Portraits sit in the dialog window at the speakers' sx, sy of content/level/common.xml, left of text_x.
constexpr int kPortraitSize = 96;
constexpr int kIconSize = 56;
const Color kRim(90, 52, 24);
const Color kInk(40, 30, 24);

// A round medallion behind each face: the speaker's colour from top to bottom, a dark rim.
void Medallion(Canvas& c, const Color& top, const Color& bottom)
{
    const double r = kPortraitSize / 2.0;
    c.Ellipse(r + 2, r + 3, r - 4, r - 4, Color(0, 0, 0, 70));
    c.Ellipse(r, r, r - 3, r - 3, kRim);
    c.Ellipse(r, r, r - 7, r - 7, top, bottom);
}

void Eyes(Canvas& c, double cx, double cy, double spread)
{
    for (const double side : {-1.0, 1.0})
    {
        c.Ellipse(cx + side * spread, cy, 6, 7, Color(255, 255, 255));
        c.Ellipse(cx + side * spread + 1, cy + 1, 3, 3.5, kInk);
    }
}

// Pip, the wayfarer: a round pebble with a red cap and a wide smile.
bool PortraitPip(const std::string& path)
{
    Canvas c(kPortraitSize, kPortraitSize);
    Medallion(c, Color(170, 215, 240), Color(90, 160, 210));
    UiArt::Pebble(c, 48, 56, 30, 26);
    c.Shape(
        18, 14, 78, 44, [](double x, double y) { return std::hypot((x - 48) / 28, (y - 44) / 26) < 1 && y < 42; },
        [](int row) { return UiArt::Mix(Color(230, 70, 50), Color(170, 40, 30), (row - 14) / 30.0); });
    c.ThickLine(20, 42, 76, 42, 5, Color(150, 30, 24));
    Eyes(c, 48, 56, 11);
    c.Shape(
        34, 62, 62, 76, [](double x, double y) { return std::hypot((x - 48) / 13, (y - 64) / 10) < 1 && y > 66; },
        kInk);
    return c.Save(path);
}

// Old Moss, the guide: a tall grey stone with moss on top, heavy brows and a long beard.
bool PortraitMoss(const std::string& path)
{
    Canvas c(kPortraitSize, kPortraitSize);
    Medallion(c, Color(200, 230, 170), Color(110, 160, 90));
    c.Ellipse(48, 52, 26, 34, Color(176, 176, 168), Color(120, 118, 112));
    c.Shape(
        20, 14, 76, 40,
        [](double x, double y) { return std::hypot((x - 48) / 27, (y - 30) / 16) < 1 + 0.12 * std::sin(x * 0.9); },
        [](int row) { return UiArt::Mix(Color(120, 190, 80), Color(60, 120, 50), (row - 14) / 26.0); });
    Eyes(c, 48, 50, 10);
    c.ThickLine(30, 40, 44, 43, 4, Color(80, 80, 76));
    c.ThickLine(52, 43, 66, 40, 4, Color(80, 80, 76));
    c.Polygon({{32, 62}, {64, 62}, {56, 80}, {48, 90}, {40, 80}}, Color(236, 236, 226));
    return c.Save(path);
}

// The chain hints' icon: three pebbles joined by a link, as a chain is dragged on the board.
bool IconChain(const std::string& path)
{
    Canvas c(kIconSize, kIconSize);
    const double points[][2] = {{12, 40}, {28, 18}, {44, 40}};
    c.ThickLine(points[0][0], points[0][1], points[1][0], points[1][1], 5, Color(255, 200, 80));
    c.ThickLine(points[1][0], points[1][1], points[2][0], points[2][1], 5, Color(255, 200, 80));
    for (const auto& p : points)
        UiArt::Pebble(c, p[0], p[1], 10, 8);
    return c.Save(path);
}

// The bonus hints' icon: a gold star on a round badge.
bool IconBonus(const std::string& path)
{
    Canvas c(kIconSize, kIconSize);
    const double m = kIconSize / 2.0;
    c.Ellipse(m, m, m - 2, m - 2, kRim);
    c.Ellipse(m, m, m - 5, m - 5, Color(120, 70, 160), Color(70, 40, 110));
    std::vector<Kest::Point> star;
    for (int i = 0; i < 10; ++i)
    {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = (i % 2) == 0 ? m - 9 : (m - 9) * 0.45;
        star.push_back({static_cast<int>(std::lround(m + radius * std::cos(angle))),
                        static_cast<int>(std::lround(m + radius * std::sin(angle)))});
    }
    c.Polygon(star, Color(255, 214, 90));
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: dialog_art <content folder>\n");
        return 2;
    }
    const std::string content = argv[1];
    std::error_code error;
    for (const char* folder : {"/texture/dialog", "/texture/tutorial"})
        std::filesystem::create_directories(content + folder, error);
    bool ok = PortraitPip(content + "/texture/dialog/portrait_pip.png");
    ok &= PortraitMoss(content + "/texture/dialog/portrait_moss.png");
    ok &= IconChain(content + "/texture/tutorial/icon_chain.png");
    ok &= IconBonus(content + "/texture/tutorial/icon_bonus.png");
    return ok ? 0 : 1;
}
