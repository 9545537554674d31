#pragma once
// Spline files and the spline library's log. One spline per XML file:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <spline_editor><spline><spline_params type="points_array"/>
//   <points><p x="-300" y="0" z="0"/><p x="0" y="120" z="0"/></points></spline></spline_editor>
//
// The type "points_array" gives a SplineLinear, "bezier" (exactly this case) a SplineBezier; any other type,
// or none, gives a SplineNull. The first four elements in document order (spline_editor, spline,
// spline_params without children, the container) are passed over. For a linear spline each later element is
// one point: its first three attributes, whatever their names, are x, y, z (a missing one counts as 0). For a
// Bezier spline the later elements come in groups of three: the point, its control point (the outgoing
// handle) and one element passed over; a group cut after its point gets the control point (0, 0, 0).

#include <memory>
#include <string>

namespace SplineQ
{

class SplineNull;

// Writes "SplineQ: Using EngineQ driver..." to the log; the library has no other start-up work.
void InitSplineDriver();
// "SplineQ: " and the text at level ERROR; nothing for null.
void SplineLogError(const char* text);

// A spline owned by the caller, never null: a SplineNull for a null name and for every file that cannot
// give a typed spline.
[[nodiscard]] std::unique_ptr<SplineNull> CreateSplineFromFile(const char* fileName);

// Writes the spline in the form above through the current file system, which replaces the file only once
// the whole text is written. A Bezier point is written as <point> holding <out> (its control point) and <in>
// (the mirrored incoming handle, for the reader's passed-over element and for people). False, with an error
// line, for a SplineNull or a failed write.
bool WriteSplineFile(const std::string& fileName, const SplineNull& spline);

} // namespace SplineQ
