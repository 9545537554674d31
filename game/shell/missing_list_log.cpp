/*
 * Logs every line of the first entry that reports, counts each later entry once, and logs that
 * count on destruction; pass_on sends each line to the outer list as its entry, or to the log at
 * this list's level.
 */
#include "game/shell/missing_list_log.hpp"

#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <new>

missing_list_log::missing_list_log(const config_handle& file, const std::string& count_key, int level)
    : m_list(std::string(file.file_name()) + ": " + count_key), m_level(level)
{
}

missing_list_log::missing_list_log(const config_handle& file, const std::string& count_key, missing_list_log& outer,
                                   int outer_entry)
    : missing_list_log(file, count_key)
{
    m_outer = &outer;
    m_outer_entry = outer_entry;
}

missing_list_log::~missing_list_log()
{
    if (m_more == 0)
        return;
    // A line that cannot be made when memory has run out is lost, not thrown out of a destructor.
    try
    {
        pass_on("Can't find parts of " + std::to_string(m_more) + " more entries of " + m_list +
                "; only the first entry with a missing part is logged\r\n");
    }
    catch (const std::bad_alloc&)
    {
    }
}

void missing_list_log::write(int entry, const std::string& line)
{
    if (m_first < 0)
        m_first = entry;
    // Entries arrive in increasing order, so comparing with the last counted entry counts each
    // later entry once however many lines it reports.
    if (entry == m_first)
        pass_on(line);
    else if (entry != m_counted)
    {
        m_counted = entry;
        ++m_more;
    }
}

void missing_list_log::pass_on(const std::string& line)
{
    if (m_outer != nullptr)
        m_outer->write(m_outer_entry, line);
    else
        write_log(m_level, line);
}
