// Makes the log jam's pictures into a content folder: the logs of each length (texture/jam/log_<L>.png) and,
// for each jam level layout given, its background (texture/jam/bg_<NNN>.png).
//
// A log is drawn upright with its first (anchor) cell on top: kern_h pixels of height per cell, so that a
// log turned by the game about the centre of its first segment covers its cells. Bark runs along it, the cut
// ends show their rings. The background is a river between meadow banks: the board's open cells are water
// with a faint hexagon rim, closed cells are mossy rocks, the character's cell a sandy landing and the exit's
// the far bank, so that the straight way across the water is the one the logs block.
//
// Usage: jam_art <content folder> <common file> LAYOUT...

#include "tools/minigame_levels/minigame_layout.hpp"
#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kLogWidth = 44;

std::uint32_t Pack(double r, double g, double b, double a = 255.0)
{
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

double Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise 0..1 at cell size 1.
double Noise(double x, double y, int seed)
{
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const double fx = x - ix;
    const double fy = y - iy;
    const double sx = fx * fx * (3.0 - 2.0 * fx);
    const double sy = fy * fy * (3.0 - 2.0 * fy);
    const double top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * sx;
    const double bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

bool SavePixels(const std::string& path, int w, int h, const std::vector<std::uint32_t>& pixels)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    Canvas canvas(w, h);
    canvas.Image().SetBits(pixels.data(), w, h, true);
    return canvas.Save(path);
}

// A log of `cells` cells of cell_h pixels: a rounded trunk with bark furrows along it and light cut ends.
bool Log(const std::string& path, int cells, int cell_h)
{
    const int w = kLogWidth;
    const int h = cells * cell_h;
    const double radius = 17.0;
    const double cx = w / 2.0;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double px = x + 0.5 - cx;
            const double py = y + 0.5;
            const double across = px / radius; // -1..1 over the trunk
            const double top = 6.0;
            const double bottom = h - 6.0;
            const double cap = 7.0; // the cut ends are ellipses this tall
            const double inside_x = std::abs(across);
            if (inside_x > 1.0)
                continue;
            const double end_half = cap * std::sqrt(1.0 - across * across);
            if (py < top - end_half || py > bottom + end_half)
                continue;
            const double edge =
                std::min({1.0 - inside_x, (py - (top - end_half)) / 2.0, ((bottom + end_half) - py) / 2.0});
            const double alpha = std::clamp(edge * radius, 0.0, 1.0) * 255.0;
            // Cut face at the top end: rings around its centre.
            const double ring_y = (py - top) / cap;
            if (ring_y * ring_y + across * across < 1.0)
            {
                const double r = std::sqrt(ring_y * ring_y + across * across);
                const double rings = 0.5 + 0.5 * std::cos(r * 18.0);
                pixels[static_cast<std::size_t>(x + w * y)] =
                    Pack(214 - 40 * rings - 30 * r, 170 - 36 * rings - 30 * r, 110 - 30 * rings - 20 * r, alpha);
                continue;
            }
            // The trunk: lit from the upper left, bark furrows along the length, a knot now and then.
            const double light = 0.55 + 0.45 * std::cos((across + 0.35) * 1.4);
            const double furrow = Noise(across * 6.0 + 11.0, py / 22.0, 3 + cells);
            const double grain = 0.75 + 0.25 * std::pow(std::abs(std::sin(across * 9.0 + furrow * 4.0)), 0.6);
            const double knot = std::exp(-std::pow((py - h * 0.62) / 6.0, 2.0) - std::pow((across - 0.3) / 0.2, 2.0));
            const double shade = light * grain * (1.0 - 0.45 * knot);
            pixels[static_cast<std::size_t>(x + w * y)] =
                Pack(150 * shade + 22, 98 * shade + 14, 56 * shade + 8, alpha);
        }
    return SavePixels(path, w, h, pixels);
}

struct Board
{
    const minigame_levels::minigame_layout& layout;
    const minigame_levels::common_facts& common;
    double centre_x = 0.0;
    double centre_y = 0.0;

    [[nodiscard]] double CellX(int x, int y) const
    {
        const double step = 1.5 * common.kern_w;
        return kScreenWidth / 2.0 + centre_x + x * step + step / 2.0 + ((y % 2) != 0 ? step / 4.0 : -step / 4.0);
    }
    [[nodiscard]] double CellY(int y) const
    {
        const double step = 0.5 * common.kern_h;
        return kScreenHeight / 2.0 + centre_y + y * step + step / 2.0;
    }
    // How far inside the flat-topped hexagon of cell (x, y) the point lies: above 0 inside, in pixels.
    [[nodiscard]] double Inside(int x, int y, double px, double py) const
    {
        const double dx = std::abs(px - CellX(x, y));
        const double dy = std::abs(py - CellY(y));
        const double hw = common.kern_w / 2.0;
        const double hh = common.kern_h / 2.0;
        const double slant = (hw - (hw / 2.0) * dy / hh) - dx; // the slanted sides meet the top at hw / 2
        return std::min(hh - dy, slant * hh / hw);
    }
};

std::string KeyValue(const minigame_levels::minigame_layout& layout, const std::string& path)
{
    for (const auto& [key, value] : layout.keys)
        if (key == path)
            return value;
    return "";
}

bool Background(const std::string& path, const Board& board)
{
    const auto& layout = board.layout;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    // The landing and the far bank only where the layout puts the character and the exit on cells: a level
    // that places them at screen points (the turn catch) has neither, and no cell may take their look.
    struct mark
    {
        bool placed = false;
        minigame_levels::point cell;
    };
    const auto mark_of = [](const std::optional<minigame_levels::point>& cell) {
        return cell.has_value() ? mark{true, *cell} : mark{};
    };
    const mark npc = layout.npcs.empty() ? mark{} : mark_of(layout.npcs.front().cell);
    const mark exit = mark_of(layout.exit_cell);
    const auto on = [](const mark& m, int x, int y) { return m.placed && m.cell.x == x && m.cell.y == y; };
    for (int py = 0; py < kScreenHeight; ++py)
        for (int px = 0; px < kScreenWidth; ++px)
        {
            // The nearest cell edge: which cell holds the point, and how deep inside.
            int cell_x = -1;
            int cell_y = -1;
            double depth = -1e9;
            for (int y = 0; y < layout.height; ++y)
                for (int x = 0; x < layout.width; ++x)
                {
                    const double d = board.Inside(x, y, px + 0.5, py + 0.5);
                    if (d > depth)
                    {
                        depth = d;
                        cell_x = x;
                        cell_y = y;
                    }
                }
            const double n = Noise(px / 23.0, py / 23.0, 5);
            const double fine = Noise(px / 4.0, py / 4.0, 9);
            // Meadow: green, darker near the water.
            const double bank = std::clamp(-depth / 40.0, 0.0, 1.0);
            double r = 84 + 40 * n + 14 * fine;
            double g = 132 + 44 * n + 16 * fine;
            double b = 62 + 18 * n;
            r *= 0.7 + 0.3 * bank;
            g *= 0.75 + 0.25 * bank;
            b *= 0.7 + 0.3 * bank;
            if (depth > -8.0 && cell_x >= 0)
            {
                const auto& marks = layout.at(cell_x, cell_y);
                const double t = std::clamp((depth + 8.0) / 8.0, 0.0, 1.0);
                double cr = 0;
                double cg = 0;
                double cb = 0;
                if (on(npc, cell_x, cell_y))
                {
                    cr = 206 + 20 * fine; // the landing: sand
                    cg = 178 + 18 * fine;
                    cb = 120 + 10 * n;
                }
                else if (on(exit, cell_x, cell_y))
                {
                    cr = 150 + 30 * fine; // the far bank: light grass
                    cg = 196 + 24 * fine;
                    cb = 110 + 10 * n;
                }
                else if (marks.hole)
                {
                    const double stone = std::clamp(depth / 22.0, 0.0, 1.0); // mossy rock, rounded
                    cr = 92 + 50 * stone + 20 * fine;
                    cg = 104 + 44 * stone + 24 * n;
                    cb = 88 + 32 * stone;
                }
                else
                {
                    // Water: deep blue-green with ripples, a light rim along each cell's edge.
                    const double ripple = 0.5 + 0.5 * std::sin(px / 9.0 + 3.0 * Noise(px / 40.0, py / 16.0, 2));
                    const double rim = std::clamp(1.0 - depth / 3.0, 0.0, 1.0);
                    cr = 38 + 18 * ripple + 60 * rim;
                    cg = 104 + 26 * ripple + 60 * rim;
                    cb = 128 + 30 * ripple + 50 * rim;
                }
                r = r + (cr - r) * t;
                g = g + (cg - g) * t;
                b = b + (cb - b) * t;
            }
            pixels[static_cast<std::size_t>(px + kScreenWidth * py)] = Pack(r, g, b);
        }
    return SavePixels(path, kScreenWidth, kScreenHeight, pixels);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: jam_art <content folder> <common file> LAYOUT...\n");
        return 2;
    }
    const std::string out = argv[1];
    minigame_levels::common_facts common;
    if (!minigame_levels::read_common(argv[2], common))
        return 1;
    const int cell_h = static_cast<int>(common.kern_h);
    bool ok = Log(out + "/texture/jam/log_2.png", 2, cell_h) && Log(out + "/texture/jam/log_3.png", 3, cell_h);
    for (int i = 3; i < argc; ++i)
    {
        std::ifstream file(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const minigame_levels::parse_result parsed = minigame_levels::parse_layout(text, argv[i], common);
        if (!parsed.errors.empty())
        {
            std::fprintf(stderr, "%s\n", parsed.errors.front().c_str());
            ok = false;
            continue;
        }
        Board board{parsed.layout, common};
        board.centre_x = std::atof(KeyValue(parsed.layout, "root/chain_match/center_sx").c_str());
        board.centre_y = std::atof(KeyValue(parsed.layout, "root/chain_match/center_sy").c_str());
        char name[64];
        std::snprintf(name, sizeof name, "/texture/jam/bg_%03d.png", parsed.layout.number);
        ok &= Background(out + name, board);
    }
    return ok ? 0 : 1;
}
