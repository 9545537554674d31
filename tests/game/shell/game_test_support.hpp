/*
 * Supplies the game-screen tests with a scripted world in which the screen's calls can be read
 * back. SetUp prepares the platform hooks and content files. It also registers a factory that
 * makes every level a RecordingField, which appends each call it receives to the shared
 * FieldJournal and answers queries from the journal's settings. Tests call StartApp before
 * StartGame; StartGame starts the application itself if none exists, and Enter switches gui
 * groups. StartGame sets the journal's screen pointer, which lets a field start the screen's shake
 * while it is built. TearDown detaches and destroys the game before the application, then restores
 * folders, coding flag, file system and platform hooks.
 */
#pragma once
// Fixture for the game screen's tests: an application started on the null display with players read from a
// test save folder, small content files written by the test (game settings, gui description, levels, a
// straight hero path), a field factory of recording fields, and the game screen attached to the
// application's widget manager with recording services.

#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/shake_effect.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/ui.hpp"
#include "tests/game/shell/gui_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// What the recording fields did, in order, as "<level> <operation> <arguments>".
struct FieldJournal
{
    // Each entry begins with the level file's name without its folder, as Record writes it. Tests
    // compare whole lists, so the order of calls matters.
    std::vector<std::string> calls;
    bool construct = true;       // fields report is_constructed
    bool finish_levels = false;  // fields report is_level_finished
    bool tutorial_modal = false; // fields report is_tutorial_modal
    int npc_x = 0;               // the player character the outgoing field reports
    int npc_y = 0;
    float npc_angle = 0.0f;
    // Returned as is by get_carried_value.
    int carried = -1;
    std::string next_level;          // empty: none
    // Each RecordingField constructor raises this and its destructor lowers it. Zero after the
    // screen is gone therefore means every field it built was destroyed.
    int live = 0;                    // fields in existence
    std::vector<std::string> shaken; // levels whose construction started the shake
    // Set by StartGame. While it is null, a field's constructor skips the shake check entirely.
    Kest::game* screen = nullptr;

    // Matches whole entries only, so a call with arguments must be given in full: "a.xml update 1"
    // does not count "a.xml update 16".
    [[nodiscard]] int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
    [[nodiscard]] bool Has(const std::string& call) const { return Count(call) > 0; }
};

// A level field that only records. Input and lifecycle calls become journal entries, and state
// queries answer from the journal or from fixed values: npc id 4, and a HUD bonus of 12 for slot 2
// only.
class RecordingField : public level_field
{
public:
    RecordingField(Kest::app* application, config_handle& level, bool skip, FieldJournal* journal)
        : level_field(application), m_journal(journal), m_name(level.file_name() != nullptr ? level.file_name() : "")
    {
        ++m_journal->live;
        // The skip flag is written as 1 or 0, for example "a.xml built skip=1".
        Record(std::string("built skip=") + (skip ? "1" : "0"));
        // A field that shakes while it is built: only a blocked shake stays still.
        if (m_journal->screen != nullptr && m_journal->screen->GetShake() != nullptr)
        {
            // The shake counts as started by this field only if it was idle before start(1.0) and
            // runs afterwards. A shake that was already running, or a start the screen refuses,
            // leaves shaken unchanged.
            shake_effect* shake = m_journal->screen->GetShake();
            const bool before = shake->is_running();
            shake->start(1.0f);
            if (!before && shake->is_running())
                m_journal->shaken.push_back(m_name);
        }
    }
    // The destructor's entry lets tests see when the old level's field is deleted relative to the
    // next one's "built" entry.
    ~RecordingField() override
    {
        --m_journal->live;
        Record("deleted");
    }
    RecordingField(const RecordingField&) = delete;
    RecordingField& operator=(const RecordingField&) = delete;

    bool is_constructed() const override { return m_journal->construct; }
    // The step is truncated toward zero for the entry: dt 0.9 records as "update 0" and 16.7 as
    // "update 16".
    void update(float dt) override { Record("update " + std::to_string(static_cast<int>(dt))); }
    void draw(Kest::Graphics*) override { Record("draw"); }
    void start_level() override { Record("start_level"); }
    const char* get_level_name() const override { return m_name.c_str(); }
    const char* get_next_level_name() const override
    {
        return m_journal->next_level.empty() ? nullptr : m_journal->next_level.c_str();
    }
    // Coordinates are written with three decimals, so a move to (1.5, 2) records as "move
    // 1.500,2.000".
    void mouse_move(float x, float y) override { Record("move " + Point(x, y)); }
    void mouse_down(float x, float y, int button, int clicks) override
    {
        Record("down " + Point(x, y) + " " + std::to_string(button) + " " + std::to_string(clicks));
    }
    void mouse_up(float x, float y, int button, int clicks) override
    {
        Record("up " + Point(x, y) + " " + std::to_string(button) + " " + std::to_string(clicks));
    }
    void check_victory() override { Record("check_victory"); }
    bool is_level_finished() const override { return m_journal->finish_levels; }
    void apply_solved_state() override { Record("apply_solved_state"); }
    void shift_clock(float dt) override { Record("shift " + std::to_string(static_cast<int>(dt))); }
    // A null image gets its own entry, so tests can tell whether the screen supplied a target.
    void render_snapshot(Kest::Image* image) override { Record(image != nullptr ? "snapshot" : "snapshot null"); }
    void render_snapshot_overlay(Kest::Image* image) override
    {
        Record(image != nullptr ? "snapshot_overlay" : "snapshot_overlay null");
    }
    // Both images are kept for the field's lifetime. The entry marks the image with A and the
    // overlay with B: both present gives "transition A B", neither gives just "transition".
    void set_transition_images(std::unique_ptr<Kest::Image> image, std::unique_ptr<Kest::Image> overlay) override
    {
        Record(std::string("transition") + (image != nullptr ? " A" : "") + (overlay != nullptr ? " B" : ""));
        m_images[0] = std::move(image);
        m_images[1] = std::move(overlay);
    }
    int get_player_npc_id() const override { return 4; }
    // Any id gets the journal's position and success; the id never changes the result.
    bool get_npc_position(int id, int* x, int* y) const override
    {
        *x = m_journal->npc_x + id * 0;
        *y = m_journal->npc_y;
        return true;
    }
    bool get_npc_angle(int, float* angle) const override
    {
        *angle = m_journal->npc_angle;
        return true;
    }
    // The angle is truncated to int, so (10, 20, 45.9) records as "carry 10,20,45".
    void carry_over_player_npc(int x, int y, float angle) override
    {
        Record("carry " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(static_cast<int>(angle)));
    }
    int get_carried_value() const override { return m_journal->carried; }
    void set_carried_value(int value) override { Record("carried " + std::to_string(value)); }
    void clear_tutorial_pending() override { Record("clear_tutorial_pending"); }
    bool is_tutorial_modal() const override { return m_journal->tutorial_modal; }
    void show_next_dialog() override { Record("show_next_dialog"); }
    void show_tooltip(int index, int x, int y) override
    {
        Record("tooltip " + std::to_string(index) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    // Slot 2 reports a bonus of 12; every other slot reports -1.
    int get_hud_slot_bonus(int slot) const override { return slot == 2 ? 12 : -1; }
    void on_dialog_closed() override { Record("on_dialog_closed"); }
    void update_ambient_sound() override {}

private:
    static std::string Point(float x, float y)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f,%.3f", static_cast<double>(x), static_cast<double>(y));
        return text;
    }
    // Only the text after the last '/' of the level name is kept: "content/level/a.xml" records as
    // "a.xml <what>".
    void Record(const std::string& what) const
    {
        const std::size_t slash = m_name.find_last_of('/');
        m_journal->calls.push_back((slash == std::string::npos ? m_name : m_name.substr(slash + 1)) + " " + what);
    }

    FieldJournal* m_journal;
    std::string m_name;
    // Holds what set_transition_images handed over, so those images live exactly as long as the
    // field.
    std::unique_ptr<Kest::Image> m_images[2];
};

class GameScreenTest : public LogFileTest
{
protected:
    static constexpr const char* kHeroSpline = "content/spline/hero_path.xml";

    void SetUp() override
    {
        LogFileTest::SetUp();
        Platform::UseNullDisplay();
        Platform::SetEventSource(std::make_shared<Platform::ScriptedEventSource>());
        // Every message box answers OK at once, so a message the screen raises never waits for
        // input.
        Platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) -> int
                                       { return Platform::kIdOk; });
        CreateFileSystem(2);
        // The previous flag is saved so TearDown can put it back for the tests that follow.
        mCoding = GetCodingFlag();
        SetCodingFlag(true); // plain files, as the content is
        // These are the folders the content files and the players file below are written into.
        std::filesystem::create_directories("content/level");
        std::filesystem::create_directories("content/spline");
        std::filesystem::create_directories("players");
        set_game_folders("players", "logs");
        TestSupport::WriteFile("content/game_app.xml",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root mProdName=\"Pebbly Test\" "
                               "mRegKey=\"Kelmo Interactive\\Pebbly Test\" mWidth=\"1024\" mHeight=\"768\" "
                               "mFullscreenBits=\"32\" />\n");
        // A straight path through the screen's middle, 800 pixels long: fraction p lands at x 112 + 800 p,
        // y 384.
        TestSupport::WriteFile(kHeroSpline, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                                            "<spline_params type=\"points_array\"/><points>"
                                            "<p x=\"-400\" y=\"0\" z=\"0\"/><p x=\"400\" y=\"0\" z=\"0\"/>"
                                            "</points></spline></spline_editor>\n");
        WriteCommon();
        // A player exists: no first-profile screen takes over the groups.
        WriteOnePlayer();
        // Every level the screen asks for, whatever its name, gets a RecordingField bound to this
        // fixture's journal. The handler ignores the second config handle.
        mFactory.register_default([this](Kest::app* application, config_handle& level, config_handle&, bool skip)
                                  { return std::make_unique<RecordingField>(application, level, skip, &mJournal); });
    }

    void TearDown() override
    {
        // The game leaves the widget manager before it is destroyed, and it is destroyed before
        // the application whose manager held it. In this order no side keeps a pointer to a freed
        // object.
        Detach();
        mGame.reset();
        mApp.reset();
        // Points the game folders back at ./save and ./log.
        set_game_folders("./save", "./log");
        SetCodingFlag(mCoding);
        DestroyFileSystem();
        Platform::SetMessageBoxHandler(nullptr);
        Platform::SetEventSource(nullptr);
        LogFileTest::TearDown();
    }

    static void WriteCommon()
    {
        TestSupport::WriteFile("content/level/common.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
    }
    // The attributes become the root's attributes: WriteLevel("content/level/a.xml", "x=\"1\"")
    // writes <root x="1"/>.
    static void WriteLevel(const std::string& name, const std::string& attributes)
    {
        TestSupport::WriteFile(name, "<?xml version=\"1.0\"?>\n<root " + attributes + "/>\n");
    }
    static void WriteGameSettings(const std::string& attributes)
    {
        TestSupport::WriteFile("content/game.xml", "<?xml version=\"1.0\"?>\n<root " + attributes + "/>\n");
    }
    // Replaces the whole players file, so only the users given here exist afterwards.
    static void WritePlayers(const std::string& users)
    {
        TestSupport::WriteFile("players/user.xml", "<?xml version=\"1.0\"?>\n" + users + "\n");
    }
    // One windowed player, current, with the given levels completed.
    static void WriteOnePlayer(const std::vector<int>& completed = {})
    {
        // For example, completed {0, 2} adds completed_level_0="1" completed_level_2="1" to the
        // user element.
        std::string flags;
        for (const int level : completed)
            flags += " completed_level_" + std::to_string(level) + "=\"1\"";
        WritePlayers("<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" fullscreen=\"0\"" + flags +
                     "/></root>");
    }
    // groups_qty groups without widgets plus the given group elements; 31 and 34 are the message groups.
    static void WriteGui(const std::string& groups = "", int count = 61)
    {
        // The groups string goes inside root unchanged, so it must consist of whole group
        // elements.
        TestSupport::WriteFile("content/gui.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root groups_qty=\"" +
                                                      std::to_string(count) +
                                                      "\" start_group=\"0\" group_fade_speed=\"0.05\" "
                                                      "mb_group_one_button=\"31\" mb_group_two_button=\"34\">" +
                                                      groups + "</root>\n");
    }

    // The application after its first loading step (resources, players), ended under the splash whatever the
    // machine's speed, without a window; groups are the resource groups besides the init group every start has.
    Kest::app& StartApp(const std::string& groups = "")
    {
        // resources.xml is rewritten on each start: StartGroups() comes first, then the caller's
        // groups.
        TestSupport::WriteFile("content/resources.xml",
                               "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + groups + "</root>\n");
        mApp = std::make_unique<Kest::app>(Kest::display_facts{});
        mApp->SetSplashClock(StillSplashClock);
        mApp->Init();
        mApp->LoadResourcesInMainThread();
        // The recording services see the resources only after they are loaded. A game started
        // later reaches them through ForwardingServices.
        mServices.res = mApp->GetResources();
        return *mApp;
    }

    // The game screen from content/game.xml, attached to the widget manager (which builds the gui).
    Kest::game& StartGame(bool attach = true)
    {
        // A test that never called StartApp gets an application with only the default resource
        // groups.
        if (mApp == nullptr)
            StartApp();
        // The game owns the forwarding object, while the recording services stay in the fixture.
        // Tests can therefore still inspect the recording services after the game is gone.
        auto services = std::make_unique<ForwardingServices>(&mServices, mApp.get());
        mGame = std::make_unique<Kest::game>(mApp.get(), "content/game.xml", std::move(services), &mFactory);
        // Set right after construction, so any field built from here on can reach the screen's
        // shake.
        mJournal.screen = mGame.get();
        // Matches the 1024 by 768 screen size that ForwardingServices reports.
        mGame->SetBounds(0, 0, 1024, 768);
        if (attach)
        {
            mApp->GetWidgetManager()->AddChild(mGame.get());
            mAttached = true;
        }
        return *mGame;
    }

    void Detach()
    {
        // The guard lets TearDown call this when nothing was started or the game was already
        // detached; mAttached is cleared either way.
        if (mAttached && mApp != nullptr && mGame != nullptr)
            mApp->GetWidgetManager()->RemoveChild(mGame.get());
        mAttached = false;
    }

    // Makes the group the current one and lets every fade finish.
    void Enter(int group)
    {
        gui* menus = mGame->GetGui();
        // A current group below 0 means there is none, and then no group is passed to
        // activate_group before the new one is shown.
        if (menus->get_current_group() >= 0)
            menus->activate_group(menus->get_current_group(), true);
        menus->show_group(group, true);
        menus->activate_group(group, false);
        // Setting the fade straight to 1 means no update is needed before the group counts as
        // fully faded in.
        menus->set_group_fade(group, 1.0f);
    }

    // The recording services through a pointer the game may own, on the application's clock.
    class ForwardingServices : public gui_services
    {
    public:
        ForwardingServices(RecordingServices* target, Kest::app* application) : m_target(target), m_app(application) {}
        float game_time() override { return m_app->GetGameTime(); }
        std::uint32_t tick_count() override { return m_target->tick_count(); }
        res_manager* resources() override { return m_target->resources(); }
        std::string text(const std::string& key) override { return m_target->text(key); }
        int screen_width() override { return 1024; }
        int screen_height() override { return 768; }
        void set_time_scale(float scale) override { m_target->set_time_scale(scale); }
        void apply_cursor_set() override { m_target->apply_cursor_set(); }
        void apply_profile_settings() override { m_target->apply_profile_settings(); }
        std::unique_ptr<Kest::Image> make_transform_image(int w, int h) override
        {
            return m_target->make_transform_image(w, h);
        }
        const ParticleQ::ParticleSystem* find_particle(const std::string& name) override
        {
            return m_target->find_particle(name);
        }
        ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* p, float x, float y) override
        {
            return m_target->launch_particle(p, x, y);
        }
        bool is_particle_live(const ParticleQ::ParticleSystem* system) override
        {
            return m_target->is_particle_live(system);
        }
        void stop_particle(ParticleQ::ParticleSystem* system, bool clear) override
        {
            m_target->stop_particle(system, clear);
        }
        void play_sound(int id) override { m_target->play_sound(id); }
        void play_music(const std::string& file) override { m_target->play_music(file); }
        int start_ambient(int id) override { return m_target->start_ambient(id); }
        void end_ambient(int handle) override { m_target->end_ambient(handle); }

    private:
        // Not owned: the fixture's mServices outlives every game built in a test.
        RecordingServices* m_target;
        Kest::app* m_app;
    };

    bool mCoding = false;
    bool mAttached = false;
    RecordingServices mServices;
    FieldJournal mJournal;
    field_factory mFactory;
    std::unique_ptr<Kest::app> mApp;
    std::unique_ptr<Kest::game> mGame;
};
