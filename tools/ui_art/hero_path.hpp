#pragma once
// The hero's walk across the level map: one list of points, in map pixels (x right, y down, 1024 x 768),
// that both the map picture draws and the spline file the game walks holds, so the drawn path and the walk
// cannot part.

#include <string>
#include <vector>

namespace UiArt
{

struct MapPoint
{
    double x = 0.0;
    double y = 0.0;
};

// The smoothed walk from the first level (bottom left) to the last (top right).
std::vector<MapPoint> HeroPath();
// The point at that fraction (0..1) of the path's length, as the game places its level markers.
MapPoint PointAlong(const std::vector<MapPoint>& path, double fraction);
// The spline file: the points centred on the screen with y up (file = (x - 512, 384 - y)).
bool WriteHeroSpline(const std::string& fileName, const std::vector<MapPoint>& path);

} // namespace UiArt
