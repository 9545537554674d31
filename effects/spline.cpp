#include "effects/spline.hpp"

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

float StepLength(float dx, float dy, float dz)
{
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < kEpsilon ? kShortestStep : d;
}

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

// Writes the three results when it goes out of scope, on every path: zeros unless a lookup filled them.
class Answer
{
public:
    Answer(const float* values, float& x, float& y, float& z) : mValues(values), mX(x), mY(y), mZ(z) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer()
    {
        mX = mValues[0];
        mY = mValues[1];
        mZ = mValues[2];
    }

private:
    const float* mValues;
    float& mX;
    float& mY;
    float& mZ;
};

float Vertex(const Polyline& line, std::size_t vertex, int axis)
{
    return line.vertices[vertex * 3 + static_cast<std::size_t>(axis)];
}

void PointAt(const Polyline& line, float& x, float& y, float& z, float distance)
{
    float out[3] = {};
    Answer answer(out, x, y, z);
    std::size_t j = 0;
    float start = 0.0f;
    if (!FindStep(line, distance, j, start) || std::fabs(line.steps[j]) < kEpsilon)
        return;
    const float f = (distance - start) / line.steps[j];
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = Vertex(line, j, axis) + f * (Vertex(line, j + 1, axis) - Vertex(line, j, axis));
}

void DirectionAt(const Polyline& line, float& x, float& y, float& z, float distance)
{
    float out[3] = {};
    Answer answer(out, x, y, z);
    std::size_t j = 0;
    float start = 0.0f;
    if (!FindStep(line, distance, j, start))
        return;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = Vertex(line, j + 1, axis) - Vertex(line, j, axis);
}

void SmoothDirectionAt(const Polyline& line, float& x, float& y, float& z, float distance)
{
    float out[3] = {};
    Answer answer(out, x, y, z);
    std::size_t j = 0;
    float start = 0.0f;
    if (!FindStep(line, distance, j, start) || std::fabs(line.steps[j]) < kEpsilon)
        return;
    const float f = (distance - start) / line.steps[j];
    const bool last = j + 1 == line.steps.size();
    for (int axis = 0; axis < 3; ++axis)
    {
        const float here = Vertex(line, j + 1, axis) - Vertex(line, j, axis);
        out[axis] = last ? here : f * (Vertex(line, j + 2, axis) - Vertex(line, j + 1, axis)) + (1.0f - f) * here;
    }
}

// The edits shared by both kinds, on points of `stride` floats; each reports whether to rebuild.
bool RemoveValues(std::vector<float>& points, int stride, int index)
{
    if (index < 0 || index >= static_cast<int>(points.size()) / stride)
        return false;
    const auto first = points.begin() + static_cast<std::ptrdiff_t>(index) * stride;
    points.erase(first, first + stride);
    return true;
}

bool StoreValue(std::vector<float>& points, int stride, int index, int component, float value)
{
    if (index < 0 || index >= static_cast<int>(points.size()) / stride)
        return false;
    if (component >= 0 && component < stride)
        points[static_cast<std::size_t>(index * stride + component)] = value;
    return true; // a bad component still rebuilds
}

std::vector<float> WholePoints(std::vector<float> values, int stride)
{
    values.resize(values.size() / static_cast<std::size_t>(stride) * static_cast<std::size_t>(stride));
    return values;
}

} // namespace

SplineLinear::SplineLinear(std::vector<float> values) : points(WholePoints(std::move(values), kLinearStride))
{
    Rebuild();
}

void SplineLinear::Clear()
{
    points.clear();
    steps.clear();
    length = 0.0f;
}

void SplineLinear::AddPoint()
{
    points.insert(points.end(), kLinearStride, 0.0f);
    Rebuild();
}

void SplineLinear::RemovePoint(int index)
{
    if (RemoveValues(points, kLinearStride, index))
        Rebuild();
}

void SplineLinear::SetPointValue(int index, int component, float value)
{
    if (StoreValue(points, kLinearStride, index, component, value))
        Rebuild();
}

void SplineLinear::GetPointAt(float& x, float& y, float& z, float distance) const
{
    PointAt(Polyline{points, steps, length}, x, y, z, distance);
}

void SplineLinear::GetDirectionAt(float& x, float& y, float& z, float distance) const
{
    DirectionAt(Polyline{points, steps, length}, x, y, z, distance);
}

void SplineLinear::GetSmoothDirectionAt(float& x, float& y, float& z, float distance) const
{
    SmoothDirectionAt(Polyline{points, steps, length}, x, y, z, distance);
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
        const float d = StepLength(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        steps.push_back(d);
        length = length + d;
    }
}

SplineBezier::SplineBezier(std::vector<float> values) : points(WholePoints(std::move(values), kBezierStride))
{
    Rebuild();
}

void SplineBezier::Clear()
{
    points.clear();
    samples.clear();
    steps.clear();
    length = 0.0f;
}

void SplineBezier::AddPoint()
{
    points.insert(points.end(), kBezierStride, 0.0f);
    Rebuild();
}

void SplineBezier::RemovePoint(int index)
{
    if (RemoveValues(points, kBezierStride, index))
        Rebuild();
}

void SplineBezier::SetPointValue(int index, int component, float value)
{
    if (StoreValue(points, kBezierStride, index, component, value))
        Rebuild();
}

void SplineBezier::SetSegmentSamples(int count)
{
    segmentSamples = count < 0 ? 0 : count;
    Rebuild();
}

void SplineBezier::GetPointAt(float& x, float& y, float& z, float distance) const
{
    PointAt(Polyline{samples, steps, length}, x, y, z, distance);
}

void SplineBezier::GetDirectionAt(float& x, float& y, float& z, float distance) const
{
    DirectionAt(Polyline{samples, steps, length}, x, y, z, distance);
}

void SplineBezier::GetSmoothDirectionAt(float& x, float& y, float& z, float distance) const
{
    SmoothDirectionAt(Polyline{samples, steps, length}, x, y, z, distance);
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
            const float d = StepLength(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
            steps.push_back(d);
            length = length + d;
        }
    }
}

} // namespace SplineQ
