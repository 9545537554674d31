#pragma once
// Test helpers for the standard widgets. Input takes the road real input takes: keys and text through the
// platform's translation into window messages, then the application's routing of those messages into the
// widget manager (Keyboard, on a bare manager), and mouse events through a started test application on the
// null display whose scripted event source feeds its window procedure (InputTest). Also a block font with
// fixed advances, a recorder for the listener calls, and a memory canvas to draw widgets into and read
// pixels back.

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/charset.hpp"
#include "platform/events.hpp"
#include "tests/framework/app/app_test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace WidgetTest
{

// Every printable byte advances `advance` pixels and draws as a block in columns x+1..x+advance-2 and rows
// baseline-9..baseline-1; control bytes and DEL (127) have no glyph and no width.
class BlockFont : public Kest::Font
{
public:
    static constexpr int kAscent = 10;
    static constexpr int kHeight = 12;

    explicit BlockFont(int advance = 8) : mAdvance(advance)
    {
        mAscent = kAscent;
        mHeight = kHeight;
    }
    BlockFont(const BlockFont& other) = default;

    [[nodiscard]] int Advance(char c) const
    {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 ? 0 : mAdvance;
    }
    int StringWidth(std::string_view text) override
    {
        int total = 0;
        for (const char c : text)
            total += Advance(c);
        return total;
    }
    void DrawString(Kest::Graphics* g, int x, int y, std::string_view text, const Kest::Color& color,
                    const Kest::Rect& /*clip*/) override
    {
        Kest::Graphics pen(*g);
        pen.SetColor(color);
        for (const char c : text)
        {
            if (Advance(c) > 0)
                pen.FillRect(x + 1, y - kAscent + 1, mAdvance - 2, kAscent - 1);
            x += Advance(c);
        }
    }
    [[nodiscard]] std::unique_ptr<Kest::Font> Duplicate() const override { return std::make_unique<BlockFont>(*this); }

private:
    int mAdvance;
};

// Keys and text as the windowed layer reports them, translated by the platform into window messages and
// routed as the application routes them: key-downs and key-ups to HandleKeyDown / HandleKeyUp, characters
// (their low byte) to HandleKeyChar.
class Keyboard
{
public:
    explicit Keyboard(Kest::WidgetManager& manager) : mManager(manager) {}

    void Deliver(const Platform::InputEvent& event)
    {
        std::vector<Platform::WindowMessage> messages;
        Platform::TranslateInputEvent(event, messages);
        for (const Platform::WindowMessage& m : messages)
        {
            const int value = static_cast<int>(m.wParam);
            if (m.message == Platform::WM_KEYDOWN || m.message == Platform::WM_SYSKEYDOWN)
                mManager.HandleKeyDown(value);
            else if (m.message == Platform::WM_KEYUP || m.message == Platform::WM_SYSKEYUP)
                mManager.HandleKeyUp(value);
            else if (m.message == Platform::WM_CHAR)
                mManager.HandleKeyChar(value & 0xFF);
        }
    }

    void Key(int virtualKey, bool down, unsigned modifiers)
    {
        Platform::InputEvent event;
        event.kind = down ? Platform::InputKind::kKeyDown : Platform::InputKind::kKeyUp;
        event.virtualKey = virtualKey;
        event.modifiers = modifiers;
        Deliver(event);
    }

    // The modifier keys go down first and up last, as a hand presses them.
    void Press(int virtualKey, unsigned modifiers = 0)
    {
        unsigned held = 0;
        for (const auto& [bit, key] : kModifierKeys)
        {
            if ((modifiers & bit) == 0)
                continue;
            held |= bit;
            Key(key, true, held);
        }
        Key(virtualKey, true, modifiers);
        Key(virtualKey, false, modifiers);
        for (const auto& [bit, key] : kModifierKeys)
        {
            if ((modifiers & bit) == 0)
                continue;
            held &= ~bit;
            Key(key, false, held);
        }
    }

    // Each character's key (letters, digits and space have one) goes down, the text arrives, the key goes up.
    void Type(std::string_view utf8)
    {
        for (std::size_t i = 0; i < utf8.size();)
        {
            const std::size_t start = i;
            const std::int32_t code = Platform::NextUtf8CodePoint(utf8, i);
            int key = 0;
            if (code >= 'a' && code <= 'z')
                key = code - 'a' + 'A';
            else if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == ' ')
                key = code;
            if (key != 0)
                Key(key, true, 0);
            Platform::InputEvent text;
            text.kind = Platform::InputKind::kText;
            text.text = std::string(utf8.substr(start, i - start));
            Deliver(text);
            if (key != 0)
                Key(key, false, 0);
        }
    }

private:
    static constexpr std::pair<unsigned, int> kModifierKeys[] = {{Platform::kModShift, Platform::VK_SHIFT},
                                                                 {Platform::kModControl, Platform::VK_CONTROL}};
    Kest::WidgetManager& mManager;
};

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

// An opaque dark blue-grey that no widget's default colour matches, to fill a canvas with.
inline constexpr std::uint32_t kBackdrop = 0xFF102030u;

// A memory image filled with one colour (by default cleared to transparent black), and a context on it.
class Canvas
{
public:
    Canvas(int w, int h, std::uint32_t fill = 0) : image(std::make_unique<Kest::MemoryImage>(nullptr))
    {
        image->Create(w, h);
        std::fill_n(image->GetBits(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
        image->OnPixelsChanged();
        graphics = std::make_unique<Kest::Graphics>(image.get());
    }

    void Fill(const Kest::Color& color)
    {
        Kest::Graphics g(image.get());
        g.SetColor(color);
        g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    }

    // A pixel as 0xAARRGGBB.
    [[nodiscard]] std::uint32_t At(int px, int py)
    {
        return image->GetBits()[static_cast<std::size_t>(py) * static_cast<std::size_t>(image->GetWidth()) +
                                static_cast<std::size_t>(px)];
    }
    // Red, green and blue of a pixel as 0xRRGGBB.
    [[nodiscard]] std::uint32_t RGB(int px, int py) { return At(px, py) & 0xFFFFFFu; }
    [[nodiscard]] static int Red(std::uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
    [[nodiscard]] static int Green(std::uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    [[nodiscard]] static int Blue(std::uint32_t argb) { return static_cast<int>(argb & 0xFF); }

    std::unique_ptr<Kest::MemoryImage> image;
    std::unique_ptr<Kest::Graphics> graphics;
};

[[nodiscard]] inline std::uint32_t Argb(int r, int g, int b, int a = 255)
{
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// Image blits round each channel in their own way: a drawn picture may come out two steps off its source.
[[nodiscard]] inline ::testing::AssertionResult Blitted(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 2 || e - a > 2)
        {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X is not 0x%08X", static_cast<unsigned>(actual),
                          static_cast<unsigned>(expected));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace WidgetTest
