#pragma once
// The drawing context: every draw call goes through one. It holds the destination image and the state that
// shapes each operation (translation, scale for plain image draws, clip, colour, font, draw mode, flags)
// and saves and restores that state on a stack around nested drawing. A context is cheap to copy; callers
// make a fresh one (or a copy) for each drawing pass. It owns neither its image nor its font, and is used by
// one thread at a time.
//
// Positions are translated in floating point and truncated toward zero wherever a pixel position is needed
// (-0.5 becomes 0, 2.9 becomes 2); rectangles keep their size, only x and y move.

#include "framework/raster/value_types.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Matrix3;
class Transform2D;

namespace Kest
{

class Font;
class Image;
struct Span;
struct VisibleSpans;

// The context's state, copied member by member. Defaults are those of a context on an image.
class GraphicsState
{
public:
    void CopyFrom(const GraphicsState& other) { *this = other; }

    Image* mDestImage = nullptr; // not owned; never null in a context
    float mTransX = 0.0f;        // added to every position given to the context
    float mTransY = 0.0f;
    float mScaleX = 1.0f; // used only by the plain image draws
    float mScaleY = 1.0f;
    float mScaleOrigX = 0.0f; // origin of that scale, in destination coordinates
    float mScaleOrigY = 0.0f;
    Rect mClipRect;               // destination pixels outside it are never written
    Color mColor;                 // fill, line and text colour; image tint when mTintImages
    Font* mFont = nullptr;        // not owned
    int mDrawMode = 0;            // 0 alpha blending, 1 additive
    bool mTintImages = false;     // off: images are drawn with opaque white
    bool mNearestStretch = false; // stretched draws sample the nearest pixel instead of filtering
    bool mColorCodes = true;      // wrapping text writers skip colour-code sequences; callers set it directly
    bool mLinearFilter = false;   // matrix and triangle draws filter bilinearly
    bool mDrawsIn3D = false;      // computed from the destination at construction, then only copied
};

// Scratch records of the polygon fills; meaningless between calls.
struct ActiveEdge;
struct CoverageMap;

class Graphics : public GraphicsState
{
public:
    // A null image draws into the empty image. The clip starts as the whole destination.
    explicit Graphics(Image* destImage = nullptr);
    // Copies the current state only; the new context starts with an empty stack.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    // A heap copy made by the copy constructor.
    [[nodiscard]] std::unique_ptr<Graphics> Create() const;

    void PushState();
    // Restores the last pushed state; nothing when the stack is empty.
    void PopState();

    void SetColor(const Color& color) { mColor = color; }
    [[nodiscard]] const Color& GetColor() const { return mColor; }
    void SetFont(Font* font) { mFont = font; }
    [[nodiscard]] Font* GetFont() const { return mFont; }
    void SetDrawMode(int drawMode) { mDrawMode = drawMode; }
    [[nodiscard]] int GetDrawMode() const { return mDrawMode; }
    void SetTintImages(bool tint) { mTintImages = tint; }
    [[nodiscard]] bool GetTintImages() const { return mTintImages; }
    void SetNearestStretch(bool nearest) { mNearestStretch = nearest; }
    [[nodiscard]] bool GetNearestStretch() const { return mNearestStretch; }
    void SetLinearFilter(bool linear) { mLinearFilter = linear; }
    [[nodiscard]] bool GetLinearFilter() const { return mLinearFilter; }

    void Translate(int dx, int dy);
    void TranslateFloat(float dx, float dy);
    // The origin is given in the caller's coordinates and stored in destination coordinates.
    void SetScale(float sx, float sy, float ox, float oy);

    // Clip = the whole destination.
    void ClearClipRect();
    // Clip = the translated rectangle cut to the destination; may widen a previous clip.
    void SetClipRect(int x, int y, int w, int h);
    void SetClipRect(const Rect& rect);
    // Clip = current clip cut by the translated rectangle; can only shrink.
    void ClipRect(int x, int y, int w, int h);
    void ClipRect(const Rect& rect);
    [[nodiscard]] const Rect& GetClipRect() const { return mClipRect; }

    // The colour image draws pass to the destination: the current colour when tinting, else opaque white.
    [[nodiscard]] const Color& GetImageColor() const;
    // Destination pixel position of a caller's coordinate on each axis: translate + v, truncated.
    [[nodiscard]] int TranslatedX(float x) const;
    [[nodiscard]] int TranslatedY(float y) const;
    // A source rectangle an image draw may read: non-negative position and size, inside the image.
    [[nodiscard]] static bool IsSourceRectValid(const Image& image, const Rect& srcRect);

    // Shapes (graphics_draw.cpp). Positions are the caller's; the current colour and draw mode apply.

    // Nothing for a fully transparent colour.
    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& rect);
    // Sets the pixels to transparent black.
    void ClearRect(int x, int y, int w, int h);
    void ClearRect(const Rect& rect);
    // One-pixel outline covering (w + 1) x (h + 1) pixels.
    void DrawRect(int x, int y, int w, int h);
    void DrawRect(const Rect& rect);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLineAA(int x1, int y1, int x2, int y2);
    // Cuts a line given in destination coordinates to the clip; false when nothing is left. The ends may
    // come back swapped.
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;
    // Fills the pixels whose centres lie inside the polygon (a centre on a left edge is inside, on a right
    // edge outside). A convex polygon is first offered to the destination's own filler.
    void FillPolygon(const Point* points, int count, bool convex);
    // The same spans with the edge pixels weighted by how much of them the polygon covers.
    void FillPolygonAA(const Point* points, int count, bool convex);

    // Rows a polygon fill hands over at most; the spans beyond are dropped.
    static constexpr int kMaxPolygonSpans = 8192;
    // Polygons whose box fits this square share one coverage buffer of its size instead of allocating.
    static constexpr int kSharedCoverageSize = 256;

    // Images (graphics_draw.cpp). A null image, or a source rectangle with a negative position or size
    // or reaching past the image, draws nothing. Images are tinted by GetImageColor().

    // The whole image; scaled like DrawImageSub when the context has a scale.
    void DrawImage(Image* image, int x, int y);
    // Part of the image; the context's scale applies, about its scale origin.
    void DrawImageSub(Image* image, int x, int y, const Rect& srcRect);
    void DrawImageFloat(Image* image, float x, float y);
    void DrawImageFloatSub(Image* image, float x, float y, const Rect& srcRect);
    // The whole image stretched to w x h.
    void DrawImageSized(Image* image, int x, int y, int w, int h);
    void DrawImageStretched(Image* image, const Rect& destRect, const Rect& srcRect);
    // Mirrored left to right; the context's scale is not applied.
    void DrawImageMirror(Image* image, int x, int y, bool mirror);
    void DrawImageMirrorSub(Image* image, int x, int y, const Rect& srcRect, bool mirror);
    void DrawImageMirrorStretched(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror);
    // Top-left at (x, y), turned by angle (radians) about the centre, which is relative to that top-left.
    // Without srcRect, the whole image.
    void DrawImageRotatedAbout(Image* image, float x, float y, double angle, float centerX, float centerY,
                               const Rect* srcRect = nullptr);
    void DrawImageRotatedAbout(Image* image, int x, int y, double angle, int centerX, int centerY,
                               const Rect* srcRect = nullptr);
    // Turned about the middle of the source (halved in whole pixels).
    void DrawImageRotated(Image* image, int x, int y, double angle, const Rect* srcRect = nullptr);
    // Turned about the exact middle of the source.
    void DrawImageRotatedFloat(Image* image, float x, float y, double angle, const Rect* srcRect = nullptr);
    void DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x, float y);
    void DrawImageMatrixWhole(Image* image, const Matrix3& matrix, float x, float y);
    // Vertex positions are the caller's: the translation is added by the destination.
    void DrawTexturedTriangle(Image* image, const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c);
    // Pixels that visible (in the caller's coordinates; null: all) hides may be left undrawn, for a layer
    // that something opaque covers later.
    void DrawTexturedTriangles(Image* image, const TriangleVertex* vertices, int triangleCount,
                               const VisibleSpans* visible = nullptr);
    // Cel (column, row) of the image's grid; nothing outside the grid.
    void DrawCel(Image* image, int x, int y, int column, int row);
    void DrawCelStretched(Image* image, const Rect& destRect, int column, int row);
    // Cel n, counted row by row.
    void DrawCelIndex(Image* image, int x, int y, int cel);
    void DrawCelIndexStretched(Image* image, const Rect& destRect, int cel);
    // The cel the image's animation shows at the time.
    void DrawAnimFrame(Image* image, int x, int y, int time);
    // A box of any size from a source cut in 3 x 3: corners as they are, edges and centre tiled.
    void DrawNineSlice(const Rect& srcRect, const Rect& destRect, Image* image);
    void DrawNineSliceWhole(const Rect& destRect, Image* image);
    // The image (or srcRect) with its centre on (x, y), moved, turned and scaled by the transform. The
    // integer forms land on whole pixels; the float forms place the image exactly.
    void DrawImageTransform(Image* image, const Transform2D& transform, float x, float y);
    void DrawImageTransformSub(Image* image, const Transform2D& transform, const Rect& srcRect, float x, float y);
    void DrawImageTransformFloat(Image* image, const Transform2D& transform, float x, float y);
    void DrawImageTransformFloatSub(Image* image, const Transform2D& transform, const Rect& srcRect, float x, float y);
    void DrawImageTransformCore(Image* image, const Transform2D& transform, const Rect& srcRect, float x, float y,
                                bool floatPlacement);

    // Text (graphics_text.cpp): UTF-8 byte strings in the current font and colour. Every operation but
    // DrawString needs a font; without one they draw nothing and measure 0.

    // Baseline at y.
    void DrawString(std::string_view text, int x, int y);
    [[nodiscard]] int StringWidth(std::string_view text) const;
    // Draws (when draw is set) and measures the characters [offset, offset + length); a negative length,
    // or one past the end, runs to the end. Justification 0 centres in width, 1 right-aligns, anything
    // else left-aligns at x. Returns the width of those characters.
    int DrawStringJustified(std::string_view text, int x, int y, int width, int justification, bool draw = true,
                            int offset = 0, int length = -1);
    // As DrawStringJustified with the range cut at limit; -1 when nothing of it is left.
    int DrawStringSpanLimited(int length, int offset, std::string_view text, int x, int y, int width, int justification,
                              bool draw, int limit);
    // The whole text left-aligned; returns its width.
    int DrawStringAt(std::string_view text, int x, int y);
    // Breaks the text into lines no wider than rect's width (at spaces, else inside words, and at line
    // feeds), draws each with its baseline one line spacing (-1: the font's) below the last, the first at
    // rect.y + ascent - ascent padding, and returns the height used. widestLine receives the widest line;
    // firstLineOffset, when given, indents the first line and receives the width of the last one drawn.
    // maxChars < 0 means all.
    int DrawStringWrapped(const Rect& rect, std::string_view text, int lineSpacing = -1, int justification = -1,
                          int* widestLine = nullptr, int maxChars = -1, int* firstLineOffset = nullptr);
    // The same layout, but it reports drawn widths and draws every line, not only those near the clip.
    int DrawStringWrapped2(const Rect& rect, std::string_view text, int lineSpacing = -1, int justification = -1,
                           int* widestLine = nullptr, int maxChars = -1, int* firstLineOffset = nullptr);
    // DrawStringWrapped with the first baseline at y.
    int DrawStringWrappedAt(std::string_view text, int x, int y, int width, int lineSpacing = -1,
                            int justification = -1, int* widestLine = nullptr);
    // The height DrawStringWrapped (DrawStringWrapped2) would use at the width; draws nothing.
    [[nodiscard]] int MeasureStringWrapped(int width, std::string_view text, int lineSpacing = -1,
                                           int* widestLine = nullptr) const;
    [[nodiscard]] int MeasureStringWrapped2(int width, std::string_view text, int lineSpacing = -1,
                                            int* widestLine = nullptr) const;

private:
    // Steps the polygon's rows through the clip and collects its spans (at most kMaxPolygonSpans); with a
    // map, also adds each span's coverage to it.
    void ScanPolygon(const Point* points, int count, std::vector<Span>& spans, CoverageMap* map);
    int JustifiedChars(const std::u16string& chars, int x, int y, int width, int justification, bool draw, int offset,
                       int length);
    int WrapText(const Rect& rect, std::string_view text, int lineSpacing, int justification, int* widestLine,
                 int maxChars, int* firstLineOffset, bool secondForm);

    std::vector<GraphicsState> mStateStack;

    // Polygon-fill scratch: not state, never copied.
    ActiveEdge* mActiveEdges = nullptr;
    int mActiveEdgeCount = 0;
    int mPolygonVertexCount = 0;
};

} // namespace Kest
