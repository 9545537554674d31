/*
 * Wraps an engine configuration object behind calls that accept a missing one. Before open and
 * after close, getters give null, 0 or empty and edits do nothing. Each open or create drops the
 * current object first, so a handle holds at most one file. Path and name arguments pass through
 * text_of so a null C string reaches the engine as an empty string. Free helpers beside the
 * wrapper check texts read from files.
 */
#include "game/shell/config_handle.hpp"

#include "engine/config.hpp"
#include "game/shell/counted_alloc.hpp"

namespace
{

std::string text_of(const char* text)
{
    // std::string can't be built from a null pointer, so null becomes the empty string here.
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

config_handle::config_handle() = default;

config_handle::~config_handle() = default;

void config_handle::open(const char* file_name)
{
    close();
    m_config = CreateConfig(text_of(file_name));
}

void config_handle::open_bytes(const char* file_name, std::string_view bytes)
{
    close();
    m_config = CreateConfigFromBytes(text_of(file_name), bytes);
}

void config_handle::create(const char* file_name)
{
    open_bytes(file_name, {});
    // Empty bytes stand for the file, so nothing on disk is read; the original is marked as kept
    // elsewhere and the document is cleared.
    m_config->OriginalKeptElsewhere();
    m_config->Clear();
}

bool config_handle::is_valid() const
{
    return m_config && m_config->IsLoaded();
}

std::string config_handle::read_error() const
{
    return m_config ? m_config->GetReadError() : std::string();
}

bool config_handle::is_whole() const
{
    return is_valid() && read_error().empty();
}

void config_handle::close()
{
    m_config.reset();
}

bool config_handle::save()
{
    // With no object the result is false; an unchanged file reports whether it loaded, so an
    // unchanged valid file succeeds without writing.
    if (!m_config || !m_config->IsModified())
        return m_config != nullptr && m_config->IsLoaded();
    if (m_config->Save())
        return true;
    m_config->DiscardChanges();
    return false;
}

void config_handle::original_kept_elsewhere()
{
    if (m_config)
        m_config->OriginalKeptElsewhere();
}

void config_handle::discard_changes()
{
    if (m_config)
        m_config->DiscardChanges();
}

bool config_handle::is_modified() const
{
    return m_config && m_config->IsModified();
}

const char* config_handle::file_name() const
{
    return m_config ? m_config->GetFileName().c_str() : "";
}

const char* config_handle::get_string(const char* path) const
{
    return m_config ? m_config->GetString(text_of(path)) : nullptr;
}

std::string config_handle::get_text(const std::string& path) const
{
    const char* text = get_string(path.c_str());
    return text != nullptr ? text : "";
}

int config_handle::get_int(const char* path) const
{
    return m_config ? m_config->GetInt(text_of(path)) : 0;
}

float config_handle::get_float(const char* path) const
{
    return m_config ? m_config->GetFloat(text_of(path)) : 0.0f;
}

int config_handle::get_count(const char* path, int most) const
{
    const int count = get_int(path);
    // With most at 1024, a stored 5000 is logged and read as 1024, a stored -3 is logged and read
    // as 0, and 1024 itself passes without a log line.
    if (count < 0)
    {
        write_log(2, std::string(file_name()) + ": " + text_of(path) + " is " + std::to_string(count) +
                         "; read as 0 (at most " + std::to_string(most) + ")\r\n");
        return 0;
    }
    if (count <= most)
        return count;
    write_log(2, std::string(file_name()) + ": " + text_of(path) + " is " + std::to_string(count) +
                     "; only the first " + std::to_string(most) + " are read\r\n");
    return most;
}

int config_handle::entry_number(const std::string& name, const std::string& prefix)
{
    // The name must be longer than the prefix and begin with it; with prefix "r", both "r" alone
    // and "x12" give -1.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size());
    // The length test above keeps digits non-empty, and at most nine digits means 999999999 still
    // fits an int, so std::stoi below cannot fail; "r12" gives 12, and "r0" gives 0.
    if (digits.find_first_not_of("0123456789") != std::string::npos || (digits.size() > 1 && digits[0] == '0') ||
        digits.size() > 9)
        return -1;
    return std::stoi(digits);
}

std::string config_handle::get_file_name(const char* path) const
{
    // A missing key gives null, which text_of turns into an empty and therefore blank name.
    const std::string name = text_of(get_string(path));
    if (is_blank(name))
        return {};
    if (!is_content_name(name))
    {
        write_log(2, "Refused file name '" + name + "' of " + text_of(path) + " in " + file_name() +
                         ": it leaves the content folder\r\n");
        return {};
    }
    return name;
}

void config_handle::set_string(const char* path, const char* text)
{
    if (m_config)
        m_config->SetString(text_of(path), text == nullptr ? "" : text);
}

void config_handle::set_int(const char* path, int value)
{
    if (m_config)
        m_config->SetInt(text_of(path), value);
}

void config_handle::set_float(const char* path, float value)
{
    if (m_config)
        m_config->SetFloat(text_of(path), value);
}

void config_handle::clear()
{
    if (m_config)
        m_config->Clear();
}

void config_handle::add_node(const char* parent_path, const char* name)
{
    if (m_config)
        m_config->AddNode(text_of(parent_path), text_of(name));
}

void config_handle::add_attribute(const char* element_path, const char* name)
{
    if (m_config)
        m_config->AddAttribute(text_of(element_path), text_of(name));
}

void config_handle::remove_node(const char* path)
{
    if (m_config)
        m_config->RemoveNode(text_of(path));
}

std::vector<std::string> config_handle::child_names(const char* path, const std::string& prefix) const
{
    if (!m_config)
        return {};
    return m_config->GetChildNames(text_of(path), prefix);
}

std::vector<std::pair<std::string, std::string>> config_handle::attributes(const std::string& path) const
{
    if (!m_config)
        return {};
    return m_config->GetAttributes(path);
}

char SafeCharAt(const std::string& text, int position)
{
    // Negative positions are tested before the cast to size_t, where they would wrap to huge
    // values.
    if (position < 0 || static_cast<std::size_t>(position) >= text.size())
        return 0;
    return text[static_cast<std::size_t>(position)];
}

bool is_blank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool is_content_name(const std::string& name)
{
    // The blank test comes first so that name[0] surely exists when it is read.
    if (is_blank(name) || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    std::size_t start = 0;
    // Splits on both slash kinds and tests each part; the <= bound lets a trailing separator yield
    // one last empty part, as in "a/", where start equals the size.
    while (start <= name.size())
    {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? name.size() : end;
        // Only a part that is exactly ".." is refused: "a/../b" fails, while "a..b" and "..."
        // pass.
        if (name.compare(start, stop - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}
