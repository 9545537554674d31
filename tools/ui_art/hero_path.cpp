#include "tools/ui_art/hero_path.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace UiArt
{
namespace
{

// The path's shape: it climbs from the meadow at the bottom left up the map's left side, crosses below the
// mountains and winds up to the hill at the top right, away from the map's title (top left) and its buttons
// (bottom right), and clear of the victory panel with its star (the lower middle), so that neither the hero
// nor a marker stands on the panel.
constexpr MapPoint kKnots[] = {
    {86, 688},  {170, 640}, {215, 560}, {205, 470}, {200, 390}, {260, 322}, {380, 300}, {510, 304},
    {640, 318}, {760, 340}, {850, 300}, {830, 230}, {720, 200}, {650, 150}, {740, 106}, {880, 104},
};
constexpr int kSamplesPerKnot = 6;

MapPoint CatmullRom(const MapPoint& p0, const MapPoint& p1, const MapPoint& p2, const MapPoint& p3, double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    const auto axis = [&](double a, double b, double c, double d)
    { return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3); };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

} // namespace

std::vector<MapPoint> HeroPath()
{
    constexpr int count = static_cast<int>(std::size(kKnots));
    std::vector<MapPoint> path;
    for (int i = 0; i + 1 < count; ++i)
    {
        const MapPoint& p0 = kKnots[i > 0 ? i - 1 : 0];
        const MapPoint& p3 = kKnots[i + 2 < count ? i + 2 : count - 1];
        for (int s = 0; s < kSamplesPerKnot; ++s)
            path.push_back(CatmullRom(p0, kKnots[i], kKnots[i + 1], p3, s / static_cast<double>(kSamplesPerKnot)));
    }
    path.push_back(kKnots[count - 1]);
    return path;
}

MapPoint PointAlong(const std::vector<MapPoint>& path, double fraction)
{
    if (path.empty())
        return {};
    double total = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i)
        total += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    double left = total * fraction;
    for (std::size_t i = 1; i < path.size(); ++i)
    {
        const double step = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        if (left <= step && step > 0.0)
        {
            const double t = left / step;
            return {path[i - 1].x + (path[i].x - path[i - 1].x) * t, path[i - 1].y + (path[i].y - path[i - 1].y) * t};
        }
        left -= step;
    }
    return path.back();
}

bool WriteHeroSpline(const std::string& fileName, const std::vector<MapPoint>& path)
{
    std::ofstream out(fileName, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<!-- The hero's walk over the level map, made by ui_art with the map picture. -->\n"
        << "<spline_editor>\n  <spline>\n    <spline_params type=\"points_array\"/>\n    <points>\n";
    char line[96];
    for (const MapPoint& p : path)
    {
        std::snprintf(line, sizeof line, "      <p x=\"%.2f\" y=\"%.2f\" z=\"0\"/>\n", p.x - 512.0, 384.0 - p.y);
        out << line;
    }
    out << "    </points>\n  </spline>\n</spline_editor>\n";
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "ui_art: cannot write %s\n", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace UiArt
