// The table's data: the fixed parameter rows, the level files read into columns and written back, and the
// map path's level start points.

#include "engine/file_system.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{

// Keys of the rows SetLevelPercStart writes; without a perc_start row, GetLevelPercStart returns 0
// for every level.
constexpr const char* kPercStartKey = "root/m_perc_start";
constexpr const char* kPercEndKey = "root/m_perc_end";
// The map path runs in two stretches: level 14 starts the second, and the first ends with level 13.
constexpr int kLastLevelOfFirstStretch = 13;
constexpr int kFirstLevelOfSecondStretch = 14;

// Opening lines of the save failure box: the first when no file was written, the second when only
// some were; the list of failed files follows either.
const char* const kNoneSaved = "Файлы уровней не записаны, прежнее содержимое сохранено:\n";
const char* const kSomeNotSaved = "Записаны не все файлы уровней.\nНе записаны (прежнее содержимое сохранено):\n";

// Three-digit index: 7 gives content/level/level_007.xml and 100 gives
// content/level/level_100.xml.
std::string LevelPath(int index)
{
    char path[64];
    std::snprintf(path, sizeof path, "content/level/level_%03d.xml", index);
    return path;
}

} // namespace

void Editor::AddParam(const std::string& caption, const std::string& key, ParamType type, int on_value, int off_value,
                      int min, int max, bool cycles, float float_min, float float_max, int tint_r, int tint_g,
                      int tint_b)
{
    // A row without caption or key is dropped silently, so later rows take lower indices.
    if (caption.empty() || key.empty())
        return;
    m_rows.push_back(
        {caption, key, type, on_value, off_value, min, max, cycles, float_min, float_max, tint_r, tint_g, tint_b});
}

// The fixed rows, with one weight row per named brick of common.xml.
void Editor::AddParamRows()
{
    // Brick names come from common.xml, read and closed before the rows are built; brick i's
    // weight_pname gives the text for its weight row.
    config_handle common;
    common.open(common_file);
    std::vector<std::string> bricks;
    const int count = common.get_count("root/chain_match/bricks/qty", most_list_entries);
    for (int i = 0; i < count; ++i)
        bricks.push_back(common.get_text("root/chain_match/bricks/brick_" + std::to_string(i) + "/weight_pname"));
    common.close();
    std::vector<std::string> refused;
    for (const ParamRow& row : editor_param_rows(bricks, &refused))
        AddParam(row.caption, row.key, row.type, row.on_value, row.off_value, row.min, row.max, row.cycles,
                 row.float_min, row.float_max, row.tint_r, row.tint_g, row.tint_b);
    // Rows that editor_param_rows refused are only logged, never shown in the table.
    for (const std::string& line : refused)
        write_log(0, "Level editor: " + line + "\r\n");
}

bool Editor::LoadLevel(const std::string& path)
{
    config_handle level;
    level.open(path.c_str());
    // A file that does not open adds no column; LoadLevels takes that as the end of the list.
    if (!level.is_valid())
    {
        level.close();
        return false;
    }
    LevelColumn column;
    column.file_name = path;
    column.class_type = level.get_int("root/m_class_type");
    column.values.reserve(m_rows.size());
    for (const ParamRow& row : m_rows)
    {
        // A key the file lacks gets the missing_value text, so every column holds one text per
        // row, in row order.
        const char* value = level.get_string(row.key.c_str());
        column.values.emplace_back(value != nullptr ? value : missing_value);
    }
    m_levels.push_back(std::move(column));
    level.close();
    return true;
}

// Level numbers have no gaps: the first file that does not load ends the list.
void Editor::LoadLevels()
{
    // With all 100 files present the loop finishes without returning, and the log notes that
    // level_100 and later are ignored.
    for (int i = 0; i < max_levels; ++i)
        if (!LoadLevel(LevelPath(i)))
            return;
    write_log(0, "Level editor: stopped at " + std::to_string(max_levels) + " levels; " + LevelPath(max_levels) +
                     " and later are not edited\r\n");
}

int Editor::TextWidth(const std::string& text) const
{
    return m_font != nullptr ? m_font->StringWidth(text) : 0;
}

void Editor::MeasureWidths()
{
    if (m_font == nullptr)
        return;
    int widest = 0;
    for (const ParamRow& row : m_rows)
        widest = std::max(widest, TextWidth(row.caption));
    // Ten pixels of padding are added to the widest caption and to the font height.
    m_caption_width = widest + 10;
    m_row_height = m_font->GetHeight() + 10;
    MeasureValueWidth();
}

void Editor::MeasureValueWidth()
{
    if (m_font == nullptr)
        return;
    int widest = 0;
    for (const LevelColumn& level : m_levels)
        for (const std::string& value : level.values)
            widest = std::max(widest, TextWidth(value));
    // The widest value plus 10, capped at widest_column: a widest text of 230 pixels gives 200.
    m_wide_width = std::min(widest + 10, widest_column);
}

bool Editor::SaveLevelFiles()
{
    // The game's file system opens files for reading only, except while something saves.
    EngineQ::FileSystemNull* files = GetFileSystem();
    // The earlier writable state is restored once every file has been tried, saved or not; without
    // a file system it is restored to false.
    const bool was_writable = files != nullptr && files->IsWritable();
    FileSystemSetWritable(true);
    std::string failed;
    int saved = 0;
    // Each file is reopened from disk and only the table's keys are overwritten, so other
    // attributes keep the file's current contents.
    for (const LevelColumn& level : m_levels)
    {
        config_handle file;
        file.open(level.file_name.c_str());
        if (!file.is_valid())
        {
            write_log(0, "Can't open XML level file '" + level.file_name + "' for saving in level editor.\r\n");
            failed += level.file_name + ": " + map_read_failure(level.file_name) + "\n";
            continue;
        }
        // A key the file lacks is not created: "can't load" cells never reach the disk.
        for (std::size_t r = 0; r < m_rows.size(); ++r)
        {
            const std::string& value = level.values[r];
            // An empty cell is written as a single space.
            file.set_string(m_rows[r].key.c_str(), value.empty() ? " " : value.c_str());
        }
        // Counted only when the save succeeds; each failure goes to the log and adds one line to
        // the box's list.
        if (file.save())
            ++saved;
        else
        {
            write_log(2, "Level editor: can't write level file '" + level.file_name + "'\r\n");
            failed += level.file_name + ": " + map_write_failure(level.file_name) + "\n";
        }
        file.close();
    }
    FileSystemSetWritable(was_writable);
    if (failed.empty())
        return true;
    // Says what was written as well as what was not: the box is all the user learns of the save.
    if (saved == 0)
        ShowMessage(kNoneSaved + failed);
    else
        ShowMessage(kSomeNotSaved + failed + "Остальные файлы уровней записаны (" + std::to_string(saved) + ").");
    return false;
}

// The first row with the key wins.
int Editor::FindRow(const std::string& key) const
{
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].key == key)
            return static_cast<int>(r);
    return -1;
}

bool Editor::IsCellValid(int column, int row) const
{
    return column >= 0 && column < static_cast<int>(m_levels.size()) && row >= 0 &&
           row < static_cast<int>(m_rows.size());
}

std::string Editor::GetValue(int column, int row) const
{
    if (!IsCellValid(column, row))
        return {};
    return m_levels[static_cast<std::size_t>(column)].values[static_cast<std::size_t>(row)];
}

void Editor::SetValue(int column, int row, const std::string& value)
{
    if (IsCellValid(column, row))
        m_levels[static_cast<std::size_t>(column)].values[static_cast<std::size_t>(row)] = value;
}

float Editor::GetLevelPercStart(int level) const
{
    const int row = FindRow(kPercStartKey);
    if (row < 0 || level < 0 || level >= GetLevelCount())
        return 0.0f;
    // Text that is not a number, such as "can't load", reads as 0.
    return static_cast<float>(std::strtod(GetValue(level, row).c_str(), nullptr));
}

void Editor::SetLevelPercStart(int level, float t)
{
    // The negated test also rejects NaN; a t outside [0, 1] changes nothing.
    if (level < 0 || level >= GetLevelCount() || !(t >= 0.0f && t <= 1.0f))
        return;
    // Written in the stream's default format, so 0.25 becomes "0.25".
    std::ostringstream out;
    out << t;
    const std::string text = out.str();
    // Sets every row with the key, not just the first one FindRow would return.
    const auto set_all = [this](int column, const char* key, const std::string& value)
    {
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].key == key)
                SetValue(column, static_cast<int>(r), value);
    };
    set_all(level, kPercStartKey, text);
    // Example: level 5 at 0.25 sets level 5's start and level 4's end to "0.25"; level 13 also
    // ends at "1.0f"; levels 0 and 14 each start a stretch, so no previous level's end is touched.
    if (level == kLastLevelOfFirstStretch)
        set_all(level, kPercEndKey, "1.0f");
    if (level != 0 && level != kFirstLevelOfSecondStretch)
        set_all(level - 1, kPercEndKey, text);
}
