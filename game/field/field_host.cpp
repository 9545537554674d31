/*
 * Implements the field's host services on top of the running application. Most methods look up the
 * game screen, its gui, the player profiles, the sound manager or the particle manager, forward
 * the call, and return a neutral value (0, -1, null, false or an empty string) when any link in
 * that chain is missing. The game screen comes from m_screen when it is set, and otherwise from
 * the application's current game, so each call sees whichever screen is current at that moment.
 * The profile methods act on the current player only. The base field_host's image loader returns
 * null, so only hosts with an application or a file loader produce pictures.
 */
#include "game/field/field_host.hpp"

#include "effects/particle_collection.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_program.hpp"
#include "effects/particle_system.hpp"
#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/font.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/jumpout_messages.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/shake_effect.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <algorithm>
#include <limits>

namespace
{

// Attach and detach both pass this kind, so a program attached here is detached under the same
// kind.
constexpr int program_kind_sound = 5;
// Last argument of the looped copy's Play call.
constexpr int sound_copy_once_per_pass = 4;

// Null when there is no application or no profile manager; otherwise whatever the manager holds at
// its current index, which may itself be null.
profile_manager::player_node* current_player(Kest::app* application)
{
    profile_manager* profiles = application != nullptr ? application->GetProfiles() : nullptr;
    return profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
}

} // namespace

// An explicitly set screen takes precedence. Otherwise the application's game is used only if it
// is a Kest::game; any other kind of game yields null, and every screen-based service then falls
// back to its neutral result.
Kest::game* app_field_host::screen() const
{
    if (m_screen != nullptr)
        return m_screen;
    return m_app != nullptr ? dynamic_cast<Kest::game*>(m_app->GetGame()) : nullptr;
}

gui* app_field_host::screen_gui() const
{
    Kest::game* game_screen = screen();
    return game_screen != nullptr ? game_screen->GetGui() : nullptr;
}

// Without an application the time reads as 0, and set_now is then ignored.
float app_field_host::now()
{
    return m_app != nullptr ? m_app->GetGameTime() : 0.0f;
}

void app_field_host::set_now(float time)
{
    if (m_app != nullptr)
        m_app->SetGameTime(time);
}

bool app_field_host::cheats_active()
{
    const Kest::game* game_screen = screen();
    return game_screen != nullptr && game_screen->AreCheatsActive();
}

res_manager* app_field_host::resources()
{
    return m_app != nullptr ? m_app->GetResources() : nullptr;
}

// Without an application this returns an empty string, even though the services object is never
// consulted.
std::string app_field_host::text(const std::string& key)
{
    return m_app != nullptr ? m_services.text(key) : "";
}

// Without an application the screen counts as 1024 x 768, so layout code still gets a usable size.
int app_field_host::screen_width()
{
    return m_app != nullptr ? m_app->GetLogicalWidth() : 1024;
}

int app_field_host::screen_height()
{
    return m_app != nullptr ? m_app->GetLogicalHeight() : 768;
}

bool app_field_host::has_game_screen()
{
    return screen() != nullptr;
}

bool app_field_host::has_gui()
{
    return screen_gui() != nullptr;
}

// -1 means there is no gui, so the value is not a real group.
int app_field_host::current_group()
{
    const gui* g = screen_gui();
    return g != nullptr ? g->get_current_group() : -1;
}

void app_field_host::show_group(int group, bool show)
{
    if (gui* g = screen_gui())
        g->show_group(group, show);
}

float app_field_host::group_fade(int group)
{
    const gui* g = screen_gui();
    return g != nullptr ? g->get_group_fade(group) : 0.0f;
}

void app_field_host::set_group_fade(int group, float fade)
{
    if (gui* g = screen_gui())
        g->set_group_fade(group, fade);
}

void app_field_host::set_label_text(int id, const std::string& text)
{
    if (gui* g = screen_gui())
        g->set_label_text(id, text.c_str());
}

// A shake that is already running is not restarted, so repeated triggers during a shake do not
// extend or reset it.
void app_field_host::start_shake(float time)
{
    Kest::game* game_screen = screen();
    shake_effect* shake = game_screen != nullptr ? game_screen->GetShake() : nullptr;
    if (shake != nullptr && !shake->is_running())
        shake->start(time);
}

// Without a shake the offsets are 0, so drawing positions stay unshifted.
int app_field_host::shake_dx()
{
    Kest::game* game_screen = screen();
    const shake_effect* shake = game_screen != nullptr ? game_screen->GetShake() : nullptr;
    return shake != nullptr ? shake->get_dx() : 0;
}

int app_field_host::shake_dy()
{
    Kest::game* game_screen = screen();
    const shake_effect* shake = game_screen != nullptr ? game_screen->GetShake() : nullptr;
    return shake != nullptr ? shake->get_dy() : 0;
}

void app_field_host::clear_jumpout_messages()
{
    if (Kest::game* game_screen = screen())
        game_screen->ClearJumpoutMessages();
}

void app_field_host::show_jumpout_message(int index, bool replace)
{
    if (Kest::game* game_screen = screen())
        game_screen->ShowJumpoutMessage(index, replace);
}

// Returns 0 levels and, below, a null file name when the screen has no overlay.
int app_field_host::level_count()
{
    Kest::game* game_screen = screen();
    const Kest::after_render* overlay = game_screen != nullptr ? game_screen->GetOverlay() : nullptr;
    return overlay != nullptr ? overlay->GetLevelCount() : 0;
}

const char* app_field_host::level_file(int index)
{
    Kest::game* game_screen = screen();
    const Kest::after_render* overlay = game_screen != nullptr ? game_screen->GetOverlay() : nullptr;
    return overlay != nullptr ? overlay->GetLevelFile(index) : nullptr;
}

// On false the score argument is left as the caller had it.
bool app_field_host::current_player_score(int& score)
{
    profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr;
    const profile_manager::player_node* player =
        profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    if (player == nullptr)
        return false;
    score = player->value.score;
    return true;
}

// The returned instance is what stop_sound and is_sound_playing take later.
int app_field_host::play_sound(int id, bool loop)
{
    return PlaySoundById(id, loop);
}

void app_field_host::stop_sound(int instance)
{
    StopSoundById(instance);
}

int app_field_host::play_ambient(int id)
{
    return m_services.start_ambient(id);
}

void app_field_host::attach_sound_program(int program, int instance)
{
    if (SoundQ::SoundManager* sounds = GetSoundManager())
        sounds->AttachProgram(program, instance, program_kind_sound);
}

void app_field_host::detach_sound_program(int program, int instance)
{
    if (SoundQ::SoundManager* sounds = GetSoundManager())
        sounds->DetachProgram(program, instance, program_kind_sound);
}

void app_field_host::load_music_playlist(const std::string& file)
{
    LoadMusicPlaylist(file);
}

// An empty name returns null without asking the manager.
ParticleQ::ParticleSystem* app_field_host::find_particle_system(const std::string& name)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    return particles != nullptr && !name.empty() ? particles->FindSystem(name.c_str()) : nullptr;
}

ParticleQ::ParticleCollection* app_field_host::find_particle_collection(const std::string& name)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    return particles != nullptr && !name.empty() ? particles->FindCollection(name.c_str()) : nullptr;
}

// The handle is bound only when a system was actually launched; passing a null handle launches
// without binding one.
ParticleQ::ParticleSystem* app_field_host::launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y,
                                                           ParticleQ::ParticleSystem** handle)
{
    ParticleQ::ParticleSystem* system = m_services.launch_particle(prototype, x, y);
    if (system != nullptr && handle != nullptr)
        system->BindHandle(handle);
    return system;
}

bool app_field_host::is_particle_live(const ParticleQ::ParticleSystem* system)
{
    return m_services.is_particle_live(system);
}

// Stops the system and unbinds its handle, so the caller's handle no longer follows it.
void app_field_host::stop_particle(ParticleQ::ParticleSystem* system)
{
    if (system == nullptr)
        return;
    system->Stop(false);
    system->BindHandle(nullptr);
}

// Differs from move_particle_source only in the last MoveTo argument (true here, false there).
void app_field_host::move_particle(ParticleQ::ParticleSystem* system, float x, float y)
{
    if (system != nullptr)
        system->MoveTo(x, y, 0.0f, true);
}

void app_field_host::move_particle_source(ParticleQ::ParticleSystem* system, float x, float y)
{
    if (system != nullptr)
        system->MoveTo(x, y, 0.0f, false);
}

void app_field_host::launch_collection(ParticleQ::ParticleCollection* collection, float x, float y)
{
    if (collection != nullptr)
        collection->Launch(x, y, 0.0f);
}

// Without an application rich graphics count as on, so tools and tests take the full path.
bool app_field_host::rich_graphics()
{
    return m_app == nullptr || m_app->IsRichGraphics();
}

// A negative bonus index or one past the profile's charges returns false and leaves charge
// untouched.
bool app_field_host::current_player_bonus_charge(int bonus, float& charge)
{
    profile_manager::player_node* player = current_player(m_app);
    // A kind past the profile's charges has none; the bonus loader said so once when it gave it no HUD slot.
    if (player == nullptr || bonus < 0 || bonus >= static_cast<int>(player->value.bonus_charges.size()))
        return false;
    charge = player->value.bonus_charges[bonus];
    return true;
}

// Uses the same bounds as the read; an out-of-range kind or a missing player stores nothing and
// returns false.
bool app_field_host::set_current_player_bonus_charge(int bonus, float charge)
{
    profile_manager::player_node* player = current_player(m_app);
    if (player == nullptr || bonus < 0 || bonus >= static_cast<int>(player->value.bonus_charges.size()))
        return false;
    player->value.bonus_charges[bonus] = charge;
    return true;
}

// On false the difficulty argument keeps the caller's value.
bool app_field_host::current_player_difficulty(float& difficulty)
{
    const profile_manager::player_node* player = current_player(m_app);
    if (player == nullptr)
        return false;
    difficulty = player->value.difficulty;
    return true;
}

// The picture is handed to the application; without an application nothing changes.
void app_field_host::show_pointer_picture(res_handle picture)
{
    if (m_app != nullptr)
        m_app->ApplyWidgetCursor(picture);
}

bool app_field_host::is_pointer_picture_shown()
{
    return m_app != nullptr && m_app->IsSpecialCursorShown();
}

void app_field_host::restore_cursors()
{
    if (m_app != nullptr)
        m_app->ApplyCursorSet();
}

gui* app_field_host::game_gui()
{
    return screen_gui();
}

// False when there is no player, so tutorials stay on by default.
bool app_field_host::tutorials_switched_off()
{
    profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr;
    const profile_manager::player_node* player =
        profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    return player != nullptr && player->value.disable_tutorial;
}

void app_field_host::toggle_level_clock_pause()
{
    if (Kest::game* game_screen = screen())
        game_screen->ToggleLevelClockPause();
}

bool app_field_host::has_overlay()
{
    const Kest::game* game_screen = screen();
    return game_screen != nullptr && game_screen->GetOverlay() != nullptr;
}

// The four outputs are written only when the widget exists; on false they keep the caller's
// values.
bool app_field_host::widget_box(int id, int& x, int& y, int& w, int& h)
{
    const gui* g = screen_gui();
    const gui_widget* info = g != nullptr ? g->get_widget_info(id) : nullptr;
    if (info == nullptr)
        return false;
    x = info->x;
    y = info->y;
    w = info->w;
    h = info->h;
    return true;
}

// Writes the position directly into the widget's info record; an unknown id or a missing gui
// changes nothing.
void app_field_host::move_widget(int id, int x, int y)
{
    const gui* g = screen_gui();
    if (gui_widget* info = g != nullptr ? g->get_widget_info(id) : nullptr)
    {
        info->x = x;
        info->y = y;
    }
}

void app_field_host::set_widget_visible(int id, bool show)
{
    if (gui* g = screen_gui())
        g->set_widget_visible(id, show);
}

// Sets the widget's alpha_scale in place; unknown ids are ignored.
void app_field_host::set_widget_alpha(int id, float alpha)
{
    const gui* g = screen_gui();
    if (gui_widget* info = g != nullptr ? g->get_widget_info(id) : nullptr)
        info->alpha_scale = alpha;
}

// A widget that is not a button, or an unknown id, reads as not hovered.
bool app_field_host::is_button_hovered(int id)
{
    const gui* g = screen_gui();
    const auto* button = g != nullptr ? dynamic_cast<const Kest::ButtonWidget*>(g->get_widget(id)) : nullptr;
    return button != nullptr && button->is_over;
}

// 0 when the id is not a label or the label has no font, so callers measuring text get no width
// rather than an error.
int app_field_host::label_text_width(int id, const std::string& text)
{
    const gui* g = screen_gui();
    const auto* label = g != nullptr ? dynamic_cast<const Kest::LabelWidget*>(g->get_widget(id)) : nullptr;
    Kest::Font* font = label != nullptr ? label->GetFont() : nullptr;
    return font != nullptr ? font->StringWidth(text) : 0;
}

// The copy is marked as a prototype, so it serves as a template for launches rather than a running
// effect. Null comes back when there is no manager, no prototype, or the clone fails.
ParticleQ::ParticleSystem* app_field_host::clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                                    const std::string& texture)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    if (particles == nullptr || prototype == nullptr)
        return nullptr;
    ParticleQ::ParticleSystem* copy = particles->CloneSystem(prototype);
    if (copy == nullptr)
        return nullptr;
    copy->SetPrototype(true);
    // The copy shares the prototype's texture until it loads its own; dropping the shared pointer first keeps
    // the prototype's texture alive.
    copy->SetTextureImage(nullptr);
    // An empty name (a list entry the file does not hold) names no picture: the copy stays untextured, and the
    // loader is not asked once per entry to fail on it.
    if (!texture.empty())
        copy->SetTexture(texture.c_str());
    return copy;
}

// Both a missing manager and a null system make this a no-op.
void app_field_host::destroy_particle(ParticleQ::ParticleSystem* system)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    if (particles != nullptr && system != nullptr)
        particles->DestroySystem(system);
}

void app_field_host::stop_collection(ParticleQ::ParticleCollection* collection)
{
    if (collection != nullptr)
        collection->Stop(false);
}

bool app_field_host::is_collection_playing(ParticleQ::ParticleCollection* collection)
{
    return collection != nullptr && collection->IsPlaying();
}

void app_field_host::move_collection_source(ParticleQ::ParticleCollection* collection, float x, float y)
{
    if (collection != nullptr)
        collection->MoveTo(x, y, 0.0f, false);
}

// The manager is advanced by the given seconds; without a manager time simply does not pass for
// particles.
void app_field_host::advance_particles(float seconds)
{
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->Update(seconds);
}

// The generator index is passed through, so callers choose which random stream advances.
int app_field_host::random_int(int generator, int low, int high)
{
    return RandomQ::RandomInt(generator, low, high);
}

bool app_field_host::has_jumpout_messages()
{
    const Kest::game* game_screen = screen();
    return game_screen != nullptr && game_screen->HasJumpoutMessages();
}

void app_field_host::activate_group(int group, bool leave)
{
    if (gui* g = screen_gui())
        g->activate_group(group, leave);
}

// Forwards from and to unchanged to the screen's StartHeroWalk.
void app_field_host::start_counter_blend(float from, float to)
{
    if (Kest::game* game_screen = screen())
        game_screen->StartHeroWalk(from, to);
}

void app_field_host::set_victory_flag(bool victory)
{
    if (Kest::game* game_screen = screen())
        game_screen->SetVictoryFlag(victory);
}

bool app_field_host::has_players()
{
    return m_app != nullptr && m_app->GetProfiles() != nullptr;
}

void app_field_host::save_players()
{
    if (profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr)
        profiles->save();
}

// Returns false only when there is no current player, and then nothing is changed. A refused next
// level still adds the score and completion flag and returns true.
bool app_field_host::record_victory(const std::string& next_level, int score, int level_index)
{
    profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr;
    profile_manager::player_node* player =
        profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    if (player == nullptr)
        return false;
    player_profile& record = player->value;
    // The place moves on only to a level that can be played: another name would send every later Play to a box,
    // or the next start back to the first level. Refused, the place stays (the level just won, or the place
    // the player had), and Continue says why.
    if (const std::string refusal = Kest::game::NextLevelRefusal(next_level); refusal.empty())
        record.next_level = std::make_unique<kx::g_string>(next_level.c_str());
    else
    {
        // The log names both the refused level and the place that is kept.
        write_log(1, "Next level '" + quoted_file_name(next_level) + "' not stored: " + refusal +
                         "; the player's place stays at '" + quoted_file_name(record.next_level->c_str()) + "'\r\n");
        if (Kest::game* game_screen = screen())
            game_screen->KeepPlaceAfterVictory(next_level, refusal);
    }
    // A total near the limit (a damaged player file's) stays at it rather than wrapping round.
    const long long total = static_cast<long long>(record.score) + score;
    record.score = static_cast<int>(
        std::clamp<long long>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // A negative index records the score only. Example: with 2 flags and index 4, flags 2, 3 and 4
    // are appended as false, then flag 4 is set.
    if (level_index >= 0)
    {
        // The completed flags grow to the level's index; the levels between stay not completed.
        while (record.completed_levels->count <= level_index)
            record.append_completed_level(false);
        record.completed_levels->data[level_index] = true;
    }
    return true;
}

int app_field_host::collection_system_count(ParticleQ::ParticleCollection* collection)
{
    return collection != nullptr ? collection->GetSystemCount() : 0;
}

// Stops silently when the collection, the system at that index or its program is missing.
void app_field_host::set_collection_parameter(ParticleQ::ParticleCollection* collection, int system, int program,
                                              int parameter, const std::string& text)
{
    ParticleQ::ParticleSystem* target = collection != nullptr ? collection->GetSystem(system) : nullptr;
    ParticleQ::Program* step = target != nullptr ? target->GetProgram(program) : nullptr;
    if (step != nullptr)
        step->SetParameterText(parameter, text.c_str());
}

// An index outside 0 to the system count gives 0, which lets the by-name setter below reject it.
int app_field_host::collection_program_count(ParticleQ::ParticleCollection* collection, int system)
{
    ParticleQ::ParticleSystem* target = collection != nullptr && system >= 0 && system < collection->GetSystemCount()
                                            ? collection->GetSystem(system)
                                            : nullptr;
    return target != nullptr ? target->GetProgramCount() : 0;
}

// The count check also confirms that the collection is non-null and the system index is in range,
// so the direct GetSystem call after it is reached only for a valid pair.
void app_field_host::set_collection_parameter_by_name(ParticleQ::ParticleCollection* collection, int system,
                                                      int program, const std::string& name, const std::string& text)
{
    if (program < 0 || program >= collection_program_count(collection, system))
        return;
    if (ParticleQ::Program* step = collection->GetSystem(system)->GetProgram(program))
        step->SetParameterByName(name.c_str(), text.c_str());
}

void app_field_host::set_sound_program_parameter(int program, int index, float value)
{
    if (SoundQ::SoundManager* sounds = GetSoundManager())
        sounds->SetProgramParameter(program, index, value);
}

void app_field_host::block_sounds(bool block)
{
    if (SoundQ::SoundManager* sounds = GetSoundManager())
        sounds->BlockPlay(block);
}

void app_field_host::show_difficulty_screen()
{
    if (Kest::game* game_screen = screen())
        game_screen->ShowDifficultyScreen();
}

// Without a prototype the new collection is still returned, empty and not launched. The collection
// belongs to the caller, who releases it with delete_collection.
ParticleQ::ParticleCollection* app_field_host::launch_collection_copy(ParticleQ::ParticleCollection* prototype, float x,
                                                                      float y)
{
    ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    if (particles == nullptr)
        return nullptr;
    ParticleQ::ParticleCollection* copy = particles->CreateCollection();
    if (copy != nullptr && prototype != nullptr)
    {
        prototype->ShareInto(copy);
        copy->Launch(x, y, 0.0f);
    }
    return copy;
}

// Stopped before being deleted, so no effect is left playing from freed memory.
void app_field_host::delete_collection(ParticleQ::ParticleCollection* collection)
{
    if (collection == nullptr)
        return;
    collection->Stop(false);
    delete collection;
}

void app_field_host::set_system_parameter(ParticleQ::ParticleSystem* system, int program, int parameter,
                                          const std::string& text)
{
    ParticleQ::Program* step = system != nullptr ? system->GetProgram(program) : nullptr;
    if (step != nullptr)
        step->SetParameterText(parameter, text.c_str());
}

float app_field_host::random_float(int generator, float low, float high)
{
    return RandomQ::RandomFloat(generator, low, high);
}

// A negative instance (for example the -1 from play_sound_copy_looped) reads as not playing.
bool app_field_host::is_sound_playing(int instance)
{
    const SoundQ::SoundManager* sounds = GetSoundManager();
    return sounds != nullptr && instance >= 0 && sounds->IsPlaying(instance);
}

// -1 when there is no sound manager.
int app_field_host::play_sound_copy_looped(int id)
{
    SoundQ::SoundManager* sounds = GetSoundManager();
    return sounds != nullptr ? sounds->Play(id, false, true, sound_copy_once_per_pass) : -1;
}

// The queue methods below look the screen up twice; without a screen or a message set they do
// nothing.
void app_field_host::clear_jumpout_queue()
{
    if (jumpout_messages* messages = screen() != nullptr ? screen()->GetJumpoutMessages() : nullptr)
        messages->clear_queue();
}

void app_field_host::queue_jumpout_message(int index)
{
    if (jumpout_messages* messages = screen() != nullptr ? screen()->GetJumpoutMessages() : nullptr)
        messages->queue(index);
}

void app_field_host::show_queued_jumpout_messages()
{
    if (jumpout_messages* messages = screen() != nullptr ? screen()->GetJumpoutMessages() : nullptr)
        messages->show_queued();
}

// Hosts that cannot load pictures get null.
std::unique_ptr<Kest::DDImage> field_host::load_display_image(const std::string& /*name*/)
{
    return nullptr;
}

std::unique_ptr<Kest::DDImage> app_field_host::load_display_image(const std::string& name)
{
    // Without an application (the tools, the fuzz targets) the picture is a plain memory image.
    return m_app != nullptr ? m_app->load_display_image(name, true) : Kest::LoadDDImageFile(nullptr, name, false, true);
}
