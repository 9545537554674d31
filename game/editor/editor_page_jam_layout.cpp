// The jam page's layouts: reading and writing the layout file, and the edits the page's keys and mouse make
// on the working copy.

#include "engine/config.hpp"
#include "game/editor/editor_page_jam.hpp"
#include "game/minigames/jam_grid.hpp"
#include "game/minigames/point_in_triangle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace
{

using write_log_levels::log_error;
// plain_name gives lower case with "/" separators, so this literal has to stay lower case with
// forward slashes for the comparison in layout_name_problem to match.
constexpr const char* common_name = "content/level/common.xml";

// write_layout adds each log's attributes in this order, and its values array lists the log's
// fields in the same order, so the two must change together.
const char* const attribute_order[] = {"cell_x", "cell_y", "angle_num", "type"};

// logs_qty under the prefix gives the count, and then log_0, log_1 and so on are read by index.
// Every entry is kept whatever its type, with its screen position worked from its cell and the
// given place. A count of zero or below gives an empty layout.
std::vector<WoodenLog> read_layout(EngineQ::ConfigNull& file, const std::string& prefix, const jam_board_place& place)
{
    std::vector<WoodenLog> logs;
    int count = file.GetInt(prefix + "logs_qty");
    // For example, a logs_qty of 5000 writes one log line, and only log_0 through log_4095 are
    // read.
    if (count > jam_page::max_layout_entries)
    {
        write_log(log_error, "Level editor: layout " + file.GetFileName() + " names " + std::to_string(count) +
                                 " logs under '" + prefix + "'; only the first " +
                                 std::to_string(jam_page::max_layout_entries) + " are read\r\n");
        count = jam_page::max_layout_entries;
    }
    for (int n = 0; n < count; ++n)
    {
        // With prefix "root/victory/" and n 3 this is "root/victory/log_3/", so the type is read
        // from "root/victory/log_3/type".
        const std::string entry = prefix + "log_" + std::to_string(n) + "/";
        logs.push_back(jam_page::make_log(file.GetInt(entry + "type"), file.GetInt(entry + "cell_x"),
                                          file.GetInt(entry + "cell_y"), file.GetInt(entry + "angle_num"), place));
    }
    return logs;
}

// The logs are written as log_0 up to log_N-1 in vector order, which is the index order
// read_layout reads back. The file order of the entries survives a read and a write.
void write_layout(EngineQ::ConfigNull& file, const std::string& element, const std::vector<WoodenLog>& logs)
{
    file.AddAttribute(element, "logs_qty");
    file.SetInt(element + "/logs_qty", static_cast<int>(logs.size()));
    for (std::size_t j = 0; j < logs.size(); ++j)
    {
        const std::string name = "log_" + std::to_string(j);
        const std::string path = element + "/" + name;
        file.AddNode(element, name);
        const WoodenLog& log = logs[j];
        // This must list the fields in the same order as attribute_order.
        const int values[] = {log.cell_x, log.cell_y, log.angle_num, log.type};
        for (std::size_t a = 0; a < std::size(attribute_order); ++a)
        {
            file.AddAttribute(path, attribute_order[a]);
            file.SetInt(path + "/" + attribute_order[a], values[a]);
        }
    }
}

// Lower case, "\" as "/", without "." parts and empty parts.
std::string plain_name(const std::string& name)
{
    std::string out;
    std::size_t start = 0;
    // Using <= handles the last part, or the whole name when there is no separator. For
    // "./Content\level//Level_001.XML" the parts are ".", "Content", "level", "", "Level_001.XML".
    // The "." and empty parts are dropped, giving "content/level/level_001.xml" after lowering.
    while (start <= name.size())
    {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        // When end is the size, start passes it and the loop stops. A trailing separator only adds
        // an empty part, which is skipped.
        start = end + 1;
    }
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_level_file_name(const std::string& plain)
{
    const std::string prefix = "content/level/level_";
    const std::string suffix = ".xml";
    // The <= check demands at least one character between prefix and suffix, so
    // "content/level/level_.xml" is not a level file name.
    if (plain.size() <= prefix.size() + suffix.size() || plain.compare(0, prefix.size(), prefix) != 0 ||
        plain.compare(plain.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = plain.substr(prefix.size(), plain.size() - prefix.size() - suffix.size());
    // Every character of the middle part must be a digit: "level_12.xml" matches, while
    // "level_12a.xml" does not.
    return std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Empty when the document's root is a layout (it has logs_qty) or bare (no attribute, no child element).
std::string root_problem(EngineQ::ConfigNull& file)
{
    // A logs_qty attribute on root marks the file as a layout already, so rewriting it loses
    // nothing but the old layouts.
    if (file.GetString("root/logs_qty") != nullptr)
        return {};
    file.RewindNodes();
    // When NextNode finds no node, the document counts as empty and may be overwritten.
    if (!file.NextNode())
        return {};
    const std::string name = file.GetNodeName() != nullptr ? file.GetNodeName() : "";
    file.RewindAttributes();
    const bool has_attribute = file.NextAttribute();
    const bool has_child = file.NextNode();
    // The node walk is rewound again so it does not stay advanced after this check.
    file.RewindNodes();
    if (name == "root" && !has_attribute && !has_child)
        return {};
    // A non-empty reason makes write_layouts return before Clear, so the file is left untouched.
    return "в корне файла не раскладка брёвен (нет logs_qty) и он не пуст";
}

} // namespace

// Even rows move a quarter pitch left and odd rows a quarter pitch right. With screen 1024x768,
// centre (0, 0), pitch 40x20 and cell (2, 1): x = 512+80+20+10 = 622 and y = 384+20+10 = 414. Cell
// (2, 0) gives x = 602.
void jam_page::log_position(int cell_x, int cell_y, const jam_board_place& place, int& x, int& y)
{
    const float step_x = static_cast<float>(place.step_x);
    // For a negative odd cell_y the remainder is -1, not 0, so the row still counts as odd.
    const float shift = cell_y % 2 == 0 ? -step_x : step_x;
    x = static_cast<int>(static_cast<float>(place.screen_w) * 0.5f + static_cast<float>(place.centre_x) +
                         static_cast<float>(cell_x) * step_x + step_x * 0.5f + shift * 0.25f);
    y = static_cast<int>(static_cast<float>(place.screen_h) * 0.5f + static_cast<float>(place.centre_y) +
                         static_cast<float>(cell_y) * static_cast<float>(place.step_y) +
                         static_cast<float>(place.step_y) * 0.5f);
}

WoodenLog jam_page::make_log(int type, int cell_x, int cell_y, int angle_num, const jam_board_place& place)
{
    WoodenLog log;
    log.type = type;
    log.cell_x = cell_x;
    log.cell_y = cell_y;
    log.angle_num = angle_num;
    log.angle = jam_grid::angle_of(angle_num);
    log_position(cell_x, cell_y, place, log.x, log.y);
    return log;
}

const WoodenLogInfo* jam_page::drawn_kind(const WoodenLog& log) const
{
    // Types outside the kinds, and kinds without a picture, give null, so hover skips such logs.
    if (log.type < 0 || log.type >= static_cast<int>(log_kinds.size()))
        return nullptr;
    const WoodenLogInfo& kind = log_kinds[static_cast<std::size_t>(log.type)];
    return kind.image != nullptr ? &kind : nullptr;
}

bool jam_page::read_layouts(const std::string& file_name, const jam_board_place& place)
{
    // Clearing and returning to the start view come first, so every failed read leaves three empty
    // layouts and the start view.
    clear_layouts();
    victory_view = false;
    // An empty name fails without a log line.
    if (file_name.empty())
        return false;
    const std::unique_ptr<EngineQ::ConfigNull> file = CreateConfig(file_name);
    if (!file->IsLoaded())
    {
        write_log(log_error, "Level editor: can't read the log layout file '" + file_name + "'\r\n");
        return false;
    }
    // The start layout sits directly under root and the victory layout under root/victory,
    // matching the paths write_layouts builds.
    initial_logs = read_layout(*file, "root/", place);
    victory_logs = read_layout(*file, "root/victory/", place);
    shown_logs = initial_logs;
    return true;
}

void jam_page::clear_layouts()
{
    initial_logs.clear();
    victory_logs.clear();
    shown_logs.clear();
}

void jam_page::store_shown()
{
    (victory_view ? victory_logs : initial_logs) = shown_logs;
}

void jam_page::toggle_view()
{
    // Storing before the flip is what keeps the edits made in the view being left.
    store_shown();
    victory_view = !victory_view;
    shown_logs = victory_view ? victory_logs : initial_logs;
}

void jam_page::sync_victory()
{
    if (!victory_view)
        return;
    // This replaces the victory layout and the working copy together, discarding any victory
    // edits.
    victory_logs = initial_logs;
    shown_logs = victory_logs;
}

void jam_page::next_kind()
{
    const int kinds = static_cast<int>(log_kinds.size());
    if (kinds <= 0)
        return;
    // With 3 kinds, a current of 2 becomes 3 and then 0. A current left at 7 becomes 8 % 3 = 2.
    ++current_log_kind;
    if (current_log_kind >= kinds)
        current_log_kind %= kinds;
}

// The pointer goes into shown_logs, so any push_back or erase on that vector makes it unusable.
WoodenLog* jam_page::first_selected()
{
    for (WoodenLog& log : shown_logs)
        if (log.selected)
            return &log;
    return nullptr;
}

void jam_page::turn_selected(int step)
{
    WoodenLog* log = first_selected();
    if (log == nullptr)
        return;
    // Any number read from the file comes back into 0..2 once turned.
    log->angle_num = ((log->angle_num + step) % 3 + 3) % 3;
    log->angle = jam_grid::angle_of(log->angle_num);
}

void jam_page::step_selected(bool forward, const jam_neighbour_finder& neighbour, const jam_board_place& place)
{
    WoodenLog* log = first_selected();
    // Without a selected log or a neighbour finder, nothing changes.
    if (log == nullptr || !neighbour)
        return;
    const int direction =
        forward ? jam_grid::forward_direction(log->angle_num) : jam_grid::back_direction(log->angle_num);
    int nx = log->cell_x;
    int ny = log->cell_y;
    // When the finder reports no neighbour, the log keeps its cell and position.
    if (!neighbour(direction, log->cell_x, log->cell_y, nx, ny))
        return;
    log->cell_x = nx;
    log->cell_y = ny;
    log_position(nx, ny, place, log->x, log->y);
}

bool jam_page::insert_log(const jam_board_place& place)
{
    if (current_log_kind < 0 || current_log_kind >= static_cast<int>(log_kinds.size()))
        return false;
    // Clearing the flags makes the new log the only selected one, so first_selected finds it.
    for (WoodenLog& log : shown_logs)
        log.hovered = log.selected = false;
    // With a board 9 cells wide and 10 high, the log lands on cell (4, 5) facing direction number
    // 0. It is appended last, so hover tests it after every older log.
    WoodenLog log = make_log(current_log_kind, place.width / 2, place.height / 2, 0, place);
    log.selected = true;
    shown_logs.push_back(log);
    return true;
}

void jam_page::remove_selected()
{
    // Only the first selected log is removed, even if others are selected.
    const auto it = std::find_if(shown_logs.begin(), shown_logs.end(), [](const WoodenLog& l) { return l.selected; });
    if (it != shown_logs.end())
        shown_logs.erase(it);
}

void jam_page::relayout(const jam_board_place& place)
{
    // The working copy moves with the board too: moving the board is no reason to lose what it holds.
    for (std::vector<WoodenLog>* layout : {&initial_logs, &victory_logs, &shown_logs})
        for (WoodenLog& log : *layout)
            log_position(log.cell_x, log.cell_y, place, log.x, log.y);
}

void jam_page::hover(int x, int y)
{
    // Every flag is cleared first, so a miss leaves no log hovered.
    for (WoodenLog& log : shown_logs)
        log.hovered = false;
    for (WoodenLog& log : shown_logs)
    {
        const WoodenLogInfo* kind = drawn_kind(log);
        if (kind == nullptr)
            continue;
        if (is_point_on_turned_log({static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(log.x), static_cast<float>(log.y)}, log.angle, kind->width,
                                   kind->height, kind->length))
        {
            log.hovered = true;
            return;
        }
    }
}

void jam_page::select_hovered()
{
    bool chosen = false;
    for (WoodenLog& log : shown_logs)
    {
        // Hovered flags F, T, T give selected flags F, T, F, and no hovered log leaves every log
        // unselected.
        log.selected = !chosen && log.hovered;
        chosen = chosen || log.selected;
    }
}

void jam_page::move_selected(int cell_x, int cell_y, const jam_board_place& place)
{
    WoodenLog* log = first_selected();
    if (log == nullptr)
        return;
    // The cell is taken as given with no board check here, and angle_num stays as it was.
    log->cell_x = cell_x;
    log->cell_y = cell_y;
    log_position(cell_x, cell_y, place, log->x, log->y);
}

std::string jam_page::layout_name_problem(const std::string& file_name, const std::vector<std::string>& level_files)
{
    // The name is reduced once, and every listed level file is reduced in the same way before
    // comparing. "Content\Level\Level_12.xml" becomes "content/level/level_12.xml" and is refused
    // as a level file.
    const std::string plain = plain_name(file_name);
    if (plain == common_name)
        return "это общий файл уровней";
    if (is_level_file_name(plain))
        return "это файл уровня";
    for (const std::string& level : level_files)
        if (plain == plain_name(level))
            return "это файл уровня";
    return {};
}

std::string jam_page::write_layouts(const std::string& file_name) const
{
    const std::unique_ptr<EngineQ::ConfigNull> file = CreateConfig(file_name);
    // A file that does not load returns the frame's read-failure text, and nothing is written.
    if (!file->IsLoaded())
        return map_read_failure(file_name);
    if (std::string problem = root_problem(*file); !problem.empty())
        return problem;
    // The old content is cleared only after both checks have passed.
    file->Clear();
    file->AddNode("", "root");
    write_layout(*file, "root", initial_logs);
    file->AddNode("root", "victory");
    write_layout(*file, "root/victory", victory_logs);
    // When saving fails, the changes are discarded and the write-failure text is returned.
    if (!file->Save())
    {
        file->DiscardChanges();
        return map_write_failure(file_name);
    }
    return {};
}
