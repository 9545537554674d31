#include "game/shell/res_manager.hpp"

#include "engine/pak_interface.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <utility>

namespace
{

std::string entry_path_of(const std::string& group, int index)
{
    return group + "/r" + std::to_string(index);
}

// Whether a folder holds any entry, in the pack or on the disk (only on the disk in a program without the
// pack reader).
bool folder_holds_entries(const std::string& folder)
{
    PakInterface* pak = GetPakInterface();
    if (pak == nullptr)
    {
        std::error_code error;
        return std::filesystem::is_directory(folder, error) && !std::filesystem::is_empty(folder, error);
    }
    PakFindData data;
    PakFindResult search = pak->FindFirst((folder + "/*").c_str(), &data);
    bool found = false;
    for (bool more = search != nullptr; more && !found; more = pak->FindNext(search, &data))
        found = data.name != "." && data.name != "..";
    if (search != nullptr)
        pak->FindClose(search);
    return found;
}

// The topmost folder of the file's path that holds nothing ("content/texture" for
// "content/texture/hud/plate.png" when there is no texture folder); empty when the file's own folder is there.
std::string missing_folder_of(std::string file_name)
{
    std::replace(file_name.begin(), file_name.end(), '\\', '/');
    std::string missing;
    for (std::size_t slash = file_name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = file_name.rfind('/', slash - 1))
    {
        const std::string folder = file_name.substr(0, slash);
        if (folder_holds_entries(folder))
            break;
        missing = folder;
    }
    return missing;
}

} // namespace

res_manager::res_manager(res_host* host, const char* file_name)
    : m_host(host), m_config(std::make_unique<config_handle>())
{
    m_config->open(file_name);
    if (!m_config->is_valid())
        write_log(2, std::string("Error, xml file '") + (file_name != nullptr ? file_name : "") + "' invalid \r\n");
}

res_manager::~res_manager()
{
    destroy_all();
}

std::string res_manager::read_error() const
{
    return m_config->read_error();
}

res_handle res_manager::find(const kx::list<res_info>& list, const std::string& name)
{
    for (res_handle node = list.head; node != nullptr; node = node->next)
        if (node->value.name == name)
            return node;
    return nullptr;
}

std::string res_manager::read_text(const std::string& path) const
{
    const char* text = m_config->get_string(path.c_str());
    return text != nullptr ? text : "";
}

int res_manager::read_int(const std::string& path) const
{
    return m_config->get_int(path.c_str());
}

float res_manager::read_float(const std::string& path) const
{
    return m_config->get_float(path.c_str());
}

std::vector<int> res_manager::group_entries(const std::string& group) const
{
    std::vector<int> numbers;
    for (const std::string& name : m_config->child_names(group.c_str()))
        if (const int i = config_handle::entry_number(name, "r"); i >= 0)
            numbers.push_back(i);
    std::sort(numbers.begin(), numbers.end());
    // A second element of a number is never reached: a path finds the first of its name.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // A damaged count must not keep loading busy with entries the file cannot hold; the walk over the numbers
    // held bounds the work, the count only says where the group ends.
    const int end = numbers.empty() ? 0 : numbers.back() + 1;
    const int count = m_config->get_count((group + "/resource_qty").c_str(), end);
    numbers.erase(std::lower_bound(numbers.begin(), numbers.end(), count), numbers.end());
    return numbers;
}

res_handle res_manager::get(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (res_handle loaded = find(m_loaded, name))
    {
        ++loaded->value.references;
        return loaded;
    }
    // A registration stays after the entry loaded from it was freed, so the name loads again.
    if (res_handle registration = find(m_on_demand, name))
    {
        const res_info& info = registration->value;
        return load_entry(info.entry_path.c_str(), info.group.c_str());
    }
    return nullptr;
}

bool res_manager::release(res_handle handle)
{
    if (handle == nullptr)
        return false;
    if (--handle->value.references >= 1)
        return false;
    // The animation player points at the image: it goes first.
    handle->value.animation.reset();
    handle->value.image.reset();
    handle->value.font.reset();
    m_loaded.erase(handle);
    return true;
}

res_handle res_manager::load_entry(const char* entry_path, const char* group)
{
    return add_entry(m_loaded, entry_path, group);
}

res_handle res_manager::add_entry(kx::list<res_info>& list, const char* entry_path, const char* group)
{
    if (entry_path == nullptr)
        return nullptr;
    const std::string entry = entry_path;
    const std::string name = read_text(entry + "/name");
    // The first entry of a name wins: a second one only adds a reference.
    if (res_handle existing = find(list, name))
    {
        ++existing->value.references;
        return existing;
    }
    const int type = read_int(entry + "/type");
    if (type != static_cast<int>(res_type::image) && type != static_cast<int>(res_type::font))
        return nullptr;

    res_info info;
    info.entry_path = entry;
    info.name = name;
    info.group = group != nullptr ? group : "";
    info.type = static_cast<res_type>(type);
    if (&list == &m_loaded)
        load_object(info);
    list.push_back(std::move(info));
    return list.tail;
}

void res_manager::load_object(res_info& info)
{
    if (info.type == res_type::image)
    {
        load_image(info);
        return;
    }
    info.font = std::make_unique<Kest::ImageFont>(m_host->font_host(), info.name);
    if (!info.font->GetData().IsLoaded())
        report_failure("Can't load font: " + info.name + " in resource: " + info.entry_path, info.name);
}

void res_manager::load_image(res_info& info)
{
    const std::string alpha_name = read_text(info.entry_path + "/alpha_image");
    // With an alpha picture of its own the image's "_" companion would only be read to be overwritten.
    info.image = m_host->load_display_image(info.name, alpha_name.empty());
    if (!info.image)
    {
        report_failure("Can't load image: " + info.name + " in resource: " + info.entry_path, info.name);
        return;
    }
    if (!alpha_name.empty())
        merge_alpha_image(info, alpha_name);
    setup_image(info);
}

void res_manager::merge_alpha_image(res_info& info, const std::string& alpha_name)
{
    const std::string where = " for image: " + info.name + " in resource: " + info.entry_path;
    std::unique_ptr<ImageLib::Image> alpha = m_host->load_picture(alpha_name);
    Kest::DDImage& image = *info.image;
    if (!alpha)
    {
        report_failure("Can't load alpha image: " + alpha_name + where, alpha_name);
    }
    else if (alpha->GetWidth() == image.GetWidth() && alpha->GetHeight() == image.GetHeight())
    {
        std::uint32_t* pixels = image.GetBits();
        const std::uint32_t* from = alpha->GetBits();
        if (pixels != nullptr && from != nullptr)
        {
            ImageLib::MergeBlueAsAlpha(
                pixels, from, static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight()));
            image.OnPixelsChanged();
        }
        return;
    }
    else
    {
        m_host->report_fatal_error("Alpha image size mismatch: " + alpha_name + where);
    }
    // The image keeps the alpha its loader gives it, companion included.
    if (std::unique_ptr<Kest::DDImage> own = m_host->load_display_image(info.name, true))
        info.image = std::move(own);
}

void res_manager::report_failure(const std::string& text, const std::string& file_name)
{
    const std::string folder = missing_folder_of(file_name);
    if (folder.empty())
        m_host->report_fatal_error(text);
    else
        m_host->report_missing_folder(folder, text);
}

void res_manager::setup_image(res_info& info)
{
    const std::string& entry = info.entry_path;
    Kest::DDImage& image = *info.image;
    image.mNumRows = std::max(read_int(entry + "/rows"), 1);
    image.mNumCols = std::max(read_int(entry + "/cols"), 1);
    if (m_depth_hint == 1 || m_depth_hint == hint_16)
        image.SetTextureFlags(image.GetTextureFlags() | Kest::kTextureFlagPrefer4444);
    else if (m_depth_hint == 2 || m_depth_hint == hint_32)
        image.SetTextureFlags(image.GetTextureFlags() | Kest::kTextureFlagNo565);
    if (read_int(entry + "/pal") != 0)
        image.Palettize();

    info.animation = std::make_unique<frame_anim>();
    frame_anim& anim = *info.animation;
    anim.init(&image);
    anim.set_mode(read_int(entry + "/anim_type"));
    anim.set_speed(read_float(entry + "/anim_speed"));
    anim.set_time_shift(read_float(entry + "/time_shift"));
    anim.set_scroll_speed(read_float(entry + "/anim_speed_sx"), read_float(entry + "/anim_speed_sy"));
    anim.set_scroll_range(read_float(entry + "/anim_speed_mx"), read_float(entry + "/anim_speed_my"));
    anim.set_rotation(read_float(entry + "/anim_speed_r"), read_float(entry + "/anim_rx"),
                      read_float(entry + "/anim_ry"));
}

void res_manager::begin_group(const char* group)
{
    if (group == nullptr)
        return;
    m_group_path = group;
    m_group_index = 0;
    m_group_made = 0;
    m_group_entries = group_entries(m_group_path);
}

bool res_manager::load_next()
{
    // Entries that make nothing (of no known type) are passed over in the same call, so that a pass of the
    // loading screen has a resource to show for it; but only so many, so that no call runs long.
    for (int passed_over = 0; m_group_index < m_group_entries.size(); ++passed_over)
    {
        if (passed_over == most_passed_over_per_call)
            return true;
        const int number = m_group_entries[m_group_index];
        const res_handle made = load_entry(entry_path_of(m_group_path, number).c_str(), m_group_path.c_str());
        ++m_group_index;
        if (made != nullptr)
        {
            ++m_group_made;
            return true;
        }
    }
    return false;
}

void res_manager::load_group(const char* group)
{
    begin_group(group);
    while (load_next())
    {
    }
}

float res_manager::get_progress() const
{
    if (m_group_entries.size() < 2)
        return 1.0f;
    return std::min(static_cast<float>(m_group_index) / static_cast<float>(m_group_entries.size() - 1), 1.0f);
}

void res_manager::register_on_demand(const char* group)
{
    if (group == nullptr)
        return;
    const std::string path = group;
    // Read once: a count read again on every pass would log its bound on every pass.
    for (const int number : group_entries(path))
        (void)add_on_demand(entry_path_of(path, number).c_str(), group);
}

res_handle res_manager::add_on_demand(const char* entry_path, const char* group)
{
    return add_entry(m_on_demand, entry_path, group);
}

bool res_manager::release_on_demand(res_handle registration)
{
    if (registration == nullptr)
        return false;
    if (--registration->value.references >= 1)
        return false;
    m_on_demand.erase(registration);
    return true;
}

void res_manager::release_group(const char* group)
{
    if (group == nullptr)
        return;
    for (res_handle node = m_loaded.head; node != nullptr;)
    {
        // Read before the release, which may free the node.
        res_handle next = node->next;
        if (node->value.group == group)
            release(node);
        node = next;
    }
}

void res_manager::destroy_all()
{
    while (m_loaded.head != nullptr)
        release(m_loaded.head);
    while (m_on_demand.head != nullptr)
        release_on_demand(m_on_demand.head);
}
