#pragma once
// The level editor of developer mode: a table of level parameters, one row per parameter and one column per
// level file content/level/level_NNN.xml, shown over the game in gui group 32 and toggled with Backspace. The
// game screen owns it and forwards its input and drawing while it is open (game/shell/level_editor.hpp).
//
// Every value is kept and edited as the text the file holds; saving writes the texts back into the
// attributes the files already have (a missing one shows "can't load" and is never written). Each file is
// saved explicitly through the file system's staged writer, so a failed save keeps the old file whole and is
// reported in a message box. Only the level files found at construction are ever written.
//
// Positions are pixels of the 1024 x 768 logical screen; the table's layout is fixed. Scrolls are kept
// within [min, 0]. The map page of group 33 (one level's board) is the editor_map_page the editor owns.
//
// Files: editor.cpp (object, opening and closing, input routing, buttons), editor_levels.cpp (rows and
// level files), editor_rows.cpp (the fixed row list), editor_table.cpp (clicks, the value edit box, validation),
// editor_draw.cpp (the table page), editor_map*.cpp and editor_page_*.cpp (the map page). Main thread only.

#include "game/editor/editor_rows.hpp"
#include "game/shell/level_editor.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Kest
{
class app;
class Graphics;
class game;
class ImageFont;
class EditWidget;
} // namespace Kest

class gui;
class editor_map_page;

class Editor : public level_editor
{
public:
    using ParamType = editor_param_type;
    using ParamRow = editor_param_row;
    static constexpr ParamType PARAM_TEXT = ::PARAM_TEXT;
    static constexpr ParamType PARAM_TOGGLE = ::PARAM_TOGGLE;
    static constexpr ParamType PARAM_INT = ::PARAM_INT;
    static constexpr ParamType PARAM_FLOAT = ::PARAM_FLOAT;

    // One level file; column i was read from level file i.
    struct LevelColumn
    {
        std::string file_name;
        std::vector<std::string> values; // one text per row
        int class_type = 0;
    };

    static constexpr const char* font_file = "content/font/Arial8.txt";
    static constexpr const char* common_file = "content/level/common.xml";
    // Where the level files and their maps are saved; swept of interrupted saves' leftovers at the start.
    static constexpr const char* level_folder = "content/level";
    static constexpr const char* missing_value = "can't load";
    // Players' profiles hold 100 completed-level flags: no level beyond them is looked for.
    static constexpr int max_levels = 100;
    static constexpr int table_group = 32;
    static constexpr int map_group = 33;
    static constexpr int hud_group = 1;

    // Removes the temporaries of interrupted saves from level_folder, then reads common.xml for the brick
    // weight rows and every level file; the font from font_file. application
    // may be null (no font, no messages: they go to the log).
    explicit Editor(Kest::app* application);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The game screen the editor works on; null: the application's. Tests build their own screen.
    void SetGameScreen(Kest::game* screen) { m_screen = screen; }

    // level_editor.
    [[nodiscard]] int GetLevelCount() const override { return static_cast<int>(m_levels.size()); }
    [[nodiscard]] float GetLevelPercStart(int level) const override;
    void SetLevelPercStart(int level, float t) override;
    // Writes every column into its file; false when a file could not be written (a message box names
    // them).
    bool SaveLevelFiles();
    void SaveLevels() override { SaveLevelFiles(); }
    [[nodiscard]] bool IsOpen() const override { return m_is_open; }
    void Draw(Kest::Graphics* g) override;
    void Update(float dt) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    void MouseDown(int x, int y, int button, int clicks) override;
    void MouseUp(int x, int y, int button, int clicks) override;
    void MouseWheel(int amount) override;
    void OnButton(int id) override;
    bool EditKey(int id, int key) override;

    void Open();
    void Close();
    // The table page itself (what Draw shows in group 32), also finding the hovered cell.
    void DrawTable(Kest::Graphics* g);
    // true commits the value edit box into its cell (after the checks), false drops it; either way the box
    // hides and the keyboard goes back to the game screen.
    void ValidateValue(bool commit);
    void BeginEdit();

    // The table as it stands.
    [[nodiscard]] const std::vector<ParamRow>& GetRows() const { return m_rows; }
    [[nodiscard]] const std::vector<LevelColumn>& GetLevels() const { return m_levels; }
    // Row index of a key; -1 when no row has it.
    [[nodiscard]] int FindRow(const std::string& key) const;
    // A cell's text, empty outside the table.
    [[nodiscard]] std::string GetValue(int column, int row) const;
    // Changes a cell in the table only (outside it: nothing).
    void SetValue(int column, int row, const std::string& value);

    // What the table view holds, for the game screen's tests and the benchmark.
    struct view_state
    {
        float scroll_x, scroll_y, min_scroll_x, min_scroll_y;
        int row_height, caption_width, column_width, narrow_width, wide_width;
        int hover_column, hover_row, hover_cell_x, hover_cell_y;
        int selected_column, edit_column, edit_row;
        bool dragging;
    };
    [[nodiscard]] view_state GetViewState() const;
    void SetScroll(float x, float y);
    void SelectColumn(int column) { m_selected_column = column; }

    // The map page (group 33), open or not.
    [[nodiscard]] editor_map_page& MapPage() { return *m_map; }
    [[nodiscard]] Kest::app* App() const { return m_app; }
    [[nodiscard]] Kest::ImageFont* Font() const { return m_font.get(); }
    [[nodiscard]] bool IsShiftHeld() const { return m_shift_held; }
    [[nodiscard]] bool IsCtrlHeld() const { return m_ctrl_held; }
    [[nodiscard]] bool IsAltHeld() const { return m_alt_held; }
    // A message box (and a log line); without an application only the log line.
    void ShowMessage(const std::string& text) const;

    // Table layout, pixels.
    static constexpr int table_x = 10;
    static constexpr int table_y = 55;
    static constexpr int table_w = 1004;
    static constexpr int table_h = 703;
    static constexpr int narrow_column = 50;
    static constexpr int widest_column = 200;
    static constexpr int edit_box_widget = -32011;

private:
    void AddParam(const std::string& caption, const std::string& key, ParamType type, int on_value, int off_value,
                  int min, int max, bool cycles, float float_min, float float_max, int tint_r, int tint_g, int tint_b);
    void AddParamRows();
    bool LoadLevel(const std::string& path);
    void LoadLevels();
    void MeasureWidths();
    void MeasureValueWidth();
    void ComputeMinScroll();
    void ClampScroll();

    void ClickTable(int button, int clicks);
    // Needs a selection: false (and the message) when no level column is selected.
    bool HasSelection() const;
    void PlaySelectedLevel();
    void OpenMapPage();
    void LeaveMapPage();

    [[nodiscard]] Kest::game* Screen() const;
    [[nodiscard]] gui* Gui() const;
    [[nodiscard]] Kest::EditWidget* EditBox() const;
    void HideAndLeave(int group) const;
    void ShowAndEnter(int group) const;
    [[nodiscard]] int CurrentGroup() const;
    [[nodiscard]] bool IsCellValid(int column, int row) const;
    [[nodiscard]] int TextWidth(const std::string& text) const;

    Kest::app* m_app = nullptr;
    Kest::game* m_screen = nullptr;
    bool m_saved_corner_text = false;
    int m_saved_group = -1;
    bool m_hud_hidden = false;
    bool m_is_open = false;
    std::vector<ParamRow> m_rows;
    std::vector<LevelColumn> m_levels;
    std::unique_ptr<Kest::ImageFont> m_font;
    float m_scroll_x = 0.0f;
    float m_scroll_y = 0.0f;
    float m_key_step_x = 15.0f; // pixels per time unit
    float m_key_step_y = 15.0f;
    float m_min_scroll_x = 0.0f;
    float m_min_scroll_y = 0.0f;
    int m_row_height = 0;
    int m_caption_width = 0;
    int m_column_width = narrow_column;
    int m_narrow_width = narrow_column;
    int m_wide_width = 0;
    bool m_dragging = false;
    int m_drag_start_x = 0;
    int m_drag_start_y = 0;
    int m_drag_dx = 0;
    int m_drag_dy = 0;
    float m_drag_scale = 1.0f;
    float m_edge_step = 30.0f; // pixels per update
    int m_view_x = 0;
    int m_view_y = 0;
    float m_wheel_step = 20.0f; // pixels per time unit and notch
    int m_mouse_x = 0;
    int m_mouse_y = 0;
    int m_hover_column = -1;
    int m_hover_row = -1;
    int m_hover_cell_x = 0;
    int m_hover_cell_y = 0;
    int m_selected_column = -1;
    int m_edit_column = -1;
    int m_edit_row = -1;
    bool m_ctrl_held = false;
    bool m_alt_held = false;
    bool m_shift_held = false;
    std::unique_ptr<editor_map_page> m_map;
};
