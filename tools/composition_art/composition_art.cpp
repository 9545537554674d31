// Makes the composition level's pictures into a content folder (texture/composition/): a meadow scene cut
// into one hexagonal piece per target cell of the level's layout, and the level's background with the tray
// the picture is laid in.
//
// Piece m is the part of the scene under the cell whose target is m, as wide as the level's kern_w and as
// high as its kern_h, so pieces in place join into the whole scene. A flower of its own hue (30 m degrees,
// full saturation and value) blooms at every piece's centre: a script tells the pieces apart by the colour of
// the centre pixel. The pieces' rims are shaded lighter on their upper and darker on their lower edges, so a
// piece reads as a tile.
//
// Usage: composition_art <content folder> <common.xml> <layout of the composition level>

#include "tools/level_text/level_text.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"
#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr double kPi = 3.141592653589793;
constexpr int kRim = 3;         // pixels of bevel along a piece's edge
constexpr double kBloom = 11.0; // radius of the centre flower's petals, pixels
constexpr double kHeart = 6.0;  // radius of its centre disc, pixels (the colour a script reads)

struct Cell
{
    int piece = 0;
    double x = 0.0; // centre on the screen, pixels
    double y = 0.0;
};

// The hue of piece m: 12 hues 30 degrees apart, full saturation and value.
Color PieceHue(int m)
{
    const double h = std::fmod(30.0 * m, 360.0) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    switch (static_cast<int>(h))
    {
    case 0:
        r = 1, g = x;
        break;
    case 1:
        r = x, g = 1;
        break;
    case 2:
        g = 1, b = x;
        break;
    case 3:
        g = x, b = 1;
        break;
    case 4:
        r = x, b = 1;
        break;
    default:
        r = 1, b = x;
        break;
    }
    return {static_cast<int>(std::lround(255 * r)), static_cast<int>(std::lround(255 * g)),
            static_cast<int>(std::lround(255 * b)), 255};
}

// Inside the flat-topped hexagon w wide and h high centred on the origin.
bool InHex(double x, double y, double w, double h)
{
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    return ay <= h / 2.0 && ax <= w / 2.0 - ay * (w / 2.0) / h;
}

// Distance inside the hexagon to its nearest edge (negative outside), pixels.
double HexDepth(double x, double y, double w, double h)
{
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double top = h / 2.0 - ay;
    // The slanted edge through (w/2, 0) and (w/4, h/2).
    const double nx = h / 2.0;
    const double ny = w / 4.0;
    const double slant = (w / 2.0 * nx - (ax * nx + ay * ny)) / std::sqrt(nx * nx + ny * ny);
    return std::min(top, slant);
}

// The meadow: sky, sun, hills, a pond and trees, on a canvas the size of the whole picture.
void PaintScene(Canvas& c)
{
    const double w = c.Width();
    const double h = c.Height();
    c.Gradient(0, static_cast<int>(h * 0.45), Color(120, 180, 235), Color(205, 230, 245));
    c.Ellipse(w * 0.78, h * 0.16, h * 0.09, h * 0.09, Color(255, 246, 190), Color(255, 214, 120));
    c.Ellipse(w * 0.25, h * 0.14, w * 0.12, h * 0.04, Color(255, 255, 255, 220), Color(235, 240, 250, 200));
    c.Ellipse(w * 0.33, h * 0.11, w * 0.08, h * 0.035, Color(255, 255, 255, 230), Color(240, 244, 250, 210));
    // Far hills, then the near meadow.
    c.Shape(
        0, h * 0.25, w, h, [&](double x, double y) { return y > h * 0.36 + std::sin(x / w * 5.0) * h * 0.05; },
        [&](int y) { return Mix(Color(120, 170, 110), Color(90, 150, 80), (y - h * 0.3) / (h * 0.3)); });
    c.Shape(
        0, h * 0.35, w, h, [&](double x, double y) { return y > h * 0.5 + std::sin(x / w * 3.0 + 1.3) * h * 0.06; },
        [&](int y) { return Mix(Color(126, 196, 92), Color(70, 140, 60), (y - h * 0.45) / (h * 0.55)); });
    // A pond with its bright rim.
    c.Ellipse(w * 0.34, h * 0.74, w * 0.2, h * 0.085, Color(230, 240, 200), Color(200, 220, 170));
    c.Ellipse(w * 0.34, h * 0.745, w * 0.185, h * 0.07, Color(90, 160, 210), Color(50, 110, 170));
    c.Ellipse(w * 0.29, h * 0.73, w * 0.06, h * 0.012, Color(255, 255, 255, 120), Color(255, 255, 255, 60));
    // A path winding up the hill.
    c.Shape(
        0, h * 0.45, w, h,
        [&](double x, double y)
        {
            const double mid = w * (0.72 + 0.12 * std::sin((y / h) * 6.0));
            const double half = w * (0.015 + 0.05 * (y - h * 0.45) / (h * 0.55));
            return y > h * 0.47 && std::fabs(x - mid) < half;
        },
        [&](int y) { return Mix(Color(226, 204, 150), Color(196, 160, 110), (y - h * 0.45) / (h * 0.55)); });
    UiArt::Tree(c, w * 0.1, h * 0.55, h / 110.0);
    UiArt::Tree(c, w * 0.9, h * 0.5, h / 140.0);
    UiArt::Tree(c, w * 0.55, h * 0.44, h / 220.0);
    UiArt::Pebble(c, w * 0.6, h * 0.9, w * 0.03, h * 0.02);
    UiArt::Pebble(c, w * 0.08, h * 0.86, w * 0.025, h * 0.018);
}

// A flower of the piece's hue: five petals and a heart of the pure hue.
void Flower(Canvas& c, double x, double y, const Color& hue)
{
    const Color petal = Mix(hue, Color(255, 255, 255), 0.35);
    const Color dark = Mix(hue, Color(0, 0, 0), 0.25);
    for (int i = 0; i < 5; ++i)
    {
        const double a = 2.0 * kPi * i / 5.0 - kPi / 2.0;
        c.Ellipse(x + std::cos(a) * kBloom * 0.7, y + std::sin(a) * kBloom * 0.7, kBloom * 0.55, kBloom * 0.55, petal,
                  dark);
    }
    c.Ellipse(x, y, kHeart + 1.0, kHeart + 1.0, dark);
    c.Ellipse(x, y, kHeart, kHeart, hue);
}

bool SavePiece(const std::string& file, Canvas& scene, double left, double top, const Cell& cell, int w, int h)
{
    Canvas piece(w, h);
    Kest::MemoryImage& from = scene.Image();
    const std::uint32_t* source = from.GetBits();
    std::uint32_t* bits = piece.Image().GetBits();
    const int sw = from.GetWidth();
    const int sh = from.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Coverage from 4 x 4 samples, for a smooth outline.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    inside += InHex(x + (sx + 0.5) / 4.0 - w / 2.0, y + (sy + 0.5) / 4.0 - h / 2.0, w, h) ? 1 : 0;
            const int gx = std::clamp(static_cast<int>(std::lround(cell.x - left - w / 2.0)) + x, 0, sw - 1);
            const int gy = std::clamp(static_cast<int>(std::lround(cell.y - top - h / 2.0)) + y, 0, sh - 1);
            std::uint32_t p = source[gy * sw + gx];
            int r = static_cast<int>((p >> 16) & 0xFF);
            int g = static_cast<int>((p >> 8) & 0xFF);
            int b = static_cast<int>(p & 0xFF);
            const double px = x + 0.5 - w / 2.0;
            const double py = y + 0.5 - h / 2.0;
            const double depth = HexDepth(px, py, w, h);
            if (depth < kRim)
            {
                // Light from the upper left: the upper edges brighter, the lower ones darker.
                const double shade = (depth < 1.0 ? 0.55 : 0.3) * (py < 0 ? 1.0 : -1.0);
                const auto light = [&](int v)
                { return std::clamp(static_cast<int>(v + shade * (shade > 0 ? 255 - v : v)), 0, 255); };
                r = light(r);
                g = light(g);
                b = light(b);
            }
            const int a = inside * 255 / 16;
            bits[y * w + x] = static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
                              static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
        }
    return piece.Save(file);
}

// The level's background: a grassy table with a wooden tray under the picture's cells.
bool SaveBackground(const std::string& file, const std::vector<Cell>& cells, double w, double h)
{
    Canvas c(minigame_levels::screen_width, minigame_levels::screen_height);
    c.Gradient(0, c.Height(), Color(150, 196, 110), Color(92, 146, 72));
    // Soft lighter patches of grass.
    for (int i = 0; i < 14; ++i)
    {
        const double x = std::fmod(i * 337.0, c.Width());
        const double y = 60.0 + std::fmod(i * 211.0, c.Height() - 120.0);
        c.Ellipse(x, y, 90, 40, Color(190, 225, 140, 40), Color(170, 210, 120, 20));
    }
    UiArt::Tree(c, 90, 200, 2.4);
    UiArt::Tree(c, 960, 160, 2.0);
    UiArt::Tree(c, 980, 470, 2.6);
    UiArt::Pebble(c, 760, 720, 22, 12);
    UiArt::Pebble(c, 330, 735, 16, 9);
    // The tray: a wooden rim around every cell of the picture, then the recess each piece sits in.
    for (const double grow : {14.0, 8.0})
        for (const Cell& cell : cells)
            c.Shape(
                cell.x - w, cell.y - h, cell.x + w, cell.y + h,
                [&](double x, double y) { return InHex(x - cell.x, y - cell.y, w + grow * 2, h + grow * 2); },
                grow > 10 ? Color(90, 60, 34) : Color(150, 104, 60));
    for (const Cell& cell : cells)
        c.Shape(
            cell.x - w, cell.y - h, cell.x + w, cell.y + h,
            [&](double x, double y) { return InHex(x - cell.x, y - cell.y, w - 2, h - 2); },
            [&](int y) { return Mix(Color(110, 80, 50), Color(140, 104, 66), (y - (cell.y - h / 2)) / h); });
    return c.Save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: composition_art <content folder> <common.xml> <layout>\n");
        return 2;
    }
    minigame_levels::common_facts common;
    if (!minigame_levels::read_common(argv[2], common))
        return 1;
    minigame_levels::minigame_layout layout;
    if (!level_text::read_layout_files({argv[3]},
                                       [&](const std::string& text, const std::string& name)
                                       {
                                           minigame_levels::parse_result parsed =
                                               minigame_levels::parse_layout(text, name, common);
                                           layout = std::move(parsed.layout);
                                           return parsed.errors;
                                       }))
        return 1;
    const auto key = [&](const std::string& name)
    {
        for (const auto& [k, v] : layout.keys)
            if (k == name)
                return std::stod(v);
        return 0.0;
    };
    const double kern_w = key("root/composition/kern_w");
    const double kern_h = key("root/composition/kern_h");
    if (!(kern_w > 0.0) || !(kern_h > 0.0))
    {
        std::fprintf(stderr, "composition_art: the layout sets no composition kern_w and kern_h above 0\n");
        return 1;
    }
    const double step_x = 1.5 * kern_w;
    const double step_y = 0.5 * kern_h;
    std::vector<Cell> cells;
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
        {
            const minigame_levels::cell_marks& marks = layout.at(x, y);
            if (marks.target < 0 || marks.hole || marks.stone)
                continue;
            // The field's cell centre, not truncated: pieces are drawn centred on it.
            Cell cell;
            cell.piece = marks.target;
            cell.x = minigame_levels::screen_width / 2.0 + key("root/chain_match/center_sx") + x * step_x +
                     step_x / 2.0 + ((y % 2) != 0 ? step_x / 4.0 : -step_x / 4.0);
            cell.y =
                minigame_levels::screen_height / 2.0 + key("root/chain_match/center_sy") + y * step_y + step_y / 2.0;
            cells.push_back(cell);
        }
    if (cells.empty())
    {
        std::fprintf(stderr, "composition_art: the layout has no target cells\n");
        return 1;
    }
    double left = cells.front().x;
    double top = cells.front().y;
    double right = left;
    double bottom = top;
    for (const Cell& cell : cells)
    {
        left = std::min(left, cell.x - kern_w / 2.0);
        top = std::min(top, cell.y - kern_h / 2.0);
        right = std::max(right, cell.x + kern_w / 2.0);
        bottom = std::max(bottom, cell.y + kern_h / 2.0);
    }
    Canvas scene(static_cast<int>(std::ceil(right - left)), static_cast<int>(std::ceil(bottom - top)));
    PaintScene(scene);
    for (const Cell& cell : cells)
        Flower(scene, cell.x - left, cell.y - top, PieceHue(cell.piece));

    const std::string folder = std::string(argv[1]) + "/texture/composition";
    std::filesystem::create_directories(folder);
    bool ok = true;
    for (const Cell& cell : cells)
        ok &= SavePiece(folder + "/piece_" + std::to_string(cell.piece) + ".png", scene, left, top, cell,
                        static_cast<int>(kern_w), static_cast<int>(kern_h));
    ok &= SaveBackground(folder + "/bg_010.png", cells, kern_w, kern_h);
    return ok ? 0 : 1;
}
