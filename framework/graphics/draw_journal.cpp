/*
 * Records drawing calls as a byte journal, so that two frames can be compared and only the pixels
 * that changed are painted again. Each drawing method forwards straight to the image PassingTo
 * gives, if any. Otherwise it writes its op, colour, mode and arguments through Begin, Put and
 * End, and End adds an Entry holding the op, its byte range, whether it may be cut and its bounds
 * on screen. ChangedAreas matches two journals entry by entry on their bytes and gathers the
 * bounds of the differing entries into a few disjoint rectangles with AreaSet. Replay reads
 * entries back with Reader and draws them onto a real image inside one such rectangle. What a
 * recorder writes and what ReplayEntry, DescribeAt and Reader read must stay in the same order.
 */
#include "framework/graphics/draw_journal.hpp"

#include "engine/matrix.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/raster/visible_spans.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace Kest
{

static_assert(std::is_trivially_copyable_v<TriangleVertex>, "vertices are written down as their bytes");

namespace
{

// Sampling, filtering and rounding reach at most a pixel past a drawing's exact edge; two keep every bound safe.
constexpr int kMargin = 2;
// Areas closer than this are joined: a pass over the journal costs more than the few pixels between them.
constexpr int kJoinDistance = 16;
// More separate areas than this (hundreds of sprites moving apart) are not chosen among: choosing costs more
// than painting the whole frame, and grows with the cube of their number.
constexpr std::size_t kMostSeparate = 64;

[[nodiscard]] bool IsEmpty(const Rect& rect)
{
    // A width or height of zero or less counts as empty, so Rect() and any rectangle cut to
    // nothing are both skipped.
    return rect.mWidth <= 0 || rect.mHeight <= 0;
}

[[nodiscard]] Rect Union(const Rect& a, const Rect& b)
{
    // An empty side is ignored rather than joined, so an empty Rect() at (0, 0) does not stretch
    // the union back to the origin.
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    const int left = std::min(a.mX, b.mX);
    const int top = std::min(a.mY, b.mY);
    const int right = std::max(a.mX + a.mWidth, b.mX + b.mWidth);
    const int bottom = std::max(a.mY + a.mHeight, b.mY + b.mHeight);
    return Rect(left, top, right - left, bottom - top);
}

[[nodiscard]] bool Contains(const Rect& outer, const Rect& inner)
{
    // Edges are compared as half-open ranges: an inner rectangle that ends exactly on the outer
    // right or bottom edge still counts as contained.
    return inner.mX >= outer.mX && inner.mY >= outer.mY && inner.mX + inner.mWidth <= outer.mX + outer.mWidth &&
           inner.mY + inner.mHeight <= outer.mY + outer.mHeight;
}

[[nodiscard]] long long Area(const Rect& rect)
{
    // The product is taken in long long so that large rectangles, such as the huge box Box
    // returns, do not overflow int.
    return IsEmpty(rect) ? 0 : static_cast<long long>(rect.mWidth) * rect.mHeight;
}

[[nodiscard]] Rect Grown(const Rect& rect, int by)
{
    // The rectangle widens by `by` on every side. For example, (10, 10, 4, 4) grown by 16 becomes
    // (-6, -6, 36, 36).
    return Rect(rect.mX - by, rect.mY - by, rect.mWidth + 2 * by, rect.mHeight + 2 * by);
}

// Every pixel from (x0, y0) to (x1, y1), widened by the margin; everything when a value is not finite or
// lies far outside any screen.
[[nodiscard]] Rect Box(double x0, double y0, double x1, double y1)
{
    // Coordinates beyond 2^24 in size are treated like non-finite ones, and the result is a box
    // far larger than any screen.
    constexpr double kFar = 1 << 24;
    const double values[] = {x0, y0, x1, y1};
    for (const double v : values)
        if (!std::isfinite(v) || std::fabs(v) > kFar)
            return Rect(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29);
    // Worked example: Box(3.5, 2, 10.2, 4) gives left 1, top 0, right 13 and bottom 6, so the
    // result is Rect(1, 0, 13, 7). The +1 counts the right and bottom pixels themselves.
    const int left = static_cast<int>(std::floor(std::min(x0, x1))) - kMargin;
    const int top = static_cast<int>(std::floor(std::min(y0, y1))) - kMargin;
    const int right = static_cast<int>(std::ceil(std::max(x0, x1))) + kMargin;
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1))) + kMargin;
    return Rect(left, top, right - left + 1, bottom - top + 1);
}

// Every pixel the shapes between count vertices, moved by (tx, ty), may touch; none for no vertex.
[[nodiscard]] Rect VertexBox(const TriangleVertex* vertices, std::size_t count, float tx, float ty)
{
    // No vertex means no pixels: Rect() is empty and is skipped wherever bounds are used.
    if (count == 0)
        return Rect();
    // Minimum and maximum are kept in double, and the shift by tx and ty is added only afterwards,
    // inside Box.
    double left = vertices[0].x;
    double top = vertices[0].y;
    double right = left;
    double bottom = top;
    for (std::size_t i = 1; i < count; ++i)
    {
        left = std::min<double>(left, vertices[i].x);
        top = std::min<double>(top, vertices[i].y);
        right = std::max<double>(right, vertices[i].x);
        bottom = std::max<double>(bottom, vertices[i].y);
    }
    // Box turns non-finite or far-off vertices into a box covering everything, so a broken
    // triangle can never be left out.
    return Box(left + tx, top + ty, right + tx, bottom + ty);
}

// The areas, kept disjoint: a new one swallows every area it meets or nears.
class AreaSet
{
public:
    // The rectangle is taken by value because it grows as it swallows neighbours. Once there are
    // too many areas, every further Add is ignored.
    void Add(Rect rect)
    {
        if (IsEmpty(rect) || mTooMany)
            return;
        for (std::size_t i = 0; i < mAreas.size();)
        {
            // An existing area that, grown by kJoinDistance, meets the new rectangle is merged
            // into it. Two areas 10 pixels apart therefore become one.
            if (!IsEmpty(Grown(mAreas[i], kJoinDistance).Intersection(rect)))
            {
                rect = Union(rect, mAreas[i]);
                mAreas.erase(mAreas.begin() + static_cast<std::ptrdiff_t>(i));
                // The scan restarts from the first area because the enlarged rectangle may now
                // reach areas that were checked and passed over earlier.
                i = 0;
                continue;
            }
            ++i;
        }
        mAreas.push_back(rect);
        // More than kMostSeparate areas latches mTooMany. From then on, ChangedAreas treats the
        // whole frame as changed.
        mTooMany = mAreas.size() > kMostSeparate;
    }

    // Too many separate areas came: the whole frame is painted instead.
    [[nodiscard]] bool TooMany() const { return mTooMany; }

    // Joins the two areas whose union adds the least until at most limit are left.
    void Limit(std::size_t limit)
    {
        // Each pass compares every pair, and each join removes at least one area, which is where
        // the cubic cost named above comes from.
        while (mAreas.size() > limit)
        {
            std::size_t best_a = 0;
            std::size_t best_b = 1;
            long long best = std::numeric_limits<long long>::max();
            for (std::size_t a = 0; a < mAreas.size(); ++a)
                for (std::size_t b = a + 1; b < mAreas.size(); ++b)
                {
                    // The cost of joining is the area the union covers beyond the two parts. For
                    // example, (0,0,10,10) and (20,0,10,10) join into (0,0,30,10) at a cost of 300
                    // - 100 - 100 = 100.
                    const long long extra = Area(Union(mAreas[a], mAreas[b])) - Area(mAreas[a]) - Area(mAreas[b]);
                    if (extra < best)
                    {
                        best = extra;
                        best_a = a;
                        best_b = b;
                    }
                }
            const Rect joined = Union(mAreas[best_a], mAreas[best_b]);
            // best_b is always greater than best_a, so erasing it first leaves best_a's index
            // valid for the second erase.
            mAreas.erase(mAreas.begin() + static_cast<std::ptrdiff_t>(best_b));
            mAreas.erase(mAreas.begin() + static_cast<std::ptrdiff_t>(best_a));
            // The joined area goes back through Add, so it swallows any other area that it now
            // meets or comes near.
            Add(joined);
        }
    }

    [[nodiscard]] std::vector<Rect>& Areas() { return mAreas; }

private:
    std::vector<Rect> mAreas;
    // Stays true once set. Nothing in AreaSet resets it.
    bool mTooMany = false;
};

} // namespace

// Reads an entry's values back in the order they were written.
class DrawJournal::Reader
{
public:
    // A reader starts at the entry's first byte, the op, so every caller skips the op and the five
    // header ints before reading anything else.
    Reader(const DrawJournal& journal, const Entry& entry) : mAt(journal.mBytes.data() + entry.offset) {}

    template <typename T> T Get()
    {
        // The value is copied out with memcpy because entries pack values of mixed sizes, so an
        // offset need not be aligned for T.
        T value;
        std::memcpy(&value, mAt, sizeof value);
        mAt += sizeof value;
        return value;
    }
    Rect GetRect()
    {
        const int x = Get<int>();
        const int y = Get<int>();
        const int w = Get<int>();
        const int h = Get<int>();
        return Rect(x, y, w, h);
    }
    Image* GetSource()
    {
        // After the pointer come the serial, width, height and change count written by PutSource.
        // They only matter for the byte comparison and are stepped over here.
        auto* source = Get<Image*>();
        mAt += sizeof(std::uint64_t) + 3 * sizeof(int);
        return source;
    }
    // The next count spans, each cut to area; the ones outside it left out.
    std::vector<Span> GetSpansIn(int count, const Rect& area)
    {
        std::vector<Span> cut;
        for (int i = 0; i < count; ++i)
        {
            const Span span = Get<Span>();
            // Each span is treated as a one-row rectangle and cut to the area. A span from x 0 to
            // 100 in a 40-pixel-wide area starting at 30 keeps x 30 to 70.
            const Rect piece = Rect(span.x, span.y, span.width, 1).Intersection(area);
            if (!IsEmpty(piece))
                cut.push_back(Span{piece.mY, piece.mX, piece.mWidth});
        }
        return cut;
    }
    const std::uint8_t* Skip(std::size_t size)
    {
        // Returns where the skipped bytes begin, so a caller can read them in place without
        // copying.
        const std::uint8_t* at = mAt;
        mAt += size;
        return at;
    }

private:
    const std::uint8_t* mAt;
};

// Only the size is stored. It bounds every entry through Inside and sizes the row tables in
// Replay.
DrawJournal::DrawJournal(int width, int height)
{
    mWidth = width;
    mHeight = height;
}

void DrawJournal::Clear()
{
    // Only the used count is reset: mBytes keeps its size, so the next frame writes over it
    // without growing it again.
    mEntries.clear();
    mUsed = 0;
    mUnrecorded = false;
}

void DrawJournal::MarkUnrecorded()
{
    // The first time unrecorded drawing starts, anything already journalled is painted onto the
    // fallback over the whole screen and then dropped. This keeps the fallback up to date with
    // what was drawn before.
    if (!mUnrecorded && mFallback != nullptr)
    {
        Replay(mFallback, Rect(0, 0, mWidth, mHeight));
        mEntries.clear();
        mUsed = 0;
    }
    // The journal stays marked until Clear. ChangedAreas then reports the whole frame for any
    // comparison with it.
    mUnrecorded = true;
}

void DrawJournal::Put(const void* bytes, std::size_t size)
{
    // A frame writes thousands of small values: the buffer keeps its room from frame to frame, and grows
    // without clearing what it is about to be written over.
    if (mUsed + size > mBytes.size())
        mBytes.resize(std::max(mUsed + size, 2 * mBytes.size()));
    // A zero size returns early so that memcpy is never called with a null source.
    if (size > 0)
        std::memcpy(mBytes.data() + mUsed, bytes, size);
    mUsed += size;
}

void DrawJournal::Begin(Op op, const Color& color, int drawMode)
{
    // The entry's start is remembered here; End reads the op back from this offset and measures
    // the entry's size from it.
    mOpen = mUsed;
    Put(op);
    // Every entry starts with these five ints after the op: red, green, blue, alpha and mode.
    // DescribeAt and ReplayEntry read them in this order.
    const int values[] = {color.mRed, color.mGreen, color.mBlue, color.mAlpha, drawMode};
    Put(values);
}

void DrawJournal::End(const Rect& bounds, bool cuttable)
{
    Op op;
    // The op is read back from the buffer rather than passed in, so Begin must have been called
    // for this entry and no other entry may have begun since.
    std::memcpy(&op, mBytes.data() + mOpen, sizeof op);
    // The offset and size are stored as 32-bit values. Bounds are cut to the screen by Inside, so
    // an entry drawn wholly off screen gets empty bounds.
    mEntries.push_back(Entry{op, cuttable, static_cast<std::uint32_t>(mOpen), static_cast<std::uint32_t>(mUsed - mOpen),
                             Inside(bounds)});
}

void DrawJournal::PutRect(const Rect& rect)
{
    const int values[] = {rect.mX, rect.mY, rect.mWidth, rect.mHeight};
    Put(values);
}

void DrawJournal::PutSource(const Image* source)
{
    // The same image drawn again shows the same pixels only while they have not changed: a memory image
    // counts its changes; other images never change their pixels once made.
    const auto* memory = dynamic_cast<const MemoryImage*>(source);
    // The pointer, serial, size and change count all become part of the entry's bytes. The same
    // pointer drawn after its pixels changed therefore compares as a different entry.
    Put(source);
    // A null source writes zeros, so the entry still has the layout that GetSource skips over.
    Put(source != nullptr ? source->GetSerial() : std::uint64_t{0});
    const int values[] = {source != nullptr ? source->GetWidth() : 0, source != nullptr ? source->GetHeight() : 0,
                          memory != nullptr ? memory->GetChangeCount() : 0};
    Put(values);
}

Rect DrawJournal::Inside(const Rect& rect) const
{
    const Rect inside = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    // Anything that misses the screen becomes the plain empty Rect(), rather than an empty
    // rectangle placed somewhere off screen.
    return IsEmpty(inside) ? Rect() : inside;
}

bool DrawJournal::SameEntry(const Entry& mine, const DrawJournal& other, const Entry& theirs) const
{
    // Two entries are the same only when every byte matches, including the colour, mode, the
    // source's identity and serial, and every argument.
    return mine.size == theirs.size &&
           std::memcmp(mBytes.data() + mine.offset, other.mBytes.data() + theirs.offset, mine.size) == 0;
}

std::vector<Rect> DrawJournal::ChangedAreas(const DrawJournal& before, const DrawJournal& after)
{
    const Rect whole(0, 0, after.mWidth, after.mHeight);
    // A journal that is not complete, or a change of size, gives the whole screen, or nothing if
    // the screen is empty.
    if (!before.Complete() || !after.Complete() || before.mWidth != after.mWidth || before.mHeight != after.mHeight)
        return IsEmpty(whole) ? std::vector<Rect>{} : std::vector<Rect>{whole};

    const std::vector<Entry>& old_entries = before.mEntries;
    const std::vector<Entry>& new_entries = after.mEntries;
    const std::size_t shorter = std::min(old_entries.size(), new_entries.size());
    std::size_t prefix = 0;
    // Worked example: old A B C D against new A X C D gives a prefix of 1 and then a suffix of 2.
    // That leaves one entry on each side, B and X, in between.
    while (prefix < shorter && before.SameEntry(old_entries[prefix], after, new_entries[prefix]))
        ++prefix;
    std::size_t suffix = 0;
    // The prefix + suffix < shorter test keeps the two runs from overlapping. It also means
    // old_end and new_end below never fall under prefix.
    while (prefix + suffix < shorter && before.SameEntry(old_entries[old_entries.size() - 1 - suffix], after,
                                                         new_entries[new_entries.size() - 1 - suffix]))
        ++suffix;

    AreaSet areas;
    const std::size_t old_end = old_entries.size() - suffix;
    const std::size_t new_end = new_entries.size() - suffix;
    if (old_end - prefix == new_end - prefix)
    {
        // The same number of drawings between: a drawing that stayed the same paints what it painted, and only
        // the ones that changed, where they were and where they are, can make a pixel differ.
        for (std::size_t i = prefix; i < old_end; ++i)
            if (!before.SameEntry(old_entries[i], after, new_entries[i]))
            {
                areas.Add(old_entries[i].bounds);
                areas.Add(new_entries[i].bounds);
            }
    }
    else
    {
        // With different counts, entries cannot be paired, so every entry between the matched
        // ends, old and new, marks its bounds as changed.
        for (std::size_t i = prefix; i < old_end; ++i)
            areas.Add(old_entries[i].bounds);
        for (std::size_t i = prefix; i < new_end; ++i)
            areas.Add(new_entries[i].bounds);
    }
    // Too many scattered changes cost more to choose among than to paint, so the whole frame is
    // returned.
    if (areas.TooMany())
        return std::vector<Rect>{whole};
    areas.Limit(kMaxAreas);

    // A drawing that can't be cut lies wholly inside an area or wholly outside every one.
    for (bool grown = true; grown;)
    {
        grown = false;
        // Only the new entries are checked, because the new journal is the one replayed inside the
        // areas.
        for (const Entry& entry : new_entries)
        {
            // Cuttable entries and empty ones can be played in any part, so only uncuttable
            // entries with bounds are checked for straddling an area's edge.
            if (entry.cuttable || IsEmpty(entry.bounds))
                continue;
            for (const Rect& area : areas.Areas())
                if (!IsEmpty(area.Intersection(entry.bounds)) && !Contains(area, entry.bounds))
                {
                    areas.Add(entry.bounds);
                    grown = true;
                    break;
                }
        }
        // Adding bounds can push the count past kMaxAreas again, so the areas are trimmed after
        // every pass.
        areas.Limit(kMaxAreas);
    }

    std::vector<Rect> result;
    for (const Rect& area : areas.Areas())
    {
        // Areas can reach past the screen through the join distance or the huge box Box returns,
        // so each is cut to the screen, and any that misses it is dropped.
        const Rect inside = area.Intersection(whole);
        if (!IsEmpty(inside))
            result.push_back(inside);
    }
    return result;
}

std::string DrawJournal::DescribeAt(int x, int y) const
{
    // Names are indexed by the op's value, so the order of this table follows the Op values.
    static const char* const kNames[] = {"",       "fill",      "outline", "clear",           "line",   "smooth line",
                                         "spans",  "coverage",  "blit",    "float blit",      "turned", "stretched",
                                         "matrix", "triangles", "mirror",  "mirrored stretch"};
    std::string text;
    for (const Entry& entry : mEntries)
    {
        const Rect& b = entry.bounds;
        // The bounds are half-open: a pixel on the right or bottom edge (x = mX + mWidth) is not
        // inside.
        if (x < b.mX || y < b.mY || x >= b.mX + b.mWidth || y >= b.mY + b.mHeight)
            continue;
        Reader in(*this, entry);
        static_cast<void>(in.Get<Op>());
        int header[5];
        for (int& value : header)
            value = in.Get<int>();
        // Each entry covering the pixel adds its name, mode, alpha and bounds, separated by commas
        // in drawing order. header[3] is the alpha and header[4] the mode, as Begin wrote them.
        text += std::string(text.empty() ? "" : ", ") + kNames[static_cast<int>(entry.op)] + " mode " +
                std::to_string(header[4]) + " alpha " + std::to_string(header[3]) + " in (" + std::to_string(b.mX) +
                ", " + std::to_string(b.mY) + ", " + std::to_string(b.mWidth) + " x " + std::to_string(b.mHeight) + ")";
        if (entry.op == Op::kStretched || entry.op == Op::kStretchedMirror)
        {
            in.GetSource();
            const Rect dest = in.GetRect();
            const Rect src = in.GetRect();
            // The third rectangle is the clip, which is read only to reach the nearest flag after
            // it.
            static_cast<void>(in.GetRect());
            text += std::string(in.Get<bool>() ? " nearest" : " smooth") + " " + std::to_string(src.mWidth) + "x" +
                    std::to_string(src.mHeight) + " to " + std::to_string(dest.mWidth) + "x" +
                    std::to_string(dest.mHeight);
        }
    }
    return text;
}

void DrawJournal::Replay(Image* destination, const Rect& area) const
{
    if (destination == nullptr || IsEmpty(area))
        return;
    // The area as a window of visible spans, one span a row of it and none elsewhere, for the triangles.
    std::vector<std::int32_t> row_start(static_cast<std::size_t>(mHeight) + 1);
    for (int row = 0; row <= mHeight; ++row)
        row_start[static_cast<std::size_t>(row)] = 2 * std::clamp(row - area.mY, 0, area.mHeight);
    // Each row of the area holds one pair, its left and right x, which is the area's width on that
    // row.
    std::vector<std::int32_t> spans(2 * static_cast<std::size_t>(area.mHeight));
    for (std::size_t i = 0; i < spans.size(); i += 2)
    {
        spans[i] = area.mX;
        spans[i + 1] = area.mX + area.mWidth;
    }
    VisibleSpans window;
    window.rowCount = mHeight;
    window.rowStart = row_start.data();
    window.spans = spans.data();
    window.window = true;
    // Entries are played in recorded order, so later drawings are painted over earlier ones as
    // they were. Entries whose bounds miss the area are skipped.
    for (const Entry& entry : mEntries)
        if (!IsEmpty(entry.bounds.Intersection(area)))
            ReplayEntry(entry, destination, area, window);
}

void DrawJournal::ReplayEntry(const Entry& entry, Image* destination, const Rect& area,
                              const VisibleSpans& window) const
{
    Reader in(*this, entry);
    static_cast<void>(in.Get<Op>());
    const int red = in.Get<int>();
    const int green = in.Get<int>();
    const int blue = in.Get<int>();
    const int alpha = in.Get<int>();
    const Color color(red, green, blue, alpha);
    const int mode = in.Get<int>();
    switch (entry.op)
    {
    case Op::kFillRect:
    {
        const Rect cut = in.GetRect().Intersection(area);
        if (!IsEmpty(cut))
            destination->FillRect(cut, color, mode);
        return;
    }
    case Op::kClearRect:
    {
        const Rect cut = in.GetRect().Intersection(area);
        if (!IsEmpty(cut))
            destination->ClearRect(cut);
        return;
    }
    case Op::kDrawRect:
    {
        const Rect rect = in.GetRect();
        // When the area holds the whole outline it is drawn as one call. Otherwise its sides are
        // filled one by one below.
        if (Contains(area, entry.bounds))
        {
            destination->DrawRect(rect, color, mode);
            return;
        }
        // An outline is its four sides (as every destination draws it), each cut on its own.
        const int x = rect.mX;
        const int y = rect.mY;
        const int w = rect.mWidth;
        const int h = rect.mHeight;
        // Worked example: rect (10, 20, 4, 3) gives the top (10,20,5,1), bottom (10,23,5,1), left
        // (10,21,1,2) and right (14,21,1,2). A height of 0 or 1 makes the side pieces empty, and
        // they are skipped.
        const Rect sides[] = {Rect(x, y, w + 1, 1), Rect(x, y + h, w + 1, 1), Rect(x, y + 1, 1, h - 1),
                              Rect(x + w, y + 1, 1, h - 1)};
        for (const Rect& side : sides)
        {
            const Rect cut = side.Intersection(area);
            if (!IsEmpty(cut) && !IsEmpty(side))
                destination->FillRect(cut, color, mode);
        }
        return;
    }
    case Op::kLine:
    case Op::kLineAA:
    {
        const double x1 = in.Get<double>();
        const double y1 = in.Get<double>();
        const double x2 = in.Get<double>();
        const double y2 = in.Get<double>();
        // Lines are played uncut with their recorded end points. ChangedAreas keeps every area
        // around a whole line, since lines are recorded as uncuttable.
        if (entry.op == Op::kLine)
            destination->DrawLine(x1, y1, x2, y2, color, mode);
        else
            destination->DrawLineAA(x1, y1, x2, y2, color, mode);
        return;
    }
    case Op::kSpans:
    {
        const int count = in.Get<int>();
        const std::vector<Span> cut = in.GetSpansIn(count, area);
        if (!cut.empty())
            destination->FillSpans(cut.data(), static_cast<int>(cut.size()), color, mode);
        return;
    }
    case Op::kCoverage:
    {
        const int count = in.Get<int>();
        const Rect map = in.GetRect();
        const std::vector<Span> cut = in.GetSpansIn(count, area);
        // Skip(0) returns the position just after the spans, where the copied coverage rows were
        // written. With no map copy, no coverage is passed.
        const std::uint8_t* coverage = map.mWidth > 0 && map.mHeight > 0 ? in.Skip(0) : nullptr;
        if (!cut.empty())
            destination->FillSpansWithCoverage(cut.data(), static_cast<int>(cut.size()), color, mode, coverage, map.mX,
                                               map.mY, std::max(map.mWidth, 0), std::max(map.mHeight, 0));
        return;
    }
    case Op::kBlit:
    case Op::kMirror:
    {
        Image* source = in.GetSource();
        const int x = in.Get<int>();
        const int y = in.Get<int>();
        const Rect src = in.GetRect();
        // Worked example: x 100, source (5, 0, 50, 10) and an area starting at x 110 give dest x
        // 110. The source is then cut from x 5 + 10 = 15.
        const Rect dest = Rect(x, y, src.mWidth, src.mHeight).Intersection(area);
        if (IsEmpty(dest))
            return;
        if (entry.op == Op::kBlit)
        {
            destination->BlitImage(source, dest.mX, dest.mY,
                                   Rect(src.mX + dest.mX - x, src.mY + dest.mY - y, dest.mWidth, dest.mHeight), color,
                                   mode);
            return;
        }
        // Destination columns run right to left through the source: what is cut on the destination's right
        // comes off the source's left.
        destination->BlitImageMirror(
            source, dest.mX, dest.mY,
            Rect(src.mX + src.mWidth - (dest.mX - x) - dest.mWidth, src.mY + (dest.mY - y), dest.mWidth, dest.mHeight),
            color, mode);
        return;
    }
    case Op::kBlitFloat:
    {
        Image* source = in.GetSource();
        const float x = in.Get<float>();
        const float y = in.Get<float>();
        const Rect src = in.GetRect();
        // The recorded clip is narrowed to the area. The position and source rectangle are
        // unchanged, so each pixel samples what it sampled when the whole was drawn.
        const Rect clip = in.GetRect().Intersection(area);
        if (!IsEmpty(clip))
            destination->BlitImageFloat(source, x, y, src, clip, color, mode);
        return;
    }
    case Op::kRotated:
    {
        Image* source = in.GetSource();
        const float x = in.Get<float>();
        const float y = in.Get<float>();
        const float cx = in.Get<float>();
        const float cy = in.Get<float>();
        const double angle = in.Get<double>();
        const Rect src = in.GetRect();
        const Rect clip = in.GetRect().Intersection(area);
        if (!IsEmpty(clip))
            destination->BlitImageRotated(source, x, y, src, clip, color, mode, angle, cx, cy);
        return;
    }
    case Op::kStretched:
    case Op::kStretchedMirror:
    {
        Image* source = in.GetSource();
        const Rect dest = in.GetRect();
        const Rect src = in.GetRect();
        // The recorded clip is passed unchanged. Stretched drawings are uncuttable, so
        // ChangedAreas has already put each one wholly inside the area.
        const Rect clip = in.GetRect();
        const bool nearest = in.Get<bool>();
        if (entry.op == Op::kStretched)
            destination->BlitImageStretched(source, dest, src, clip, color, mode, nearest);
        else
            destination->BlitImageStretchedMirror(source, dest, src, clip, color, mode, nearest);
        return;
    }
    case Op::kMatrix:
    {
        Image* source = in.GetSource();
        const float x = in.Get<float>();
        const float y = in.Get<float>();
        // The nine values are read row by row, in the same order that Put(matrix.m) wrote them.
        Matrix3 matrix(false);
        for (auto& row : matrix.m)
            for (float& value : row)
                value = in.Get<float>();
        const Rect clip = in.GetRect();
        const Rect src = in.GetRect();
        const bool linear = in.Get<bool>();
        destination->BlitImageMatrix(source, x, y, matrix, clip, color, mode, src, linear);
        return;
    }
    case Op::kTriangles:
    {
        Image* source = in.GetSource();
        const int count = in.Get<int>();
        const Rect clip = in.GetRect();
        const float tx = in.Get<float>();
        const float ty = in.Get<float>();
        const bool linear = in.Get<bool>();
        // All vertices are stepped over at once, so the visible-span data recorded after them can
        // be read next. Their bytes are copied out triangle by triangle below.
        const std::uint8_t* bytes = in.Skip(sizeof(TriangleVertex) * 3 * static_cast<std::size_t>(std::max(count, 0)));
        if (IsEmpty(clip.Intersection(area)) || count <= 0)
            return;
        // The spans the drawing was told it shows through: it is played through them and the area both.
        std::vector<std::int32_t> shown_start;
        std::vector<std::int32_t> shown_spans;
        VisibleSpans shown;
        // A window of its own is kept; a hint (which pixels later drawing covers) is not, as a memory image
        // keeps a trace of a covered pixel: the covering drawing is played over them.
        const bool has_spans = in.Get<bool>();
        const bool own_window = has_spans && in.Get<bool>();
        if (own_window)
        {
            const int left = in.Get<int>();
            const int first = in.Get<int>();
            const int rows = in.Get<int>();
            // Each listed row is kept as a pointer into the entry with its count of int32 values,
            // read in the order BlitTexturedTriangles wrote them.
            std::vector<std::pair<const std::int32_t*, int>> listed(static_cast<std::size_t>(std::max(rows, 0)));
            for (auto& [at, numbers] : listed)
            {
                numbers = in.Get<int>();
                at = reinterpret_cast<const std::int32_t*>(
                    in.Skip(sizeof(std::int32_t) * static_cast<std::size_t>(numbers)));
            }
            shown_start.assign(static_cast<std::size_t>(mHeight) + 1, 0);
            for (int row = 0; row < mHeight; ++row)
            {
                shown_start[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(shown_spans.size());
                // Rows outside the area get no spans, so nothing is written there.
                if (row < area.mY || row >= area.mY + area.mHeight)
                    continue;
                const int area_right = area.mX + area.mWidth;
                if (row < first || row >= first + rows)
                {
                    // Rows of the area outside the recorded rows show the whole width of the area,
                    // as the recorded window showed them whole.
                    shown_spans.insert(shown_spans.end(), {area.mX, area_right});
                    continue;
                }
                const auto& [at, numbers] = listed[static_cast<std::size_t>(row - first)];
                for (int i = 0; i + 1 < numbers; i += 2)
                {
                    std::int32_t from = 0;
                    std::int32_t to = 0;
                    std::memcpy(&from, at + i, sizeof from);
                    std::memcpy(&to, at + i + 1, sizeof to);
                    // Recorded spans are relative to `left`. With left 50, the pair (10, 30) and
                    // an area from x 55 to 70, the piece is 60 to 70. The 64-bit sums keep the
                    // offset from overflowing.
                    const std::int64_t piece_from = std::max<std::int64_t>(std::int64_t{from} + left, area.mX);
                    const std::int64_t piece_to = std::min<std::int64_t>(std::int64_t{to} + left, area_right);
                    if (piece_from < piece_to)
                        shown_spans.insert(shown_spans.end(), {static_cast<std::int32_t>(piece_from),
                                                               static_cast<std::int32_t>(piece_to)});
                }
            }
            // The last entry closes the last row, so each row's count is the next start minus its
            // own.
            shown_start[static_cast<std::size_t>(mHeight)] = static_cast<std::int32_t>(shown_spans.size());
            shown_spans.reserve(1); // rows that show nothing still need a list to point at
            shown.rowCount = mHeight;
            shown.rowStart = shown_start.data();
            shown.spans = shown_spans.data();
            shown.window = true;
        }
        // Only the triangles that reach the area. Each keeps the clip it had, which decides how a triangle
        // crossing it is cut and so its pixels' values; the area is a window that the drawing writes only inside.
        std::vector<TriangleVertex> reaching;
        for (int i = 0; i < count; ++i)
        {
            TriangleVertex triangle[3];
            std::memcpy(triangle, bytes + sizeof triangle * static_cast<std::size_t>(i), sizeof triangle);
            // A triangle's box is shifted by tx and ty before it is tested, the same way it was
            // shifted when the bounds were recorded.
            if (!IsEmpty(VertexBox(triangle, 3, tx, ty).Intersection(area)))
                reaching.insert(reaching.end(), triangle, triangle + 3);
        }
        if (reaching.empty())
            return;
        destination->BlitTexturedTriangles(source, reaching.data(), static_cast<int>(reaching.size() / 3), clip, color,
                                           mode, tx, ty, linear, own_window ? &shown : &window);
        return;
    }
    }
}

bool DrawJournal::FillPolygonAccelerated(const Point* points, int count, const Rect& clip, const Color& color,
                                         int drawMode, int tx, int ty, bool convex)
{
    // When PassingTo gives an image, the call goes straight to it and nothing is written. Every
    // drawing method below starts this way.
    if (Image* to = PassingTo())
        return to->FillPolygonAccelerated(points, count, clip, color, drawMode, tx, ty, convex);
    // As a 2-D destination: the context then hands the polygon's spans over, which are written down.
    return false;
}

void DrawJournal::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->FillRect(rect, color, drawMode);
        return;
    }
    Begin(Op::kFillRect, color, drawMode);
    PutRect(rect);
    End(rect);
}

void DrawJournal::DrawRect(const Rect& rect, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->DrawRect(rect, color, drawMode);
        return;
    }
    Begin(Op::kDrawRect, color, drawMode);
    PutRect(rect);
    // An outline covers one pixel more to the right and below than its width and height, the same
    // extent that ReplayEntry's sides fill.
    End(Rect(rect.mX, rect.mY, rect.mWidth + 1, rect.mHeight + 1));
}

void DrawJournal::ClearRect(const Rect& rect)
{
    if (Image* to = PassingTo())
    {
        to->ClearRect(rect);
        return;
    }
    // A clear uses a default colour and mode 0; only its rectangle matters when it is replayed.
    Begin(Op::kClearRect, Color(), 0);
    PutRect(rect);
    End(rect);
}

void DrawJournal::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    Begin(Op::kLine, color, drawMode);
    const double values[] = {x1, y1, x2, y2};
    Put(values);
    // A line cut short steps differently: it is played whole or not at all.
    End(Box(x1, y1, x2, y2), false);
}

void DrawJournal::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->DrawLineAA(x1, y1, x2, y2, color, drawMode);
        return;
    }
    Begin(Op::kLineAA, color, drawMode);
    const double values[] = {x1, y1, x2, y2};
    Put(values);
    End(Box(x1, y1, x2, y2), false);
}

void DrawJournal::FillSpans(const Span* spans, int count, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->FillSpans(spans, count, color, drawMode);
        return;
    }
    Begin(Op::kSpans, color, drawMode);
    // A null span list is recorded as zero spans, so replay reads a count that matches what
    // follows.
    count = spans != nullptr ? std::max(count, 0) : 0;
    Put(count);
    Rect bounds;
    for (int i = 0; i < count; ++i)
    {
        Put(spans[i]);
        // Bounds are the union of every span as a one-row rectangle. No spans leaves them empty,
        // so the entry is never replayed.
        bounds = Union(bounds, Rect(spans[i].x, spans[i].y, spans[i].width, 1));
    }
    End(bounds);
}

void DrawJournal::FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                                        const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows)
{
    if (Image* to = PassingTo())
    {
        to->FillSpansWithCoverage(spans, count, color, drawMode, coverage, mapX, mapY, mapPitch, mapRows);
        return;
    }
    Begin(Op::kCoverage, color, drawMode);
    count = spans != nullptr ? std::max(count, 0) : 0;
    Rect bounds;
    for (int i = 0; i < count; ++i)
        bounds = Union(bounds, Rect(spans[i].x, spans[i].y, spans[i].width, 1));
    // The part of the map the spans lie over, copied: the buffer is used again for other text. A pixel of a
    // span outside the map stays outside the copy, so a fill reads the copy as it read the map.
    Rect map = coverage != nullptr ? bounds.Intersection(Rect(mapX, mapY, mapPitch, mapRows)) : Rect();
    if (IsEmpty(map))
        map = Rect();
    Put(count);
    // The map rectangle is written before the spans. ReplayEntry reads the count, the map, the
    // spans and then the packed rows.
    PutRect(map);
    for (int i = 0; i < count; ++i)
        Put(spans[i]);
    for (int row = 0; row < map.mHeight; ++row)
        Put(coverage + static_cast<std::size_t>(map.mY - mapY + row) * static_cast<std::size_t>(mapPitch) +
                static_cast<std::size_t>(map.mX - mapX),
            static_cast<std::size_t>(map.mWidth));
    End(bounds);
}

void DrawJournal::BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->BlitImage(source, x, y, srcRect, color, drawMode);
        return;
    }
    Begin(Op::kBlit, color, drawMode);
    PutSource(source);
    const int values[] = {x, y};
    Put(values);
    PutRect(srcRect);
    // Bounds are the destination rectangle at the source's size, which lets ReplayEntry cut a blit
    // anywhere.
    End(Rect(x, y, srcRect.mWidth, srcRect.mHeight));
}

void DrawJournal::BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageFloat(source, x, y, srcRect, clip, color, drawMode);
        return;
    }
    Begin(Op::kBlitFloat, color, drawMode);
    PutSource(source);
    const float values[] = {x, y};
    Put(values);
    PutRect(srcRect);
    PutRect(clip);
    // The fractional position is widened by Box's margin for filtering, then cut to the clip,
    // which bounds everything this call can paint.
    End(Box(x, y, static_cast<double>(x) + srcRect.mWidth, static_cast<double>(y) + srcRect.mHeight)
            .Intersection(clip));
}

void DrawJournal::BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                   const Color& color, int drawMode, double angle, float centerX, float centerY)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY);
        return;
    }
    Begin(Op::kRotated, color, drawMode);
    PutSource(source);
    const float values[] = {x, y, centerX, centerY};
    Put(values);
    Put(angle);
    PutRect(srcRect);
    PutRect(clip);
    // Turned about the centre, every corner stays within its farthest corner's distance.
    const double cx = static_cast<double>(x) + centerX;
    const double cy = static_cast<double>(y) + centerY;
    double reach = 0.0;
    // Worked example: centre (0, 0) and a 30x40 source give corner distances 0, 30, 40 and 50, so
    // reach is 50. The box spans 50 pixels each way from x + 0, y + 0.
    for (const double dx : {-static_cast<double>(centerX), srcRect.mWidth - static_cast<double>(centerX)})
        for (const double dy : {-static_cast<double>(centerY), srcRect.mHeight - static_cast<double>(centerY)})
            reach = std::max(reach, std::hypot(dx, dy));
    End(Box(cx - reach, cy - reach, cx + reach, cy + reach).Intersection(clip));
}

void DrawJournal::BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                     const Color& color, int drawMode, bool nearest)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageStretched(source, destRect, srcRect, clip, color, drawMode, nearest);
        return;
    }
    PutStretch(Op::kStretched, source, destRect, srcRect, clip, color, drawMode, nearest);
}

void DrawJournal::PutStretch(Op op, Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                             const Color& color, int drawMode, bool nearest)
{
    Begin(op, color, drawMode);
    PutSource(source);
    PutRect(destRect);
    PutRect(srcRect);
    PutRect(clip);
    Put(nearest);
    // The source steps are counted from the corner of the part inside the clip: cut elsewhere a stretched
    // picture samples other texels, so it is played whole.
    End(Grown(destRect, kMargin).Intersection(clip), false);
}

void DrawJournal::BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                  const Color& color, int drawMode, const Rect& srcRect, bool linearFilter)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, linearFilter);
        return;
    }
    Begin(Op::kMatrix, color, drawMode);
    PutSource(source);
    const float values[] = {x, y};
    Put(values);
    Put(matrix.m);
    PutRect(clip);
    PutRect(srcRect);
    Put(linearFilter);
    // A missing or empty source counts as 1x1, so the texture coordinates are never divided by
    // zero.
    const int texture_width = source != nullptr ? std::max(source->GetWidth(), 1) : 1;
    const int texture_height = source != nullptr ? std::max(source->GetHeight(), 1) : 1;
    // The strip is the four corners of the source rectangle after the matrix, which bound every
    // pixel the blit can reach.
    const std::array<TriangleVertex, 4> strip = MatrixBlitStrip(srcRect, texture_width, texture_height, matrix, x, y);
    // Its two triangles are cut to the clip before they are filled: cut elsewhere they round differently, so
    // it is played whole.
    End(VertexBox(strip.data(), strip.size(), 0.0f, 0.0f).Intersection(clip), false);
}

void DrawJournal::BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
                                        const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                                        bool linearFilter, const VisibleSpans* visible)
{
    if (Image* to = PassingTo())
    {
        to->BlitTexturedTriangles(source, vertices, triangleCount, clip, color, drawMode, tx, ty, linearFilter,
                                  visible);
        return;
    }
    Begin(Op::kTriangles, color, drawMode);
    PutSource(source);
    // A null vertex list is recorded as zero triangles, so replay skips every vertex read and
    // returns early.
    const int count = vertices != nullptr ? std::max(triangleCount, 0) : 0;
    Put(count);
    PutRect(clip);
    const float values[] = {tx, ty};
    Put(values);
    Put(linearFilter);
    const std::size_t corners = 3 * static_cast<std::size_t>(count);
    if (count > 0)
        Put(vertices, sizeof(TriangleVertex) * corners);
    // The bounds are the box of every shifted vertex, cut to the clip. Zero triangles leave them
    // empty.
    const Rect bounds = count > 0 ? VertexBox(vertices, corners, tx, ty).Intersection(clip) : Rect();
    // The spans it shows through in the rows it may touch (the others show whole): which pixels it paints
    // depends on them as on its vertices.
    const bool listed = visible != nullptr && visible->rowStart != nullptr && visible->spans != nullptr;
    Put(listed);
    if (listed)
    {
        // Only the rows shared by the visible list and the bounds are written. With visible y 0,
        // 600 rows and bounds starting at y 100 with height 20, rows 100 to 119 are kept.
        const int first = std::max(visible->y, bounds.mY);
        const int rows = std::max(std::min(visible->y + visible->rowCount, bounds.mY + bounds.mHeight) - first, 0);
        Put(visible->window);
        const int placed[] = {visible->x, first, rows};
        Put(placed);
        for (int row = first - visible->y; row < first - visible->y + rows; ++row)
        {
            // Each row's count is taken from the difference of consecutive row starts. The row
            // index is counted from visible->y, as rowStart is.
            const int numbers = visible->rowStart[row + 1] - visible->rowStart[row];
            Put(numbers);
            Put(visible->spans + visible->rowStart[row], sizeof(std::int32_t) * static_cast<std::size_t>(numbers));
        }
    }
    End(bounds);
}

void DrawJournal::BlitImageMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageMirror(source, x, y, srcRect, color, drawMode);
        return;
    }
    Begin(Op::kMirror, color, drawMode);
    PutSource(source);
    const int values[] = {x, y};
    Put(values);
    PutRect(srcRect);
    // Mirroring reverses only the order of columns, so the covered rectangle is the same as for a
    // plain blit.
    End(Rect(x, y, srcRect.mWidth, srcRect.mHeight));
}

void DrawJournal::BlitImageStretchedMirror(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                           const Color& color, int drawMode, bool nearest)
{
    if (Image* to = PassingTo())
    {
        to->BlitImageStretchedMirror(source, destRect, srcRect, clip, color, drawMode, nearest);
        return;
    }
    // Mirrored stretches share PutStretch with plain ones; only the op differs, and ReplayEntry
    // picks the call from it.
    PutStretch(Op::kStretchedMirror, source, destRect, srcRect, clip, color, drawMode, nearest);
}

} // namespace Kest
