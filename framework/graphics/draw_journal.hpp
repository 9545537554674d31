#pragma once
// A destination that keeps what was drawn on it instead of pixels: every drawing that reaches it is written
// down with all it was given (positions, rectangles, colours, modes, vertices, coverage) and, for each source
// image, which image it is and how many times its pixels have changed. A frame drawn onto a journal can then be
// compared with the frame before, drawing by drawing, to find the few places where the picture can differ, and
// be played onto the real destination cut to those places only: a screen where only a light blinks repaints
// the light, not the scene under it.
//
// Playing a journal cut to an area paints, inside the area, exactly what drawing the frame straight onto the
// destination paints there. Main thread only; the source images a journal names must live until it is played.

#include "framework/graphics/image.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kest
{

class DrawJournal : public Image
{
public:
    // More separate areas than this are joined: each one costs a pass over the journal.
    static constexpr std::size_t kMaxAreas = 6;

    // width x height: the destination it stands for (drawn in 2-D).
    DrawJournal(int width, int height);

    // Forgets every entry, and that anything went unrecorded (the size stays).
    void Clear();

    // A drawing reached the journal that it cannot write down (text drawn by the system straight into a
    // surface): the frame it holds can't be compared or played, only drawn in full. With a destination to
    // fall back to, what was written so far is played there whole at once and every drawing after goes
    // straight there, so the frame is drawn once all the same.
    void MarkUnrecorded();
    [[nodiscard]] bool Complete() const { return !mUnrecorded; }
    // Where the frame goes once something can't be written down; null (the default): nowhere.
    void FallBackTo(Image* destination) { mFallback = destination; }
    // The destination drawings go straight to since the journal fell back; null while it writes them down.
    [[nodiscard]] Image* PassingTo() const { return mUnrecorded ? mFallback : nullptr; }

    // Where a frame drawn from after can differ from one drawn from before over the same pixels: disjoint
    // rectangles inside the destination, at most kMaxAreas; none when the two hold the same drawings; the whole
    // destination when the changes lie too scattered to choose among. Both journals must be complete and of
    // one size.
    [[nodiscard]] static std::vector<Rect> ChangedAreas(const DrawJournal& before, const DrawJournal& after);

    // Draws every entry that reaches area, in order, onto destination, leaving every pixel outside area as it
    // is. A drawing that can't be cut (a line; a stretched or transformed picture: cut elsewhere, they round
    // differently) is played whole; the areas ChangedAreas gives hold each one they reach.
    void Replay(Image* destination, const Rect& area) const;

    // The drawings that may touch pixel (x, y), in order, by kind and cut, for a fault's report.
    [[nodiscard]] std::string DescribeAt(int x, int y) const;

    bool FillPolygonAccelerated(const Point* points, int count, const Rect& clip, const Color& color, int drawMode,
                                int tx, int ty, bool convex) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawRect(const Rect& rect, const Color& color, int drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpans(const Span* spans, int count, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows) override;
    void BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                        int drawMode) override;
    void BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode, double angle, float centerX, float centerY) override;
    void BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, bool nearest) override;
    void BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                         int drawMode, const Rect& srcRect, bool linearFilter) override;
    void BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                               const Color& color, int drawMode, float tx, float ty, bool linearFilter,
                               const VisibleSpans* visible = nullptr) override;
    void BlitImageMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageStretchedMirror(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, bool nearest) override;

private:
    enum class Op : std::uint8_t
    {
        kFillRect = 1,
        kDrawRect,
        kClearRect,
        kLine,
        kLineAA,
        kSpans,
        kCoverage,
        kBlit,
        kBlitFloat,
        kRotated,
        kStretched,
        kMatrix,
        kTriangles,
        kMirror,
        kStretchedMirror,
    };

    struct Entry
    {
        Op op;
        bool cuttable; // can be played cut to any area; otherwise only whole, inside an area
        std::uint32_t offset;
        std::uint32_t size;
        Rect bounds; // every destination pixel it may touch lies inside (empty: none)
    };

    class Reader;

    void Begin(Op op, const Color& color, int drawMode);
    void End(const Rect& bounds, bool cuttable = true);
    void Put(const void* bytes, std::size_t size);
    template <typename T> void Put(const T& value) { Put(&value, sizeof value); }
    void PutRect(const Rect& rect);
    void PutSource(const Image* source);
    void PutStretch(Op op, Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                    const Color& color, int drawMode, bool nearest);
    [[nodiscard]] bool SameEntry(const Entry& mine, const DrawJournal& other, const Entry& theirs) const;
    [[nodiscard]] Rect Inside(const Rect& rect) const;
    void ReplayEntry(const Entry& entry, Image* destination, const Rect& area, const VisibleSpans& window) const;

    std::vector<Entry> mEntries;
    std::vector<std::uint8_t> mBytes; // the first mUsed bytes hold the entries
    std::size_t mUsed = 0;
    std::size_t mOpen = 0; // offset of the entry being written
    bool mUnrecorded = false;
    Image* mFallback = nullptr;
};

} // namespace Kest
