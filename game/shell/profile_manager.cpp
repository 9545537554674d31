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
#include <cstring>
#include <filesystem>
#include <new>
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
    failed,  // something is there that can't be read: it is never saved over
    too_big, // larger than the largest file read: it is not read at all
};

// The size of the file the name reaches (through a link, as an open does); -1 when there is none.
std::int64_t size_on_disk(const std::string& name)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    return error ? -1 : static_cast<std::int64_t>(std::min<std::uintmax_t>(size, INT64_MAX));
}

// The whole file through the current file system, when it is no larger than the largest file read; the size
// is looked at before a byte is read, so a file of any size costs no memory here. Something under the name
// that can't be opened (a named pipe, a folder, a file this user may not read) is there all the same: it
// failed, and is never saved over.
read_result read_whole_file(const std::string& name, std::string& bytes, std::int64_t* file_size = nullptr)
{
    bytes.clear();
    EngineQ::FileSystemHandle* file = FileOpen(name, false);
    if (file == nullptr)
        return FileLastOpenError().empty() ? read_result::missing : read_result::failed;
    // Closed on every way out, memory running out for the bytes too.
    struct closer
    {
        EngineQ::FileSystemHandle* file;
        ~closer() { FileClose(file); }
    } close{file};
    // The handle's size is an int, which a file of some GB wraps around; the system's is not.
    const int size = FileGetSize(file);
    const std::int64_t on_disk = size_on_disk(name);
    if (file_size != nullptr)
        *file_size = std::max<std::int64_t>(size, on_disk);
    if (size > profile_manager::largest_file_read || on_disk > profile_manager::largest_file_read)
        return read_result::too_big;
    bytes.assign(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    const int count = size > 0 ? FileRead(file, bytes.data(), size) : 0;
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
    std::string name;     // where the file as it was went; empty when there was nothing to keep or it failed
    std::string failure;  // why it could not be kept; empty when kept or nothing to keep
    bool refused = false; // the file itself can't be read (failure says what stands there)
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

// Whether anything at all stands under the name: a file, a folder, a link (even one that leads nowhere).
bool entry_exists(const std::string& name)
{
    std::error_code error;
    return std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found;
}

// Moves a file too large to be read (or to be read now) to the first free name for a copy, whole and unread:
// a rename in the same folder, which takes no memory and no time whatever the file's size. why says what was
// wrong with it.
kept_copy move_file_aside(const std::string& name, const std::string& why)
{
    for (int i = 0; i < bad_file_names; ++i)
    {
        const std::string candidate = copy_name(name, i);
        if (entry_exists(candidate))
            continue;
        std::error_code error;
        std::filesystem::rename(name, candidate, error);
        if (error)
        {
            write_log(2, "Can't move '" + name + "' aside as '" + candidate + "' (" + error.message() +
                             "); it is left as it is\r\n");
            return {{}, error.message()};
        }
        write_log(2, "Profiles file '" + name + "' " + why + "; it is moved aside, unread, as '" + candidate + "'\r\n");
        return {candidate, {}};
    }
    write_log(2, "Can't move '" + name + "' aside: every name for a copy, '" + copy_name(name, 0) + "' to '" +
                     copy_name(name, bad_file_names - 1) + "', is taken; it is left as it is\r\n");
    return {{}, names_taken_failure};
}

// Keeps a copy of a file that exists but was not taken in whole under a ".bad" name beside it; why says what
// was wrong with it ("can't be read"); known: the file's bytes when the caller has read them already (they are
// not read again). Bytes a copy holds already are not copied again (a start killed before its first save reads
// the same file again), and a copy is never replaced: with every name taken, no copy is kept, and then nothing
// may replace the file. Only copies of the same size are read to compare, one at a time, so keeping a file
// takes memory for two files of the largest size read at most. A file larger than that is moved aside whole
// instead of copied. The file system must be writable.
kept_copy keep_file_aside(const std::string& name, const std::string& why, const std::string* known = nullptr)
{
    std::string read;
    read_result result = read_result::read;
    if (known == nullptr)
        result = read_whole_file(name, read);
    const std::string& bytes = known != nullptr ? *known : read;
    if (result == read_result::too_big)
        return move_file_aside(name, why + " and is far larger than any player file the game writes");
    if (result == read_result::missing || (result == read_result::read && bytes.empty()))
        return {};
    if (result == read_result::failed)
    {
        const std::string refused = FileLastOpenError();
        write_log(2, "Can't read '" + name + "' to keep a copy" + (refused.empty() ? "" : " (" + refused + ")") +
                         "; it is left as it is\r\n");
        if (refused.empty())
            return {{}, "the old file can't be read to keep a copy of it"};
        return {{}, refused, true};
    }
    std::string kept;
    for (int i = 0; i < bad_file_names; ++i)
    {
        const std::string candidate = copy_name(name, i);
        if (!entry_exists(candidate))
        {
            if (kept.empty())
                kept = candidate;
            continue;
        }
        if (size_on_disk(candidate) != static_cast<std::int64_t>(bytes.size()))
            continue;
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

// What the damage in a record took of what the game writes there: the name, progress (the next level, the
// score, completed levels, bonus charges) or settings (screen, cursors, sound, tutorial, difficulty).
struct profile_record_loss
{
    bool name = false;
    bool progress = false;
    bool settings = false;

    profile_record_loss& operator|=(const profile_record_loss& other)
    {
        name = name || other.name;
        progress = progress || other.progress;
        settings = settings || other.settings;
        return *this;
    }
    [[nodiscard]] bool any() const { return name || progress || settings; }
};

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

    // A player read, and what of his was lost.
    void add(const std::string& name, const profile_record_loss& loss)
    {
        read.push_back(name);
        if (loss.name)
            renamed.push_back(name);
        if (loss.progress && loss.settings)
            both_lost.push_back(name);
        else if (loss.progress)
            progress_lost.push_back(name);
        else if (loss.settings)
            settings_lost.push_back(name);
    }
};

// Where the file as it was went, or why it could not be kept and what that means for the saves.
std::string kept_text(const std::string& file, const kept_copy& kept)
{
    if (!kept.name.empty())
        return "\nThe file as it was is kept as '" + shown_path(kept.name) + "'.";
    if (kept.failure == names_taken_failure)
    {
        const std::string name = std::filesystem::path(file).filename().string();
        return "\nThe folder '" + shown_path(GetFileDir(file, false)) +
               "' holds ten copies of damaged player files already ('" + copy_name(name, 0) + "' to '" +
               copy_name(name, bad_file_names - 1) +
               "'), so no copy of this one could be kept and it is not saved over: progress made from now on is not "
               "saved. Moving or deleting old copies from that folder lets the game keep this file and save again.";
    }
    return "\nNo copy of it could be kept (" + kept.failure + "), so it is not saved over.";
}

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
    return text + kept_text(file, kept);
}

// A player file that is not a file, or that this user may not read: what stands there, in the system's words
// ("it is a named pipe, not a file", "Permission denied"). Nothing of it was read, and nothing is written over it.
std::string refused_text(const std::string& file, const std::string& reason)
{
    return "The player file '" + shown_path(file) + "' can't be read (" + reason +
           "), so it is not saved over: progress made from now on is not saved. Moving or deleting it lets the game "
           "save again.";
}

// "200 MB", "9 MB": the size of a file too large to read, rounded down.
std::string megabytes(std::int64_t bytes)
{
    return std::to_string(bytes >> 20) + " MB";
}

// A player file far larger than any the game writes, set aside unread.
std::string too_big_text(const std::string& file, std::int64_t size, const kept_copy& kept)
{
    return "The player file '" + shown_path(file) + "' is " + megabytes(size) +
           ", far larger than any player file Pebbly Wayfare writes, so it was not read and the game starts "
           "without its players." +
           kept_text(file, kept);
}

// Whether a value read where a number belongs is one: blanks around it, an optional sign and decimal digits;
// for a float also a fraction and an exponent ("1.500000000", "-2", "1e3"). A broken byte in a number that
// leaves the file well-formed ("56x8", a control byte, a byte that is no character) makes a value that is not:
// it is damaged, where the C library would read 56 or 5 of it.
bool is_number_text(const char* text, bool fraction)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* c = text;
    while (blank(*c))
        ++c;
    if (*c == '+' || *c == '-')
        ++c;
    bool digits = false;
    for (; digit(*c); ++c)
        digits = true;
    if (fraction && *c == '.')
        for (++c; digit(*c); ++c)
            digits = true;
    if (!digits)
        return false;
    if (fraction && (*c == 'e' || *c == 'E'))
    {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (!digit(*c))
            return false;
        while (digit(*c))
            ++c;
    }
    while (blank(*c))
        ++c;
    return *c == 0;
}

// A value from the file as the log shows it: cut as a quoted name is, and every byte outside printable ASCII as
// \xHH, so that a control byte or a broken character reaches the log as something a reader can see.
std::string shown_value(const char* text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char* c = text; *c != 0 && shown.size() < 80; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F)
            shown += *c;
        else
            shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
    }
    return quoted_file_name(shown);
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

// Writers of one attribute: every attribute is added first, then set. Each says whether the document holds the
// value afterwards: the document takes its memory without a word when there is none.
bool put_int(config_handle& config, const std::string& element, const std::string& name, int value)
{
    config.add_attribute(element.c_str(), name.c_str());
    const std::string path = element + "/" + name;
    config.set_int(path.c_str(), value);
    const char* stored = config.get_string(path.c_str());
    return stored != nullptr && stored[0] != 0;
}

bool put_float(config_handle& config, const std::string& element, const std::string& name, float value)
{
    config.add_attribute(element.c_str(), name.c_str());
    const std::string path = element + "/" + name;
    config.set_float(path.c_str(), value);
    const char* stored = config.get_string(path.c_str());
    return stored != nullptr && stored[0] != 0;
}

bool put_string(config_handle& config, const std::string& element, const std::string& name, const char* text)
{
    config.add_attribute(element.c_str(), name.c_str());
    const std::string path = element + "/" + name;
    config.set_string(path.c_str(), text);
    const char* stored = config.get_string(path.c_str());
    return stored != nullptr && std::strcmp(stored, text != nullptr ? text : "") == 0;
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
    // Nothing may leave a destructor (the game would end at once): a save that fails, for want of memory too, is
    // a failed save, said as one where it still can be.
    try
    {
        save();
    }
    catch (...)
    {
    }
}

profile_manager::file_stamp profile_manager::stamp_of(const std::string& path) noexcept
{
    file_stamp stamp;
    try
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error)
        {
            // Missing, or something that is no file: its kind tells it from a file (a pipe planted since).
            stamp.kind = static_cast<int>(std::filesystem::status(path, error).type());
            return stamp;
        }
        stamp.kind = static_cast<int>(std::filesystem::file_type::regular);
        stamp.size = size;
        stamp.modified = std::filesystem::last_write_time(path, error).time_since_epoch().count();
    }
    catch (...) // the path's own allocations
    {
        stamp = file_stamp{};
        stamp.kind = kUnknownKind;
    }
    return stamp;
}

void profile_manager::read_failed(const std::exception& failure)
{
    // Whatever was read is dropped, and the file, of which some part could not be read, is moved aside whole
    // (a rename takes no memory): the game goes on without its players, and nothing of it is lost.
    const bool memory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    FileSystemSetWritable(false);
    m_keep_before_save = true; // should anything below fail, the file is never saved over
    try
    {
        m_players->clear();
        m_current = 0;
        m_local_scores = make_score_table(m_score_table_size, "Zorby", 1000);
        const std::string path = m_file_path->c_str();
        const std::string why = memory ? "there was not enough memory for it" : failure.what();
        write_log(2, path + " could not be read (" + why + ")\r\n");
        const kept_copy kept = move_file_aside(path, "could not be read (" + why + ")");
        m_keep_before_save = !kept.failure.empty();
        report_unread("The player file '" + shown_path(path) + "' could not be read (" + why +
                      "), so the game starts without its players." +
                      (kept.name.empty() && kept.failure.empty() ? std::string() : kept_text(path, kept)));
        m_stamp = stamp_of(path);
    }
    catch (...)
    {
    }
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

std::pair<std::string, std::string> profile_manager::copy_default_profiles(const std::string* bytes)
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
    const kept_copy kept = keep_file_aside(path, "can't be read", bytes);
    // A failed copy of the template is ignored: restoring goes on without players and the next save starts
    // a new file. A file that could not be kept stays as it is, and the saves try again to keep it first.
    std::string template_bytes;
    if (kept.failure.empty() && read_whole_file(default_profiles_file, template_bytes) == read_result::read)
        write_whole_file(path, template_bytes);
    FileSystemSetWritable(false);
    if (!kept.failure.empty())
        m_keep_before_save = true;
    return {kept.name, kept.failure};
}

void profile_manager::restore()
{
    try
    {
        read_players_file();
        m_stamp = stamp_of(m_file_path->c_str());
    }
    catch (const std::exception& failure)
    {
        read_failed(failure);
    }
}

void profile_manager::read_players_file()
{
    const std::string path = m_file_path->c_str();
    m_damaged_numbers = 0;
    // The file is read once, and only when its size is one the game could have written: the parse, the records
    // read from its bytes and keeping a copy all work on these bytes.
    std::string bytes;
    std::int64_t size = -1;
    const read_result result = read_whole_file(path, bytes, &size);
    if (result == read_result::failed && !FileLastOpenError().empty())
    {
        // Not a file, or not this user's to read: nothing of it is read, nothing replaces it (not the template,
        // not a save) and it is said as what it is.
        const std::string refused = FileLastOpenError();
        write_log(2, path + " can't be read (" + quoted_file_name(refused) + ")\r\n");
        m_keep_before_save = true;
        report_unread(refused_text(path, refused));
        return;
    }
    if (result == read_result::too_big)
    {
        write_log(2, path + " holds " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(largest_file_read) + " of the largest player file read\r\n");
        const kept_copy kept = move_file_aside(path, "is far larger than any player file the game writes");
        report_unread(too_big_text(path, size, kept));
        if (!kept.failure.empty())
        {
            m_keep_before_save = true; // nothing replaces it, the template neither
            return;
        }
        // Moved aside: the start goes on as without a player file.
    }
    std::string reason = result == read_result::failed ? "the file can't be read" : "";
    if (result == read_result::read)
    {
        config_handle config;
        config.open_bytes(path.c_str(), bytes);
        // The parser says so when its tree did not fit in memory: that is no damage of the file.
        if (config.read_error().starts_with("Could not allocate memory"))
            throw std::bad_alloc();
        if (config.is_whole())
        {
            // Whole as XML, yet a record whose "<" was broken is text to the parser: a record read from the
            // bytes that the parse did not find makes the file damaged all the same.
            const player_file_census census = count_player_records(bytes, max_players);
            if (census.records > find_player_records(config, max_players).present)
            {
                config.close();
                recover_players(bytes, "a player record stands in text between the elements");
                return;
            }
            read_file(config, &census, &bytes);
            return;
        }
        reason = config.read_error();
        config.close();
        // A file that is there but not whole: every player whose record can be read on its own is taken from its
        // bytes, the damaged ones in part.
        if (!reason.empty() && recover_players(bytes, reason))
            return;
    }
    const auto [kept, failure] = copy_default_profiles(result == read_result::read ? &bytes : nullptr);
    bytes = std::string();
    write_log(0, "Restoring profiles config...\r\n");
    if (!reason.empty())
        write_log(2, path + " can't be read (" + quoted_file_name(reason) + ")\r\n");
    // A file with something in it is lost to the player until its copy is looked at (a missing or empty
    // one held nobody). The template's players, if any, are not the file's: none of the file's was read.
    if (!kept.empty() || !failure.empty())
        report_unread(unread_players_text(path, {}, {kept, failure}));
    config_handle config;
    config.open(path.c_str());
    if (config.is_valid())
        read_file(config, nullptr, nullptr);
}

void profile_manager::read_file(const config_handle& config, const player_file_census* census, const std::string* bytes)
{
    // Players are read by the records the file holds, not by its count: a damaged count must not cost anyone
    // his progress, and the next save writes the count right.
    const player_records records = find_player_records(config, max_players);
    log_player_records(config, records, max_players, config.read_error());
    const attribute_lookup root = [&config](const std::string& name)
    { return config.get_string(("root/" + name).c_str()); };
    const char* current = number_text(root, "last_user", false, -1);
    bool damaged = current == nullptr && root("last_user") != nullptr;
    const int last_user = int_of(current);
    std::vector<int> read_numbers; // the record number of each player, in list order
    std::vector<profile_record_loss> losses;
    for (const int i : records.read)
    {
        if (i == last_user)
            m_current = get_player_count();
        const attribute_table record(config.attributes("root/user_" + std::to_string(i)));
        losses.push_back(read_player(record.lookup(), i));
        damaged = damaged || losses.back().any();
        read_numbers.push_back(i);
    }
    name_nameless_players(read_numbers);
    const attribute_table scores(config.attributes("root/local_scores"));
    const bool scores_damaged = read_local_scores(scores.lookup());

    // Records left unread, or values that are not what they should be: the file is not read whole.
    if (!records.left && !damaged && !scores_damaged)
        return;
    m_keep_before_save = true;
    recovery_report report;
    std::size_t i = 0;
    for (const player_node* node = get_player(get_player_count() - static_cast<int>(read_numbers.size()));
         node != nullptr; node = node->next, ++i)
        report.add(node->value.name->c_str(), losses[i]);
    report.scores_in_part = scores_damaged;
    // The records left, by name where they have one, as the bytes hold them; where the bytes and the parse
    // disagree they are only counted.
    const int left = records.present - static_cast<int>(records.read.size());
    if (census != nullptr && census->left.count() == left)
        report.lost = census->left;
    else
        report.lost.more = left;
    FileSystemSetWritable(true);
    const kept_copy kept = keep_file_aside(m_file_path->c_str(), "was not read whole", bytes);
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

profile_record_loss loss_of(const attribute_table& record)
{
    const auto missing = [&record](const std::string& name) { return !record.has(name); };
    profile_record_loss loss;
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

    const int last_user =
        root
            ? int_of(number_text([&root](const std::string& name) { return root->find(name); }, "last_user", false, -1))
            : -1;
    bool current_found = false;
    std::vector<int> read_numbers;
    std::vector<profile_record_loss> losses;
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
        profile_record_loss loss = read_player(table.lookup(), number);
        if (record.damage_count > 0)
            loss |= loss_of(table);
        read_numbers.push_back(number);
        losses.push_back(loss);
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
        report.scores_in_part = read_local_scores(table.lookup());
        for (int line = 0; line < m_score_table_size && !report.scores_in_part; ++line)
            report.scores_in_part =
                !table.has("name_" + std::to_string(line)) || !table.has("score_" + std::to_string(line));
    }
    // Cut short (by a full disk, a copy stopped half way): the table, which the game writes after the players,
    // went with the end. A file that is whole to its end had a table only when something of one is there.
    const bool cut_short = bytes.find("</root>") == std::string::npos;
    report.scores_missing = !scores && (cut_short || bytes.find("local_scores") != std::string::npos);

    std::size_t i = 0;
    for (const player_node* node = get_player(get_player_count() - static_cast<int>(read_numbers.size()));
         node != nullptr; node = node->next, ++i)
        report.add(node->value.name->c_str(), losses[i]);
    // Cut short: whoever stood after the last record is missing, as many as the file's own count says, when it
    // can say.
    if (!report.read.empty() && cut_short)
    {
        report.ends_after = report.read.back();
        const int count = root ? plain_count(root->find("user_qty"), max_players) : -1;
        if (count >= 0)
            report.missing = std::max(0, count - records);
    }
    FileSystemSetWritable(true);
    const kept_copy kept = keep_file_aside(file, "was not read whole", &bytes);
    FileSystemSetWritable(false);
    // Until a copy is kept nothing is saved over the file.
    m_keep_before_save = !kept.failure.empty();
    report_unread(unread_players_text(file, report, kept));
    return true;
}

const char* profile_manager::number_text(const attribute_lookup& get_text, const std::string& name, bool fraction,
                                         int record)
{
    const char* text = get_text(name);
    if (text == nullptr || is_number_text(text, fraction))
        return text;
    // At most a few lines, whatever the file holds: a file of a hundred players may hold thousands of them.
    constexpr int most_logged = 10;
    if (++m_damaged_numbers <= most_logged)
        write_log(2, std::string(m_file_path->c_str()) + ": " +
                         (record >= 0 ? "profile " + std::to_string(record) + ": " : std::string()) + name + " is '" +
                         shown_value(text) + "', not a number; it is read as missing\r\n");
    else if (m_damaged_numbers == most_logged + 1)
        write_log(2, std::string(m_file_path->c_str()) + ": more values are not numbers; each is read as missing\r\n");
    return nullptr;
}

profile_record_loss profile_manager::read_player(const attribute_lookup& get_text, int record)
{
    // A value that is there but is no number is damaged: it reads as a missing one does, and the player is told
    // what of his it took.
    profile_record_loss damaged;
    const auto number = [&](const std::string& key, bool fraction, bool progress)
    {
        const char* text = number_text(get_text, key, fraction, record);
        if (text == nullptr && get_text(key) != nullptr)
            (progress ? damaged.progress : damaged.settings) = true;
        return text;
    };
    const auto get_int = [&](const std::string& key, bool progress = false)
    { return int_of(number(key, false, progress)); };
    const auto get_float = [&](const std::string& key, bool progress = false)
    { return finite_or(float_of(number(key, true, progress)), 0.0f); };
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
    player.score = get_int("scores", true);
    player.clear_completed_levels();
    for (int level = 0; level < completed_level_count; ++level)
        player.append_completed_level(get_int("completed_level_" + std::to_string(level), true) != 0);
    player.bonus_charges.clear();
    for (int charge = 0; charge < bonus_charge_count; ++charge)
        player.bonus_charges.push_back(get_float("bonus_charge_" + std::to_string(charge), true));
    // Not a number counts as too low.
    const float difficulty = float_of(number("difficulty", true, false));
    player.difficulty = difficulty >= min_difficulty && std::isfinite(difficulty) ? difficulty : min_difficulty;
    return damaged;
}

bool profile_manager::read_local_scores(const attribute_lookup& get_text)
{
    bool damaged = false;
    for (int i = 0; i < m_local_scores->lines.count; ++i)
    {
        record_player& line = m_local_scores->lines[i];
        const std::string index = std::to_string(i);
        line.name->clear();
        const char* name = get_text("name_" + index);
        if (name != nullptr && name[0] != 0)
            line.name->append(name);
        const std::string key = "score_" + index;
        const char* score = number_text(get_text, key, false, -1);
        damaged = damaged || (score == nullptr && get_text(key) != nullptr);
        line.score = int_of(score);
    }
    return damaged;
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
    std::optional<std::string> failure;
    bool out_of_memory = false;
    FileSystemSetWritable(true);
    try
    {
        write_log(0, "Saving user profiles...\r\n");
        failure = write_file();
    }
    catch (const std::bad_alloc&)
    {
        // The old file is as it was: nothing is written over it before the whole new text is made. Nothing is
        // allocated here: there may be no memory at all.
        out_of_memory = true;
    }
    catch (const std::exception& error)
    {
        try
        {
            failure = error.what();
        }
        catch (const std::bad_alloc&)
        {
            out_of_memory = true;
        }
    }
    FileSystemSetWritable(false);
    if (!out_of_memory && !failure)
        return false;
    if (!out_of_memory && failure->empty())
    {
        note_save_result(std::string());
        return true;
    }
    try
    {
        if (out_of_memory)
            failure = "there was not enough memory to save it";
        write_log(2, "Can't save '" + std::string(m_file_path->c_str()) + "': " + *failure + "\r\n");
        note_save_result(*failure);
    }
    catch (const std::exception&)
    {
        // Telling it took memory there was not: the failure stands, and the next save tries again.
    }
    return false;
}

namespace
{

// Why a save did not go through when the file could not be kept first, in the words of the box after the save
// folder's name: a player file that can't be read is named as what it is.
std::string keep_failure(const std::string& path, const kept_copy& kept)
{
    if (kept.refused)
        return "the player file '" + shown_path(path) + "' can't be read (" + kept.failure +
               "), so it is not saved over";
    return kept.failure;
}

} // namespace

std::optional<std::string> profile_manager::write_file()
{
    const std::string path = m_file_path->c_str();
    if (m_keep_before_save)
    {
        const kept_copy kept = keep_file_aside(path, "was not read whole");
        if (!kept.failure.empty())
            return keep_failure(path, kept);
        m_keep_before_save = false;
    }
    else if (stamp_of(path) != m_stamp)
    {
        // Written since this session read or wrote it (by hand, by another program): a file that is not whole
        // is kept among the copies before it is replaced, once, since a copy of the same bytes is not made
        // again. Otherwise the file is not read again: what this session read of it is what it holds.
        std::string bytes;
        const read_result result = read_whole_file(path, bytes);
        kept_copy kept;
        if (result == read_result::failed || result == read_result::too_big)
            kept = keep_file_aside(path, "was not read whole");
        else if (result == read_result::read)
        {
            config_handle check;
            check.open_bytes(path.c_str(), bytes);
            if (!check.read_error().empty())
                kept = keep_file_aside(path, "was not read whole", &bytes);
        }
        if (!kept.failure.empty())
            return keep_failure(path, kept);
    }
    // A new document: the file is replaced whole, never read to be written.
    config_handle config;
    config.create(path.c_str());
    // Whatever stops the writing on the way, the document is not written when the handle goes: only save does.
    struct written_by_save_only
    {
        config_handle& config;
        ~written_by_save_only() { config.discard_changes(); }
    } guard{config};
    if (!config.is_valid())
        return std::nullopt; // no file system to write through
    // The document's own allocations fail without a word: a document that lacks what was put in it would save
    // players short, so it is not written.
    if (!write_players(config))
        throw std::bad_alloc();
    if (config.save())
    {
        m_stamp = stamp_of(path);
        return std::string();
    }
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

bool profile_manager::write_players(config_handle& config) const
{
    bool whole = true;
    config.add_node(nullptr, "root");
    whole = put_int(config, "root", "user_qty", get_player_count()) && whole;
    whole = put_int(config, "root", "last_user", m_current) && whole;
    int i = 0;
    for (const player_node* node = m_players->head; node != nullptr; node = node->next, ++i)
    {
        const player_profile& player = node->value;
        const std::string element_name = "user_" + std::to_string(i);
        const std::string element = "root/" + element_name;
        config.add_node("root", element_name.c_str());
        kx::g_string name(player.name->c_str());
        clean_profile_name(name);
        whole = put_string(config, element, "name", name.c_str()) && whole;
        whole = put_int(config, element, "fullscreen", player.fullscreen ? 1 : 0) && whole;
        whole = put_int(config, element, "custom_cur", player.custom_cur ? 1 : 0) && whole;
        whole = put_int(config, element, "simple_cur", player.simple_cur ? 1 : 0) && whole;
        whole = put_float(config, element, "sfx_volume", player.sfx_volume) && whole;
        whole = put_float(config, element, "mus_volume", player.mus_volume) && whole;
        whole = put_int(config, element, "sound_muted", player.sound_muted ? 1 : 0) && whole;
        whole = put_string(config, element, "next_level", player.next_level->c_str()) && whole;
        whole = put_int(config, element, "scores", player.score) && whole;
        for (int level = 0; level < player.completed_levels->count; ++level)
            whole = put_int(config, element, "completed_level_" + std::to_string(level),
                            player.completed_levels->data[level] ? 1 : 0) &&
                    whole;
        whole = put_int(config, element, "disable_tutorial", player.disable_tutorial ? 1 : 0) && whole;
        for (std::int64_t charge = 0; charge < player.bonus_charges.size(); ++charge)
            whole =
                put_float(config, element, "bonus_charge_" + std::to_string(charge), player.bonus_charges[charge]) &&
                whole;
        whole = put_float(config, element, "difficulty", player.difficulty) && whole;
    }
    config.add_node("root", "local_scores");
    for (int line = 0; line < m_local_scores->lines.count; ++line)
    {
        const std::string index = std::to_string(line);
        whole = put_string(config, "root/local_scores", "name_" + index, m_local_scores->lines[line].name->c_str()) &&
                whole;
        whole = put_int(config, "root/local_scores", "score_" + index, m_local_scores->lines[line].score) && whole;
    }
    return whole;
}
