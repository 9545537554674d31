#pragma once
// Widgets under real input: a started test application on the null display whose scripted event source
// feeds mouse events through the same translation the SDL layer uses (events to Windows messages) and the
// application's window procedure (messages to the widget manager). Also a memory canvas to draw widgets
// into and read pixels back, and a recorder for the listener calls.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "tests/framework/app/app_test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace WidgetTest
{

// Every listener call as text: "down 7 2" (id, clicks), "clicked 7", "held 7", "enter 7", "leave 7",
// "move 7 3 4", "scroll 4 12.5", "item 5 2 1" (list, line, clicks), "highlight 5 -1 0", "closed 5".
class Recorder : public Kest::ButtonListener, public Kest::ScrollListener, public Kest::ListListener
{
public:
    void OnButtonDownClicks(int id, int clickCount) override { Add("down", id, clickCount); }
    void OnButtonClicked(int id) override { Add("clicked", id); }
    void OnButtonHeld(int id) override { Add("held", id); }
    void OnButtonHoverEnter(int id) override { Add("enter", id); }
    void OnButtonHoverLeave(int id) override { Add("leave", id); }
    void OnButtonHoverMove(int id, int x, int y) override { Add("move", id, x, y); }
    void OnScrollPositionChanged(int id, double value) override
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        calls.push_back("scroll " + std::to_string(id) + " " + text);
    }
    void OnListItemClicked(int listId, int line, int clickCode) override { Add("item", listId, line, clickCode); }
    void OnListClosed(int listId) override { Add("closed", listId); }
    void OnListHighlightChanged(int listId, int oldLine, int newLine) override
    {
        Add("highlight", listId, oldLine, newLine);
    }

    // The calls so far, and a fresh start.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;

private:
    void Add(const char* what, int a) { calls.push_back(std::string(what) + " " + std::to_string(a)); }
    void Add(const char* what, int a, int b)
    {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void Add(const char* what, int a, int b, int c)
    {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c));
    }
};

class InputTest : public AppTest::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AppTest::TestApp& app = StartedApp();
        app.animate = false;
        app.ConnectWidgetManager(); // the test application replaced the manager
        manager = app.GetWidgetManager();
        // The window has the focus, as a window the user clicks in does: a click needs an active application.
        mSource->PushWindowEvent(Window(), Platform::InputKind::kFocusGained);
        Drain();
    }

    [[nodiscard]] Platform::WindowHandle Window() const { return mApp->GetMainWindow(); }

    void MoveTo(int px, int py)
    {
        mSource->PushMouseMove(Window(), px, py);
        Drain();
    }
    void Press(int px, int py, int clicks = 1, Platform::MouseButton button = Platform::MouseButton::kLeft)
    {
        mSource->PushMouseButton(Window(), button, true, px, py, clicks);
        Drain();
    }
    void Release(int px, int py, Platform::MouseButton button = Platform::MouseButton::kLeft)
    {
        mSource->PushMouseButton(Window(), button, false, px, py);
        Drain();
    }
    void Click(int px, int py)
    {
        MoveTo(px, py);
        Press(px, py);
        Release(px, py);
    }
    // Wheel notches, positive away from the user.
    void Wheel(int notches)
    {
        Platform::InputEvent event;
        event.kind = Platform::InputKind::kMouseWheel;
        event.window = Window();
        event.wheel = notches;
        mSource->Push(event);
        Drain();
    }
    // Update passes of the widget tree, as the loop runs them.
    void Updates(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->UpdateFrame();
    }

    Kest::WidgetManager* manager = nullptr;
};

// A memory image filled with one colour, and a context on it.
class Canvas
{
public:
    Canvas(int w, int h, std::uint32_t fill = 0xFF102030u) : image(std::make_unique<Kest::MemoryImage>(nullptr))
    {
        image->Create(w, h);
        std::fill_n(image->GetBits(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
        image->OnPixelsChanged();
        graphics = std::make_unique<Kest::Graphics>(image.get());
    }

    // Red, green and blue of a pixel as 0xRRGGBB.
    [[nodiscard]] std::uint32_t RGB(int px, int py)
    {
        return image->GetBits()[static_cast<std::size_t>(py) * static_cast<std::size_t>(image->GetWidth()) +
                                static_cast<std::size_t>(px)] &
               0xFFFFFFu;
    }

    std::unique_ptr<Kest::MemoryImage> image;
    std::unique_ptr<Kest::Graphics> graphics;
};

} // namespace WidgetTest
