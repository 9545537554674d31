// Loading the shipped jump-out messages: the file, its font and masks, and every message rendered through
// the text effects (halo, outline glow, colour or tiled mask). It runs while the game screen attaches, in
// front of the first menu frame. Budget: 200 ms for the shipped file's 19 messages.

#include "bench/bench_res_host.hpp"
#include "engine/file_system.hpp"
#include "engine/text_registry.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "game/field/field_host.hpp"
#include "game/field/jumpout_msg_manager.hpp"
#include "game/shell/res_manager.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

// Pictures from the disk, and font atlases decoded once as memory images.
class BenchResources : public BenchResHost
{
public:
    // Images are cached per file name. The first request decodes the file and copies its pixels
    // into a MemoryImage, and later requests return that same image. If decoding fails, an empty
    // image is still stored and returned, and decoding is not tried again. isNew is set to false
    // whenever it is given, and the second argument is ignored.
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& file, const std::string&, bool* isNew) override
    {
        // operator[] inserts an empty pointer the first time a name is seen, which is what the
        // null test below detects.
        auto& image = atlases[file];
        if (!image)
        {
            const auto decoded = ImageLib::LoadImage(file, false);
            image = std::make_unique<Kest::MemoryImage>(nullptr);
            if (decoded)
                image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), true);
        }
        if (isNew != nullptr)
            *isNew = false;
        // The handle holds a raw pointer, and the map keeps ownership, so the handle stays valid
        // while this object lives.
        Kest::SharedImageHandle handle;
        handle = image.get();
        return handle;
    }

    // The map owns every decoded atlas, keyed by the path it was requested with.
    std::map<std::string, std::unique_ptr<Kest::MemoryImage>> atlases;
};

// The shipped texts and resources; no screen, sound or particles.
class BenchFieldHost : public field_host
{
public:
    // The clock is fixed at zero, so every load sees the same time.
    float now() override { return 0.0f; }
    // This is null until the benchmark sets res.
    res_manager* resources() override { return res; }
    // Keys resolve through the registry loaded from content/text.xml.
    std::string text(const std::string& key) override { return texts.GetText(key); }
    int screen_width() override { return 1024; }
    int screen_height() override { return 768; }
    // With no game screen, no gui, no sound and no particles, the members below answer with
    // no-ops, −1, null or false.
    bool has_game_screen() override { return false; }
    bool has_gui() override { return false; }
    int current_group() override { return -1; }
    void show_group(int, bool) override {}
    float group_fade(int) override { return 0.0f; }
    void set_group_fade(int, float) override {}
    void set_label_text(int, const std::string&) override {}
    void start_shake(float) override {}
    int shake_dx() override { return 0; }
    int shake_dy() override { return 0; }
    void clear_jumpout_messages() override {}
    int level_count() override { return 0; }
    const char* level_file(int) override { return nullptr; }
    bool current_player_score(int&) override { return false; }
    int play_sound(int, bool) override { return -1; }
    void stop_sound(int) override {}
    int play_ambient(int) override { return -1; }
    void attach_sound_program(int, int) override {}
    void detach_sound_program(int, int) override {}
    void load_music_playlist(const std::string&) override {}
    ParticleQ::ParticleSystem* find_particle_system(const std::string&) override { return nullptr; }
    ParticleQ::ParticleCollection* find_particle_collection(const std::string&) override { return nullptr; }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem*, float, float,
                                               ParticleQ::ParticleSystem**) override
    {
        return nullptr;
    }
    bool is_particle_live(const ParticleQ::ParticleSystem*) override { return false; }
    void stop_particle(ParticleQ::ParticleSystem*) override {}
    void move_particle(ParticleQ::ParticleSystem*, float, float) override {}
    void launch_collection(ParticleQ::ParticleCollection*, float, float) override {}
    void block_sounds(bool) override {}
    void set_now(float) override {}
    bool cheats_active() override { return false; }
    void show_jumpout_message(int, bool) override {}

    // res is not owned; it points at the benchmark's res_manager.
    res_manager* res = nullptr;
    TextRegistry texts;
};

void BM_LoadShippedJumpouts(benchmark::State& state)
{
    // Relative paths such as content/jumpout.xml resolve against the program folder that holds the
    // shipped files.
    std::filesystem::current_path(PW_PROGRAM_FOLDER);
    CreateFileSystem(1);
    BenchResources files;
    // resources is declared after files, so it is destroyed first and the atlases outlive it.
    res_manager resources(&files, "content/resources.xml");
    // Only what the messages ask for loads: the font and the masks.
    resources.register_on_demand("root/game");
    BenchFieldHost host;
    host.res = &resources;
    // The texts load once, outside the timed loop.
    host.texts.Load("content/text.xml");
    int messages = 0;
    for (auto _ : state)
    {
        // A fresh manager is built and loaded in each iteration. The atlases stay cached in files,
        // so only the first iteration pays for decoding the font and masks.
        jumpout_msg_manager manager(nullptr, "content/jumpout.xml", &host);
        manager.load();
        // The count from the last iteration is the one checked and reported.
        messages = manager.get_message_count();
        benchmark::DoNotOptimize(messages);
    }
    // This check runs after timing, so a short file still produces timings but the run is marked
    // as an error.
    if (messages < 19)
        state.SkipWithError("the shipped jump-out file gave fewer than 19 messages");
    state.counters["messages"] = messages;
    DestroyFileSystem();
}
// The run is a fixed five iterations, and the first one includes atlas decoding.
BENCHMARK(BM_LoadShippedJumpouts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
