#pragma once
// The "Can't find" lines of one list a field reads from its files (brick kinds, characters, items, ...).
// The lines of the list's first entry that misses something are logged as they come; every later entry that
// misses something is only counted, and the count is logged in one line when the list is done. A damaged
// count that asks for thousands of entries the file does not hold thus costs the log a few lines, not
// megabytes. A list inside an entry of another (a character kind's idle pictures) reports through the outer
// one, as part of that entry. Main thread only, like the log helpers under it.

#include "game/shell/counted_alloc.hpp"

#include <string>

class config_handle;

class missing_list_log
{
public:
    // count_key: the key of `file` that sizes the list ("root/chain_match/spec_objects/qty"), named with the
    // file in the count line. level: the log level of the list's lines, the count line's too.
    missing_list_log(const config_handle& file, const std::string& count_key, int level = write_log_levels::log_error);
    missing_list_log(const config_handle& file, const std::string& count_key, missing_list_log& outer, int outer_entry);
    // Logs the count of the later entries (through the outer list, when there is one).
    ~missing_list_log();
    missing_list_log(const missing_list_log&) = delete;
    missing_list_log& operator=(const missing_list_log&) = delete;

    // A line about entry `entry`, in the caller's words and with its line end if it has one; a list's entries
    // report in increasing order.
    void write(int entry, const std::string& line);

private:
    void pass_on(const std::string& line);

    std::string m_list;                  // "file: count key"
    missing_list_log* m_outer = nullptr; // outlives this list
    int m_outer_entry = 0;
    int m_level = write_log_levels::log_error; // of the lines logged here; an inner list's lines take its outer list's
    int m_first = -1;                          // the entry whose lines are logged; -1 until one misses something
    int m_counted = -1;                        // the last later entry counted
    int m_more = 0;                            // later entries that missed something
};
