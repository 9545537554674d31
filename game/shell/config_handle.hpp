#pragma once
// The game's handle on one configuration file: element paths ending in an attribute name ("root/mWidth").
// The usual use is open, is_valid, read, close; a file that is missing or does not parse gives a handle that
// is not valid, whose getters give null and 0. A changed XML file writes itself back when closed. An unopened
// handle answers like an invalid one and ignores writes.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

class config_handle
{
public:
    config_handle();
    ~config_handle();
    config_handle(const config_handle&) = delete;
    config_handle& operator=(const config_handle&) = delete;

    // Through the current file system; an open handle is closed first.
    void open(const char* file_name);
    // The same over bytes the caller read from the file itself, which is not read again.
    void open_bytes(const char* file_name, std::string_view bytes);
    // A new, empty document to be saved under the name; the file there is not read, and saving replaces it
    // without keeping a copy: the caller answers for what it held.
    void create(const char* file_name);
    [[nodiscard]] bool is_valid() const;
    // Why the file was not taken in whole (a parse error and where); empty when it was, and when it is
    // missing. A valid handle with a reason reads only what stood before the fault.
    [[nodiscard]] std::string read_error() const;
    // Valid and read to its end: a file read only up to a fault would be used for what it happened to hold.
    [[nodiscard]] bool is_whole() const;
    // Harmless when nothing is open.
    void close();
    // Writes a changed XML file now, through the staged writer; true when it was written (or had nothing to
    // write). A failed save keeps the old file and drops the changes, so closing writes nothing more.
    bool save();
    // The caller has kept the file as it was read under a name of its own: writing over a file that was not
    // read whole then leaves no second copy of it beside it.
    void original_kept_elsewhere();
    // Forgets the changes not yet written: closing then writes nothing.
    void discard_changes();
    // Whether the file holds changes not yet written.
    [[nodiscard]] bool is_modified() const;
    [[nodiscard]] const char* file_name() const;

    // Null when the element or attribute is missing.
    [[nodiscard]] const char* get_string(const char* path) const;
    // The same text as a string; empty when the element or attribute is missing.
    [[nodiscard]] std::string get_text(const std::string& path) const;
    [[nodiscard]] int get_int(const char* path) const;
    [[nodiscard]] float get_float(const char* path) const;
    // A quantity that a loop of the reader runs to: the key's integer, 0 when negative, and at most `most`,
    // with an error in the log naming the file, the key and the cap when the file asks for more. Keeps a
    // damaged or hostile count from busying the reader for minutes and exhausting memory.
    [[nodiscard]] int get_count(const char* path, int most) const;
    // The key's text as the name of a content file (a level, a track, a picture): empty for a missing key,
    // for a blank text (the level editor writes an emptied value as one blank) and, with an error in the
    // log, for a name that leaves the content folder (see is_content_name).
    [[nodiscard]] std::string get_file_name(const char* path) const;
    // Setters change existing attributes only: add the element and attribute first.
    void set_string(const char* path, const char* text);
    void set_int(const char* path, int value);
    void set_float(const char* path, float value);
    void clear();
    // An empty or null parent path means the document itself.
    void add_node(const char* parent_path, const char* name);
    void add_attribute(const char* element_path, const char* name);
    // The element (its first match) with everything under it; nothing when it is missing.
    void remove_node(const char* path);
    // The names of the elements directly inside the element at path ("root"), in file order; empty when it
    // is missing. With a prefix, only the names that begin with it.
    [[nodiscard]] std::vector<std::string> child_names(const char* path, const std::string& prefix = {}) const;
    // The attributes of the element at path, names and values in file order; empty when it is missing.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> attributes(const std::string& path) const;
    // The i of an element named prefix + i, where i is written as a path names it: decimal digits, no sign,
    // no leading zero ("r07" and "r-1" are no entry); -1 for any other name.
    [[nodiscard]] static int entry_number(const std::string& name, const std::string& prefix);

private:
    std::unique_ptr<EngineQ::ConfigNull> m_config; // null before open and after close
};

// The most entries one list of a game, level, common or gui file may give (brick and character kinds,
// dialogs, environment effects, tutorial events, pictures, ...) where the list sizes nothing with a bound of
// its own: far above any shipped file, low enough that a damaged count costs its reader milliseconds and a
// few megabytes, never minutes and gigabytes.
inline constexpr int most_list_entries = 1024;

// A name the game may open: not empty, not blank, not absolute ("/x", "\\x", "C:x") and without a ".."
// part.
[[nodiscard]] bool is_content_name(const std::string& name);
// Blank (only spaces, tabs and line ends) or empty.
[[nodiscard]] bool is_blank(const std::string& text);

// The character at position, or 0 at or past the end (and before the start).
[[nodiscard]] char SafeCharAt(const std::string& text, int position);
