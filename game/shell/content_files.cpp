#include "game/shell/content_files.hpp"

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "engine/pak_interface.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/config_handle.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace
{

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

void add_once(std::vector<content_file>& files, content_file file)
{
    const bool known = std::any_of(files.begin(), files.end(),
                                   [&](const content_file& known_file) { return known_file.name == file.name; });
    if (!known)
        files.push_back(std::move(file));
}

// The rule of a file a level or the common level file names by the attribute key = value, or false for a value
// that names no file the level reads as its own: the levels before and after it are levels of their own, and
// pictures other than cell maps are the resource list's.
bool named_file_rule(const std::string& key, const std::string& value, file_rule& rule)
{
    if (!is_content_name(value) || !starts_with(value, "content/"))
        return false;
    if (key == "m_next_level" || key == "m_prev_level")
        return false;
    if (ends_with(value, ".xml"))
    {
        rule = starts_with(value, "content/music/") ? file_rule::optional_file : file_rule::level_file;
        return true;
    }
    if (ends_with(key, "_map") && ends_with(value, ".png"))
    {
        rule = file_rule::level_file;
        return true;
    }
    return false;
}

// Keys of the common level file that name a file only one mode reads, with that mode's class type (the chain
// match is 3): a level of another mode never opens the file, and one damaged must not keep it from being played.
struct mode_key
{
    const char* key;
    int class_type;
};
constexpr mode_key mode_keys[] = {
    {"root/chain_match/bonus_config", 3},
};

// Whether a level of class_type reads the file the configuration names at key.
bool read_by_class(const std::string& key, int class_type)
{
    for (const mode_key& only : mode_keys)
        if (key == only.key)
            return class_type == only.class_type;
    return true;
}

// Every file the configuration file names by an attribute, in file order, with its rule; of the common level
// file only those a level of class_type reads.
void add_named_files(const std::string& file, const std::string& level, std::vector<content_file>& files,
                     std::optional<int> class_type = std::nullopt)
{
    const std::unique_ptr<EngineQ::ConfigNull> config = CreateConfig(file);
    if (!config->IsLoaded())
        return;
    config->RewindNodes();
    while (config->NextNode())
    {
        config->RewindAttributes();
        while (config->NextAttribute())
        {
            const std::string key = config->GetAttributeName();
            const std::string value = config->GetAttributeString();
            file_rule rule = file_rule::level_file;
            if (value == file || !named_file_rule(key, value, rule))
                continue;
            if (class_type && !read_by_class(std::string(config->GetNodePath()) + "/" + key, *class_type))
                continue;
            add_once(files, {value, rule, level});
        }
    }
}

} // namespace

const std::vector<content_file>& fixed_start_files()
{
    namespace names = content_files;
    static const std::vector<content_file> files = {
        {names::main_config, file_rule::start_file, {}},   {names::sound_list, file_rule::sound_list, {}},
        {names::texts, file_rule::start_file, {}},         {names::resources, file_rule::start_file, {}},
        {names::title, file_rule::start_file, {}},         {names::gui, file_rule::start_file, {}},
        {names::game_settings, file_rule::start_file, {}},
    };
    return files;
}

std::vector<std::string> game_named_start_files(const config_handle& game_settings)
{
    std::vector<std::string> files;
    for (const char* key : content_files::game_named_keys)
        if (const std::string name = game_settings.get_text(key); !is_blank(name))
            files.push_back(name);
    return files;
}

std::vector<content_file> level_needs(const std::string& level_name)
{
    std::vector<content_file> files;
    add_once(files, {content_files::common_level, file_rule::level_file, level_name});
    add_named_files(level_name, level_name, files);
    config_handle level;
    level.open(level_name.c_str());
    const int class_type = level.get_int("root/m_class_type");
    level.close();
    add_named_files(content_files::common_level, level_name, files, class_type);
    return files;
}

std::vector<content_file> content_file_table()
{
    std::vector<content_file> files = fixed_start_files();
    config_handle settings;
    settings.open(content_files::game_settings);
    for (const std::string& name : game_named_start_files(settings))
        add_once(files, {name, file_rule::start_file, {}});
    settings.close();
    for (int i = 0;; ++i)
    {
        const std::string level = Kest::after_render::LevelFileName(i);
        if (!content_file_present(level))
            break;
        add_once(files, {level, file_rule::level_file, level});
        for (content_file& needed : level_needs(level))
            add_once(files, std::move(needed));
    }
    return files;
}

bool content_file_present(const std::string& name)
{
    PakInterface* pak = GetPakInterface();
    if (pak == nullptr)
        return FileExists(name);
    PakFileHandle* file = pak->FOpen(name.c_str(), "rb");
    if (file == nullptr)
        return false;
    pak->FClose(file);
    return true;
}

namespace
{

unreadable_seam g_unreadable_seam = nullptr;

std::string unreadable_reason(const std::string& name)
{
    return g_unreadable_seam != nullptr ? g_unreadable_seam(name) : FileUnreadableReason(name);
}

// A loose file that is there and can't be opened to be read: unreadable when it is a file (this user may not read
// it), damaged when something else stands there (a named pipe, a folder: not what an install puts there).
std::optional<file_fault> refused_fault(const std::string& name)
{
    if (unreadable_reason(name).empty())
        return std::nullopt;
    std::error_code error;
    return std::filesystem::is_regular_file(name, error) ? file_fault::unreadable : file_fault::damaged;
}

// A file that did not open: missing, or something there that is refused.
file_fault missing_or_refused(const std::string& name)
{
    return refused_fault(name).value_or(file_fault::missing);
}

// Whether the file is there and holds something: missing, empty, damaged or unreadable (something there that can't
// be opened) or whole (which then says nothing more).
file_fault presence_fault(const std::string& name)
{
    PakInterface* pak = GetPakInterface();
    if (pak == nullptr)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(name, error);
        if (error)
            return missing_or_refused(name);
        // Its size is there for anyone to see; whether its bytes are is another question.
        if (const std::optional<file_fault> refused = refused_fault(name))
            return *refused;
        return size > 0 ? file_fault::whole : file_fault::empty;
    }
    if (const std::optional<file_fault> refused = refused_fault(name))
        return *refused;
    PakFileHandle* file = pak->FOpen(name.c_str(), "rb");
    if (file == nullptr)
        return missing_or_refused(name);
    pak->FSeek(file, 0, SEEK_END);
    const int size = pak->FTell(file);
    pak->FClose(file);
    return size > 0 ? file_fault::whole : file_fault::empty;
}

} // namespace

file_check check_file(const std::string& name)
{
    if (const file_fault presence = presence_fault(name); presence != file_fault::whole)
        return {presence, presence == file_fault::damaged || presence == file_fault::unreadable
                              ? unreadable_reason(name)
                              : std::string()};
    if (!ends_with(name, ".xml"))
    {
        // A cell map is read whole when it decodes to its end: one cut short or with a broken byte would deal a
        // board with rows of cells missing. The decoder says its own reason in the log.
        if (ends_with(name, ".png") && ImageLib::LoadPNG(name) == nullptr)
            return {file_fault::damaged, "it is no whole PNG picture"};
        return {};
    }
    config_handle config;
    config.open(name.c_str());
    if (config.is_whole())
        return {};
    const std::string why = config.read_error();
    return {file_fault::damaged, why.empty() ? std::string("the configuration reader takes nothing of it") : why};
}

file_fault unread_file_fault(const std::string& name)
{
    const file_fault presence = presence_fault(name);
    return presence == file_fault::whole ? file_fault::damaged : presence;
}

file_check unread_file_check(const std::string& name, const std::string& reader_reason)
{
    const file_fault fault = unread_file_fault(name);
    return {fault, fault == file_fault::unreadable ? unreadable_reason(name) : reader_reason};
}

const char* fault_words(file_fault fault)
{
    switch (fault)
    {
    case file_fault::whole:
        return "";
    case file_fault::missing:
        return "is missing";
    case file_fault::empty:
        return "is empty";
    case file_fault::damaged:
        return "is damaged";
    case file_fault::unreadable:
        return "can't be read";
    }
    return "is damaged";
}

const char* fault_advice(file_fault fault)
{
    return fault == file_fault::unreadable ? read_right_advice : reinstall_advice;
}

std::string fault_phrase(const file_check& check)
{
    std::string phrase = fault_words(check.fault);
    if (check.fault == file_fault::unreadable && !check.reason.empty())
        phrase += " (" + quoted_file_name(check.reason) + ")";
    return phrase;
}

void set_unreadable_seam(unreadable_seam seam)
{
    g_unreadable_seam = seam;
}

bool leaves_content_folder(const std::string& name)
{
    if (is_blank(name) || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    // The name's own parts first: ".." that climbs past where the name starts leaves whatever the disk holds.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, (end == std::string::npos ? name.size() : end) - start);
        if (part == "..")
        {
            if (parts.empty())
                return true;
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const bool under_content = starts_with(name, "content/") || starts_with(name, "content\\");
    if (under_content && (parts.size() < 2 || parts[0] != "content"))
        return true;
    // Then the disk's: a link on the way may point anywhere. A name read from a pack is on no disk and resolves
    // to itself.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::current_path(error);
    if (error)
        return false;
    const fs::path folder = fs::weakly_canonical(under_content ? base / "content" : base, error);
    if (error)
        return false;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path resolved = fs::weakly_canonical(base / slashed, error);
    if (error)
        return false;
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    return mismatch.first != folder.end();
}

std::string quoted_file_name(const std::string& name)
{
    return ShortenText(name, 80);
}
