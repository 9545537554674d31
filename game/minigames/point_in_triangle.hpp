#pragma once
// The log jam's pointer test against a turned log, shared with the level editor's jam page: a point lies in a
// triangle when the angles its corners span, seen from the point, close the full turn. The angle sum is
// used rather than edge signs because both callers build the triangles from a transformed rectangle whose
// winding depends on the turn.
//
// A log's picture stands upright, its first (anchor) cell at the top; on the board it turns about that cell's
// centre. Both the field and the editor's page hit a log on its whole turned picture.

struct plane_point
{
    float x = 0.0f;
    float y = 0.0f;
};

// True when p lies inside the triangle (a, b, c) or on its border; a point within 1e-7 of a corner is
// inside. A degenerate triangle holds only the points on its segments.
[[nodiscard]] bool is_point_in_triangle(plane_point p, plane_point a, plane_point b, plane_point c);

// Whether p lies on a log picture of w x h pixels covering length cells, whose first cell's centre is anchor
// and which is turned by angle degrees about it (counter-clockwise on the screen, y down). False for a
// length of 0 or less.
[[nodiscard]] bool is_point_on_turned_log(plane_point p, plane_point anchor, float angle, int w, int h, int length);
