// Triangle clipping: Sutherland-Hodgman against the four clip lines, left, right, top, bottom, in single
// precision. Points on a line are inside. Surviving vertices stay the caller's records; new ones come from
// the pool, which one triangle uses at most 8 records of (a convex polygon gains at most two a pass).
#include "framework/raster/tri_raster.hpp"

#include <cstdint>

TriRasterClipPoolState TriRasterClipPool;

namespace
{

using Kest::TriangleVertex;

// The next pool record, or null once the pool is spent (only a caller driving the passes itself with
// long polygons can get there; the vertex is then dropped rather than written past the pool).
TriangleVertex* TakePoolRecord()
{
    if (TriRasterClipPool.count < 0 || TriRasterClipPool.count >= kTriRasterClipPoolSize)
        return nullptr;
    return &TriRasterClipPool.records[TriRasterClipPool.count++];
}

std::uint32_t LerpByte(std::uint32_t a, std::uint32_t b, int shift, float t)
{
    const int from = static_cast<int>((a >> shift) & 0xFFu);
    const int to = static_cast<int>((b >> shift) & 0xFFu);
    const float value = static_cast<float>(to - from) * t + static_cast<float>(from);
    // t lies in (0, 1], so the value lies between the two bytes; the guard only catches a NaN t.
    if (!(value >= 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255u << shift;
    return static_cast<std::uint32_t>(value) << shift;
}

// Fills out with the point where segment a-b meets the line; a is outside, b inside.
template <bool Vertical> void LerpAt(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float c)
{
    const float t = Vertical ? (c - a.x) / (b.x - a.x) : (c - a.y) / (b.y - a.y);
    out.x = (b.x - a.x) * t + a.x;
    out.y = (b.y - a.y) * t + a.y;
    out.u = (b.u - a.u) * t + a.u;
    out.v = (b.v - a.v) * t + a.v;
    out.color = LerpByte(a.color, b.color, 24, t) | LerpByte(a.color, b.color, 16, t) |
                LerpByte(a.color, b.color, 8, t) | LerpByte(a.color, b.color, 0, t);
}

// One pass. output must not be input. Lists hold at most kTriRasterClipListSize - 1 vertices.
template <class Outside, class Lerp>
int ClipPass(const TriangleVertex** output, const TriangleVertex* const* input, Outside outside, Lerp lerp)
{
    int count = 0;
    while (count < kTriRasterClipListSize - 1 && input[count] != nullptr)
        ++count;
    int written = 0;
    auto append = [&](const TriangleVertex* vertex)
    {
        if (vertex != nullptr && written < kTriRasterClipListSize - 1)
            output[written++] = vertex;
    };
    auto cut = [&](const TriangleVertex* out, const TriangleVertex* in) -> const TriangleVertex*
    {
        TriangleVertex* record = TakePoolRecord();
        if (record != nullptr)
            lerp(*out, *in, *record);
        return record;
    };
    for (int i = 0; i < count; ++i)
    {
        const TriangleVertex* current = input[i];
        const TriangleVertex* next = input[i + 1 < count ? i + 1 : 0];
        const bool currentInside = !outside(*current);
        const bool nextInside = !outside(*next);
        if (currentInside)
            append(current);
        if (currentInside != nextInside)
            append(currentInside ? cut(next, current) : cut(current, next));
    }
    output[written] = nullptr;
    return written;
}

} // namespace

void TriRasterLerpAtLeft(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float c)
{
    LerpAt<true>(a, b, out, c);
}
void TriRasterLerpAtRight(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float c)
{
    LerpAt<true>(a, b, out, c);
}
void TriRasterLerpAtTop(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float c)
{
    LerpAt<false>(a, b, out, c);
}
void TriRasterLerpAtBottom(const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out, float c)
{
    LerpAt<false>(a, b, out, c);
}

int TriRasterClipLeft(const TriangleVertex** output, const TriangleVertex* const* input, float c)
{
    return ClipPass(
        output, input, [c](const TriangleVertex& v) { return v.x < c; },
        [c](const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out)
        { TriRasterLerpAtLeft(a, b, out, c); });
}

int TriRasterClipRight(const TriangleVertex** output, const TriangleVertex* const* input, float c)
{
    return ClipPass(
        output, input, [c](const TriangleVertex& v) { return v.x > c; },
        [c](const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out)
        { TriRasterLerpAtRight(a, b, out, c); });
}

int TriRasterClipTop(const TriangleVertex** output, const TriangleVertex* const* input, float c)
{
    return ClipPass(
        output, input, [c](const TriangleVertex& v) { return v.y < c; },
        [c](const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out)
        { TriRasterLerpAtTop(a, b, out, c); });
}

int TriRasterClipBottom(const TriangleVertex** output, const TriangleVertex* const* input, float c)
{
    return ClipPass(
        output, input, [c](const TriangleVertex& v) { return v.y > c; },
        [c](const TriangleVertex& a, const TriangleVertex& b, TriangleVertex& out)
        { TriRasterLerpAtBottom(a, b, out, c); });
}

int TriRasterClipTriangle(const TriangleVertex* const* input, const TriangleVertex** output, float left, float right,
                          float top, float bottom)
{
    TriRasterClipPool.count = 0;
    // A polygon inside every line comes through the four passes unchanged, in its order: most sprites do.
    int count = 0;
    bool inside = true;
    for (; count < kTriRasterClipListSize - 1 && input[count] != nullptr; ++count)
    {
        const TriangleVertex& v = *input[count];
        inside = inside && !(v.x < left) && !(v.x > right) && !(v.y < top) && !(v.y > bottom);
    }
    if (inside && count >= 3)
    {
        for (int i = 0; i < count; ++i)
            output[i] = input[i];
        output[count] = nullptr;
        return count;
    }
    const TriangleVertex* scratch[kTriRasterClipListSize];
    if (TriRasterClipLeft(scratch, input, left) < 3)
    {
        output[0] = nullptr;
        return 0;
    }
    if (TriRasterClipRight(output, scratch, right) < 3)
    {
        output[0] = nullptr;
        return 0;
    }
    if (TriRasterClipTop(scratch, output, top) < 3)
    {
        output[0] = nullptr;
        return 0;
    }
    count = TriRasterClipBottom(output, scratch, bottom);
    if (count < 3)
    {
        output[0] = nullptr;
        return 0;
    }
    return count;
}
