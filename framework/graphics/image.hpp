#pragma once
// The abstract image: what every drawing goes to and every image draw takes as its source. It carries the
// size, the cel grid of sprite sheets, an optional animation description and a name. Its virtual slots are
// the drawing operations a destination implements; the base draws nothing (DrawRect and FillSpans are
// built on FillRect), so a plain Image is a valid destination on which all drawing has no effect.
// Coordinates reaching the slots are destination pixels, already translated and clipped by the drawing
// context unless a clip rectangle is passed.

#include "framework/raster/value_types.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Matrix3;

namespace Kest
{

struct VisibleSpans;

// One run of pixels of one row, in destination coordinates; the polygon fills hand arrays of them over.
struct Span
{
    int y = 0;
    int x = 0;
    int width = 0;
};

// How the cels of an image play as an animation. Times are in the caller's units, the same for the
// delays and for the time asked for; callers pass times >= 0.
class AnimInfo
{
public:
    static constexpr int kLooping = 0;
    static constexpr int kOnce = 1;     // holds the last frame after the total time
    static constexpr int kPingPong = 2; // forward, then backward, looping

    AnimInfo() = default;
    AnimInfo(const AnimInfo&) = default;
    AnimInfo& operator=(const AnimInfo&) = default;

    // Grows the per-frame table with zeros to index + 1 entries when needed.
    void SetPerFrameDelay(int index, int delay);
    // Completes the description once mKind and mFrameDelay are set: builds the ping-pong map, applies the
    // first and last delays (when > 0), fills missing per-frame delays and sums the total time.
    void SetParams(int count, int firstDelay, int lastDelay);
    // The cel shown at the time: a frame index, through the frame map when there is one.
    [[nodiscard]] int GetCel(int time) const;
    // The frame whose delay window holds t: from the sum of the earlier delays up to, not including, the sum
    // with its own.
    [[nodiscard]] int FindCelByDelays(int t) const;

    int mKind = kLooping;
    int mFrameDelay = 1; // time of each frame without per-frame delays
    int mFrameCount = 1;
    std::vector<int> mPerFrameDelay; // optional time of each frame
    std::vector<int> mFrameMap;      // optional frame number -> cel index
    int mTotalTime = 0;              // sum of the frame times; 0 until SetParams
};

class Image
{
public:
    Image() = default;
    // Copies size, cel grid and a deep copy of the animation; the name starts empty, the drawn flag clear.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    // Drawing slots, in their fixed order. Colours are the image colour of the context; draw mode 0 is
    // alpha blending, 1 additive.

    // Offer of a polygon to a device that fills it itself; true when it drew. tx, ty: the context's
    // translation, truncated.
    virtual bool FillPolygonAccelerated(const Point* points, int count, const Rect& clip, const Color& color,
                                        int drawMode, int tx, int ty, bool convex);
    virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
    // Outline covering (w + 1) x (h + 1) pixels, as four FillRect calls.
    virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    virtual void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    // FillRect of (x, y, width, 1) for each span, in order.
    virtual void FillSpans(const Span* spans, int count, const Color& color, int drawMode);
    // coverage holds one byte a pixel, 0..255, at (y - mapY) * mapPitch + (x - mapX); mapRows rows.
    virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                                       const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows);
    virtual void BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                const Color& color, int drawMode);
    // angle in radians; the centre is relative to the source rectangle's top-left corner.
    virtual void BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, double angle, float centerX, float centerY);
    virtual void BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                    const Color& color, int drawMode, bool nearest);
    virtual void BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                 const Color& color, int drawMode, const Rect& srcRect, bool linearFilter);
    // Three vertices a triangle; (tx, ty) is added to every vertex. Pixels that visible hides (destination
    // pixels; null hides none) may be left as they are: something opaque is drawn over them later.
    virtual void BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
                                       const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                                       bool linearFilter, const VisibleSpans* visible = nullptr);
    virtual void BlitImageMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BlitImageStretchedMirror(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                          const Color& color, int drawMode, bool nearest);

    // True when drawing on this image goes through the 3-D device: a drawing context then places images at
    // fractional positions through the transformed path. No drawing-layer image does.
    [[nodiscard]] virtual bool DrawsIn3D() const { return false; }

    [[nodiscard]] int GetWidth() const { return mWidth; }
    [[nodiscard]] int GetHeight() const { return mHeight; }
    [[nodiscard]] int GetCelWidth() const;
    [[nodiscard]] int GetCelHeight() const;
    // Cel n of the grid, counted row by row.
    [[nodiscard]] Rect GetCelRect(int n) const;
    [[nodiscard]] Rect GetCelRect(int column, int row) const;
    // 0 without an animation description.
    [[nodiscard]] int GetAnimCel(int time) const;
    // The animation's cel, with the frames taken as stacked vertically when the grid has fewer than two
    // columns, else as laid out in one row.
    [[nodiscard]] Rect GetAnimCelRect(int time) const;
    // Cel grid and a deep copy of the other's animation description (none when it has none).
    void CopyCelLayout(const Image& other);
    // Unique to this image for the life of the process (a copy takes its own): an image made where another
    // was freed is not taken for it.
    [[nodiscard]] std::uint64_t GetSerial() const { return mSerial; }

    bool mDrawn = false; // set by the blit kernels on every image used as a blit source
    std::string mName;   // the file it was loaded from, set by its loader
    int mNumRows = 1;    // cel grid; values below 1 act as 1
    int mNumCols = 1;
    std::unique_ptr<AnimInfo> mAnimInfo;

protected:
    // Changed only together with the pixels, by the derived images.
    int mWidth = 0;
    int mHeight = 0;

private:
    static std::uint64_t NextSerial();

    std::uint64_t mSerial = NextSerial();
};

// The process-wide empty image (0 x 0) that stands in for a missing destination; drawing on it does nothing.
[[nodiscard]] Image& GetEmptyImage();

} // namespace Kest
