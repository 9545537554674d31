#pragma once
// Test helpers for the standard widgets: a block font with fixed advances, keyboard input that takes the
// road real keys take (the platform's translation into window messages, then the application's routing of
// those messages into the widget manager), and pixel reads of a memory image.

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/charset.hpp"
#include "platform/events.hpp"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <vector>

namespace WidgetKeys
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

// A cleared memory image to draw on, with ARGB reads.
class Canvas
{
public:
    Canvas(int w, int h) : image(nullptr)
    {
        image.Create(w, h);
        image.Clear();
    }
    void Fill(const Kest::Color& color)
    {
        Kest::Graphics g(&image);
        g.SetColor(color);
        g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
    }
    [[nodiscard]] std::uint32_t At(int px, int py)
    {
        return image.GetBits()[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.GetWidth()) +
                               static_cast<std::size_t>(px)];
    }
    [[nodiscard]] static int Red(std::uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
    [[nodiscard]] static int Green(std::uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    [[nodiscard]] static int Blue(std::uint32_t argb) { return static_cast<int>(argb & 0xFF); }

    Kest::MemoryImage image;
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

} // namespace WidgetKeys
