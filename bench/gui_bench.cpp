// The gui's share of a frame on the memory path at 1024x768: a main menu of 60 widgets (30 buttons with a
// three-cel face and a label each, 30 labels with a picture, sliding, pulsing and glowing) over an opaque
// full-screen backdrop that is redrawn every frame, as the game screen is. One frame is the widget tree's
// update pass, its cycle pass (the gui's animation of every widget of every group) and the redraw.
// Budget: 2 ms a frame on one core.
//
// The switch benchmark moves between the menu and a second 60-widget group every 20 frames and counts the
// picture loads: a group's pictures load when it is shown and go when it has faded out, so the count per
// switch is the shown group's pictures, and a frame without a switch loads nothing.

#include "engine/file_system.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"
#include "game/shell/res_manager.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace
{

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kButtons = 30; // and as many labels: 60 widgets a group
constexpr int kFramesPerSwitch = 20;

// Counts the pictures it loads; fonts are not used (widgets fall back to the system font).
class BenchHost : public res_host, public Kest::FontHost
{
public:
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name, bool look_for_companion) override
    {
        ++loads;
        return Kest::LoadDDImageFile(nullptr, name, false, look_for_companion);
    }
    std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override
    {
        return ImageLib::LoadImage(name, false);
    }
    void report_fatal_error(const std::string& /*text*/) override {}
    void ReportFatalError(const std::string& /*text*/) override {}
    Kest::FontHost* font_host() override { return this; }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string&, const std::string&, bool*) override { return {}; }

    long long loads = 0;
};

// A clock the benchmark advances by hand; no particles, no sound.
class BenchServices : public gui_services
{
public:
    float game_time() override { return now; }
    std::uint32_t tick_count() override { return static_cast<std::uint32_t>(now * 10.0f); }
    res_manager* resources() override { return res; }
    std::string text(const std::string& key) override { return key; }
    int screen_width() override { return kScreenWidth; }
    int screen_height() override { return kScreenHeight; }
    void set_time_scale(float /*scale*/) override {}
    void apply_cursor_set() override {}
    void apply_profile_settings() override {}
    std::unique_ptr<Kest::Image> make_transform_image(int /*width*/, int /*height*/) override { return nullptr; }
    const ParticleQ::ParticleSystem* find_particle(const std::string& /*name*/) override { return nullptr; }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem*, float, float) override
    {
        return nullptr;
    }
    bool is_particle_live(const ParticleQ::ParticleSystem* /*system*/) override { return false; }
    void stop_particle(ParticleQ::ParticleSystem* /*system*/, bool /*clear*/) override {}
    void play_sound(int /*id*/) override {}
    void play_music(const std::string& /*file*/) override {}
    int start_ambient(int /*id*/) override { return -1; }
    void end_ambient(int /*handle*/) override {}

    float now = 60000.0f;
    res_manager* res = nullptr;
};

class NoGame : public gui_game
{
public:
    bool LoadCurrentPlayerLevel() override { return true; }
    void DestroyField() override {}
};

// The opaque full-screen widget under the gui; it marks itself every update, as the game screen does.
class Backdrop : public Kest::Widget
{
public:
    void Update() override
    {
        Widget::Update();
        Invalidate();
    }
    void Draw(Kest::Graphics* g) override
    {
        g->SetColor(Kest::Color(20, 30, 40));
        g->FillRect(0, 0, width, height);
    }
};

std::string Widgets(int group)
{
    std::string text;
    for (int i = 0; i < kButtons; ++i)
    {
        const int x = 40 + (i % 5) * 190;
        const int y = 60 + (i / 5) * 110;
        const std::string id = std::to_string(group * 1000 + i);
        text += "<widget_" + std::to_string(2 * i) + " type=\"1\" id=\"" + id + "\" text=\"Button " + id + "\" x=\"" +
                std::to_string(x) + "\" y=\"" + std::to_string(y) +
                "\" img_0=\"face\" img_2=\"face\" overbright=\"1\" sx=\"-300\" shift_delay=\"" + std::to_string(i) +
                "\" shift_time=\"40\"/>";
        text += "<widget_" + std::to_string(2 * i + 1) + " type=\"7\" id=\"" + std::to_string(group * 1000 + 500 + i) +
                "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + 50) +
                "\" w=\"160\" h=\"40\" img_0=\"panel" + std::to_string(group) +
                "\" sin_alpha=\"1\" sin_alpha_speed=\"0.01\" scale_in_w=\"40\" scale_in_time=\"30\"/>";
    }
    return text;
}

class GuiBench
{
public:
    GuiBench()
    {
        mFolder =
            std::filesystem::temp_directory_path() / ("pebbly-gui-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(mFolder);
        std::filesystem::current_path(mFolder);
        WritePicture("face.png", 480, 40, 0xFF4060A0);
        WritePicture("panel0.png", 160, 40, 0xC0202020);
        WritePicture("panel1.png", 160, 40, 0xC0402020);
        std::ofstream("resources.xml") << "<?xml version=\"1.0\"?>\n<root><menu resource_qty=\"3\">"
                                          "<r0 name=\"face\" type=\"1\" cols=\"3\"/><r1 name=\"panel0\" type=\"1\"/>"
                                          "<r2 name=\"panel1\" type=\"1\"/></menu></root>\n";
        std::ofstream("gui.xml") << "<?xml version=\"1.0\"?>\n<root group_fade_speed=\"0.1\" groups_qty=\"2\" "
                                    "start_group=\"0\" overbright_sin_alpha_speed=\"0.004\" "
                                    "overbright_max_alpha=\"0.4\" overbright_delay=\"50\">"
                                 << "<group_0 widgets_qty=\"" << 2 * kButtons << "\">" << Widgets(0) << "</group_0>"
                                 << "<group_1 widgets_qty=\"" << 2 * kButtons << "\">" << Widgets(1) << "</group_1>"
                                 << "</root>\n";
        CreateFileSystem(1);
        mResources = std::make_unique<res_manager>(&mHost, "resources.xml");
        mResources->register_on_demand("root/menu");
        mServices.res = mResources.get();

        mScreen.Create(kScreenWidth, kScreenHeight);
        mManager.SetScaling(Kest::Rect(0, 0, kScreenWidth, kScreenHeight),
                            Kest::Rect(0, 0, kScreenWidth, kScreenHeight));
        mManager.screen_image = &mScreen;
        mBackdrop.SetBounds(0, 0, kScreenWidth, kScreenHeight);
        mManager.AddChild(&mBackdrop);
        mManager.AddChild(&mGui);
        mManager.DrawDirtyWidgets();
    }
    ~GuiBench()
    {
        mManager.RemoveChild(&mGui);
        mManager.RemoveAllChildren(false, false);
        mResources.reset();
        DestroyFileSystem();
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    void Frame()
    {
        mServices.now += 1.0f;
        mManager.UpdateFrame();
        mManager.UpdateCycle(1.0f);
        benchmark::DoNotOptimize(mManager.DrawDirtyWidgets());
    }
    void Switch()
    {
        const int from = mGui.get_current_group();
        const int to = 1 - from;
        mGui.show_group(from, false);
        mGui.activate_group(from, true);
        mGui.show_group(to, true);
        mGui.activate_group(to, false);
    }
    [[nodiscard]] long long Loads() const { return mHost.loads; }

private:
    static void WritePicture(const char* name, int w, int h, std::uint32_t color)
    {
        auto image = ImageLib::Image::Create(w, h);
        for (int i = 0; i < w * h; ++i)
            image->GetBits()[i] = color;
        ImageLib::WritePNG(name, *image);
    }

    std::filesystem::path mFolder;
    BenchHost mHost;
    std::unique_ptr<res_manager> mResources;
    BenchServices mServices;
    NoGame mGame;
    Kest::MemoryImage mScreen{nullptr};
    Kest::WidgetManager mManager{nullptr};
    Backdrop mBackdrop;
    gui mGui{&mServices, &mGame, "gui.xml"};
};

void BM_GuiMenuFrame(benchmark::State& state)
{
    GuiBench bench;
    for (int i = 0; i < 200; ++i) // past the slide-in, as a menu stands most of the time
        bench.Frame();
    const long long loads = bench.Loads();
    for (auto _ : state)
        bench.Frame();
    state.counters["image_loads"] = static_cast<double>(bench.Loads() - loads);
}
BENCHMARK(BM_GuiMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_GuiGroupSwitch(benchmark::State& state)
{
    GuiBench bench;
    const long long loads = bench.Loads();
    long long frames = 0;
    long long switches = 0;
    for (auto _ : state)
    {
        if (frames++ % kFramesPerSwitch == 0)
        {
            bench.Switch();
            ++switches;
        }
        bench.Frame();
    }
    state.counters["image_loads_per_switch"] =
        static_cast<double>(bench.Loads() - loads) / static_cast<double>(std::max(switches, 1LL));
}
BENCHMARK(BM_GuiGroupSwitch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
