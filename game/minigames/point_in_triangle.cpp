#include "game/minigames/point_in_triangle.hpp"

#include "engine/matrix.hpp"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double at_corner = 1e-7;
// Just under two pi: float rounding leaves the sum of a point on an edge a little short of the full turn.
constexpr double full_turn = 6.2828712;

// The angle at p between the rays to a and to b, radians. Worked in double: near a straight angle acos
// turns a float rounding of 1e-7 in the cosine into 5e-4 radians, more than the margin below two pi, so a
// point on the edge two triangles share (the middle of a log) would fall outside both.
double angle_at(plane_point p, plane_point a, double da, plane_point b, double db)
{
    const double dot = (static_cast<double>(a.x) - p.x) * (static_cast<double>(b.x) - p.x) +
                       (static_cast<double>(a.y) - p.y) * (static_cast<double>(b.y) - p.y);
    return std::acos(std::clamp(dot / (da * db), -1.0, 1.0));
}

double distance(plane_point p, plane_point a)
{
    return std::hypot(static_cast<double>(a.x) - p.x, static_cast<double>(a.y) - p.y);
}

} // namespace

bool is_point_in_triangle(plane_point p, plane_point a, plane_point b, plane_point c)
{
    const double da = distance(p, a);
    const double db = distance(p, b);
    const double dc = distance(p, c);
    if (da < at_corner || db < at_corner || dc < at_corner)
        return true;
    return angle_at(p, a, da, b, db) + angle_at(p, b, db, c, dc) + angle_at(p, a, da, c, dc) >= full_turn;
}

bool is_point_on_turned_log(plane_point p, plane_point anchor, float angle, int w, int h, int length)
{
    if (length <= 0)
        return false;
    // The picture's first cell on the anchor, turned about it.
    Matrix4 transform;
    transform.LoadIdentity();
    transform.Translate(0.0f, static_cast<float>(h / 2 - h / (2 * length)), 0.0f);
    transform.RotateZ(-angle);
    transform.Translate(anchor.x, anchor.y, 0.0f);
    plane_point corners[4];
    const float xs[4] = {static_cast<float>(-w / 2), static_cast<float>(w / 2), static_cast<float>(w / 2),
                         static_cast<float>(-w / 2)};
    const float ys[4] = {static_cast<float>(-h / 2), static_cast<float>(-h / 2), static_cast<float>(h / 2),
                         static_cast<float>(h / 2)};
    for (int i = 0; i < 4; ++i)
    {
        float x = xs[i];
        float y = ys[i];
        float z = 0.0f;
        transform.TransformVector(x, y, z);
        corners[i] = {x, y};
    }
    return is_point_in_triangle(p, corners[0], corners[1], corners[3]) ||
           is_point_in_triangle(p, corners[1], corners[2], corners[3]);
}
