/*
 * Decides whether the machine's 3-D hardware can be used for drawing: it checks video memory, the
 * card against two text lists and the driver's date, then draws test pictures into a small
 * off-screen target and reads the pixels back. TestD3D drives the whole run: DoTest sets up the
 * device objects or returns early, RunRenderTests runs the blend and clipping scenes, and the
 * texts are stored under the application's "Test3D" settings key and passed through the host's
 * demo calls. Each render scene clears the target, uploads a picture through one texture, draws it
 * as pre-transformed quads and compares a captured copy with the expected colour within a
 * tolerance. Direct3D failures become TestException texts, which end up as the failure reason. The
 * device objects live only for one TestD3D call.
 */
#include "framework/display/d3d_tester.hpp"

#include "engine/helpers.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/directx_errors.hpp"
#include "platform/fs.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Kest
{
namespace
{

using Platform::HResult;

// The settings key that is created under the host's key and also the key name passed to every read
// and write of the stored record.
constexpr const char* kTestKey = "Test3D";
// A stored record whose "Version" differs is ignored, so the test runs again.
constexpr std::uint32_t kRecordVersion = 2;
constexpr std::size_t kMaxStoredText = 4096; // bytes of a stored text, terminator included
// Side of the square off-screen render target and of the capture it is copied into.
constexpr int kTargetSize = 100;
// Side of the test textures and of the tiles DrawImage cuts a picture into.
constexpr int kTextureSize = 64;
// Tolerance of DistanceSquared: 768 = 3 × 16², for example a difference of 16 in each of red,
// green and blue still counts as a match.
constexpr int kMaxDistanceSquared = 768;
// Longest list line read in one piece; fgets splits a longer line, and each piece is then matched
// as its own entry.
constexpr int kListLineLength = 4000;

// The texture format of the test pictures: A8R8G8B8 when true, else A4R4G4B4. Written by the test alone.
bool gTest32BitTextures = true;

// Sum of the squared differences of the low three bytes (blue, green, red); the top byte (alpha)
// is ignored, so the opaque capture can be compared with colours written without alpha.
int DistanceSquared(std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += difference * difference;
    }
    return sum;
}

// The channel of a pixel under its mask, moved so that the mask's top bit lands on topBit; bits of a mask
// wider than 8 that would fall into the next channel are dropped.
std::uint32_t MoveChannel(std::uint32_t pixel, std::uint32_t mask, int topBit)
{
    if (mask == 0)
        return 0;
    // Index of the mask's highest set bit, for example 15 for a 16-bit red mask 0xF800.
    const int high = 31 - std::countl_zero(mask);
    const std::uint32_t bits = pixel & mask;
    // With that mask and topBit 23 the bits move left by 8, into 0xF80000; the final AND keeps
    // only the 8 bits ending at topBit.
    const std::uint32_t moved = high > topBit ? bits >> (high - topBit) : bits << (topBit - high);
    return moved & (0xFFu << (topBit - 7));
}

// Text up to the first zero byte, or all bytes when there is none, so a stored value with or
// without its terminator reads the same.
std::string StoredText(const std::vector<std::uint8_t>& data)
{
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

} // namespace

// --- D3DTestImage ----------------------------------------------------------------------------------------

D3DTestImage::D3DTestImage(int width, int height)
{
    // A non-positive size leaves the image empty (0 × 0, no pixels).
    Create(width, height);
}

D3DTestImage::D3DTestImage(const D3DTestImage& other) : mWidth(other.mWidth), mHeight(other.mHeight), mBits(other.mBits)
{
}

D3DTestImage& D3DTestImage::operator=(const D3DTestImage& other)
{
    if (this != &other)
    {
        // Create sets the size and the pixel count (or empties the image for a zero size) before
        // the pixels are copied.
        Create(other.mWidth, other.mHeight);
        mBits = other.mBits;
    }
    return *this;
}

D3DTestImage::~D3DTestImage() = default;

void D3DTestImage::Create(int width, int height)
{
    Clear();
    if (width <= 0 || height <= 0)
        return;
    mWidth = width;
    mHeight = height;
    mBits.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

void D3DTestImage::Clear()
{
    mWidth = 0;
    mHeight = 0;
    mBits.clear();
    // Releases the pixel memory as well, not only the count.
    mBits.shrink_to_fit();
}

bool D3DTestImage::operator==(const D3DTestImage& other) const
{
    return mWidth == other.mWidth && mHeight == other.mHeight && mBits == other.mBits;
}

std::uint32_t D3DTestImage::GetPixel(int x, int y) const
{
    // Outside the image the result is 0, which DistanceSquared treats as black.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    return mBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth) + static_cast<std::size_t>(x)];
}

void D3DTestImage::FillRect(int x, int y, int width, int height, std::uint32_t value)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // The sum is taken in 64 bits so a large x + width cannot overflow before it is clipped to the
    // image.
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, mWidth));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, mHeight));
    for (int row = top; row < bottom; ++row)
    {
        std::uint32_t* line = mBits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(mWidth);
        // max(left, right) keeps the range from running backwards when the rectangle lies left of
        // the image.
        std::fill(line + left, line + std::max(left, right), value);
    }
}

// Even columns opaque black, odd columns opaque white, the pattern CountStripeMismatches checks
// against.
void D3DTestImage::FillStripes()
{
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            mBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth) + static_cast<std::size_t>(x)] =
                (x & 1) == 0 ? 0xFF000000u : 0xFFFFFFFFu;
}

// Counts pixels of the top-left width × height area (clipped to the image) that are further than
// the tolerance from expected; uniform is cleared when any pixel of that area differs exactly from
// pixel (0, 0).
int D3DTestImage::CountMismatches(std::uint32_t expected, int width, int height, bool& uniform) const
{
    uniform = true;
    const int w = std::min(width, mWidth);
    const int h = std::min(height, mHeight);
    int mismatches = 0;
    const std::uint32_t first = GetPixel(0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t pixel = GetPixel(x, y);
            if (DistanceSquared(pixel, expected) > kMaxDistanceSquared)
                ++mismatches;
            if (pixel != first)
                uniform = false;
        }
    return mismatches;
}

// The stripe phase starts at x: column x is expected black, x + 1 white, and so on; only the part
// of the area inside the image is checked.
int D3DTestImage::CountStripeMismatches(int width, int height, int x, int y) const
{
    int mismatches = 0;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, mWidth));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, mHeight));
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
        {
            const std::uint32_t stripe = ((column - x) & 1) == 0 ? 0xFF000000u : 0xFFFFFFFFu;
            if (DistanceSquared(GetPixel(column, row), stripe) > kMaxDistanceSquared)
                ++mismatches;
        }
    return mismatches;
}

void D3DTestImage::CopyFrom32(const Platform::SurfaceDesc& locked)
{
    CopyFrom(locked, 4);
}

void D3DTestImage::CopyFrom16(const Platform::SurfaceDesc& locked)
{
    CopyFrom(locked, 2);
}

// Turns a locked 32- or 16-bit surface into opaque 0xFFRRGGBB pixels using the surface's own
// channel masks; only the part covered by both image and surface is copied, row by row at the
// surface's pitch, and nothing happens without surface memory.
void D3DTestImage::CopyFrom(const Platform::SurfaceDesc& locked, int bytesPerPixel)
{
    if (locked.surface == nullptr)
        return;
    const Platform::PixelFormat& format = locked.pixelFormat;
    const int width = std::min(mWidth, locked.width);
    const int height = std::min(mHeight, locked.height);
    const auto* base = static_cast<const std::uint8_t*>(locked.surface);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * locked.pitch;
        std::uint32_t* out = mBits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth);
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t pixel = 0;
            if (bytesPerPixel == 4)
                std::memcpy(&pixel, row + x * 4, 4);
            else
            {
                std::uint16_t half = 0;
                std::memcpy(&half, row + x * 2, 2);
                pixel = half;
            }
            // Red is moved to end at bit 23, green at 15 and blue at 7; the alpha byte is always
            // forced to 0xFF.
            out[x] = 0xFF000000u | MoveChannel(pixel, format.redMask, 23) | MoveChannel(pixel, format.greenMask, 15) |
                     MoveChannel(pixel, format.blueMask, 7);
        }
    }
}

// --- D3DTester -------------------------------------------------------------------------------------------

struct D3DTester::BlendTest
{
    // Step texts become part of the failure text when setting the blend factor fails.
    const char* sourceBlendStep;
    Platform::D3DBlend sourceBlend;
    const char* destBlendStep;
    Platform::D3DBlend destBlend;
    bool modulateAlpha; // the extra state: stage 0 alpha = texture alpha times diffuse alpha
    // Drawn first with an opaque white diffuse colour over the cleared black target.
    std::uint32_t firstColor;
    // Drawn second, on top of the first, with secondDiffuse as the vertex colour.
    std::uint32_t secondColor;
    std::uint32_t secondDiffuse;
    // Colour every pixel of the top-left 10 × 10 area must be near (within kMaxDistanceSquared).
    std::uint32_t expected;
    // Set as the failure reason when any pixel of that area misses expected.
    const char* failureText;
    // Set as the warning when the area matched but was not exactly one colour.
    const char* warningText;
};

namespace
{

// Texts naming the render state and value being set; ThrowOnDXError puts them into the failure
// text.
constexpr const char* kSrcAlphaStep = "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA";
constexpr const char* kSrcOneStep = "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE";
constexpr const char* kDestInvSrcAlphaStep = "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA";
constexpr const char* kDestOneStep = "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE";

} // namespace

// Without a host (as MakeD3DTester makes it) there is no demo exchange and no stored record,
// because DoTest needs the host for the settings key.
D3DTester::D3DTester(DisplayHost* host) : mHost(host) {}

D3DTester::~D3DTester()
{
    ReleaseObjects();
}

// Megabytes; DoTest compares them with the available video memory and ReadCachedResult with the
// stored values, so changing either limit makes the test run again.
void D3DTester::SetVidMemoryLimits(int minMegabytes, int recommendedMegabytes)
{
    mMinVidMemory = static_cast<std::uint32_t>(minMegabytes);
    mRecVidMemory = static_cast<std::uint32_t>(recommendedMegabytes);
}

void D3DTester::TestD3D(Platform::WindowHandle window, Platform::DisplayDevice* device)
{
    // A played-back demo carries the results of the recording machine; testing this one would change them.
    if (mHost == nullptr || !mHost->IsPlayingDemo())
    {
        // Set again by DoTest once it is past the stored-record check and a fresh test runs.
        mResultToWrite = false;
        // DoTest is false both for a failure and for a stored pass, which skips the render tests;
        // their own result is kept only in the texts.
        if (DoTest(window, device))
            RunRenderTests();
        else if (mUseRegistry && !mResultToWrite)
        {
            // Reached when DoTest stopped before deciding to write, for example on too little
            // memory or a stored pass: the record is written anyway, and it counts as a first test
            // only when the key held no failure reason yet.
            mFirstTest = !KeyHoldsFailureReason();
            mResultToWrite = true;
        }
        if (mResultToWrite)
            WriteCachedResult();
        // The device objects and the settings store live only for this call.
        ReleaseObjects();
    }
    if (mHost != nullptr)
    {
        // The texts and the first-test flag go through the host's demo calls whether or not a test
        // ran here, so a recording and its playback see the same results.
        mHost->DemoPassString(mFailureReason);
        mHost->DemoPassString(mWarning);
        bool firstTest = mFirstTest;
        mHost->DemoPassByte(firstTest);
        mFirstTest = firstTest;
    }
}

bool D3DTester::DoTest(Platform::WindowHandle window, Platform::DisplayDevice* device)
{
    using namespace Platform;
    // Drops objects of an earlier run so each test starts from nothing.
    ReleaseObjects();
    mDriverYear = 0;
    if (mUseRegistry && mHost != nullptr)
    {
        // The store is kept only when the "Test3D" key can be created; without it the stored
        // record is neither read nor written.
        std::shared_ptr<SettingsStore> store = SettingsStore::Shared(RemoveTrailingBackslash(mHost->GetRegistryKey()));
        if (store && store->CreateKey(kTestKey))
            mRegistry = std::move(store);
    }

    try
    {
        // A given device is used but not owned; otherwise one is created and owned until
        // ReleaseObjects.
        if (device != nullptr)
            mDirectDraw = device;
        else
        {
            if (!HasDisplayEntryPoint("DirectDrawCreateEx"))
            {
                mFailureReason = "No DirectDrawCreateEx";
                return false;
            }
            ThrowOnDXError(CreateDisplayDevice(mOwnedDirectDraw), "DirectDrawCreateEx");
            mDirectDraw = mOwnedDirectDraw.get();
        }

        // The adapter identity from the other graphics path is preferred; the display device's
        // identifier is the fallback, and its failure ends the test.
        if (!GetD3D8AdapterIdentity(mDisplayGUID, mDriver, mDescription))
        {
            DeviceIdentifier identifier;
            ThrowOnDXError(mDirectDraw->GetDeviceIdentifier(identifier), "GetDeviceIdentifier");
            mDisplayGUID = identifier.guid;
            mDriver = identifier.driver;
            mDescription = identifier.description;
        }

        // Unsigned 32-bit on purpose: the sum is what the memory limits were chosen against.
        const DesktopInfo desktop = GetDesktopInfo();
        std::uint32_t total = 0;
        std::uint32_t freeBytes = 0;
        const HResult memoryResult = mDirectDraw->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &freeBytes);
        if (memoryResult >= 0)
        {
            // Desktop bytes plus total video memory, in whole megabytes; for example a 32-bit 1024
            // × 768 desktop (3 MiB) and 61 MiB total give 64.
            const std::uint32_t available =
                (static_cast<std::uint32_t>(desktop.bitsPerPixel) / 8 * static_cast<std::uint32_t>(desktop.width) *
                     static_cast<std::uint32_t>(desktop.height) +
                 total) >>
                20;
            // The memory check runs before the stored record is read, so a lack of memory fails on
            // every run.
            if (available < mMinVidMemory)
            {
                mFailureReason = "Not enough video memory.";
                return false;
            }
            if (available < mRecVidMemory)
                mWarning = "Low video memory.";
        }
        else
            mWarning = FormatString("GetAvailableVidMem failed: %s", GetDirectXErrorName(memoryResult).c_str());

        if (mUseRegistry)
        {
            // True only for a matching record with no failure reason: the stored pass stands and
            // nothing is tested. A stored failure returns false here and is tested again.
            if (ReadCachedResult())
                return false;
            mResultToWrite = true;
        }

        // A fresh test starts without texts; the card check and the render tests set them anew.
        mFailureReason.clear();
        mWarning.clear();

        ReadDriverYear();
        // An unsupported card only warns; it does not fail the test.
        if (!IsCardSupported(mDescription))
            mWarning = FormatString("Unsupported video card: %s", mDescription.c_str());

        ThrowOnDXError(Direct3D::Create(mDirectDraw, mDirect3D), "QueryInterface IID_IDirect3D7");
        ThrowOnDXError(mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");

        SurfaceDesc targetDesc;
        targetDesc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        targetDesc.width = kTargetSize;
        targetDesc.height = kTargetSize;
        targetDesc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        // The 100 × 100 off-screen surface the test device draws into and CopyPrimary reads back.
        ThrowOnDXError(mDirectDraw->CreateSurface(targetDesc, mRenderTarget), "CreateSurface (Primary)");
        mCapture.Create(kTargetSize, kTargetSize);

        ThrowOnDXError(mDirect3D->CreateDevice(mRenderTarget, mDevice), "CreateDevice");

        std::vector<D3DPixelFormat> formats;
        ThrowOnDXError(mDevice->EnumTextureFormats(formats), "EnumTextureFormats");
        int offered = 0;
        // Each offered format adds its code bit, so the checks below can ask for a format with one
        // test.
        for (const D3DPixelFormat& format : formats)
            offered |= TextureFormatCode(format);
        // 32-bit textures are preferred; 16-bit 4444 is the fallback with a warning, and neither
        // ends the test with a failure.
        if ((offered & kTextureFormatA8R8G8B8) != 0)
            gTest32BitTextures = true;
        else
        {
            mWarning = "A8R8G8B8 texture format not supported.";
            if ((offered & kTextureFormatA4R4G4B4) == 0)
            {
                mFailureReason = "A4R4G4B4 and A8R8G8B8 texture formats not supported.";
                return false;
            }
            gTest32BitTextures = false;
        }

        // The texture format matching the choice above, with alpha, so the blend tests can use
        // per-texel alpha.
        D3DPixelFormat textureFormat;
        textureFormat.flags = DDPF_RGB | DDPF_ALPHAPIXELS;
        if (gTest32BitTextures)
        {
            textureFormat.rgbBitCount = 32;
            textureFormat.alphaMask = 0xFF000000;
            textureFormat.redMask = 0x00FF0000;
            textureFormat.greenMask = 0x0000FF00;
            textureFormat.blueMask = 0x000000FF;
        }
        else
        {
            textureFormat.rgbBitCount = 16;
            textureFormat.alphaMask = 0xF000;
            textureFormat.redMask = 0x0F00;
            textureFormat.greenMask = 0x00F0;
            textureFormat.blueMask = 0x000F;
        }
        ThrowOnDXError(mDevice->CreateTexture(kTextureSize, kTextureSize, textureFormat, mTexture1),
                       "CreateSurface (TextureSurface1)");
        ThrowOnDXError(mDevice->CreateTexture(kTextureSize, kTextureSize, textureFormat, mTexture2),
                       "CreateSurface (TextureSurfacd2)");
        return true;
    }
    catch (const TestException& exception)
    {
        mFailureReason = exception.what();
        return false;
    }
}

void D3DTester::ReadDriverYear()
{
    // A bare file name would be looked up in the Windows system folder; there is none here, so only a
    // driver given with its folder has a year.
    if (mDriver.find_first_of("/\\") == std::string::npos)
        return;
    // Opening only confirms the file exists before its time is read.
    std::FILE* file = Platform::OpenFile(mDriver, "rb");
    if (file == nullptr)
        return;
    std::fclose(file);
    const std::int64_t seconds = GetFileModTime(mDriver);
    if (seconds <= 0)
        return;
    // The modification time is taken as seconds since the Unix epoch and turned into a UTC
    // calendar date; only a valid date sets the year.
    const std::chrono::sys_seconds time{std::chrono::seconds{seconds}};
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
    if (date.ok())
        mDriverYear = static_cast<int>(date.year());
}

bool D3DTester::RunRenderTests()
{
    // Stops at the first failing blend test, which has set the failure reason; the clipping test
    // only ever adds a warning.
    return TestAlphaBlend() && TestAdditiveBlend() && TestAlphaAddBlend() && TestAlphaModulatedBlend() &&
           TestClipping();
}

bool D3DTester::ReadCachedResult()
{
    // Stays true unless a whole record is read, so a partial or stale record counts as a first
    // test.
    mFirstTest = true;
    if (!mRegistry)
        return false;
    std::uint32_t dword = 0;
    if (!mRegistry->ReadDword(kTestKey, "Version", dword) || dword != kRecordVersion)
        return false;
    if (!mRegistry->ReadDword(kTestKey, "MinVidMemory", dword) || dword != mMinVidMemory)
        return false;
    if (!mRegistry->ReadDword(kTestKey, "RecVidMemory", dword) || dword != mRecVidMemory)
        return false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // The record belongs to one adapter: a different GUID, or one of another length, makes the
    // test run again.
    if (!mRegistry->ReadValue(kTestKey, "DisplayGUID", type, data) || data.size() != mDisplayGUID.size() ||
        !std::equal(data.begin(), data.end(), mDisplayGUID.begin()))
        return false;
    // Texts longer than kMaxStoredText reject the whole record.
    if (!mRegistry->ReadValue(kTestKey, "FailureReason", type, data) || data.size() > kMaxStoredText)
        return false;
    mFailureReason = StoredText(data);
    if (!mRegistry->ReadValue(kTestKey, "Warning", type, data) || data.size() > kMaxStoredText)
        return false;
    mWarning = StoredText(data);
    // A fully read record, whether it holds a pass or a failure, makes this run not a first test.
    mFirstTest = false;
    return mFailureReason.empty();
}

void D3DTester::WriteCachedResult()
{
    using Platform::kSettingBinary;
    using Platform::kSettingString;
    if (!mRegistry)
        return;
    mRegistry->WriteDword(kTestKey, "Version", kRecordVersion);
    mRegistry->WriteDword(kTestKey, "MinVidMemory", mMinVidMemory);
    mRegistry->WriteDword(kTestKey, "RecVidMemory", mRecVidMemory);
    mRegistry->WriteValue(kTestKey, "DisplayGUID", kSettingBinary, mDisplayGUID.data(), mDisplayGUID.size());
    // The texts keep their terminating zero, as readers of this record expect.
    mRegistry->WriteValue(kTestKey, "FailureReason", kSettingString, mFailureReason.c_str(), mFailureReason.size() + 1);
    mRegistry->WriteValue(kTestKey, "Warning", kSettingString, mWarning.c_str(), mWarning.size() + 1);
}

bool D3DTester::KeyHoldsFailureReason() const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // True when the value exists at all, even as an empty text.
    return mRegistry && mRegistry->ReadValue(kTestKey, "FailureReason", type, data);
}

void D3DTester::ReleaseObjects()
{
    // Textures and device go before Direct3D and the render target, and those before the display
    // device that made them; the borrowed pointer is cleared before the owned device is released.
    mTexture1.reset();
    mTexture2.reset();
    mDevice.reset();
    mDirect3D.reset();
    mRenderTarget.reset();
    mDirectDraw = nullptr;
    mOwnedDirectDraw.reset();
    mRegistry.reset();
}

// Any negative result throws, with text such as "DXError - Clear: " followed by the result's name;
// BeginScene passes an empty step, giving "DXError - : " and the name.
void D3DTester::ThrowOnDXError(Platform::HResult result, const char* step)
{
    if (result < 0)
        throw TestException("DXError - " + std::string(step) + ": " + GetDirectXErrorName(result));
}

void D3DTester::CopyPrimary()
{
    CopyPrimary(*mRenderTarget, mCapture);
}

void D3DTester::CopyPrimary(Platform::Surface& surface, D3DTestImage& capture)
{
    Platform::SurfaceDesc desc;
    // A failed lock throws before anything needs unlocking; every other way out unlocks first.
    ThrowOnDXError(surface.Lock(nullptr, desc, Platform::DDLOCK_WAIT), "CopyPrimary Lock");
    switch (desc.pixelFormat.rgbBitCount)
    {
    case 32:
        capture.CopyFrom32(desc);
        break;
    case 16:
        capture.CopyFrom16(desc);
        break;
    case 24:
        surface.Unlock();
        throw TestException("Can't test 24-bit mode.");
    default:
        surface.Unlock();
        throw TestException("Invalid Color Depth");
    }
    surface.Unlock();
}

void D3DTester::DrawImage(const D3DTestImage& picture, int x, int y, std::uint32_t diffuse)
{
    // Cuts the picture into 64 × 64 tiles, each uploaded into the same texture and drawn at its
    // place; a 64 × 64 picture is one tile.
    for (int row = 0; row < picture.GetHeight(); row += kTextureSize)
        for (int column = 0; column < picture.GetWidth(); column += kTextureSize)
            DrawTile(picture, x + column, y + row, column, row, kTextureSize, kTextureSize, diffuse);
}

void D3DTester::DrawTile(const D3DTestImage& picture, int x, int y, int sourceX, int sourceY, int width, int height,
                         std::uint32_t diffuse)
{
    using namespace Platform;
    if (gTest32BitTextures)
        UploadTexture32(picture, sourceX, sourceY, width, height);
    else
        UploadTexture4444(picture, sourceX, sourceY, width, height);

    // Pixel centres lie on integer coordinates: the -0.5 puts texel edges on pixel edges.
    const float x0 = static_cast<float>(x) - 0.5f;
    const float y0 = static_cast<float>(y) - 0.5f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float u = w / kTextureSize;
    const float v = h / kTextureSize;
    // Strip order top-left, bottom-left, top-right, bottom-right gives two triangles covering the
    // tile.
    const D3DTLVertex vertices[4] = {
        {x0, y0, 0.0f, 1.0f, diffuse, 0, 0.0f, 0.0f},
        {x0, y0 + h, 0.0f, 1.0f, diffuse, 0, 0.0f, v},
        {x0 + w, y0, 0.0f, 1.0f, diffuse, 0, u, 0.0f},
        {x0 + w, y0 + h, 0.0f, 1.0f, diffuse, 0, u, v},
    };
    ThrowOnDXError(mDevice->SetTexture(0, mTexture1.get()), "SetTexture theTexture");
    ThrowOnDXError(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, vertices, 4, D3DDP_WAIT),
                   "DrawPrimitive");
    // The texture is unset after each draw so the next upload can lock it.
    ThrowOnDXError(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
}

void D3DTester::UploadTexture32(const D3DTestImage& picture, int x, int y, int width, int height)
{
    UploadTexture(picture, x, y, width, height, false);
}

void D3DTester::UploadTexture4444(const D3DTestImage& picture, int x, int y, int width, int height)
{
    UploadTexture(picture, x, y, width, height, true);
}

void D3DTester::UploadTexture(const D3DTestImage& picture, int x, int y, int width, int height, bool sixteenBit)
{
    Platform::SurfaceDesc desc;
    ThrowOnDXError(mTexture1->Lock(desc, Platform::DDLOCK_WAIT | Platform::DDLOCK_WRITEONLY), "Lock Texture");
    // At the picture's right or bottom edge fewer texels than the tile size are copied.
    const int copyWidth = std::min(width, picture.GetWidth() - x);
    const int copyHeight = std::min(height, picture.GetHeight() - y);
    auto* texels = static_cast<std::uint8_t*>(desc.surface);
    // For such a partial tile the whole texture is zeroed first, so the uncovered texels are
    // transparent black.
    if (copyWidth < width || copyHeight < height)
        std::memset(texels, 0, static_cast<std::size_t>(desc.pitch) * static_cast<std::size_t>(desc.height));
    // Never writes past the texture's width or height; with nothing to copy no row is written.
    const int columns = std::min(copyWidth, desc.width);
    for (int row = 0; row < std::min(copyHeight, desc.height) && columns > 0; ++row)
    {
        const std::uint32_t* source = picture.GetBits() +
                                      static_cast<std::size_t>(y + row) * static_cast<std::size_t>(picture.GetWidth()) +
                                      static_cast<std::size_t>(x);
        std::uint8_t* line = texels + static_cast<std::ptrdiff_t>(row) * desc.pitch;
        if (!sixteenBit)
        {
            // 32-bit texels take the picture's 0xAARRGGBB pixels as they are.
            std::memcpy(line, source, static_cast<std::size_t>(columns) * 4);
            continue;
        }
        for (int column = 0; column < columns; ++column)
        {
            // 16-bit texels are converted one by one to the 4444 format.
            const std::uint16_t texel = ToA4R4G4B4(source[column]);
            std::memcpy(line + column * 2, &texel, 2);
        }
    }
    ThrowOnDXError(mTexture1->Unlock(), "Texture Unlock");
}

void D3DTester::BeginTestScene(const char* sourceBlendStep, Platform::D3DBlend sourceBlend, const char* destBlendStep,
                               Platform::D3DBlend destBlend)
{
    using namespace Platform;
    // Every scene clears the target to opaque black, so each test starts from the same colour.
    ThrowOnDXError(mDevice->BeginScene(), "");
    ThrowOnDXError(mDevice->Clear(D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0), "Clear");
    ThrowOnDXError(mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                   "D3DRENDERSTATE_ALPHABLENDENABLE, TRUE");
    ThrowOnDXError(mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, sourceBlend), sourceBlendStep);
    ThrowOnDXError(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend), destBlendStep);
    // Culling is off so the strip's winding cannot drop a triangle.
    ThrowOnDXError(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE),
                   "D3DRENDERSTATE_CULLMODE, D3DCULL_NONE");
}

bool D3DTester::RunBlendTest(const BlendTest& test)
{
    try
    {
        BeginTestScene(test.sourceBlendStep, test.sourceBlend, test.destBlendStep, test.destBlend);
        // Makes the stage-0 alpha depend on the diffuse alpha, so a half-transparent vertex colour
        // blends an opaque texture.
        if (test.modulateAlpha)
            ThrowOnDXError(mDevice->SetTextureStageState(0, Platform::D3DTSS_ALPHAOP, Platform::D3DTOP_MODULATE),
                           "D3DTSS_ALPHAOP, D3DTOP_MODULATE");
        D3DTestImage picture(kTextureSize, kTextureSize);
        picture.FillRect(0, 0, kTextureSize, kTextureSize, test.firstColor);
        DrawImage(picture, 0, 0, 0xFFFFFFFF);
        picture.FillRect(0, 0, kTextureSize, kTextureSize, test.secondColor);
        DrawImage(picture, 0, 0, test.secondDiffuse);
        // The scene ends before the capture, so the copy holds the finished drawing.
        mDevice->EndScene();
        CopyPrimary();
    }
    catch (const TestException& exception)
    {
        // The failure reason is the exception's text; no comparison is made.
        mDevice->EndScene(); // its result does not matter: the scene may already be over
        mFailureReason = exception.what();
        return false;
    }
    bool uniform = true;
    // Alpha blend example: opaque blue, then red with alpha 0x80 (about half) gives red 0x80 and
    // blue 0x7F, within tolerance of 0x7F007F.
    if (mCapture.CountMismatches(test.expected, 10, 10, uniform) > 0)
    {
        mFailureReason = test.failureText;
        return false;
    }
    if (!uniform)
        mWarning = test.warningText;
    return true;
}

bool D3DTester::TestAlphaBlend()
{
    using namespace Platform;
    return RunBlendTest({kSrcAlphaStep, D3DBLEND_SRCALPHA, kDestInvSrcAlphaStep, D3DBLEND_INVSRCALPHA, false,
                         0xFF0000FF, 0x80FF0000, 0xFFFFFFFF, 0x7F007F, "Alpha blend Not Supported",
                         "Alpha blend test not uniform."});
}

bool D3DTester::TestAdditiveBlend()
{
    using namespace Platform;
    // Additive: 0x40 plus 0x40 gives 0x80 in each channel.
    return RunBlendTest({kSrcOneStep, D3DBLEND_ONE, kDestOneStep, D3DBLEND_ONE, false, 0xFF404040, 0xFF404040,
                         0xFFFFFFFF, 0x808080, "Additive blend not supported.", "Additive blend test not uniform."});
}

bool D3DTester::TestAlphaAddBlend()
{
    using namespace Platform;
    // Source alpha and one: 0x40 plus 0x80 × 0x80 / 255 (about 0x40) gives about 0x80.
    return RunBlendTest({kSrcAlphaStep, D3DBLEND_SRCALPHA, kDestOneStep, D3DBLEND_ONE, false, 0xFF404040, 0x80808080,
                         0xFFFFFFFF, 0x808080, "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform."});
}

bool D3DTester::TestAlphaModulatedBlend()
{
    using namespace Platform;
    // Same colours as the alpha test, but the half alpha comes only from the diffuse colour
    // through the modulated stage alpha, so the result must again be 0x7F007F.
    return RunBlendTest({kSrcAlphaStep, D3DBLEND_SRCALPHA, kDestInvSrcAlphaStep, D3DBLEND_INVSRCALPHA, true, 0xFF0000FF,
                         0xFFFF0000, 0x80FFFFFF, 0x7F007F, "AlphaModulated blend not supported.",
                         "AlphaModulated blend test not uniform."});
}

bool D3DTester::TestClipping()
{
    using namespace Platform;
    try
    {
        BeginTestScene(kSrcAlphaStep, D3DBLEND_SRCALPHA, kDestInvSrcAlphaStep, D3DBLEND_INVSRCALPHA);
        D3DTestImage picture(kTextureSize, kTextureSize);
        picture.FillStripes();
        // Drawn two pixels up and left, so the quad hangs off the target's top-left corner and the
        // device must clip it.
        DrawImage(picture, -2, -2, 0xFFFFFFFF);
        mDevice->EndScene();
        CopyPrimary();
    }
    catch (const TestException& exception)
    {
        mDevice->EndScene();
        mFailureReason = exception.what();
        return false;
    }
    // Screen column c shows picture column c + 2, of the same parity, so the stripes still start
    // black at column 0; 62 = 64 − 2 columns and rows remain visible. A mismatch only warns.
    if (mCapture.CountStripeMismatches(62, 62, 0, 0) > 0)
        mWarning = "Clip problem detected.";
    return true;
}

// --- Free functions --------------------------------------------------------------------------------------

bool D3DTester::ListHasMatch(const char* fileName, const std::string& description, bool& opened)
{
    // opened tells the caller whether the list exists, which decides whether its answer counts.
    std::FILE* file = Platform::OpenFile(fileName, "r");
    opened = file != nullptr;
    if (file == nullptr)
        return false;
    bool found = false;
    char line[kListLineLength + 1];
    while (!found && std::fgets(line, sizeof(line), file) != nullptr)
    {
        const std::string entry = TrimString(line);
        // An entry matches when it is found, ignoring case, anywhere inside the description; blank
        // lines never match.
        found = !entry.empty() && StrFindNoCase(description.c_str(), entry.c_str()) >= 0;
    }
    std::fclose(file);
    return found;
}

bool D3DTester::IsCardSupported(const std::string& description) const
{
    bool opened = false;
    // A match in the first list rejects the card whatever else holds.
    if (ListHasMatch("vhwb.dat", description, opened))
        return false;
    const bool accepted = ListHasMatch("vhw.dat", description, opened);
    // When the second list exists it alone decides; the first call's opened value is overwritten
    // here.
    if (opened)
        return accepted;
    // Without that list the card passes when its driver dates from 2002 or later, or its
    // description holds one of three names.
    return mDriverYear >= 2002 || StrFindNoCase(description.c_str(), "nvidia") >= 0 ||
           StrFindNoCase(description.c_str(), "radeon") >= 0 || StrFindNoCase(description.c_str(), "ati ") >= 0;
}

bool GetD3D8AdapterIdentity(std::array<std::uint8_t, 16>& guid, std::string& driver, std::string& description)
{
    Platform::DeviceIdentifier identifier;
    // False leaves the outputs untouched; DoTest then asks the display device.
    if (!Platform::GetGLAdapterIdentity(identifier))
        return false;
    guid = identifier.guid;
    driver = identifier.driver;
    description = identifier.description;
    return true;
}

std::unique_ptr<DisplayTester> MakeD3DTester()
{
    // The tester made here has no host.
    return std::make_unique<D3DTester>();
}

} // namespace Kest
