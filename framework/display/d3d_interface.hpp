#pragma once
// The hardware drawing path of the display. While the display runs in 3-D, every drawing aimed at the
// screen image comes here and becomes pre-transformed vertex primitives on the device that stands on the
// display's draw surface. The first drawing call after a present opens a scene, the display closes it
// (EndFrame) before presenting. Whoever writes into the draw surface itself in between (a surface image's
// device blit, system-font text) ends the scene first (EndOpenScene); the next drawing call opens another
// on the frame so far.
//
// Images are drawn from textures made from their pixels on first use and kept with the image
// (TextureData, d3d_texture.hpp) until the image changes or drops them. After an image purged its pixel
// buffer the textures are the only copy, and ReadBackTexture brings the pixels back.
//
// Failures never stop a frame: each failed step sets gD3DErrorText (step text + ": " + result name) and
// writes it to the application's "Test3D\RuntimeError" setting; the display's next present sees the text,
// fails and turns 3-D off. The text stays until that present has looked at it (ClearErrorText), also
// when a scene was ended in between by the system-font drawing.
//
// Main thread only. The set of textured images is changed under the display lock.

#include "engine/matrix.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_interface.hpp"
#include "platform/d3d7.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{

// Set when the draw surface could not be selected as render target at a scene start, cleared when it
// could. The application clears it after a failed present and asks at shutdown whether to keep 3-D
// while it is still set.
extern bool gD3DTrouble;
// Text of the last failed Direct3D step since it was last cleared.
extern std::string gD3DErrorText;

class D3DInterface : public DisplayRenderer
{
public:
    D3DInterface();
    ~D3DInterface() override;
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    // Start on the display's draw surface; false with gD3DErrorText when a device step failed.
    bool Init(DDInterface* display) override;
    bool InitDevice();
    // Ends an open scene, drops every image's textures and releases the device objects.
    void Cleanup() override;
    [[nodiscard]] const std::string& GetErrorText() const override { return gD3DErrorText; }
    void ClearErrorText() override;
    // Ends an open scene. The error text is kept for the present to see.
    void EndOpenScene() override;
    void SettleDraws() override;
    // Ends an open scene and the frame: the next scene start clears the target when ClearOnBeginScene.
    void EndFrame() override;
    void SetClearOnBeginScene(bool on) override { ClearOnBeginScene = on; }
    void DropTexture(MemoryImage* image) override;
    // Copies the textures into the image's bits; false unless they were made from its current pixels.
    bool ReadBackTexture(MemoryImage* image) override;
    [[nodiscard]] bool HasTransforms() const override { return !TransformStack.empty(); }

    // Drawing, as the display's surface image calls it. Modes: 0 alpha blending, any other additive.
    bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int drawMode, int offsetX,
                     int offsetY, bool convex) override;
    // Without a clip rectangle (null) the polygon is one fan.
    bool FillPolygon(const Point* points, int count, const Rect* clip, const Color& color, int drawMode, int offsetX,
                     int offsetY);
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    // One untextured triangle with per-vertex colours (a vertex colour of 0 takes the given colour).
    bool DrawTriangle(const TriangleVertex* vertices, const Color& color, int drawMode);
    void Blit(Image* image, float x, float y, const Rect& source, const Color& color, int drawMode,
              bool linear) override;
    void BlitFloat(Image* image, float x, float y, const Rect& source, const Rect& clip, const Color& color,
                   int drawMode) override;
    void BlitMirror(Image* image, float x, float y, const Rect& source, const Color& color, int drawMode,
                    bool linear) override;
    void BlitStretched(Image* image, const Rect& dest, const Rect& source, const Rect& clip, const Color& color,
                       int drawMode, bool nearest, bool mirror) override;
    void BlitRotated(Image* image, float x, float y, const Rect& source, const Rect& clip, const Color& color,
                     int drawMode, double angle, float centerX, float centerY) override;
    void BlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                    int drawMode, const Rect& source, bool linear, bool centred) override;
    // The matrix path: the source through M, then moved by (x, y). Centred: the source is centred on the
    // origin before M and no half-pixel offset is added. clip may be null.
    void BlitMatrix(Image* image, const Rect* clip, const Color& color, int drawMode, const Rect& source,
                    const Matrix3& matrix, bool linear, float x, float y, bool centred);
    // Only the clip rectangle's pixels are drawn, as on the software path.
    void BlitTriangles(Image* image, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                       const Color& color, int drawMode, float x, float y, bool linear) override;
    // Without a clip rectangle (null) the device keeps the triangles to the viewport.
    void BlitTriangles(const TriangleVertex* vertices, int triangleCount, const Color& color, int drawMode,
                       Image* image, float x, float y, bool linear, const Rect* clip = nullptr);
    // BlitTriangles in batches of at most 100 triangles.
    void BlitTrianglesBatched(const TriangleVertex* vertices, int triangleCount, const Color& color, int drawMode,
                              Image* image, float x, float y, bool linear);
    // One triangle, linear filtering; offsetX moves it right by 1 when set.
    void BlitTriangle(const TriangleVertex* vertices, const Color& color, int drawMode, Image* image, bool offsetX);

    // Makes or refreshes the image's textures; true when they are valid.
    bool GetImageTexture(MemoryImage* image);
    // Null: no texture on stage 0; an image: its first piece.
    void SetTexture(MemoryImage* image);
    // Pushes the matrix, or with concatenate the top of the stack times it.
    void PushTransform(const Matrix3& matrix, bool concatenate);
    void PopTransform();

    // The device steps the texture data uses. Each failure is recorded as CheckD3DResult says.
    // True for a failed result: gD3DErrorText and "Test3D\RuntimeError" get step + ": " + its name.
    bool CheckD3DResult(Platform::HResult result, const char* step);
    [[nodiscard]] std::shared_ptr<Platform::D3DTexture> CreateTexture(int width, int height, int format);
    [[nodiscard]] std::shared_ptr<Platform::D3DPalette> CreateTexturePalette(const std::uint32_t* colours);
    void CopyImageToTexture(const TextureSource& source, Platform::D3DTexture& texture, int x, int y, int width,
                            int height, int format);
    void SetStageTexture(Platform::D3DTexture* texture);
    void DrawVertices(Platform::D3DPrimitiveType type, const Platform::D3DTLVertex* vertices, int count,
                      const char* step);

    // Opens the frame's scene when none is open; false (draw nothing) while minimised or without target.
    bool BeginSceneIfNeeded();
    void SetBlendMode(int drawMode);
    void SetLinearFilter(bool on);

    Platform::WindowHandle HWnd = nullptr;
    int Width = 640; // the display's draw size
    int Height = 480;
    std::shared_ptr<Platform::DisplayDevice> DirectDraw7; // the display's device
    std::shared_ptr<Platform::Surface> DrawSurface7;      // the display's draw surface; the render target
    std::shared_ptr<Platform::Direct3D> Direct3D;
    std::shared_ptr<Platform::D3DDevice> Device;
    Platform::D3DViewport Viewport;
    bool InScene = false;
    // Every image holding textures of this renderer, with its texture data (attached to the image too).
    std::map<MemoryImage*, std::unique_ptr<TextureData>> TextureImages;
    std::vector<Matrix3> TransformStack;
    bool ClearOnBeginScene = false; // the target is cleared to opaque black when a frame's first scene opens

private:
    // Records a failure of draws the device drew after their calls had answered, under the step of the call
    // whose draw failed.
    void CheckBatchedDraws();
    void DrawUntextured(Platform::D3DPrimitiveType type, const Platform::D3DTLVertex* vertices, int count, int drawMode,
                        const char* step);
    // Scene start, the image's textures and the blend mode of a textured draw; null when nothing can be
    // drawn.
    [[nodiscard]] const TextureData* StartTexturedDraw(Image* image, int drawMode);

    DDInterface* mDisplay = nullptr; // set by Init; outlives this renderer
    // A scene was opened since the last present: a scene ended in the middle of the frame (for a surface
    // blit or system-font text) opens again on the frame so far, not on a cleared target.
    bool mFrameOpen = false;
    // The step of each draw of the scene that answered success, in order: a draw the device makes later and
    // that fails is recorded under its own call's step.
    std::vector<const char*> mSceneDrawSteps;
};

// Installs the Direct3D renderer (and the 3-D capability test) as the display's makers.
void InstallDirect3D();

} // namespace Kest
