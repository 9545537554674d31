#pragma once
// A memory image whose pixels may also live in a surface of the display: every image loaded for display,
// the screen image, the cursor areas and off-screen images. It keeps one current copy of its pixels:
// drawing into the surface frees the memory copies, software drawing on the bits releases the surface, and
// reading the bits of a surface-only image reads the surface back.
//
// Drawing is routed: the image standing on the 3-D draw surface goes to the 3-D renderer; images with
// transparency (and everything in 3-D mode) draw in software on the bits; the rest draws straight into the
// locked surface through the surface kernels, in the surface's own 16- or 32-bit layout. A kernel reports
// whether it drew; only then are the memory copies freed.
//
// Main thread only, but for surface creation, which runs inside the display lock.

#include "framework/graphics/memory_image.hpp"
#include "platform/display.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{

class DDInterface;

class DDImage : public MemoryImage
{
public:
    // A memory image of the display's application, registered with the display.
    explicit DDImage(DDInterface* display);
    // The same on the display of the process's application.
    DDImage();
    DDImage(const DDImage&) = delete;
    DDImage& operator=(const DDImage&) = delete;
    ~DDImage() override;

    // The display runs in 3-D mode and this image's surface is its draw surface.
    [[nodiscard]] bool IsDisplay3DSurface() const;
    // Only the image standing on the 3-D draw surface of a running display draws through the 3-D device.
    [[nodiscard]] bool DrawsIn3D() const override;
    // Makes sure a surface holding the pixels exists; false for images with partial alpha and when the
    // display cannot make or lock one (the memory copies stay).
    bool CreateSurface();
    // The surface, created first when there is none (null when that fails).
    const std::shared_ptr<Platform::Surface>& GetSurface();
    // Brings the pixels into memory, then releases the surface.
    void DeleteSurface();
    // Frees every memory copy (the bits, derived data, palette form): the surface holds the pixels.
    void DeleteAllBuffers();
    // Something drew into the surface (a kernel, the system's text): the memory copies are stale and go, and
    // the change count moves, so whoever kept a view of the pixels (a draw journal naming this image as a
    // source) sees new ones.
    void OnSurfaceDrawn();
    // How many writes the surface has had (0 without one), and, once drawing is done, where it drew since that
    // count was read: what lets the display copy only that part of the screen to the window.
    [[nodiscard]] std::uint64_t SurfaceWriteCount() const;
    void NoteDrawnSince(std::uint64_t since, const std::vector<Rect>& areas);

    virtual void ChooseVideoMemory(bool useVideoMemory);
    virtual bool CreateSurfaceFromPixels();
    // Surface kernels (dd_image_draw.cpp): true when they drew into the surface; false when they drew
    // nothing (no memory source, failed lock, unsupported layout, empty area), so the memory copies stay.
    virtual bool NormalFillRect(const Rect& rect, const Color& color);
    virtual bool AdditiveFillRect(const Rect& rect, const Color& color);
    virtual bool NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    virtual bool AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    virtual bool NormalDrawLine(double x1, double y1, double x2, double y2, const Color& color);
    virtual bool AdditiveDrawLine(double x1, double y1, double x2, double y2, const Color& color);
    virtual bool NormalDrawLineAA(double x1, double y1, double x2, double y2, const Color& color);
    // Draws nothing: there is no additive anti-aliased line on surfaces.
    virtual bool AdditiveDrawLineAA(double x1, double y1, double x2, double y2, const Color& color);
    virtual bool NormalBlitMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    virtual bool AdditiveBlitMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    // Nested locking: the outermost lock locks the surface (creating it first) into LockedDesc; false,
    // with LockCount unchanged, when that fails and for the 3-D draw surface.
    virtual bool LockSurface();
    virtual bool UnlockSurface();
    // Adopts a surface of the display (screen image, cursor areas): its size becomes the image's, and the
    // purges never give it up.
    virtual void SetSurface(const std::shared_ptr<Platform::Surface>& surface);

    // Routed drawing slots.
    bool FillPolygonAccelerated(const Point* points, int count, const Rect& clip, const Color& color, int drawMode,
                                int tx, int ty, bool convex) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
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

    // Memory-image operations that keep the one-current-copy rule.
    void DropPixelBuffer() override;
    void DropExtraBuffers() override;
    void Reinitialize() override;
    void OnPixelsChanged() override;
    void UpdateAlphaFlags() override;
    void DropNativeData() override;
    void Create(int width, int height) override;
    // Reads a surface-only image back: every pixel opaque, but pixels carrying the surface's colour key,
    // which come back transparent. Null for a video-memory screen and when the surface cannot be locked.
    std::uint32_t* GetBits() override;
    bool Palettize() override;

    DDInterface* const Display;                 // not owned; outlives its images
    std::shared_ptr<Platform::Surface> Surface; // the surface holding the pixels, or null
    bool SurfaceAdopted = false;                // handed in by SetSurface; the purges leave it alone
    bool VideoMemoryScreen = false;             // a screen only hardware draws into: no read-back, no kernels
    bool UseVideoMemory = false;                // surfaces are made in video memory
    bool WantsSurface = false;                  // set once a surface is made; re-made after display changes
    int LockCount = 0;                          // nesting depth of LockSurface
    Platform::SurfaceDesc LockedDesc;           // what the outermost lock returned

protected:
    // Coverage spans blended into the locked surface (the draw mode is not used); true when they drew.
    virtual bool SurfaceFillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                              const std::uint8_t* coverage, int mapX, int mapY, int mapPitch,
                                              int mapRows);
    // Surface parts of the rotated, stretched, matrix and triangle blits; true when they drew.
    virtual bool SurfaceBlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                    const Color& color, int drawMode, double angle, float centerX, float centerY);
    virtual bool SurfaceBlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                      const Color& color, int drawMode, bool nearest, bool mirror);
    virtual bool SurfaceBlitMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                   const Color& color, int drawMode, const Rect& srcRect, bool linearFilter);
    virtual bool SurfaceBlitTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
                                      const Rect& clip, const Color& color, int drawMode, float tx, float ty,
                                      bool linearFilter, const VisibleSpans* visible);

private:
    // The device blit of an untinted normal blit of a surface image without partial alpha onto the 3-D
    // draw surface, while the renderer has no transform; false when the renderer must draw it instead.
    bool HardwareBlitTo3DSurface(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    // Software drawing needs the bits; a video-memory screen has none to give.
    bool CanDrawInSoftware();
    // The surface kernels do not serve: no display, partial alpha or transparency, or a display in 3-D mode.
    [[nodiscard]] bool SurfaceUnsuitable() const;
    // The one routing of a drawing slot. On the 3-D draw surface the renderer draws (nothing without one);
    // elsewhere, when inSoftware, the memory copy draws (when there are bits); otherwise the surface kernel
    // runs, and the memory copies are freed only when it reports that it drew. True on the 3-D draw surface.
    template <class In3D, class Software, class OnSurface>
    bool Route(In3D&& in3D, bool inSoftware, Software&& software, OnSurface&& onSurface);
    // The same for the slots without a software path.
    template <class In3D, class OnSurface> bool Route(In3D&& in3D, OnSurface&& onSurface);
    bool IsCursorAreaImage() const;
    void ReleaseSurface();
    bool FillSurfaceFromBits();
};

// An image of the display (none: a plain memory image) holding a picture file, its "_" alpha companion
// merged unless lookForCompanion is false; named after the file. Null when the file cannot be read.
[[nodiscard]] std::unique_ptr<DDImage> LoadDDImageFile(DDInterface* display, const std::string& fileName, bool commit,
                                                       bool lookForCompanion);

} // namespace Kest
