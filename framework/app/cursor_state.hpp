#pragma once
// The application's cursors: the kind the game asks for (0..12; others are the arrow), a custom image per
// kind (not owned), the built-in hand and drag cursors, a game-supplied system cursor, and the cursor thread
// with the pointer position it follows.
//
// The cursor thread calls neither SDL nor GL: it reads the position the main thread notes after each pump
// (NotePointer, or NotePointerAt in demo playback) and moves the display's drawn cursor in memory; the main thread
// presents it. Everything else runs on the main thread.

#include "framework/app/cursor_follower.hpp"
#include "platform/window.hpp"

#include <array>
#include <atomic>
#include <cstdint>

namespace Kest
{

class DDInterface;
class MemoryImage;

class CursorState
{
public:
    static constexpr int kLastKind = 12;

    // What decides the cursor besides the state itself.
    struct Situation
    {
        Platform::WindowHandle window = nullptr;
        int width = 0; // logical size of the window's picture
        int height = 0;
        bool hidden = false;      // the main window is hidden
        bool mouseIn = false;     // the pointer is over the window
        bool playingDemo = false; // the demo player draws the recorded cursor and wants the mouse still
    };

    CursorState() = default;
    CursorState(const CursorState&) = delete;
    CursorState& operator=(const CursorState&) = delete;
    // Joins the cursor thread and destroys the built-in cursors.
    ~CursorState();

    void SetKind(int kind) { mKind = kind; }
    [[nodiscard]] int GetKind() const { return mKind; }
    // False (and nothing stored) for a kind outside 0..12.
    bool SetImage(int kind, MemoryImage* image);
    [[nodiscard]] MemoryImage* GetImage(int kind) const;
    // Forgets every image (their owner is about to delete them).
    void ClearImages() { mImages.fill(nullptr); }
    void EnableCustomImages(bool enabled) { mCustomImagesEnabled = enabled; }
    [[nodiscard]] bool AreCustomImagesEnabled() const { return mCustomImagesEnabled; }
    // A system cursor (not owned) that stands in for every kind that draws no image; null for none.
    void SetCustomCursor(Platform::CursorHandle cursor) { mCustomCursor = cursor; }
    [[nodiscard]] Platform::CursorHandle GetHandCursor() const { return mHandCursor; }
    [[nodiscard]] Platform::CursorHandle GetDragCursor() const { return mDragCursor; }
    // False while the display draws the cursor image instead.
    [[nodiscard]] bool IsSystemCursorShown() const { return mSystemCursorShown; }

    // The built-in cursors (32 x 32, two colours): a hand with the index finger up, hot spot (11, 4), and
    // an open hand, hot spot (15, 10).
    void CreateBuiltInCursors();
    void DestroyBuiltInCursors();

    // Shows the cursor the state and the situation call for, system or drawn by the display. True when the
    // display's drawn cursor changed, so the next frame must be presented.
    bool Apply(DDInterface& display, const Situation& situation);

    // Starts the thread that follows the pointer on the display's drawn cursor, unless it runs. The counters
    // and the flag belong to the application and outlive the thread.
    void StartThread(DDInterface& display, const std::atomic<int>* drawCount,
                     const std::atomic<std::uint32_t>* nextPresentTime, const std::atomic<bool>* shutdown);
    // Ends and joins the thread.
    void StopThread() { mThread.Stop(); }
    [[nodiscard]] bool IsThreadRunning() const { return mThreadRunning; }
    // Keeps the pointer position in the window's client coordinates for the thread.
    void NotePointer(Platform::WindowHandle window);
    // Keeps a position the thread follows instead of the pointer's (the demo player's replayed one).
    void NotePointerAt(int x, int y);
    // The position the thread follows; false when none is known.
    bool NotedPointer(int& x, int& y) const;

private:
    int mKind = 0;
    std::array<MemoryImage*, kLastKind + 1> mImages{}; // not owned
    bool mCustomImagesEnabled = false;
    Platform::CursorHandle mCustomCursor = nullptr; // not owned
    Platform::CursorHandle mHandCursor = nullptr;
    Platform::CursorHandle mDragCursor = nullptr;
    bool mSystemCursorShown = true;

    CursorThread mThread;
    std::atomic<bool> mThreadRunning{false}; // cleared by the thread as it ends
    // Written by the main thread, read by the cursor thread.
    std::atomic<int> mPointerX{0};
    std::atomic<int> mPointerY{0};
    std::atomic<bool> mPointerKnown{false};
};

} // namespace Kest
