#include "game/shell/profile_manager.hpp"

#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_globals.hpp"
#include "game/shell/profile_salvage.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct profile_manager::score_table
{
    std::vector<record_player> storage;
    kx::g_array<record_player> lines; // over storage, which never grows
};

namespace
{

constexpr const char* first_level = "content/level/level_000.xml";
constexpr const char* bad_file_suffix = ".bad";
// "user.xml.bad" first, then "user.xml.bad.1" ..., so an older kept file is not replaced by a newer one.
constexpr int bad_file_names = 10;

enum class read_result
{
    missing,
    read,
    failed,
};

// The whole file through the current file system. Something under the name that can't be opened (a named
// pipe, a folder, a file this user may not read) is there all the same: it failed, and is never saved over.
read_result read_whole_file(const std::string& name, std::string& bytes)
{
    EngineQ::FileSystemHandle* file = FileOpen(name, false);
    if (file == nullptr)
        return FileLastOpenError().empty() ? read_result::missing : read_result::failed;
    const int size = FileGetSize(file);
    bytes.assign(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    const int count = size > 0 ? FileRead(file, bytes.data(), size) : 0;
    FileClose(file);
    return size >= 0 && count == size ? read_result::read : read_result::failed;
}

// Replaces the file in one step (the file system writes a temporary file and renames it); the file system
// must be writable.
bool write_whole_file(const std::string& name, const std::string& bytes)
{
    EngineQ::FileSystemHandle* file = FileOpen(name, true);
    if (file == nullptr)
        return false;
    const int size = static_cast<int>(bytes.size());
    const bool written = FileWrite(file, bytes.data(), size) == size;
    return FileClose(file) && written;
}

// What keeping a file aside came to.
struct kept_copy
{
    std::string name;    // where the copy went; empty when there was nothing to keep or it failed
    std::string failure; // why no copy could be kept; empty when kept or nothing to keep
};

// Why no copy is kept when every name for one is taken: the words of the box that says a save failed, after
// the save folder's name.
constexpr const char* names_taken_failure =
    "ten copies of damaged player files (user.xml.bad to user.xml.bad.9) fill every name for a copy, so the "
    "damaged file is not saved over; moving or deleting old copies lets the game save again";

// The names a copy of the player file may be kept under, in the order they are taken.
std::string copy_name(const std::string& name, int i)
{
    return name + bad_file_suffix + (i == 0 ? std::string() : "." + std::to_string(i));
}

// Keeps a copy of a file that exists but was not taken in whole under a ".bad" name beside it; why says
// what was wrong with it ("can't be read"). Bytes a copy holds already are not copied again (a start killed
// before its first save reads the same file again), and a copy is never replaced: with every name taken,
// no copy is kept, and then nothing may replace the file. The file system must be writable.
kept_copy keep_file_aside(const std::string& name, const std::string& why)
{
    std::string bytes;
    const read_result result = read_whole_file(name, bytes);
    if (result == read_result::missing || (result == read_result::read && bytes.empty()))
        return {};
    if (result == read_result::failed)
    {
        const std::string refused = FileLastOpenError();
        write_log(2, "Can't read '" + name + "' to keep a copy" + (refused.empty() ? "" : " (" + refused + ")") +
                         "; it is left as it is\r\n");
        return {{}, refused.empty() ? "the old file can't be read to keep a copy of it" : refused};
    }
    std::string kept;
    for (int i = 0; i < bad_file_names; ++i)
    {
        const std::string candidate = copy_name(name, i);
        if (!FileExists(candidate))
        {
            if (kept.empty())
                kept = candidate;
            continue;
        }
        std::string copy;
        if (read_whole_file(candidate, copy) == read_result::read && copy == bytes)
        {
            write_log(2, "Profiles file '" + name + "' " + why + "; it is kept already as '" + candidate + "'\r\n");
            return {candidate, {}};
        }
    }
    if (kept.empty())
    {
        write_log(2, "Can't keep '" + name + "': every name for a copy, '" + copy_name(name, 0) + "' to '" +
                         copy_name(name, bad_file_names - 1) + "', is taken; it is left as it is\r\n");
        return {{}, names_taken_failure};
    }
    if (!write_whole_file(kept, bytes))
    {
        const std::string reason = FileLastWriteError();
        write_log(2, "Can't keep '" + name + "' as '" + kept + "'; it is left as it is\r\n");
        return {{}, reason.empty() ? "a copy of the old file can't be kept" : reason};
    }
    write_log(2, "Profiles file '" + name + "' " + why + "; it is kept as '" + kept + "'\r\n");
    return {kept, {}};
}

// The players' records a file holds: its user_<n> elements under root, taken by n. A record past the
// players' limit, a second one under the same n, or one whose n is not written plainly ("user_07",
// "user_x") is left unread.
struct player_records
{
    std::vector<int> read; // the n of each record read, rising
    int present = 0;       // every user_ element, read or not
    bool left = false;     // some were left unread: the file is not read whole
};

player_records find_player_records(const config_handle& config, int limit)
{
    player_records records;
    std::vector<bool> seen(static_cast<std::size_t>(limit), false);
    const std::string prefix = "user_";
    // Only the records: a file may hold any number of other elements beside them.
    for (const std::string& name : config.child_names("root", prefix))
    {
        ++records.present;
        const int n = config_handle::entry_number(name, prefix);
        if (n < 0 || n >= limit || seen[static_cast<std::size_t>(n)])
        {
            records.left = true;
            continue;
        }
        seen[static_cast<std::size_t>(n)] = true;
    }
    for (int n = 0; n < limit; ++n)
        if (seen[static_cast<std::size_t>(n)])
            records.read.push_back(n);
    return records;
}

// One line in the log when the file did not parse to its end, the count disagrees with the records or
// records are left unread.
void log_player_records(const config_handle& config, const player_records& records, int limit,
                        const std::string& read_error)
{
    const char* count = config.get_string("root/user_qty");
    if (read_error.empty() && count != nullptr && count == std::to_string(records.present) && !records.left)
        return;
    std::string line = std::string(config.file_name()) + ": ";
    if (!read_error.empty())
        line += "can't be read whole (" + quoted_file_name(read_error) + "); ";
    line += "root/user_qty is " + (count != nullptr ? "'" + quoted_file_name(count) + "'" : std::string("missing")) +
            "; the file holds " + std::to_string(records.present) +
            (records.present == 1 ? " player record" : " player records") +
            (read_error.empty() ? "" : " before the fault");
    if (records.left)
        line += ", of which " + std::to_string(records.read.size()) + " are read (at most " + std::to_string(limit) +
                ", each number once)";
    else if (read_error.empty())
        line += ", and every one is read";
    if (records.left || !read_error.empty())
        line += "; the file is kept aside";
    write_log(2, line + "\r\n");
}

// "Ann, Bo and Cy".
std::string and_list(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

// The same; past a screenful of names the rest are counted.
std::string name_list(const std::vector<std::string>& names)
{
    constexpr std::size_t most_named = 10;
    if (names.size() <= most_named)
        return and_list(names);
    std::vector<std::string> parts(names.begin(), names.begin() + most_named);
    parts.push_back(std::to_string(names.size() - most_named) + " more");
    return and_list(parts);
}

// "1 player", "3 players".
std::string players(int count)
{
    return std::to_string(count) + (count == 1 ? " player" : " players");
}

} // namespace

// Players a file holds that could not be read: the first few by name, as the file has it (cut as a quoted file
// name is: a name read from damaged bytes may be any length), the rest counted.
struct lost_players
{
    static constexpr std::size_t most_named = 10;
    std::vector<std::string> named;
    int more = 0; // named ones past those listed, and those whose names could not be read either

    void add(const char* name)
    {
        if (name != nullptr && !profile_manager::is_only_blanks(name) && named.size() < most_named)
            named.push_back(quoted_file_name(name));
        else
            ++more;
    }
    [[nodiscard]] int count() const { return static_cast<int>(named.size()) + more; }
    [[nodiscard]] std::string text() const
    {
        std::vector<std::string> parts = named;
        if (more > 0)
            parts.push_back(std::to_string(more) + (named.empty() ? "" : " more") +
                            (more == 1 ? " player" : " players"));
        return and_list(parts);
    }
};

// The user_ records of a player file as its bytes hold them: how many there are, and those that a reader
// taking each plain number below the players' limit once, in file order, leaves unread.
struct player_file_census
{
    int records = 0;
    lost_players left;
};

namespace
{

bool is_player_record(const std::string& element)
{
    return element.compare(0, 5, "user_") == 0;
}

player_file_census count_player_records(const std::string& bytes, int limit)
{
    player_file_census census;
    std::vector<bool> seen(static_cast<std::size_t>(limit), false);
    salvage_elements(bytes,
                     [&census, &seen, limit](salvaged_element&& element)
                     {
                         if (!is_player_record(element.name))
                             return;
                         ++census.records;
                         const int n = config_handle::entry_number(element.name, "user_");
                         if (n >= 0 && n < limit && !seen[static_cast<std::size_t>(n)])
                             seen[static_cast<std::size_t>(n)] = true;
                         else
                             census.left.add(element.find("name"));
                     });
    return census;
}

// What the player is told of a player file that was not read whole, in his words: who was recovered and what
// of theirs was lost, who could not be (by name where the name could be read), whether players are missing
// from a file cut short, and where the file as it was is kept or why it could not be. The offsets and the
// parser's reasons are for the log.
struct recovery_report
{
    std::vector<std::string> read;          // the players read, in order
    std::vector<std::string> renamed;       // of those, the ones whose own names could not be read, as now called
    std::vector<std::string> progress_lost; // the ones some of whose progress could not be read
    std::vector<std::string> settings_lost; // the ones some of whose settings could not be read
    std::vector<std::string> both_lost;     // the ones that lost some of each
    lost_players lost;                      // players that could not be read
    bool scores_missing = false;            // the local high scores could not be read at all
    bool scores_in_part = false;            // some of them could not be read
    std::string ends_after;                 // the file ends early, after this player's record
    int missing = -1;                       // players after that record by the file's own count; -1 unknown
};

std::string unread_players_text(const std::string& file, const recovery_report& report, const kept_copy& kept)
{
    std::string text =
        "The player file '" + shown_path(file) + "' was damaged, and Pebbly Wayfare could not read all of it.\n";
    if (report.read.empty())
        text += "No player could be recovered from it.";
    else
        text += "Recovered: " + name_list(report.read) + ".";
    if (report.renamed.size() == 1)
        text += " The name of one player could not be read; that player is now called " + report.renamed[0] + ".";
    else if (!report.renamed.empty())
        text += " The names of " + std::to_string(report.renamed.size()) +
                " players could not be read; they are now called " + name_list(report.renamed) + ".";
    if (!report.progress_lost.empty())
        text += " Some of the progress of " + name_list(report.progress_lost) + " could not be read.";
    if (!report.settings_lost.empty())
        text += " Some of the settings of " + name_list(report.settings_lost) + " could not be read.";
    if (!report.both_lost.empty())
        text += " Some of the progress and settings of " + name_list(report.both_lost) + " could not be read.";
    if (report.scores_missing)
        text += " The high score table could not be read.";
    else if (report.scores_in_part)
        text += " Some of the high scores could not be read.";
    if (report.lost.count() > 0)
        text += "\nCould not be recovered: " + report.lost.text() + ".";
    if (!report.ends_after.empty())
    {
        if (report.missing == 0)
            text += "\nThe file ends early, but after its last player: no player is missing from it.";
        else if (report.missing > 0)
            text += "\nThe file ends early: " +
                    (report.missing == 1 ? std::string("the player") : "the " + players(report.missing)) +
                    " stored after " + report.ends_after + (report.missing == 1 ? " is" : " are") + " missing from it.";
        else
            text += "\nThe file ends early: any players stored after " + report.ends_after + " are missing from it.";
    }
    if (!kept.name.empty())
        text += "\nThe file as it was is kept as '" + shown_path(kept.name) + "'.";
    else if (kept.failure == names_taken_failure)
    {
        const std::string name = std::filesystem::path(file).filename().string();
        text += "\nThe folder '" + shown_path(GetFileDir(file, false)) +
                "' holds ten copies of damaged player files already ('" + copy_name(name, 0) + "' to '" +
                copy_name(name, bad_file_names - 1) +
                "'), so no copy of this one could be kept and it is not saved over: progress made from now on is not "
                "saved. Moving or deleting old copies from that folder lets the game keep this file and save again.";
    }
    else
        text += "\nNo copy of it could be kept (" + kept.failure + "), so it is not saved over.";
    return text;
}

// Numbers as the configuration object reads them (atol, atof), for values read past it.
int int_of(const char* text)
{
    if (text == nullptr)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

float float_of(const char* text)
{
    return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

// An element's attributes by name, each to its first value, as a getter finds them: a player's reading looks
// up some 120 of them, and looking for the element again for each would cost as much as the file is long.
class attribute_table
{
public:
    using attributes = std::vector<std::pair<std::string, std::string>>;

    explicit attribute_table(const attributes& list) { index(list); }
    explicit attribute_table(attributes&& list) : m_owned(std::move(list)) { index(m_owned); }
    attribute_table(const attribute_table&) = delete;
    attribute_table& operator=(const attribute_table&) = delete;

    [[nodiscard]] const char* find(const std::string& name) const
    {
        const auto found = m_index.find(name);
        return found != m_index.end() ? found->second : nullptr;
    }
    [[nodiscard]] bool has(const std::string& name) const { return m_index.count(name) != 0; }
    // Valid while the table lives.
    [[nodiscard]] profile_manager::attribute_lookup lookup() const
    {
        return [this](const std::string& name) { return find(name); };
    }

private:
    void index(const attributes& list)
    {
        m_index.reserve(list.size());
        for (const auto& [name, value] : list)
            m_index.emplace(name, value.c_str());
    }

    attributes m_owned;
    std::unordered_map<std::string_view, const char*> m_index;
};

// A stored float that is not a number or infinite reads like a missing one.
float finite_or(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Writers of one attribute: every attribute is added first, then set.
void put_int(config_handle& config, const std::string& element, const std::string& name, int value)
{
    config.add_attribute(element.c_str(), name.c_str());
    config.set_int((element + "/" + name).c_str(), value);
}

void put_float(config_handle& config, const std::string& element, const std::string& name, float value)
{
    config.add_attribute(element.c_str(), name.c_str());
    config.set_float((element + "/" + name).c_str(), value);
}

void put_string(config_handle& config, const std::string& element, const std::string& name, const char* text)
{
    config.add_attribute(element.c_str(), name.c_str());
    config.set_string((element + "/" + name).c_str(), text);
}

} // namespace

namespace
{

// Whether name is "<stem>.<16 lower-case hex digits>.tmp", the file system's name for a replacement of stem
// (of any stem of one or more characters when stem is empty).
bool is_replacement_name(const std::string& name, const std::string& stem)
{
    constexpr std::size_t hex_digits = 16;
    const std::string tail = ".tmp";
    const std::size_t stem_size =
        stem.empty() ? name.size() - std::min(name.size(), hex_digits + 1 + tail.size()) : stem.size();
    if (stem_size == 0 || name.size() != stem_size + 1 + hex_digits + tail.size() ||
        name.compare(0, stem.size(), stem) != 0 || name[stem_size] != '.' ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = name.substr(stem_size + 1, hex_digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); });
}

// Removes the entry when it is a regular file (never a link, a folder or anything else by that name).
bool remove_if_file(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    return entry.is_regular_file(error) && !entry.is_symlink(error) && std::filesystem::remove(entry.path(), error);
}

} // namespace

int remove_stale_save_temporaries(const std::string& file_path)
{
    const std::filesystem::path target(file_path);
    const std::string stem = target.filename().string();
    // The file's own replacements, and those of its kept copies ("user.xml.bad", "user.xml.bad.1", ...).
    const auto is_stale = [&stem](const std::string& name)
    {
        if (!is_replacement_name(name, {}))
            return false;
        const std::string replaced = name.substr(0, name.size() - std::string(".0123456789abcdef.tmp").size());
        for (int i = 0; i < bad_file_names; ++i)
            if (replaced == copy_name(stem, i))
                return true;
        return replaced == stem;
    };
    std::error_code error;
    std::filesystem::directory_iterator entries(target.has_parent_path() ? target.parent_path() : ".", error);
    if (error)
        return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries)
        if (is_stale(entry.path().filename().string()) && remove_if_file(entry))
            ++removed;
    return removed;
}

int remove_stale_content_temporaries(const std::string& folder)
{
    const std::string staged_picture = ".png.tmp";
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(folder, error);
    if (error)
        return 0;
    int removed = 0;
    for (auto it = entries; it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        const bool picture =
            name.size() > staged_picture.size() &&
            name.compare(name.size() - staged_picture.size(), staged_picture.size(), staged_picture) == 0;
        if ((picture || is_replacement_name(name, {})) && remove_if_file(*it))
            ++removed;
    }
    return removed;
}

profile_manager::profile_manager(profile_settings_target* target, const char* file_path, float default_sfx_volume,
                                 float default_mus_volume)
    : m_target(target), m_file_path(std::make_unique<kx::g_string>(file_path)),
      m_players(std::make_unique<kx::list<player_profile>>()), m_default_sfx_volume(default_sfx_volume),
      m_default_mus_volume(default_mus_volume)
{
    m_local_scores = make_score_table(m_score_table_size, "Zorby", 1000);
    m_remote_scores = make_score_table(m_score_table_size, "Remote Zorby", 10000);
    restore();
}

profile_manager::~profile_manager()
{
    save();
}

std::unique_ptr<profile_manager::score_table> profile_manager::make_score_table(int size, const char* name, int step)
{
    auto table = std::make_unique<score_table>();
    table->storage.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
    {
        record_player& line = table->storage[static_cast<std::size_t>(i)];
        line.name = std::make_unique<kx::g_string>(name);
        line.score = (size - i) * step;
    }
    table->lines.data = table->storage.data();
    table->lines.count = size;
    return table;
}

record_player* profile_manager::score_line(const score_table& table, int line)
{
    if (line < 0 || line >= table.lines.count)
        return nullptr;
    return &table.lines.data[line];
}

record_player* profile_manager::get_local_score(int line) const
{
    return score_line(*m_local_scores, line);
}

record_player* profile_manager::get_remote_score(int line) const
{
    return score_line(*m_remote_scores, line);
}

void profile_manager::clear_local_scores()
{
    for (int i = 0; i < m_local_scores->lines.count; ++i)
    {
        record_player& line = m_local_scores->lines[i];
        line.name->clear();
        line.name->append("--empty--");
        line.score = 0;
    }
}

void profile_manager::select_player(int index, bool apply)
{
    if (index < 0 || index >= get_player_count())
        return;
    m_current = index;
    if (apply)
        apply_current_settings();
}

profile_manager::player_node* profile_manager::get_player(int index) const
{
    if (index < 0 || index >= get_player_count())
        return nullptr;
    player_node* node = m_players->head;
    for (int i = 0; i < index; ++i)
        node = node->next;
    return node;
}

int profile_manager::index_of(const player_node* player) const
{
    int index = 0;
    for (const player_node* node = m_players->head; node != nullptr; node = node->next, ++index)
        if (node == player)
            return index;
    return -1;
}

void profile_manager::add_player(const char* name, const char* next_level)
{
    player_profile player;
    player.name->append(name);
    clean_profile_name(*player.name);
    player.next_level->append(next_level);
    player.fullscreen = m_target == nullptr || !m_target->is_windowed();
    player.sfx_volume = m_default_sfx_volume;
    player.mus_volume = m_default_mus_volume;
    m_players->push_back(std::move(player));
}

profile_manager::player_node* profile_manager::remove_player(player_node* player)
{
    const int index = index_of(player);
    if (index < 0)
        return nullptr;
    player_node* next = m_players->erase(player);
    // The menu selects again after a removal; until then the same player stays current.
    if (index < m_current)
        --m_current;
    if (m_current >= get_player_count())
        m_current = get_player_count() > 0 ? get_player_count() - 1 : 0;
    return next;
}

bool profile_manager::is_name_unique(int index, const char* name) const
{
    if (name == nullptr)
        return false;
    const auto without_blanks = [](const char* text)
    {
        std::string kept;
        for (; *text != 0; ++text)
            if (*text != ' ')
                kept += *text;
        return kept;
    };
    const std::string wanted = without_blanks(name);
    int i = 0;
    for (const player_node* node = m_players->head; node != nullptr; node = node->next, ++i)
        if (i != index && without_blanks(node->value.name->c_str()) == wanted)
            return false;
    return true;
}

bool profile_manager::is_only_blanks(const char* name)
{
    if (name == nullptr)
        return false;
    for (; *name != 0; ++name)
        if (*name != ' ')
            return false;
    return true;
}

void profile_manager::apply_current_settings()
{
    if (m_target == nullptr)
        return;
    if (get_player_count() == 0)
    {
        m_target->set_screen_mode(false, true);
        m_target->set_cursors(-1, true);
        m_target->set_volumes(1.0f, 1.0f);
        return;
    }
    const player_node* node = get_player(m_current);
    if (node == nullptr)
        return;
    const player_profile& player = node->value;
    m_target->set_screen_mode(!player.fullscreen, false);
    m_target->set_cursors(player.simple_cur ? 1 : 0, player.custom_cur);
    if (player.sound_muted)
        m_target->set_volumes(0.0f, 0.0f);
    else
        m_target->set_volumes(player.mus_volume, player.sfx_volume);
}

std::pair<std::string, std::string> profile_manager::copy_default_profiles()
{
    const std::string path = m_file_path->c_str();
    const std::string folder = GetFileDir(path, false);
    if (!folder.empty() && !FileExists(folder))
    {
        MakeDirectories(folder);
        if (!FileExists(folder))
            write_log(2, "Can't create directory '" + folder + "'\r\n");
    }
    FileSystemSetWritable(true);
    std::string bytes;
    const kept_copy kept = keep_file_aside(path, "can't be read");
    // A failed copy of the template is ignored: restoring goes on without players and the next save starts
    // a new file. A file that could not be kept stays as it is, and the saves try again to keep it first.
    if (kept.failure.empty() && read_whole_file(default_profiles_file, bytes) == read_result::read)
        write_whole_file(path, bytes);
    FileSystemSetWritable(false);
    if (!kept.failure.empty())
        m_keep_before_save = true;
    return {kept.name, kept.failure};
}

void profile_manager::restore()
{
    config_handle config;
    config.open(m_file_path->c_str());
    if (config.is_whole())
    {
        // Whole as XML, yet a record whose "<" was broken is text to the parser: a record read from the bytes
        // that the parse did not find makes the file damaged all the same.
        std::string bytes;
        if (read_whole_file(m_file_path->c_str(), bytes) == read_result::read)
        {
            const player_file_census census = count_player_records(bytes, max_players);
            if (census.records > find_player_records(config, max_players).present)
            {
                config.close();
                recover_players(bytes, "a player record stands in text between the elements");
                return;
            }
            bytes = std::string(); // not needed for the players, and it may be large
            read_file(config, &census);
            return;
        }
        read_file(config, nullptr);
        return;
    }
    const std::string reason = config.read_error();
    config.close();
    // A file that is there but not whole: every player whose record can be read on its own is taken from its
    // bytes, the damaged ones in part.
    std::string bytes;
    if (!reason.empty() && read_whole_file(m_file_path->c_str(), bytes) == read_result::read &&
        recover_players(bytes, reason))
        return;
    bytes = std::string();
    const auto [kept, failure] = copy_default_profiles();
    write_log(0, "Restoring profiles config...\r\n");
    if (!reason.empty())
        write_log(2, std::string(m_file_path->c_str()) + " can't be read (" + quoted_file_name(reason) + ")\r\n");
    // A file with something in it is lost to the player until its copy is looked at (a missing or empty
    // one held nobody). The template's players, if any, are not the file's: none of the file's was read.
    if (!kept.empty() || !failure.empty())
        report_unread(unread_players_text(m_file_path->c_str(), {}, {kept, failure}));
    config.open(m_file_path->c_str());
    if (config.is_valid())
        read_file(config, nullptr);
}

void profile_manager::read_file(const config_handle& config, const player_file_census* census)
{
    // Players are read by the records the file holds, not by its count: a damaged count must not cost anyone
    // his progress, and the next save writes the count right.
    const player_records records = find_player_records(config, max_players);
    log_player_records(config, records, max_players, config.read_error());
    const int last_user = config.get_int("root/last_user");
    std::vector<int> read_numbers; // the record number of each player, in list order
    for (const int i : records.read)
    {
        if (i == last_user)
            m_current = get_player_count();
        const attribute_table record(config.attributes("root/user_" + std::to_string(i)));
        read_player(record.lookup(), i);
        read_numbers.push_back(i);
    }
    name_nameless_players(read_numbers);
    const attribute_table scores(config.attributes("root/local_scores"));
    read_local_scores(scores.lookup());

    if (!records.left)
        return;
    m_keep_before_save = true;
    recovery_report report;
    for (const player_node* node = get_player(get_player_count() - static_cast<int>(read_numbers.size()));
         node != nullptr; node = node->next)
        report.read.emplace_back(node->value.name->c_str());
    // The records left, by name where they have one, as the bytes hold them; where the bytes and the parse
    // disagree they are only counted.
    const int left = records.present - static_cast<int>(records.read.size());
    if (census != nullptr && census->left.count() == left)
        report.lost = census->left;
    else
        report.lost.more = left;
    FileSystemSetWritable(true);
    const kept_copy kept = keep_file_aside(m_file_path->c_str(), "was not read whole");
    FileSystemSetWritable(false);
    if (kept.failure.empty())
        m_keep_before_save = false;
    report_unread(unread_players_text(m_file_path->c_str(), report, kept));
}

namespace
{

std::size_t hash_of(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::size_t hash = attributes.size();
    for (const auto& [name, value] : attributes)
    {
        hash = hash * 31 + std::hash<std::string>{}(name);
        hash = hash * 31 + std::hash<std::string>{}(value);
    }
    return hash;
}

// What the damage in a record took of what the game writes there: the name, progress (the next level, the
// score, completed levels, bonus charges) or settings (screen, cursors, sound, tutorial, difficulty).
struct record_loss
{
    bool name = false;
    bool progress = false;
    bool settings = false;
};

record_loss loss_of(const attribute_table& record)
{
    const auto missing = [&record](const std::string& name) { return !record.has(name); };
    record_loss loss;
    loss.name = missing("name");
    loss.progress = missing("next_level") || missing("scores");
    for (int level = 0; level < completed_level_count && !loss.progress; ++level)
        loss.progress = missing("completed_level_" + std::to_string(level));
    for (int charge = 0; charge < bonus_charge_count && !loss.progress; ++charge)
        loss.progress = missing("bonus_charge_" + std::to_string(charge));
    for (const char* setting : {"fullscreen", "custom_cur", "simple_cur", "sfx_volume", "mus_volume", "sound_muted",
                                "disable_tutorial", "difficulty"})
        loss.settings = loss.settings || missing(setting);
    return loss;
}

// A count as the file's root gives it, when it is a plain number no larger than most; -1 otherwise.
int plain_count(const char* text, int most)
{
    const int count = text != nullptr ? config_handle::entry_number(std::string("n") + text, "n") : -1;
    return count <= most ? count : -1;
}

// "offsets 12, 40 and 3 more places".
std::string damage_places(const salvaged_element& element)
{
    std::string text;
    for (const std::size_t offset : element.damage)
        text += (text.empty() ? "" : ", ") + std::to_string(offset);
    if (element.damage_count > element.damage.size())
        text += " and " + std::to_string(element.damage_count - element.damage.size()) + " more places";
    return "offsets " + text;
}

} // namespace

bool profile_manager::recover_players(const std::string& bytes, const std::string& reason)
{
    const std::string file = m_file_path->c_str();
    // Records are read as the bytes are walked and only those taken are kept, so a file of millions of elements
    // takes no more memory than its players. The log gets the first few records of each kind of fault by
    // offset and a count of the rest: whatever the file holds, a start's log stays small.
    constexpr int most_logged = 10;
    const auto where = [](const salvaged_element& record)
    { return "record <" + quoted_file_name(record.name) + "> at offset " + std::to_string(record.offset); };
    std::optional<salvaged_element> root;
    std::optional<salvaged_element> scores;
    std::vector<salvaged_element> taken; // the records read, in file order
    std::vector<std::size_t> taken_hashes;
    std::vector<std::pair<int, std::string>> record_lines; // level and text
    int records = 0;
    int repeated = 0;
    int unreadable = 0;
    int past_limit = 0;
    std::size_t first_past_limit = 0;
    recovery_report report;
    const int players_before = get_player_count();
    salvage_elements(
        bytes,
        [&](salvaged_element&& element)
        {
            if (element.name == "root" || element.name == "local_scores")
            {
                std::optional<salvaged_element>& first = element.name == "root" ? root : scores;
                if (!first)
                    first = std::move(element);
                return;
            }
            if (!is_player_record(element.name))
                return;
            ++records;
            const std::size_t hash = hash_of(element.attributes);
            for (std::size_t i = 0; i < taken.size(); ++i)
                if (taken_hashes[i] == hash && taken[i].attributes == element.attributes)
                {
                    if (++repeated <= most_logged)
                        record_lines.emplace_back(1, file + ": " + where(element) +
                                                         " is the same as one read before it; it is read once");
                    return;
                }
            if (element.attributes.empty())
            {
                if (++unreadable <= most_logged)
                    record_lines.emplace_back(2, file + ": " + where(element) + ": nothing in it can be read");
                report.lost.add(nullptr);
                return;
            }
            if (players_before + static_cast<int>(taken.size()) >= max_players)
            {
                if (past_limit++ == 0)
                    first_past_limit = element.offset;
                report.lost.add(element.find("name"));
                return;
            }
            taken_hashes.push_back(hash);
            taken.push_back(std::move(element));
        });
    if (!root && !scores && records == 0)
        return false; // nothing of a player file in it

    write_log(2, file + " was not read whole (" + quoted_file_name(reason) + "); the " + std::to_string(records) +
                     " player records found in its " + std::to_string(bytes.size()) + " bytes are read one by one\r\n");
    for (const auto& [level, line] : record_lines)
        write_log(level, line + "\r\n");
    if (repeated > most_logged)
        write_log(1, file + ": " + std::to_string(repeated - most_logged) +
                         " more records are the same as one read before them; each is read once\r\n");
    if (unreadable > most_logged)
        write_log(2, file + ": " + std::to_string(unreadable - most_logged) +
                         " more records hold nothing that can be read\r\n");
    if (past_limit > 0)
        write_log(2, file + ": " + std::to_string(past_limit) + " player records from offset " +
                         std::to_string(first_past_limit) + " on are past the players' limit of " +
                         std::to_string(max_players) + " and are not read\r\n");

    const int last_user = root ? int_of(root->find("last_user")) : -1;
    bool current_found = false;
    std::vector<int> read_numbers;
    std::vector<record_loss> losses;
    int in_part = 0;
    for (const salvaged_element& record : taken)
    {
        const attribute_table table(record.attributes);
        const int number = config_handle::entry_number(record.name, "user_");
        if (!current_found && number >= 0 && number == last_user)
        {
            m_current = get_player_count();
            current_found = true;
        }
        read_player(table.lookup(), number);
        read_numbers.push_back(number);
        losses.push_back(record.damage_count > 0 ? loss_of(table) : record_loss{});
        if (record.damage_count > 0 && ++in_part <= most_logged)
            write_log(2, file + ": " + where(record) + " is read in part: " + std::to_string(record.attributes.size()) +
                             " values read, nothing could be read at " + damage_places(record) + "\r\n");
    }
    if (in_part > most_logged)
        write_log(2, file + ": " + std::to_string(in_part - most_logged) + " more records are read in part\r\n");
    name_nameless_players(read_numbers);
    // Lines the damage took keep their defaults.
    if (scores)
    {
        const attribute_table table(scores->attributes);
        read_local_scores(table.lookup());
        for (int line = 0; line < m_score_table_size && !report.scores_in_part; ++line)
            report.scores_in_part =
                !table.has("name_" + std::to_string(line)) || !table.has("score_" + std::to_string(line));
    }
    report.scores_missing = !scores;

    std::size_t i = 0;
    for (const player_node* node = get_player(get_player_count() - static_cast<int>(read_numbers.size()));
         node != nullptr; node = node->next, ++i)
    {
        const std::string name = node->value.name->c_str();
        report.read.push_back(name);
        if (losses[i].name)
            report.renamed.push_back(name);
        if (losses[i].progress && losses[i].settings)
            report.both_lost.push_back(name);
        else if (losses[i].progress)
            report.progress_lost.push_back(name);
        else if (losses[i].settings)
            report.settings_lost.push_back(name);
    }
    // Cut short (by a full disk, a copy stopped half way): whoever stood after the last record is missing,
    // as many as the file's own count says, when it can say.
    if (!report.read.empty() && bytes.find("</root>") == std::string::npos)
    {
        report.ends_after = report.read.back();
        const int count = root ? plain_count(root->find("user_qty"), max_players) : -1;
        if (count >= 0)
            report.missing = std::max(0, count - records);
    }
    FileSystemSetWritable(true);
    const kept_copy kept = keep_file_aside(file, "was not read whole");
    FileSystemSetWritable(false);
    // Until a copy is kept nothing is saved over the file.
    m_keep_before_save = !kept.failure.empty();
    report_unread(unread_players_text(file, report, kept));
    return true;
}

void profile_manager::read_player(const attribute_lookup& get_text, int record)
{
    const auto get_int = [&](const std::string& name) { return int_of(get_text(name)); };
    const auto get_float = [&](const std::string& name) { return finite_or(float_of(get_text(name)), 0.0f); };
    const char* name = get_text("name");
    if (name != nullptr && !is_allowed_profile_name(name))
        write_log(1, "Profile " + std::to_string(record) + " has a name outside the name rule; it is cut\r\n");
    const char* next_level = get_text("next_level");
    if (!is_allowed_next_level(next_level))
    {
        write_log(1,
                  "Profile " + std::to_string(record) + " names no level file as its next level; it starts over\r\n");
        next_level = first_level;
    }
    add_player(name, next_level);

    player_profile& player = m_players->tail->value;
    player.fullscreen = get_int("fullscreen") != 0;
    player.custom_cur = get_int("custom_cur") != 0;
    player.simple_cur = get_int("simple_cur") != 0;
    player.sound_muted = get_int("sound_muted") != 0;
    player.disable_tutorial = get_int("disable_tutorial") != 0;
    player.sfx_volume = get_float("sfx_volume");
    player.mus_volume = get_float("mus_volume");
    player.score = get_int("scores");
    player.clear_completed_levels();
    for (int level = 0; level < completed_level_count; ++level)
        player.append_completed_level(get_int("completed_level_" + std::to_string(level)) != 0);
    player.bonus_charges.clear();
    for (int charge = 0; charge < bonus_charge_count; ++charge)
        player.bonus_charges.push_back(get_float("bonus_charge_" + std::to_string(charge)));
    // Not a number counts as too low.
    const float difficulty = float_of(get_text("difficulty"));
    player.difficulty = difficulty >= min_difficulty && std::isfinite(difficulty) ? difficulty : min_difficulty;
}

void profile_manager::read_local_scores(const attribute_lookup& get_text)
{
    for (int i = 0; i < m_local_scores->lines.count; ++i)
    {
        record_player& line = m_local_scores->lines[i];
        const std::string index = std::to_string(i);
        line.name->clear();
        const char* name = get_text("name_" + index);
        if (name != nullptr && name[0] != 0)
            line.name->append(name);
        line.score = int_of(get_text("score_" + index));
    }
}

void profile_manager::name_nameless_players(const std::vector<int>& records)
{
    // After every record is read, so that the name given clashes with no player of the file.
    const int first = get_player_count() - static_cast<int>(records.size());
    int index = first;
    for (player_node* node = get_player(first); node != nullptr; node = node->next, ++index)
    {
        if (!is_only_blanks(node->value.name->c_str()))
            continue;
        // max_players + 1 names: one of them is free whatever the others are called.
        std::string name = nameless_player_name;
        for (int n = 2; n <= max_players + 1 && !is_name_unique(index, name.c_str()); ++n)
            name = std::string(nameless_player_name) + " " + std::to_string(n);
        node->value.name->clear();
        node->value.name->append(name.c_str());
        write_log(1, "Profile " + std::to_string(records[static_cast<std::size_t>(index - first)]) +
                         " has no name; it is called '" + name + "'\r\n");
    }
}

void profile_manager::report_unread(const std::string& text)
{
    write_log(2, text + "\r\n");
    if (m_target != nullptr)
        m_target->report_unread_players(text);
}

bool profile_manager::save()
{
    FileSystemSetWritable(true);
    write_log(0, "Saving user profiles...\r\n");
    const std::optional<std::string> failure = write_file();
    FileSystemSetWritable(false);
    if (failure)
        note_save_result(*failure);
    return failure && failure->empty();
}

std::optional<std::string> profile_manager::write_file()
{
    const std::string path = m_file_path->c_str();
    if (m_keep_before_save)
    {
        kept_copy kept = keep_file_aside(path, "was not read whole");
        if (!kept.failure.empty())
            return kept.failure;
        m_keep_before_save = false;
    }
    config_handle config;
    config.open(path.c_str());
    // A file that is not whole (read from what could be recovered of it, or damaged since) is kept among the
    // copies before it is replaced: once, since a copy of the same bytes is not made again.
    if (!config.read_error().empty())
    {
        const kept_copy kept = keep_file_aside(path, "was not read whole");
        if (!kept.failure.empty())
            return kept.failure;
        config.original_kept_elsewhere();
    }
    // Without a readable file the document starts empty and the whole file is written.
    config.clear();
    if (!config.is_valid())
        return std::nullopt; // no file system to write through
    write_players(config);
    if (config.save())
        return std::string();
    const std::string reason = FileLastWriteError();
    return reason.empty() ? "the file can't be written" : reason;
}

void profile_manager::note_save_result(const std::string& failure)
{
    if (failure.empty())
    {
        m_save_failing = false;
        return;
    }
    if (m_save_failing)
        return;
    m_save_failing = true;
    if (m_target != nullptr)
        m_target->report_save_problem(GetFileDir(m_file_path->c_str(), false), failure);
}

void profile_manager::write_players(config_handle& config) const
{
    config.add_node(nullptr, "root");
    put_int(config, "root", "user_qty", get_player_count());
    put_int(config, "root", "last_user", m_current);
    int i = 0;
    for (const player_node* node = m_players->head; node != nullptr; node = node->next, ++i)
    {
        const player_profile& player = node->value;
        const std::string element_name = "user_" + std::to_string(i);
        const std::string element = "root/" + element_name;
        config.add_node("root", element_name.c_str());
        kx::g_string name(player.name->c_str());
        clean_profile_name(name);
        put_string(config, element, "name", name.c_str());
        put_int(config, element, "fullscreen", player.fullscreen ? 1 : 0);
        put_int(config, element, "custom_cur", player.custom_cur ? 1 : 0);
        put_int(config, element, "simple_cur", player.simple_cur ? 1 : 0);
        put_float(config, element, "sfx_volume", player.sfx_volume);
        put_float(config, element, "mus_volume", player.mus_volume);
        put_int(config, element, "sound_muted", player.sound_muted ? 1 : 0);
        put_string(config, element, "next_level", player.next_level->c_str());
        put_int(config, element, "scores", player.score);
        for (int level = 0; level < player.completed_levels->count; ++level)
            put_int(config, element, "completed_level_" + std::to_string(level),
                    player.completed_levels->data[level] ? 1 : 0);
        put_int(config, element, "disable_tutorial", player.disable_tutorial ? 1 : 0);
        for (std::int64_t charge = 0; charge < player.bonus_charges.size(); ++charge)
            put_float(config, element, "bonus_charge_" + std::to_string(charge), player.bonus_charges[charge]);
        put_float(config, element, "difficulty", player.difficulty);
    }
    config.add_node("root", "local_scores");
    for (int line = 0; line < m_local_scores->lines.count; ++line)
    {
        const std::string index = std::to_string(line);
        put_string(config, "root/local_scores", "name_" + index, m_local_scores->lines[line].name->c_str());
        put_int(config, "root/local_scores", "score_" + index, m_local_scores->lines[line].score);
    }
}
