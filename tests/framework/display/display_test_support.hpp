#pragma once
// A stand-in application for display tests: it keeps the image set and owns the display, on the null
// display backend with a chosen desktop. Surfaces are read and written through these helpers.

#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "platform/display.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace DisplayTest
{

class Host : public Kest::DisplayHost
{
public:
    Host() { mDDInterface = std::make_unique<Kest::DDInterface>(this); }
    ~Host() override { mDDInterface.reset(); }

    void AddMemoryImage(Kest::MemoryImage* image) override
    {
        std::lock_guard<std::mutex> guard(mImagesLock);
        mImages.insert(image);
    }
    void RemoveMemoryImage(Kest::MemoryImage* image) override
    {
        std::lock_guard<std::mutex> guard(mImagesLock);
        mImages.erase(image);
    }

    [[nodiscard]] Kest::DDInterface& Display() { return *mDDInterface; }

    // Its own lock: images leave the set while the display itself is being destroyed.
    std::mutex mImagesLock;
    std::set<Kest::MemoryImage*> mImages;
};

// Resets the display's process-wide switches around each test.
class DisplayFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Platform::ClearDisplayFaults();
        Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
        Platform::UseNullDisplay(mConfig);
    }
    void TearDown() override
    {
        if (mWindow != nullptr)
            Platform::CloseDisplayWindow(mWindow);
        Platform::ClearDisplayFaults();
        Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
        Platform::UseNullDisplay();
    }

    // A window of the application's logical size, for a windowed start.
    Platform::WindowHandle Window(int width, int height)
    {
        Platform::WindowOptions options;
        options.clientWidth = width;
        options.clientHeight = height;
        options.x = 100;
        options.y = 100;
        mWindow = Platform::OpenDisplayWindow(options);
        return mWindow;
    }

    Platform::NullDisplayConfig mConfig;
    Platform::WindowHandle mWindow = nullptr;
};

inline std::uint32_t ReadPixel(Platform::Surface& surface, int x, int y)
{
    Platform::SurfaceDesc desc;
    if (surface.Lock(nullptr, desc, Platform::DDLOCK_WAIT | Platform::DDLOCK_READONLY) < 0)
        return 0xDEADBEEF;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                static_cast<std::size_t>(bytes));
    surface.Unlock();
    return value;
}

inline void WritePixel(Platform::Surface& surface, int x, int y, std::uint32_t value)
{
    Platform::SurfaceDesc desc;
    ASSERT_GE(surface.Lock(nullptr, desc, Platform::DDLOCK_WAIT), 0);
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes, &value,
                static_cast<std::size_t>(bytes));
    surface.Unlock();
}

// Every pixel set to a value that tells its position apart (within the surface's bits).
inline std::uint32_t PatternAt(int x, int y, int bits)
{
    const auto v = static_cast<std::uint32_t>(y * 509 + x * 7 + 1);
    return bits == 16 ? (v & 0xFFFF) : (v & 0xFFFFFF);
}

inline void FillPattern(Platform::Surface& surface)
{
    Platform::SurfaceDesc desc;
    ASSERT_GE(surface.Lock(nullptr, desc, Platform::DDLOCK_WAIT), 0);
    const int bits = static_cast<int>(desc.pixelFormat.rgbBitCount);
    for (int y = 0; y < desc.height; ++y)
        for (int x = 0; x < desc.width; ++x)
        {
            const std::uint32_t v = PatternAt(x, y, bits);
            std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + x * (bits / 8), &v,
                        static_cast<std::size_t>(bits / 8));
        }
    surface.Unlock();
}

} // namespace DisplayTest
