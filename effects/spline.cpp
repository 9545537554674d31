#include "effects/spline.hpp"

#include "engine/matrix.hpp"

#include <cmath>
#include <cstddef>

namespace SplineQ
{
namespace
{

constexpr float kEpsilon = 1.1920929e-07f; // single-precision epsilon
constexpr float kShortestStep = 0.0001f;   // what a step shorter than kEpsilon counts as
constexpr int kLinearStride = 3;
constexpr int kBezierStride = 6;

// A polyline as the lookups see it: x, y, z per vertex and one length per step.
struct Polyline
{
    const std::vector<float>& vertices;
    const std::vector<float>& steps;
    float length;
};

// The step holding the distance and the distance at its start; false outside 0..length. The sum runs in
// the order and precision of the rebuild, so the length itself lands in the last step.
bool FindStep(const Polyline& line, float distance, std::size_t& step, float& start)
{
    if (distance < 0.0f || distance > line.length)
        return false;
    float sum = 0.0f;
    for (std::size_t j = 0; j < line.steps.size(); ++j)
    {
        start = sum;
        sum = sum + line.steps[j];
        if (distance <= sum)
        {
            step = j;
            return true;
        }
    }
    return false; // only through float inexactness
}

Vector3f VertexAt(const Polyline& line, std::size_t vertex)
{
    const float* v = &line.vertices[vertex * 3];
    return Vector3f{v[0], v[1], v[2]};
}

enum class Lookup
{
    Point,
    Direction,
    SmoothDirection
};

// One lookup on the polyline; zeros outside 0..length, and for a point or smooth direction on a step too
// short to divide by.
Vector3f Look(const Polyline& line, Lookup lookup, float distance)
{
    std::size_t j = 0;
    float start = 0.0f;
    if (!FindStep(line, distance, j, start))
        return Vector3f{};
    const Vector3f a = VertexAt(line, j);
    const Vector3f b = VertexAt(line, j + 1);
    const Vector3f here{b.x - a.x, b.y - a.y, b.z - a.z};
    if (lookup == Lookup::Direction)
        return here;
    if (std::fabs(line.steps[j]) < kEpsilon)
        return Vector3f{};
    const float f = (distance - start) / line.steps[j];
    if (lookup == Lookup::Point)
        return Vector3f{a.x + f * here.x, a.y + f * here.y, a.z + f * here.z};
    if (j + 1 == line.steps.size())
        return here;
    // Blends from this step's vector to the next one's while the distance crosses the step.
    const Vector3f c = VertexAt(line, j + 2);
    return Vector3f{f * (c.x - b.x) + (1.0f - f) * here.x, f * (c.y - b.y) + (1.0f - f) * here.y,
                    f * (c.z - b.z) + (1.0f - f) * here.z};
}

void Assign(const Vector3f& v, float& x, float& y, float& z)
{
    x = v.x;
    y = v.y;
    z = v.z;
}

} // namespace

SplinePath::SplinePath(int valuesPerPoint, std::vector<float> values)
    : points(std::move(values)), stride(valuesPerPoint)
{
    points.resize(points.size() / static_cast<std::size_t>(stride) * static_cast<std::size_t>(stride));
}

void SplinePath::Clear()
{
    points.clear();
    Rebuild();
}

void SplinePath::AddPoint()
{
    points.insert(points.end(), static_cast<std::size_t>(stride), 0.0f);
    Rebuild();
}

void SplinePath::RemovePoint(int index)
{
    if (index < 0 || index >= GetPointCount())
        return;
    const auto first = points.begin() + static_cast<std::ptrdiff_t>(index) * stride;
    points.erase(first, first + stride);
    Rebuild();
}

void SplinePath::SetPointValue(int index, int component, float value)
{
    if (index < 0 || index >= GetPointCount())
        return;
    if (component >= 0 && component < stride)
        points[static_cast<std::size_t>(index * stride + component)] = value;
    Rebuild(); // also after a bad component
}

void SplinePath::GetPointAt(float& x, float& y, float& z, float distance) const
{
    Assign(Look(Polyline{Vertices(), steps, length}, Lookup::Point, distance), x, y, z);
}

void SplinePath::GetDirectionAt(float& x, float& y, float& z, float distance) const
{
    Assign(Look(Polyline{Vertices(), steps, length}, Lookup::Direction, distance), x, y, z);
}

void SplinePath::GetSmoothDirectionAt(float& x, float& y, float& z, float distance) const
{
    Assign(Look(Polyline{Vertices(), steps, length}, Lookup::SmoothDirection, distance), x, y, z);
}

void SplinePath::AddStep(float dx, float dy, float dz)
{
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    steps.push_back(d < kEpsilon ? kShortestStep : d);
    length = length + steps.back();
}

SplineLinear::SplineLinear(std::vector<float> values) : SplinePath(kLinearStride, std::move(values))
{
    Rebuild();
}

void SplineLinear::Rebuild()
{
    steps.clear();
    length = 0.0f;
    const std::size_t n = points.size() / kLinearStride;
    if (n < 2)
        return; // no steps: lengths of removed points must not outlive them
    steps.reserve(n - 1);
    for (std::size_t j = 0; j + 1 < n; ++j)
    {
        const float* a = &points[j * kLinearStride];
        const float* b = a + kLinearStride;
        AddStep(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    }
}

SplineBezier::SplineBezier(std::vector<float> values) : SplinePath(kBezierStride, std::move(values))
{
    Rebuild();
}

void SplineBezier::SetSegmentSamples(int count)
{
    segmentSamples = count < 0 ? 0 : count;
    Rebuild();
}

void SplineBezier::Rebuild()
{
    samples.clear();
    steps.clear();
    length = 0.0f;
    const std::size_t n = points.size() / kBezierStride;
    if (n < 2 || segmentSamples == 0)
        return;
    const int s = segmentSamples;
    steps.reserve((n - 1) * static_cast<std::size_t>(s));
    samples.reserve((1 + (n - 1) * static_cast<std::size_t>(s)) * 3);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const float* p = &points[i * kBezierStride];       // the point, then its control point at p + 3
        const float* q = &points[(i + 1) * kBezierStride]; // the next point, its control point at q + 3
        // The curve P, C, 2Q - D, Q, per coordinate in floats.
        auto position = [p, q](float t, float out[3])
        {
            const float u = 1.0f - t;
            const float b0 = u * u * u;
            const float b1 = 3.0f * t * u * u;
            const float b2 = 3.0f * t * t * u;
            const float b3 = t * t * t;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float incoming = 2.0f * q[axis] - q[3 + axis];
                out[axis] = b0 * p[axis] + b1 * p[3 + axis] + b2 * incoming + b3 * q[axis];
            }
        };
        for (int k = 0; k < s; ++k)
        {
            float from[3];
            float to[3];
            position(static_cast<float>(k) / static_cast<float>(s), from);
            position(static_cast<float>(k + 1) / static_cast<float>(s), to);
            if (i == 0 && k == 0)
                samples.insert(samples.end(), from, from + 3);
            samples.insert(samples.end(), to, to + 3);
            AddStep(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
        }
    }
}

} // namespace SplineQ
