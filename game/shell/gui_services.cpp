/*
 * Implements the gui's services for the running program by forwarding each call to the application
 * object, the global particle manager or the sound manager. The application pointer is used
 * without a check, so it must be set and live for every call. The particle and sound managers are
 * looked up again on each call, and where one is fetched and is null the call does nothing or
 * returns null, false or -1. Ambient sounds take two steps: start_ambient plays a looped copy and
 * attaches the bring-in program, and end_ambient later attaches the ending program to the handle
 * it returned.
 */
#include "game/shell/gui_services.hpp"

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "engine/text_registry.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "game/shell/app.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <chrono>

namespace
{

// Sound programs that bring a looped ambient sound in, and end and release it.
constexpr int ambient_in_program = 205;
constexpr int ambient_out_program = 204;
constexpr int program_kind_sound = 5;
constexpr int play_mode_ambient = 3;

} // namespace

float driver_gui_services::game_time()
{
    return m_app->GetGameTime();
}

std::uint32_t driver_gui_services::tick_count()
{
    // The steady clock's epoch is unspecified, so only the difference between two counts means
    // anything; truncated to 32 bits, the count wraps about every 49.7 days.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

res_manager* driver_gui_services::resources()
{
    return m_app->GetResources();
}

std::string driver_gui_services::text(const std::string& key)
{
    const TextRegistry* texts = m_app->GetTextRegistry();
    // Without a text registry every key yields an empty string.
    return texts != nullptr ? texts->GetText(key) : "";
}

int driver_gui_services::screen_width()
{
    return m_app->GetLogicalWidth();
}

int driver_gui_services::screen_height()
{
    return m_app->GetLogicalHeight();
}

void driver_gui_services::set_time_scale(float scale)
{
    m_app->SetTimeScale(scale);
}

void driver_gui_services::apply_cursor_set()
{
    m_app->ApplyCursorSet();
}

void driver_gui_services::apply_profile_settings()
{
    profile_manager* profiles = m_app->GetProfiles();
    if (profiles == nullptr)
        return;
    // When no player exists at the current index the full-screen flag is left alone, but the
    // current settings are still applied.
    if (auto* player = profiles->get_player(profiles->get_current_index()))
        player->value.fullscreen = !m_app->is_windowed();
    profiles->apply_current_settings();
}

std::unique_ptr<Kest::Image> driver_gui_services::make_transform_image(int width, int height)
{
    auto image = std::make_unique<Kest::DDImage>();
    image->Create(width, height);
    // The rotated or scaled button is drawn from it with its alpha: a 565 texture would lose that.
    image->SetTextureFlags(image->GetTextureFlags() | Kest::kTextureFlagNo565);
    return image;
}

const ParticleQ::ParticleSystem* driver_gui_services::find_particle(const std::string& name)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    // An empty name gets null without the manager being asked.
    return particles != nullptr && !name.empty() ? particles->FindSystem(name.c_str()) : nullptr;
}

ParticleQ::ParticleSystem* driver_gui_services::launch_particle(const ParticleQ::ParticleSystem* prototype, float x,
                                                                float y)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    // The copy starts at the given point with a third coordinate of 0.
    return particles != nullptr && prototype != nullptr ? particles->LaunchSystem(prototype, x, y, 0.0f) : nullptr;
}

bool driver_gui_services::is_particle_live(const ParticleQ::ParticleSystem* system)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    return particles != nullptr && system != nullptr && particles->HasSystem(system);
}

void driver_gui_services::stop_particle(ParticleQ::ParticleSystem* system, bool clear)
{
    // Only null is filtered out, so a system the manager has already ended is not caught here;
    // callers check is_particle_live first when that can happen.
    if (system != nullptr)
        system->Stop(clear);
}

void driver_gui_services::play_sound(int id)
{
    PlaySoundById(id, false);
}

void driver_gui_services::play_music(const std::string& file)
{
    PlayMusicFile(file);
}

int driver_gui_services::start_ambient(int id)
{
    SoundQ::SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr)
        return -1;
    const int handle = sounds->Play(id, true, true, play_mode_ambient);
    // The bring-in program is attached to whatever handle Play returned, with no check of that
    // handle first.
    sounds->AttachProgram(ambient_in_program, handle, program_kind_sound);
    return handle;
}

void driver_gui_services::end_ambient(int handle)
{
    if (SoundQ::SoundManager* sounds = GetSoundManager())
        sounds->AttachProgram(ambient_out_program, handle, program_kind_sound);
}
