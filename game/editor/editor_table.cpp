// The table page's clicks, the value edit box and the checks a typed value passes before it enters a cell.

#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/editor/editor.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace
{

constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

const char* const kForbiddenCharacters = "Значение параметра не может содержать символы <> или двойные кавычки";
const char* const kNotAnInteger = "Значение числового параметра может состоять только из цифр.";
const char* const kNotAFloat =
    "Значение числового параметра с плавающей точкой может состоять только из цифр и символа точки.";

// The leading sign and digits after leading blanks, as the C library reads an integer; 0 without digits.
// Read wide, so that a number beyond the integer range is seen as such instead of wrapping into it; one
// beyond even the wide range reads as its nearest end, which is just as far out.
long long DecimalValue(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string OutOfRange(const std::string& value, const std::string& low, const std::string& high)
{
    return "Вы ввели неправильное значение параметра равное " + value +
           "\nДля этого параметра допустимы значения в интервале от " + low + " до " + high;
}

// Shortest general notation with six significant digits: 1.5 gives "1.5", 2.0 gives "2".
std::string General(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

bool OnlyCharacters(const std::string& text, const char* allowed)
{
    return text.find_first_not_of(allowed) == std::string::npos;
}

} // namespace

Kest::EditWidget* Editor::EditBox() const
{
    const gui* menus = Gui();
    return menus != nullptr ? dynamic_cast<Kest::EditWidget*>(menus->get_widget(edit_box_widget)) : nullptr;
}

void Editor::ClickTable(int button, int clicks)
{
    if (button == kButtonRight)
    {
        m_dragging = false;
        m_scroll_x += static_cast<float>(m_drag_dx);
        m_drag_dx = 0;
        m_scroll_y += static_cast<float>(m_drag_dy);
        m_drag_dy = 0;
        ClampScroll();
        return;
    }
    if (button != kButtonLeft || clicks != 1)
        return;
    if (m_mouse_y > table_y - m_row_height && m_mouse_y < table_y)
    {
        m_selected_column = m_hover_column;
        return;
    }
    if (!IsCellValid(m_hover_column, m_hover_row))
    {
        ValidateValue(true);
        return;
    }
    const ParamRow& row = m_rows[static_cast<std::size_t>(m_hover_row)];
    const std::string value = GetValue(m_hover_column, m_hover_row);
    if (row.type == PARAM_TOGGLE)
    {
        const std::string on = std::to_string(row.on_value);
        const std::string off = std::to_string(row.off_value);
        SetValue(m_hover_column, m_hover_row, value == on ? off : on);
        // Alt spreads the row: off before the clicked level, on after it.
        if (m_alt_held)
            for (int c = 0; c < GetLevelCount(); ++c)
                if (c != m_hover_column)
                    SetValue(c, m_hover_row, c < m_hover_column ? off : on);
        ValidateValue(true);
    }
    else if (row.type == PARAM_INT && row.cycles)
    {
        const long long next = std::min(DecimalValue(value), static_cast<long long>(row.max)) + 1;
        SetValue(m_hover_column, m_hover_row, std::to_string(next > row.max || m_ctrl_held ? row.min : next));
    }
    else
    {
        ValidateValue(true);
        BeginEdit();
    }
}

void Editor::BeginEdit()
{
    if (!IsCellValid(m_hover_column, m_hover_row))
    {
        ValidateValue(false);
        return;
    }
    Kest::EditWidget* box = EditBox();
    if (box == nullptr)
        return;
    box->SetBounds(m_hover_cell_x - 1, m_hover_cell_y - 1, m_column_width + 1, m_row_height + 1);
    box->SetText(GetValue(m_hover_column, m_hover_row), true);
    gui* menus = Gui();
    menus->set_widget_disabled(edit_box_widget, false);
    menus->set_widget_visible(edit_box_widget, true);
    if (box->manager != nullptr)
        box->manager->SetFocus(box);
    m_edit_column = m_hover_column;
    m_edit_row = m_hover_row;
}

void Editor::ValidateValue(bool commit)
{
    Kest::EditWidget* box = EditBox();
    if (commit && IsCellValid(m_edit_column, m_edit_row) && box != nullptr && !box->disabled && box->visible)
    {
        const std::string text = box->text;
        const ParamRow& row = m_rows[static_cast<std::size_t>(m_edit_row)];
        if (text.find_first_of("<>\"") != std::string::npos)
            ShowMessage(kForbiddenCharacters);
        else if (row.type == PARAM_INT)
        {
            if (!OnlyCharacters(text, "0123456789-"))
                ShowMessage(kNotAnInteger);
            else if (const long long value = DecimalValue(text); value < row.min || value > row.max)
            {
                // Beyond the integer range the number is shown as typed: no integer stands for it.
                const bool beyond = value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max();
                ShowMessage(OutOfRange(beyond ? text : std::to_string(value), std::to_string(row.min),
                                       std::to_string(row.max)));
            }
            else
                SetValue(m_edit_column, m_edit_row, text);
        }
        else if (row.type == PARAM_FLOAT)
        {
            if (!OnlyCharacters(text, "0123456789-."))
                ShowMessage(kNotAFloat);
            else if (const auto value = static_cast<float>(std::strtod(text.c_str(), nullptr));
                     value < row.float_min || value > row.float_max)
                ShowMessage(OutOfRange(General(value), General(row.float_min), General(row.float_max)));
            else
                SetValue(m_edit_column, m_edit_row, text);
        }
        else
            SetValue(m_edit_column, m_edit_row, text);
    }
    if (gui* menus = Gui())
    {
        menus->set_widget_disabled(edit_box_widget, true);
        menus->set_widget_visible(edit_box_widget, false);
    }
    // Keys go back to the game screen, and through it to the editor.
    if (Kest::game* screen = Screen(); screen != nullptr && screen->manager != nullptr)
        screen->manager->SetFocus(screen);
}

bool Editor::EditKey(int id, int key)
{
    if (id == edit_box_widget)
    {
        if (key == kKeyEnter)
            ValidateValue(true);
        else if (key == kKeyEscape)
            ValidateValue(false);
    }
    return true;
}
