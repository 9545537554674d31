/*
 * Runs a level editor over the game screen. It shows a scrollable table with one column per level
 * and one row per parameter, and a map page for the selected level that editor_map_page handles.
 * Open hides the current gui group and, if shown, the HUD, then shows the table group; Close puts
 * back what Open saved. Keys and mouse events go by the current gui group: the table's events are
 * handled here and the map group's are passed to m_map. ClampScroll keeps both scroll values
 * between the minimums from ComputeMinScroll and zero, so those minimums must be recomputed
 * whenever the row count, level count or column width changes.
 */
#include "game/editor/editor.hpp"

#include "engine/pak_interface.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/editor/editor_map.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/profile_manager.hpp"

#include <algorithm>

namespace
{

// Key codes that KeyDown and KeyUp compare against their key argument.
constexpr int kKeyBackspace = 8;
constexpr int kKeyShift = 16;
constexpr int kKeyCtrl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;

// Button indices as passed to the mouse handlers; MouseDown starts a drag only for the right
// button.
constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;

// Button ids of gui groups 32 and 33.
constexpr int kButtonMapPage = -100;
constexpr int kButtonScrollLeft = -12341;
constexpr int kButtonScrollRight = -12342;
constexpr int kButtonScrollUp = -12343;
constexpr int kButtonScrollDown = -12344;
constexpr int kButtonSaveClose = -12345;
constexpr int kButtonSavePlay = -12347;
constexpr int kButtonClose = -32009;
constexpr int kButtonWidth = -32010;
constexpr int kButtonPlay = -32012;
constexpr int kButtonMapBack = -33000;
constexpr int kButtonMapSavePlay = -33001;
constexpr int kButtonMapSaveBack = -33002;
constexpr int kButtonMapRandom = -33003;
constexpr int kButtonMapClose = -33004;

const char* const kNoMapPage = "Невозможно запустить дополнительное редактирование для выбранного уровня!\n"
                               "(вероятнее всего для этой механики оно не поддерживается)";

const char* const kNoSelection = "Уровень не выбран!\nНужно кликнуть мышью по линейке с номерами уровней,\n"
                                 "чтобы столбец уровня был подсвечен зелёным цветом.";

} // namespace

Editor::Editor(Kest::app* application) : m_app(application), m_map(std::make_unique<editor_map_page>(*this))
{
    // From here on the game reads what the editor saves, also where main.pak holds the same file.
    if (PakInterface* pack = GetPakInterface())
        pack->SetLooseFilesFirst(true);
    if (m_app != nullptr)
        m_font = std::make_unique<Kest::ImageFont>(m_app->font_host(), font_file);
    // Saves cut short (a kill, a power cut) leave their temporary files beside what they saved; one game runs
    // at a time (its instance lock), so none of them is being written now.
    if (const int stale = remove_stale_content_temporaries(level_folder); stale > 0)
        write_log(0, "Level editor: removed " + std::to_string(stale) + " temporary files of interrupted saves in " +
                         std::string(level_folder) + "\r\n");
    // Rows and levels must be filled, and the column width set, before ComputeMinScroll reads
    // their counts and sizes.
    AddParamRows();
    LoadLevels();
    MeasureWidths();
    // The table starts narrow; the width button switches between the narrow and wide widths.
    m_column_width = m_narrow_width;
    ComputeMinScroll();
}

Editor::~Editor()
{
    // The map page is freed here as well as in Close, so an editor destroyed while open still
    // releases it.
    m_map->MapFree();
}

// If no screen is set, falls back to the app's current game and yields null when there is no app
// or the game is not a Kest::game. The gui helpers below do nothing when this is null.
Kest::game* Editor::Screen() const
{
    if (m_screen != nullptr)
        return m_screen;
    return m_app != nullptr ? dynamic_cast<Kest::game*>(m_app->GetGame()) : nullptr;
}

gui* Editor::Gui() const
{
    Kest::game* screen = Screen();
    return screen != nullptr ? screen->GetGui() : nullptr;
}

int Editor::CurrentGroup() const
{
    const gui* menus = Gui();
    // -1 matches none of the editor's groups, so without a gui no input is routed anywhere.
    return menus != nullptr ? menus->get_current_group() : -1;
}

void Editor::HideAndLeave(int group) const
{
    if (gui* menus = Gui())
    {
        menus->show_group(group, false);
        menus->activate_group(group, true);
    }
}

void Editor::ShowAndEnter(int group) const
{
    if (gui* menus = Gui())
    {
        menus->show_group(group, true);
        menus->activate_group(group, false);
    }
}

// Without an app the text is only logged.
void Editor::ShowMessage(const std::string& text) const
{
    write_log(0, "Level editor: " + text + "\r\n");
    if (m_app != nullptr)
        m_app->ReportFatalError(text);
}

// Worked example: table_w 1000, caption 200, 10 levels of width 100 give min_x = 800 - 1000 =
// -200, so scroll 0 shows the first column and -200 the last. Content narrower than the table
// gives a positive minimum.
void Editor::ComputeMinScroll()
{
    m_min_scroll_x =
        static_cast<float>((table_w - m_caption_width) - static_cast<int>(m_levels.size()) * m_column_width);
    m_min_scroll_y = static_cast<float>(table_h - static_cast<int>(m_rows.size()) * m_row_height);
}

void Editor::ClampScroll()
{
    // Taking max before min means a positive minimum (content smaller than the table) clamps to 0,
    // e.g. max(-10, 50) = 50, then min(50, 0) = 0.
    m_scroll_x = std::min(std::max(m_scroll_x, m_min_scroll_x), 0.0f);
    m_scroll_y = std::min(std::max(m_scroll_y, m_min_scroll_y), 0.0f);
}

void Editor::SetScroll(float x, float y)
{
    m_scroll_x = x;
    m_scroll_y = y;
    ClampScroll();
}

Editor::view_state Editor::GetViewState() const
{
    // Positional braces, so the values must stay in view_state's member order.
    return {m_scroll_x,     m_scroll_y,        m_min_scroll_x, m_min_scroll_y, m_row_height, m_caption_width,
            m_column_width, m_narrow_width,    m_wide_width,   m_hover_column, m_hover_row,  m_hover_cell_x,
            m_hover_cell_y, m_selected_column, m_edit_column,  m_edit_row,     m_dragging};
}

void Editor::Open()
{
    Kest::game* screen = Screen();
    gui* menus = Gui();
    // Without a screen and gui nothing changes and m_is_open stays false.
    if (screen == nullptr || menus == nullptr)
        return;
    if (Kest::after_render* overlay = screen->GetOverlay())
    {
        m_saved_corner_text = overlay->IsCornerTextVisible();
        overlay->SetCornerTextVisible(false);
    }
    // The group and the corner-text state are saved before anything is hidden so that Close can
    // restore them.
    m_saved_group = menus->get_current_group();
    // Only a HUD that is mostly faded in gets hidden, and m_hud_hidden records this so Close shows
    // again only what Open hid.
    if (menus->get_group_fade(hud_group) > 0.9f)
    {
        m_hud_hidden = true;
        menus->show_group(hud_group, false);
    }
    HideAndLeave(m_saved_group);
    ShowAndEnter(table_group);
    ValidateValue(false);
    if (m_app != nullptr)
        m_app->EnableCustomCursors(false);
    // Particles stop while the table is up; Close restarts them.
    if (auto* field = dynamic_cast<game_field*>(screen->GetField()))
        field->stop_enviro_particles();
    m_is_open = true;
    // The table's geometry, for scripted checks that click its cells.
    write_log(0, "Level editor: opened, " + std::to_string(m_levels.size()) + " levels x " +
                     std::to_string(m_rows.size()) + " rows, caption width " + std::to_string(m_caption_width) +
                     ", row height " + std::to_string(m_row_height) + ", column width " +
                     std::to_string(m_column_width) + "\r\n");
}

void Editor::Close()
{
    Kest::game* screen = Screen();
    gui* menus = Gui();
    if (screen == nullptr || menus == nullptr)
        return;
    ValidateValue(false);
    // Freeing the map page here means leaving from the map page drops its unwritten edits.
    m_map->MapFree();
    HideAndLeave(table_group);
    HideAndLeave(map_group);
    // Restores the group saved by Open, after both editor groups are hidden.
    ShowAndEnter(m_saved_group);
    // Shows the HUD again only if Open hid it, then clears the flag so a later Open starts fresh.
    if (m_hud_hidden)
    {
        menus->show_group(hud_group, true);
        m_hud_hidden = false;
    }
    if (Kest::after_render* overlay = screen->GetOverlay())
    {
        overlay->ClearOverlayLines();
        overlay->SetCornerTextVisible(m_saved_corner_text);
    }
    if (m_app != nullptr)
        if (profile_manager* profiles = m_app->GetProfiles())
            profiles->apply_current_settings();
    if (auto* field = dynamic_cast<game_field*>(screen->GetField()))
        field->restart_enviro_particles();
    m_is_open = false;
}

void Editor::Update(float dt)
{
    if (!m_is_open)
        return;
    if (m_app != nullptr)
        m_app->AdvanceClock(dt);
    // Edge scrolling is off during a right-button drag.
    if (!m_dragging)
    {
        const int width = m_app != nullptr ? m_app->GetLogicalWidth() : 1024;
        const int height = m_app != nullptr ? m_app->GetLogicalHeight() : 768;
        const auto edge = [this](float& scroll, float step)
        {
            scroll += step;
            ValidateValue(false);
        };
        if (m_mouse_x <= 2)
            edge(m_scroll_x, m_edge_step);
        // The pointer triggers a scroll within 3 pixels of an edge, e.g. x >= 1021 on a 1024-wide
        // screen. Each call moves by the fixed m_edge_step, not by dt.
        if (m_mouse_x >= width - 3)
            edge(m_scroll_x, -m_edge_step);
        if (m_mouse_y <= 2)
            edge(m_scroll_y, m_edge_step);
        if (m_mouse_y >= height - 3)
            edge(m_scroll_y, -m_edge_step);
    }
    // The edge scrolls are not clamped one by one, so the clamp here keeps the result in range.
    ClampScroll();
}

void Editor::KeyDown(int key)
{
    // Without an app the frame time is 0, so the arrow keys then do not move the view.
    const float frame = m_app != nullptr ? m_app->GetFrameTime() : 0.0f;
    switch (key)
    {
    // Backspace toggles the editor; the scroll keys below change the view even when it is closed.
    case kKeyBackspace:
        if (m_is_open)
            Close();
        else
            Open();
        break;
    case kKeyShift:
        m_shift_held = true;
        break;
    case kKeyCtrl:
        m_ctrl_held = true;
        break;
    case kKeyAlt:
        m_alt_held = true;
        break;
    case kKeyPageUp:
        m_scroll_y = 0.0f;
        break;
    case kKeyPageDown:
        m_scroll_y = m_min_scroll_y;
        break;
    case kKeyEnd:
        m_scroll_x = m_min_scroll_x;
        break;
    case kKeyHome:
        m_scroll_x = 0.0f;
        break;
    case kKeyLeft:
        m_scroll_x += frame * m_key_step_x;
        break;
    case kKeyUp:
        m_scroll_y += frame * m_key_step_y;
        break;
    case kKeyRight:
        m_scroll_x -= frame * m_key_step_x;
        break;
    case kKeyDown:
        m_scroll_y -= frame * m_key_step_y;
        break;
    case kKeyInsert:
        // Insert jumps to the horizontal middle, halfway between 0 and the last column.
        m_scroll_x = m_min_scroll_x * 0.5f;
        break;
    default:
        break;
    }
    ClampScroll();
    // Map keys go to the map page after the table has handled them, so both see the same key.
    if (CurrentGroup() == map_group)
        m_map->MapKeyDown(key);
}

// Only the modifier flags are released here; all other keys are ignored on release.
void Editor::KeyUp(int key)
{
    if (key == kKeyShift)
        m_shift_held = false;
    else if (key == kKeyCtrl)
        m_ctrl_held = false;
    else if (key == kKeyAlt)
        m_alt_held = false;
}

void Editor::MouseMove(int x, int y)
{
    m_mouse_x = x;
    m_mouse_y = y;
    if (CurrentGroup() == map_group)
        m_map->MapMouseMove(x, y);
}

void Editor::MouseDrag(int x, int y)
{
    m_mouse_x = x;
    m_mouse_y = y;
    if (m_dragging)
    {
        // Offset from the drag start, scaled and truncated, e.g. start 100, x 140, scale 0.5 gives
        // 20.
        m_drag_dx = static_cast<int>(static_cast<float>(x - m_drag_start_x) * m_drag_scale);
        m_drag_dy = static_cast<int>(static_cast<float>(y - m_drag_start_y) * m_drag_scale);
    }
}

void Editor::MouseDown(int x, int y, int button, int /*clicks*/)
{
    m_mouse_x = x;
    m_mouse_y = y;
    // A right press in the table starts a drag and records where it began.
    if (CurrentGroup() == table_group && button == kButtonRight)
    {
        m_dragging = true;
        m_drag_start_x = x;
        m_drag_start_y = y;
        ValidateValue(true);
    }
}

void Editor::MouseUp(int x, int y, int button, int clicks)
{
    m_mouse_x = x;
    m_mouse_y = y;
    // Clicks on the table are resolved on release by ClickTable.
    if (CurrentGroup() == table_group)
        ClickTable(button, clicks);
    else if (CurrentGroup() == map_group)
        m_map->MapMouseUp(x, y, button, clicks);
}

void Editor::MouseWheel(int amount)
{
    if (CurrentGroup() != table_group)
        return;
    const float frame = m_app != nullptr ? m_app->GetFrameTime() : 0.0f;
    // A positive amount raises m_scroll_y toward 0, which is the top of the table.
    m_scroll_y += frame * m_wheel_step * static_cast<float>(amount);
    ClampScroll();
}

bool Editor::HasSelection() const
{
    // A column index is valid only within the level list; otherwise the no-selection message is
    // shown, so every button that checks this reports it.
    if (m_selected_column >= 0 && m_selected_column < static_cast<int>(m_levels.size()))
        return true;
    ShowMessage(kNoSelection);
    return false;
}

void Editor::PlaySelectedLevel()
{
    Kest::game* screen = Screen();
    if (screen == nullptr)
        return;
    // The file name is copied before DestroyField and ChangeLevel run. Callers must have checked
    // HasSelection, because the index is not checked here.
    const std::string file = m_levels[static_cast<std::size_t>(m_selected_column)].file_name;
    screen->DestroyField();
    screen->ChangeLevel(file.c_str());
    HideAndLeave(table_group);
    HideAndLeave(map_group);
    // The group saved at Open is hidden too, so the menu the editor was opened from does not
    // reappear over the level.
    HideAndLeave(m_saved_group);
    if (gui* menus = Gui())
        menus->activate_group(hud_group, false);
}

void Editor::OpenMapPage()
{
    ValidateValue(false);
    // If the map page cannot start, its own problem text is shown, or the generic message when
    // that is empty, and the table stays up.
    if (!m_map->MapInit(m_selected_column))
    {
        ShowMessage(m_map->init_problem().empty() ? kNoMapPage : m_map->init_problem());
        return;
    }
    HideAndLeave(table_group);
    ShowAndEnter(map_group);
}

void Editor::LeaveMapPage()
{
    m_map->MapFree();
    HideAndLeave(map_group);
    ShowAndEnter(table_group);
    ValidateValue(false);
}

void Editor::OnButton(int id)
{
    switch (id)
    {
    case kButtonMapPage:
        if (HasSelection())
            OpenMapPage();
        break;
    case kButtonScrollLeft:
        m_scroll_x += 100.0f;
        break;
    case kButtonScrollRight:
        m_scroll_x -= 100.0f;
        break;
    case kButtonScrollUp:
        m_scroll_y += 25.0f;
        break;
    case kButtonScrollDown:
        m_scroll_y -= 25.0f;
        break;
    // A table not wholly saved stays open with its edits, as a map page does: closing would hide that the
    // files are not what the table shows, and playing would play the old files.
    case kButtonSaveClose:
        if (m_is_open && SaveLevelFiles())
            Close();
        break;
    case kButtonSavePlay:
        if (HasSelection() && m_is_open && SaveLevelFiles())
        {
            Close();
            PlaySelectedLevel();
        }
        break;
    case kButtonClose:
        if (m_is_open)
            Close();
        break;
    case kButtonWidth:
        // The minimum scroll depends on the column width, so it is recomputed right after the
        // width switches.
        m_column_width = m_column_width == m_narrow_width ? m_wide_width : m_narrow_width;
        ComputeMinScroll();
        ValidateValue(false);
        break;
    case kButtonPlay:
        if (HasSelection() && m_is_open)
        {
            Close();
            PlaySelectedLevel();
        }
        break;
    case kButtonMapBack:
        LeaveMapPage();
        break;
    case kButtonMapSavePlay:
        // A page or a table not wholly saved stays open with its edits: playing now would play the old files.
        if (HasSelection() && m_is_open && m_map->MapSave() && SaveLevelFiles())
        {
            Close();
            PlaySelectedLevel();
        }
        break;
    case kButtonMapSaveBack:
        // Leaving would free the edits that were not written.
        if (m_map->MapSave())
            LeaveMapPage();
        break;
    case kButtonMapRandom:
        m_map->MapRandomize();
        break;
    // Closes from the map page without saving it.
    case kButtonMapClose:
        m_map->MapFree();
        if (m_is_open)
            Close();
        break;
    default:
        break;
    }
    // One clamp here covers the fixed steps of the scroll buttons and the width switch.
    ClampScroll();
}
