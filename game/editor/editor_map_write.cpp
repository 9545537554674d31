// The map pages' writing: which file names a level key may send a write to, and the staged writes of cell
// maps and configuration files, with every refusal and failure, and every file written, collected for one
// message box.

#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <filesystem>
#include <system_error>

namespace
{

const char* const kNothingWritten = "Со страницы карты ничего не записано, прежние файлы сохранены:\n";
const char* const kNotAllWritten = "Со страницы карты записано не всё.\nНе записано (прежние файлы сохранены):\n";
const char* const kWrittenHeading = "Записано:\n";

// Backslashes become forward slashes, so the extension test, the content/ prefix test and the link
// walk all see one separator.
std::string with_slashes(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first of the name's folders, or the file itself, that is a symbolic link; empty when none is.
std::string first_link(const std::string& name)
{
    // The search starts at end + 1, so a leading slash does not end an empty first prefix. On the
    // last pass end is npos and substr takes the whole name, so the file itself is tested too;
    // e.g. content/a/b.png tests content, content/a, then content/a/b.png.
    std::size_t end = 0;
    while (end != std::string::npos)
    {
        end = name.find('/', end + 1);
        const std::string prefix = name.substr(0, end);
        // With the error_code form, a path part whose status cannot be read is not counted as a
        // link.
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(prefix, error)))
            return prefix;
    }
    return {};
}

} // namespace

std::string map_save_report::text() const
{
    // No refusal or failure means no message at all, even when files were written.
    if (m_lines.empty())
        return {};
    // The heading depends on whether anything was written; the written list is appended only when
    // something was.
    std::string text = m_written.empty() ? kNothingWritten : kNotAllWritten;
    for (const std::string& line : m_lines)
        text += line + "\n";
    if (!m_written.empty())
    {
        text += kWrittenHeading;
        for (const std::string& file : m_written)
            text += file + "\n";
    }
    return text;
}

std::string map_file_refusal(const std::string& value, const std::string& extension)
{
    // The checks run in this order, and the first that fails gives the reason; an empty result
    // means the name may be written.
    if (!is_content_name(value))
        return "пустое, абсолютное имя или имя с частью \"..\"";
    const std::string name = with_slashes(value);
    if (!ends_with(name, extension))
        return "имя не оканчивается на \"" + extension + "\"";
    // The test runs on the slashed name, so a name given with backslashes passes the same as with
    // forward slashes.
    if (name.compare(0, 8, "content/") != 0)
        return "файл не в папке content/";
    if (const std::string link = first_link(name); !link.empty())
        return "символическая ссылка на пути: " + link;
    return {};
}

std::optional<std::string> map_file_target(const config_handle& level, const std::string& key,
                                           const std::string& extension, map_save_report& report)
{
    // A null result means the level file has no such key; it is logged and reported rather than
    // treated as an empty name.
    const char* value = level.get_string(key.c_str());
    if (value == nullptr)
    {
        write_log(2,
                  "Level editor: " + std::string(level.file_name()) + " has no " + key + ", that file is skipped\r\n");
        report.add(key + ": нет ключа в файле уровня, файл пропущен");
        return std::nullopt;
    }
    if (const std::string refusal = map_file_refusal(value, extension); !refusal.empty())
    {
        write_log(2, "Level editor: refused to write '" + std::string(value) + "' named by " + key + "\r\n");
        report.add(key + " = \"" + value + "\": отказано (" + refusal + ")");
        return std::nullopt;
    }
    // The slashed name is returned, so the file written and the name listed in the report match.
    return with_slashes(value);
}

bool write_cell_map(const config_handle& level, const std::string& key, const ImageLib::Image& picture,
                    map_save_report& report)
{
    const std::optional<std::string> target = map_file_target(level, key, ".png", report);
    if (!target.has_value())
        return false;
    // Only a successful write lands in the written list; a failure is reported with a cause that
    // map_write_failure works out afterwards.
    if (ImageLib::WritePNG(*target, picture))
    {
        report.wrote(*target);
        return true;
    }
    report.add(*target + ": " + map_write_failure(*target));
    return false;
}

bool save_map_config(config_handle& file, map_save_report& report)
{
    // A file without changes had nothing to write: it is not among what was written.
    const bool changed = file.is_modified();
    if (file.save())
    {
        if (changed)
            report.wrote(file.file_name());
        return true;
    }
    write_log(2, "Level editor: can't write '" + std::string(file.file_name()) + "'\r\n");
    report.add(std::string(file.file_name()) + ": " + map_write_failure(file.file_name()));
    return false;
}

// Diagnoses a failed write after the fact by testing, in order, whether the target is a folder,
// whether its folder is missing, whether that folder or an existing file is closed to writing, and
// otherwise gives a general cause.
std::string map_write_failure(const std::string& file_name)
{
    std::error_code error;
    if (std::filesystem::is_directory(file_name, error))
        return "на месте файла папка, записать нельзя";
    const std::filesystem::path path(file_name);
    // A name with no folder part is checked against the current folder ".".
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    if (!std::filesystem::is_directory(folder, error))
        return "нет папки " + folder + ", записать некуда";
    // A replacement is made in the folder and renamed over the file: either one closed to writing stops it.
    if (!PathCanBeWritten(folder))
        return "папка " + folder + " закрыта для записи, файл не записан (прежний файл сохранён)";
    if (std::filesystem::exists(file_name, error) && !PathCanBeWritten(file_name))
        return "файл закрыт для записи, не записан (прежний файл сохранён)";
    return "не удалось записать: нет места на диске или прав на запись (прежний файл сохранён)";
}

// Read-side counterpart used when the level file cannot be opened: folder in place of the file,
// then missing file, then unreadable content.
std::string map_read_failure(const std::string& file_name)
{
    std::error_code error;
    if (std::filesystem::is_directory(file_name, error))
        return "на месте файла папка, записать нельзя";
    if (!std::filesystem::exists(file_name, error))
        return "файла нет, записать некуда";
    return "файл не читается (нет доступа или не XML), не перезаписан";
}

map_writable_scope::map_writable_scope()
{
    const EngineQ::FileSystemNull* files = GetFileSystem();
    // With no file system the remembered state is false, so the destructor then sets writing off.
    m_was_writable = files != nullptr && files->IsWritable();
    FileSystemSetWritable(true);
}

map_writable_scope::~map_writable_scope()
{
    // Restores the state found at construction, so a page save leaves writability as it was.
    FileSystemSetWritable(m_was_writable);
}
