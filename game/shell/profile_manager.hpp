#pragma once
// The players of this computer, the current player and two score tables. Players and the local table live
// in "user.xml" in the save folder; the remote table keeps its defaults and is neither stored nor sent.
//
// No player's progress is ever silently lost. Saving writes the whole file under a temporary name beside it
// and renames it over the old one (the file system's writer), so a crash mid-save leaves the previous file. A
// file that is not read whole is kept, as it was, under the first free name of "user.xml.bad",
// "user.xml.bad.1", ... "user.xml.bad.9" as soon as it is read (bytes a copy holds already are not copied
// again, and a copy is never replaced), and the player is told once who was recovered and what of theirs was
// lost, who could not be and where the copy is (or, with every name for a copy taken, which folder to clear).
// That is a file that cannot be read at all (the template "./save/user.xml" then replaces it; with neither a
// readable file nor a template the next save starts a new file), one that is not whole (damaged, cut short,
// something appended after its root: every player record that can be read on its own is read from its bytes,
// a damaged one without only the values the damage fell in), one with records left unread, and one with a
// value that is not a number where a number belongs ("56x8": it reads as missing). Until a copy is kept nothing
// is saved over the file. Something that is not a file under the name (a named pipe, a socket, a folder), or a
// file this user may not read, is said as what it is and never saved over. Everything read from the file is
// user input: players are read by the user_<n> records the file holds, whatever its count says, up to the
// players' limit; names keep the name rule (a player without one is given one) and next levels must be level
// files, and no text of the file ever becomes a path that is written.
//
// The file is read once a session, at the start, and only when its size is one the game could have written
// (largest_file_read): a larger one is moved aside whole, unread, by a rename under the same names, and said.
// So the start's time and memory are bounded whatever lies under the name. Saves build the new file from what
// is in memory and do not read the old one again unless something else wrote it since this session read or
// wrote it. Memory running out while the file is read moves it aside whole; while it is saved, the save fails,
// is said and leaves the file as it was: neither ever ends the game. The box and the log stay short whatever
// the file holds: names quoted from it are cut, and records past the limit or damaged past reading are
// counted, not listed one by one. A save that fails is said to the player once, until a save goes through
// again. Main thread only.

#include "game/shell/kx_list.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/player_profile.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class config_handle;
struct player_file_census;
struct profile_record_loss;

// Where a player's settings take effect (the application's screen and cursors and the sound library's
// volume programs), and who tells the player that his progress could not be saved. The application
// implements it; tests record the calls.
class profile_settings_target
{
public:
    virtual ~profile_settings_target() = default;

    // Whether the application runs in a window now; a new player starts full screen when it does not.
    [[nodiscard]] virtual bool is_windowed() const = 0;
    // Windowed or full screen, 3-D when the renderer is ready (and, with fully_ready_3d, fully ready); a
    // windowed request is ignored while the application forces full screen.
    virtual void set_screen_mode(bool windowed, bool fully_ready_3d) = 0;
    // cursor_set: 0 the normal set, 1 the simple one, -1 keeps the set shown now.
    virtual void set_cursors(int cursor_set, bool custom_images) = 0;
    // Parameter 0 of sound programs 203 (music) and 202 (effects), 0 .. 1; nothing without a sound manager.
    virtual void set_volumes(float music, float effects) = 0;
    // The first save of the player file that failed since the last one that went through: folder is the save
    // folder, reason the system's ("No space left on device"). The old file is still whole.
    virtual void report_save_problem(const std::string& folder, const std::string& reason) = 0;
    // The player file was not read whole: text says who was recovered (some perhaps without part of their
    // progress), who could not be and where the file as it was is kept. Said once, while the players are read
    // at the start.
    virtual void report_unread_players(const std::string& text) = 0;
};

// Removes what interrupted saves of the player file and of its kept copies left beside it:
// "<file>.<16 hex digits>.tmp" and "<file>.bad[.N].<16 hex digits>.tmp", the names their writer gives its
// replacements, and nothing else. Only while no other process of the game writes there (after the
// single-instance lock is taken). Returns how many went.
int remove_stale_save_temporaries(const std::string& file_path);
// The same for the content files a developer's editor saves: in folder and its subfolders, every
// "<name>.<16 hex digits>.tmp" (the file system's replacements) and "<name>.png.tmp" (the picture writer's
// staging name), regular files only; links are neither removed nor followed. Returns how many went.
int remove_stale_content_temporaries(const std::string& folder);

class profile_manager
{
public:
    using player_node = kx::list<player_profile>::node;

    // target is not owned, may be null (settings then go nowhere) and must outlive the manager. Reads the
    // file at file_path at once.
    profile_manager(profile_settings_target* target, const char* file_path, float default_sfx_volume,
                    float default_mus_volume);
    // Saves the file.
    ~profile_manager();
    profile_manager(const profile_manager&) = delete;
    profile_manager& operator=(const profile_manager&) = delete;

    [[nodiscard]] int get_current_index() const { return m_current; }
    // An index outside 0 .. count - 1 changes nothing.
    void select_player(int index, bool apply);
    // Null for an index outside 0 .. count - 1.
    [[nodiscard]] player_node* get_player(int index) const;
    [[nodiscard]] int get_player_count() const { return m_players->count; }
    [[nodiscard]] player_node* get_first_player() const { return m_players->head; }
    [[nodiscard]] player_node* get_last_player() const { return m_players->tail; }
    // Appends a player with the default settings; null texts give empty ones, the name is cleaned to the
    // name rule.
    void add_player(const char* name, const char* next_level);
    // Gives the node after the removed one. The current player stays current when another goes; when the
    // current one goes, the player after it (or the new last one) becomes current.
    player_node* remove_player(player_node* player);
    // False for null, and when a player at another index has the same name once the blanks are removed
    // from both.
    [[nodiscard]] bool is_name_unique(int index, const char* name) const;
    // False for null; true for the empty name and for blanks only.
    [[nodiscard]] static bool is_only_blanks(const char* name);

    void apply_current_settings();
    // True when the file was written; a failure (memory running out too) is in the log and, the first of a run
    // of them, told to the target, and leaves the file as it was.
    bool save();
    // Reads the file (the constructor does); memory running out on the way drops what was read and moves the
    // file aside whole.
    void restore();

    [[nodiscard]] int get_score_table_size() const { return m_score_table_size; }
    // Null for a line outside the table.
    [[nodiscard]] record_player* get_local_score(int line) const;
    [[nodiscard]] record_player* get_remote_score(int line) const;
    // Every local line becomes "--empty--" with score 0.
    void clear_local_scores();

    // The template that replaces a missing or unreadable file.
    static constexpr const char* default_profiles_file = "./save/user.xml";
    // Players a file may hold; the menu lets a player make at most 10.
    static constexpr int max_players = 100;
    // The largest player file that is read. The game writes some 3 KB a player, so a file of max_players
    // players with the longest names is under 400 KB; a larger file is not one the game wrote. Reading one
    // takes time and memory in step with its size (the parse's tree alone up to sixteen times the file), so a
    // file over this size, twenty times the largest the game writes, is moved aside whole and unread: the
    // start's memory stays bounded (some 150 MB at most) whatever lies under the name.
    static constexpr std::int64_t largest_file_read = std::int64_t{8} << 20;
    // What a player read without a name is called (with " 2", " 3", ... when another has it already).
    static constexpr const char* nameless_player_name = "Player";

private:
    struct score_table; // the lines, and the index-testing array over them

    [[nodiscard]] static std::unique_ptr<score_table> make_score_table(int size, const char* name, int step);
    [[nodiscard]] static record_player* score_line(const score_table& table, int line);
    // -1 for a node that is not in the list.
    [[nodiscard]] int index_of(const player_node* player) const;
    // Replaces the file by the template, after keeping an unreadable file as "user.xml.bad" (bytes: what was
    // read of it, null when nothing was); gives the copy's name, empty when there was nothing to keep or it
    // could not be kept, and then why not (the file stays as it is and the saves try again to keep it first).
    [[nodiscard]] std::pair<std::string, std::string> copy_default_profiles(const std::string* bytes);
    // The players and the local table of a file read whole; one with records left unread or values that are
    // not numbers where numbers belong is kept aside at once and said to the target, naming the records left
    // from census (the file's records as read from its bytes; null when its bytes could not be read: they are
    // counted then). bytes: the file's, null for the template.
    void read_file(const config_handle& config, const player_file_census* census, const std::string* bytes);
    // The reading of restore.
    void read_players_file();
    // The reading stopped on failure (memory ran out): what was read is dropped and the file moved aside whole.
    void read_failed(const std::exception& failure);
    // The players and the local table of a file that is there but not whole (reason: why), taken from its
    // bytes record by record, each damaged record without the values the damage took; the file is kept
    // aside at once and the target told who was recovered and who not. False when the bytes hold nothing of
    // a player file (then nothing is read, kept or said).
    bool recover_players(const std::string& bytes, const std::string& reason);

public:
    // An attribute's text by its name; null when the element has none.
    using attribute_lookup = std::function<const char*(const std::string& name)>;

private:
    // Appends the player of the record numbered record (-1 when its name holds no plain number); gives what of
    // his was damaged: values that are there but are not numbers where numbers belong (they read as missing).
    profile_record_loss read_player(const attribute_lookup& get_text, int record);
    // True when a score was damaged the same way.
    bool read_local_scores(const attribute_lookup& get_text);
    // The value of a number's key; null when it is missing, and when it is not a number (said in the log, the
    // first few of a file; record: the player's record number, -1 for the score table).
    const char* number_text(const attribute_lookup& get_text, const std::string& name, bool fraction, int record);
    // A player read without a name (none, or only blanks) is called "Player", "Player 2", ..., the first such
    // name no other player has; records: the record number of each of the last players, those just read.
    void name_nameless_players(const std::vector<int>& records);
    // In the log, and to the target.
    void report_unread(const std::string& text);
    // Writes the file (the file system writable): empty when it was written, else why not; nothing when
    // there is no file system to write through.
    [[nodiscard]] std::optional<std::string> write_file();
    // Rebuilds the cleared document from the players and the local table; false when the document could not
    // take all of it.
    [[nodiscard]] bool write_players(config_handle& config) const;
    // failure: empty after a save that went through.
    void note_save_result(const std::string& failure);

    profile_settings_target* m_target; // not owned; may be null
    std::unique_ptr<kx::g_string> m_file_path;
    std::unique_ptr<kx::list<player_profile>> m_players;
    int m_current = 0;
    int m_score_table_size = 10;
    std::unique_ptr<score_table> m_local_scores;
    std::unique_ptr<score_table> m_remote_scores;
    float m_default_sfx_volume;
    float m_default_mus_volume;
    bool m_keep_before_save = false; // the file read at start was not read whole: keep it before replacing it
    bool m_save_failing = false;     // the last save failed, and the target was told
    int m_damaged_numbers = 0;       // values of the file read at start that are not numbers, for the log

    // The file under the name as this session last read or wrote it: a save finds by it whether anything else
    // wrote the file since, without reading it.
    struct file_stamp
    {
        int kind = 0; // std::filesystem::file_type; kUnknownKind when the look itself failed
        std::uintmax_t size = 0;
        std::int64_t modified = 0; // the file clock's ticks
        bool operator==(const file_stamp&) const = default;
    };
    // Never equal to a stamp taken of a file: the next save looks at the file again.
    static constexpr int kUnknownKind = -1;
    // Never throws: the look needs memory, and a save that already replaced the file must not be told failed.
    [[nodiscard]] static file_stamp stamp_of(const std::string& path) noexcept;
    file_stamp m_stamp;
};
