#pragma once
// The cursor thread's work: every 10 ms it moves the display's drawn cursor image to the pointer, so that a
// drawn cursor stays smooth while the main thread is busy. It never calls the window system or GL: it reads
// the pointer position the main thread's event pump keeps, and the display draws into its memory primary
// under the display lock and marks it for the main thread's next present.
//
// While the main loop presents regularly the drawing is left to the next present (only the pending position
// is set); once the loop has not presented for a refresh period + 5 ms, the cursor is drawn at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace Kest
{

class DDInterface;

class CursorFollower
{
public:
    // The pointer in the main window's client coordinates; false when it is not known. Called on the cursor
    // thread.
    using PointerSource = std::function<bool(int& x, int& y)>;

    explicit CursorFollower(DDInterface& display) : mDisplay(display) {}

    // One pass. anythingDrawn: a frame was drawn since the start (the display's drawn position is then the
    // last one); now and nextPresentTime are tick counts. True when the cursor was drawn at once.
    bool Step(int x, int y, bool anythingDrawn, std::uint32_t now, std::uint32_t nextPresentTime);

    [[nodiscard]] int GetLastX() const { return mLastX; }
    [[nodiscard]] int GetLastY() const { return mLastY; }

private:
    DDInterface& mDisplay;
    int mLastX = 0;
    int mLastY = 0;
};

// The thread around a follower. Stop (or the destructor) ends and joins it.
class CursorThread
{
public:
    using PointerSource = CursorFollower::PointerSource;
    struct Inputs
    {
        PointerSource pointer;
        const std::atomic<int>* drawCount = nullptr;
        const std::atomic<std::uint32_t>* nextPresentTime = nullptr;
        const std::atomic<bool>* shutdown = nullptr; // also ends the thread
        std::atomic<bool>* running = nullptr;        // cleared by the thread as it ends
        std::function<std::uint32_t()> now;          // the tick count
        std::uint32_t periodMs = 10;
    };

    CursorThread() = default;
    CursorThread(const CursorThread&) = delete;
    CursorThread& operator=(const CursorThread&) = delete;
    ~CursorThread() { Stop(); }

    // Starts following on a new thread; false when one runs already.
    bool Start(DDInterface& display, Inputs inputs);
    void Stop();
    [[nodiscard]] bool IsRunning() const { return mThread.joinable(); }

private:
    std::thread mThread;
    std::atomic<bool> mStop{false};
};

} // namespace Kest
