#pragma once
// Paths for the game: a list of 3-D points turned into a polyline of straight steps whose lengths are summed
// once per rebuild, so that the point or the direction at a distance along the path is a walk over the step
// lengths, with no square root. SplineNull is the empty path every failed load yields and the interface of
// the other two; SplineLinear joins its points with straight steps; SplineBezier samples a chain of cubic
// Bezier segments into short steps. The library does not interpret coordinates.
//
// Every edit rebuilds. Fewer than two points leave no steps and length 0, and every lookup outside
// 0..length answers zeros; a step shorter than the float epsilon counts as 0.0001 so no lookup divides by 0.
// Values are single-precision floats throughout, so a distance equal to the length lands in the last step.

#include <vector>

namespace SplineQ
{

class SplineNull
{
public:
    SplineNull() = default;
    SplineNull(const SplineNull&) = delete;
    SplineNull& operator=(const SplineNull&) = delete;
    virtual ~SplineNull() = default;

    virtual void Clear() {}
    // Floats held for the points: 3 per point for a linear spline, 6 for a Bezier one; above 0 when the
    // spline has points.
    [[nodiscard]] virtual int GetValueCount() const { return 0; }
    // Appends a point at the origin (with its control point there too).
    virtual void AddPoint() {}
    // An index outside the points does nothing.
    virtual void RemovePoint(int) {}
    // Component 0-2 the point's x, y, z; for Bezier 3-5 its control point's. A bad component stores
    // nothing but rebuilds; a bad index does nothing.
    virtual void SetPointValue(int, int, float) {}
    // Bezier only: polyline steps per segment (16 at construction); below 0 acts as 0, which leaves no steps.
    virtual void SetSegmentSamples(int) {}
    [[nodiscard]] virtual float GetLength() const { return 0.0f; }
    // The point at a distance along the path.
    virtual void GetPointAt(float& x, float& y, float& z, float) const { x = y = z = 0.0f; }
    // The vector of the step holding the distance, not normalised: its length is the step's length.
    virtual void GetDirectionAt(float& x, float& y, float& z, float) const { x = y = z = 0.0f; }
    // The step's vector blended linearly toward the next step's while the distance crosses the step.
    virtual void GetSmoothDirectionAt(float& x, float& y, float& z, float) const { x = y = z = 0.0f; }
};

// What the two kinds of path share: points of a fixed number of floats, the polyline rebuilt from them after
// every edit, and the lookups that walk it.
class SplinePath : public SplineNull
{
public:
    void Clear() override;
    [[nodiscard]] int GetValueCount() const override { return static_cast<int>(points.size()); }
    void AddPoint() override;
    void RemovePoint(int index) override;
    void SetPointValue(int index, int component, float value) override;
    [[nodiscard]] float GetLength() const override { return length; }
    void GetPointAt(float& x, float& y, float& z, float distance) const override;
    void GetDirectionAt(float& x, float& y, float& z, float distance) const override;
    void GetSmoothDirectionAt(float& x, float& y, float& z, float distance) const override;

    [[nodiscard]] const std::vector<float>& GetValues() const { return points; }
    [[nodiscard]] const std::vector<float>& GetStepLengths() const { return steps; }

protected:
    // Keeps the whole points of `values` (a trailing partial point is dropped); the derived constructor
    // rebuilds.
    SplinePath(int valuesPerPoint, std::vector<float> values);

    // Refills steps, length and the polyline from the points; under two points leaves them empty.
    virtual void Rebuild() = 0;
    // x, y, z per polyline vertex, one vertex more than there are steps.
    [[nodiscard]] virtual const std::vector<float>& Vertices() const = 0;
    // Appends a step of that extent: shorter than the float epsilon it counts as 0.0001.
    void AddStep(float dx, float dy, float dz);
    [[nodiscard]] int GetPointCount() const { return static_cast<int>(points.size()) / stride; }

    std::vector<float> points;
    std::vector<float> steps;
    float length = 0.0f;

private:
    int stride; // floats per point
};

// Points: x, y, z per point, in order; the polyline vertices are the points themselves.
class SplineLinear : public SplinePath
{
public:
    SplineLinear() : SplineLinear(std::vector<float>{}) {}
    // Takes 3 floats per point and rebuilds.
    explicit SplineLinear(std::vector<float> values);

private:
    void Rebuild() override;
    [[nodiscard]] const std::vector<float>& Vertices() const override { return points; }
};

// Points: x, y, z of the point then x, y, z of its control point, the outgoing handle; the incoming handle is
// the control point mirrored through the point. Segment i is the cubic curve P, C, 2Q - D, Q sampled at
// equal parameter steps, so the steps ease in and out and are not of equal length.
class SplineBezier : public SplinePath
{
public:
    SplineBezier() : SplineBezier(std::vector<float>{}) {}
    // Takes 6 floats per point and rebuilds with 16 samples a segment.
    explicit SplineBezier(std::vector<float> values);

    void SetSegmentSamples(int count) override;
    // The polyline: x, y, z per vertex.
    [[nodiscard]] const std::vector<float>& GetSamples() const { return samples; }
    [[nodiscard]] int GetSegmentSamples() const { return segmentSamples; }

private:
    void Rebuild() override;
    [[nodiscard]] const std::vector<float>& Vertices() const override { return samples; }

    std::vector<float> samples;
    int segmentSamples = 16;
};

} // namespace SplineQ
