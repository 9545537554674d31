#pragma once
// The display of the application: it owns the display device and surfaces of the main window, windowed or
// full screen, and what the rest of the framework needs of them: the screen image that the widgets draw
// into each frame, presenting a drawn frame, the pixel format with the per-channel saturating tables of
// the additive kernels, the custom cursor drawn over the picture, and the start of the 3-D renderer.
//
// The display lock (GetLock) is one recursive lock. It is held for a whole start, a whole present and the
// cursor drawing of the cursor thread, and it guards surface creation, the application's image set, the
// renderer's texture set and the shared-image table. The cursor thread reads InRedraw, the drawn cursor
// position and MillisPerRefresh and writes the pending position without the lock: those are atomics.
//
// A windowed primary is the window's client area, so "window-relative" and "screen" cursor coordinates
// coincide. Presenting ends with the device uploading the primary to the window; a cursor the cursor
// thread composed into the primary is shown by PresentPending on the main thread.

#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"
#include "framework/raster/value_types.hpp"
#include "platform/display.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Kest
{

class DDImage;
class DDInterface;

// A width-to-height ratio, always held reduced by the greatest common divisor. Default 1 : 1.
class AspectRatio
{
public:
    AspectRatio() = default;
    AspectRatio(int width, int height) { Set(width, height); }
    // A zero width and height leave the ratio as it was (no divisor exists).
    void Set(int width, int height);
    // With this = a : b and other = c : d: (a * d) / b < c or a < (c * b) / d, in 32-bit integers.
    [[nodiscard]] bool IsNarrowerThan(const AspectRatio& other) const;

    bool operator==(const AspectRatio& other) const = default;

    int Numerator = 1;
    int Denominator = 1;
};

// What the display reads from and writes to its application. The application class derives from it, so
// these are the application's own fields; the defaults are the application's.
class DisplayHost : public MemoryImageHost
{
public:
    ~DisplayHost() override;

    // Called by Init after a 3-D capability test whose result is new.
    virtual void OnNew3DTestResult() {}
    // What the 3-D capability test needs of the application: its settings key (mRegKey), whether a demo is
    // being played back, and the demo pass-throughs of its results (recorded while recording, replaced by
    // the recorded values while playing back; left as they are otherwise).
    [[nodiscard]] virtual std::string GetRegistryKey() const { return {}; }
    [[nodiscard]] virtual bool IsPlayingDemo() const { return false; }
    virtual void DemoPassString(std::string&) {}
    virtual void DemoPassByte(bool&) {}
    // What the 3-D renderer needs of the application: its settings (for "Test3D\RuntimeError"; false when
    // nothing was written) and whether the window's last size change minimised it.
    virtual bool WriteRegistryString(const std::string&, const std::string&) { return false; }
    [[nodiscard]] virtual bool IsMinimizePending() const { return false; }

    // The display's pixel format while it runs; its 3-D switch; its renderer's texture drop.
    [[nodiscard]] const NativeDisplay* GetNativeDisplay() const override;
    [[nodiscard]] bool Is3DAccelerated() const override;
    void DropImageTexture(MemoryImage* image) override;
    bool ReadBackTexture(MemoryImage* image) override;

    int mWidth = 640; // logical size of the application's screen
    int mHeight = 480;
    int mFullscreenBits = 16; // negative: chosen by the video memory
    bool mAutoEnable3D = false;
    bool mIs3DDecided = false;
    int mMinVidMemory = 6; // MB, limits of the 3-D capability test
    int mRecVidMemory = 14;
    bool mWaitForVSync = false;
    bool mNoWindowedVSync = true;
    bool mInSystemDialog = false;
    bool mAllowFlip = true; // full-screen presents flip; else they blit
    bool mEnforceAspect = false;
    AspectRatio mTargetAspect{4, 3};
    bool mWidenDrawBuffer = false;
    Rect mScreenRect;           // written by each start: (0, 0, Width, Height)
    bool mVBlankBroken = false; // set when the monitor frequency is unusable
    // Made when the main window is first created. The application resets it in its own destructor, while
    // its image set still exists (the display's images leave the set as they go).
    std::unique_ptr<DDInterface> mDDInterface;
};

// The 3-D renderer as the display drives it; the Direct3D renderer implements it. Drawing calls come from
// the surface image standing on the 3-D draw surface; the base draws nothing.
class DisplayRenderer
{
public:
    virtual ~DisplayRenderer() = default;
    virtual bool Init(DDInterface* display) = 0;
    virtual void Cleanup() = 0;
    // Text of the last failed 3-D call since the last check; empty while all went well.
    [[nodiscard]] virtual const std::string& GetErrorText() const = 0;
    // Called by the present once it has seen the error text; until then a failure stays recorded, also
    // across an EndOpenScene.
    virtual void ClearErrorText() {}
    // Draws what the renderer still holds back, so that the present sees the failures of the whole frame.
    virtual void SettleDraws() {}
    virtual void EndOpenScene() = 0;
    // The display's present: ends the open scene and with it the frame. Other callers end a scene in the
    // middle of a frame (to draw into the surface themselves), and the frame goes on.
    virtual void EndFrame() { EndOpenScene(); }
    // Clear the target to opaque black at each scene start (the application's renderer flag).
    virtual void SetClearOnBeginScene(bool) {}
    virtual void DropTexture(MemoryImage* image) = 0;
    virtual bool ReadBackTexture(MemoryImage*) { return false; }
    // True while the renderer's transform stack holds a transform (plain blits then go through it).
    [[nodiscard]] virtual bool HasTransforms() const { return false; }

    virtual bool FillPolygon(const Point*, int, const Rect&, const Color&, int, int, int, bool) { return false; }
    virtual void FillRect(const Rect&, const Color&, int) {}
    virtual void DrawLine(double, double, double, double, const Color&, int) {}
    virtual void Blit(Image*, float, float, const Rect&, const Color&, int, bool) {}
    virtual void BlitMirror(Image*, float, float, const Rect&, const Color&, int, bool) {}
    virtual void BlitFloat(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
    virtual void BlitRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float, float) {}
    virtual void BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool, bool) {}
    virtual void BlitMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&, bool,
                            bool)
    {
    }
    virtual void BlitTriangles(Image*, const TriangleVertex*, int, const Rect&, const Color&, int, float, float, bool)
    {
    }
};

// The 3-D capability test as the display runs it.
class DisplayTester
{
public:
    virtual ~DisplayTester() = default;
    // The application whose settings and demo the test uses; set before TestD3D. Not owned.
    virtual void SetHost(DisplayHost*) {}
    virtual void SetVidMemoryLimits(int minMegabytes, int recommendedMegabytes) = 0;
    virtual void TestD3D(Platform::WindowHandle window, Platform::DisplayDevice* device) = 0;
    [[nodiscard]] virtual bool IsFirstTest() const = 0;
    [[nodiscard]] virtual bool HasFailureReason() const = 0;
    [[nodiscard]] virtual bool HasWarning() const = 0;
};

// Makers of the renderer and the tester, installed by the 3-D module at start-up. Without a renderer maker
// a 3-D start fails (result 7); without a tester maker the 3-D test never runs.
using DisplayRendererMaker = std::unique_ptr<DisplayRenderer> (*)();
using DisplayTesterMaker = std::unique_ptr<DisplayTester> (*)();
void SetDisplayRendererMaker(DisplayRendererMaker maker);
void SetDisplayTesterMaker(DisplayTesterMaker maker);

// True when the primary surface's masks are ordered blue below green below red; set with every surface.
extern bool gDisplayRGBOrder;

class DDInterface : public NativeDisplay
{
public:
    // Results of Init.
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_FAIL = 1;            // the clipper could not be created
    static constexpr int RESULT_DD_CREATE_FAIL = 2;  // no display device
    static constexpr int RESULT_SURFACE_FAIL = 3;    // a surface or the back buffer
    static constexpr int RESULT_EXCLUSIVE_FAIL = 4;  // full screen refused
    static constexpr int RESULT_DISPCHANGE_FAIL = 5; // the display mode could not be set
    static constexpr int RESULT_INVALID_COLORDEPTH = 6;
    static constexpr int RESULT_3D_FAIL = 7; // named "RESULT_UNKNOWN"

    explicit DDInterface(DisplayHost* app);
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    // Starts the display for the window; one of the results above. Objects made before a failing step
    // stay until the next Cleanup.
    int Init(Platform::WindowHandle window, bool windowed);
    void Cleanup();
    // Presents the draw buffer (a part of it when a rectangle is given and the picture is not
    // aspect-corrected); false when not started or when the present failed.
    bool Redraw(const Rect* rect = nullptr);
    // Shows on the window what the cursor thread composed into the primary since the last present. Main
    // thread; false when nothing was pending.
    bool PresentPending();
    [[nodiscard]] DDImage* GetScreenImage() { return ScreenImage.get(); }
    // Rebuilds the screen image on SecondarySurface (true) or DrawSurface (false).
    void UseVideoMemoryScreen(bool on);
    // Creates a surface under the lock; refuses (DDERR_INVALIDPIXELFORMAT) a primary of another depth
    // than 16 or 32 bits.
    Platform::HResult CreateSurface(const Platform::SurfaceDesc& desc, std::shared_ptr<Platform::Surface>& out);
    // Every byte of the surface's pixel rows to 0.
    void ClearSurface(Platform::Surface* surface);
    // False when the image was already the cursor image. The cursor is drawn with it from the next
    // present or move on; nothing erases a cursor drawn before.
    bool SetCursorImage(MemoryImage* image);
    // The cursor thread's move; composes straight into the primary unless a present is running.
    void SetCursorPos(int x, int y);
    // Runs the 3-D capability test once per display and sets Is3D from it.
    bool RunD3DTest(Platform::WindowHandle window);
    void AddDDImage(DDImage* image);
    void RemoveDDImage(DDImage* image);
    void DropImageTexture(MemoryImage* image);
    // True for a failed result, with ErrorText = step + ": " + its name.
    bool CheckDXResult(Platform::HResult result, const char* step);
    // A window position into draw-buffer coordinates (when started).
    void WindowToBufferCoords(int* x, int* y) const;
    // 0xRRGGBB in the primary's pixel layout.
    [[nodiscard]] std::uint32_t ColorToSurfacePixel(std::uint32_t rgb) const;
    // Copies a 32-bit picture onto the surface: same size at (x, y), or stretched over the whole surface;
    // width or height 0 take the picture's. False without picture or surface.
    bool CopyBitmapToSurface(Platform::Surface* surface, MemoryImage* bitmap, int x, int y, int width, int height);

    // The cursor drawing; callers hold the lock. screenCoords moves the target rectangle by the client
    // area's position, which is (0, 0) for a primary that is the client area.
    void DrawCursor(Platform::Surface* target, bool screenCoords);
    void EraseCursor(Platform::Surface* target, bool screenCoords);
    void MoveCursor(Platform::Surface* target, bool screenCoords, int x, int y);

    [[nodiscard]] std::recursive_mutex& GetLock() { return mLock; }

    DisplayHost* App = nullptr;                // not owned
    std::unique_ptr<DisplayRenderer> Renderer; // used only while Is3D
    std::unique_ptr<DisplayTester> Tester;     // made by the first RunD3DTest
    bool Is3D = false;
    std::atomic<bool> InRedraw{false};
    std::shared_ptr<Platform::DisplayDevice> DirectDraw;
    std::shared_ptr<Platform::DisplayDevice> DirectDraw7; // the same device; null without the version-7 entry
    std::shared_ptr<Platform::Surface> PrimarySurface;
    std::shared_ptr<Platform::Surface> SecondarySurface; // back buffer, or the windowed video-memory screen
    std::shared_ptr<Platform::Surface> DrawSurface;
    int Width = 0; // draw-buffer size
    int Height = 0;
    AspectRatio DrawAspect;
    int DesktopWidth = 0;
    int DesktopHeight = 0;
    AspectRatio DesktopAspect;
    bool AspectCorrected = false;
    int DisplayWidth = 0; // client area (windowed) or display mode (full screen)
    int DisplayHeight = 0;
    AspectRatio DisplayAspect;
    Rect PresentationRect; // where the draw buffer lands in the display area
    int FullscreenBits = 0;
    std::uint32_t RefreshRate = 60; // Hz, 60..100
    std::atomic<std::uint32_t> MillisPerRefresh{16};
    int ScanLineFailures = 0;
    std::vector<int> RedAddTable; // entry i = min(i, channel maximum), 2^(n+1) - 1 entries
    std::vector<int> GreenAddTable;
    std::vector<int> BlueAddTable;
    bool Initialized = false;
    Platform::WindowHandle HWnd = nullptr;
    bool IsWindowed = false;
    std::unique_ptr<DDImage> ScreenImage;
    std::set<DDImage*> DDImageSet; // every surface image of this display; not owned
    bool ScreenInVideoMemory = false;
    int InitCount = 0;
    int CursorAreaWidth = 128;
    int CursorAreaHeight = 132;
    std::atomic<int> CursorX{0}; // pending position, client coordinates
    std::atomic<int> CursorY{0};
    std::atomic<int> CursorDrawnX{0};
    std::atomic<int> CursorDrawnY{0};
    MemoryImage* CursorImage = nullptr; // not owned; null: no custom cursor
    bool CursorDrawn = false;
    std::shared_ptr<Platform::Surface> OldCursorArea; // the pixels under the drawn cursor
    std::shared_ptr<Platform::Surface> NewCursorArea; // where a cursor is composed before it is shown
    std::unique_ptr<DDImage> OldCursorAreaImage;
    std::unique_ptr<DDImage> NewCursorAreaImage;
    std::string ErrorText;

private:
    Platform::HResult CreatePlainSurface(int width, int height, std::uint32_t caps,
                                         std::shared_ptr<Platform::Surface>& out);
    int StartWindowed();
    int StartFullScreen();
    void ReadPixelFormat(const Platform::SurfaceDesc& desc);
    void BuildAddTables();
    Platform::HResult TearFreeBlit(const Platform::SurfaceRect& dest, const Platform::SurfaceRect& source);
    Rect CursorArea(int x, int y) const;
    // The cursor image drawn with its centred place at (x, y) of the destination, clipped to it.
    void DrawCursorImageAt(DDImage* destination, int x, int y);
    bool SaveUnderCursor(Platform::Surface* target, Rect& onTarget, Rect& inArea, Platform::Surface* area);

    std::recursive_mutex mLock;
};

// The name of a result of Init: "RESULT_OK" ... "RESULT_INVALID_COLORDEPTH", "RESULT_UNKNOWN" for 7 and
// for every other value.
[[nodiscard]] std::string DisplayResultToString(int result);

} // namespace Kest
