#pragma once
// The game's handle on one configuration file: element paths ending in an attribute name ("root/mWidth").
// The usual use is open, is_valid, read, close; a file that is missing or does not parse gives a handle that
// is not valid, whose getters give null and 0. A changed XML file writes itself back when closed. An unopened
// handle answers like an invalid one and ignores writes.

#include <memory>
#include <string>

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
    [[nodiscard]] bool is_valid() const;
    // Harmless when nothing is open.
    void close();
    [[nodiscard]] const char* file_name() const;

    // Null when the element or attribute is missing.
    [[nodiscard]] const char* get_string(const char* path) const;
    // The same text as a string; empty when the element or attribute is missing.
    [[nodiscard]] std::string get_text(const std::string& path) const;
    [[nodiscard]] int get_int(const char* path) const;
    [[nodiscard]] float get_float(const char* path) const;
    // Setters change existing attributes only: add the element and attribute first.
    void set_string(const char* path, const char* text);
    void set_int(const char* path, int value);
    void set_float(const char* path, float value);
    void clear();
    // An empty or null parent path means the document itself.
    void add_node(const char* parent_path, const char* name);
    void add_attribute(const char* element_path, const char* name);

private:
    std::unique_ptr<EngineQ::ConfigNull> m_config; // null before open and after close
};

// The character at position, or 0 at or past the end (and before the start).
[[nodiscard]] char SafeCharAt(const std::string& text, int position);
