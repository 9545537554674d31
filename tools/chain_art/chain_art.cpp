// Makes the chain board's pictures into the content folder's texture/chain/: the brick kinds (flat-topped
// hexagons of one cell, 64 x 56, each with its own colour and its own mark so that colour-blind players tell
// them apart), the object plate and its lit look, the hit outline, the chain links, the hint glow (wider than a
// cell), the path trail, the stone, the lock frames and the long-chain glow. One soft look: vertical gradients, a
// darker rim, a light band along the top.
//
// Cel layouts the game relies on: link.png 6 cels, cel d pointing to neighbour d (0 up, then clockwise);
// path.png 4 cels (0 straight up-down, 1 sharp bend up and up-right, 2 wide bend up and down-right, 3 an end
// opening up); chained.png 3 cels, cel k - 1 for a brick locked k times.
//
// Usage: chain_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

// One cell of the board (common.xml kern_w, kern_h) and the centre distances to its neighbours.
constexpr double kCellW = 64.0;
constexpr double kCellH = 56.0;
constexpr double kColumnHalfStep = 48.0; // 0.75 x kern_w
constexpr double kHalfRow = 28.0;        // 0.5 x kern_h
constexpr double kPi = 3.14159265358979;

// Inside the flat-topped hexagon of half width a and half height b around (cx, cy).
bool InHex(double x, double y, double cx, double cy, double a, double b)
{
    const double dx = std::abs(x - cx);
    const double dy = std::abs(y - cy);
    return dy <= b && dx <= a - dy / b * (a / 2.0);
}

// The centre offset of neighbour d (0 up, clockwise) on the board.
void NeighbourOffset(int d, double& dx, double& dy)
{
    const double xs[] = {0.0, kColumnHalfStep, kColumnHalfStep, 0.0, -kColumnHalfStep, -kColumnHalfStep};
    const double ys[] = {-2.0 * kHalfRow, -kHalfRow, kHalfRow, 2.0 * kHalfRow, kHalfRow, -kHalfRow};
    dx = xs[d];
    dy = ys[d];
}

// A hexagonal tile with rim, gradient body and top gloss, filling a w x h cel at (ox, oy).
void HexTile(Canvas& c, double ox, double oy, double w, double h, const Color& rim, const Color& top,
             const Color& bottom)
{
    const double cx = ox + w / 2.0;
    const double cy = oy + h / 2.0;
    const double a = w / 2.0 - 1.0;
    const double b = h / 2.0 - 1.0;
    c.Shape(
        ox, oy, ox + w, oy + h, [&](double x, double y) { return InHex(x, y, cx, cy, a, b); }, rim);
    c.Shape(
        ox, oy, ox + w, oy + h, [&](double x, double y) { return InHex(x, y, cx, cy, a - 3.0, b - 3.0); },
        [&](int row) { return Mix(top, bottom, (row - (cy - b)) / (2.0 * b)); });
    // The gloss: a light band over the upper third.
    c.Shape(
        ox, oy, ox + w, oy + h,
        [&](double x, double y) { return InHex(x, y, cx, cy, a - 7.0, b - 6.0) && y < cy - b * 0.25; },
        [&](int row) { return Color(255, 255, 255, static_cast<int>(90 - 60 * (row - (cy - b)) / b)); });
}

// The marks that tell the kinds apart besides their colour, centred at (cx, cy), radius r.
bool InCircleMark(double x, double y, double cx, double cy, double r)
{
    const double d = std::hypot(x - cx, y - cy);
    return d <= r && d >= r * 0.45;
}
bool InLeafMark(double x, double y, double cx, double cy, double r)
{
    // Two circles' overlap: a leaf leaning to the right.
    const double u = (x - cx) * 0.707 + (y - cy) * 0.707;
    const double v = -(x - cx) * 0.707 + (y - cy) * 0.707;
    return std::hypot(u, v - r * 0.8) <= r * 1.25 && std::hypot(u, v + r * 0.8) <= r * 1.25;
}
bool InDiamondMark(double x, double y, double cx, double cy, double r)
{
    return std::abs(x - cx) / (r * 0.8) + std::abs(y - cy) / (r * 1.1) <= 1.0;
}
bool InStarMark(double x, double y, double cx, double cy, double r)
{
    const double angle = std::atan2(y - cy, x - cx) + kPi / 2.0;
    const double d = std::hypot(x - cx, y - cy);
    // Radius swinging between the points and the dents five times round.
    const double t = std::abs(std::fmod(angle / (2.0 * kPi) * 5.0 + 100.0, 1.0) - 0.5) * 2.0;
    return d <= r * (0.45 + 0.55 * t);
}

struct BrickKind
{
    const char* name;
    Color rim;
    Color top;
    Color bottom;
    bool (*mark)(double, double, double, double, double);
};

bool Brick(const BrickKind& kind, const std::string& path)
{
    Canvas c(static_cast<int>(kCellW), static_cast<int>(kCellH));
    HexTile(c, 0, 0, kCellW, kCellH, kind.rim, kind.top, kind.bottom);
    const double cx = kCellW / 2.0;
    const double cy = kCellH / 2.0 + 1.0;
    const double r = 13.0;
    // A dark halo under the mark, then the mark in cream.
    c.Shape(
        cx - 20, cy - 20, cx + 20, cy + 20,
        [&](double x, double y)
        {
            for (const double ox : {-1.5, 0.0, 1.5})
                for (const double oy : {-1.5, 0.0, 1.5})
                    if (kind.mark(x + ox, y + oy - 1.0, cx, cy, r))
                        return true;
            return false;
        },
        UiArt::Faded(kind.rim, 0.75));
    c.Shape(
        cx - 20, cy - 20, cx + 20, cy + 20, [&](double x, double y) { return kind.mark(x, y, cx, cy, r); },
        [&](int row) { return Mix(Color(255, 252, 238), Color(236, 224, 200), (row - (cy - r)) / (2.0 * r)); });
    return c.Save(path);
}

// The object and character cells: a faint plate, so the board reads as one surface under them.
bool Plate(const Color& tint, const std::string& path)
{
    Canvas c(static_cast<int>(kCellW), static_cast<int>(kCellH));
    c.Shape(
        0, 0, kCellW, kCellH,
        [](double x, double y)
        { return InHex(x, y, kCellW / 2.0, kCellH / 2.0, kCellW / 2.0 - 2.0, kCellH / 2.0 - 2.0); },
        tint);
    return c.Save(path);
}

// The hit area of a cell: opaque inside the hexagon, clear outside.
bool Under(const std::string& path)
{
    Canvas c(static_cast<int>(kCellW), static_cast<int>(kCellH));
    c.Shape(
        0, 0, kCellW, kCellH,
        [](double x, double y) { return InHex(x, y, kCellW / 2.0, kCellH / 2.0, kCellW / 2.0, kCellH / 2.0); },
        Color(255, 255, 255, 255));
    return c.Save(path);
}

// The links between the cells of a dragged chain: a warm rope from the cel's centre to the neighbour's.
bool Links(const std::string& path)
{
    constexpr int cel = 128;
    Canvas c(cel * 6, cel);
    for (int d = 0; d < 6; ++d)
    {
        double dx = 0.0;
        double dy = 0.0;
        NeighbourOffset(d, dx, dy);
        const double cx = d * cel + cel / 2.0;
        const double cy = cel / 2.0;
        c.ThickLine(cx, cy + 2, cx + dx, cy + dy + 2, 12, Color(60, 30, 10, 90));
        c.ThickLine(cx, cy, cx + dx, cy + dy, 10, Color(150, 84, 30));
        c.ThickLine(cx, cy, cx + dx, cy + dy, 6, Color(250, 206, 110));
        c.ThickLine(cx - 1, cy - 1, cx + dx - 1, cy + dy - 1, 2, Color(255, 246, 214, 200));
    }
    return c.Save(path);
}

// The glow of a hinted, targeted or selected cell, drawn additively and tinted by the caller. The bricks are
// drawn over it and fill their cells but for a seam of about two pixels, so it is brightest in that seam and
// reaches a dozen pixels past the cell's edge, where it lights the rims of the bricks around; inside the cell
// it fades within a few pixels, so that a piece it is drawn over stays readable.
bool HintGlow(const std::string& path)
{
    constexpr int kReach = 12;
    constexpr int w = static_cast<int>(kCellW) + 2 * kReach;
    constexpr int h = static_cast<int>(kCellH) + 2 * kReach;
    Canvas c(w, h);
    std::uint32_t* bits = c.Image().GetBits();
    const double a = kCellW / 2.0;
    const double b = kCellH / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double dx = std::abs(x + 0.5 - w / 2.0);
            const double dy = std::abs(y + 0.5 - h / 2.0);
            // Pixels past the hexagon's edge (negative inside): its edges all lie about b pixels from the
            // centre at the scale 1, so the scale's excess times b is the distance to the nearest edge.
            const double scale = std::max(dy / b, (dx + dy * a / (2.0 * b)) / a);
            const double d = (scale - 1.0) * b;
            double strength = 0.0;
            if (d >= 0.0)
                strength = std::pow(std::max(0.0, 1.0 - d / kReach), 2.0);
            else
                strength = std::max(0.0, 1.0 + (d + 2.0) / 6.0);
            const auto alpha = static_cast<std::uint32_t>(std::lround(std::min(1.0, strength) * 235.0));
            bits[y * w + x] = alpha << 24 | 0xFFF8D2u;
        }
    c.Image().OnPixelsChanged();
    return c.Save(path);
}

// The character's path: small stepping stones along the way through a cell, four cels.
bool PathTrail(const std::string& path)
{
    Canvas c(static_cast<int>(kCellW) * 4, static_cast<int>(kCellH));
    // Edge midpoints of the directions the cels open to: up, up-right, down-right, down.
    const double top[2] = {0.0, -kHalfRow};
    const double up_right[2] = {kColumnHalfStep / 2.0, -kHalfRow / 2.0};
    const double down_right[2] = {kColumnHalfStep / 2.0, kHalfRow / 2.0};
    const double bottom[2] = {0.0, kHalfRow};
    const double* ends[4] = {bottom, up_right, down_right, nullptr};
    for (int k = 0; k < 4; ++k)
    {
        const double cx = k * kCellW + kCellW / 2.0;
        const double cy = kCellH / 2.0;
        std::vector<std::pair<double, double>> stones;
        // From the top edge to the centre, then on to the cel's other opening.
        for (int i = 0; i < 3; ++i)
            stones.push_back({cx + top[0] * (1.0 - i / 3.0), cy + top[1] * (1.0 - i / 3.0)});
        if (ends[k] != nullptr)
            for (int i = 1; i < 3; ++i)
                stones.push_back({cx + ends[k][0] * (i / 3.0 + 0.15), cy + ends[k][1] * (i / 3.0 + 0.15)});
        for (const auto& [x, y] : stones)
            UiArt::Pebble(c, x, y, 6.0, 4.5);
        if (k == 3)
        {
            // The end: a ring where the walk stops.
            c.Ellipse(cx, cy + 3, 9, 7, Color(120, 90, 50, 80));
            c.Ellipse(cx, cy + 2, 8, 6, Color(250, 236, 190, 230), Color(210, 180, 120, 230));
            c.Ellipse(cx, cy + 2, 4, 3, Color(160, 120, 60, 220));
        }
    }
    return c.Save(path);
}

// A stone that fills its cell and cannot be chained.
bool Stone(const std::string& path)
{
    Canvas c(static_cast<int>(kCellW), static_cast<int>(kCellH));
    const double cx = kCellW / 2.0;
    const double cy = kCellH / 2.0;
    c.Ellipse(cx + 1, cy + 4, 27, 21, Color(30, 30, 40, 70));
    c.Ellipse(cx, cy, 27, 22, Color(190, 186, 178), Color(110, 106, 102));
    c.Ellipse(cx - 8, cy - 8, 11, 7, Color(236, 232, 224, 150), Color(236, 232, 224, 20));
    c.ThickLine(cx - 6, cy + 2, cx + 5, cy + 9, 2, Color(80, 76, 72, 160));
    c.ThickLine(cx + 5, cy + 9, cx + 14, cy + 6, 2, Color(80, 76, 72, 160));
    return c.Save(path);
}

// Lock frames: one, two or three bands of chain links across the brick.
bool Chains(const std::string& path)
{
    Canvas c(static_cast<int>(kCellW) * 3, static_cast<int>(kCellH));
    for (int k = 0; k < 3; ++k)
    {
        const double ox = k * kCellW;
        for (int band = 0; band <= k; ++band)
        {
            const double y0 = kCellH / 2.0 + (band - k / 2.0) * 12.0;
            for (int i = 0; i < 6; ++i)
            {
                const double x = ox + 8.0 + i * 9.6;
                const double y = y0 + (i % 2 == 0 ? -2.0 : 2.0);
                const bool flat = i % 2 == 0;
                c.Ellipse(x, y + 1, flat ? 6.5 : 4.0, flat ? 4.0 : 6.0, Color(20, 20, 30, 110));
                c.Ellipse(x, y, flat ? 6.0 : 3.5, flat ? 3.5 : 5.5, Color(226, 226, 232), Color(120, 124, 136));
                c.Ellipse(x, y, flat ? 3.0 : 1.5, flat ? 1.5 : 3.0, Color(60, 62, 72));
            }
        }
    }
    return c.Save(path);
}

// The long-chain glow under a chain's bricks, tinted by the common file's colours: white, soft and round.
bool Glow(const std::string& path)
{
    constexpr int size = 96;
    Canvas c(size, size);
    for (int i = 0; i < 12; ++i)
    {
        const double r = size / 2.0 - i * 3.5;
        c.Ellipse(size / 2.0, size / 2.0, r, r, Color(255, 255, 255, 16));
    }
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: chain_art <content folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/chain/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const BrickKind kinds[] = {
        {"red", Color(120, 30, 36), Color(246, 118, 108), Color(196, 54, 58), InCircleMark},
        {"green", Color(36, 92, 40), Color(150, 214, 110), Color(66, 150, 70), InLeafMark},
        {"blue", Color(28, 56, 120), Color(120, 180, 246), Color(48, 96, 196), InDiamondMark},
        {"yellow", Color(130, 90, 16), Color(255, 226, 110), Color(228, 160, 40), InStarMark},
    };
    // The exit point's plate, and the same plate lit, as it shows once the hero has acted on it.
    bool ok = Plate(Color(250, 240, 210, 70), folder + "cell_object.png") &&
              Plate(Color(255, 222, 130, 150), folder + "cell_object_act.png") &&
              Plate(Color(210, 236, 200, 70), folder + "cell_character.png");
    for (const BrickKind& kind : kinds)
        ok = ok && Brick(kind, folder + "brick_" + kind.name + ".png");
    ok = ok && Under(folder + "under.png") && Links(folder + "link.png") && HintGlow(folder + "hint.png") &&
         PathTrail(folder + "path.png") && Stone(folder + "stone.png") && Chains(folder + "chained.png") &&
         Glow(folder + "long_chain_glow.png");
    return ok ? 0 : 1;
}
