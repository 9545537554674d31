// A gui description ("content/gui.xml") as the menus read it, into a gui with no window, no pictures
// and no fonts, then a few updates over its first seconds, so that every time and factor the file gave
// is used by the animations as well.

#include "framework/widgets/widget.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <memory>
#include <string>

namespace
{

// A clock set by the target; nothing else exists: no resources, no particle systems, no sounds.
class BareServices final : public gui_services
{
public:
    float game_time() override { return now; }
    std::uint32_t tick_count() override { return static_cast<std::uint32_t>(now); }
    res_manager* resources() override { return nullptr; }
    std::string text(const std::string& key) override { return key; }
    int screen_width() override { return 1024; }
    int screen_height() override { return 768; }
    void set_time_scale(float) override {}
    void apply_cursor_set() override {}
    void apply_profile_settings() override {}
    std::unique_ptr<Kest::Image> make_transform_image(int, int) override { return nullptr; }
    const ParticleQ::ParticleSystem* find_particle(const std::string&) override { return nullptr; }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem*, float, float) override
    {
        return nullptr;
    }
    bool is_particle_live(const ParticleQ::ParticleSystem*) override { return false; }
    void stop_particle(ParticleQ::ParticleSystem*, bool) override {}
    void play_sound(int) override {}
    void play_music(const std::string&) override {}
    int start_ambient(int id) override { return id < 0 ? -1 : id; }
    void end_ambient(int) override {}

    float now = 1000.0f;
};

class BareGame final : public gui_game
{
public:
    bool LoadCurrentPlayerLevel() override { return true; }
    void DestroyField() override {}
    void OnButtonClicked(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseContentFiles();
    const std::string path = Fuzz::WriteScratchFile("gui.xml", data, size);
    BareServices services;
    BareGame game;
    Kest::Widget root;
    {
        gui menus(&services, &game, path);
        menus.load(&root, path.c_str());
        for (int step = 0; step < 8; ++step)
        {
            services.now += 250.0f;
            menus.UpdateF(1.0f);
        }
    }
    return 0;
}
