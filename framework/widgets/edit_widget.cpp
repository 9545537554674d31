/*
 * Implements the single-line text box. Typed characters and pressed keys both go through
 * ProcessInput. It clamps caret and anchor, does one editing step through helpers such as
 * TypeCharacter, Paste, DeleteSelection, MoveLeft and MoveRight, applies the character and pixel
 * limits, scrolls, and lets the listener accept or refuse the result. Mouse handlers set caret and
 * anchor through GetCharIndexAt and SelectWord. Measuring, word finding, copying and drawing all
 * read GetDisplayText, so a masked box works on its mask. TextWidth gives 0 until a font exists,
 * so ProcessInput and Draw call EnsureFont first.
 */
#include "framework/widgets/edit_widget.hpp"

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cstdlib>

namespace Kest
{

namespace
{

// Cursor kinds handed to the manager's SetCursorKind when the pointer enters and leaves the box.
constexpr int kPointerCursor = 0;
constexpr int kTextCursor = 3;
// Text starts this far inside the box; the caret stays that far from the right edge.
constexpr int kTextInset = 4;
// Bytes of the clipboard's first line looked at by a paste: enough for any one-line box, and it keeps a
// huge clipboard from costing a measure per byte.
constexpr std::size_t kMaxPasteBytes = 1024;
// ScrollToCaret's step when fast. SetText and ProcessInput scroll fast; mouse handlers, typing and
// bounds changes scroll one character at a time.
constexpr int kFastScrollStep = 10;

// Stands in for a missing listener: everything is allowed, nothing is heard.
EditListener& AllowEverything()
{
    // Made once at first use and shared by every box that has no listener.
    static EditListener allowAll;
    return allowAll;
}

} // namespace

EditWidget::EditWidget(int editId, EditListener* editListener) : id(editId), listener(editListener)
{
    // Colours as Draw uses them: 0 background, 1 outline, 2 text, 3 selection fill, 4 selected
    // text.
    const int defaults[][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
    SetColorsRGB(defaults, 5);
}

EditWidget::~EditWidget() = default;

EditListener& EditWidget::Listener() const
{
    // Returns a reference either way, so callers never test for a missing listener.
    return listener != nullptr ? *listener : AllowEverything();
}

Font* EditWidget::EnsureFont()
{
    // A box not yet in a manager passes a null application to the system font.
    if (!font)
        font = std::make_unique<SysFont>(manager != nullptr ? manager->application : nullptr, "Arial Unicode MS", 10,
                                         SysFont::kAnsiCharset, false, false, false);
    return font.get();
}

int EditWidget::TextWidth(std::string_view part)
{
    // Without a font every width is 0, so hit testing and scrolling see a zero-wide text until
    // EnsureFont has run.
    return font ? font->StringWidth(part) : 0;
}

bool EditWidget::ShiftDown() const
{
    // key_down is indexed by key code; a box outside a manager reads both modifiers as up.
    return manager != nullptr && manager->key_down[kKeyShift];
}

bool EditWidget::ControlDown() const
{
    return manager != nullptr && manager->key_down[kKeyControl];
}

bool EditWidget::IsWordChar(char c) const
{
    // ASCII only: bytes 128..255 are never word characters, even accented letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

const std::string& EditWidget::GetDisplayText()
{
    if (password_char == 0)
        return text;
    // The mask is rebuilt only when its length or character no longer matches; text "abc" with '*'
    // gives "***", and a fourth byte rebuilds it as "****".
    if (display_text.size() != text.size() || (!display_text.empty() && display_text[0] != password_char))
        display_text.assign(text.size(), password_char);
    return display_text;
}

void EditWidget::SetFont(const Font* newFont, const Font* widthFont)
{
    // The box owns duplicates, so the caller keeps its fonts; a null font is replaced by the
    // system font at the next EnsureFont.
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
    width_fonts.clear();
    if (widthFont != nullptr)
        width_fonts.emplace_back(widthFont->Duplicate(), -1);
}

void EditWidget::SetText(const std::string& newText, bool resetScroll)
{
    text = newText;
    // Anchor 0 with the caret at the end selects the whole new text, so the next typed character
    // replaces it.
    caret = static_cast<int>(text.size());
    anchor = 0;
    if (resetScroll)
        first_visible = 0;
    else
        ScrollToCaret(true);
    Invalidate();
}

void EditWidget::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    // A narrower box may leave the caret past the right edge, so the scroll is checked again.
    ScrollToCaret(false);
}

void EditWidget::Invalidate()
{
    // An opaque background needs only the widget's own redraw; otherwise what lies under the box
    // is redrawn too.
    if (GetColorAt(0).mAlpha == 255)
        Widget::Invalidate();
    else
        InvalidateFully();
}

void EditWidget::Update()
{
    Widget::Update();
    if (!has_focus)
        return;
    // With the default period of 40 the caret toggles on every 41st update, since the counter must
    // exceed 40 before it resets.
    if (++blink_counter > blink_period)
    {
        Invalidate();
        blink_counter = 0;
        caret_visible = !caret_visible;
    }
}

void EditWidget::OnFocusGained()
{
    Widget::OnFocusGained();
    // Focus shows the caret at once and starts a full blink phase.
    caret_visible = true;
    blink_counter = 0;
    Invalidate();
}

void EditWidget::OnFocusLost()
{
    Widget::OnFocusLost();
    caret_visible = false;
    Invalidate();
}

void EditWidget::OnCharTyped(int character)
{
    ProcessInput(0, character);
}

void EditWidget::OnKeyPressed(int key)
{
    // Letter keys come back as typed characters.
    if ((key < 'A' || key >= 'Z') && Listener().AllowEditKey(id, key))
        ProcessInput(key, 0);
    Widget::OnKeyPressed(key);
}

void EditWidget::OnMouseEnter()
{
    if (manager != nullptr)
        manager->SetCursorKind(kTextCursor);
}

void EditWidget::OnMouseLeave()
{
    if (manager != nullptr)
        manager->SetCursorKind(kPointerCursor);
}

void EditWidget::OnMouseButtonDown(int mx, int my, int /*button*/, int clicks)
{
    // A press drops the selection; a drag that follows fixes the anchor at this press point.
    anchor = -1;
    caret = GetCharIndexAt(mx, my);
    // A double click switches to word selection until release, which selects the word again at the
    // release point.
    if (clicks > 1)
    {
        selecting_words = true;
        SelectWord();
    }
    Invalidate();
    ScrollToCaret(false);
}

void EditWidget::OnMouseDrag(int mx, int my)
{
    // The first drag event fixes the anchor where the press put the caret; later events move only
    // the caret.
    if (anchor == -1)
        anchor = caret;
    caret = GetCharIndexAt(mx, my);
    Invalidate();
    ScrollToCaret(false);
}

void EditWidget::OnMouseButtonUp(int mx, int my, int /*button*/, int /*clicks*/)
{
    // A click without movement leaves anchor equal to caret, an empty selection, so it is cleared.
    if (anchor == caret)
        anchor = -1;
    // Word mode ends with only the word under the release point selected, even after a drag across
    // several words.
    if (selecting_words)
    {
        anchor = -1;
        caret = GetCharIndexAt(mx, my);
        selecting_words = false;
        SelectWord();
    }
    Invalidate();
}

int EditWidget::GetCharIndexAt(int mx, int /*my*/)
{
    const std::string& shown = GetDisplayText();
    const int length = static_cast<int>(shown.size());
    // first_visible may lie past the end after the text shrank.
    const int first = std::clamp(first_visible, 0, length);
    // A character is passed once the point is beyond its middle (plus the text's inset).
    int result = 0;
    int before = TextWidth(std::string_view());
    // The caret goes after character i once mx passes its middle. With 6-pixel characters from
    // index 0, character 0's middle is 3, so the threshold is 3 + 4 + 1 = 8: mx 8 gives 1, mx 7
    // gives 0.
    for (int i = first; i < length; ++i)
    {
        const int after = TextWidth(std::string_view(shown).substr(first, i + 1 - first));
        if (mx >= (before + after) / 2 + kTextInset + 1)
            result = i + 1;
        before = after;
    }
    return result;
}

void EditWidget::ScrollToCaret(bool fast)
{
    const int step = fast ? kFastScrollStep : 1;
    // Scrolling left needs no widths, so it runs even without a font.
    while (caret < first_visible)
    {
        first_visible = std::max(0, first_visible - step);
        Invalidate();
    }
    if (!font)
        return;
    const std::string& shown = GetDisplayText();
    const int length = static_cast<int>(shown.size());
    const std::string_view all(shown);
    const int caretX = TextWidth(all.substr(0, static_cast<std::size_t>(std::clamp(caret, 0, length))));
    // Scrolls right while the caret lies at least width - 8 pixels past the first shown character.
    // With width 100 and the caret 95 pixels in, 95 >= 92, so first_visible steps on and the test
    // repeats. Boxes under 9 pixels never scroll right, and first_visible stops at the last
    // character.
    while (width >= 2 * kTextInset + 1 && first_visible < length - 1 &&
           caretX - TextWidth(all.substr(0, static_cast<std::size_t>(std::max(first_visible, 0)))) >=
               width - 2 * kTextInset)
    {
        first_visible = std::min(first_visible + step, length - 1);
        Invalidate();
    }
}

void EditWidget::SelectWord()
{
    const std::string& shown = GetDisplayText();
    const int length = static_cast<int>(shown.size());
    // A caret at the end of the text selects nothing.
    if (caret < 0 || caret >= length)
        return;
    // The anchor walks back over word characters before the caret; the caret walks forward over
    // word characters after its own, then steps past it. In "ab cd" with the caret at 1 this
    // selects "ab".
    anchor = caret;
    while (anchor > 0 && IsWordChar(shown[static_cast<std::size_t>(anchor - 1)]))
        --anchor;
    while (caret + 1 < length && IsWordChar(shown[static_cast<std::size_t>(caret + 1)]))
        ++caret;
    ++caret;
}

void EditWidget::DeleteSelection(bool& modified)
{
    const int from = std::min(caret, anchor);
    const int to = std::max(caret, anchor);
    // Erases bytes of the real text, not of the mask.
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    caret = from;
    anchor = -1;
    modified = true;
}

bool EditWidget::AcceptsCharacter(unsigned char c)
{
    // A box outside a manager accepts bytes 128..255.
    const bool highAllowed = manager == nullptr || manager->high_characters;
    return c >= 32 && (c <= 127 || highAllowed) && font && font->CharWidth(static_cast<char16_t>(c)) > 0 &&
           Listener().AllowEditChar(id, c);
}

std::string EditWidget::TakePasteText()
{
    std::string clipboard = manager != nullptr ? manager->GetClipboardText() : std::string();
    // Keeps only the first line. Without a line break find_first_of gives npos and substr keeps
    // the whole text.
    clipboard = clipboard.substr(0, clipboard.find_first_of("\r\n"));
    // Cut before filtering, so at most 1024 bytes are tested.
    if (clipboard.size() > kMaxPasteBytes)
        clipboard.resize(kMaxPasteBytes);
    std::string taken;
    for (const char c : clipboard)
    {
        if (AcceptsCharacter(static_cast<unsigned char>(c)))
            taken += c;
    }
    return taken;
}

void EditWidget::Paste(bool& modified)
{
    const std::string inserted = TakePasteText();
    // With no selection the filtered text goes in at the caret; otherwise it replaces the
    // selection. Either way the caret ends after the inserted text.
    if (anchor == -1)
    {
        text.insert(static_cast<std::size_t>(caret), inserted);
    }
    else
    {
        const int from = std::min(caret, anchor);
        const int to = std::max(caret, anchor);
        text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inserted);
        caret = from;
        anchor = -1;
    }
    caret += static_cast<int>(inserted.size());
    // A paste always starts a new undo step, even when no character was accepted.
    modified = true;
}

void EditWidget::MoveLeft()
{
    // Control skips the non-word characters left of the caret, then the word itself: in "ab cd"
    // the caret goes from 5 to 3, and from 3 to 0.
    if (ControlDown())
    {
        // To the start of the previous word, in the shown text: a masked box gives away no word ends.
        const std::string& shown = GetDisplayText();
        while (caret > 0 && !IsWordChar(shown[static_cast<std::size_t>(caret - 1)]))
            --caret;
        while (caret > 0 && IsWordChar(shown[static_cast<std::size_t>(caret - 1)]))
            --caret;
    }
    else if (!ShiftDown() && anchor != -1)
    {
        // An unshifted Left with a selection collapses to its left end; ProcessInput then clears
        // the anchor.
        caret = std::min(caret, anchor);
    }
    else
    {
        // May reach -1 at the start; ProcessInput clamps the caret afterwards.
        --caret;
    }
}

void EditWidget::MoveRight()
{
    const std::string& shown = GetDisplayText();
    const int length = static_cast<int>(shown.size());
    if (ControlDown())
    {
        // To the start of the next word: the step below moves onto it.
        while (caret + 1 < length && IsWordChar(shown[static_cast<std::size_t>(caret + 1)]))
            ++caret;
        while (caret + 1 < length && !IsWordChar(shown[static_cast<std::size_t>(caret + 1)]))
            ++caret;
    }
    // Unshifted with a selection, Right collapses to the selection's right end, after any word
    // jump.
    if (ShiftDown() || anchor == -1)
        ++caret;
    else
        caret = std::max(caret, anchor);
}

bool EditWidget::TypeCharacter(unsigned char c, bool& modified)
{
    if (!AcceptsCharacter(c))
        return false;
    if (!HasSelection())
    {
        text.insert(static_cast<std::size_t>(caret), 1, static_cast<char>(c));
        // Typing at last_edit_pos + 1 continues the undo step: typing at 3, then 4, is one step;
        // clicking to 7 and typing starts a new one.
        modified = caret != last_edit_pos + 1;
        last_edit_pos = caret;
    }
    else
    {
        const int from = std::min(caret, anchor);
        const int to = std::max(caret, anchor);
        // A typed character replaces the selection and always starts a new undo step.
        text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), 1, static_cast<char>(c));
        caret = from;
        modified = true;
    }
    ++caret;
    anchor = -1;
    ScrollToCaret(false);
    return true;
}

void EditWidget::ApplyPixelLimit()
{
    if (width_fonts.empty())
    {
        // Without width fonts the box's own font is held to max_pixels by dropping bytes from the
        // end.
        while (max_pixels > 0 && !text.empty() && TextWidth(text) > max_pixels)
            text.pop_back();
        return;
    }
    // Each width font trims the text in turn; when neither its width nor max_pixels is above 0,
    // that font is skipped.
    for (const auto& [widthFont, widthLimit] : width_fonts)
    {
        const int limit = widthLimit > 0 ? widthLimit : max_pixels;
        while (limit > 0 && !text.empty() && widthFont->StringWidth(text) > limit)
            text.pop_back();
    }
}

void EditWidget::ProcessInput(int key, int character)
{
    // Shift and Control alone change nothing; ShiftDown and ControlDown read them when the next
    // key comes.
    if (key == kKeyShift || key == kKeyControl)
        return;
    EnsureFont();
    const int length = static_cast<int>(text.size());
    // Caret and anchor are clamped before the steps below use them as string indices.
    caret = std::clamp(caret, 0, length);
    if (anchor != -1)
        anchor = std::clamp(anchor, 0, length);

    const bool shift = ShiftDown();
    // Shift with no selection fixes the anchor here, so the move that follows extends a selection.
    if (shift && anchor == -1)
        anchor = caret;
    // The state before this step: restored when the listener refuses the result, kept as the undo
    // state when the step starts a new one.
    const std::string oldText = text;
    const int oldCaret = caret;
    const int oldAnchor = anchor;
    // Without Shift a move ends the selection; branches that must keep it set this to false.
    bool clearAnchor = !shift;
    bool modified = false;

    // A key arrives with character 0, which matches none of the character branches and falls to
    // the key switch.
    const auto c = static_cast<unsigned char>(character & 0xFF);
    if ((c == kCharCopy || c == kCharCut) && HasSelection())
    {
        // A masked box copies its mask, never the text behind it.
        const int from = std::min(caret, anchor);
        const int to = std::max(caret, anchor);
        if (manager != nullptr)
            manager->CopyToClipboard(
                GetDisplayText().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        if (c == kCharCut)
            DeleteSelection(modified);
        else
            clearAnchor = false;
    }
    else if (c == kCharPaste)
    {
        Paste(modified);
    }
    else if (c == kCharUndo)
    {
        // After an undo the next one-character edit always starts a new step.
        last_edit_pos = -1;
        std::swap(text, undo_text);
        std::swap(caret, undo_caret);
        std::swap(anchor, undo_anchor);
        // Swapping instead of copying lets a second Ctrl+Z bring back the undone state.
        clearAnchor = false;
    }
    else
    {
        switch (key)
        {
        case kKeyBackspace:
            if (HasSelection())
                DeleteSelection(modified);
            else if (caret >= 1)
            {
                text.erase(static_cast<std::size_t>(caret - 1), 1);
                --caret;
                anchor = -1;
                // Backspace at 5 sets last_edit_pos to 3, so Backspace at 4 continues the same
                // undo step.
                modified = oldCaret != last_edit_pos + 1;
                last_edit_pos = oldCaret - 2;
            }
            break;
        case kKeyEnter:
            // Enter changes nothing itself; the listener receives the current text.
            Listener().OnEditEntered(id, text);
            break;
        case kKeyEnd:
            caret = static_cast<int>(text.size());
            break;
        case kKeyHome:
            caret = 0;
            break;
        case kKeyLeft:
            MoveLeft();
            break;
        case kKeyRight:
            MoveRight();
            break;
        case kKeyDelete:
            if (HasSelection())
                DeleteSelection(modified);
            else if (caret < static_cast<int>(text.size()))
            {
                text.erase(static_cast<std::size_t>(caret), 1);
                // Delete leaves the caret in place, so repeated presses at one spot extend one
                // undo step.
                modified = caret != last_edit_pos;
                last_edit_pos = caret;
            }
            break;
        default:
            // Keys that edit nothing (arrows up and down, Tab...) arrive here with no character and are
            // refused like a character, leaving the selection alone.
            if (!TypeCharacter(c, modified))
                clearAnchor = false;
            break;
        }
    }

    // The limit trims from the end after the step, so an overflowing paste loses its tail.
    if (max_chars >= 0 && static_cast<int>(text.size()) > max_chars)
        text.resize(static_cast<std::size_t>(max_chars));
    ApplyPixelLimit();
    const int newLength = static_cast<int>(text.size());
    caret = std::clamp(caret, 0, newLength);
    // Any caret move restarts the blink with the caret shown.
    if (caret != oldCaret)
    {
        blink_counter = 0;
        caret_visible = true;
    }
    ScrollToCaret(true);
    // An anchor equal to the caret is an empty selection and is dropped.
    if (clearAnchor || anchor == caret)
        anchor = -1;
    if (anchor > newLength)
        anchor = newLength;

    // The listener sees the text after the limits; a refusal restores text, caret and anchor and
    // leaves the undo state untouched.
    if (!Listener().AllowEditText(id, text))
    {
        text = oldText;
        caret = oldCaret;
        anchor = oldAnchor;
    }
    else if (modified)
    {
        undo_text = oldText;
        undo_caret = oldCaret;
        undo_anchor = oldAnchor;
    }
    Invalidate();
}

void EditWidget::Draw(Graphics* g)
{
    EnsureFont();
    // Each colour's alpha is scaled by the widget's opacity: at opacity 0.5 an alpha of 255
    // becomes 127.
    const auto faded = [this](int index)
    {
        Color color = GetColorAt(index);
        color.mAlpha = static_cast<int>(static_cast<float>(color.mAlpha) * opacity);
        return color;
    };
    g->SetColor(faded(0));
    g->FillRect(0, 0, width, height);

    const std::string& shown = GetDisplayText();
    const std::string_view all(shown);
    const int length = static_cast<int>(shown.size());
    const int first = std::clamp(first_visible, 0, length);
    // Pixel offset of the first shown character; px measures positions from it, so indices left of
    // it come out negative.
    const int scrolled = TextWidth(all.substr(0, static_cast<std::size_t>(first)));
    const auto px = [&](int index)
    { return TextWidth(all.substr(0, static_cast<std::size_t>(std::clamp(index, 0, length)))) - scrolled; };
    const int fh = font->GetHeight();
    // The text line is centred vertically and the baseline lies one ascent below its top.
    const int top = (height - fh) / 2;
    const int baseline = top + font->GetAscent();
    const std::string_view visibleText = all.substr(static_cast<std::size_t>(first));

    // The text, then the selection (or the caret) with the text over it again in the selected colour.
    const std::unique_ptr<Graphics> plain = g->Create();
    plain->SetFont(font.get());
    plain->ClipRect(kTextInset, 0, width - 2 * kTextInset, height);
    plain->SetColor(faded(2));
    plain->DrawString(visibleText, kTextInset, baseline);

    const int maxX = width - 2 * kTextInset;
    // The marked span, clamped to the visible text area. Without a selection it is the 2-pixel
    // caret; a hidden caret shifts its left end 2 pixels, making the span empty.
    const int a = std::clamp(px(caret) + (caret_visible ? 0 : 2), 0, std::max(maxX, 0));
    const int b = std::clamp(HasSelection() ? px(anchor) : px(caret) + 2, 0, std::max(maxX, 0));
    const Rect marked(std::min(a, b) + kTextInset, top, std::abs(b - a), fh);
    const std::unique_ptr<Graphics> selected = g->Create();
    selected->SetFont(font.get());
    selected->ClipRect(marked);
    // Unfocused, without show_selection_unfocused, no fill is drawn and the span keeps the plain
    // text colour.
    if (has_focus || show_selection_unfocused)
    {
        selected->SetColor(faded(3));
        selected->FillRect(marked);
        selected->SetColor(faded(4));
    }
    else
    {
        selected->SetColor(faded(2));
    }
    // The whole line is drawn again, but the clip leaves only the characters inside the span
    // recoloured.
    selected->DrawString(visibleText, kTextInset, baseline);

    // The outline goes last, over the background fill.
    g->SetColor(faded(1));
    g->DrawRect(0, 0, width - 1, height - 1);
}

} // namespace Kest
