#pragma once
// The game's application object. It reads the main configuration "content/game_app.xml" into the
// framework, settles the display rules, owns the game clock, the texts, the two custom cursor sets and the
// resource manager, and runs the staged loading from the framework's loading step (called at the start of
// every main-loop pass, on the main thread). Every part of the game reaches the clock, the resources and
// the texts through it.
//
// The game clock counts update steps of 10 ms (hundredths of a second) from 60000 (ten minutes), so times
// stay positive however far back a level looks. Each cycle adds its fractional number of update steps
// times the time scale.
//
// Display rules: a 16-bit desktop makes the game 16-bit; a 32-bit one (also reported as 24) leaves the
// depth to the configuration; any other forces full screen at 16 bits with a mode change. A logical size
// at least as large as the screen forces full screen. The desktop is asked through display_facts, which
// the program's entry fills from the platform and tests fill by hand.
//
// Main thread only; nothing is locked.

#include "framework/app/app_base.hpp"
#include "game/shell/load_screen.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/res_manager.hpp"

#include <array>
#include <memory>
#include <string>

class TextRegistry;
struct file_check;
struct game_folder_result;

namespace Kest
{

// What the constructor needs to know of the display.
struct display_facts
{
    bool settings_known = false; // the desktop's current settings could be read
    int desktop_bits = 0;        // bits per pixel; 24 counts as 32
    int screen_width = 0;        // the primary screen; 0 when unknown (no size rule then)
    int screen_height = 0;
};

class app : public KestAppBase, public res_host, public profile_settings_target
{
public:
    // Cursor kinds of a set, in the order the configuration names them.
    static constexpr int cursor_kinds = 4;
    static constexpr float clock_start = 60000.0f;
    // Video memory above this (35 MiB) allows the costly effects.
    static constexpr long long rich_video_memory = 36700160;

    explicit app(const display_facts& display);
    ~app() override;

    // Adds time scale x steps to the clock; that is the new frame step.
    void AdvanceClock(float steps);
    [[nodiscard]] float GetGameTime() const { return m_game_time; }
    void SetGameTime(float time) { m_game_time = time; }
    [[nodiscard]] float GetFrameTime() const { return m_frame_time; }
    void SetTimeScale(float scale) { m_time_scale = scale; }
    [[nodiscard]] float GetTimeScale() const { return m_time_scale; }

    // Null until the first loading step.
    [[nodiscard]] res_manager* GetResources() const { return m_resources.get(); }
    // From the first loading step until loading ends; null before and after.
    [[nodiscard]] load_screen* GetLoadScreen() const { return m_load_screen; }
    // The game screen (a Kest::game); null until loading has ended.
    [[nodiscard]] Widget* GetGame() const { return m_game.get(); }
    // The clock the loading screen times its splash with (null: the system's); set before the first step.
    void SetSplashClock(load_screen::tick_source ticks) { m_splash_clock = ticks; }
    // When the process started, in the splash clock's milliseconds (for "-timing").
    void SetStartTick(std::uint32_t tick) { m_start_tick = tick; }
    [[nodiscard]] profile_manager* GetProfiles() const { return m_profiles.get(); }
    // The application is being deleted: its screens go first, then the players are saved once as the profile
    // manager goes, so a field that goes with its screen leaves the save to that.
    [[nodiscard]] bool IsClosing() const { return m_closing; }
    [[nodiscard]] TextRegistry* GetTextRegistry() const { return m_texts.get(); }
    // More than 35 MiB of video memory (or a display without a figure) and a colour depth other than 16.
    [[nodiscard]] bool IsRichGraphics() const;

    // 1 selects the second set, anything else the first.
    void SelectCursorSet(int set) { m_cursor_set = set; }
    // Hands the selected set's loaded images to the framework (kinds without one keep the framework's)
    // and clears the special cursor.
    void ApplyCursorSet();
    // The handle's image becomes the pointer cursor until the next ApplyCursorSet; nothing for a null
    // handle or one without an image.
    void ApplyWidgetCursor(res_handle handle);
    [[nodiscard]] bool IsSpecialCursorShown() const { return m_special_cursor; }

    // The defaults for new players' volumes; values below 0.01 in the configuration read as 1.
    [[nodiscard]] float GetDefaultEffectsVolume() const { return m_default_effects_volume; }
    [[nodiscard]] float GetDefaultMusicVolume() const { return m_default_music_volume; }
    // The main configuration was read: loading runs only then.
    [[nodiscard]] bool IsConfigRead() const { return m_config_read; }
    // The program's start holds its content to the file table before anything loads: the first start file
    // (content_files.hpp) that is missing, empty or not read whole fails the start, in one box naming it, so
    // that no menu, text or setting is taken from part of a file. The program's entry calls it after
    // construction; a configured application only.
    void check_start_files();
    // Loading still has work.
    [[nodiscard]] bool IsLoadingPending() const { return m_loading_pending; }
    // Loading found the content incomplete (or the constructor found a start file damaged), said so in a box
    // and asked for shutdown: the run is a failed start (the program's status says so).
    [[nodiscard]] bool HasStartFailed() const { return m_start_failed; }
    // What the failed start's box said (a main configuration that can't be used included); empty otherwise.
    [[nodiscard]] const std::string& GetStartFailure() const { return m_start_failure; }

    // One loading step: the first makes the resource manager, the players and the loading screen and loads
    // the early groups; once the splash has run, each step loads one entry of "root/game"; the step after
    // the last one replaces the loading screen with the game screen.
    void LoadResourcesInMainThread() override;

    // Developer configurations (debug keys on) take "-quitafter=N": shut down once N updates have run,
    // for scripted start-up checks.
    bool HandleCommandLineOption(const std::string& option, const std::string& value) override;
    // Activity changes pause and resume the game screen.
    void OnBecameActive() override;
    void OnBecameInactive() override;
    // "-timing" (any configuration): at the end of loading, writes the milliseconds from the start tick to
    // the loading screen's first frame and to the end of loading, then shuts down.
    // The folder that gave the main configuration holds the content: the program stays there.
    bool SkipChangeDirectory(const std::string& folder) override;
    // The save folder: the players' file is what two games on one folder would undo each other's progress in.
    [[nodiscard]] std::string GetInstanceFolder() const override;

    // The resource manager's side of the application.
    [[nodiscard]] std::unique_ptr<DDImage> load_display_image(const std::string& name,
                                                              bool look_for_companion) override;
    [[nodiscard]] std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override;
    // A file that cannot be loaded is left out and the game plays on: every one is logged, the first of the
    // run is also said in a box (under the game's title, not as a fatal error), so a player is not made to
    // close one box per picture.
    void report_fatal_error(const std::string& text) override;
    // The start-up's folder problem, when there is one, in a warning box. When it says that progress will not
    // be saved, the saves of this run that fail add nothing to it.
    void show_folder_problem(const game_folder_result& folders);
    // A missing folder in the start's loading steps is an incomplete install that nothing later mends: one
    // fatal box names the folder, loading stops and the program shuts down as a failed start. Outside them
    // (a picture asked for on demand) it is reported as a missing file.
    void report_missing_folder(const std::string& folder, const std::string& text) override;
    // A box under the game's title with the warning icon and an OK button: something the player must read
    // but that ends nothing (the start-up's folder problem, a failed save, a level that can't be played).
    void show_warning(const std::string& text);
    [[nodiscard]] FontHost* font_host() override { return m_font_host.get(); }

    // Where a player's settings take effect: the framework's screen mode and cursors, the sound library's
    // volume programs (202 effects, 203 music; nothing while no sound manager exists).
    [[nodiscard]] bool is_windowed() const override { return mIsWindowed; }
    void set_screen_mode(bool windowed, bool fully_ready_3d) override;
    void set_cursors(int set, bool custom_images) override;
    void set_volumes(float music, float effects) override;
    // Said in a warning box, with the folder as the player can find it, unless the start-up said already that
    // progress will not be saved.
    void report_save_problem(const std::string& folder, const std::string& reason) override;
    // Said in a warning box once the game is up (the menu shows behind it), so that it does not stand over the
    // loading screen and is said at most once a run.
    void report_unread_players(const std::string& text) override;

    // The current colour depth setting (-1 until the display rules or the configuration chose one).
    [[nodiscard]] int GetColorDepth() const { return mFullscreenBits; }
    [[nodiscard]] bool IsFullScreenForced() const { return mFullScreenForced; }
    [[nodiscard]] bool IsDisplayModeChangeRequested() const { return mDisplayModeChanged; }
    [[nodiscard]] int GetLogicalWidth() const { return mWidth; }
    [[nodiscard]] int GetLogicalHeight() const { return mHeight; }
    [[nodiscard]] const std::string& GetCursorName(int set, int kind) const;

private:
    struct cursor_set
    {
        std::array<res_handle, cursor_kinds> handles{};
        std::array<std::string, cursor_kinds> names;
    };

    void apply_desktop_rule(const display_facts& display);
    void read_main_config();
    // The main configuration can't be used: one line in the log and one fatal box; the config-read flag
    // stays false, so nothing loads and the program ends as a failed start.
    void refuse_main_config(const std::string& text);
    // A start that can't go on with the content it has: one fatal box says in a player's words what is missing
    // or damaged (what: "its file content/text.xml is damaged") and what mends it (advice; null: reinstalling),
    // loading stops and the program shuts down with a failed start's status. Only the first failure of a start is
    // said. The constructor passes shut_down false: the program's entry ends a start that failed there before Init.
    void fail_start(const std::string& what, bool shut_down = true, const char* advice = nullptr);
    // The same for a start file that is not there whole; the reason (the reader's, with where the file broke)
    // goes to the log only.
    void fail_start_file(const std::string& file, const file_check& check, bool shut_down = true);
    // A file the start reads whole that was not taken in whole (why: the reader's reason) is a failed start
    // naming the file; true then. A file read in part would give a game with some of its menus, pictures, texts
    // or sounds and no word of the others.
    bool refuse_damaged_start_file(const char* file, const std::string& why, bool shut_down = true);
    void force_full_screen();
    void first_loading_step();
    void finish_loading();
    void remove_screens();
    void report_timing(std::uint32_t first_frame_tick, bool drawn);
    void release_cursor_set(cursor_set& set);

    bool m_config_read = false;
    bool m_closing = false;
    bool m_start_failed = false;
    std::string m_start_failure;
    bool m_load_failure_shown = false; // a file that could not be loaded was said in a box
    bool m_saves_said_lost = false;    // the start-up's box said that progress will not be saved
    std::string m_unread_players;      // the players' file's problem, until it is said when loading ends
    bool m_in_loading_step = false;    // LoadResourcesInMainThread is running
    float m_game_time = clock_start;
    float m_frame_time = 0;
    float m_time_scale = 1;
    std::unique_ptr<FontHost> m_font_host;
    std::unique_ptr<res_manager> m_resources;
    std::unique_ptr<profile_manager> m_profiles;
    std::array<cursor_set, 2> m_cursors;
    int m_cursor_set = 0;
    bool m_special_cursor = false;
    float m_default_effects_volume = 1;
    float m_default_music_volume = 1;
    bool m_loading_pending = false;
    bool m_first_step = false;
    std::unique_ptr<TextRegistry> m_texts;
    int m_quit_after_updates = 0; // 0: never
    // Owned while loading; handed to the framework's deferred deletion when loading ends.
    load_screen* m_load_screen = nullptr;
    load_screen::tick_source m_splash_clock = nullptr;
    std::unique_ptr<Widget> m_game;
    bool m_timing = false;
    std::uint32_t m_start_tick = 0;
};

} // namespace Kest
