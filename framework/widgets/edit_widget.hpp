#pragma once
// The single-line text box: a text with a blinking caret, a selection made with Shift and the arrow keys or
// with the mouse, word jumps with Control, double-click word selection, Home/End, Backspace/Delete, copy,
// cut and paste through the application's clipboard, a one-step undo, an optional password mask, limits on
// characters and pixels, and horizontal scrolling that keeps the caret visible.
//
// Texts are bytes of the program's character set (Windows-1252), one character each; the system font draws
// them in that set and the clipboard converts to and from it. Typed characters arrive as character codes
// (OnCharTyped: 3, 22, 24, 26 are Ctrl+C, V, X, Z) and editing keys as Windows key codes (OnKeyPressed);
// letter keys 65..89 come again as characters and are not handled as keys.
//
// Undo keeps one state: the text, caret and anchor before the last change that started a new step. Runs of
// typing, of Backspace and of Delete at the same spot extend one step; any jump starts a new one. Ctrl+Z
// swaps the kept state with the present one, so a second Ctrl+Z redoes.
//
// Words (for Ctrl+Left/Right and double clicks) are runs of ASCII letters, digits and '_' in the shown
// text, so a masked box, all mask characters, gives away no word ends. Pasted characters pass the same
// test as typed ones: no control characters, none the font cannot draw, none the listener refuses.
//
// The listener hears Enter and may refuse keys, characters and whole resulting texts (a refusal rolls the
// change back and keeps no undo state). A box without a font makes the system font at its first use.

#include "framework/widgets/widget.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kest
{

class EditListener;
class Font;

class EditWidget : public Widget
{
public:
    // Key codes and character codes the box acts on.
    static constexpr int kKeyBackspace = 8;
    static constexpr int kKeyEnter = 13;
    static constexpr int kKeyShift = 16;
    static constexpr int kKeyControl = 17;
    static constexpr int kKeyEnd = 35;
    static constexpr int kKeyHome = 36;
    static constexpr int kKeyLeft = 37;
    static constexpr int kKeyRight = 39;
    static constexpr int kKeyDelete = 46;
    static constexpr int kCharCopy = 3;
    static constexpr int kCharPaste = 22;
    static constexpr int kCharCut = 24;
    static constexpr int kCharUndo = 26;

    EditWidget(int editId, EditListener* editListener);
    ~EditWidget() override;

    // One key (character 0) or one character (key 0): the editing step, its limits, the listener's veto.
    virtual void ProcessInput(int key, int character);
    // Selects the word at the caret (nothing at the end of the text).
    virtual void SelectWord();
    // Keeps duplicates: the font the box draws with, and one font the text must also fit (max_pixels).
    virtual void SetFont(const Font* newFont, const Font* widthFont = nullptr);
    // Selects the whole new text with the caret at its end; limits and the listener are not applied.
    virtual void SetText(const std::string& newText, bool resetScroll);
    // Letters, digits and '_'.
    [[nodiscard]] virtual bool IsWordChar(char c) const;
    // The caret position for a point in the box.
    [[nodiscard]] virtual int GetCharIndexAt(int mx, int my);
    // Scrolls by 10 characters a step when fast, else by 1.
    virtual void ScrollToCaret(bool fast);

    // A box over see-through background redraws what lies under it.
    void Invalidate() override;
    // Runs the caret's blink while focused.
    void Update() override;
    void Draw(Graphics* g) override;
    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusGained() override;
    void OnFocusLost() override;
    void OnCharTyped(int character) override;
    void OnKeyPressed(int key) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;
    void OnMouseButtonUp(int mx, int my, int button, int clicks) override;
    void OnMouseDrag(int mx, int my) override;
    void OnMouseUpAt(int /*mx*/, int /*my*/) override {}

    // The text as shown: the mask repeated when password_char is set.
    [[nodiscard]] const std::string& GetDisplayText();
    [[nodiscard]] bool HasSelection() const { return anchor != -1 && anchor != caret; }
    [[nodiscard]] Font* GetFont() const { return font.get(); }

    int id;
    std::string text;
    std::string display_text; // text as shown while masked
    // Fonts the text must also fit, each with its own width (-1 or 0: max_pixels).
    std::vector<std::pair<std::unique_ptr<Font>, int>> width_fonts;
    EditListener* listener; // not owned; null acts as a listener that allows everything
    bool caret_visible = false;
    bool show_selection_unfocused = false;
    bool selecting_words = false; // a double click selects words until the button is released
    int caret = 0;                // 0..text length
    int anchor = -1;              // other end of the selection; -1 none
    int blink_counter = 0;
    int blink_period = 40; // updates per blink phase, minus one
    int first_visible = 0; // horizontal scroll: the first character shown
    int max_chars = -1;    // -1 none
    int max_pixels = -1;   // 0 or less none
    char password_char = 0;
    std::string undo_text;
    int undo_caret = 0;
    int undo_anchor = 0;
    int last_edit_pos = 0; // where the last one-character edit happened, for joining undo steps

private:
    // The font the box measures with, made at the first need.
    Font* EnsureFont();
    [[nodiscard]] int TextWidth(std::string_view part);
    [[nodiscard]] bool ShiftDown() const;
    [[nodiscard]] bool ControlDown() const;
    [[nodiscard]] EditListener& Listener() const;
    void ApplyPixelLimit();
    void DeleteSelection(bool& modified);
    // The clipboard's first line, of the characters the font draws and the listener allows.
    [[nodiscard]] std::string TakePasteText();
    void Paste(bool& modified);
    void MoveLeft();
    void MoveRight();
    // A typed or pasted character goes in when it is printable (128..255 only with the manager's high
    // characters on), the font draws it and the listener allows it.
    [[nodiscard]] bool AcceptsCharacter(unsigned char c);
    // Inserts or refuses a typed character; false when refused.
    bool TypeCharacter(unsigned char c, bool& modified);

    std::unique_ptr<Font> font;
};

} // namespace Kest
