#pragma once
// The 3-D capability test the display runs before it switches hardware drawing on. It checks the video
// memory, finds a device and a texture format the renderer can use, then draws four blend tests and a clip
// test into a 100 x 100 off-screen target, reads the pixels back and compares them with the expected
// colours. The verdict is a failure reason (empty: passed), a warning (empty: nothing doubtful) and whether
// this is the first result for this adapter and these memory limits.
//
// A verdict is kept in the application's settings under "Test3D" (Version, MinVidMemory, RecVidMemory,
// DisplayGUID, FailureReason, Warning). A stored pass for the same adapter and limits is taken as it is on
// the next start, without drawing; a stored failure is tested again.
//
// While a demo is played back nothing is tested and no device is made: the results come from the demo.
// Main thread only; every device object lives for one TestD3D call.

#include "framework/display/dd_interface.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/settings.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kest
{

// A captured or generated picture of 32-bit pixels 0xAARRGGBB, row-major from the top row.
class D3DTestImage
{
public:
    D3DTestImage() = default;
    D3DTestImage(int width, int height);
    D3DTestImage(const D3DTestImage& other);
    D3DTestImage& operator=(const D3DTestImage& other);
    virtual ~D3DTestImage();

    // 0 x 0 unless both sides are above 0; the pixels are not initialised to any colour.
    void Create(int width, int height);
    void Clear();
    bool operator==(const D3DTestImage& other) const;

    // Parts of the rectangle outside the picture are left out.
    void FillRect(int x, int y, int width, int height, std::uint32_t value);
    // Column x black (0xFF000000) when x is even, white (0xFFFFFFFF) when odd.
    void FillStripes();
    // Over the width x height region at the top-left corner (cut to the picture): the pixels whose squared
    // RGB distance from expected exceeds 768; uniform tells whether every pixel of the region equals the
    // first in all 32 bits.
    [[nodiscard]] int CountMismatches(std::uint32_t expected, int width, int height, bool& uniform) const;
    // Over the region at (x, y) (cut to the picture): the pixels whose squared RGB distance from the
    // stripe colour of their column within the region (black even, white odd) exceeds 768.
    [[nodiscard]] int CountStripeMismatches(int width, int height, int x, int y) const;
    // Fill the picture from a locked 32- or 16-bit surface: each channel's top mask bit lands on bit 7 of
    // its byte, lower bits stay 0 (a 5-bit red of 0x1F gives 0xF8); alpha 255. Pixels beyond the
    // surface are left as they were.
    void CopyFrom32(const Platform::SurfaceDesc& locked);
    void CopyFrom16(const Platform::SurfaceDesc& locked);

    [[nodiscard]] int GetWidth() const { return mWidth; }
    [[nodiscard]] int GetHeight() const { return mHeight; }
    [[nodiscard]] std::uint32_t* GetBits() { return mBits.data(); }
    [[nodiscard]] const std::uint32_t* GetBits() const { return mBits.data(); }
    // 0 outside the picture.
    [[nodiscard]] std::uint32_t GetPixel(int x, int y) const;

private:
    void CopyFrom(const Platform::SurfaceDesc& locked, int bytesPerPixel);

    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint32_t> mBits;
};

class D3DTester : public DisplayTester
{
public:
    // Every failed step raises it; the test makes its text the failure reason.
    class TestException : public std::exception
    {
    public:
        explicit TestException(std::string text) : mText(std::move(text)) {}
        [[nodiscard]] const char* what() const noexcept override { return mText.c_str(); }

    private:
        std::string mText;
    };

    explicit D3DTester(DisplayHost* host = nullptr);
    ~D3DTester() override;
    D3DTester(const D3DTester&) = delete;
    D3DTester& operator=(const D3DTester&) = delete;

    void SetHost(DisplayHost* host) override { mHost = host; }
    // Megabytes: below the minimum the test fails, below the recommended amount it would only warn.
    void SetVidMemoryLimits(int minMegabytes, int recommendedMegabytes) override;
    // Runs the test on the given device, or on one made for it when device is null. The results stay
    // readable afterwards.
    void TestD3D(Platform::WindowHandle window, Platform::DisplayDevice* device) override;
    [[nodiscard]] bool IsFirstTest() const override { return mFirstTest; }
    [[nodiscard]] bool HasFailureReason() const override { return !mFailureReason.empty(); }
    [[nodiscard]] bool HasWarning() const override { return !mWarning.empty(); }

    [[nodiscard]] const std::string& GetFailureReason() const { return mFailureReason; }
    [[nodiscard]] const std::string& GetWarning() const { return mWarning; }
    [[nodiscard]] const std::string& GetDescription() const { return mDescription; }
    [[nodiscard]] const std::string& GetDriver() const { return mDriver; }
    [[nodiscard]] const std::array<std::uint8_t, 16>& GetAdapterIdentity() const { return mDisplayGUID; }
    // Year of the driver file's last change (UTC calendar), 0 when unknown. Each test sets it afresh;
    // setting it by hand serves IsCardSupported on its own.
    [[nodiscard]] int GetDriverYear() const { return mDriverYear; }
    void SetDriverYear(int year) { mDriverYear = year; }
    // The last render target capture.
    [[nodiscard]] const D3DTestImage& GetCapture() const { return mCapture; }

    // The card lists "vhwb.dat" (refused) and "vhw.dat" (accepted) in the current folder decide; without
    // them a driver from 2002 on, or an nvidia, radeon or "ati " card, is supported.
    [[nodiscard]] bool IsCardSupported(const std::string& description) const;
    // The render target's step after a scene: the surface (locked and unlocked here) into the capture.
    // Only 32 and 16 bits can be read: 24 raises "Can't test 24-bit mode.", other depths "Invalid Color
    // Depth", with the surface unlocked again.
    static void CopyPrimary(Platform::Surface& surface, D3DTestImage& capture);
    // Whether a trimmed, non-empty line of the file occurs in the description, ignoring case. False when
    // the file does not open.
    [[nodiscard]] static bool ListHasMatch(const char* fileName, const std::string& description, bool& opened);

private:
    bool DoTest(Platform::WindowHandle window, Platform::DisplayDevice* device);
    bool RunRenderTests();
    bool ReadCachedResult();
    void WriteCachedResult();
    void ReleaseObjects();
    static void ThrowOnDXError(Platform::HResult result, const char* step);
    void CopyPrimary();
    void DrawImage(const D3DTestImage& picture, int x, int y, std::uint32_t diffuse);
    void DrawTile(const D3DTestImage& picture, int x, int y, int sourceX, int sourceY, int width, int height,
                  std::uint32_t diffuse);
    void UploadTexture32(const D3DTestImage& picture, int x, int y, int width, int height);
    void UploadTexture4444(const D3DTestImage& picture, int x, int y, int width, int height);
    // The two uploads: lock, clear when the part is smaller than asked, copy the rows, unlock.
    void UploadTexture(const D3DTestImage& picture, int x, int y, int width, int height, bool sixteenBit);

    struct BlendTest;
    bool RunBlendTest(const BlendTest& test);
    bool TestAlphaBlend();
    bool TestAdditiveBlend();
    bool TestAlphaAddBlend();
    bool TestAlphaModulatedBlend();
    bool TestClipping();
    void BeginTestScene(const char* sourceBlendStep, Platform::D3DBlend sourceBlend, const char* destBlendStep,
                        Platform::D3DBlend destBlend);
    void ReadDriverYear();
    [[nodiscard]] bool KeyHoldsFailureReason() const;

    DisplayHost* mHost = nullptr;                              // not owned
    Platform::DisplayDevice* mDirectDraw = nullptr;            // the given device, or mOwnedDirectDraw
    std::shared_ptr<Platform::DisplayDevice> mOwnedDirectDraw; // made for the test when none was given
    std::shared_ptr<Platform::Surface> mRenderTarget;
    std::shared_ptr<Platform::D3DTexture> mTexture1;
    std::shared_ptr<Platform::D3DTexture> mTexture2;
    std::shared_ptr<Platform::Direct3D> mDirect3D;
    std::shared_ptr<Platform::D3DDevice> mDevice;
    std::shared_ptr<Platform::SettingsStore> mRegistry; // set while the "Test3D" key is open
    std::array<std::uint8_t, 16> mDisplayGUID{};
    std::string mDriver;
    std::string mDescription;
    D3DTestImage mCapture;
    std::string mFailureReason;
    std::string mWarning;
    std::uint32_t mMinVidMemory = 0; // MB
    std::uint32_t mRecVidMemory = 0; // MB
    bool mUseRegistry = true;
    bool mResultToWrite = false;
    bool mFirstTest = false;
    int mDriverYear = 0;
};

// The adapter as the GL driver names it: identity, driver library path and renderer description. False
// when no GL context can be made.
[[nodiscard]] bool GetD3D8AdapterIdentity(std::array<std::uint8_t, 16>& guid, std::string& driver,
                                          std::string& description);

// The maker the display installs (SetDisplayTesterMaker).
[[nodiscard]] std::unique_ptr<DisplayTester> MakeD3DTester();

} // namespace Kest
