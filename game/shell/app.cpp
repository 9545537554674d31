#include "game/shell/app.hpp"

#include "engine/pak_interface.hpp"
#include "engine/text_registry.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/raster/tri_raster.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/game_globals.hpp"
#include "game/shell/gui.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Kest
{
namespace
{

constexpr const char* kMainConfig = content_files::main_config;
constexpr const char* kMainConfigError = "Can't open main config: content/game_app.xml Invalid working directory ?";
constexpr const char* kResources = content_files::resources;
constexpr const char* kTexts = content_files::texts;
constexpr const char* kTitle = content_files::title;
constexpr const char* kGameConfig = content_files::game_settings;
constexpr const char* kSounds = content_files::sound_list;

constexpr const char* kInitGroup = "root/init";
constexpr const char* kTitleGroup = "root/title";
constexpr const char* kOnDemandGroup = "root/on_demand";
constexpr const char* kGameGroup = "root/game";
// Sound programs whose parameter 0 is a volume.
constexpr int kEffectsVolumeProgram = 202;
constexpr int kMusicVolumeProgram = 203;
// The system box type of an OK box with the warning icon (the framework passes the system's numbers on).
constexpr int kWarningBox = 0x30;

// The logical screen sizes the game takes from its main configuration, in pixels: from the framework's own
// default up to a size whose frame surfaces stay far below the memory a player's machine has.
constexpr int kFewestColumns = 640;
constexpr int kFewestRows = 480;
constexpr int kMostPixelsASide = 4096;

// The configuration keys of the cursor sets, kinds pointer, hand, dragging, text.
constexpr std::array<const char*, app::cursor_kinds> kCursorKeys = {"root/custom_pointer", "root/custom_hand",
                                                                    "root/custom_dragging", "root/custom_text"};

std::string text_or_empty(const config_handle& config, const char* path)
{
    const char* text = config.get_string(path);
    return text != nullptr ? text : "";
}

// A screen size as the main configuration writes it: decimal digits and nothing else ("1024x", "1e9" and " 800"
// are no size), at most 9 of them so that the value fits an int; -1 for any other text and for none.
int whole_size(const char* text)
{
    if (text == nullptr)
        return -1;
    const std::string digits = text;
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

// A default volume: below 0.01 (a missing key reads as 0) it is full volume.
float volume_or_full(float volume)
{
    return volume < 0.01f ? 1.0f : volume;
}

// Stands where the game screen goes until the game screen exists: a plain dark page.

} // namespace

app::app(const display_facts& display) : m_font_host(std::make_unique<AppFontHost<KestAppBase>>(this))
{
    // The desktop rule or the configuration picks the depth.
    mFullscreenBits = -1;
    write_log(0, "app::app() start\r\n");
    // Software matrix and triangle draws find their span fills here (a draw would also fill it first).
    TriRasterInitTable();
    apply_desktop_rule(display);
    mPaceByRefresh = true;
    read_main_config();

    if (display.screen_width > 0 && display.screen_height > 0 &&
        (mWidth >= display.screen_width || mHeight >= display.screen_height))
        force_full_screen();

    m_first_step = true;
    m_loading_pending = true;

    write_log(0, "app::app() loading text registry...\r\n");
    m_texts = std::make_unique<TextRegistry>();
    m_texts->Load(kTexts);
    // The sound list was read by the start-up before the application existed; both lists are refused here,
    // before a window, when they were read only in part.
    if (m_config_read)
    {
        refuse_damaged_start_file(kSounds, GetSoundConfigReadError(), false);
        refuse_damaged_start_file(kTexts, m_texts->GetLoadError(), false);
    }
    write_log(0, "app::app() end\r\n");
}

app::~app()
{
    write_log(0, "app::~app() start\r\n");
    m_closing = true;
    remove_screens();
    // The cursor images belong to the resources about to go.
    GetCursorState().ClearImages();
    for (cursor_set& set : m_cursors)
        release_cursor_set(set);
    if (m_resources)
        m_resources->destroy_all();
    m_resources.reset();
    m_profiles.reset(); // saves "user.xml"
    m_texts.reset();
    write_log(0, "app::~app() end\r\n");
}

void app::force_full_screen()
{
    mFullScreenForced = true;
    mIsWindowed = false;
}

void app::apply_desktop_rule(const display_facts& display)
{
    if (!display.settings_known)
        return;
    if (display.desktop_bits == 16)
        mFullscreenBits = 16;
    else if (display.desktop_bits != 32 && display.desktop_bits != 24)
    {
        // A desktop the game cannot draw on: its own 16-bit full-screen mode.
        mDisplayModeChanged = true;
        force_full_screen();
        mFullscreenBits = 16;
    }
}

void app::read_main_config()
{
    // A damaged file counts as a missing one: a game started on half its settings (no size, no product
    // name) fails later in ways that no longer point here.
    config_handle config;
    config.open(kMainConfig);
    std::string damage = config.read_error();
    if (!config.is_whole())
    {
        // The start-up's probe may have guessed the coding wrong for this file.
        SetCodingFlag(!GetCodingFlag());
        write_log(0, "Main config invalid! Trying invert coding flag...\r\n");
        config.close();
        config.open(kMainConfig);
        // The coding that gets further says why: a document cut short beats bytes that make no document.
        if (damage.empty() || config.is_valid())
            damage = config.read_error();
    }
    if (!config.is_whole())
    {
        // Only a file that is not there at all points at the working folder. Where a damaged one broke is for
        // the log: the player can only put the file back.
        if (damage.empty())
        {
            refuse_main_config(kMainConfigError);
            return;
        }
        const file_check check = unread_file_check(kMainConfig, damage);
        write_log(2, std::string(kMainConfig) + " " + fault_words(check.fault) + ": " + check.reason + "\r\n");
        refuse_main_config(std::string("The game can't start: its file ") + kMainConfig + " " + fault_phrase(check) +
                           "; " + fault_advice(check.fault) + ".");
        return;
    }

    // A size the window and its surfaces can't take would fail later with a reason that names neither the file
    // nor the key ("1e9" reads as 1).
    for (const auto& [key, fewest] : {std::pair{"root/mWidth", kFewestColumns}, std::pair{"root/mHeight", kFewestRows}})
    {
        const int value = whole_size(config.get_string(key));
        if (value >= fewest && value <= kMostPixelsASide)
            continue;
        const char* text = config.get_string(key);
        refuse_main_config(std::string("Can't use main config: ") + kMainConfig + ": " + key +
                           (text != nullptr ? std::string(" is \"") + text + "\"" : std::string(" is missing")) +
                           "; it must be a whole number from " + std::to_string(fewest) + " to " +
                           std::to_string(kMostPixelsASide));
        return;
    }
    mProdName = text_or_empty(config, "root/mProdName");
    mProductVersion = text_or_empty(config, "root/mProductVersion");
    mRegKey = text_or_empty(config, "root/mRegKey");
    mWidth = config.get_int("root/mWidth");
    mHeight = config.get_int("root/mHeight");
    if (mFullscreenBits == -1)
        mFullscreenBits = config.get_int("root/mFullscreenBits");
    mDebugKeysEnabled = config.get_int("root/mDebugKeysEnabled") != 0;
    mAutoEnable3D = config.get_int("root/mAutoEnable3D") != 0;
    for (int set = 0; set < 2; ++set)
        for (int kind = 0; kind < cursor_kinds; ++kind)
        {
            const std::string key = std::string(kCursorKeys[kind]) + (set == 1 ? "_2" : "");
            m_cursors[set].names[kind] = text_or_empty(config, key.c_str());
        }
    m_default_effects_volume = volume_or_full(config.get_float("root/ini_sound_volume"));
    m_default_music_volume = volume_or_full(config.get_float("root/ini_music_volume"));
    mTitle = mProdName;
    m_config_read = true;
    config.close();
}

void app::refuse_main_config(const std::string& text)
{
    m_start_failure = text;
    write_log(2, text + "\r\n");
    ReportFatalError(text);
}

void app::report_fatal_error(const std::string& text)
{
    write_log(2, text + "\r\n");
    if (m_start_failed || m_load_failure_shown)
        return;
    m_load_failure_shown = true;
    show_warning(text + "\nThe game goes on without it. Other files that can't be loaded are only named in the log.");
}

void app::show_warning(const std::string& text)
{
    ShowMessageBox(text, mTitle, kWarningBox);
}

void app::report_missing_folder(const std::string& folder, const std::string& text)
{
    if (!m_in_loading_step)
    {
        report_fatal_error(text);
        return;
    }
    if (m_start_failed)
    {
        write_log(2, text + "\r\n");
        return;
    }
    write_log(2, text + "\r\n");
    fail_start("its folder " + quoted_file_name(folder) + " is missing");
}

void app::fail_start(const std::string& what, bool shut_down, const char* advice)
{
    if (m_start_failed)
        return;
    m_start_failed = true;
    m_loading_pending = false;
    const std::string message =
        "The game can't start: " + what + "; " + (advice != nullptr ? advice : reinstall_advice) + ".";
    m_start_failure = message;
    write_log(2, message + "\r\n");
    ReportFatalError(message);
    if (shut_down)
        RequestShutdown();
}

void app::check_start_files()
{
    if (!m_config_read || m_start_failed)
        return;
    std::vector<std::string> files;
    for (const content_file& file : fixed_start_files())
        // The main configuration and the sound list were judged as they were read, the sound list by its own rule.
        if (file.rule == file_rule::start_file && file.name != kMainConfig)
            files.push_back(file.name);
    config_handle settings;
    settings.open(kGameConfig);
    for (const std::string& named : game_named_start_files(settings))
        files.push_back(named);
    settings.close();
    for (const std::string& file : files)
        if (const file_check check = check_file(file); check.fault != file_fault::whole)
        {
            fail_start_file(file, check, false);
            return;
        }
}

void app::fail_start_file(const std::string& file, const file_check& check, bool shut_down)
{
    const std::string name = quoted_file_name(file);
    if (!m_start_failed && !check.reason.empty())
        write_log(2, name + " " + fault_words(check.fault) + ": " + check.reason + "\r\n");
    fail_start("its file " + name + " " + fault_phrase(check), shut_down, fault_advice(check.fault));
}

bool app::refuse_damaged_start_file(const char* file, const std::string& why, bool shut_down)
{
    if (why.empty())
        return false;
    fail_start_file(file, unread_file_check(file, why), shut_down);
    return true;
}

const std::string& app::GetCursorName(int set, int kind) const
{
    static const std::string none;
    if (set < 0 || set > 1 || kind < 0 || kind >= cursor_kinds)
        return none;
    return m_cursors[set].names[kind];
}

void app::AdvanceClock(float steps)
{
    const float step = m_time_scale * steps;
    m_game_time += step;
    m_frame_time = step;
}

bool app::IsRichGraphics() const
{
    // A display that gives no video-memory figure says nothing against rich graphics.
    const long long memory = GetVideoMemory();
    return (memory <= 0 || memory > rich_video_memory) && mFullscreenBits != 16;
}

void app::ApplyCursorSet()
{
    const cursor_set& set = m_cursors[m_cursor_set == 1 ? 1 : 0];
    for (int kind = 0; kind < cursor_kinds; ++kind)
    {
        const res_handle handle = set.handles[kind];
        if (handle != nullptr && handle->value.image)
            SetCursorImage(kind, handle->value.image.get());
    }
    m_special_cursor = false;
}

void app::ApplyWidgetCursor(res_handle handle)
{
    if (handle == nullptr || !handle->value.image)
        return;
    SetCursorImage(0, handle->value.image.get());
    m_special_cursor = true;
}

void app::release_cursor_set(cursor_set& set)
{
    for (int kind = 0; kind < cursor_kinds; ++kind)
    {
        set.names[kind].clear();
        if (m_resources && set.handles[kind] != nullptr)
            m_resources->release(set.handles[kind]);
        set.handles[kind] = nullptr;
    }
}

std::unique_ptr<DDImage> app::load_display_image(const std::string& name, bool look_for_companion)
{
    return LoadDisplayImage(name, false, look_for_companion);
}

std::unique_ptr<ImageLib::Image> app::load_picture(const std::string& name)
{
    return ImageLib::LoadImage(name, false);
}

void app::LoadResourcesInMainThread()
{
    if (m_quit_after_updates > 0 && mUpdateCount >= m_quit_after_updates)
    {
        m_quit_after_updates = 0;
        RequestShutdown();
        return;
    }
    if (!m_config_read || !m_loading_pending)
        return;
    // What fails in the start's own loading decides whether the start can go on (report_missing_folder).
    struct loading_scope
    {
        bool& flag;
        explicit loading_scope(bool& loading) : flag(loading) { flag = true; }
        ~loading_scope() { flag = false; }
    } scope(m_in_loading_step);
    if (m_first_step)
    {
        m_first_step = false;
        first_loading_step();
        if (m_start_failed)
            return;
    }
    if (m_load_screen == nullptr)
    {
        write_log(2, "Trying call app::LoadResourcesInMainThread() when loading screen is NULL\r\n");
        m_loading_pending = false;
        return;
    }
    m_load_screen->Invalidate();
    // Nothing loads under the splash, so that it plays smoothly.
    if (m_load_screen->IsSplashShowing())
        return;
    // One entry of the game's group per pass, so the window stays responsive while it loads.
    if (m_resources->load_next())
        return;
    if (m_resources->group_entries_made() == 0)
    {
        fail_start_file(kResources,
                        {unread_file_fault(kResources), std::string("it gives nothing to load in ") + kGameGroup});
        return;
    }
    finish_loading();
}

void app::first_loading_step()
{
    m_resources = std::make_unique<res_manager>(this, kResources);
    if (refuse_damaged_start_file(kResources, m_resources->read_error()))
        return;
    write_log(0, "app::LoadResourcesInMainThread() creating profile manager...\r\n");
    // Saves cut short (a kill, a power cut) leave their temporary files; the instance lock taken at Init
    // means none of them is being written now.
    const std::string player_file = std::string(get_save_folder()) + "/user.xml";
    if (const int stale = remove_stale_save_temporaries(player_file); stale > 0)
        write_log(0, "Removed " + std::to_string(stale) + " temporary files of interrupted saves\r\n");
    m_profiles =
        std::make_unique<profile_manager>(this, player_file.c_str(), m_default_effects_volume, m_default_music_volume);
    m_resources->set_depth_hint(IsRichGraphics() ? res_manager::hint_32 : res_manager::hint_16);

    write_log(0, "app::LoadResourcesInMainThread() precache init resources...\r\n");
    m_resources->load_group(kInitGroup);
    if (!m_start_failed && m_resources->group_entries_made() == 0)
        fail_start_file(kResources,
                        {unread_file_fault(kResources), std::string("it gives nothing to load in ") + kInitGroup});
    if (m_start_failed)
        return;

    write_log(0, "app::LoadResourcesInMainThread() init mouse custom cursors...\r\n");
    for (cursor_set& set : m_cursors)
        for (int kind = 0; kind < cursor_kinds; ++kind)
            set.handles[kind] = set.names[kind].empty() ? nullptr : m_resources->get(set.names[kind].c_str());

    write_log(0, "app::LoadResourcesInMainThread() applying user settings...\r\n");
    // The current player's screen setting follows the present window, so applying it keeps the mode.
    if (profile_manager::player_node* player = m_profiles->get_player(m_profiles->get_current_index()))
        player->value.fullscreen = !mIsWindowed;
    m_profiles->apply_current_settings();

    write_log(0, "app::LoadResourcesInMainThread() precache title & on_demand & start precaching game "
                 "resources...\r\n");
    m_resources->load_group(kTitleGroup);
    if (m_start_failed)
        return;
    m_resources->register_on_demand(kOnDemandGroup);
    m_resources->begin_group(kGameGroup);

    write_log(0, "app::LoadResourcesInMainThread() creating loading screen object...\r\n");
    m_load_screen = new load_screen(this, kTitle, m_splash_clock);
    if (refuse_damaged_start_file(kTitle, m_load_screen->GetReadError()))
        return;
    m_load_screen->SetBounds(0, 0, mWidth, mHeight);
    GetWidgetManager()->AddChild(m_load_screen);
    GetWidgetManager()->SetFocus(m_load_screen);
}

void app::set_screen_mode(bool windowed, bool fully_ready_3d)
{
    const bool use3D = Is3DRendererReady() && (!fully_ready_3d || Is3DRendererFullyReady());
    SetScreenMode(windowed, use3D, false);
}

void app::set_cursors(int set, bool custom_images)
{
    if (set >= 0)
        SelectCursorSet(set);
    EnableCustomCursors(custom_images);
}

void app::set_volumes(float music, float effects)
{
    if (SoundQ::SoundManager* sound = GetSoundManager())
    {
        sound->SetProgramParameter(kMusicVolumeProgram, 0, music);
        sound->SetProgramParameter(kEffectsVolumeProgram, 0, effects);
    }
}

void app::show_folder_problem(const game_folder_result& folders)
{
    if (folders.problem.empty())
        return;
    show_warning(folders.problem);
    m_saves_said_lost = folders.saves_lost;
}

void app::report_save_problem(const std::string& folder, const std::string& reason)
{
    if (!m_saves_said_lost)
        show_warning(save_problem_text(folder, reason));
}

void app::report_unread_players(const std::string& text)
{
    if (m_game && !m_loading_pending)
        show_warning(text);
    else
        m_unread_players = text;
}

void app::finish_loading()
{
    write_log(0, "app::LoadResourcesInMainThread() resources loading done...\r\n");
    std::uint32_t first_frame_tick = 0;
    const bool drawn = m_load_screen->GetFirstDrawTick(first_frame_tick);
    // The screen may be in the middle of this pass's input handling: it goes at a later update.
    GetWidgetManager()->RemoveChild(m_load_screen);
    DeleteLaterObject(m_load_screen);
    m_load_screen = nullptr;

    write_log(0, "app::LoadResourcesInMainThread() uncache loading screen resources...\r\n");
    m_resources->release_group(kTitleGroup);

    write_log(0, "app::LoadResourcesInMainThread() creating game class...\r\n");
    // The game screen builds its gui and overlay when it joins the widget manager.
    auto screen = std::make_unique<game>(this, kGameConfig);
    const game& built = *screen;
    m_game = std::move(screen);
    // Refused before it joins the widget manager: no menu is built, and no music starts, for a start that ends.
    if (refuse_damaged_start_file(kGameConfig, built.GetSettingsReadError()))
        return;
    m_game->SetBounds(0, 0, mWidth, mHeight);
    GetWidgetManager()->AddChild(m_game.get());
    // Without a group there is no menu to show: the window would stay as the loading screen left it.
    if (built.GetGui() == nullptr || built.GetGui()->get_group_count() == 0)
    {
        const std::string problem = built.GetGui() != nullptr ? built.GetGui()->get_load_problem() : std::string();
        fail_start_file(game::gui_file, {unread_file_fault(game::gui_file), problem});
        return;
    }

    ApplyCursorSet();
    m_loading_pending = false;
    BlockAltEnterToggle(false);
    if (!m_unread_players.empty())
        show_warning(std::exchange(m_unread_players, std::string()));
    if (m_timing)
        report_timing(first_frame_tick, drawn);
}

void app::OnBecameActive()
{
    KestAppBase::OnBecameActive();
    if (auto* screen = dynamic_cast<game*>(m_game.get()))
        screen->SetPaused(false);
}

void app::OnBecameInactive()
{
    KestAppBase::OnBecameInactive();
    if (auto* screen = dynamic_cast<game*>(m_game.get()))
        screen->SetPaused(true);
}

void app::report_timing(std::uint32_t first_frame_tick, bool drawn)
{
    const std::uint32_t done = m_splash_clock != nullptr ? m_splash_clock() : load_screen::steady_ticks();
    const long long first = drawn ? static_cast<long long>(first_frame_tick - m_start_tick) : -1;
    const std::string line = "timing: first loading frame " + std::to_string(first) + " ms, loading done " +
                             std::to_string(done - m_start_tick) + " ms";
    write_log(0, line + "\r\n");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    RequestShutdown();
}

void app::remove_screens()
{
    // The screens hold resources: they go before the resource manager, and leave the widget manager first.
    if (m_load_screen != nullptr)
    {
        GetWidgetManager()->RemoveChild(m_load_screen);
        delete m_load_screen;
        m_load_screen = nullptr;
    }
    if (m_game)
    {
        GetWidgetManager()->RemoveChild(m_game.get());
        m_game.reset();
    }
    ProcessDeleteLaterList();
}

bool app::HandleCommandLineOption(const std::string& option, const std::string& value)
{
    if (option == "-timing")
    {
        m_timing = true;
        return true;
    }
    if (option == "-quitafter" && mDebugKeysEnabled)
    {
        m_quit_after_updates = std::max(std::atoi(value.c_str()), 0);
        return true;
    }
    return KestAppBase::HandleCommandLineOption(option, value);
}

bool app::SkipChangeDirectory(const std::string& /*folder*/)
{
    return m_config_read;
}

std::string app::GetInstanceFolder() const
{
    return get_save_folder();
}

} // namespace Kest
