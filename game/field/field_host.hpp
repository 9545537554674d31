#pragma once
// Everything a play field reaches outside itself, gathered in one interface so that a field can be built and
// driven without a window, a sound device or a game screen: the clock, resources and texts, the game screen's
// gui, shake, overlay and jump-out messages, the players, the sound library and the particle manager.
//
// app_field_host is the program's version over the application object; tests hand the field a recording
// host instead. Every operation tolerates a missing service (no game screen, no gui, no sound manager, no
// particle manager) and then does nothing or answers the stated default. Main thread only.

#include "game/shell/gui_services.hpp"
#include "game/shell/res_manager.hpp"

#include <memory>
#include <string>

class gui;
class res_manager;

namespace Kest
{
class DDImage;
class app;
class game;
} // namespace Kest

namespace ParticleQ
{
class ParticleCollection;
class ParticleSystem;
} // namespace ParticleQ

class field_host
{
public:
    virtual ~field_host() = default;

    // The game clock, in update steps of 10 ms.
    [[nodiscard]] virtual float now() = 0;
    // Sets the game clock; a field that simulates time ahead restores it afterwards.
    virtual void set_now(float time) = 0;
    // The player typed the cheat word: developer edits of the board are allowed.
    [[nodiscard]] virtual bool cheats_active() = 0;
    // Null while no resource manager exists.
    [[nodiscard]] virtual res_manager* resources() = 0;
    // The registry's text for the key; empty when the registry has none.
    [[nodiscard]] virtual std::string text(const std::string& key) = 0;
    // The logical screen, pixels.
    [[nodiscard]] virtual int screen_width() = 0;
    [[nodiscard]] virtual int screen_height() = 0;

    // The game screen and its gui.
    [[nodiscard]] virtual bool has_game_screen() = 0;
    [[nodiscard]] virtual bool has_gui() = 0;
    // -1 without a gui or while no group is current.
    [[nodiscard]] virtual int current_group() = 0;
    virtual void show_group(int group, bool show) = 0;
    // 0..1; 0 without a gui, so that nothing fades away for lack of one.
    [[nodiscard]] virtual float group_fade(int group) = 0;
    virtual void set_group_fade(int group, float fade) = 0;
    virtual void set_label_text(int id, const std::string& text) = 0;
    // Starts the screen shake at that time unless it is shaking already.
    virtual void start_shake(float time) = 0;
    // The shake's current offsets, pixels; 0 without a game screen.
    [[nodiscard]] virtual int shake_dx() = 0;
    [[nodiscard]] virtual int shake_dy() = 0;
    virtual void clear_jumpout_messages() = 0;
    // Shows jump-out message index over the field (replace: the shown ones go first).
    virtual void show_jumpout_message(int index, bool replace) = 0;
    // The map overlay's list of level files; 0 and null without an overlay.
    [[nodiscard]] virtual int level_count() = 0;
    [[nodiscard]] virtual const char* level_file(int index) = 0;

    // The current player's total score; false (score untouched) without a current player.
    virtual bool current_player_score(int& score) = 0;

    // Sounds. play_sound: a one-shot copy, or the sound itself looped; the playing instance, -1 when none.
    virtual int play_sound(int id, bool loop) = 0;
    virtual void stop_sound(int instance) = 0;
    // A new looped copy (play mode 3) brought in by program 205; the instance, -1 when none.
    virtual int play_ambient(int id) = 0;
    // Sound programs attached to or detached from one playing instance.
    virtual void attach_sound_program(int program, int instance) = 0;
    virtual void detach_sound_program(int program, int instance) = 0;
    virtual void load_music_playlist(const std::string& file) = 0;

    // Particles. Prototypes and collections by file name; null when none is loaded.
    [[nodiscard]] virtual ParticleQ::ParticleSystem* find_particle_system(const std::string& name) = 0;
    [[nodiscard]] virtual ParticleQ::ParticleCollection* find_particle_collection(const std::string& name) = 0;
    // A started copy of the prototype at (x, y, 0) bound to handle (which the particle manager clears when it
    // deletes the copy); null, handle untouched, for a null prototype or while launches are blocked.
    virtual ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y,
                                                       ParticleQ::ParticleSystem** handle) = 0;
    // The system is still run by the particle manager (null is not).
    [[nodiscard]] virtual bool is_particle_live(const ParticleQ::ParticleSystem* system) = 0;
    // Stops the system, its live particles dying out, and unbinds its handle.
    virtual void stop_particle(ParticleQ::ParticleSystem* system) = 0;
    // Moves the system to (x, y, 0), its live particles along.
    virtual void move_particle(ParticleQ::ParticleSystem* system, float x, float y) = 0;
    // Moves only the system's source to (x, y, 0): its live particles stay where they are, as a trail's do.
    // Hosts without particles do nothing.
    virtual void move_particle_source(ParticleQ::ParticleSystem* /*system*/, float /*x*/, float /*y*/) {}
    virtual void launch_collection(ParticleQ::ParticleCollection* collection, float x, float y) = 0;
    // The bonus effects' own particles. A new collection of the manager's, lent the prototype collection's
    // systems and launched at (x, y, 0); the caller owns it and gives it back with delete_collection. Null
    // without a manager; a null prototype gives an empty collection that shows nothing.
    [[nodiscard]] virtual ParticleQ::ParticleCollection*
    launch_collection_copy(ParticleQ::ParticleCollection* /*prototype*/, float /*x*/, float /*y*/)
    {
        return nullptr;
    }
    // Stops the collection's copies, which die out by themselves, and deletes it; null is ignored.
    virtual void delete_collection(ParticleQ::ParticleCollection* /*collection*/) {}
    // A program parameter of the system (for the copies launched from it next), as text; nothing for a bad
    // index or a null system.
    virtual void set_system_parameter(ParticleQ::ParticleSystem* /*system*/, int /*program*/, int /*parameter*/,
                                      const std::string& /*text*/)
    {
    }

    // What the chain field needs beyond the rest; the defaults answer as a host without the service would.
    // Whether the machine draws the costly effects (water, butterflies).
    [[nodiscard]] virtual bool rich_graphics() { return true; }
    // The current player's charge (0..1) of the bonus kind; false, charge untouched, without a current player.
    virtual bool current_player_bonus_charge(int /*bonus*/, float& /*charge*/) { return false; }
    // Stores the current player's charge of the bonus kind; false without a current player or for a kind the
    // profile has no charge for.
    virtual bool set_current_player_bonus_charge(int /*bonus*/, float /*charge*/) { return false; }
    // The current player's difficulty factor; false, difficulty untouched, without a current player.
    virtual bool current_player_difficulty(float& /*difficulty*/) { return false; }
    // The picture becomes the pointer until restore_cursors (an armed bonus); null changes nothing.
    virtual void show_pointer_picture(res_handle /*picture*/) {}
    [[nodiscard]] virtual bool is_pointer_picture_shown() { return false; }
    // The custom cursor set again, in place of a pointer picture.
    virtual void restore_cursors() {}

    // Widgets, profile switch and pause for the tutorial, dialog and tooltip windows. The defaults stand for
    // a game without a screen: no gui, tutorials on, no overlay, no pause to toggle.
    // The game screen's gui, for moving, hiding and re-picturing single widgets; null without one.
    [[nodiscard]] virtual gui* game_gui() { return nullptr; }
    // The current player has switched tutorials off; false without a current player.
    [[nodiscard]] virtual bool tutorials_switched_off() { return false; }
    // Toggles the game screen's pause of the level's time limit.
    virtual void toggle_level_clock_pause() {}
    // The map overlay exists (the tutorial window draws its lines).
    [[nodiscard]] virtual bool has_overlay() { return false; }

    // The HUD's reach: gui widgets by their gui.xml id, private particle prototypes, the particle clock and the
    // random programs. Each has a harmless default, so hosts that never show a HUD need not care.
    // The widget's gui.xml box as the gui record holds it; false when the gui has no such widget.
    virtual bool widget_box(int /*id*/, int& /*x*/, int& /*y*/, int& /*w*/, int& /*h*/) { return false; }
    // Moves the widget's record; the gui places the widget there.
    virtual void move_widget(int /*id*/, int /*x*/, int /*y*/) {}
    virtual void set_widget_visible(int /*id*/, bool /*show*/) {}
    // The factor the gui multiplies into the widget's drawn alpha (1 opaque).
    virtual void set_widget_alpha(int /*id*/, float /*alpha*/) {}
    // The widget is a button with the pointer over it.
    [[nodiscard]] virtual bool is_button_hovered(int /*id*/) { return false; }
    // Width in pixels of the text in the label's font; 0 when the label has no font.
    [[nodiscard]] virtual int label_text_width(int /*id*/, const std::string& /*text*/) { return 0; }
    // A copy of the prototype kept as a prototype itself (never run, drawn or deleted by the manager), with
    // its own texture loaded from the picture file (none for an empty name); null for a null prototype.
    // destroy_particle gives it back.
    [[nodiscard]] virtual ParticleQ::ParticleSystem*
    clone_particle_prototype(const ParticleQ::ParticleSystem* /*prototype*/, const std::string& /*texture*/)
    {
        return nullptr;
    }
    virtual void destroy_particle(ParticleQ::ParticleSystem* /*system*/) {}
    // Stops the collection's running copies; null is ignored.
    virtual void stop_collection(ParticleQ::ParticleCollection* /*collection*/) {}
    // Some copy the collection launched last is still running; false for null.
    [[nodiscard]] virtual bool is_collection_playing(ParticleQ::ParticleCollection* /*collection*/) { return false; }
    // Moves the sources of the collection's running copies to (x, y, 0), their particles staying behind.
    virtual void move_collection_source(ParticleQ::ParticleCollection* /*collection*/, float /*x*/, float /*y*/) {}

    // What a won level needs: the game screen's messages, groups and victory screen, and the players. The
    // defaults answer as a host without a game screen or players.
    [[nodiscard]] virtual bool has_jumpout_messages() { return false; }
    // Enter (leave false) or leave (leave true) the group.
    virtual void activate_group(int /*group*/, bool /*leave*/) {}
    // The victory screen's counter: the hero walks the map path between the two path fractions.
    virtual void start_counter_blend(float /*from*/, float /*to*/) {}
    virtual void set_victory_flag(bool /*victory*/) {}
    [[nodiscard]] virtual bool has_players() { return false; }
    // Writes the players' file.
    virtual void save_players() {}
    // The current player's record after a won level: next level replaced (only by a level that can be played;
    // otherwise the place stays and the game screen is told why), score added to the total and, when
    // level_index is 0 or more, that level marked completed. False, nothing written, without one.
    virtual bool record_victory(const std::string& /*next_level*/, int /*score*/, int /*level_index*/) { return false; }
    // The collection's number of systems; 0 for null.
    [[nodiscard]] virtual int collection_system_count(ParticleQ::ParticleCollection* /*collection*/) { return 0; }
    // A program parameter of one of the collection's systems, as text (as a particle file gives it), for the
    // copies launched next; nothing for a bad index.
    virtual void set_collection_parameter(ParticleQ::ParticleCollection* /*collection*/, int /*system*/,
                                          int /*program*/, int /*parameter*/, const std::string& /*text*/)
    {
    }
    virtual void set_sound_program_parameter(int /*program*/, int /*index*/, float /*value*/) {}
    // Raises (true) or lowers (false) the sound library's play block: no sound starts while it is raised.
    virtual void block_sounds(bool block) = 0;
    // Advances every running effect by that many seconds.
    virtual void advance_particles(float /*seconds*/) {}
    // An integer low..high, both inclusive, from the random program under that id; low without one.
    [[nodiscard]] virtual int random_int(int /*generator*/, int low, int /*high*/) { return low; }
    // The game screen's difficulty screen; nothing without a game screen.
    virtual void show_difficulty_screen() {}
    // A float from low towards high from the random program under that id; low without one.
    [[nodiscard]] virtual float random_float(int /*generator*/, float low, float /*high*/) { return low; }
    // Whether the sound instance still plays; hosts without sound answer for every instance they handed out.
    [[nodiscard]] virtual bool is_sound_playing(int instance) { return instance >= 0; }
    // A looped copy of the sound that starts at most once per sound update (the long-chain loops); the
    // instance, -1 when none.
    virtual int play_sound_copy_looped(int id) { return play_sound(id, true); }
    // The jump-out messages' queue: emptied, added to, and shown one after another.
    virtual void clear_jumpout_queue() {}
    virtual void queue_jumpout_message(int /*index*/) {}
    virtual void show_queued_jumpout_messages() {}
    // A display image of a picture file that is not one of the resource manager's entries, owned by the
    // caller (with its "_" alpha companion merged, as every picture gets it); null when it cannot be read.
    [[nodiscard]] virtual std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name);
    // The number of programs of one of the collection's systems; 0 for null or a bad index.
    [[nodiscard]] virtual int collection_program_count(ParticleQ::ParticleCollection* /*collection*/, int /*system*/)
    {
        return 0;
    }
    // A program parameter of one of the collection's systems by its name, as text, for the copies launched
    // next; nothing for a bad index or a name the program does not have.
    virtual void set_collection_parameter_by_name(ParticleQ::ParticleCollection* /*collection*/, int /*system*/,
                                                  int /*program*/, const std::string& /*name*/,
                                                  const std::string& /*text*/)
    {
    }
};

// The program's host: the application's clock, resources, texts, players and game screen, the sound driver
// and the particle driver's manager.
class app_field_host : public field_host
{
public:
    // screen: the game screen the field plays under; null: the application's.
    explicit app_field_host(Kest::app* application, Kest::game* screen = nullptr)
        : m_app(application), m_screen(screen), m_services(application)
    {
    }

    [[nodiscard]] float now() override;
    void set_now(float time) override;
    [[nodiscard]] bool cheats_active() override;
    [[nodiscard]] res_manager* resources() override;
    [[nodiscard]] std::string text(const std::string& key) override;
    [[nodiscard]] int screen_width() override;
    [[nodiscard]] int screen_height() override;
    [[nodiscard]] bool has_game_screen() override;
    [[nodiscard]] bool has_gui() override;
    [[nodiscard]] int current_group() override;
    void show_group(int group, bool show) override;
    [[nodiscard]] float group_fade(int group) override;
    void set_group_fade(int group, float fade) override;
    void set_label_text(int id, const std::string& text) override;
    void start_shake(float time) override;
    [[nodiscard]] int shake_dx() override;
    [[nodiscard]] int shake_dy() override;
    void clear_jumpout_messages() override;
    void show_jumpout_message(int index, bool replace) override;
    [[nodiscard]] int level_count() override;
    [[nodiscard]] const char* level_file(int index) override;
    bool current_player_score(int& score) override;
    int play_sound(int id, bool loop) override;
    void stop_sound(int instance) override;
    int play_ambient(int id) override;
    void attach_sound_program(int program, int instance) override;
    void detach_sound_program(int program, int instance) override;
    void load_music_playlist(const std::string& file) override;
    [[nodiscard]] ParticleQ::ParticleSystem* find_particle_system(const std::string& name) override;
    [[nodiscard]] ParticleQ::ParticleCollection* find_particle_collection(const std::string& name) override;
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y,
                                               ParticleQ::ParticleSystem** handle) override;
    [[nodiscard]] bool is_particle_live(const ParticleQ::ParticleSystem* system) override;
    void stop_particle(ParticleQ::ParticleSystem* system) override;
    void move_particle(ParticleQ::ParticleSystem* system, float x, float y) override;
    void move_particle_source(ParticleQ::ParticleSystem* system, float x, float y) override;
    [[nodiscard]] bool has_jumpout_messages() override;
    void activate_group(int group, bool leave) override;
    void start_counter_blend(float from, float to) override;
    void set_victory_flag(bool victory) override;
    [[nodiscard]] bool has_players() override;
    void save_players() override;
    bool record_victory(const std::string& next_level, int score, int level_index) override;
    [[nodiscard]] int collection_system_count(ParticleQ::ParticleCollection* collection) override;
    void set_collection_parameter(ParticleQ::ParticleCollection* collection, int system, int program, int parameter,
                                  const std::string& text) override;
    void set_sound_program_parameter(int program, int index, float value) override;
    void launch_collection(ParticleQ::ParticleCollection* collection, float x, float y) override;
    [[nodiscard]] bool rich_graphics() override;
    bool current_player_bonus_charge(int bonus, float& charge) override;
    bool set_current_player_bonus_charge(int bonus, float charge) override;
    bool current_player_difficulty(float& difficulty) override;
    void show_pointer_picture(res_handle picture) override;
    [[nodiscard]] bool is_pointer_picture_shown() override;
    void restore_cursors() override;
    [[nodiscard]] ParticleQ::ParticleSystem* clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                                      const std::string& texture) override;
    void destroy_particle(ParticleQ::ParticleSystem* system) override;
    void stop_collection(ParticleQ::ParticleCollection* collection) override;
    [[nodiscard]] bool is_collection_playing(ParticleQ::ParticleCollection* collection) override;
    void move_collection_source(ParticleQ::ParticleCollection* collection, float x, float y) override;
    [[nodiscard]] std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name) override;

    [[nodiscard]] gui* game_gui() override;
    [[nodiscard]] bool tutorials_switched_off() override;
    void toggle_level_clock_pause() override;
    [[nodiscard]] bool has_overlay() override;
    bool widget_box(int id, int& x, int& y, int& w, int& h) override;
    void move_widget(int id, int x, int y) override;
    void set_widget_visible(int id, bool show) override;
    void set_widget_alpha(int id, float alpha) override;
    [[nodiscard]] bool is_button_hovered(int id) override;
    [[nodiscard]] int label_text_width(int id, const std::string& text) override;
    void advance_particles(float seconds) override;
    [[nodiscard]] int random_int(int generator, int low, int high) override;
    void block_sounds(bool block) override;
    void show_difficulty_screen() override;
    [[nodiscard]] ParticleQ::ParticleCollection* launch_collection_copy(ParticleQ::ParticleCollection* prototype,
                                                                        float x, float y) override;
    void delete_collection(ParticleQ::ParticleCollection* collection) override;
    void set_system_parameter(ParticleQ::ParticleSystem* system, int program, int parameter,
                              const std::string& text) override;
    [[nodiscard]] float random_float(int generator, float low, float high) override;
    [[nodiscard]] bool is_sound_playing(int instance) override;
    int play_sound_copy_looped(int id) override;
    void clear_jumpout_queue() override;
    void queue_jumpout_message(int index) override;
    void show_queued_jumpout_messages() override;
    [[nodiscard]] int collection_program_count(ParticleQ::ParticleCollection* collection, int system) override;
    void set_collection_parameter_by_name(ParticleQ::ParticleCollection* collection, int system, int program,
                                          const std::string& name, const std::string& text) override;

private:
    [[nodiscard]] Kest::game* screen() const;
    [[nodiscard]] gui* screen_gui() const;

    Kest::app* m_app;     // not owned; may be null (nothing but defaults then)
    Kest::game* m_screen; // not owned; outlives the field
    // The shell's own clock, text, particle and ambient-sound services, shared rather than repeated.
    driver_gui_services m_services;
};
