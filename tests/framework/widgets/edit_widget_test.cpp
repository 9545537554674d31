// The edit box driven as a user drives it: keys and text through the platform's key and character
// translation, the mouse through the manager, the clipboard through the platform's store. Each case names
// the resulting text, caret and anchor and, where the order matters, the listener's calls.

#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "platform/clipboard.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Platform::kModControl;
using Platform::kModShift;
using WidgetTest::Argb;
using WidgetTest::BlockFont;
using WidgetTest::Canvas;
using WidgetTest::Keyboard;

// Logs every call; refuses the keys, characters and texts it is told to.
class Recorder : public Kest::EditListener
{
public:
    // Records the entered text; the enter case expects this call after the key and before both
    // text checks.
    void OnEditEntered(int, const std::string& text) override { log.push_back("entered " + text); }
    // Logs the key code in decimal, so a backspace shows as "key 8" in the listener cases; only
    // refusedKey is refused, and its default of -1 refuses none.
    bool AllowEditKey(int, int key) override
    {
        log.push_back("key " + std::to_string(key));
        return key != refusedKey;
    }
    bool AllowEditChar(int, int character) override
    {
        // The character is logged and checked as one byte, which is enough for the ASCII letters
        // and symbols these cases refuse.
        log.push_back(std::string("char ") + static_cast<char>(character));
        // An empty refusedChars finds nothing and so allows every character.
        return refusedChars.find(static_cast<char>(character)) == std::string::npos;
    }
    bool AllowEditText(int, const std::string& text) override
    {
        log.push_back("text " + text);
        // A zero byte switches the check off; otherwise any proposed text holding that byte is
        // refused, and the cases show the box then keeps its prior text.
        return refusedInText == 0 || text.find(refusedInText) == std::string::npos;
    }

    std::vector<std::string> log;
    // Set per case through Configure steps, before the first key reaches the box.
    int refusedKey = -1;
    std::string refusedChars;
    char refusedInText = 0;
};

// A focused box 200 x 20 at the manager's origin, 8 pixels a character.
struct Rig
{
    Rig()
    {
        const BlockFont font;
        edit.SetFont(&font);
        edit.opacity = 1.0f;
        edit.SetBounds(0, 0, 200, 20);
        manager.AddChild(&edit);
        // Focus goes to the box last, once it is a child of the manager, so the keyboard helper's
        // keys and characters reach it; the blink and draw tests take focus away again to see the
        // caret and the selection vanish.
        manager.SetFocus(&edit);
    }
    // Members are destroyed after this body in reverse order (keys, edit, manager, listener), so
    // removing the child here keeps the manager from holding the box while the box is destroyed.
    ~Rig() { manager.RemoveChild(&edit); }
    // Copies are barred because the manager holds the address of edit and edit holds that of
    // listener; a copy would point back into the original.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Declaration order is construction order: listener must exist before edit takes its address,
    // and manager before keys and before the constructor body adds the box.
    Recorder listener;
    Kest::WidgetManager manager{nullptr};
    // The listener's callbacks ignore their first int argument, so the 7 passed here shows up
    // nowhere in the log.
    Kest::EditWidget edit{7, &listener};
    Keyboard keys{manager};
};

using Step = std::function<void(Rig&)>;

// The pointer is kept until the step runs; every case passes a string literal, which lasts for the
// whole program.
Step Type(const char* utf8)
{
    return [utf8](Rig& rig) { rig.keys.Type(utf8); };
}
Step Press(int key, unsigned modifiers = 0)
{
    return [key, modifiers](Rig& rig) { rig.keys.Press(key, modifiers); };
}
Step Ctrl(char letter)
{
    // The letter itself is the key code, so cases write uppercase letters such as 'Z' and 'V'.
    return Press(letter, kModControl);
}
// The cases show text set this way ends fully selected with the caret at its end, e.g. "abc" gives
// caret 3 and anchor 0.
Step SetText(const char* text)
{
    return [text](Rig& rig) { rig.edit.SetText(text, false); };
}
Step Clip(const char* text)
{
    // ASSERT_TRUE inside the lambda only returns from the lambda: a failing clipboard store marks
    // the test failed, but the remaining steps still run.
    return [text](Rig&) { ASSERT_TRUE(Platform::SetClipboardText(text)); };
}
// An identity wrapper that only marks setting changes in the case lists.
Step Configure(std::function<void(Rig&)> change)
{
    return change;
}
// Clears what earlier steps logged, so a case's expected log covers only the steps after this one.
Step ForgetLog()
{
    return [](Rig& rig) { rig.listener.log.clear(); };
}
// Left button at local x (row 10): press with a click count, release at another x.
Step Click(int downX, int clicks, int upX)
{
    // Captured by value, since the step runs after Click has returned; the mouse moves to the
    // press point first, then drags to the release point with the button down, on row 10 inside
    // the 20-pixel-high box.
    return [=](Rig& rig)
    {
        rig.manager.HandleMouseMoveOrDrag(downX, 10);
        rig.manager.HandleMouseDown(downX, 10, clicks);
        rig.manager.HandleMouseMoveOrDrag(upX, 10);
        rig.manager.HandleMouseUp(upX, 10, 1);
    };
}

struct Case
{
    const char* name;
    std::vector<Step> steps;
    std::string text;
    int caret;
    // -1 stands for no selection; otherwise the selection runs between anchor and caret in either
    // order, as "shift+ctrl+left" with caret 3 and anchor 5 shows.
    int anchor;
    // The empty default means unchecked, so no case can demand an empty log.
    std::vector<std::string> log = {}; // checked when not empty
    const char* clipboard = nullptr;   // checked when set
};

// Each case gets a fresh Rig, so caret, undo and listener state never carry over; the platform
// clipboard does persist between cases, which is why the clipboard cases first store "old" or
// their own text.
void Check(const Case& c)
{
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const Step& step : c.steps)
        step(rig);
    EXPECT_EQ(rig.edit.text, c.text);
    EXPECT_EQ(rig.edit.caret, c.caret);
    EXPECT_EQ(rig.edit.anchor, c.anchor);
    if (!c.log.empty())
    {
        EXPECT_EQ(rig.listener.log, c.log);
    }
    if (c.clipboard != nullptr)
    {
        EXPECT_EQ(Platform::GetClipboardText(), c.clipboard);
    }
}

TEST(EditWidget, UndoJoinsRunsOfOneKindAtOneSpot)
{
    // Worked case: typing "abcd" leaves the caret at 4, two lefts move it to 2, two backspaces
    // delete "b" then "a" leaving "cd" at 0, and one undo restores "abcd" with the caret at 2,
    // because the typing run was a separate step. In the refused case the undo goes back past
    // SetText to "", so the refused "x" left no step of its own.
    const Case cases[] = {
        {"a typing run is one step", {Type("abc"), Ctrl('Z')}, "", 0, -1},
        {"a second undo brings it back", {Type("abc"), Ctrl('Z'), Ctrl('Z')}, "abc", 3, -1},
        {"backspaces after a jump start a new step",
         {Type("abcd"), Press(Platform::VK_LEFT), Press(Platform::VK_LEFT), Press(Platform::VK_BACK),
          Press(Platform::VK_BACK), Ctrl('Z')},
         "abcd",
         2,
         -1},
        {"a run of deletes is one step",
         {Type("abcd"), Press(Platform::VK_HOME), Press(Platform::VK_DELETE), Press(Platform::VK_DELETE), Ctrl('Z')},
         "abcd",
         0,
         -1},
        {"typing elsewhere starts a new step",
         {Type("ab"), Press(Platform::VK_HOME), Type("x"), Ctrl('Z')},
         "ab",
         0,
         -1},
        {"backspace at the start changes nothing, the undo state included",
         {Type("ab"), Press(Platform::VK_HOME), Press(Platform::VK_BACK), Ctrl('Z')},
         "",
         0,
         -1},
        {"a refused text keeps no undo state",
         {Configure([](Rig& rig) { rig.listener.refusedInText = 'x'; }), SetText("ab"), Press(Platform::VK_END),
          Type("x"), Ctrl('Z')},
         "",
         0,
         -1},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(EditWidget, CaretMovesAndSelections)
{
    // Mouse positions map to characters with text starting at x 4 and 8 pixels each: x 28 gives
    // (28 - 4) / 8 = 3, the start of "cd", so a double click there ends with caret 5 and anchor 3;
    // x 12 gives 1, so a drag from 12 to 28 ends with anchor 1 and caret 3.
    const Case cases[] = {
        {"shift+home selects all; a letter replaces it",
         {Type("hello"), Press(Platform::VK_HOME, kModShift)},
         "hello",
         0,
         5},
        {"typed over the selection", {Type("hello"), Press(Platform::VK_HOME, kModShift), Type("x")}, "x", 1, -1},
        {"ctrl+left from the end stops at the word",
         {Type("ab cd"), Press(Platform::VK_LEFT, kModControl)},
         "ab cd",
         3,
         -1},
        {"then at the start",
         {Type("ab cd"), Press(Platform::VK_LEFT, kModControl), Press(Platform::VK_LEFT, kModControl)},
         "ab cd",
         0,
         -1},
        {"ctrl+right from the start stops at the next word",
         {Type("ab cd"), Press(Platform::VK_HOME), Press(Platform::VK_RIGHT, kModControl)},
         "ab cd",
         3,
         -1},
        {"a masked box jumps over its whole text",
         {Configure([](Rig& rig) { rig.edit.password_char = '*'; }), Type("ab cd"),
          Press(Platform::VK_LEFT, kModControl)},
         "ab cd",
         0,
         -1},
        {"shift+ctrl+left selects the word",
         {Type("ab cd"), Press(Platform::VK_LEFT, kModShift | kModControl)},
         "ab cd",
         3,
         5},
        {"left collapses a selection to its start",
         {Type("abc"), Press(Platform::VK_LEFT, kModShift), Press(Platform::VK_LEFT, kModShift),
          Press(Platform::VK_LEFT)},
         "abc",
         1,
         -1},
        {"right collapses a selection to its end",
         {Type("abc"), Press(Platform::VK_HOME), Press(Platform::VK_RIGHT, kModShift), Press(Platform::VK_RIGHT)},
         "abc",
         1,
         -1},
        {"left at the start stays", {Type("a"), Press(Platform::VK_HOME), Press(Platform::VK_LEFT)}, "a", 0, -1},
        {"set text selects it all; a letter replaces it", {SetText("abc"), Type("x")}, "x", 1, -1},
        {"up and down keep the selection",
         {SetText("abc"), Press(Platform::VK_UP), Press(Platform::VK_DOWN)},
         "abc",
         3,
         0},
        {"ctrl+a neither selects nor types", {SetText("abc"), Ctrl('A')}, "abc", 3, 0},
        {"enter reports and drops the selection", {SetText("abc"), Press(Platform::VK_RETURN)}, "abc", 3, -1},
        {"shift+enter keeps it", {SetText("abc"), Press(Platform::VK_RETURN, kModShift)}, "abc", 3, 0},
        {"backspace deletes the selection", {SetText("abc"), Press(Platform::VK_BACK)}, "", 0, -1},
        {"delete at the end does nothing", {Type("ab"), Press(Platform::VK_DELETE)}, "ab", 2, -1},
        {"double click selects the second word", {Type("ab cd"), Click(28, 2, 28)}, "ab cd", 5, 3},
        {"releasing elsewhere selects the word there", {Type("ab cd"), Click(28, 2, 12)}, "ab cd", 2, 0},
        {"a drag selects", {Type("ab cd"), Click(12, 1, 28)}, "ab cd", 3, 1},
        {"a click places the caret", {Type("ab cd"), Click(12, 1, 12)}, "ab cd", 1, -1},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(EditWidget, LimitsFiltersAndTheClipboard)
{
    // With the manager's flag off, character 200 is dropped instead of typed, as the second case
    // expects.
    const auto noHighCharacters = [](Rig& rig) { rig.manager.high_characters = false; };
    // Pixel limits, worked: at 8 pixels a character "ab" takes 16 of 20 pixels and "abc" would
    // take 24; with the 10-pixel width font a 25-pixel limit holds "ab" at 20 but not "abc" at 30,
    // while the 8-pixel box font would have let three in. In the paste case the tab and byte 0x7F
    // are not drawn by the font, "z" is refused and the line break ends the paste, leaving "<xy"
    // plus byte 0x80.
    const Case cases[] = {
        {"max chars cuts the text", {Configure([](Rig& rig) { rig.edit.max_chars = 3; }), Type("abcd")}, "abc", 3, -1},
        {"the pixel limit drops characters at the end",
         {Configure([](Rig& rig) { rig.edit.max_pixels = 20; }), Type("abc")},
         "ab",
         2,
         -1},
        {"a width font is measured instead of the box's font",
         {Configure(
              [](Rig& rig)
              {
                  const BlockFont wide(10);
                  const BlockFont font;
                  rig.edit.SetFont(&font, &wide);
                  rig.edit.max_pixels = 25;
              }),
          Type("abcd")},
         "ab",
         2,
         -1},
        {"character 200 with high characters", {Type("\xC3\x88")}, "\xC8", 1, -1},
        {"character 200 without", {Configure(noHighCharacters), Type("\xC3\x88")}, "", 0, -1},
        {"the euro sign types as its byte", {Type("\xE2\x82\xAC")}, "\x80", 1, -1},
        {"a refused character leaves text and selection",
         {Configure([](Rig& rig) { rig.listener.refusedChars = "q"; }), SetText("abc"), Type("q")},
         "abc",
         3,
         0},
        {"paste takes the first line of what the font draws and the listener allows",
         {Configure([](Rig& rig) { rig.listener.refusedChars = "z"; }), Clip("x\ty\x7F\x80z\r\nsecond"), Type("<"),
          Ctrl('V')},
         "<xy\x80",
         4,
         -1},
        {"paste replaces the selection", {Clip("yo"), SetText("hello"), Ctrl('V')}, "yo", 2, -1},
        {"paste obeys max chars",
         {Configure([](Rig& rig) { rig.edit.max_chars = 4; }), Clip("abcdef"), Ctrl('V')},
         "abcd",
         4,
         -1},
        {"copy keeps the selection", {Clip("old"), SetText("abc"), Ctrl('C')}, "abc", 3, 0, {}, "abc"},
        {"cut removes it",
         {Clip("old"), Type("abc"), Press(Platform::VK_LEFT, kModShift), Ctrl('X')},
         "ab",
         2,
         -1,
         {},
         "c"},
        {"copy without a selection copies nothing", {Clip("old"), Type("abc"), Ctrl('C')}, "abc", 3, -1, {}, "old"},
        {"a masked box copies its mask",
         {Configure([](Rig& rig) { rig.edit.password_char = '*'; }), Clip("old"), Type("pw"),
          Press(Platform::VK_HOME, kModShift), Ctrl('C')},
         "pw",
         0,
         2,
         {},
         "**"},
        {"and cuts the text behind it",
         {Configure([](Rig& rig) { rig.edit.password_char = '*'; }), Clip("old"), Type("pw"),
          Press(Platform::VK_HOME, kModShift), Ctrl('X')},
         "",
         0,
         -1,
         {},
         "**"},
        {"bytes of the set survive copy and paste",
         {SetText("\xE9\x80"), Ctrl('C'), Press(Platform::VK_END), Ctrl('V')},
         "\xE9\x80\xE9\x80",
         4,
         -1,
         {},
         "\xE9\x80"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(EditWidget, ListenerHearsEachStepInOrder)
{
    // A backspace is offered first as key 8 and then, as the second "text" entry shows, once more
    // as a character; when the key is refused only one text check follows and the text stays.
    // Paste logs one key, then asks for each character and then for the whole new text once. In
    // the refused-text case "ax" is turned down, so the next proposal after "b" is "ab".
    const Case cases[] = {
        {"a typed letter", {Type("a")}, "a", 1, -1, {"char a", "text a"}},
        {"backspace as key and as character",
         {Type("a"), ForgetLog(), Press(Platform::VK_BACK)},
         "",
         0,
         -1,
         {"key 8", "text ", "text "}},
        {"a refused key still sees its character",
         {Configure([](Rig& rig) { rig.listener.refusedKey = Platform::VK_BACK; }), Type("ab"), ForgetLog(),
          Press(Platform::VK_BACK)},
         "ab",
         2,
         -1,
         {"key 8", "text ab"}},
        {"enter",
         {Type("ab"), ForgetLog(), Press(Platform::VK_RETURN)},
         "ab",
         2,
         -1,
         {"key 13", "entered ab", "text ab", "text ab"}},
        {"paste asks for each character, then the text",
         {Clip("q!"), Ctrl('V')},
         "q!",
         2,
         -1,
         {"key 17", "char q", "char !", "text q!"}},
        {"a refused text rolls back",
         {Configure([](Rig& rig) { rig.listener.refusedInText = 'x'; }), Type("axb")},
         "ab",
         2,
         -1,
         {"char a", "text a", "char x", "text ax", "char b", "text ab"}},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(EditWidget, CaretBlinksWhileFocused)
{
    // A newly focused box starts with the caret shown.
    Rig rig;
    EXPECT_TRUE(rig.edit.caret_visible);
    int flips = 0;
    bool last = rig.edit.caret_visible;
    // 123 updates are exactly three phases of 41, so the flips come at updates 41, 82 and 123.
    for (int i = 1; i <= 123; ++i)
    {
        rig.manager.UpdateFrame();
        if (rig.edit.caret_visible != last)
        {
            ++flips;
            last = rig.edit.caret_visible;
            EXPECT_EQ(i % 41, 0) << "a phase lasts 41 updates";
        }
    }
    EXPECT_EQ(flips, 3);
    // Losing focus hides the caret at once, without waiting for the phase to end.
    rig.manager.SetFocus(nullptr);
    EXPECT_FALSE(rig.edit.caret_visible);
}

TEST(EditWidget, ScrollsToKeepTheCaretInView)
{
    Rig rig;
    // 48 pixels leave 40 for text after 4 on each side, five 8-pixel characters; eight typed
    // characters need 64, so the box has to scroll.
    rig.edit.SetBounds(0, 0, 48, 20); // 40 pixels of text: five characters
    rig.keys.Type("abcdefgh");
    // Only a range is checked: the first shown character must move past 0 but not past the last
    // character, index 7.
    EXPECT_GT(rig.edit.first_visible, 0);
    EXPECT_LE(rig.edit.first_visible, 7);
    rig.keys.Press(Platform::VK_HOME);
    // Home moves the caret to 0 and brings the view back with it.
    EXPECT_EQ(rig.edit.first_visible, 0);
}

// Box 200 x 20 on a grey screen: background white, outline black, text black from x 4 with its baseline
// at (20 - 12) / 2 + 10 = 14; block glyphs fill columns x+1..x+6 of rows 5..13.
TEST(EditWidget, DrawsTextCaretAndSelection)
{
    struct Probe
    {
        int px;
        int py;
        std::uint32_t argb;
    };
    const std::uint32_t white = Argb(255, 255, 255);
    const std::uint32_t black = Argb(0, 0, 0);
    struct Look
    {
        const char* name;
        std::function<void(Rig&)> setup;
        std::vector<Probe> probes;
    };
    // Worked geometry: "a" starts at x 4 and inks columns 5..10, "b" starts at 12 and inks 13..18,
    // so column 12 is the white gap and the caret stands at 4 + 16 = 20. Row 8 lies inside glyph
    // rows 5..13, rows 1 and 3 above them. A selection paints a black background with white glyphs
    // in it; the mask case draws three blocks for "a b", the space included.
    const Look looks[] = {
        {"text with the caret after it",
         [](Rig& rig) { rig.keys.Type("ab"); },
         {{0, 0, black},
          {199, 19, black},
          {100, 1, white},
          {3, 8, white},
          {6, 8, black},
          {12, 8, white},
          {14, 8, black},
          {20, 8, black},
          {21, 15, black},
          {20, 3, white},
          {22, 8, white}}},
        {"the caret's hidden phase",
         [](Rig& rig)
         {
             rig.keys.Type("ab");
             rig.edit.caret_visible = false;
         },
         {{20, 8, white}, {21, 8, white}, {14, 8, black}}},
        {"a selection inverts its text",
         [](Rig& rig) { rig.edit.SetText("ab", true); },
         {{4, 8, black},
          {6, 8, white},
          {11, 8, black},
          {14, 8, white},
          {19, 15, black},
          {4, 3, white},
          {22, 8, white}}},
        {"unfocused, no selection shows",
         [](Rig& rig)
         {
             rig.edit.SetText("ab", true);
             rig.manager.SetFocus(nullptr);
         },
         {{4, 8, white}, {6, 8, black}, {11, 8, white}}},
        {"a mask draws one block per character",
         [](Rig& rig)
         {
             rig.edit.password_char = '*';
             rig.keys.Type("a b");
             rig.edit.caret_visible = false;
         },
         {{6, 8, black}, {14, 8, black}, {22, 8, black}, {30, 8, white}}},
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.name);
        Rig rig;
        look.setup(rig);
        Canvas screen(220, 40);
        // Grey outside the box differs from both the box's white and its black, so the probes at
        // 0,0 and 199,19 show that the outline covers the corners.
        screen.Fill(Kest::Color(128, 128, 128));
        Kest::Graphics g(screen.image.get());
        rig.edit.Draw(&g);
        for (const Probe& p : look.probes)
        {
            SCOPED_TRACE(std::to_string(p.px) + "," + std::to_string(p.py));
            EXPECT_EQ(screen.At(p.px, p.py), p.argb);
        }
    }
}

} // namespace
