#pragma once
// A list box of text lines, one colour per line, with a highlighted line that follows the pointer, a
// selected line that only SetSelection changes, sorted insertion, a bubble sort on zero-padded keys and an
// attached scroll bar that it listens to.
//
// Lists can be chained side by side as the columns of one table (chain_prev toward the head, chain_next
// away from it). The owner links them; every line operation, highlight, selection and scroll change then
// applies to the whole chain, so the columns always hold the same number of lines in the same order (a
// column that did not get the text holds "-").
//
// Line indices are 0-based; an index outside 0..count-1 changes nothing and reads as an empty line. A line
// height below 1 (a font that failed to load) counts as 1. The font and the scroll bar are not owned.
// Main thread only.

#include "framework/raster/value_types.hpp"
#include "framework/widgets/widget.hpp"
#include "framework/widgets/widget_listeners.hpp"

#include <string>
#include <vector>

namespace Kest
{

class Font;
class Graphics;
class ScrollbarWidget;

class ListWidget : public Widget, public ScrollListener
{
public:
    // Colour table indices.
    static constexpr int kColorBackground = 0;
    static constexpr int kColorOutline = 1;
    static constexpr int kColorNewLine = 2;
    static constexpr int kColorHighlightText = 3;
    static constexpr int kColorSelectionBar = 4;
    static constexpr int kColorSelectedText = 5;
    // Pixels between the list's edge and its lines.
    static constexpr int kInset = 4;
    // Lines one wheel notch scrolls.
    static constexpr int kWheelLines = 5;

    // lineFont: not owned, may be null; listListener may be null.
    ListWidget(int listId, Font* lineFont, ListListener* listListener);
    ~ListWidget() override;

    // The key Sort compares: the line padded with leading "0"s to sort_width, joined with the next
    // column's key. Empty for an index out of range.
    [[nodiscard]] virtual std::string GetSortKey(int index);
    // Reorders every column by the keys; equal keys keep their order.
    virtual void Sort(bool ascending);
    [[nodiscard]] virtual std::string GetLine(int index) const;
    // sorted: before the first line the text sorts before (bytes, unsigned); else at the end. Returns the
    // line's index.
    virtual int AddLine(const std::string& text, bool sorted);
    // This column only.
    virtual void SetLine(int index, const std::string& text);
    [[nodiscard]] virtual int GetLineCount() const;
    // The first line equal to the text, or -1.
    [[nodiscard]] virtual int FindLine(const std::string& text) const;
    virtual void SetLineColorByText(const std::string& text, const Color& color);
    virtual void SetLineColor(int index, const Color& color);
    // -1 removes nothing but still refreshes the bar's range.
    virtual void RemoveLine(int index);
    virtual void RemoveAllLines();
    [[nodiscard]] virtual int GetPreferredWidth();
    [[nodiscard]] virtual int GetPreferredHeight();
    virtual void SetSelection(int index);
    // This column only; no redraw.
    void SetHighlight(int index, bool notify);

    // item_height, or the font's height when it is -1; at least 1.
    [[nodiscard]] int GetLineHeight() const;

    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Draw(Graphics* g) override;
    // Keeps the next column and the scroll bar directly above this list.
    void OnZOrderChanged() override;
    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    void OnMouseLeave() override;
    void OnMouseMove(int mx, int my) override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;
    void OnMouseWheel(int steps) override;
    // From the scroll bar; passed down the chain first.
    void OnScrollPositionChanged(int barId, double newValue) override;

    int id = 0;
    Font* font = nullptr;
    ScrollbarWidget* scroll_bar = nullptr;
    int justify = 0; // 0 left at x 4, 1 centred, else right 4 pixels from the edge
    std::vector<std::string> lines;
    std::vector<Color> line_colors; // parallel to lines
    double scroll_position = 0.0;   // the first visible line, fractional
    double page_lines = 0.0;        // lines that fit, fractional
    int highlight = -1;
    int selection = -1;
    ListListener* listener = nullptr;
    ListWidget* chain_prev = nullptr;
    ListWidget* chain_next = nullptr;
    bool key_after_next = false; // the next column's key comes first
    bool draw_outline = true;
    int sort_width = 0;
    int item_height = -1; // -1: the font's height at drawing time
    bool highlight_bar = false;
    bool hand_over_lines = true;

private:
    [[nodiscard]] ListWidget* ChainHead();
    [[nodiscard]] bool InRange(int index) const;
    [[nodiscard]] int TextInset() const;
    // Inserts into every column at index: this column gets the text, the others "-".
    void InsertIntoChain(std::size_t index, const std::string& text);
    void UpdateBarRange();
};

} // namespace Kest
