#pragma once
// Every file the game reads and the one rule each is held to, in one table that the start, the level loading
// and the tests share, so that a file is never taken as it happens to be:
// - a start file (the main configuration, the menus, the resource list, the loading screen, the texts, the
//   game settings and the files the settings name) missing, empty or not read whole: a failed start naming it;
// - the sound list: missing or declaring nothing, the game plays silent; there but not read whole, a failed
//   start;
// - a file a level needs (the level file, the common level file, the splines, layout files and cell maps the
//   level names, the chain bonus table for a chain level) missing or not read whole: the level can't be played;
// - an optional file (a music playlist) not read whole: taken as absent, said once in the log.
// Read whole means the configuration reader took it to its end (ConfigNull::GetReadError is empty).

#include <string>
#include <vector>

class config_handle;

enum class file_rule
{
    start_file,
    sound_list,
    level_file,
    optional_file,
};

struct content_file
{
    std::string name;
    file_rule rule = file_rule::start_file;
    // For a file a level needs or an optional one: a level that reads it (the level file itself for a level).
    std::string level;
};

namespace content_files
{
inline constexpr const char* main_config = "content/game_app.xml";
inline constexpr const char* sound_list = "content/sound.xml";
inline constexpr const char* texts = "content/text.xml";
inline constexpr const char* resources = "content/resources.xml";
inline constexpr const char* title = "content/title.xml";
inline constexpr const char* gui = "content/gui.xml";
inline constexpr const char* game_settings = "content/game.xml";
inline constexpr const char* common_level = "content/level/common.xml";
// The keys of the game settings that name start files: the jump-out messages' file, the hero's path.
inline constexpr const char* game_named_keys[] = {"root/jumpout_msg_config", "root/hero_spline"};
} // namespace content_files

// The start files the start reads by name, the main configuration first, and the sound list with its own rule.
[[nodiscard]] const std::vector<content_file>& fixed_start_files();

// The start files the game settings name, as the settings give them; none for a key the settings lack.
[[nodiscard]] std::vector<std::string> game_named_start_files(const config_handle& game_settings);

// What a level reads besides its own file, from its file and the common level file: the common level file, the
// level's splines, layout files and cell maps and the files the common level file names for its mode (the chain
// bonus table for a chain level, and for no other) as files it needs; its music playlist as an optional file.
// Each once, level set to level_name.
[[nodiscard]] std::vector<content_file> level_needs(const std::string& level_name);

// Every file the game reads with its rule: the start files, then each level of the game's list
// (content/level/level_000.xml and on, to the first missing one) with what it needs. Each file once.
[[nodiscard]] std::vector<content_file> content_file_table();

// How a file is not there whole, as a player is told it.
enum class file_fault
{
    whole,
    missing,
    empty,
    damaged,    // there and not empty, but not read whole, or not what the game takes it for
    unreadable, // a file there that this user may not read: nothing says it is damaged, and reinstalling won't help
};

struct file_check
{
    file_fault fault = file_fault::whole;
    // The reader's own reason (where a document broke, the decoder's word): for the log, never for a box, but for
    // an unreadable file, whose box says the system's reason ("Permission denied"). Empty when whole, missing or
    // empty.
    std::string reason;
};

// Whether a file is there whole. An XML file is asked of the configuration reader; a PNG picture (a cell map)
// whether it decodes to its end; any other file only whether it is there and not empty.
[[nodiscard]] file_check check_file(const std::string& name);

// The fault of a file that a reader did not take whole: missing or empty by what is there, loose or in the
// pack, and damaged otherwise.
[[nodiscard]] file_fault unread_file_fault(const std::string& name);

// The check of a file a reader did not take whole: unread_file_fault's fault, with the system's reason for an
// unreadable file and the reader's (reader_reason) otherwise.
[[nodiscard]] file_check unread_file_check(const std::string& name, const std::string& reader_reason);

// The words a box puts after a file's name: "is missing", "is empty", "is damaged", "can't be read"; empty for a
// whole file.
[[nodiscard]] const char* fault_words(file_fault fault);

// What a player can do about a game file that is missing or damaged, as a box ends its sentence with it.
inline constexpr const char* reinstall_advice = "reinstalling the game should mend this";
// The same for a file there that this user may not read.
inline constexpr const char* read_right_advice = "letting your account read the game's files should mend this";
// The advice for a file with the fault: read_right_advice for an unreadable file, else reinstall_advice.
[[nodiscard]] const char* fault_advice(file_fault fault);
// What a box says after a file's name and before the advice: the fault's words, with the system's reason for an
// unreadable file ("can't be read (Permission denied)").
[[nodiscard]] std::string fault_phrase(const file_check& check);

// For tests, where the disk can't be made to refuse a read (a test run as root reads any file): answers in place
// of the disk why a file that is there can't be read, empty for one that can; nullptr (the default) asks the disk.
using unreadable_seam = std::string (*)(const std::string& name);
void set_unreadable_seam(unreadable_seam seam);

// Whether the file is there, loose or in the pack, without the failure line an open would log.
[[nodiscard]] bool content_file_present(const std::string& name);

// Whether the name, resolved, leaves the content folder: absolute, climbing above the folder it is read from
// with "..", a name under "content/" that resolves outside it, or one whose file (or a folder on its way) is a
// link to a place outside it. "content/level/../level/level_003.xml" stays inside.
[[nodiscard]] bool leaves_content_folder(const std::string& name);

// A file name as a box or the log quotes it: at most 80 characters, a longer one cut to its first 77 and "...".
// A name read from a level or the player file may be any length; quoted whole it would push the rest of the
// box off the screen and fill the log.
[[nodiscard]] std::string quoted_file_name(const std::string& name);
