#pragma once
// What the gui needs from the rest of the game, as two small interfaces so that it can be driven without a
// window, a sound device or a game screen.
//
// gui_services is the application's side (clock, resources, texts, cursors, profiles) together with the
// particle manager and the sound driver; driver_gui_services is the program's version of it. gui_game is
// the game screen's side: it listens to every gui widget and does the game work some automatic actions
// ask for. All calls come from the main thread.

#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/widget_listeners.hpp"

#include <cstdint>
#include <memory>
#include <string>

class res_manager;

namespace Kest
{
class app;
class Image;
} // namespace Kest

namespace ParticleQ
{
class ParticleSystem;
}

class gui_services
{
public:
    virtual ~gui_services() = default;

    // The game clock, in update steps of 10 ms.
    [[nodiscard]] virtual float game_time() = 0;
    // The system tick count in milliseconds (wraps).
    [[nodiscard]] virtual std::uint32_t tick_count() = 0;
    // Null while no resource manager exists; the gui then loads no picture or font.
    [[nodiscard]] virtual res_manager* resources() = 0;
    // The text registry's text for the key; the registry's fallback for an unknown key.
    [[nodiscard]] virtual std::string text(const std::string& key) = 0;
    [[nodiscard]] virtual int screen_width() = 0;
    [[nodiscard]] virtual int screen_height() = 0;
    virtual void set_time_scale(float scale) = 0;
    virtual void apply_cursor_set() = 0;
    // After the description was read: the current player's full-screen setting follows the window mode,
    // then the current player's settings take effect.
    virtual void apply_profile_settings() = 0;
    // The off-screen picture a rotating or growing button draws itself into first; null when none can be made.
    [[nodiscard]] virtual std::unique_ptr<Kest::Image> make_transform_image(int width, int height) = 0;

    // A loaded particle system by file name; null when none is loaded.
    [[nodiscard]] virtual const ParticleQ::ParticleSystem* find_particle(const std::string& name) = 0;
    // A started copy of the prototype; null for a null prototype or while launches are blocked.
    virtual ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x,
                                                       float y) = 0;
    // The system is still run by the particle manager (null is not).
    [[nodiscard]] virtual bool is_particle_live(const ParticleQ::ParticleSystem* system) = 0;
    virtual void stop_particle(ParticleQ::ParticleSystem* system, bool clear) = 0;

    // A one-shot effect by sound id.
    virtual void play_sound(int id) = 0;
    // Switches the music to the file; an empty name is handed over too.
    virtual void play_music(const std::string& file) = 0;
    // Starts the looped sound and brings it in (program 205); the playing copy's handle, -1 when none.
    virtual int start_ambient(int id) = 0;
    // Ends and releases the playing copy (program 204).
    virtual void end_ambient(int handle) = 0;
};

class gui_game : public Kest::ButtonListener,
                 public Kest::EditListener,
                 public Kest::CheckboxListener,
                 public Kest::SliderListener,
                 public Kest::ListListener
{
public:
    // Loads the level the current player plays next. False when it can't be played: the game screen has
    // said why and gone back to its main menu, and the groups are left as it put them.
    virtual bool LoadCurrentPlayerLevel() = 0;
    // Deletes the play field, if any.
    virtual void DestroyField() = 0;
    // While the game screen is paused it draws nothing and the gui's animation asks for no redraw.
    [[nodiscard]] virtual bool IsDrawingPaused() const { return false; }
};

// The program's services: the application's clock, resources, texts and profiles, the particle driver's
// manager and the sound driver.
class driver_gui_services : public gui_services
{
public:
    explicit driver_gui_services(Kest::app* application) : m_app(application) {}

    [[nodiscard]] float game_time() override;
    [[nodiscard]] std::uint32_t tick_count() override;
    [[nodiscard]] res_manager* resources() override;
    [[nodiscard]] std::string text(const std::string& key) override;
    [[nodiscard]] int screen_width() override;
    [[nodiscard]] int screen_height() override;
    void set_time_scale(float scale) override;
    void apply_cursor_set() override;
    void apply_profile_settings() override;
    [[nodiscard]] std::unique_ptr<Kest::Image> make_transform_image(int width, int height) override;
    [[nodiscard]] const ParticleQ::ParticleSystem* find_particle(const std::string& name) override;
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y) override;
    [[nodiscard]] bool is_particle_live(const ParticleQ::ParticleSystem* system) override;
    void stop_particle(ParticleQ::ParticleSystem* system, bool clear) override;
    void play_sound(int id) override;
    void play_music(const std::string& file) override;
    int start_ambient(int id) override;
    void end_ambient(int handle) override;

private:
    Kest::app* m_app; // not owned; outlives the gui
};
