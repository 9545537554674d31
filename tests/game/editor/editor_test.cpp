// The level editor on the game screen's test fixture: level files written by the test, the real small font,
// a gui with the editor's groups and its value box, and the message boxes recorded.

#include "engine/file_system.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/after_render.hpp"
#include "platform/ui.hpp"
#include "tests/game/field/field_test_support.hpp"
#include "tests/game/shell/game_test_support.hpp"
#include "tests/support/locked_path.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using TestSupport::ReadFile;
using TestSupport::WriteFile;

constexpr int kEditBox = -32011;

// Builds level i's path with the number zero-padded to three digits, e.g. 7 gives
// content/level/level_007.xml and 100 gives level_100.xml, since %03d pads but never cuts.
std::string LevelName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "content/level/level_%03d.xml", i);
    return name;
}

// Every attribute the table edits, by element path, with a value per level; brick weights for the three
// named bricks of the test's common.xml.
std::map<std::string, std::map<std::string, std::string>> FullLevel(int i)
{
    // The number is spliced into texts so each level's values differ: level 11 gets bg_11.png and
    // m_perc_start "0.11", which the discovery test reads back as that exact text.
    const std::string n = std::to_string(i);
    // Keys are element paths and values map attribute names to texts, so element + "/" + name is
    // the key config_handle reads. Next and previous links chain neighbouring levels, with level 0
    // pointing back at itself, and fall_dir cycles 0..5 by level number.
    return {
        {"root",
         {{"m_class_type", "3"},
          {"track", "content/music/level_a.ogg"},
          {"m_next_level", LevelName(i + 1)},
          {"m_prev_level", LevelName(i > 0 ? i - 1 : 0)},
          {"m_last_level", "0"},
          {"bground_img", "content/texture/level/bg_" + n + ".png"},
          {"current_time_of_day", "0"},
          {"m_perc_start", "0." + n},
          {"m_perc_end", "0." + std::to_string(i + 1)}}},
        {"root/chain_match",
         {{"width", "9"},
          {"height", "12"},
          {"gui_establish_sx", "1024"},
          {"gui_establish_sy", "0"},
          {"fall_dir", std::to_string(i % 6)},
          {"core_whirlwind_switch_charge", "40"}}},
        {"root/chain_match/brick_weight", {{"red", "10"}, {"green", "20"}, {"blue", "30"}}},
        {"root/chain_match/bonus_dont_gen_override",
         {{"b0", "0"}, {"b1", "0"}, {"b2", "1"}, {"b3", "0"}, {"b4", "0"}, {"b5", "1"}, {"b6", "0"}}},
    };
}

// Writes root's attributes on <root>, chain_match's on <chain_match>, and its two known children
// as empty elements inside it. Only these four paths reach the file, so any other key in the map
// is dropped. Attributes come out in std::map order, alphabetical by name, and values go in
// unescaped.
void WriteLevelFile(int i, const std::map<std::string, std::map<std::string, std::string>>& level)
{
    // Each pair becomes ` name="value"` with a leading space, so the text can follow the element
    // name directly; an empty map gives an empty string.
    const auto attributes = [](const std::map<std::string, std::string>& values)
    {
        std::string text;
        for (const auto& [name, value] : values)
            text += " " + name + "=\"" + value + "\"";
        return text;
    };
    // at() throws std::out_of_range when the map has no "root" entry; every caller here keeps it.
    std::string xml = "<?xml version=\"1.0\"?>\n<root" + attributes(level.at("root")) + ">\n";
    // Without chain_match the file has only root's attributes, and its children are skipped even
    // if the map still holds them.
    if (level.count("root/chain_match") != 0)
    {
        xml += "  <chain_match" + attributes(level.at("root/chain_match")) + ">\n";
        // Each child is looked up on its own so a test can erase one (brick_weight in the
        // missing-keys test) and the element is then left out rather than written empty.
        for (const char* child : {"brick_weight", "bonus_dont_gen_override"})
            if (const auto it = level.find(std::string("root/chain_match/") + child); it != level.end())
                xml += std::string("    <") + child + attributes(it->second) + "/>\n";
        xml += "  </chain_match>\n";
    }
    xml += "</root>\n";
    WriteFile(LevelName(i), xml);
}

// Writes levels 0..count-1 with FullLevel's values and no gaps, since discovery stops at the first
// missing number.
void WriteLevels(int count)
{
    for (int i = 0; i < count; ++i)
        WriteLevelFile(i, FullLevel(i));
}

// Bricks 0 and 1 are named too: they must still get no row.
void WriteBricks(const std::vector<std::string>& names)
{
    // Builds common.xml's brick list: one <brick_i/> per name, with weight_pname only for a
    // non-empty name, and qty set to the list's size. For {"zero", "one", "red"} that gives
    // qty="3" and brick_0 to brick_2. An empty name writes a brick with no weight_pname, which the
    // rows test uses for its unnamed brick.
    std::string bricks;
    for (std::size_t i = 0; i < names.size(); ++i)
        bricks += "<brick_" + std::to_string(i) + (names[i].empty() ? "" : " weight_pname=\"" + names[i] + "\"") + "/>";
    WriteFile("content/level/common.xml", "<?xml version=\"1.0\"?>\n<root><chain_match><bricks qty=\"" +
                                              std::to_string(names.size()) + "\">" + bricks +
                                              "</bricks></chain_match></root>\n");
}

class EditorTest : public GameScreenTest
{
protected:
    // Runs after the base fixture's setup, then copies the small font and sets the default bricks
    // and the message capture.
    void SetUp() override
    {
        GameScreenTest::SetUp();
        // copy_file does not make folders, so the font folder comes first; overwrite_existing
        // keeps a rerun from failing on a file already there.
        std::filesystem::create_directories("content/font");
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_BINARY_DIR) + "/bin/content/font/" + file,
                                       std::string("content/font/") + file,
                                       std::filesystem::copy_options::overwrite_existing);
        // Five bricks, of which only red, green and blue (2 to 4) become weight rows; these match
        // the brick_weight attributes that FullLevel writes.
        WriteBricks({"zero", "one", "red", "green", "blue"});
        // The list is static and outlives each test, so it is emptied here before the handler
        // starts filling it.
        Messages().clear();
        // Every message box is recorded and answered with OK, so no dialog waits; the title and
        // flags are ignored.
        Platform::SetMessageBoxHandler(
            [](const std::string& text, const std::string&, unsigned) -> int
            {
                Messages().push_back(text);
                return Platform::kIdOk;
            });
    }
    // The message boxes shown, in order (the handler is a plain function).
    static std::vector<std::string>& Messages()
    {
        // A function-local static, so the captureless handler can reach it; it lives for the whole
        // run, which is why SetUp clears it.
        static std::vector<std::string> shown;
        return shown;
    }
    // The replacement check is cleared here too, in case a test stopped between setting and
    // clearing it. mEditor is only a raw pointer to what the factory handed out, so it is nulled
    // before the base teardown.
    void TearDown() override
    {
        SetReplacementCheck(nullptr);
        mEditor = nullptr;
        GameScreenTest::TearDown();
    }

    // The game screen in developer mode with the editor's groups; the editor made by the factory.
    // rewrite: changes the written level files before the game (and its editor) reads them.
    Editor& StartEditor(int levels, const std::function<void()>& rewrite = {})
    {
        // The files are written before StartGame because the editor is made during the game's
        // start and reads them then; rewrite runs after WriteLevels, so it can overwrite any of
        // them or add files.
        WriteLevels(levels);
        if (rewrite)
            rewrite();
        // Group 1 is the HUD the editor returns to and group 32 the table, holding the single edit
        // widget with kEditBox's id at 10,60, 50 by 20 and 250 characters. Group 33 is current
        // while the map page is open.
        WriteGui("<group_1 widgets_qty=\"0\"/><group_32 widgets_qty=\"1\"><widget_0 type=\"2\" id=\"-32011\" "
                 "x=\"10\" y=\"60\" w=\"50\" h=\"20\" max_chars=\"250\"/></group_32><group_33 widgets_qty=\"0\"/>");
        WriteGameSettings("cheats=\"1\"");
        // The app gets the unique_ptr while the fixture keeps a raw pointer to the same editor,
        // which is how the tests reach it.
        mFactory.set_editor_creator(
            [this](Kest::app* application)
            {
                auto made = std::make_unique<Editor>(application);
                mEditor = made.get();
                return made;
            });
        Kest::game& game = StartGame();
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void, which a function returning
        // Editor& cannot do.
        EXPECT_NE(mEditor, nullptr);
        mEditor->SetGameScreen(&game);
        Enter(1);
        // The canvas is 1024 pixels wide; the toggle drawing test indexes its pixels as x + 1024 *
        // y, so the two must stay equal.
        mCanvas.Create(1024, 768);
        return *mEditor;
    }

    Editor& Open()
    {
        // Key 8 (Backspace) toggles the editor, so calling Open while it is already open would
        // close it; the expectation catches that.
        mEditor->KeyDown(8);
        EXPECT_TRUE(mEditor->IsOpen());
        return *mEditor;
    }

    int Row(const std::string& key) const
    {
        // FindRow gives a negative number for an unknown key; the failure names the key, and the
        // value is still returned so the test goes on.
        const int row = mEditor->FindRow(key);
        EXPECT_GE(row, 0) << key;
        return row;
    }

    // Where the last draw put cell (column, row): inside it, away from the grid lines.
    [[nodiscard]] std::pair<int, int> CellPoint(int column, int row) const
    {
        // Repeats the draw's clamp: scroll is held between its minimum and 0, so scroll_x -140
        // with a minimum of -400 gives -140, and a scroll of 20 gives 0. Columns start after the
        // caption column, and adding half a column and half a row puts the point at the cell's
        // centre, away from the grid lines. For column 2 with 50-wide columns that is 125 past the
        // captions plus the scroll.
        const Editor::view_state v = mEditor->GetViewState();
        const int vx = std::min(std::max(static_cast<int>(v.scroll_x), static_cast<int>(v.min_scroll_x)), 0);
        const int vy = std::min(std::max(static_cast<int>(v.scroll_y), static_cast<int>(v.min_scroll_y)), 0);
        return {Editor::table_x + v.caption_width + vx + column * v.column_width + v.column_width / 2,
                Editor::table_y + vy + row * v.row_height + v.row_height / 2};
    }

    // The move comes before the draw, because the draw is what finds the hovered cell; a click
    // without a draw at the same point would act on the previous hover.
    void DrawAt(int x, int y)
    {
        Kest::Graphics g(&mCanvas);
        mEditor->MouseMove(x, y);
        mEditor->Draw(&g);
    }

    // Button 0 is the left one (the tests use 1 for the right and 2 for the middle); clicks is the
    // count passed on, and 2 makes a double click.
    void Click(int x, int y, int clicks = 1)
    {
        DrawAt(x, y);
        mEditor->MouseUp(x, y, 0, clicks);
    }

    void ClickCell(int column, int row, int clicks = 1)
    {
        const auto [x, y] = CellPoint(column, row);
        Click(x, y, clicks);
    }

    // Null when the group has no widget with kEditBox's id or that widget is not an EditWidget.
    Kest::EditWidget* Box() const { return dynamic_cast<Kest::EditWidget*>(mGame->GetGui()->get_widget(kEditBox)); }

    // Opens the box on the cell, types text into it and presses Enter.
    void Type(int column, int row, const std::string& text)
    {
        // ASSERT in a void helper returns from Type only, so the caller's checks still run. Key 13
        // is Enter, passed with the box's id as the commit.
        ClickCell(column, row);
        ASSERT_TRUE(Box() != nullptr && Box()->visible) << "the box opens on a text, float or plain integer cell";
        Box()->SetText(text, true);
        mEditor->EditKey(kEditBox, 13);
    }

    // Not owned: set by the factory in StartEditor and cleared in TearDown; it stays null in tests
    // that build their own Editor(nullptr).
    Editor* mEditor = nullptr;
    Kest::MemoryImage mCanvas;
    // The same static list as Messages(), under a shorter name.
    std::vector<std::string>& mMessages = Messages();
};

// The texts the tests expect: kM1 for a value with <, > or a double quote, checked on any row and
// before the number checks ("<5" on width gives kM1); kM2 for an integer row given text such as 1a
// or 1.5; kM3 for a float row such as 0,5.
const std::string kM1 = "Значение параметра не может содержать символы <> или двойные кавычки";
const std::string kM2 = "Значение числового параметра может состоять только из цифр.";
const std::string kM3 =
    "Значение числового параметра с плавающей точкой может состоять только из цифр и символа точки.";
// The range message: the value as typed, then the low and high bounds, e.g. M4("0", "1", "1000")
// for width.
std::string M4(const std::string& value, const std::string& low, const std::string& high)
{
    return "Вы ввели неправильное значение параметра равное " + value +
           "\nДля этого параметра допустимы значения в интервале от " + low + " до " + high;
}
// kN1 answers a button that needs a level when no column is selected; kN2 answers the map button
// when the selected level's kind has none (class type 6 in the last test).
const std::string kN1 = "Уровень не выбран!\nНужно кликнуть мышью по линейке с номерами уровней,\n"
                        "чтобы столбец уровня был подсвечен зелёным цветом.";
const std::string kN2 = "Невозможно запустить дополнительное редактирование для выбранного уровня!\n"
                        "(вероятнее всего для этой механики оно не поддерживается)";

// ---- rows and level files

TEST_F(EditorTest, RowsFollowTheFixedListWithOneWeightRowPerNamedBrick)
{
    // Brick 3 has no name, brick 5 repeats brick 2's: neither gets a row.
    WriteBricks({"zero", "one", "red", "", "blue", "red"});
    // Editor(nullptr) builds its rows and reads the level files in its constructor without an app,
    // which the file-only tests rely on.
    WriteLevels(1);
    const Editor editor(nullptr);
    std::vector<std::string> captions;
    for (const Editor::ParamRow& row : editor.GetRows())
        captions.push_back(row.caption);
    // 23 rows: the weight rows sit at 7 and 8 right after Background, bricks 0, 1, the unnamed 3
    // and the repeated red 5 get none, and the seven bonus toggles b0 to b6 follow as Multibrick
    // to DNearest.
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Music",       "Next lvl", "Prev lvl",   "Last level", "width",       "height",
                            "Background",  "wgt red",  "wgt blue",   "Multibrick", "Hammer",      "Refill",
                            "Meteor",      "Teleport", "Greed",      "DNearest",   "Time of day", "ini shift X",
                            "ini shift Y", "fall_dir", "perc_start", "perc_end",   "Core charge"}));
    const Editor::ParamRow& red = editor.GetRows()[7];
    EXPECT_EQ(red.key, "root/chain_match/brick_weight/red");
    EXPECT_EQ(red.type, Editor::PARAM_INT);
    EXPECT_EQ(red.max, 1000);
    EXPECT_EQ(editor.GetRows()[10].key, "root/chain_match/bonus_dont_gen_override/b1");
    // The stored bonus flag suppresses the bonus, so a toggle counts as checked when its text is
    // "0".
    EXPECT_EQ(editor.GetRows()[10].on_value, 0) << "a bonus is shown checked when it is not suppressed";
    // Each skipped brick leaves its own log line, the unnamed one and the repeated name alike.
    EXPECT_TRUE(Logged("brick 3 has no weight_pname"));
    EXPECT_TRUE(Logged("brick 5 repeats the weight_pname 'red'"));
}

TEST_F(EditorTest, DiscoveryStopsAtTheFirstMissingFile)
{
    // Levels 0 to 11 and then 13, leaving a gap at 12: the count is 12 and level 13 is never read.
    WriteLevels(12);
    WriteLevelFile(13, FullLevel(13));
    const Editor editor(nullptr);
    ASSERT_EQ(editor.GetLevelCount(), 12);
    EXPECT_EQ(editor.GetLevels()[11].file_name, "content/level/level_011.xml");
    EXPECT_EQ(editor.GetLevels()[11].class_type, 3);
    // Cells hold the attribute's text as stored, not a parsed number.
    EXPECT_EQ(editor.GetValue(11, editor.FindRow("root/m_perc_start")), "0.11") << "values are the files' texts";
}

TEST_F(EditorTest, DiscoveryEndsAtOneHundredLevels)
{
    // 101 files, 0 to 100, each with only a class type: the count caps at 100, so level_100 is not
    // read, and a log line says why.
    for (int i = 0; i <= 100; ++i)
        WriteFile(LevelName(i), "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\"/>\n");
    const Editor editor(nullptr);
    EXPECT_EQ(editor.GetLevelCount(), 100);
    EXPECT_TRUE(Logged("stopped at 100 levels"));
}

TEST_F(EditorTest, MissingKeysShowCantLoadAndAreNeverWritten)
{
    // fall_dir and the whole brick_weight element are removed, so both cells show "can't load".
    auto level = FullLevel(0);
    level["root/chain_match"].erase("fall_dir");
    level.erase("root/chain_match/brick_weight");
    WriteLevelFile(0, level);
    Editor editor(nullptr);
    const int fall = editor.FindRow("root/chain_match/fall_dir");
    EXPECT_EQ(editor.GetValue(0, fall), "can't load");
    EXPECT_EQ(editor.GetValue(0, editor.FindRow("root/chain_match/brick_weight/red")), "can't load");
    // A valid value set into a missing attribute still does not add it on save, while width, which
    // the file has, is updated.
    editor.SetValue(0, fall, "3");
    editor.SetValue(0, editor.FindRow("root/chain_match/width"), "11");
    ASSERT_TRUE(editor.SaveLevelFiles());
    const std::string saved = ReadFile(LevelName(0));
    EXPECT_EQ(saved.find("fall_dir"), std::string::npos);
    EXPECT_EQ(saved.find("brick_weight"), std::string::npos);
    EXPECT_NE(saved.find("width=\"11\""), std::string::npos);
}

TEST_F(EditorTest, AnEmptiedCellIsSavedAsOneBlankAndReadBackAsIt)
{
    WriteLevels(2);
    {
        // The inner block ends the first editor before the second reads the saved file.
        Editor editor(nullptr);
        editor.SetValue(1, editor.FindRow("root/m_next_level"), "");
        ASSERT_TRUE(editor.SaveLevelFiles());
    }
    // The emptied cell is written as a single blank and a new editor shows that blank, not an
    // empty cell.
    EXPECT_NE(ReadFile(LevelName(1)).find("m_next_level=\" \""), std::string::npos);
    const Editor again(nullptr);
    EXPECT_EQ(again.GetValue(1, again.FindRow("root/m_next_level")), " ");
    // The game takes the blank as no next level at all.
    config_handle file;
    file.open(LevelName(1).c_str());
    EXPECT_EQ(file.get_file_name("root/m_next_level"), "");
}

TEST_F(EditorTest, AnUnchangedTableSavesTheSameValuesIntoEveryFile)
{
    WriteLevels(4);
    // Reads every attribute FullLevel defines, through config_handle, from all four files, so the
    // comparison is by value and not by file text.
    const auto read_all = []
    {
        std::vector<std::map<std::string, std::string>> files;
        for (int i = 0; i < 4; ++i)
        {
            std::map<std::string, std::string> values;
            config_handle file;
            file.open(LevelName(i).c_str());
            for (const auto& [element, attributes] : FullLevel(i))
                for (const auto& [name, value] : attributes)
                    values[element + "/" + name] = file.get_text(element + "/" + name);
            files.push_back(values);
        }
        return files;
    };
    const auto before = read_all();
    const std::string before_text = ReadFile(LevelName(2));
    // A temporary editor saves the table unchanged: the values stay equal while the text differs,
    // since every file is rewritten.
    ASSERT_TRUE(Editor(nullptr).SaveLevelFiles());
    EXPECT_EQ(read_all(), before);
    EXPECT_NE(ReadFile(LevelName(2)), before_text) << "every file is rewritten by the configuration writer";
}

TEST_F(EditorTest, SavedTextsAreEscapedXml)
{
    WriteLevels(1);
    Editor editor(nullptr);
    // The ampersand must come out as &amp; while the apostrophe stays as it is, and a new editor
    // reads back the original text.
    editor.SetValue(0, editor.FindRow("root/track"), "a & b's");
    ASSERT_TRUE(editor.SaveLevelFiles());
    EXPECT_NE(ReadFile(LevelName(0)).find("track=\"a &amp; b's\""), std::string::npos) << ReadFile(LevelName(0));
    EXPECT_EQ(Editor(nullptr).GetValue(0, editor.FindRow("root/track")), "a & b's");
}

TEST_F(EditorTest, LevelStartsOnTheMapPath)
{
    WriteLevels(16);
    Editor editor(nullptr);
    const int start = editor.FindRow("root/m_perc_start");
    const int end = editor.FindRow("root/m_perc_end");
    // One row's texts across all levels, for comparing whole columns.
    const auto column = [&](int row)
    {
        std::vector<std::string> values;
        for (int c = 0; c < editor.GetLevelCount(); ++c)
            values.push_back(editor.GetValue(c, row));
        return values;
    };
    struct Case
    {
        int level;
        float t;
        // (level, row, text) changed; every other cell keeps its value.
        std::vector<std::tuple<int, int, std::string>> changed;
    };
    // The cases run in order on one editor, each checked against the columns the earlier ones
    // left. Level 13 at 0.9 also sets level 12's end to 0.9 and its own end to "1.0f"; level 5 at
    // 0.123456789 writes the rounded "0.123457" as its start and as level 4's end. Levels 0 and 14
    // change only their start. A t outside 0..1 or a level outside 0..15 changes nothing.
    const std::vector<Case> cases = {
        {0, 0.5f, {{0, start, "0.5"}}},
        {14, 0.3f, {{14, start, "0.3"}}},
        {13, 0.9f, {{13, start, "0.9"}, {13, end, "1.0f"}, {12, end, "0.9"}}},
        {5, 0.123456789f, {{5, start, "0.123457"}, {4, end, "0.123457"}}},
        {3, 1.5f, {}},
        {3, -0.1f, {}},
        {16, 0.5f, {}},
        {-1, 0.5f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.t));
        // Copies the current columns, applies the case's expected changes to the copies, then
        // compares after the call, so any other cell that moves fails the case.
        std::vector<std::string> starts = column(start);
        std::vector<std::string> ends = column(end);
        for (const auto& [level, row, text] : c.changed)
            (row == start ? starts : ends)[static_cast<std::size_t>(level)] = text;
        editor.SetLevelPercStart(c.level, c.t);
        EXPECT_EQ(column(start), starts);
        EXPECT_EQ(column(end), ends);
    }
    // Level 13 reads back 0.9; level 16, past the last, gives 0, and so does a cell holding "can't
    // load".
    EXPECT_FLOAT_EQ(editor.GetLevelPercStart(13), 0.9f);
    EXPECT_FLOAT_EQ(editor.GetLevelPercStart(16), 0.0f);
    editor.SetValue(2, start, "can't load");
    EXPECT_FLOAT_EQ(editor.GetLevelPercStart(2), 0.0f);
}

// ---- saving that fails

TEST_F(EditorTest, ASaveStoppedBeforeTheRenameKeepsTheOldFileWhole)
{
    WriteLevels(3);
    Editor& editor = StartEditor(3);
    const std::string old_text = ReadFile(LevelName(1));
    editor.SetValue(0, Row("root/chain_match/width"), "21");
    editor.SetValue(1, Row("root/chain_match/width"), "22");
    editor.SetValue(2, Row("root/chain_match/width"), "23");
    // The check refuses only names containing level_001, so that one file's replacement fails
    // while levels 0 and 2 go through.
    SetReplacementCheck([](const std::string& name) { return name.find("level_001") == std::string::npos; });
    EXPECT_FALSE(editor.SaveLevelFiles());
    SetReplacementCheck(nullptr);
    EXPECT_EQ(ReadFile(LevelName(1)), old_text);
    EXPECT_NE(ReadFile(LevelName(0)).find("width=\"21\""), std::string::npos) << "the other files are written";
    EXPECT_NE(ReadFile(LevelName(2)).find("width=\"23\""), std::string::npos);
    // One box for the whole save: it names the refused file and not the written ones, and counts
    // the files that were written, 2 here.
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_NE(mMessages[0].find("content/level/level_001.xml"), std::string::npos) << mMessages[0];
    EXPECT_EQ(mMessages[0].find("level_000"), std::string::npos);
    EXPECT_NE(mMessages[0].find("Остальные файлы уровней записаны (2)"), std::string::npos) << mMessages[0];
    // Only .xml files are left in the level folder, so no temporary from the refused save stays
    // beside them.
    for (const auto& entry : std::filesystem::directory_iterator("content/level"))
        EXPECT_EQ(entry.path().extension(), ".xml") << entry.path();
    EXPECT_EQ(ReadFile(LevelName(1)), old_text) << "closing the file did not write it behind the editor's back";
}

// A read-only level folder, with writable or read-only files in it: the files still read, none is written,
// and the box says so and why (the folder can't be written), not that a file "can't be read".
TEST_F(EditorTest, AReadOnlyLevelFolderGivesTheMessageAndKeepsTheFiles)
{
    Editor& editor = StartEditor(2);
    const std::string old_0 = ReadFile(LevelName(0));
    const std::string old_1 = ReadFile(LevelName(1));
    // The reason that follows each file's name in the box, ending in a newline.
    const std::string why = ": папка content/level закрыта для записи, файл не записан (прежний файл сохранён)\n";
    // First a read-only folder with writable files in it, then with the files locked too; both
    // passes must end the same way.
    for (const bool files_too : {false, true})
    {
        SCOPED_TRACE(files_too ? "read-only files" : "writable files");
        // The locks live inside the loop, so each pass releases them before the next pass starts.
        std::vector<std::unique_ptr<TestSupport::LockedPath>> locks;
        if (files_too)
            for (int i = 0; i < 2; ++i)
                locks.push_back(std::make_unique<TestSupport::LockedPath>(LevelName(i)));
        locks.push_back(std::make_unique<TestSupport::LockedPath>("content/level"));
        for (const auto& lock : locks)
            if (!lock->Held())
                GTEST_SKIP() << "this user writes into read-only folders";
        mMessages.clear();
        editor.SetValue(0, Row("root/chain_match/width"), "31");
        // Only level 0 was edited, yet the box lists both files with the same reason, so every
        // file is attempted and none is written.
        EXPECT_FALSE(editor.SaveLevelFiles());
        EXPECT_EQ(ReadFile(LevelName(0)), old_0);
        EXPECT_EQ(ReadFile(LevelName(1)), old_1);
        EXPECT_EQ(mMessages, std::vector<std::string>{"Файлы уровней не записаны, прежнее содержимое сохранено:\n" +
                                                      LevelName(0) + why + LevelName(1) + why});
    }
}

// Save+Close and Save+Play after a table save that failed: the table stays open with its edits and nothing
// plays, since the files are not what it shows.
TEST_F(EditorTest, AFailedTableSaveKeepsTheEditorOpenAndPlaysNothing)
{
    Editor& editor = StartEditor(3);
    const std::string old_2 = ReadFile(LevelName(2));
    // The two ids are Save+Close and Save+Play; each pass opens the editor, edits level 2, blocks
    // only level 2's replacement, presses the button, and closes the editor for the next pass.
    for (const int id : {-12345, -12347})
    {
        SCOPED_TRACE(id);
        Open();
        editor.SelectColumn(2);
        editor.SetValue(2, Row("root/chain_match/width"), "17");
        const level_field* field_before = mGame->GetField();
        mMessages.clear();
        SetReplacementCheck([](const std::string& name) { return name.find("level_002") == std::string::npos; });
        editor.OnButton(id);
        SetReplacementCheck(nullptr);
        EXPECT_EQ(mMessages.size(), 1u);
        EXPECT_TRUE(editor.IsOpen());
        EXPECT_EQ(mGame->GetGui()->get_current_group(), 32);
        EXPECT_EQ(mGame->GetField(), field_before) << "no level started";
        // If an older level is still on the screen, it must not be level 2.
        if (mGame->GetField() != nullptr)
        {
            EXPECT_STRNE(mGame->GetField()->get_level_name(), LevelName(2).c_str());
        }
        EXPECT_EQ(editor.GetValue(2, Row("root/chain_match/width")), "17") << "the edit is kept";
        EXPECT_EQ(ReadFile(LevelName(2)), old_2);
        editor.Close();
    }
}

// Saves cut short leave their temporaries beside the level files and their maps: the editor's start removes
// the ones this program names so, in content/level and below, and nothing else.
TEST_F(EditorTest, TheStartRemovesTheLevelFoldersStaleTemporariesAndNothingElse)
{
    // Removed: names that end in a dot, sixteen lowercase hex digits and .tmp after a file's name,
    // also in a subfolder, and the brick map's .png.tmp.
    const std::vector<std::string> stale = {
        "content/level/level_000.xml.0123456789abcdef.tmp",
        "content/level/common.xml.fedcba9876543210.tmp",
        "content/level/level_000_brick_map.png.tmp",
        "content/level/jam/logs_000.xml.00000000000000aa.tmp",
    };
    // Kept: a plain .tmp, no hex, upper-case hex, fifteen digits, no base name, an extra suffix
    // after .tmp, and a matching name outside content/level.
    const std::vector<std::string> kept = {
        "content/level/notes.tmp",
        "content/level/level_000.xml.tmp",
        "content/level/level_000.xml.0123456789ABCDEF.tmp",
        "content/level/level_000.xml.0123456789abcde.tmp",
        "content/level/.0123456789abcdef.tmp",
        "content/level/level_000.xml.0123456789abcdef.tmp.keep",
        "content/other/level_000.xml.0123456789abcdef.tmp",
    };
    // The files are made in the rewrite step, after the levels are written and before the game
    // starts, so the editor's start sees them; the start shows no box.
    StartEditor(2,
                [&]
                {
                    for (const auto& list : {stale, kept})
                        for (const std::string& name : list)
                            WriteFile(name, "<root");
                    std::filesystem::create_directory("content/level/maps.0123456789abcdef.tmp");
                });
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory("content/level/maps.0123456789abcdef.tmp")) << "a folder is no leftover";
    EXPECT_EQ(mMessages, std::vector<std::string>{});
}

// ---- editing

TEST_F(EditorTest, TypedValuesAreCheckedByRowType)
{
    Editor& editor = StartEditor(3);
    Open();
    struct Case
    {
        const char* key;
        const char* typed;
        std::string message; // empty: accepted
    };
    // Each case types into level 1. An accepted text is stored as typed, "007" and "12-3"
    // included; a refused one keeps the old value and shows exactly one box. gui_establish_sx
    // takes -10000, so its range differs from width's.
    const std::vector<Case> cases = {
        {"root/chain_match/width", "0", M4("0", "1", "1000")},
        {"root/chain_match/width", "1001", M4("1001", "1", "1000")},
        // Beyond the integer range: no wrapping back into the range, the number shown as typed.
        {"root/chain_match/width", "4294967297", M4("4294967297", "1", "1000")},
        {"root/chain_match/width", "-4294967295", M4("-4294967295", "1", "1000")},
        {"root/chain_match/width", "99999999999999999999", M4("99999999999999999999", "1", "1000")},
        {"root/chain_match/width", "007", ""},
        {"root/chain_match/width", "12-3", ""},
        {"root/chain_match/width", "1a", kM2},
        {"root/chain_match/width", "1.5", kM2},
        {"root/chain_match/gui_establish_sx", "-10000", ""},
        {"root/m_perc_start", "1.5", M4("1.5", "0", "1")},
        {"root/m_perc_start", "0,5", kM3},
        {"root/m_perc_start", "0.25", ""},
        {"root/track", "say \"hi\"", kM1},
        {"root/track", "a<b", kM1},
        {"root/track", "two words.ogg", ""},
        {"root/chain_match/width", "<5", kM1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        mMessages.clear();
        const int row = Row(c.key);
        // Read on each pass, since an accepted case changes the cell for the cases after it.
        const std::string before = editor.GetValue(1, row);
        Type(1, row, c.typed);
        EXPECT_EQ(editor.GetValue(1, row), c.message.empty() ? std::string(c.typed) : before);
        EXPECT_EQ(mMessages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_FALSE(Box()->visible) << "the box closes either way";
        EXPECT_TRUE(Box()->disabled);
    }
    // The width cell still holds 12-3, the last accepted width, because the three width entries
    // after it were refused.
    ASSERT_TRUE(editor.SaveLevelFiles());
    EXPECT_NE(ReadFile(LevelName(1)).find("width=\"12-3\""), std::string::npos) << "stored as typed";
}

TEST_F(EditorTest, EnterCommitsEscapeCancelsAndAClickElsewhereCommits)
{
    Editor& editor = StartEditor(2);
    Open();
    const int width = Row("root/chain_match/width");
    // The box opens holding the cell's text; it sits one pixel left of the hovered cell and is one
    // pixel wider than a column, so it covers the cell's grid lines.
    ClickCell(0, width);
    ASSERT_TRUE(Box()->visible);
    EXPECT_EQ(Box()->text, "9");
    const Editor::view_state v = editor.GetViewState();
    EXPECT_EQ(Box()->x, v.hover_cell_x - 1);
    EXPECT_EQ(Box()->width, v.column_width + 1) << "the box covers the cell and its grid lines";
    Box()->SetText("44", true);
    // Key 27 is Escape: EditKey reports it handled, the cell keeps 9 and the box hides; a later
    // Enter on the hidden box changes nothing.
    EXPECT_TRUE(editor.EditKey(kEditBox, 27));
    EXPECT_EQ(editor.GetValue(0, width), "9");
    EXPECT_FALSE(Box()->visible);
    editor.EditKey(kEditBox, 13);
    EXPECT_EQ(editor.GetValue(0, width), "9") << "a hidden box commits nothing";

    ClickCell(0, width);
    Box()->SetText("45", true);
    // Clicking another cell first commits 45 to the open one, then opens the box on the new cell
    // with its text.
    ClickCell(1, Row("root/track"));
    EXPECT_EQ(editor.GetValue(0, width), "45") << "a click on another cell commits the open one";
    EXPECT_TRUE(Box()->visible);
    EXPECT_EQ(Box()->text, "content/music/level_a.ogg");
    // Button 1 is the right button: a press anywhere commits and closes the box.
    editor.MouseDown(500, 300, 1, 1);
    EXPECT_FALSE(Box()->visible) << "a right press commits and closes";
}

TEST_F(EditorTest, BackspaceInTheBoxTypesAndDoesNotCloseTheEditor)
{
    Editor& editor = StartEditor(1);
    Open();
    ClickCell(0, Row("root/chain_match/width"));
    ASSERT_TRUE(Box()->visible);
    // Keys go through the widget manager, so they reach whichever widget has focus, here the box.
    Kest::WidgetManager* manager = mApp->GetWidgetManager();
    ASSERT_EQ(manager->focus_widget, Box());
    // With the box focused, Backspace deletes the 9 instead of closing the editor.
    manager->HandleKeyDown(8);
    manager->HandleKeyUp(8);
    EXPECT_TRUE(editor.IsOpen());
    EXPECT_EQ(Box()->text, "");
    manager->HandleKeyChar('7');
    // Enter commits "7" and hands focus back to the game screen, where Backspace closes the
    // editor.
    manager->HandleKeyDown(13);
    EXPECT_EQ(editor.GetValue(0, Row("root/chain_match/width")), "7");
    EXPECT_EQ(manager->focus_widget, mGame.get()) << "the keys go back to the game screen";
    manager->HandleKeyDown(8);
    EXPECT_FALSE(editor.IsOpen()) << "Backspace on the game screen closes the editor";
}

TEST_F(EditorTest, TogglesFlipOnTheirExactTextAndAltSpreadsTheRow)
{
    Editor& editor = StartEditor(7);
    Open();
    const int hammer = Row("root/chain_match/bonus_dont_gen_override/b1");
    const int last = Row("root/m_last_level");
    // The hammer flag starts at "0" in every level; each plain click flips only the clicked cell
    // between "0" and "1".
    ClickCell(2, hammer);
    EXPECT_EQ(editor.GetValue(2, hammer), "1");
    ClickCell(2, hammer);
    EXPECT_EQ(editor.GetValue(2, hammer), "0");
    // " 1" is not the exact on text, so it counts as off and the click turns it on as "1".
    editor.SetValue(3, last, " 1");
    ClickCell(3, last);
    EXPECT_EQ(editor.GetValue(3, last), "1") << "anything but the exact on text counts as off";
    EXPECT_FALSE(Box()->visible) << "toggles never open the box";

    // Key 18 is Alt: with it held, a click on level 4 set levels 0 to 4 to "1" while 5 and 6 kept
    // "0".
    editor.KeyDown(18);
    ClickCell(4, hammer);
    editor.KeyUp(18);
    std::vector<std::string> row;
    for (int c = 0; c < 7; ++c)
        row.push_back(editor.GetValue(c, hammer));
    EXPECT_EQ(row, (std::vector<std::string>{"1", "1", "1", "1", "1", "0", "0"}));
    ClickCell(4, hammer);
    EXPECT_EQ(editor.GetValue(3, hammer), "1") << "without Alt only the clicked cell changes";
    EXPECT_EQ(editor.GetValue(4, hammer), "0");
}

TEST_F(EditorTest, CyclingRowsStepWrapAndResetWithCtrl)
{
    Editor& editor = StartEditor(6);
    Open();
    const int fall = Row("root/chain_match/fall_dir");
    const int tod = Row("root/current_time_of_day");
    struct Case
    {
        int row;
        std::string before;
        bool ctrl;
        std::string after;
    };
    // fall_dir steps by one and wraps from 5 to 0, Ctrl resets it to 0, "can't load" steps to 1, 9
    // wraps to 0 and -3 steps to -2; time of day only flips between 0 and 1.
    const std::vector<Case> cases = {
        {fall, "5", false, "0"}, {fall, "2", false, "3"}, {fall, "2", true, "0"},  {fall, "can't load", false, "1"},
        {tod, "0", false, "1"},  {tod, "1", false, "0"},  {fall, "9", false, "0"}, {fall, "-3", false, "-2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        editor.SetValue(1, c.row, c.before);
        if (c.ctrl)
            editor.KeyDown(17);
        ClickCell(1, c.row);
        // Released on every pass, even without a press, so Ctrl never stays down into the next
        // case.
        editor.KeyUp(17);
        EXPECT_EQ(editor.GetValue(1, c.row), c.after);
        EXPECT_FALSE(Box()->visible);
    }
    editor.SetValue(1, fall, "1");
    // A double click and a middle-button release must both leave the value as it was.
    ClickCell(1, fall, 2);
    EXPECT_EQ(editor.GetValue(1, fall), "1") << "a double click adds nothing";
    editor.MouseUp(CellPoint(1, fall).first, CellPoint(1, fall).second, 2, 1);
    EXPECT_EQ(editor.GetValue(1, fall), "1") << "nor does the middle button";
}

TEST_F(EditorTest, TheHeaderSelectsAColumnAndTheDrawFindsTheHoveredCell)
{
    Editor& editor = StartEditor(5);
    Open();
    const Editor::view_state v = editor.GetViewState();
    // Half a row above the table's top: the number ruler over the columns.
    const int header_y = Editor::table_y - v.row_height / 2;
    const int x2 = CellPoint(2, 0).first;

    DrawAt(x2, CellPoint(2, 3).second);
    Editor::view_state h = editor.GetViewState();
    EXPECT_EQ(std::make_pair(h.hover_column, h.hover_row), std::make_pair(2, 3));
    // The hovered cell's corner is one pixel inside the grid line; the formula has no scroll term,
    // so it holds only while the table is unscrolled.
    EXPECT_EQ(h.hover_cell_x, Editor::table_x + v.caption_width + 2 * v.column_width + 1);
    EXPECT_EQ(h.hover_cell_y, Editor::table_y + 3 * v.row_height + 1);

    // A point over the caption column hovers no cell at all.
    DrawAt(Editor::table_x + 5, CellPoint(2, 3).second);
    h = editor.GetViewState();
    EXPECT_EQ(std::make_pair(h.hover_column, h.hover_row), std::make_pair(-1, -1)) << "over the captions";

    DrawAt(x2, header_y);
    h = editor.GetViewState();
    EXPECT_EQ(std::make_pair(h.hover_column, h.hover_row), std::make_pair(2, -1)) << "over the header";

    // A click on a column's number selects that column; a click on the ruler beside the numbers
    // clears the selection to -1.
    Click(x2, header_y);
    EXPECT_EQ(editor.GetViewState().selected_column, 2);
    Click(Editor::table_x + 5, header_y);
    EXPECT_EQ(editor.GetViewState().selected_column, -1) << "a click beside the numbers clears it";
}

TEST_F(EditorTest, AToggleIsDrawnCheckedOnlyOnItsExactText)
{
    Editor& editor = StartEditor(3);
    Open();
    const int last = Row("root/m_last_level");
    editor.SetValue(0, last, "1");
    editor.SetValue(1, last, " 1");
    editor.SetValue(2, last, "0");
    // Drawn with the pointer away from those cells, so hover shading does not colour them.
    DrawAt(0, 400);
    const auto shade = [&](int column)
    {
        const auto [x, y] = CellPoint(column, last);
        // The low byte is one colour channel; grey and white share equal channels, so one channel
        // tells them apart.
        return static_cast<int>(mCanvas.GetBits()[static_cast<std::size_t>(x + 1024 * y)] & 0xFF);
    };
    EXPECT_LT(shade(0), 220) << "checked: a grey box";
    EXPECT_GT(shade(1), 230) << "a blank before the digit is not the on value";
    EXPECT_GT(shade(2), 230);
}

TEST_F(EditorTest, ARightDragMovesTheTableWithinItsLimits)
{
    Editor& editor = StartEditor(30);
    Open();
    const Editor::view_state v = editor.GetViewState();
    // Thirty narrow columns reach well beyond the table, so the scroll minimum is below -100.
    ASSERT_LT(v.min_scroll_x, -100.0f) << "30 narrow columns are wider than the table";
    editor.SetScroll(-100.0f, 0.0f);
    // A right press and a drag of -40 in x and +10 in y: x goes from -100 to -140, and y would go
    // above 0, its maximum, so it stays at 0.
    editor.MouseDown(500, 400, 1, 1);
    editor.MouseDrag(460, 410);
    EXPECT_TRUE(editor.GetViewState().dragging);
    editor.MouseUp(460, 410, 1, 1);
    Editor::view_state after = editor.GetViewState();
    EXPECT_FALSE(after.dragging);
    EXPECT_FLOAT_EQ(after.scroll_x, -140.0f);
    EXPECT_FLOAT_EQ(after.scroll_y, 0.0f) << "down from the top is clamped";

    // Starting 10 short of the minimum, a 40-pixel drag left stops at the minimum.
    editor.SetScroll(v.min_scroll_x + 10.0f, 0.0f);
    editor.MouseDown(500, 400, 1, 1);
    editor.MouseDrag(460, 410);
    editor.MouseUp(460, 410, 1, 1);
    EXPECT_FLOAT_EQ(editor.GetViewState().scroll_x, v.min_scroll_x) << "clamped at the last column";
}

TEST_F(EditorTest, TheWidthButtonSwitchesColumnsAndScrollLimits)
{
    Editor& editor = StartEditor(4);
    Open();
    const Editor::view_state narrow = editor.GetViewState();
    // Narrow columns are 50 wide; the wide width is measured from the file names, so it lands
    // between 51 and 200.
    EXPECT_EQ(narrow.column_width, 50);
    EXPECT_LE(narrow.wide_width, 200);
    EXPECT_GT(narrow.wide_width, 50) << "the file names are wider than a narrow column";
    editor.OnButton(-32010);
    EXPECT_EQ(editor.GetViewState().column_width, narrow.wide_width);
    // Four wide columns: the minimum is the table width less the caption column and four wide
    // columns.
    EXPECT_FLOAT_EQ(editor.GetViewState().min_scroll_x,
                    static_cast<float>(Editor::table_w - narrow.caption_width - 4 * narrow.wide_width));
    editor.OnButton(-32010);
    EXPECT_EQ(editor.GetViewState().column_width, 50);
    EXPECT_FLOAT_EQ(editor.GetViewState().min_scroll_x, narrow.min_scroll_x);
    // After this button the vertical scroll must still be 0, inside its limits.
    editor.OnButton(-12343);
    EXPECT_FLOAT_EQ(editor.GetViewState().scroll_y, 0.0f) << "clamped";
}

// ---- opening, closing and the buttons

TEST_F(EditorTest, OpenAndCloseRestoreTheGroupsHudAndCornerText)
{
    Editor& editor = StartEditor(2);
    gui& menus = *mGame->GetGui();
    Kest::after_render* overlay = mGame->GetOverlay();
    ASSERT_NE(overlay, nullptr);
    // The corner text is shown and the HUD fully faded in, so closing has a state to restore.
    overlay->SetCornerTextVisible(true);
    menus.set_group_fade(1, 1.0f);

    // Key 8 on the game screen opens the editor and then closes it: group 32 and back to 1, the
    // corner text hidden and then shown again.
    mGame->OnKeyPressed(8);
    ASSERT_TRUE(editor.IsOpen());
    EXPECT_EQ(menus.get_current_group(), 32);
    EXPECT_FALSE(overlay->IsCornerTextVisible());
    EXPECT_TRUE(menus.get_group(1)->fading_out) << "the HUD was fully shown: hidden";
    EXPECT_FALSE(Box()->visible);
    mGame->OnKeyPressed(8);
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(menus.get_current_group(), 1);
    EXPECT_FALSE(menus.get_group(1)->fading_out);
    EXPECT_TRUE(overlay->IsCornerTextVisible());

    // Over the victory window (group 7) a HUD still fading in is left alone, and closing does not show it.
    Enter(7);
    menus.show_group(1, true);
    menus.set_group_fade(1, 0.9f);
    Open();
    EXPECT_FALSE(menus.get_group(1)->fading_out) << "fade 0.9: not hidden";
    // The test hides the HUD itself; closing must not show it again, since the editor did not hide
    // it.
    menus.show_group(1, false);
    editor.Close();
    EXPECT_EQ(menus.get_current_group(), 7);
    EXPECT_TRUE(menus.get_group(1)->fading_out) << "not shown again: the editor did not hide it";
}

// The level's free environment effects stop while the editor covers the game and start again after it.
TEST_F(EditorTest, EnvironmentEffectsStopWhileTheEditorIsOpen)
{
    RecordingFieldHost host;
    // The effect file is given a prototype and every field built gets this host, so its launches
    // are counted.
    host.prototypes["fx/glow.ps"] = 1;
    mFactory.register_default([&host](Kest::app* application, config_handle& level, config_handle& common, bool skip)
                              { return std::make_unique<game_field>(application, &level, &common, skip, &host); });
    Editor& editor = StartEditor(1);
    // Written after the start, so the editor, already made, has only level 0 in its table.
    WriteFile(LevelName(1), "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\"><enviro_particles qty=\"1\">"
                            "<par_0 filename=\"fx/glow.ps\" x=\"10\" y=\"20\" switch_range=\"0\"/>"
                            "</enviro_particles></root>\n");
    ASSERT_TRUE(mGame->LoadLevel(LevelName(1).c_str(), false));
    auto* field = dynamic_cast<game_field*>(mGame->GetField());
    ASSERT_NE(field, nullptr);
    field->restart_enviro_particles();
    ASSERT_NE(field->get_enviro_particles()[0].system, nullptr);
    const std::size_t launched = host.launches.size();
    Open();
    // Opening drops the running system and launches none; closing launches exactly one again.
    EXPECT_EQ(field->get_enviro_particles()[0].system, nullptr);
    EXPECT_EQ(host.launches.size(), launched);
    editor.Close();
    EXPECT_NE(field->get_enviro_particles()[0].system, nullptr);
    EXPECT_EQ(host.launches.size(), launched + 1);
    // The field holds a pointer to host, a local, so it is destroyed first.
    mGame->DestroyField(); // before the host it uses goes
}

TEST_F(EditorTest, ButtonsNeedingALevelShowTheMessageWithoutOne)
{
    Editor& editor = StartEditor(2);
    // Map page, Save+Play and Play: with no column selected each shows kN1 and the editor stays
    // open.
    for (const int id : {-100, -12347, -32012})
    {
        SCOPED_TRACE(id);
        Open();
        mMessages.clear();
        editor.OnButton(id);
        EXPECT_EQ(mMessages, std::vector<std::string>{kN1});
        EXPECT_TRUE(editor.IsOpen());
        editor.Close();
    }
    EXPECT_TRUE(mJournal.calls.empty() || !mJournal.Has("level_000.xml built skip=0"));
}

TEST_F(EditorTest, SaveAndPlayWritesTheTableAndStartsTheSelectedLevel)
{
    Editor& editor = StartEditor(4);
    Open();
    const int tod = Row("root/current_time_of_day");
    // Clicking time of day in level 3 flips it from 0 to 1 before the save.
    ClickCell(3, tod);
    editor.SelectColumn(3);
    // Save+Play writes the table, closes the editor and starts level 3 on group 1, while the other
    // files keep their value.
    editor.OnButton(-12347);
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_NE(ReadFile(LevelName(3)).find("current_time_of_day=\"1\""), std::string::npos);
    EXPECT_NE(ReadFile(LevelName(2)).find("current_time_of_day=\"0\""), std::string::npos) << "others keep theirs";
    EXPECT_NE(mGame->GetField(), nullptr);
    EXPECT_STREQ(mGame->GetField()->get_level_name(), "content/level/level_003.xml");
    EXPECT_EQ(mGame->GetGui()->get_current_group(), 1);

    // Play without saving: the file stays, the table keeps the edit.
    Open();
    ClickCell(2, tod);
    editor.SelectColumn(2);
    // Play without saving starts level 2 from its file, still 0, while the table keeps its 1.
    editor.OnButton(-32012);
    EXPECT_NE(ReadFile(LevelName(2)).find("current_time_of_day=\"0\""), std::string::npos);
    EXPECT_STREQ(mGame->GetField()->get_level_name(), "content/level/level_002.xml");
    EXPECT_EQ(editor.GetValue(2, tod), "1");
}

// Level 1 with the centre keys the map page writes.
void WithCentre()
{
    auto level = FullLevel(1);
    // The centre keys go into chain_match's map, so WriteLevelFile puts them on <chain_match>.
    level["root/chain_match"]["center_sx"] = "0";
    level["root/chain_match"]["center_sy"] = "0";
    WriteLevelFile(1, level);
}

// The map page's buttons and input routing on the game screen: the test's chain levels name no cell maps and
// no characters, so the page opens on an empty board and its save reports every file it skipped at once. A
// save that did not write everything keeps the page open with its edits and plays nothing: leaving would
// drop the edits, and playing would play the old files.
TEST_F(EditorTest, MapPageButtonsOpenSaveAndLeaveThePage)
{
    // The page opens on level 1 with the table's width of 9; key D moves the centre x from 0 to 1,
    // and a right press starts no table drag.
    Editor& editor = StartEditor(2, WithCentre);
    Open();
    editor.SelectColumn(1);
    editor.OnButton(-100);
    ASSERT_EQ(mGame->GetGui()->get_current_group(), 33);
    ASSERT_TRUE(editor.MapPage().IsOpen());
    EXPECT_EQ(editor.MapPage().map_width, 9) << "the table's width";
    editor.KeyDown('D');
    EXPECT_EQ(editor.MapPage().map_center_x, 1) << "keys reach the page while group 33 is current";
    DrawAt(500, 300);
    editor.MouseDown(500, 300, 1, 1);
    EXPECT_FALSE(editor.GetViewState().dragging) << "the right button starts no table drag on the map page";

    mMessages.clear();
    // The save writes the level file with the moved centre but skips every map and character file:
    // one box, header first, listing the skipped files and then the written level file.
    editor.OnButton(-33002);
    ASSERT_EQ(mMessages.size(), 1u) << "one box for every skipped file";
    for (const char* key : {"brick_map", "stone_map", "chained_map", "preset_map", "spec_item_map", "npc_0"})
        EXPECT_NE(mMessages[0].find(key), std::string::npos) << key << " in\n" << mMessages[0];
    EXPECT_EQ(mMessages[0].find("Со страницы карты записано не всё.\nНе записано (прежние файлы сохранены):\n"), 0u)
        << mMessages[0];
    EXPECT_NE(mMessages[0].find("\nЗаписано:\ncontent/level/level_001.xml\n"), std::string::npos)
        << "the level file took the moved centre, and the box says so:\n"
        << mMessages[0];
    EXPECT_NE(ReadFile(LevelName(1)).find("center_sx=\"1\""), std::string::npos);
    EXPECT_EQ(mGame->GetGui()->get_current_group(), 33) << "not everything was written: the page stays";
    ASSERT_TRUE(editor.MapPage().IsOpen());
    EXPECT_EQ(editor.MapPage().map_center_x, 1) << "with its edits";

    mMessages.clear();
    const level_field* field_before = mGame->GetField();
    // This button also saves first, so its failure shows a box and plays nothing.
    editor.OnButton(-33001);
    EXPECT_EQ(mMessages.size(), 1u);
    EXPECT_TRUE(editor.IsOpen()) << "a failed save plays nothing";
    EXPECT_EQ(mGame->GetGui()->get_current_group(), 33);
    EXPECT_TRUE(editor.MapPage().IsOpen());
    EXPECT_EQ(mGame->GetField(), field_before);

    // Leaving goes back to the table even though the save failed; the next button closes the
    // editor and the page together.
    editor.OnButton(-33000);
    EXPECT_EQ(mGame->GetGui()->get_current_group(), 32) << "leaving without saving still leaves";
    EXPECT_FALSE(editor.MapPage().IsOpen());

    editor.OnButton(-100);
    ASSERT_EQ(mGame->GetGui()->get_current_group(), 33);
    editor.OnButton(-33004);
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_FALSE(editor.MapPage().IsOpen());
}

// A map page saved into a read-only folder whose files are read-only too: the level file still reads, and
// the box says that nothing was written and that the folder can't be written.
TEST_F(EditorTest, AMapPageSaveIntoAReadOnlyFolderSaysNothingWasWrittenAndWhy)
{
    Editor& editor = StartEditor(2, WithCentre);
    Open();
    editor.SelectColumn(1);
    editor.OnButton(-100);
    ASSERT_TRUE(editor.MapPage().IsOpen());
    editor.KeyDown('D');
    const std::string old_1 = ReadFile(LevelName(1));
    {
        const TestSupport::LockedPath file(LevelName(1));
        const TestSupport::LockedPath folder("content/level");
        if (!file.Held() || !folder.Held())
            GTEST_SKIP() << "this user writes into read-only folders";
        mMessages.clear();
        editor.OnButton(-33002);
    }
    EXPECT_EQ(ReadFile(LevelName(1)), old_1);
    ASSERT_EQ(mMessages.size(), 1u);
    const std::string& box = mMessages[0];
    // The box starts with the nothing-written header, names the level file with the folder's
    // reason, and has neither the cannot-be-read text nor a written section.
    EXPECT_EQ(box.find("Со страницы карты ничего не записано, прежние файлы сохранены:\n"), 0u) << box;
    EXPECT_NE(box.find("content/level/level_001.xml: папка content/level закрыта для записи, файл не записан"),
              std::string::npos)
        << box;
    EXPECT_EQ(box.find("не читается"), std::string::npos) << box;
    EXPECT_EQ(box.find("Записано"), std::string::npos) << box;
    EXPECT_TRUE(editor.MapPage().IsOpen()) << "the page stays with its edits";
    EXPECT_EQ(editor.MapPage().map_center_x, 1);
}

TEST_F(EditorTest, MapPageOfAKindWithoutOneStaysOnTheTableWithN2)
{
    Editor& editor = StartEditor(2,
                                 []
                                 {
                                     // Level 1 is rewritten with class type 6 before the game
                                     // starts, so the editor reads that type.
                                     auto tornado = FullLevel(1);
                                     tornado["root"]["m_class_type"] = "6";
                                     WriteLevelFile(1, tornado);
                                 });
    ASSERT_EQ(editor.GetLevels()[1].class_type, 6);
    Open();
    editor.SelectColumn(1);
    mMessages.clear();
    // With level 1 selected, the map button stays on the table in group 32 and shows kN2 as its
    // only box.
    editor.OnButton(-100);
    EXPECT_EQ(mGame->GetGui()->get_current_group(), 32);
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_EQ(mMessages[0], kN2);
}

} // namespace
