#pragma once
// The resource manager: the game's images and bitmap fonts by name, each with a reference count, freed
// when its last reference goes. "content/resources.xml" lists numbered entries ("<group>/r<i>") in named
// groups; a group is loaded whole, one entry per call (the loading screen shows the progress), or
// registered so that each entry loads on its first request and loads again after it was freed. A group's
// count ("resource_qty") is read once per use and held to the entries the file holds (one past its highest
// "r<i>"), with one log line for a count beyond that or below 0. A group is walked over the "r<i>" elements
// it holds below its count, in increasing i: a number the file leaves out is never looked up, so a stray
// "r999999999" costs one entry, not a billion lookups.
//
// A handle is the entry's list node; holders read its value (image or font, animation, name) and give it
// back with release. A handle stays valid until the entry's last reference is released. Names are what the
// loaders take: paths relative to the program's folder, the extension optional (the image loader searches
// its formats).
//
// Failures never stop loading here: an image, alpha image or font that cannot be loaded goes to the host,
// and the entry is still made with what loaded. The host hears whether the file alone is missing or its
// whole folder (an incomplete install, which no later entry will mend), and decides whether to go on.
// Main thread only.

#include "game/shell/frame_anim.hpp"
#include "game/shell/kx_list.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class config_handle;

namespace ImageLib
{
class Image;
}

namespace Kest
{
class DDImage;
class FontHost;
class ImageFont;
} // namespace Kest

// What the resource manager needs of the application.
class res_host
{
public:
    virtual ~res_host() = default;
    // A display image of the file, null when it cannot be read. With look_for_companion the loader merges
    // the file's "_" companion into its alpha, as every other picture of the program gets it.
    [[nodiscard]] virtual std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name,
                                                                            bool look_for_companion) = 0;
    // The pixels of a picture file as the image loader reads them (no "_" companion), null when it cannot be
    // read: an alpha picture is only read, never drawn, so it needs no display image.
    [[nodiscard]] virtual std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) = 0;
    // A file that cannot be loaded, text naming it and its entry.
    virtual void report_fatal_error(const std::string& text) = 0;
    // The same for a file whose folder holds nothing at all, in the pack or on the disk: folder names the
    // topmost such folder of its path ("content/texture"). Hosts that draw no line between the two report it
    // as any other failure.
    virtual void report_missing_folder(const std::string& folder, const std::string& text)
    {
        (void)folder;
        report_fatal_error(text);
    }
    // Builds the image fonts' pictures; outlives the fonts.
    [[nodiscard]] virtual Kest::FontHost* font_host() = 0;
};

enum class res_type
{
    image = 1,
    font = 2,
};

// One entry of the loaded list, or one on-demand registration (which holds no object).
struct res_info
{
    std::string entry_path; // "<group>/r<i>"
    std::string name;
    std::string group; // the group it was first loaded or registered from
    res_type type = res_type::image;
    std::unique_ptr<Kest::DDImage> image; // null for a font, an image that failed and registrations
    std::unique_ptr<Kest::ImageFont> font;
    int references = 1;
    std::unique_ptr<frame_anim> animation; // loaded images only
};

using res_handle = kx::list<res_info>::node*;

class res_manager
{
public:
    // Texture hints for the images loaded from now on: none, 16-bit (16 or 1), 32-bit (32 or 2).
    static constexpr int hint_none = 0;
    static constexpr int hint_16 = 16;
    static constexpr int hint_32 = 32;

    // Opens the description; an unreadable one is logged and every group reads as empty.
    res_manager(res_host* host, const char* file_name);
    ~res_manager();
    res_manager(const res_manager&) = delete;
    res_manager& operator=(const res_manager&) = delete;

    // Why the description was not taken in whole (its parse error and where); empty when it was, and when it is
    // missing.
    [[nodiscard]] std::string read_error() const;

    // One more reference to the loaded entry of that name, loading it first when it is registered on
    // demand; null for null and for an unknown name.
    [[nodiscard]] res_handle get(const char* name);
    // Drops one reference; true when that freed the entry (the handle is then gone).
    bool release(res_handle handle);

    void load_group(const char* group);
    // Entry-by-entry loading of one group at a time.
    void begin_group(const char* group);
    // Loads the next entry of the group, passing over entries that make nothing (no known type); false once the
    // group is done. One call passes over at most most_passed_over_per_call such entries and then returns true
    // having made nothing, so that a group of thousands of empty entries still lets the caller's loop pump its
    // messages between calls. An entry whose file failed still counts as loaded.
    bool load_next();
    static constexpr int most_passed_over_per_call = 64;
    // The entries the group being loaded has made so far (failed files included, passed-over entries not).
    [[nodiscard]] int group_entries_made() const { return m_group_made; }
    // 0..1 over the group being loaded: entries walked / (entries held - 1); 1 for fewer than two entries.
    [[nodiscard]] float get_progress() const;

    void register_on_demand(const char* group);
    // One reference of every loaded entry of the group, in list order.
    void release_group(const char* group);
    // Frees every entry and registration, whatever their counts.
    void destroy_all();

    void set_depth_hint(int hint) { m_depth_hint = hint; }

    // Loads the entry (or adds a reference when its name is loaded already); null for a null path and an
    // entry of unknown type.
    res_handle load_entry(const char* entry_path, const char* group);
    res_handle add_on_demand(const char* entry_path, const char* group);
    bool release_on_demand(res_handle registration);

    [[nodiscard]] const kx::list<res_info>& loaded() const { return m_loaded; }
    [[nodiscard]] const kx::list<res_info>& on_demand() const { return m_on_demand; }

private:
    [[nodiscard]] static res_handle find(const kx::list<res_info>& list, const std::string& name);
    // The numbers i of the group's "r<i>" elements below its count, increasing and each once; logs a count
    // beyond one past the highest i, or below 0, once.
    [[nodiscard]] std::vector<int> group_entries(const std::string& group) const;
    [[nodiscard]] std::string read_text(const std::string& path) const;
    [[nodiscard]] int read_int(const std::string& path) const;
    [[nodiscard]] float read_float(const std::string& path) const;
    // The entry's record appended to the list, its object loaded when the list is the loaded one; or one more
    // reference to the list's record of the same name.
    res_handle add_entry(kx::list<res_info>& list, const char* entry_path, const char* group);
    void load_object(res_info& info);
    void load_image(res_info& info);
    void merge_alpha_image(res_info& info, const std::string& alpha_name);
    void setup_image(res_info& info);
    // To the host as a missing file or, when its folder is missing too, as a missing folder.
    void report_failure(const std::string& text, const std::string& file_name);

    res_host* m_host; // not owned; the application, which outlives its resource manager
    kx::list<res_info> m_loaded;
    kx::list<res_info> m_on_demand;
    std::unique_ptr<config_handle> m_config;
    std::vector<int> m_group_entries; // of the group being loaded
    std::size_t m_group_index = 0;    // the next of m_group_entries
    int m_group_made = 0;
    std::string m_group_path;
    int m_depth_hint = hint_none;
};
