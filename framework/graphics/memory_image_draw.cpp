// The drawing operations of the memory image: they pick a kernel of blend_kernels, run it on the bits and
// do the change bookkeeping. The destination's bits are fetched before the source's view, so a blit of an
// image onto itself sees the bits that GetBits may just have built from the palette form.

#include "engine/matrix.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/raster/visible_spans.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Kest
{

namespace
{

// NaN maps to 0 and values beyond the int range are clamped to its ends before the cast, so the
// cast always gets a representable value; in-range values truncate toward zero, e.g. 3.9 gives 3
// and -2.7 gives -2.
int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Pixels from first to last inclusive, kept in the int range for far-off ends.
int InclusiveLength(int first, int last)
{
    // The subtraction is done in 64 bits so that far-apart ends such as first = INT_MIN and last =
    // INT_MAX cannot overflow before the clamp; e.g. first 10, last 14 gives 5, and last < first
    // gives zero or less.
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{last} - first + 1, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Only the low byte of each channel is compared, so a channel holding 511 also counts as 255; all
// four channels, alpha included, must be full for the fast paths below to be taken.
bool IsOpaqueWhite(const Color& c)
{
    return (c.mRed & 0xFF) == 255 && (c.mGreen & 0xFF) == 255 && (c.mBlue & 0xFF) == 255 && (c.mAlpha & 0xFF) == 255;
}

// The source's pixels in the form it holds them: its palette form when it has one, else its bits.
PixelSource SourceView(MemoryImage& source)
{
    PixelSource view;
    view.width = source.GetWidth();
    view.height = source.GetHeight();
    // Rows are packed, so the pitch equals the width in pixels.
    view.pitch = view.width;
    // A palette form takes precedence: the indices are used and GetBits is not called for the
    // source.
    if (source.GetPalette())
    {
        view.palette = source.GetPalette();
        view.indices = source.GetPaletteIndices();
    }
    else
    {
        view.bits = source.GetBits();
    }
    return view;
}

MemoryImage* AsMemoryImage(Image* image)
{
    // Images of any other kind yield null, and every blit below then draws nothing.
    return dynamic_cast<MemoryImage*>(image);
}

} // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, int /*drawMode*/)
{
    // The draw mode is ignored, so every fill overwrites through FillRectPixels with a pitch of
    // one row.
    FillRectPixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, rect, color);
    OnPixelsChanged();
}

void MemoryImage::ClearRect(const Rect& rect)
{
    ClearRectPixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, rect);
    OnPixelsChanged();
}

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    // A horizontal line becomes a one-pixel-high rect (y2 - y1 + 1 is 1 here); e.g. x1 = 3.7 and
    // x2 = 8.2 give left 3 and width InclusiveLength(3, 8) = 6. The qualified FillRect call skips
    // any override, and it ignores the mode, so such lines are filled in every mode.
    if (y1 == y2)
    {
        const int left = TruncToInt(std::min(x1, x2));
        MemoryImage::FillRect(
            Rect(left, TruncToInt(y1), InclusiveLength(left, TruncToInt(std::max(x1, x2))), TruncToInt(y2 - y1 + 1)),
            color, drawMode);
        return;
    }
    // Same for vertical lines, with x2 - x1 + 1 = 1 as the width.
    if (x1 == x2)
    {
        const int top = TruncToInt(std::min(y1, y2));
        MemoryImage::FillRect(
            Rect(TruncToInt(x1), top, TruncToInt(x2 - x1 + 1), InclusiveLength(top, TruncToInt(std::max(y1, y2)))),
            color, drawMode);
        return;
    }
    // Diagonal lines are drawn only for mode 0 (normal) and 1 (additive); any other mode draws
    // nothing.
    if (drawMode == 0)
        NormalDrawLine(x1, y1, x2, y2, color);
    else if (drawMode == 1)
        AdditiveDrawLine(x1, y1, x2, y2, color);
}

void MemoryImage::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    // Axis-aligned lines go through DrawLine's rect fill, so they are drawn in any mode without
    // antialiasing.
    if (y1 == y2 || x1 == x2)
    {
        MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    // Diagonal antialiased lines exist only for the normal mode; other modes draw nothing.
    if (drawMode == 0)
        NormalDrawLineAA(x1, y1, x2, y2, color);
}

void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, int /*drawMode*/,
                                        const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows)
{
    FillSpansWithCoveragePixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, spans, count, color, coverage, mapX,
                                mapY, mapPitch, mapRows);
    OnPixelsChanged();
}

void MemoryImage::BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (!source)
        return;
    // The source is marked drawn before the mode is checked, so it is marked even when nothing is
    // drawn.
    source->mDrawn = true;
    if (drawMode == 0)
        NormalBlit(source, x, y, srcRect, color);
    else if (drawMode == 1)
        AdditiveBlit(source, x, y, srcRect, color);
}

void MemoryImage::BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode)
{
    if (!source)
        return;
    source->mDrawn = true;
    // An unrotated rotated blit: angle 0 with centre (0, 0) gives the float-position path.
    MemoryImage::BlitImageRotated(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                   const Color& color, int drawMode, double angle, float centerX, float centerY)
{
    // The cast also catches a null source, which needs no separate check here.
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->mDrawn = true;
    // Only the normal and additive modes reach the kernel, which takes the mode itself.
    if (drawMode != 0 && drawMode != 1)
        return;
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    RotatedBlitPixels(target, SourceView(*src), x, y, srcRect, clip, color, drawMode, angle, centerX, centerY);
    OnPixelsChanged();
}

void MemoryImage::BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                     const Color& color, int drawMode, bool nearest)
{
    if (!source)
        return;
    source->mDrawn = true;
    // Like every blit, modes other than normal and additive draw nothing (both stretch kernels then draw
    // the same way).
    if (drawMode != 0 && drawMode != 1)
        return;
    DoubleRect clippedSrc;
    Rect clippedDest;
    // Clipping yields a fractional source rect and a whole-pixel destination rect; false means
    // nothing remains visible.
    if (!ClipStretchRects(srcRect, clip, destRect, clippedSrc, clippedDest))
        return;
    if (nearest)
        StretchBlitNearest(source, clippedDest, clippedSrc, color, drawMode);
    else
        StretchBlitSmooth(source, clippedDest, clippedSrc, color, drawMode);
}

void MemoryImage::BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                  const Color& color, int drawMode, const Rect& srcRect, bool linearFilter)
{
    if (!source)
        return;
    source->mDrawn = true;
    // The rasterizer trusts its clip to lie inside the buffer.
    const Rect inside = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    // An empty visible area returns before OnPixelsChanged, so no change is recorded.
    if (inside.mWidth <= 0 || inside.mHeight <= 0)
        return;
    // The pitch is in bytes, four per 32-bit pixel; BlitMatrixCore does not record the change
    // itself, hence the call that follows.
    BlitMatrixCore(source, x, y, matrix, inside, color, drawMode, srcRect, GetBits(), mWidth * 4, GetRasterFormatCode(),
                   linearFilter);
    OnPixelsChanged();
}

void MemoryImage::BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
                                        const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                                        bool linearFilter, const VisibleSpans* visible)
{
    if (!source)
        return;
    source->mDrawn = true;
    const Rect inside = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    if (inside.mWidth <= 0 || inside.mHeight <= 0)
        return;
    // Every pixel is drawn: an opaque picture blended over a memory image keeps a trace of what lay under it
    // (its formulas scale by 255 / 256), so a hidden pixel would not come out the same. A window is kept.
    BlitTrianglesCore(source, vertices, triangleCount, inside, color, drawMode, GetBits(), mWidth * 4,
                      GetRasterFormatCode(), tx, ty, linearFilter,
                      visible != nullptr && visible->window ? visible : nullptr);
    OnPixelsChanged();
}

void MemoryImage::BlitPixels(const PixelSource& source, int x, int y, const Rect& srcRect, const Color& color,
                             int drawMode, bool sourceHasAlpha)
{
    // An outside pixel source has no run-length data; the normal kernel's opaque flag comes from
    // the destination's flags, while the additive one takes the caller's word on source alpha.
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    if (drawMode == 0)
        NormalBlitPixels(target, x, y, source, srcRect, color, nullptr, !mHasTrans && !mHasAlpha);
    else if (drawMode == 1)
        AdditiveBlitPixels(target, x, y, source, srcRect, color, sourceHasAlpha);
    else
        return;
    OnPixelsChanged();
}

bool MemoryImage::BlitCoverage(const std::uint8_t* coverage, int pitch, int x, int y, int w, int h, std::uint32_t rgb,
                               const Color& color, int drawMode)
{
    const CoverageBlock block{coverage, pitch, x, y, w, h};
    // A single block is a span of one, so it shares the preconditions and result of
    // BlitCoverageBlocks.
    return BlitCoverageBlocks(std::span<const CoverageBlock>(&block, 1), rgb, color, drawMode);
}

bool MemoryImage::BlitCoverageBlocks(std::span<const CoverageBlock> blocks, std::uint32_t rgb, const Color& color,
                                     int drawMode)
{
    // False means nothing was drawn: the ink path serves only mode 0 with opaque white on a
    // destination flagged as having neither transparency nor alpha.
    if (drawMode != 0 || !IsOpaqueWhite(color) || mHasTrans || mHasAlpha)
        return false;
    std::uint32_t* bits = GetBits();
    for (const CoverageBlock& block : blocks)
    {
        // The block's cut to this image.
        const Rect cut = Rect(block.x, block.y, block.w, block.h).Intersection(Rect(0, 0, mWidth, mHeight));
        // Blocks wholly off the image or without a coverage map are skipped.
        if (cut.mWidth <= 0 || cut.mHeight <= 0 || block.coverage == nullptr)
            continue;
        for (int row = 0; row < cut.mHeight; ++row)
            CoverageInkRow(bits + static_cast<std::ptrdiff_t>(cut.mY + row) * mWidth + cut.mX,
                           block.coverage + static_cast<std::ptrdiff_t>(cut.mY - block.y + row) * block.pitch +
                               (cut.mX - block.x),
                           cut.mWidth, rgb);
    }
    // Recorded even when every block was skipped.
    OnPixelsChanged();
    return true;
}

void MemoryImage::NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->mDrawn = true;
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    const PixelSource view = SourceView(*src);
    // The destination's flags as they stand: recomputing them here would cost a scan of every pixel.
    const bool opaque = !mHasTrans && !mHasAlpha;
    // Run-length alpha data is handed over only for an opaque destination; otherwise the kernel
    // gets null.
    const std::uint8_t* runs = opaque ? src->GetRLAlphaData() : nullptr;
    NormalBlitPixels(target, x, y, view, srcRect, color, runs, opaque);
    OnPixelsChanged();
}

void MemoryImage::AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->mDrawn = true;
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    const PixelSource view = SourceView(*src);
    // Whether the source has partial alpha decides the formula, so the flag must describe its pixels.
    src->UpdateAlphaFlags();
    // Precomputed shares are used only when the source has partial alpha and the color is opaque
    // white; otherwise the kernel gets null.
    const std::uint32_t* shares = src->HasAlpha() && IsOpaqueWhite(color) ? src->GetAdditiveShares() : nullptr;
    AdditiveBlitPixels(target, x, y, view, srcRect, color, src->HasAlpha(), nullptr, shares);
    OnPixelsChanged();
}

const std::uint32_t* MemoryImage::GetAdditiveShares()
{
    // A non-empty cache is returned as is; an image with no pixels leaves it empty, so each such
    // call rebuilds it.
    if (!mAdditiveShares.empty())
        return mAdditiveShares.data();
    const PixelSource source = SourceView(*this);
    // An invalid view returns null and leaves the cache empty.
    if (!source.IsValid())
        return nullptr;
    std::vector<std::uint32_t> shares(PixelCount());
    std::vector<std::uint32_t> row(static_cast<std::size_t>(mWidth));
    for (int y = 0; y < mHeight; ++y)
    {
        for (int x = 0; x < mWidth; ++x)
            row[static_cast<std::size_t>(x)] = source.At(x, y);
        AdditiveSharesRow(shares.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth), row.data(),
                          mWidth);
    }
    // Moving the vector in keeps the buffer, so the pointer returned stays valid until the member
    // vector is changed.
    mAdditiveShares = std::move(shares);
    return mAdditiveShares.data();
}

void MemoryImage::NormalDrawLine(double x1, double y1, double x2, double y2, const Color& color)
{
    NormalDrawLinePixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, x1, y1, x2, y2, color);
    OnPixelsChanged();
}

void MemoryImage::AdditiveDrawLine(double x1, double y1, double x2, double y2, const Color& color)
{
    AdditiveDrawLinePixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, x1, y1, x2, y2, color);
    OnPixelsChanged();
}

void MemoryImage::NormalDrawLineAA(double x1, double y1, double x2, double y2, const Color& color)
{
    NormalDrawLineAAPixels(PixelTarget{GetBits(), mWidth, mHeight, mWidth}, x1, y1, x2, y2, color);
    OnPixelsChanged();
}

void MemoryImage::StretchBlitNearest(Image* source, const Rect& destRect, const DoubleRect& srcRect, const Color& color,
                                     int /*drawMode*/)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->mDrawn = true;
    // Nearest stretching draws only with opaque white; any other color draws nothing, though the
    // source is already marked drawn.
    if (!IsOpaqueWhite(color))
        return;
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    StretchBlitNearestPixels(target, SourceView(*src), destRect, srcRect, color);
    OnPixelsChanged();
}

void MemoryImage::StretchBlitSmooth(Image* source, const Rect& destRect, const DoubleRect& srcRect,
                                    const Color& /*color*/, int /*drawMode*/)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->mDrawn = true;
    const PixelTarget target{GetBits(), mWidth, mHeight, mWidth};
    // The smooth kernel gets neither color nor mode, so both modes stretch the same way.
    StretchBlitSmoothPixels(target, SourceView(*src), destRect, srcRect);
    OnPixelsChanged();
}

bool MemoryImage::ClipStretchRects(const Rect& srcRect, const Rect& clip, const Rect& destRect, DoubleRect& outSrc,
                                   Rect& outDest)
{
    // The Kest:: qualifier is needed: unqualified lookup inside the member would find the member
    // itself and recurse.
    return Kest::ClipStretchRects(srcRect, clip, destRect, outSrc, outDest);
}

bool MemoryImage::ClipStretchRectsMirrored(const Rect& srcRect, const Rect& clip, const Rect& destRect,
                                           DoubleRect& outSrc, Rect& outDest)
{
    return Kest::ClipStretchRectsMirrored(srcRect, clip, destRect, outSrc, outDest);
}

bool MemoryImage::GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clip, double angle,
                                   DoubleRect& outBounds, float centerX, float centerY)
{
    return Kest::GetRotatedBounds(x, y, srcRect, clip, angle, outBounds, centerX, centerY);
}

void MemoryImage::BlitMatrixCore(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                 const Color& color, int drawMode, const Rect& srcRect, void* destBits, int pitch,
                                 int format, bool linearFilter)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src || !destBits)
        return;
    src->mDrawn = true;
    // The source rect must start at non-negative coordinates and be non-empty; its far edges are
    // not checked here.
    if (srcRect.mX < 0 || srcRect.mY < 0 || srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
        return;
    const RasterTexture texture = src->GetRasterTexture();
    if (!texture.bits || texture.width <= 0 || texture.height <= 0)
        return;
    const std::array<TriangleVertex, 4> strip = MatrixBlitStrip(srcRect, texture.width, texture.height, matrix, x, y);
    // The four vertices from MatrixBlitStrip are drawn with vertex colors off; the change is
    // recorded by the caller.
    DrawStrip(strip.data(), 4, &texture, color, drawMode, clip, destBits, pitch, format, linearFilter, false);
}

void MemoryImage::BlitTrianglesCore(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                                    const Color& color, int drawMode, void* destBits, int pitch, int format,
                                    float offsetX, float offsetY, bool linearFilter, const VisibleSpans* visible)
{
    MemoryImage* src = AsMemoryImage(source);
    // A null vertex array or a non-positive triangle count draws nothing.
    if (!src || !destBits || !vertices || triangleCount <= 0)
        return;
    src->mDrawn = true;
    const RasterTexture texture = src->GetRasterTexture();
    if (!texture.bits || texture.width <= 0 || texture.height <= 0)
        return;
    for (int i = 0; i < triangleCount; ++i)
    {
        TriangleVertex triangle[3];
        bool vertexColors = false;
        for (int k = 0; k < 3; ++k)
        {
            // Triangle i uses vertices[3i] to vertices[3i + 2], offset in a local copy so the
            // caller's array is not changed.
            triangle[k] = vertices[i * 3 + k];
            triangle[k].x += offsetX;
            triangle[k].y += offsetY;
            // Any non-zero vertex color turns on vertex colors for this triangle alone.
            vertexColors = vertexColors || triangle[k].color != 0;
        }
        DrawStrip(triangle, 3, &texture, color, drawMode, clip, destBits, pitch, format, linearFilter, vertexColors,
                  visible);
    }
}

} // namespace Kest
