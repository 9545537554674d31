/*
 * Turns animation times into cel indices (AnimInfo) and cel indices into rectangles of an image's
 * grid (Image), and gives the base drawing slots, which draw nothing. SetParams has to run after
 * mKind and mFrameDelay are set. It fixes mFrameCount, mPerFrameDelay, mFrameMap and mTotalTime,
 * which GetCel then reads. GetAnimCel and GetAnimCelRect pass that index into the grid of mNumRows
 * by mNumCols. DrawRect and FillSpans call the virtual FillRect, so a derived image that overrides
 * FillRect also gets them.
 */
#include "framework/graphics/image.hpp"

#include <algorithm>
#include <atomic>

namespace Kest
{

void AnimInfo::SetPerFrameDelay(int index, int delay)
{
    if (index < 0)
        return;
    // Index 3 on an empty table grows it to four zeros before slot 3 is set; SetParams later
    // replaces the zeros with mFrameDelay.
    const auto needed = static_cast<std::size_t>(index) + 1;
    if (mPerFrameDelay.size() < needed)
        mPerFrameDelay.resize(needed, 0);
    mPerFrameDelay[static_cast<std::size_t>(index)] = delay;
}

void AnimInfo::SetParams(int count, int firstDelay, int lastDelay)
{
    // A count of 0 or less becomes one frame.
    mFrameCount = count > 0 ? count : 1;
    if (mFrameDelay <= 0)
        mFrameDelay = 1;

    // With 4 frames the map becomes 0,1,2,3,2,1 and the count becomes 6; the end frames are not
    // repeated, so the loop never shows one twice in a row.
    if (mKind == kPingPong && mFrameCount > 1)
    {
        mFrameMap.clear();
        for (int i = 0; i < mFrameCount; ++i)
            mFrameMap.push_back(i);
        for (int i = mFrameCount - 2; i >= 1; --i)
            mFrameMap.push_back(i);
    }
    // A map set by the caller decides the frame count, overriding count.
    if (!mFrameMap.empty())
        mFrameCount = static_cast<int>(mFrameMap.size());

    if (firstDelay > 0)
        SetPerFrameDelay(0, firstDelay);
    // The last delay goes to the last map entry: in the ping-pong example above that is position
    // 5, frame 1.
    if (lastDelay > 0)
        SetPerFrameDelay(mFrameCount - 1, lastDelay);

    if (!mPerFrameDelay.empty())
    {
        // Delays {0,5} with 3 frames and mFrameDelay 2 become {2,5,2}, and the total is 9.
        mPerFrameDelay.resize(static_cast<std::size_t>(mFrameCount), 0);
        mTotalTime = 0;
        for (int& delay : mPerFrameDelay)
        {
            if (delay < 1)
                delay = mFrameDelay;
            mTotalTime += delay;
        }
    }
    else
    {
        // For example, 4 frames of delay 3 give a total of 12.
        mTotalTime = mFrameCount * mFrameDelay;
    }

    if (!mFrameMap.empty())
        mFrameMap.resize(static_cast<std::size_t>(mFrameCount), 0);
}

int AnimInfo::FindCelByDelays(int t) const
{
    // Delays {2,5,2} with t = 6: 6-2 = 4, then 4-5 = -1, so frame 1. A t at or past the total
    // gives the last frame.
    for (int i = 0;; ++i)
    {
        if (i >= mFrameCount)
            return mFrameCount - 1;
        // A table changed after SetParams may be shorter than the frame count: missing frames take the
        // common delay.
        const auto index = static_cast<std::size_t>(i);
        t -= index < mPerFrameDelay.size() ? mPerFrameDelay[index] : mFrameDelay;
        if (t < 0)
            return i;
    }
}

int AnimInfo::GetCel(int time) const
{
    // A one-shot animation holds its final cel, which is the map's last entry when there is a map.
    if (mKind == kOnce && time >= mTotalTime)
        return mFrameMap.empty() ? mFrameCount - 1 : mFrameMap.back();

    int frame = 0;
    // Before SetParams the total is 0: every time shows the first frame instead of dividing by zero.
    if (mTotalTime > 0)
    {
        // With a total of 12 and delay 3, time 14 gives t = 2, which is frame 0.
        const int t = time % mTotalTime;
        if (!mPerFrameDelay.empty())
            frame = FindCelByDelays(t);
        else if (mFrameDelay > 0 && mFrameCount > 0)
            frame = t / mFrameDelay % mFrameCount;
    }
    if (mFrameMap.empty())
        return frame;
    // Only a negative time (a caller error) can leave the map; never read outside it.
    frame = std::clamp(frame, 0, static_cast<int>(mFrameMap.size()) - 1);
    return mFrameMap[static_cast<std::size_t>(frame)];
}

// mSerial is not in the list, so the copy takes a fresh serial from its member initializer.
Image::Image(const Image& other)
    : mNumRows(other.mNumRows), mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? std::make_unique<AnimInfo>(*other.mAnimInfo) : nullptr), mWidth(other.mWidth),
      mHeight(other.mHeight)
{
}

Image::~Image() = default;

std::uint64_t Image::NextSerial()
{
    // Images are made on the loading threads too.
    static std::atomic<std::uint64_t> next{1};
    // Only uniqueness matters, not ordering with other memory, so relaxed ordering is enough.
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool Image::FillPolygonAccelerated(const Point*, int, const Rect&, const Color&, int, int, int, bool)
{
    return false;
}

void Image::FillRect(const Rect&, const Color&, int) {}

void Image::DrawRect(const Rect& rect, const Color& color, int drawMode)
{
    const int x = rect.mX;
    const int y = rect.mY;
    const int w = rect.mWidth;
    const int h = rect.mHeight;
    // Rect (10,20,5,3) fills row 20 and row 23 from x 10 to 14, then x 10 and x 15 on rows 21 and
    // 22. The sides stop short of the top and bottom rows, so no corner pixel is drawn twice,
    // which would show under additive mode.
    FillRect(Rect(x, y, w + 1, 1), color, drawMode);
    FillRect(Rect(x, y + h, w + 1, 1), color, drawMode);
    FillRect(Rect(x, y + 1, 1, h - 1), color, drawMode);
    FillRect(Rect(x + w, y + 1, 1, h - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}

void Image::DrawLine(double, double, double, double, const Color&, int) {}

void Image::DrawLineAA(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, int drawMode)
{
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, int, const std::uint8_t*, int, int, int, int) {}

void Image::BlitImage(Image*, int, int, const Rect&, const Color&, int) {}

void Image::BlitImageFloat(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}

void Image::BlitImageRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float, float) {}

void Image::BlitImageStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

void Image::BlitImageMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&, bool) {}

void Image::BlitTexturedTriangles(Image*, const TriangleVertex*, int, const Rect&, const Color&, int, float, float,
                                  bool, const VisibleSpans*)
{
}

void Image::BlitImageMirror(Image*, int, int, const Rect&, const Color&, int) {}

void Image::BlitImageStretchedMirror(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

// A grid of 0 or fewer columns or rows comes from bad data; it counts as one so no division fails.
int Image::GetCelWidth() const
{
    return mWidth / std::max(mNumCols, 1);
}

int Image::GetCelHeight() const
{
    return mHeight / std::max(mNumRows, 1);
}

Rect Image::GetCelRect(int n) const
{
    const int columns = std::max(mNumCols, 1);
    const int celWidth = GetCelWidth();
    const int celHeight = GetCelHeight();
    // With 4 columns, n = 6 is column 2, row 1.
    return Rect(celWidth * (n % columns), celHeight * (n / columns), celWidth, celHeight);
}

Rect Image::GetCelRect(int column, int row) const
{
    const int celWidth = GetCelWidth();
    const int celHeight = GetCelHeight();
    return Rect(column * celWidth, row * celHeight, celWidth, celHeight);
}

int Image::GetAnimCel(int time) const
{
    return mAnimInfo ? mAnimInfo->GetCel(time) : 0;
}

Rect Image::GetAnimCelRect(int time) const
{
    const int n = GetAnimCel(time);
    // For example, a 64 by 128 image with 4 rows and cel 2 gives Rect(0, 64, 64, 32).
    if (mNumCols < 2)
        return Rect(0, n * GetCelHeight(), mWidth, GetCelHeight());
    return Rect(n * GetCelWidth(), 0, GetCelWidth(), mHeight);
}

void Image::CopyCelLayout(const Image& other)
{
    mNumRows = other.mNumRows;
    mNumCols = other.mNumCols;
    // Deep copy, so each image owns its own description.
    mAnimInfo = other.mAnimInfo ? std::make_unique<AnimInfo>(*other.mAnimInfo) : nullptr;
}

Image& GetEmptyImage()
{
    // Built on first use, so it exists before any static context could ask for it.
    static Image emptyImage;
    return emptyImage;
}

} // namespace Kest
