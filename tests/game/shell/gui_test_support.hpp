#pragma once
// Fixture for the gui's tests: fake services (a clock set by hand, a real resource manager over pictures
// in the test folder, recording particles and sounds), a recording game screen, a plain container for the
// built widgets, and writers for gui.xml and resources.xml fixtures.

#include "engine/file_system.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"
#include "tests/game/shell/shell_test_host.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class RecordingServices : public gui_services
{
public:
    float game_time() override { return now; }
    std::uint32_t tick_count() override { return ticks; }
    res_manager* resources() override { return res; }
    std::string text(const std::string& key) override
    {
        const auto found = texts.find(key);
        return found != texts.end() ? found->second : "";
    }
    int screen_width() override { return 1024; }
    int screen_height() override { return 768; }
    void set_time_scale(float scale) override { calls.push_back("time_scale " + std::to_string(scale)); }
    void apply_cursor_set() override { ++cursor_sets; }
    void apply_profile_settings() override { calls.push_back("profiles"); }
    std::unique_ptr<Kest::Image> make_transform_image(int width, int height) override
    {
        calls.push_back("transform " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    // Known names map to slots of a byte array; the gui never looks inside a system.
    const ParticleQ::ParticleSystem* find_particle(const std::string& name) override
    {
        const auto found = particles.find(name);
        return found != particles.end() ? System(found->second) : nullptr;
    }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y) override
    {
        if (prototype == nullptr)
            return nullptr;
        ++launches;
        calls.push_back("launch " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
        ParticleQ::ParticleSystem* system = System(100 + launches % 100);
        live.insert(system);
        return system;
    }
    bool is_particle_live(const ParticleQ::ParticleSystem* system) override { return live.count(system) != 0; }
    void stop_particle(ParticleQ::ParticleSystem* system, bool clear) override
    {
        ++stops;
        calls.push_back(clear ? "stop clear" : "stop");
        live.erase(system);
    }
    void play_sound(int id) override { calls.push_back("sound " + std::to_string(id)); }
    void play_music(const std::string& file) override { calls.push_back("music " + file); }
    int start_ambient(int id) override
    {
        calls.push_back("ambient in " + std::to_string(id));
        return id < 0 ? -1 : 1000 + id;
    }
    void end_ambient(int handle) override { calls.push_back("ambient out " + std::to_string(handle)); }

    ParticleQ::ParticleSystem* System(int slot) { return reinterpret_cast<ParticleQ::ParticleSystem*>(&bytes[slot]); }
    int Count(const std::string& call) const
    {
        int count = 0;
        for (const std::string& c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    float now = 60000.0f;
    std::uint32_t ticks = 0;
    res_manager* res = nullptr;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> particles; // loaded system names and their slots (below 100)
    std::set<const ParticleQ::ParticleSystem*> live;
    std::vector<std::string> calls;
    int launches = 0;
    int stops = 0;
    int cursor_sets = 0;
    std::array<char, 256> bytes{};
};

class RecordingGame : public gui_game
{
public:
    bool LoadCurrentPlayerLevel() override
    {
        ++level_loads;
        return level_playable;
    }
    void DestroyField() override { ++field_destroys; }
    void OnButtonClicked(int id) override { clicks.push_back(id); }
    bool IsDrawingPaused() const override { return paused; }
    std::vector<int> clicks;
    bool paused = false;
    int level_loads = 0;
    bool level_playable = true; // false: as a game screen that said why and went back to its menu
    int field_destroys = 0;
};

class GuiTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        CreateFileSystem(1);
    }
    void TearDown() override
    {
        mGui.reset();
        mResources.reset();
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    // Pictures and one (unloadable, hence empty) font, registered on demand so that each loads on its first
    // reference and is freed with its last.
    void MakeResources()
    {
        WritePng("gui/btn.png", 300, 50, 0xFF808080);
        WritePng("gui/over.png", 300, 50, 0xFF909090);
        WritePng("gui/box64.png", 64, 32, 0xFF00FF00);
        WritePng("gui/box65.png", 65, 32, 0xFF00FF00);
        WritePng("gui/track.png", 90, 10, 0xFF0000FF);
        WritePng("gui/thumb.png", 10, 16, 0xFFFF0000);
        WritePng("gui/panel.png", 40, 20, 0xFF202020);
        WritePng("gui/callout.png", 8, 8, 0xFF202020);
        WritePng("gui/off.png", 300, 50, 0xFF404040);
        const char* entries[] = {
            "<r0 name=\"gui/btn.png\" type=\"1\" cols=\"3\"/>", "<r1 name=\"gui/over.png\" type=\"1\" cols=\"3\"/>",
            "<r2 name=\"gui/box64.png\" type=\"1\"/>",          "<r3 name=\"gui/box65.png\" type=\"1\"/>",
            "<r4 name=\"gui/track.png\" type=\"1\"/>",          "<r5 name=\"gui/thumb.png\" type=\"1\"/>",
            "<r6 name=\"gui/panel.png\" type=\"1\"/>",          "<r7 name=\"gui/callout.png\" type=\"1\"/>",
            "<r8 name=\"fonts/none.txt\" type=\"2\"/>",         "<r9 name=\"gui/off.png\" type=\"1\" cols=\"3\"/>"};
        std::string group = "<od resource_qty=\"10\">";
        for (const char* entry : entries)
            group += entry;
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root>" + group + "</od></root>\n");
        mResources = std::make_unique<res_manager>(&mHost, "resources.xml");
        mResources->register_on_demand("root/od");
        mServices.res = mResources.get();
    }

    // A gui.xml with the root attributes and the groups' text.
    static std::string Xml(const std::string& root, const std::string& groups)
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root " + root + ">" + groups + "</root>\n";
    }
    static std::string Group(int n, const std::string& attributes, const std::vector<std::string>& widgets)
    {
        std::string text = "<group_" + std::to_string(n) + " " + attributes + " widgets_qty=\"" +
                           std::to_string(widgets.size()) + "\">";
        for (std::size_t i = 0; i < widgets.size(); ++i)
            text += "<widget_" + std::to_string(i) + " " + widgets[i] + "/>";
        return text + "</group_" + std::to_string(n) + ">";
    }

    gui& Load(const std::string& xml)
    {
        TestSupport::WriteFile("gui.xml", xml);
        return LoadFile("gui.xml");
    }
    gui& LoadFile(const char* path)
    {
        mGui = std::make_unique<gui>(&mServices, &mGame, path);
        mGui->load(&mRoot, path);
        return *mGui;
    }

    // Moves the clock to elapsed units after the group's activation and runs one update of amount.
    void UpdateAt(int group, float elapsed, float amount = 0.0f)
    {
        mServices.now = mGui->get_group(group)->activation_time + elapsed;
        mGui->UpdateF(amount);
    }

    // Entries of the resource manager with a loaded object (the on-demand ones are freed at their last release).
    int LoadedImages() const { return mResources->loaded().count; }

    FakeHost mHost;
    std::unique_ptr<res_manager> mResources;
    RecordingServices mServices;
    RecordingGame mGame;
    Kest::Widget mRoot;
    std::unique_ptr<gui> mGui;
};
