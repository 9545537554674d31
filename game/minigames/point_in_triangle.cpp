#include "game/minigames/point_in_triangle.hpp"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float at_corner = 1e-7f;
// Just under two pi: float rounding leaves the sum of a point on an edge a little short of the full turn.
constexpr float full_turn = 6.2828712f;

// The angle at p between the rays to a and to b, radians.
float angle_at(plane_point p, plane_point a, float da, plane_point b, float db)
{
    const float dot = (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y);
    return std::acos(std::clamp(dot / (da * db), -1.0f, 1.0f));
}

} // namespace

bool is_point_in_triangle(plane_point p, plane_point a, plane_point b, plane_point c)
{
    const float da = std::hypot(a.x - p.x, a.y - p.y);
    const float db = std::hypot(b.x - p.x, b.y - p.y);
    const float dc = std::hypot(c.x - p.x, c.y - p.y);
    if (da < at_corner || db < at_corner || dc < at_corner)
        return true;
    return angle_at(p, a, da, b, db) + angle_at(p, b, db, c, dc) + angle_at(p, a, da, c, dc) >= full_turn;
}
