#pragma once
// The log jam's pointer test against a turned log, shared with the level editor's jam page: a point lies in a
// triangle when the angles its corners span, seen from the point, close the full turn. The angle sum is
// used rather than edge signs because both callers build the triangles from a transformed rectangle whose
// winding depends on the turn.

struct plane_point
{
    float x = 0.0f;
    float y = 0.0f;
};

// True when p lies inside the triangle (a, b, c) or on its border; a point within 1e-7 of a corner is
// inside. A degenerate triangle holds only the points on its segments.
[[nodiscard]] bool is_point_in_triangle(plane_point p, plane_point a, plane_point b, plane_point c);
