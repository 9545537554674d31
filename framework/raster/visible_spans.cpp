#include "framework/raster/visible_spans.hpp"

#include <algorithm>
#include <limits>

namespace Kest
{

namespace
{
// Far enough out that no destination column lies beyond, yet a position added in 64 bits cannot overflow.
constexpr std::int32_t kFarLeft = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kFarRight = std::numeric_limits<std::int32_t>::max();
} // namespace

void VisibleSpanList::Reset(int width)
{
    mWidth = width > 0 ? width : 0;
    mRowStart.assign(1, 0);
    mSpans.clear();
    mSameSince.clear();
    mOnlyFrom.clear();
    mOnlyTo.clear();
}

void VisibleSpanList::AddRow(const std::uint8_t* hidden)
{
    const std::size_t start = mSpans.size();
    for (int column = 0; column < mWidth;)
    {
        if (hidden[column] != 0)
        {
            ++column;
            continue;
        }
        const int begin = column;
        while (column < mWidth && hidden[column] == 0)
            ++column;
        mSpans.insert(mSpans.end(), {begin, column});
    }
    // The columns left and right of the picture show: the row's end spans reach out, or new ones are added.
    if (mSpans.size() > start && mSpans[start] == 0)
        mSpans[start] = kFarLeft;
    else
        mSpans.insert(mSpans.begin() + static_cast<std::ptrdiff_t>(start), {kFarLeft, 0});
    if (mSpans.back() == mWidth)
        mSpans.back() = kFarRight;
    else
        mSpans.insert(mSpans.end(), {mWidth, kFarRight});
    mRowStart.push_back(static_cast<std::int32_t>(mSpans.size()));
    // The row within the picture's own columns: one span, none or several.
    std::int32_t onlyFrom = 0, onlyTo = 0;
    int inside = 0;
    for (std::size_t i = start; i < mSpans.size(); i += 2)
    {
        const std::int32_t from = std::max(mSpans[i], 0);
        const std::int32_t to = std::min(mSpans[i + 1], mWidth);
        if (from >= to)
            continue;
        ++inside;
        onlyFrom = from;
        onlyTo = to;
    }
    mOnlyFrom.push_back(inside > 1 ? VisibleSpans::kSeveral : onlyFrom);
    mOnlyTo.push_back(inside > 1 ? 0 : onlyTo);
    // The row continues the run of the row before where their spans are the same.
    const std::size_t row = mRowStart.size() - 2;
    bool same = false;
    if (row > 0)
    {
        const std::size_t previous = static_cast<std::size_t>(mRowStart[row - 1]);
        const auto at = [this](std::size_t index) { return mSpans.begin() + static_cast<std::ptrdiff_t>(index); };
        same = start - previous == mSpans.size() - start && std::equal(at(previous), at(start), at(start));
    }
    mSameSince.push_back(same ? mSameSince.back() : static_cast<std::int32_t>(row));
}

VisibleSpans VisibleSpanList::At(int x, int y) const
{
    VisibleSpans view;
    view.x = x;
    view.y = y;
    view.rowCount = RowCount();
    view.rowStart = mRowStart.data();
    view.spans = mSpans.data();
    view.sameSince = mSameSince.data();
    view.width = mWidth;
    view.onlyFrom = mOnlyFrom.data();
    view.onlyTo = mOnlyTo.data();
    return view;
}

} // namespace Kest
