/*
 * Shows a scrolling list of text lines, where several lists can be linked through chain_prev and
 * chain_next as columns that share row numbers. Inserting, removing, colouring, clearing,
 * selecting and sorting start at the chain head and change every column, so the lines and
 * line_colors of all columns stay at the same indices; columns that did not receive a text get
 * "-". An attached scroll bar is given the line count and page size, and scroll changes pass down
 * the chain. Mouse moves highlight the row under the pointer in every column and tell the
 * listeners; clicks report the highlighted row. Draw fills the background, then paints selection
 * bars and text for the visible rows.
 */
#include "framework/widgets/list_widget.hpp"

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Kest
{

namespace
{

// The bytes of the C strings as unsigned; the first difference decides, and a string that ends first
// sorts first. A byte 0 inside a line ends it, as it did for the C strings the lines were.
int CompareCString(const std::string& a, const std::string& b)
{
    return std::strcmp(a.c_str(), b.c_str());
}

} // namespace

ListWidget::ListWidget(int listId, Font* lineFont, ListListener* listListener)
    : id(listId), font(lineFont), listener(listListener)
{
    // -1 means the row height follows the font's height each time it is measured (see
    // GetLineHeight).
    item_height = font != nullptr ? font->GetHeight() : -1;
    // Six default colours indexed by the kColor constants; Draw uses the selected-text colour only
    // when at least six are present.
    colors = {Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(0, 0, 0, 255),
              Color(0, 192, 0, 255),     Color(0, 0, 128, 255),     Color(255, 255, 255, 255)};
}

ListWidget::~ListWidget() = default;

ListWidget* ListWidget::ChainHead()
{
    // Chain operations start here so that columns before this one are changed too.
    ListWidget* head = this;
    while (head->chain_prev != nullptr)
        head = head->chain_prev;
    return head;
}

bool ListWidget::InRange(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < lines.size();
}

int ListWidget::GetLineHeight() const
{
    int lineHeight = item_height;
    if (lineHeight == -1)
        lineHeight = font != nullptr ? font->GetHeight() : 0;
    // A font that failed to load measures 0: one pixel keeps the divisions by the height defined.
    return std::max(lineHeight, 1);
}

int ListWidget::TextInset() const
{
    if (item_height == -1 || font == nullptr)
        return 0;
    // Centres the text in a taller row: rows of 24 with a 16-pixel font give 4. This is negative
    // when the row is shorter than the font.
    return (item_height - font->GetHeight()) / 2;
}

void ListWidget::UpdateBarRange()
{
    if (scroll_bar != nullptr)
        scroll_bar->SetMaxValue(static_cast<double>(lines.size()));
}

// --- Lines ---------------------------------------------------------------------------------------------------

std::string ListWidget::GetLine(int index) const
{
    return InRange(index) ? lines[static_cast<std::size_t>(index)] : std::string();
}

void ListWidget::SetLine(int index, const std::string& text)
{
    // Only this column's text changes; other columns and the colours are left as they are.
    if (!InRange(index))
        return;
    lines[static_cast<std::size_t>(index)] = text;
    Invalidate();
}

int ListWidget::GetLineCount() const
{
    return static_cast<int>(lines.size());
}

int ListWidget::FindLine(const std::string& text) const
{
    const auto it = std::find(lines.begin(), lines.end(), text);
    // The first exact match; -1 when absent, which SetLineColorByText then ignores through the
    // range check.
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

void ListWidget::InsertIntoChain(std::size_t index, const std::string& text)
{
    // The new row's colour is read from this column's colours and given to every column.
    const Color newColor = GetColorAt(kColorNewLine);
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        // A column out of step with this one takes the line at its end.
        const std::size_t at = std::min(index, column->lines.size());
        // Only this column receives the text; the others get "-" so their rows stay aligned.
        column->lines.insert(column->lines.begin() + static_cast<std::ptrdiff_t>(at), column == this ? text : "-");
        // The colours are clamped on their own because a column's colour list may be shorter than
        // its lines.
        const std::size_t colorAt = std::min(index, column->line_colors.size());
        column->line_colors.insert(column->line_colors.begin() + static_cast<std::ptrdiff_t>(colorAt), newColor);
        column->Invalidate();
    }
}

int ListWidget::AddLine(const std::string& text, bool sorted)
{
    // A sorted insert goes before the first line that compares greater, so equal lines land after
    // the existing ones: adding "banana" to "apple", "cherry" gives index 1. Only this column's
    // lines are compared, not the chained sort keys.
    std::size_t index = lines.size();
    if (sorted)
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            if (CompareCString(text, lines[i]) < 0)
            {
                index = i;
                break;
            }
        }
    }
    InsertIntoChain(index, text);
    UpdateBarRange();
    return static_cast<int>(index);
}

void ListWidget::SetLineColor(int index, const Color& color)
{
    // The range is checked against this column only; a column whose colour list is too short skips
    // the colour but is still redrawn.
    if (!InRange(index))
        return;
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        if (static_cast<std::size_t>(index) < column->line_colors.size())
            column->line_colors[static_cast<std::size_t>(index)] = color;
        column->Invalidate();
    }
}

void ListWidget::SetLineColorByText(const std::string& text, const Color& color)
{
    SetLineColor(FindLine(text), color);
}

void ListWidget::RemoveLine(int index)
{
    if (InRange(index))
    {
        const auto at = static_cast<std::ptrdiff_t>(index);
        for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
        {
            // Each column drops the row only if it has it. The bar range is refreshed even when
            // the index was out of range.
            if (static_cast<std::size_t>(index) < column->lines.size())
                column->lines.erase(column->lines.begin() + at);
            if (static_cast<std::size_t>(index) < column->line_colors.size())
                column->line_colors.erase(column->line_colors.begin() + at);
            column->Invalidate();
        }
    }
    UpdateBarRange();
}

void ListWidget::RemoveAllLines()
{
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        column->lines.clear();
        column->line_colors.clear();
        // Selection and highlight are cleared directly, so no listener hears of the highlight
        // change.
        column->selection = -1;
        column->highlight = -1;
        column->Invalidate();
    }
    UpdateBarRange();
}

void ListWidget::SetSelection(int index)
{
    // The index is not range-checked and no listener is told.
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        column->selection = index;
        column->Invalidate();
    }
}

void ListWidget::SetHighlight(int index, bool notify)
{
    const int old = highlight;
    // Changes this column only; the listener is called only for a real change with notify set.
    highlight = index;
    if (old != index && notify && listener != nullptr)
        listener->OnListHighlightChanged(id, old, index);
}

int ListWidget::GetPreferredWidth()
{
    int widest = 0;
    if (font != nullptr)
    {
        for (const std::string& line : lines)
            widest = std::max(widest, font->StringWidth(line));
    }
    // 16 pixels of margin on the widest line; with no font or no lines the result is 16.
    return widest + 16;
}

int ListWidget::GetPreferredHeight()
{
    // Rows of 16 with 10 lines give 168.
    return GetLineHeight() * GetLineCount() + 8;
}

// --- Sorting -------------------------------------------------------------------------------------------------

std::string ListWidget::GetSortKey(int index)
{
    // A row this column lacks gives an empty key and skips the columns after it.
    if (!InRange(index))
        return std::string();
    std::string key = lines[static_cast<std::size_t>(index)];
    // Left padding with '0' makes numbers of different lengths compare by value: with sort_width
    // 4, "7" becomes "0007" and sorts before "0012".
    if (static_cast<int>(key.size()) < sort_width)
        key.insert(0, static_cast<std::size_t>(sort_width) - key.size(), '0');
    if (chain_next == nullptr)
        return key;
    // The key takes in this column and every column after it, each with its own width and order
    // setting; columns before this one play no part.
    const std::string next = chain_next->GetSortKey(index);
    return key_after_next ? next + key : key + next;
}

void ListWidget::Sort(bool ascending)
{
    // The row count comes from this column. A shorter column is padded with "-" and the new-line
    // colour, and rows past this count in a longer column are dropped.
    const std::size_t count = lines.size();
    std::vector<std::string> keys(count);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        keys[i] = GetSortKey(static_cast<int>(i));
        order[i] = i;
    }
    // Bubble sort: stable, so equal keys keep their order.
    for (std::size_t pass = 0; pass + 1 < count; ++pass)
    {
        for (std::size_t i = 0; i + 1 < count - pass; ++i)
        {
            const int cmp = keys[i].compare(keys[i + 1]);
            // Ascending swaps when the left key is greater, descending when it is smaller; equal
            // keys are never swapped.
            if ((ascending && cmp > 0) || (!ascending && cmp < 0))
            {
                std::swap(keys[i], keys[i + 1]);
                std::swap(order[i], order[i + 1]);
            }
        }
    }
    // The same permutation is applied to every column from the head, so the rows stay together
    // across columns.
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        std::vector<std::string> sortedLines;
        std::vector<Color> sortedColors;
        sortedLines.reserve(count);
        sortedColors.reserve(count);
        for (std::size_t from : order)
        {
            sortedLines.push_back(from < column->lines.size() ? column->lines[from] : std::string("-"));
            sortedColors.push_back(from < column->line_colors.size() ? column->line_colors[from]
                                                                     : column->GetColorAt(kColorNewLine));
        }
        column->lines = std::move(sortedLines);
        column->line_colors = std::move(sortedColors);
        column->Invalidate();
    }
}

// --- Tree and layout -----------------------------------------------------------------------------------------

void ListWidget::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    if (listener != nullptr)
        listener->OnListClosed(id);
}

void ListWidget::OnZOrderChanged()
{
    // The next column and the scroll bar are asked to be placed above this list so they are not
    // hidden behind it after it moves.
    if (manager == nullptr)
        return;
    if (chain_next != nullptr)
        manager->PlaceAbove(chain_next, this);
    if (scroll_bar != nullptr)
        manager->PlaceAbove(scroll_bar, this);
}

void ListWidget::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    const int lineHeight = GetLineHeight();
    // Fractional lines per page: 100 pixels inside the insets with 16-pixel rows gives 6.25. When
    // not even one row fits, it is 1.
    page_lines = lineHeight + 2 * kInset < newHeight ? static_cast<double>(newHeight - 2 * kInset) / lineHeight : 1.0;
    if (scroll_bar != nullptr)
        scroll_bar->SetPageSize(page_lines);
}

void ListWidget::OnScrollPositionChanged(int barId, double newValue)
{
    // The rest of the chain scrolls with this column; columns before it are not updated here, and
    // barId is not read.
    if (chain_next != nullptr)
        chain_next->OnScrollPositionChanged(barId, newValue);
    scroll_position = newValue;
    Invalidate();
}

// --- Mouse ---------------------------------------------------------------------------------------------------

void ListWidget::OnMouseMove(int /*mx*/, int my)
{
    // Truncated toward zero: the top margin still counts as line 0.
    int line = static_cast<int>(static_cast<double>(my - kInset) / GetLineHeight() + scroll_position);
    // With 16-pixel rows and scroll 2.5, a pointer 40 pixels below the inset gives 2.5 + 2.5 = 5.
    // Rows outside the list become -1, meaning none.
    if (line < 0 || line >= GetLineCount())
        line = -1;
    if (line != highlight)
    {
        // Every column takes the same row, and each one notifies its own listener.
        for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
            column->SetHighlight(line, true);
        Invalidate();
    }
    // The hand cursor shows only over a row and only when hand_over_lines is set.
    SetCursorKind(highlight != -1 && hand_over_lines ? 1 : 0);
}

void ListWidget::OnMouseLeave()
{
    for (ListWidget* column = ChainHead(); column != nullptr; column = column->chain_next)
    {
        if (column->highlight != -1)
            column->SetHighlight(-1, true);
        column->Invalidate();
    }
    SetCursorKind(0);
}

void ListWidget::OnMouseButtonDown(int /*mx*/, int /*my*/, int /*button*/, int clicks)
{
    // Only reports the row with the click count; the selection is left to the listener.
    if (highlight != -1 && listener != nullptr)
        listener->OnListItemClicked(id, highlight, clicks);
}

void ListWidget::OnMouseWheel(int steps)
{
    if (scroll_bar == nullptr || steps == 0)
        return;
    // Each wheel event moves kWheelLines rows whatever the step count; positive steps scroll
    // toward the top.
    scroll_bar->SetValue(scroll_bar->value + (steps > 0 ? -kWheelLines : kWheelLines));
}

// --- Drawing -------------------------------------------------------------------------------------------------

void ListWidget::Draw(Graphics* g)
{
    g->SetColor(Faded(GetColorAt(kColorBackground)));
    g->FillRect(0, 0, width, height);

    // Two copies carry separate clips. The text stays inside the insets on all sides, while the
    // selection bar spans the full width within the same vertical insets. g keeps its clip for the
    // outline.
    Graphics text(*g);
    text.ClipRect(kInset, kInset, width - 2 * kInset, height - 2 * kInset);
    text.SetFont(font);
    Graphics bar(*g);
    bar.ClipRect(0, kInset, width, height - 2 * kInset);

    const int lineHeight = GetLineHeight();
    const int inset = TextInset();
    const int ascent = font != nullptr ? font->GetAscent() : 0;
    const int first = static_cast<int>(scroll_position);
    // One row past the page is included so that a partly shown bottom row is drawn, and the last
    // line index caps the range. Scroll 2.5 with 6.25 page lines draws rows 2 to 9, or fewer when
    // the list is shorter.
    const int last = std::min(static_cast<int>(page_lines) + first + 1, GetLineCount() - 1);
    for (int i = std::max(first, 0); i <= last; ++i)
    {
        const auto slot = static_cast<std::size_t>(i);
        // A half-scrolled row starts above the inset, here (2 - 2.5) * 16 = -8 from it, and the
        // clip cuts it off.
        const int lineY = static_cast<int>((i - scroll_position) * lineHeight) + kInset;
        Color textColor = slot < line_colors.size() ? line_colors[slot] : GetColorAt(kColorNewLine);
        if (i == selection || i == highlight)
        {
            // The selection always gets a bar; the highlighted row gets one only when
            // highlight_bar is set. A row that is both uses the highlight text colour.
            if (i == selection || highlight_bar)
            {
                bar.SetColor(Faded(GetColorAt(kColorSelectionBar)));
                bar.FillRect(0, lineY, width, lineHeight);
            }
            if (i == highlight)
                textColor = GetColorAt(kColorHighlightText);
            else if (colors.size() >= 6)
                textColor = GetColorAt(kColorSelectedText);
        }
        // Without a font the bars are still drawn, but no text is.
        if (font == nullptr)
            continue;
        const std::string& line = lines[slot];
        const int textWidth = font->StringWidth(line);
        // justify 0 is left, 1 centred, any other value right-aligned, all against kInset.
        const int lineX = justify == 0 ? kInset : justify == 1 ? (width - textWidth) / 2 : width - textWidth - kInset;
        text.SetColor(Faded(textColor));
        text.DrawString(line, lineX, ascent + lineY + inset);
    }

    if (draw_outline)
    {
        g->SetColor(Faded(GetColorAt(kColorOutline)));
        g->DrawRect(0, 0, width - 1, height - 1);
    }
}

} // namespace Kest
