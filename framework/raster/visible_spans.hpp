#pragma once
// Where a layer shows through what is drawn over it later. A layer under an opaque picture (the water under
// a level's background) need not draw the pixels that the picture covers: the drawing is handed the spans
// of each row that stay visible, and may leave every other pixel of those rows as it was. Pixels it does
// draw come out exactly as without the spans, so the finished frame is the same bit for bit.
//
// VisibleSpans is a view: the list that owns the spans (VisibleSpanList) is built once, from the covering
// picture, and placed each frame where that picture lands. Columns and rows outside the picture show.

#include <climits>
#include <cstdint>
#include <vector>

namespace Kest
{

// Rows y .. y + rowCount - 1 show only in their listed spans of columns, each [begin, end) relative to x,
// left to right and apart; other rows show whole. Row r's spans are spans[rowStart[r]] up to
// spans[rowStart[r + 1]], two numbers a span; a span may reach far past either side of the picture.
struct VisibleSpans
{
    int x = 0;
    int y = 0;
    int rowCount = 0;
    const std::int32_t* rowStart = nullptr; // rowCount + 1 entries
    const std::int32_t* spans = nullptr;
    // Null, or rowCount entries: row r's spans are those of every row from sameSince[r] to r.
    const std::int32_t* sameSince = nullptr;
    // The picture's own columns, [x, x + width), and null or rowCount entries each: within them row r shows
    // from onlyFrom[r] to onlyTo[r] (relative to x; nowhere when they are equal), or in several spans where
    // onlyFrom[r] is kSeveral. A layer cut to the picture's columns then finds a row's one piece without a walk.
    int width = 0;
    const std::int32_t* onlyFrom = nullptr;
    const std::int32_t* onlyTo = nullptr;
    static constexpr std::int32_t kSeveral = INT32_MIN;
    // The spans are a window rather than a hint: the drawing writes nothing outside them, and inside them every
    // pixel as without the spans, whatever destination it draws on (a memory image otherwise draws hidden
    // pixels too).
    bool window = false;
};

// Calls draw(begin, end) for each piece of the columns [begin, end) of destination row y that visible lets
// show, left to right; the whole run when visible is null or leaves that row whole.
template <class Draw>
inline void ForEachVisiblePiece(const VisibleSpans* visible, std::int64_t y, std::int64_t begin, std::int64_t end,
                                Draw&& draw)
{
    const std::int64_t row = visible != nullptr ? y - visible->y : -1;
    if (visible == nullptr || row < 0 || row >= visible->rowCount)
    {
        draw(begin, end);
        return;
    }
    const std::int32_t* span = visible->spans + visible->rowStart[row];
    const std::int32_t* const last = visible->spans + visible->rowStart[row + 1];
    for (; span != last; span += 2)
    {
        const std::int64_t from = std::int64_t{span[0]} + visible->x;
        const std::int64_t to = std::int64_t{span[1]} + visible->x;
        if (from >= end)
            return;
        if (to > begin)
            draw(from > begin ? from : begin, to < end ? to : end);
    }
}

// Whether visible lets no pixel of the columns [left, right) of rows [top, bottom) show: a layer may then
// leave out a whole shape whose pixels all lie in that box without drawing it. Rows beyond the list show whole.
inline bool NothingShowsIn(const VisibleSpans& visible, std::int64_t left, std::int64_t top, std::int64_t right,
                           std::int64_t bottom)
{
    if (right <= left || bottom <= top)
        return true;
    if (top < visible.y || bottom > std::int64_t{visible.y} + visible.rowCount)
        return false;
    // A box within the picture's own columns meets each row's one piece, where the row has one, without a walk
    // through its spans: the water's cells, thousands a frame, each ask this.
    const bool withinColumns =
        visible.onlyFrom != nullptr && left >= visible.x && right <= std::int64_t{visible.x} + visible.width;
    // From the bottom up, so that a run of rows alike, as a picture's frame has above and below what it
    // shows, is looked at once.
    for (std::int64_t y = bottom - 1; y >= top;)
    {
        const std::int64_t row = y - visible.y;
        const std::int64_t next =
            visible.sameSince != nullptr ? std::int64_t{visible.y} + visible.sameSince[row] - 1 : y - 1;
        if (withinColumns && visible.onlyFrom[row] != VisibleSpans::kSeveral)
        {
            const std::int64_t from = std::int64_t{visible.onlyFrom[row]} + visible.x;
            const std::int64_t to = std::int64_t{visible.onlyTo[row]} + visible.x;
            if (from < to && from < right && to > left)
                return false;
            y = next;
            continue;
        }
        const std::int32_t* span = visible.spans + visible.rowStart[row];
        const std::int32_t* const last = visible.spans + visible.rowStart[row + 1];
        for (; span != last; span += 2)
        {
            const std::int64_t from = std::int64_t{span[0]} + visible.x;
            if (from >= right)
                break;
            if (std::int64_t{span[1]} + visible.x > left)
                return false;
        }
        y = next;
    }
    return true;
}

// The visible spans of a covering picture, built row by row. Columns left and right of the picture are
// visible, so a row's first and last spans reach out past it when they touch its edges.
class VisibleSpanList
{
public:
    // Starts over with rows width columns wide.
    void Reset(int width);
    // Appends the next row: hidden[i] is non-zero where column i is covered.
    void AddRow(const std::uint8_t* hidden);
    [[nodiscard]] int RowCount() const { return static_cast<int>(mRowStart.size()) - 1; }
    // The spans placed with the picture's top-left corner at (x, y); valid while this list is unchanged.
    [[nodiscard]] VisibleSpans At(int x, int y) const;

private:
    int mWidth = 0;
    std::vector<std::int32_t> mRowStart{0};
    std::vector<std::int32_t> mSpans;
    std::vector<std::int32_t> mSameSince;
    std::vector<std::int32_t> mOnlyFrom;
    std::vector<std::int32_t> mOnlyTo;
};

} // namespace Kest
