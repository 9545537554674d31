// Shape and image drawing of the drawing context: each operation turns the caller's coordinates into
// destination pixels, clips where it clips itself, and hands the pixel work to one slot of the destination.

#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/raster/visible_spans.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace Kest
{

// x is where the edge crosses the current row's centre, dx its change per row. The anti-aliased fill also
// keeps the y at which the edge's line crosses x = 0, so that the line's y at column c is
// lineOffset + c / dx.
struct ActiveEdge
{
    double x = 0.0;
    double dx = 0.0;
    int firstVertex = 0; // the edge runs from this vertex to the next one
    // Set only when dx is nonzero; ShallowEdgeCoverage reads it only for edges with |dx| above 1,
    // so the default 0 is never used there.
    double lineOffset = 0.0;
};

// Coverage bytes over the polygon's box, at (y - y) * pitch + (x - x); width columns are in use.
struct CoverageMap
{
    std::uint8_t* bits = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    // Bytes from one row to the next: kSharedCoverageSize for the shared buffer, the width for a
    // buffer made for one fill.
    int pitch = 0;
    // Rows the buffer holds; AddCoverage and SetCoverage drop any row at or beyond it.
    int rows = 0;
};

namespace
{

// The span list and the small-polygon coverage buffer are reused from call to call. They are per
// thread, so a fill on another thread cannot scribble over a fill in progress.
std::vector<Span>& SpanScratch()
{
    thread_local std::vector<Span> spans;
    // Reserved to kMaxPolygonSpans once per thread, so ScanPolygon's push_back up to its cap does
    // not reallocate.
    if (spans.capacity() < static_cast<std::size_t>(Graphics::kMaxPolygonSpans))
        spans.reserve(static_cast<std::size_t>(Graphics::kMaxPolygonSpans));
    // Cleared on every call so spans from an earlier fill are never handed to the destination
    // again.
    spans.clear();
    return spans;
}

std::uint8_t* SharedCoverage()
{
    // 256 x 256, that is 65536 bytes.
    constexpr std::size_t kBytes =
        static_cast<std::size_t>(Graphics::kSharedCoverageSize) * Graphics::kSharedCoverageSize;
    thread_local std::vector<std::uint8_t> buffer;
    // Grown once and never cleared here; FillPolygonAA zeroes the part of it a fill uses.
    if (buffer.size() < kBytes)
        buffer.resize(kBytes);
    return buffer.data();
}

// Truncation toward zero that saturates instead of overflowing; NaN becomes 0.
int TruncToInt(double value)
{
    // NaN is the only value that compares unequal to itself.
    if (!(value == value))
        return 0;
    // Comparing in double before the cast keeps out-of-range values from reaching
    // static_cast<int>: 3e9 becomes 2147483647.
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

bool IsEmpty(const Rect& rect)
{
    // A negative size counts as empty too, so callers skip blits of a rectangle that has nothing
    // in it.
    return rect.mWidth <= 0 || rect.mHeight <= 0;
}

void AddCoverage(const CoverageMap& map, int x, int y, int amount)
{
    const int col = x - map.x;
    const int row = y - map.y;
    // Positions outside the map are dropped, so a span end can never write outside the buffer;
    // zero or negative amounts change nothing and are skipped.
    if (col < 0 || col >= map.width || row < 0 || row >= map.rows || amount <= 0)
        return;
    std::uint8_t& cell =
        map.bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(map.pitch) + static_cast<std::size_t>(col)];
    // Coverage saturates instead of wrapping: 200 + 100 stores 255, not 44.
    cell = static_cast<std::uint8_t>(std::min(255, cell + amount));
}

void SetCoverage(const CoverageMap& map, int x, int y)
{
    const int col = x - map.x;
    const int row = y - map.y;
    if (col < 0 || col >= map.width || row < 0 || row >= map.rows)
        return;
    // Interior pixels take full coverage, replacing any partial amount already there.
    map.bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(map.pitch) + static_cast<std::size_t>(col)] = 255;
}

// Vertical distance between the row centre and a shallow edge's line at the column, in 1/255 pixels.
int ShallowEdgeCoverage(const ActiveEdge& edge, int column, int row)
{
    // 1 / dx is the slope of the edge's line, so this is how far the line lies above or below the
    // row centre at the column. E.g. lineOffset 0, dx 4, column 2, row 0: |0 + 0.5 - 0.5| = 0.
    const double distance = std::fabs(edge.lineOffset + column / edge.dx - (row + 0.5));
    // Capped at 255, so a distance of a whole pixel or more counts as full coverage.
    return TruncToInt(std::min(255.0, 255.0 * distance));
}

// Coverage of one span: the ends get their partial coverage, shallow edges spread theirs over the pixels
// the edge passes within the row, and the pixels between are fully covered.
void AddSpanCoverage(const CoverageMap& map, int row, int left, int right, const ActiveEdge& leftEdge,
                     const ActiveEdge& rightEdge, bool leftClipped, bool rightClipped)
{
    // Distance from the end pixel's centre to where the edge crosses the row centre, in 1/255
    // pixels; an end moved by the clip counts as full. E.g. edge x 10.8 gives left = ceil(10.3) =
    // 11 and |10.8 - 0.5 - 11| * 255 = 178.
    const int leftCoverage = leftClipped ? 255 : TruncToInt(std::fabs(leftEdge.x - 0.5 - left) * 255.0);
    const int rightCoverage = rightClipped ? 255 : TruncToInt(std::fabs(rightEdge.x - 0.5 - right) * 255.0);
    if (left == right)
    {
        // Both end coverages multiply, scaled back by 256: 128 and 128 give 64.
        AddCoverage(map, left, row, leftCoverage * rightCoverage / 256);
        return;
    }

    int from = left;
    // A steep edge moves at most one column per row, so only the end pixel in this row gets the
    // edge's coverage.
    if (std::fabs(leftEdge.dx) <= 1.0)
    {
        AddCoverage(map, left, row, leftCoverage);
        from = left + 1;
    }
    else
    {
        // A shallow edge crosses |dx| columns per row, so that many pixels from the left end get
        // coverage from their distance to the edge's line. E.g. dx -2.5: counter 2.5, 1.5, 0.5
        // gives three pixels, fewer if the span is shorter.
        double counter = std::fabs(leftEdge.dx);
        for (; counter > 0.0 && from <= right; ++from, counter -= 1.0)
            AddCoverage(map, from, row, ShallowEdgeCoverage(leftEdge, from, row));
    }

    int to = right;
    if (std::fabs(rightEdge.dx) <= 1.0)
    {
        AddCoverage(map, right, row, rightCoverage);
        to = right - 1;
    }
    else
    {
        double counter = std::fabs(rightEdge.dx);
        // Stops before reaching from, so the right edge never touches pixels the left edge already
        // weighted.
        for (; counter > 0.0 && to >= from; --to, counter -= 1.0)
            AddCoverage(map, to, row, ShallowEdgeCoverage(rightEdge, to, row));
    }

    // The pixels between the two edge runs are inside on this row; none are left when the runs
    // met.
    for (int x = from; x <= to; ++x)
        SetCoverage(map, x, row);
}

} // namespace

// Shapes

void Graphics::FillRect(int x, int y, int w, int h)
{
    // A fully transparent colour returns before any destination work.
    if (mColor.mAlpha == 0)
        return;
    const Rect rect = Rect(TranslatedX(static_cast<float>(x)), TranslatedY(static_cast<float>(y)), w, h);
    // The destination only receives a rectangle already in destination pixels and already cut by
    // the clip.
    mDestImage->FillRect(rect.Intersection(mClipRect), mColor, mDrawMode);
}

void Graphics::FillRect(const Rect& rect)
{
    FillRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Graphics::ClearRect(int x, int y, int w, int h)
{
    // No alpha test: clearing writes transparent black whatever the current colour is.
    const Rect rect = Rect(TranslatedX(static_cast<float>(x)), TranslatedY(static_cast<float>(y)), w, h);
    mDestImage->ClearRect(rect.Intersection(mClipRect));
}

void Graphics::ClearRect(const Rect& rect)
{
    ClearRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Graphics::DrawRect(int x, int y, int w, int h)
{
    if (mColor.mAlpha == 0)
        return;
    // Held as long long so that left + w + 1 below cannot overflow int near the int limit.
    const long long left = TranslatedX(static_cast<float>(x));
    const long long top = TranslatedY(static_cast<float>(y));
    const Rect& clip = mClipRect;
    // The destination draws the outline unclipped, so it gets only outlines that lie wholly inside. A
    // negative size would make it fill a column left of the rectangle: that case takes the clipped fills.
    const bool inside = w >= 0 && h >= 0 && left >= clip.mX && top >= clip.mY &&
                        left + w + 1 <= static_cast<long long>(clip.mX) + clip.mWidth &&
                        top + h + 1 <= static_cast<long long>(clip.mY) + clip.mHeight;
    // Only here does the destination draw the outline itself, with the unclipped rectangle.
    if (inside)
    {
        mDestImage->DrawRect(Rect(static_cast<int>(left), static_cast<int>(top), w, h), mColor, mDrawMode);
        return;
    }
    // The fallback splits the outline into four clipped fills: the top and bottom rows are w + 1
    // wide and the sides cover the h - 1 rows between, so no corner pixel is drawn twice. E.g. w
    // 4, h 3 at (0, 0): rows 0 and 3 are 5 pixels wide, columns 0 and 4 cover rows 1 and 2.
    FillRect(x, y, w + 1, 1);
    FillRect(x, y + h, w + 1, 1);
    FillRect(x, y + 1, 1, h - 1);
    FillRect(x + w, y + 1, 1, h - 1);
}

void Graphics::DrawRect(const Rect& rect)
{
    DrawRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // The ends stay in double with the float translation added, so ClipLine cuts at exact
    // positions.
    double ax = static_cast<double>(mTransX) + x1;
    double ay = static_cast<double>(mTransY) + y1;
    double bx = static_cast<double>(mTransX) + x2;
    double by = static_cast<double>(mTransY) + y2;
    if (ClipLine(ax, ay, bx, by))
        mDestImage->DrawLine(ax, ay, bx, by, mColor, mDrawMode);
}

void Graphics::DrawLineAA(int x1, int y1, int x2, int y2)
{
    double ax = static_cast<double>(mTransX) + x1;
    double ay = static_cast<double>(mTransY) + y1;
    double bx = static_cast<double>(mTransX) + x2;
    double by = static_cast<double>(mTransY) + y2;
    if (ClipLine(ax, ay, bx, by))
        mDestImage->DrawLineAA(ax, ay, bx, by, mColor, mDrawMode);
}

bool Graphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const
{
    const double left = mClipRect.mX;
    const double top = mClipRect.mY;
    // right and bottom are one past the clip; a cut end is put on right - 1 or bottom - 1, the
    // last pixel inside.
    const double right = left + mClipRect.mWidth; // first column outside
    const double bottom = top + mClipRect.mHeight;

    // After this x1 <= x2, so only the first end can lie left of the clip and only the second
    // right of it.
    if (x1 > x2)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < left)
    {
        if (x2 < left)
            return false;
        // Slides the start along the line to x = left. Here x2 >= left > x1, so the division
        // cannot be by zero. E.g. (0, 0)-(10, 10) with left 4: y1 becomes 4.
        y1 += (y2 - y1) / (x2 - x1) * (left - x1);
        x1 = left;
    }
    if (x2 >= right)
    {
        if (x1 >= right)
            return false;
        // The same for the right side, measured back from x2; x2 >= right > x1 keeps the divisor
        // nonzero.
        y2 += (y2 - y1) / (x2 - x1) * (right - 1 - x2);
        x2 = right - 1;
    }

    // Re-sorted by y for the vertical cut, which is why the ends can come back swapped. Moving an
    // end along the line keeps its x between the two x already cut, so the horizontal cut still
    // holds.
    if (y1 > y2)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < top)
    {
        if (y2 < top)
            return false;
        // y2 >= top > y1 here, so the division is by a nonzero height.
        x1 += (x2 - x1) / (y2 - y1) * (top - y1);
        y1 = top;
    }
    if (y2 >= bottom)
    {
        if (y1 >= bottom)
            return false;
        x2 += (x2 - x1) / (y2 - y1) * (bottom - 1 - y2);
        y2 = bottom - 1;
    }
    return true;
}

// Scan conversion with pixel centres at half-integers: a row takes part of an edge when the edge spans
// the row's centre, so a vertex exactly on a centre counts as above it.
void Graphics::ScanPolygon(const Point* points, int count, std::vector<Span>& spans, CoverageMap* map)
{
    // The bounds are inclusive pixel indices: rightBound and bottomBound are the last column and
    // row inside the clip.
    const double tx = mTransX;
    const double ty = mTransY;
    const double leftBound = mClipRect.mX;
    const double rightBound = static_cast<double>(mClipRect.mX) + mClipRect.mWidth - 1;
    const double topBound = mClipRect.mY;
    const double bottomBound = static_cast<double>(mClipRect.mY) + mClipRect.mHeight - 1;

    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Vertex indices in y order; stable, so vertices of equal y keep their polygon order.
    std::stable_sort(order.begin(), order.end(), [points](int a, int b) { return points[a].mY < points[b].mY; });
    auto vertexX = [&](int i) { return points[i].mX + tx; };
    auto vertexY = [&](int i) { return points[i].mY + ty; };

    // Rows whose centres lie between the top and bottom vertex, cut to the clip: vertices at y 2.5
    // and 6.5 give rows 2 to 6.
    const double firstRow = std::max(topBound, std::ceil(vertexY(order.front()) - 0.5));
    const double lastRow = std::min(bottomBound, std::floor(vertexY(order.back()) - 0.5));
    // Written as a negated <= so a NaN bound also ends the fill.
    if (!(firstRow <= lastRow))
        return;

    std::vector<ActiveEdge> active;
    active.reserve(static_cast<std::size_t>(count));
    // The members mirror the local edge list during the scan and are reset at the end, so they
    // mean nothing after this returns.
    mActiveEdges = active.data();
    mActiveEdgeCount = 0;
    mPolygonVertexCount = count;

    // Edges are keyed by their first vertex; a key not in the list is ignored.
    const auto removeEdge = [&](int firstVertex)
    {
        const auto it = std::find_if(active.begin(), active.end(),
                                     [firstVertex](const ActiveEdge& e) { return e.firstVertex == firstVertex; });
        if (it != active.end())
            active.erase(it);
    };
    const auto insertEdge = [&](int firstVertex, int row)
    {
        // The edge runs from firstVertex to the next vertex, wrapping from the last vertex to
        // vertex 0.
        const int other = firstVertex < count - 1 ? firstVertex + 1 : 0;
        int a = firstVertex;
        int b = other;
        // Orients the edge top to bottom so dx is the change of x per row going down.
        if (vertexY(b) < vertexY(a))
            std::swap(a, b);
        ActiveEdge edge;
        // An edge is inserted only when one end is at or above the row centre and the other below
        // it, so the two ys differ and the division is safe.
        edge.dx = (vertexX(b) - vertexX(a)) / (vertexY(b) - vertexY(a));
        // x is taken at this row's centre, not at the vertex: from (0, 0.2) to (4, 4.2), dx is 1
        // and row 0 gives x = 1 * (0.5 - 0.2) + 0 = 0.3.
        edge.x = edge.dx * (row + 0.5 - vertexY(a)) + vertexX(a);
        edge.firstVertex = firstVertex;
        if (edge.dx != 0.0)
            edge.lineOffset = vertexY(a) - vertexX(a) / edge.dx;
        active.push_back(edge);
    };

    std::size_t next = 0;
    const int rowEnd = static_cast<int>(lastRow);
    for (int row = static_cast<int>(firstRow); row <= rowEnd; ++row)
    {
        const double centre = row + 0.5;
        const double above = row - 0.5;
        // Each vertex whose y has reached this row's centre is handled once, in y order. Of its
        // two edges, one whose other end lies at or above the previous row's centre has ended and
        // is removed; one whose other end lies below this centre starts here. An edge with both
        // ends between the two centres crosses no centre and is neither.
        for (; next < order.size() && vertexY(order[next]) <= centre; ++next)
        {
            const int i = order[next];
            const int previous = i > 0 ? i - 1 : count - 1;
            if (vertexY(previous) <= above)
                removeEdge(previous);
            else if (vertexY(previous) > centre)
                insertEdge(previous, row);
            const int following = i < count - 1 ? i + 1 : 0;
            if (vertexY(following) <= above)
                removeEdge(i);
            else if (vertexY(following) > centre)
                insertEdge(i, row);
        }
        mActiveEdges = active.data();
        // The members follow the list after each row's inserts and removals.
        mActiveEdgeCount = static_cast<int>(active.size());

        // Sorted by crossing x each row, so the pairs (0, 1), (2, 3) and so on bound the inside
        // spans by the even-odd rule.
        std::sort(active.begin(), active.end(), [](const ActiveEdge& a, const ActiveEdge& b) { return a.x < b.x; });
        for (std::size_t j = 0; j + 1 < active.size(); j += 2)
        {
            ActiveEdge& leftEdge = active[j];
            ActiveEdge& rightEdge = active[j + 1];
            // Pixel c is inside from the left when its centre c + 0.5 is at or right of the
            // crossing. E.g. crossings 10.2 and 14.9 give columns ceil(9.7) = 10 to floor(14.4) =
            // 14, five pixels.
            double left = std::ceil(leftEdge.x - 0.5);
            const bool leftClipped = left < leftBound;
            if (leftClipped)
                left = leftBound;
            double right = std::floor(rightEdge.x - 0.5);
            const bool rightClipped = right > rightBound;
            if (rightClipped)
                right = rightBound;
            // Spans beyond kMaxPolygonSpans are dropped, but the edges below still advance.
            if (left <= right && spans.size() < static_cast<std::size_t>(kMaxPolygonSpans))
            {
                const int l = static_cast<int>(left);
                const int r = static_cast<int>(right);
                spans.push_back(Span{row, l, r - l + 1});
                if (map != nullptr)
                    AddSpanCoverage(*map, row, l, r, leftEdge, rightEdge, leftClipped, rightClipped);
            }
            // Steps both edges to the next row's centre, also when the span was empty or dropped.
            leftEdge.x += leftEdge.dx;
            rightEdge.x += rightEdge.dx;
        }
    }

    mActiveEdges = nullptr;
    mActiveEdgeCount = 0;
    mPolygonVertexCount = 0;
}

void Graphics::FillPolygon(const Point* points, int count, bool convex)
{
    // A convex polygon is first offered to the destination with the translation truncated to whole
    // pixels; when it returns true nothing more is done.
    if (convex && mDestImage->FillPolygonAccelerated(points, count, mClipRect, mColor, mDrawMode, TruncToInt(mTransX),
                                                     TruncToInt(mTransY), convex))
        return;
    // Null or empty input is checked only after that offer.
    if (count < 1 || points == nullptr)
        return;
    std::vector<Span>& spans = SpanScratch();
    ScanPolygon(points, count, spans, nullptr);
    // The spans are already in destination pixels and inside the clip.
    mDestImage->FillSpans(spans.data(), static_cast<int>(spans.size()), mColor, mDrawMode);
}

void Graphics::FillPolygonAA(const Point* points, int count, bool convex)
{
    if (convex && mDestImage->FillPolygonAccelerated(points, count, mClipRect, mColor, mDrawMode, TruncToInt(mTransX),
                                                     TruncToInt(mTransY), convex))
        return;
    if (count < 1 || points == nullptr)
        return;

    // The polygon's bounding box in destination pixels; every pixel a span can reach lies inside it.
    double minX = points[0].mX;
    double maxX = minX;
    double minY = points[0].mY;
    double maxY = minY;
    for (int i = 1; i < count; ++i)
    {
        minX = std::min(minX, static_cast<double>(points[i].mX));
        maxX = std::max(maxX, static_cast<double>(points[i].mX));
        minY = std::min(minY, static_cast<double>(points[i].mY));
        maxY = std::max(maxY, static_cast<double>(points[i].mY));
    }
    // floor and ceil make the box cover every partly touched pixel: x from 2.3 to 7.6 gives box x
    // 2 and width 6.
    const double boxX = std::floor(minX + mTransX);
    const double boxY = std::floor(minY + mTransY);
    const double boxW = std::ceil(maxX + mTransX) - boxX;
    const double boxH = std::ceil(maxY + mTransY) - boxY;

    CoverageMap map;
    std::vector<std::uint8_t> owned;
    // A box fitting the shared size uses the per-thread buffer; only the box's width columns in
    // each of its rows are zeroed, the rest of the buffer keeps earlier bytes.
    if (boxW <= kSharedCoverageSize && boxH <= kSharedCoverageSize)
    {
        map.bits = SharedCoverage();
        map.x = static_cast<int>(boxX);
        map.y = static_cast<int>(boxY);
        map.width = static_cast<int>(boxW);
        map.pitch = kSharedCoverageSize;
        map.rows = kSharedCoverageSize;
        for (int row = 0; row < static_cast<int>(boxH); ++row)
            std::fill_n(map.bits + static_cast<std::ptrdiff_t>(row) * map.pitch, map.width, std::uint8_t{0});
    }
    else
    {
        // Only the part inside the clip can receive spans; a polygon reaching far off screen must not
        // cost a map of its whole size.
        const double left = std::max(boxX, static_cast<double>(mClipRect.mX));
        // The larger box is cut to the clip first, so the buffer made here only covers pixels a
        // span can reach.
        const double top = std::max(boxY, static_cast<double>(mClipRect.mY));
        const double right = std::min(boxX + boxW, static_cast<double>(mClipRect.mX) + mClipRect.mWidth);
        const double bottom = std::min(boxY + boxH, static_cast<double>(mClipRect.mY) + mClipRect.mHeight);
        // A box wholly outside the clip leaves map.bits null: no scan runs and the destination
        // receives zero spans.
        if (left < right && top < bottom)
        {
            map.x = static_cast<int>(left);
            map.y = static_cast<int>(top);
            map.width = static_cast<int>(right - left);
            map.pitch = map.width;
            map.rows = static_cast<int>(bottom - top);
            // Zero-filled; the pitch equals the width, so rows are packed.
            owned.assign(static_cast<std::size_t>(map.pitch) * static_cast<std::size_t>(map.rows), 0);
            map.bits = owned.data();
        }
    }

    std::vector<Span>& spans = SpanScratch();
    if (map.bits != nullptr)
        ScanPolygon(points, count, spans, &map);
    // The destination gets the spans together with the coverage bytes, their origin and pitch, to
    // weight each span pixel.
    mDestImage->FillSpansWithCoverage(spans.data(), static_cast<int>(spans.size()), mColor, mDrawMode, map.bits, map.x,
                                      map.y, map.pitch, map.rows);
}

// Images

void Graphics::DrawImage(Image* image, int x, int y)
{
    if (image == nullptr)
        return;
    const Rect whole(0, 0, image->GetWidth(), image->GetHeight());
    // Any scale goes through DrawImageSub, so the whole image is scaled about the scale origin.
    if (mScaleX != 1.0f || mScaleY != 1.0f)
    {
        DrawImageSub(image, x, y, whole);
        return;
    }
    const int left = TranslatedX(static_cast<float>(x));
    const int top = TranslatedY(static_cast<float>(y));
    // The destination rectangle is cut by the clip and the source shifted by the same amount:
    // drawn at left -5 with clip x 0, the source starts at column 5.
    const Rect dest = Rect(left, top, whole.mWidth, whole.mHeight).Intersection(mClipRect);
    if (dest.mWidth < 1 || dest.mHeight < 1)
        return;
    mDestImage->BlitImage(image, dest.mX, dest.mY, Rect(dest.mX - left, dest.mY - top, dest.mWidth, dest.mHeight),
                          GetImageColor(), mDrawMode);
}

void Graphics::DrawImageSub(Image* image, int x, int y, const Rect& srcRect)
{
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    const int left = TranslatedX(static_cast<float>(x));
    const int top = TranslatedY(static_cast<float>(y));
    if (mScaleX != 1.0f || mScaleY != 1.0f)
    {
        // Scaled about the scale origin; the size rounds up so that adjacent pieces leave no gap.
        const int width = TruncToInt(std::ceil(static_cast<float>(srcRect.mWidth) * mScaleX));
        const int height = TruncToInt(std::ceil(static_cast<float>(srcRect.mHeight) * mScaleY));
        // The top-left is scaled as an offset from the origin and floored: origin 100, left 110,
        // scale 2 gives floor(20) + 100 = 120.
        const int destX = TruncToInt(std::floor((static_cast<float>(left) - mScaleOrigX) * mScaleX) + mScaleOrigX);
        const int destY = TruncToInt(std::floor((static_cast<float>(top) - mScaleOrigY) * mScaleY) + mScaleOrigY);
        mDestImage->BlitImageStretched(image, Rect(destX, destY, width, height), srcRect, mClipRect, GetImageColor(),
                                       mDrawMode, mNearestStretch);
        return;
    }
    const Rect dest = Rect(left, top, srcRect.mWidth, srcRect.mHeight).Intersection(mClipRect);
    if (IsEmpty(dest))
        return;
    // The source start moves by as much as the clip cut off the destination's left and top.
    const Rect src(srcRect.mX + dest.mX - left, srcRect.mY + dest.mY - top, dest.mWidth, dest.mHeight);
    mDestImage->BlitImage(image, dest.mX, dest.mY, src, GetImageColor(), mDrawMode);
}

void Graphics::DrawImageFloat(Image* image, float x, float y)
{
    if (image == nullptr)
        return;
    DrawImageFloatSub(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImageFloatSub(Image* image, float x, float y, const Rect& srcRect)
{
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    // The float translation is passed unrounded and the clip is handed over for the destination to
    // apply.
    mDestImage->BlitImageFloat(image, mTransX + x, mTransY + y, srcRect, mClipRect, GetImageColor(), mDrawMode);
}

void Graphics::DrawImageSized(Image* image, int x, int y, int w, int h)
{
    if (image == nullptr)
        return;
    const Rect dest(TranslatedX(static_cast<float>(x)), TranslatedY(static_cast<float>(y)), w, h);
    // The whole image is the source, so there is no source check; the destination size w x h is
    // used as given.
    mDestImage->BlitImageStretched(image, dest, Rect(0, 0, image->GetWidth(), image->GetHeight()), mClipRect,
                                   GetImageColor(), mDrawMode, mNearestStretch);
}

void Graphics::DrawImageStretched(Image* image, const Rect& destRect, const Rect& srcRect)
{
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    // Only the position is translated; the size is kept and the destination clips with mClipRect.
    const Rect dest(TranslatedX(static_cast<float>(destRect.mX)), TranslatedY(static_cast<float>(destRect.mY)),
                    destRect.mWidth, destRect.mHeight);
    mDestImage->BlitImageStretched(image, dest, srcRect, mClipRect, GetImageColor(), mDrawMode, mNearestStretch);
}

void Graphics::DrawImageMirror(Image* image, int x, int y, bool mirror)
{
    if (image == nullptr)
        return;
    DrawImageMirrorSub(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()), mirror);
}

void Graphics::DrawImageMirrorSub(Image* image, int x, int y, const Rect& srcRect, bool mirror)
{
    if (!mirror)
    {
        DrawImageSub(image, x, y, srcRect);
        return;
    }
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    const int left = TranslatedX(static_cast<float>(x));
    const int top = TranslatedY(static_cast<float>(y));
    const Rect dest = Rect(left, top, srcRect.mWidth, srcRect.mHeight).Intersection(mClipRect);
    if (IsEmpty(dest))
        return;
    // Destination columns run right to left through the source: what is cut on the destination's right
    // comes off the source's left.
    const Rect src(srcRect.mX + srcRect.mWidth - (dest.mX - left) - dest.mWidth, srcRect.mY + (dest.mY - top),
                   dest.mWidth, dest.mHeight);
    // E.g. source x 0 and width 10 at left 0, with the clip cutting the destination to width 6:
    // source x = 0 + 10 - 0 - 6 = 4, so columns 4 to 9 are drawn reversed.
    mDestImage->BlitImageMirror(image, dest.mX, dest.mY, src, GetImageColor(), mDrawMode);
}

void Graphics::DrawImageMirrorStretched(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror)
{
    if (!mirror)
    {
        DrawImageStretched(image, destRect, srcRect);
        return;
    }
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    const Rect dest(TranslatedX(static_cast<float>(destRect.mX)), TranslatedY(static_cast<float>(destRect.mY)),
                    destRect.mWidth, destRect.mHeight);
    mDestImage->BlitImageStretchedMirror(image, dest, srcRect, mClipRect, GetImageColor(), mDrawMode, mNearestStretch);
}

void Graphics::DrawImageRotatedAbout(Image* image, float x, float y, double angle, float centerX, float centerY,
                                     const Rect* srcRect)
{
    if (image == nullptr)
        return;
    // Without srcRect the whole image is the source.
    const Rect src = srcRect != nullptr ? *srcRect : Rect(0, 0, image->GetWidth(), image->GetHeight());
    if (!IsSourceRectValid(*image, src))
        return;
    // Only the top-left is translated; the centre is passed as given because it is relative to
    // that top-left.
    mDestImage->BlitImageRotated(image, mTransX + x, mTransY + y, src, mClipRect, GetImageColor(), mDrawMode, angle,
                                 centerX, centerY);
}

void Graphics::DrawImageRotatedAbout(Image* image, int x, int y, double angle, int centerX, int centerY,
                                     const Rect* srcRect)
{
    DrawImageRotatedAbout(image, static_cast<float>(x), static_cast<float>(y), angle, static_cast<float>(centerX),
                          static_cast<float>(centerY), srcRect);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, const Rect* srcRect)
{
    if (image == nullptr)
        return;
    const int width = srcRect != nullptr ? srcRect->mWidth : image->GetWidth();
    const int height = srcRect != nullptr ? srcRect->mHeight : image->GetHeight();
    // Integer halving: a 7-pixel-wide source turns about 3, not 3.5.
    DrawImageRotatedAbout(image, x, y, angle, width / 2, height / 2, srcRect);
}

void Graphics::DrawImageRotatedFloat(Image* image, float x, float y, double angle, const Rect* srcRect)
{
    if (image == nullptr)
        return;
    const int width = srcRect != nullptr ? srcRect->mWidth : image->GetWidth();
    const int height = srcRect != nullptr ? srcRect->mHeight : image->GetHeight();
    // Here a 7-pixel-wide source turns about 3.5.
    DrawImageRotatedAbout(image, x, y, angle, static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f,
                          srcRect);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x, float y)
{
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    // The position gets the float translation; mLinearFilter picks bilinear filtering over the
    // default.
    mDestImage->BlitImageMatrix(image, mTransX + x, mTransY + y, matrix, mClipRect, GetImageColor(), mDrawMode, srcRect,
                                mLinearFilter);
}

void Graphics::DrawImageMatrixWhole(Image* image, const Matrix3& matrix, float x, float y)
{
    if (image == nullptr)
        return;
    DrawImageMatrix(image, matrix, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

void Graphics::DrawTexturedTriangle(Image* image, const TriangleVertex& a, const TriangleVertex& b,
                                    const TriangleVertex& c)
{
    // Wraps the three vertices in a local array so the single triangle takes the batch path.
    const std::array<TriangleVertex, 3> vertices = {a, b, c};
    DrawTexturedTriangles(image, vertices.data(), 1);
}

void Graphics::DrawTexturedTriangles(Image* image, const TriangleVertex* vertices, int triangleCount,
                                     const VisibleSpans* visible)
{
    if (image == nullptr || vertices == nullptr || triangleCount < 1)
        return;
    if (visible == nullptr)
    {
        mDestImage->BlitTexturedTriangles(image, vertices, triangleCount, mClipRect, GetImageColor(), mDrawMode,
                                          mTransX, mTransY, mLinearFilter);
        return;
    }
    // The visible spans are copied and only their origin moved into destination pixels; the
    // caller's object is left unchanged.
    VisibleSpans placed = *visible;
    placed.x = TranslatedX(static_cast<float>(visible->x));
    placed.y = TranslatedY(static_cast<float>(visible->y));
    mDestImage->BlitTexturedTriangles(image, vertices, triangleCount, mClipRect, GetImageColor(), mDrawMode, mTransX,
                                      mTransY, mLinearFilter, &placed);
}

void Graphics::DrawCel(Image* image, int x, int y, int column, int row)
{
    // Grid counts below 1 count as 1, so an image without a grid has the single cel (0, 0).
    if (image == nullptr || column < 0 || row < 0 || column >= std::max(image->mNumCols, 1) ||
        row >= std::max(image->mNumRows, 1))
        return;
    DrawImageSub(image, x, y, image->GetCelRect(column, row));
}

void Graphics::DrawCelStretched(Image* image, const Rect& destRect, int column, int row)
{
    if (image == nullptr || column < 0 || row < 0 || column >= std::max(image->mNumCols, 1) ||
        row >= std::max(image->mNumRows, 1))
        return;
    DrawImageStretched(image, destRect, image->GetCelRect(column, row));
}

void Graphics::DrawCelIndex(Image* image, int x, int y, int cel)
{
    if (image == nullptr)
        return;
    const int columns = std::max(image->mNumCols, 1);
    // E.g. 4 columns and cel 9 give column 1, row 2. A negative cel gives a negative column (cel
    // -1: column -1, row 0), which DrawCel rejects.
    DrawCel(image, x, y, cel % columns, cel / columns);
}

void Graphics::DrawCelIndexStretched(Image* image, const Rect& destRect, int cel)
{
    if (image == nullptr)
        return;
    const int columns = std::max(image->mNumCols, 1);
    DrawCelStretched(image, destRect, cel % columns, cel / columns);
}

void Graphics::DrawAnimFrame(Image* image, int x, int y, int time)
{
    if (image == nullptr)
        return;
    // The animation's cel for the time is then drawn by index, row by row.
    DrawCelIndex(image, x, y, image->GetAnimCel(time));
}

void Graphics::DrawNineSlice(const Rect& srcRect, const Rect& destRect, Image* image)
{
    // A source reaching outside the image draws no piece at all rather than the pieces that happen to fit.
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    const int sx = srcRect.mX;
    const int sy = srcRect.mY;
    const int sw = srcRect.mWidth;
    const int sh = srcRect.mHeight;
    // A zero-sized source passes IsSourceRectValid but would leave mw or mh at 0 for the divisions
    // below.
    if (sw <= 0 || sh <= 0)
        return;
    const int dx = destRect.mX;
    const int dy = destRect.mY;
    const int dw = destRect.mWidth;
    const int dh = destRect.mHeight;
    const int cw = sw / 3;
    const int ch = sh / 3;
    const int mw = sw - 2 * cw; // at least 1
    const int mh = sh - 2 * ch;
    // Corners take a third of the source each way and the middle the remainder: sw 10 gives cw 3
    // and mw 4. Tile counts round up: dw 20 leaves 14 pixels, (14 + 3) / 4 = 4 tiles, the last cut
    // by the clip.
    const int columns = (dw - 2 * cw + mw - 1) / mw;
    const int rows = (dh - 2 * ch + mh - 1) / mh;

    // The four corners are drawn once each, unstretched, at the destination's corners.
    DrawImageSub(image, dx, dy, Rect(sx, sy, cw, ch));
    DrawImageSub(image, dx + dw - cw, dy, Rect(sx + cw + mw, sy, cw, ch));
    DrawImageSub(image, dx, dy + dh - ch, Rect(sx, sy + ch + mh, cw, ch));
    DrawImageSub(image, dx + dw - cw, dy + dh - ch, Rect(sx + cw + mw, sy + ch + mh, cw, ch));

    // The last tile of each run is cut by the narrowed clip of a copy of this context.
    Graphics horizontal(*this);
    // ClipRect can only shrink, so these copies never draw outside this context's clip.
    horizontal.ClipRect(dx + cw, dy, dw - 2 * cw, dh);
    for (int i = 0; i < columns; ++i)
    {
        horizontal.DrawImageSub(image, dx + cw + i * mw, dy, Rect(sx + cw, sy, mw, ch));
        horizontal.DrawImageSub(image, dx + cw + i * mw, dy + dh - ch, Rect(sx + cw, sy + ch + mh, mw, ch));
    }

    Graphics vertical(*this);
    // The left and right edges repeat down the rows between the corners.
    vertical.ClipRect(dx, dy + ch, dw, dh - 2 * ch);
    for (int j = 0; j < rows; ++j)
    {
        vertical.DrawImageSub(image, dx, dy + ch + j * mh, Rect(sx, sy + ch, cw, mh));
        vertical.DrawImageSub(image, dx + dw - cw, dy + ch + j * mh, Rect(sx + cw + mw, sy + ch, cw, mh));
    }

    Graphics centre(*this);
    // The centre tile repeats both ways inside the area left between the edges.
    centre.ClipRect(dx + cw, dy + ch, dw - 2 * cw, dh - 2 * ch);
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            centre.DrawImageSub(image, dx + cw + i * mw, dy + ch + j * mh, Rect(sx + cw, sy + ch, mw, mh));
}

void Graphics::DrawNineSliceWhole(const Rect& destRect, Image* image)
{
    if (image == nullptr)
        return;
    // The whole image is cut into nine.
    DrawNineSlice(Rect(0, 0, image->GetWidth(), image->GetHeight()), destRect, image);
}

void Graphics::DrawImageTransform(Image* image, const Transform2D& transform, float x, float y)
{
    if (image == nullptr)
        return;
    // false selects whole-pixel placement; the Float forms pass true.
    DrawImageTransformCore(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y, false);
}

void Graphics::DrawImageTransformSub(Image* image, const Transform2D& transform, const Rect& srcRect, float x, float y)
{
    DrawImageTransformCore(image, transform, srcRect, x, y, false);
}

void Graphics::DrawImageTransformFloat(Image* image, const Transform2D& transform, float x, float y)
{
    if (image == nullptr)
        return;
    DrawImageTransformCore(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y, true);
}

void Graphics::DrawImageTransformFloatSub(Image* image, const Transform2D& transform, const Rect& srcRect, float x,
                                          float y)
{
    DrawImageTransformCore(image, transform, srcRect, x, y, true);
}

// The simple form of a transform maps onto the cheap blits (plain, rotated, mirrored, stretched); only a
// complex one, or exact placement on the 3-D device, goes through the matrix blit.
void Graphics::DrawImageTransformCore(Image* image, const Transform2D& transform, const Rect& srcRect, float x, float y,
                                      bool floatPlacement)
{
    if (image == nullptr || !IsSourceRectValid(*image, srcRect))
        return;
    // Half the source size: the image's centre, which the transform positions.
    const float cx = static_cast<float>(srcRect.mWidth) * 0.5f;
    const float cy = static_cast<float>(srcRect.mHeight) * 0.5f;
    const float px = transform.mFirstX;
    const float py = transform.mFirstY;
    const float qx = transform.mLastX;
    const float qy = transform.mLastY;

    if (transform.mComplex || (floatPlacement && mDrawsIn3D))
    {
        Transform2D built = transform; // the caller's transform keeps its own matrix state
        DrawImageMatrix(image, built.GetMatrix(), srcRect, x, y);
        return;
    }

    if (transform.mRotated)
    {
        const float dx = cx - px;
        const float dy = cy - py;
        // Adding 0.5 before TruncToInt rounds a non-negative position to the nearest pixel: 4.6
        // becomes 5.
        const float posX = x + qx - dx + 0.5f;
        const float posY = y + qy - dy + 0.5f;
        if (floatPlacement)
            DrawImageRotatedAbout(image, posX, posY, static_cast<double>(transform.mAngle), dx, dy, &srcRect);
        else
            DrawImageRotatedAbout(image, TruncToInt(posX), TruncToInt(posY), static_cast<double>(transform.mAngle),
                                  TruncToInt(dx), TruncToInt(dy), &srcRect);
        return;
    }

    const float posX = x + px + qx - cx + 0.5f;
    const float posY = y + py + qy - cy + 0.5f;
    // Neither rotated nor scaled: a plain blit at the moved position.
    if (!transform.mScaled)
    {
        if (floatPlacement)
            DrawImageFloatSub(image, posX, posY, srcRect);
        else
            DrawImageSub(image, TruncToInt(posX), TruncToInt(posY), srcRect);
        return;
    }

    const float fx = transform.mScaleX;
    const float fy = transform.mScaleY;
    // A pure horizontal flip with no change of size is the mirror blit at the unscaled position.
    if (fx == -1.0f && fy == 1.0f)
    {
        DrawImageMirrorSub(image, TruncToInt(posX), TruncToInt(posY), srcRect, true);
        return;
    }
    const float ex = cx * fx;
    const float ey = cy * fy;
    // Half-extents scaled by the factors, with the rectangle centred on (x + qx, y + qy). E.g. a
    // 20 x 10 source at scale 2, 1: ex 20, ey 5, so a 40 x 10 rectangle starting 20 left of that
    // centre.
    const Rect dest(TruncToInt(x + qx - ex), TruncToInt(y + qy - ey), TruncToInt(2.0f * ex), TruncToInt(2.0f * ey));
    // Mirrored only when fx is exactly -1, with the size from the scaled extents.
    DrawImageMirrorStretched(image, dest, srcRect, fx == -1.0f);
}

} // namespace Kest
