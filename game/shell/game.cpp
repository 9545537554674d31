/*
 * Implements the game screen widget. Construction reads the settings file and builds the parts the
 * fields rely on: shake, jump-out messages, cheat words and the hero path. Attaching to a widget
 * manager creates the gui and the overlay and loads the font; detaching removes them again. Input
 * goes to the level editor when one exists, then to the play field in coordinates from FieldX and
 * FieldY, and Escape steps back through the gui's groups. A pause counter gates Update and Draw,
 * InvalidateWhileMoving redraws only while something moves, and the destructor clears particles
 * holding the application's images.
 */
#include "game/shell/game.hpp"

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/jumpout_messages.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/shake_effect.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

namespace Kest
{

namespace
{

constexpr const char* kDefaultProfileName = "New Player";
// Shown in the overlay's corner when the game settings ask for it.
constexpr const char* kWatermark = "Pebbly Wayfare - preview build, not for distribution";
constexpr int kShakePasses = 5;
constexpr float kShakePeriod = 5.0f;
constexpr float kShakeAmplitude = 10.0f;

// The particle library's textures are display images of the application.
class particle_images : public ParticleQ::ParticleDriverApp
{
public:
    // Textures load through the application; without one, nothing loads and null comes back.
    explicit particle_images(app* application) : m_app(application) {}
    std::unique_ptr<Image> LoadDisplayImage(const std::string& fileName) override
    {
        return m_app != nullptr ? m_app->load_display_image(fileName, true) : nullptr;
    }

private:
    app* m_app;
};

} // namespace

// Without a factory the program's one from GetFieldFactory is used, and without gui services a
// driver-backed set is built.
game::game(app* application, const char* path, std::unique_ptr<gui_services> services, field_factory* factory)
    : m_app(application), m_services(std::move(services)), m_factory(factory != nullptr ? factory : &GetFieldFactory())
{
    if (m_services == nullptr)
        m_services = std::make_unique<driver_gui_services>(application);
    // The shake, the jump-out messages and the cheat words exist whatever the settings file holds: the
    // fields use them without testing. Only the values read from the file fall back to their defaults.
    m_first_level = std::make_unique<kx::g_string>(first_level_file);
    m_default_profile_name.append(kDefaultProfileName);
    m_shake = std::make_unique<shake_effect>(kShakePasses, kShakePeriod, kShakeAmplitude);
    // ReadSettings may already create the jump-out manager and the hero path. The fallbacks below
    // fill only what it left null, as happens whenever the file fails to read.
    ReadSettings(path);
    if (m_jumpouts == nullptr)
        m_jumpouts = m_factory->create_jumpout(m_app, "");
    if (m_developer_mode)
        m_editor = m_factory->create_editor(m_app);
    CreateCheatWords();
    if (m_hero_path == nullptr)
        m_hero_path = SplineQ::CreateSplineFromFile(nullptr);

    // The remembered window mode starts from the current player's fullscreen setting.
    if (profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr)
        if (const auto* player = profiles->get_player(profiles->get_current_index()))
            m_last_windowed = !player->value.fullscreen;

    m_particle_images = std::make_unique<particle_images>(m_app);
    // Set globally so the particle library loads textures through this game. The destructor unsets
    // it only while it is still the one set.
    ParticleQ::SetParticleDriverApp(m_particle_images.get());
}

void game::ReadSettings(const char* path)
{
    config_handle config;
    config.open(path);
    // Read only in part it would switch the game's parts on or off by where the fault fell: nothing is taken.
    m_settings_read_error = config.read_error();
    if (!config.is_valid() || !m_settings_read_error.empty())
    {
        // Level 2 is an error line; a null path is written as empty text.
        write_log(2, std::string("Game XML '") + (path != nullptr ? path : "") + "' invalid!\r\n");
        return;
    }
    const char* jumpouts = config.get_string("root/jumpout_msg_config");
    m_jumpouts = m_factory->create_jumpout(m_app, jumpouts != nullptr ? jumpouts : "");
    // Cheats start active exactly when developer mode is on.
    m_developer_mode = config.get_int("root/cheats") != 0;
    m_cheats_active = m_developer_mode;
    m_watermark_shown = config.get_int("root/rf_enabled") != 0;
    // A null result here is replaced in the constructor by CreateSplineFromFile(nullptr).
    m_hero_path = SplineQ::CreateSplineFromFile(config.get_string("root/hero_spline"));
    m_hero_speed = config.get_float("root/hero_speed");
    m_tutorial_arrow_amplitude = config.get_float("root/tutorial_arrow_amplitude");
    m_tutorial_arrow_speed = config.get_float("root/tutorial_arrow_speed");
    m_blink_delay_max = config.get_int("root/main_menu_blink_delay_max");
    m_blink_time = config.get_int("root/main_menu_blink_time");
    config.close();
}

game::~game()
{
    write_log(0, "game::~game() start\r\n");
    // A game deleted while still attached gives its gui and overlay back to the manager first.
    if (manager != nullptr && (m_gui != nullptr || m_overlay != nullptr))
        OnDetachedFromManager(manager);
    // The editor and the field go first, ahead of the jump-out messages and shake that the fields
    // use.
    m_editor.reset();
    m_field.reset();
    m_jumpouts.reset();
    m_shake.reset();
    m_first_level.reset();
    DeleteCheatWords();
    m_hero_path.reset();
    if (ParticleQ::GetParticleDriverApp() == m_particle_images.get())
    {
        // The precached effects hold textures that are the application's display images: they go while
        // the application still exists.
        if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
            particles->Clear();
        ParticleQ::SetParticleDriverApp(nullptr);
    }
    write_log(0, "game::~game() end\r\n");
}

void game::OnAttachedToManager(WidgetManager* newManager)
{
    // True only for the duration of this set-up.
    m_attaching = true;
    Widget::OnAttachedToManager(newManager);
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->PrecacheFromFile(particle_precache_file);

    m_gui = std::make_unique<gui>(m_services.get(), this, gui_file);
    newManager->AddChild(m_gui.get());
    // Must follow the gui's creation: the welcome label is looked up inside it.
    RefreshWelcomeText();

    if (res_manager* resources = m_app != nullptr ? m_app->GetResources() : nullptr)
        m_font = resources->get(font_file);
    if (m_jumpouts != nullptr)
        m_jumpouts->load();

    m_overlay = std::make_unique<after_render>(m_app, this, m_services.get());
    m_overlay->clips = false;
    m_overlay->disabled = false;
    m_overlay->visible = true;
    // It lies above everything but never takes the mouse.
    m_overlay->mouse_visible = false;
    m_overlay->hit_excluded = true;
    m_overlay->SetBounds(0, 0, width, height);
    // kWatermark shows only when the rf_enabled setting was non-zero.
    m_overlay->SetCornerTextVisible(m_watermark_shown);
    m_overlay->SetCornerTexts("", kWatermark);
    newManager->AddChild(m_overlay.get());

    newManager->SetFocus(this);
    // The gui's widgets draw see-through and outside their bounds: a change anywhere redraws the screen
    // from this widget up, as a player sees it, and a screen where nothing changes is not redrawn.
    newManager->redraw_all_when_dirty = true;
    m_attaching = false;
}

void game::OnDetachedFromManager(WidgetManager* oldManager)
{
    // Both redraw flags set while attached are reset, InvalidateWhileMoving's redraw_changes_only
    // included, so the manager draws normally afterwards.
    Widget::OnDetachedFromManager(oldManager);
    if (oldManager != nullptr)
    {
        oldManager->redraw_all_when_dirty = false;
        oldManager->redraw_changes_only = false;
    }
    if (m_gui != nullptr)
    {
        if (oldManager != nullptr)
            oldManager->RemoveChild(m_gui.get());
        m_gui.reset();
    }
    // Released only while the resource manager still exists. The pointer is cleared either way, so
    // a second detach releases nothing.
    if (m_font != nullptr && m_app != nullptr && m_app->GetResources() != nullptr)
        m_app->GetResources()->release(m_font);
    m_font = nullptr;
    // Only the shown messages are cleared; the manager stays and is loaded again at the next
    // attach.
    if (m_jumpouts != nullptr)
        m_jumpouts->clear();
    if (m_overlay != nullptr)
    {
        if (oldManager != nullptr)
            oldManager->RemoveChild(m_overlay.get());
        m_overlay.reset();
    }
}

void game::Update()
{
    // While paused, Widget::Update is skipped as well.
    if (m_pause_count > 0)
        return;
    Widget::Update();
}

bool game::ParticlesShownIn(int layer)
{
    const ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager();
    if (particles == nullptr)
        return false;
    // Any system in the layer with a live particle counts; an empty layer gives false.
    for (int i = 0; i < particles->GetLayerSize(layer); ++i)
        if (particles->GetLayerSystem(layer, i)->GetParticleCount() > 0)
            return true;
    return false;
}

bool game::IsCoveredAbove() const
{
    if (parent == nullptr)
        return false;
    // Only siblings after this widget in the parent's child list are checked.
    const auto self = std::find(parent->children.begin(), parent->children.end(), this);
    if (self == parent->children.end())
        return false;
    for (auto it = std::next(self); it != parent->children.end(); ++it)
    {
        const Widget* cover = (*it)->AsWidget();
        // A cover must report CoversBounds and enclose this widget's rectangle, edges included: a
        // sibling at 0,0 sized 800x600 covers a game at 0,0 sized 800x600.
        if (cover != nullptr && cover->CoversBounds() && cover->x <= x && cover->y <= y &&
            cover->x + cover->width >= x + width && cover->y + cover->height >= y + height)
            return true;
    }
    return false;
}

bool game::DrawsMotion() const
{
    // Whatever the screen draws, nothing of it shows under an opaque picture as large as the screen (a
    // menu's or the map's background).
    if (IsCoveredAbove())
        return false;
    // Hero-path editing and an open editor always count as motion.
    if (m_hero_path_edit_mode || (m_editor != nullptr && m_editor->IsOpen()))
        return true;
    if (m_gui != nullptr && m_field != nullptr)
    {
        if (DrawsFieldIn(CurrentGroup(), m_gui->get_one_button_group(), m_gui->get_two_button_group()))
            return true;
        if (m_font != nullptr && m_font->value.font != nullptr && (m_debug_text_shown || HasJumpoutMessages()))
            return true;
    }
    // Otherwise only live particles in layer 0, the layer Draw paints, count as motion.
    return ParticlesShownIn(0);
}

bool game::FieldHeld() const
{
    // True only while the field is drawn and neither field driving, hero-path editing nor an open
    // editor is in progress.
    if (m_gui == nullptr || m_field == nullptr || m_field_driven || m_hero_path_edit_mode ||
        (m_editor != nullptr && m_editor->IsOpen()))
        return false;
    return DrawsFieldIn(CurrentGroup(), m_gui->get_one_button_group(), m_gui->get_two_button_group());
}

void game::InvalidateWhileMoving()
{
    if (manager != nullptr)
        manager->redraw_changes_only = FieldHeld();
    // Once the motion stops, one more redraw takes its last picture away.
    const bool moving = DrawsMotion();
    // Example: moving on frames 1 and 2 and still on frame 3 invalidates frames 1 to 3 but not
    // frame 4.
    if (moving || m_drew_motion)
        Invalidate();
    m_drew_motion = moving;
}

void game::SetPaused(bool pause)
{
    SoundQ::SoundManager* sound = GetSoundManager();
    if (pause)
    {
        Invalidate();
        // A counter, so nested pauses need as many resumes. Each pause stops sound and the
        // renderer again.
        ++m_pause_count;
        if (sound != nullptr)
            sound->SetPaused(true);
        if (m_app != nullptr)
            m_app->SetRendererFlag(false);
        return;
    }
    // Resuming with no pause open is ignored, keeping the count at 0 or above.
    if (m_pause_count <= 0)
        return;
    if (--m_pause_count == 0)
    {
        // Nothing was drawn while paused, and nothing else may have changed since.
        Invalidate();
        if (sound != nullptr)
            sound->SetPaused(false);
        if (m_app != nullptr)
            m_app->SetRendererFlag(true);
    }
}

void game::Draw(Graphics* g)
{
    if (m_pause_count > 0)
        return;
    if (m_editor != nullptr && m_editor->IsOpen())
    {
        m_editor->Draw(g);
        return;
    }
    g->SetColor(Color(0, 0, 0, 255));
    // The field draws only in groups DrawsFieldIn accepts; debug text and jump-out messages also
    // need the font loaded.
    if (m_gui != nullptr && m_field != nullptr &&
        DrawsFieldIn(CurrentGroup(), m_gui->get_one_button_group(), m_gui->get_two_button_group()))
        m_field->draw(g);
    const bool font_loaded = m_font != nullptr && m_font->value.font != nullptr;
    if (m_gui != nullptr && m_field != nullptr && font_loaded)
    {
        if (m_debug_text_shown)
            DrawDebugText(g);
        if (m_jumpouts != nullptr)
            m_jumpouts->draw(g);
    }
    if (m_overlay != nullptr)
        m_overlay->DrawOverlayLines(g, 0);
    // The particle library draws through this frame's graphics, so it is set before every
    // DrawLayer.
    ParticleQ::SetParticleDriverGraphics(g);
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->DrawLayer(0);
}

float game::FieldX(int mx) const
{
    const int w = m_app != nullptr ? m_app->GetLogicalWidth() : width;
    // Maps x across the logical width onto -1..1: on a width of 800, mx 200 gives -0.5.
    return w > 0 ? static_cast<float>(mx) / static_cast<float>(w) * 2.0f - 1.0f : 0.0f;
}

float game::FieldY(int my) const
{
    const int h = m_app != nullptr ? m_app->GetLogicalHeight() : height;
    // Maps y onto 0.75 at the top and -0.75 at the bottom, growing upward: on a height of 600, my
    // 150 gives 0.375.
    return h > 0 ? 0.75f - static_cast<float>(my) / static_cast<float>(h) * 1.5f : 0.0f;
}

bool game::FieldTakesInput() const
{
    // In the play group the field takes input; in other groups, only while its tutorial is modal.
    return m_gui != nullptr && m_field != nullptr && (CurrentGroup() == play_group || m_field->is_tutorial_modal());
}

int game::CurrentGroup() const
{
    // -1 without a gui, which matches no group.
    return m_gui != nullptr ? m_gui->get_current_group() : -1;
}

void game::ShowGroup(int group)
{
    // This and the next three use m_gui without a test, so they are called only while it exists.
    m_gui->show_group(group, true);
}

void game::HideGroup(int group)
{
    m_gui->show_group(group, false);
}

void game::EnterGroup(int group)
{
    m_gui->activate_group(group, false);
}

void game::LeaveGroup(int group)
{
    m_gui->activate_group(group, true);
    // The in-game menu opens over the level at once: the HUD's tooltip goes before the menu's first frame.
    if (group == play_group)
        HideTooltip();
}

void game::OnMouseMove(int mx, int my)
{
    if (m_editor != nullptr && m_editor->IsOpen())
        m_editor->MouseMove(mx, my);
    if (m_gui != nullptr)
        m_gui->set_mouse_position(mx, my);
    if (FieldTakesInput())
        m_field->mouse_move(FieldX(mx), FieldY(my));
}

void game::OnMouseDrag(int mx, int my)
{
    // Drag and button-down reach the editor open or closed; move, button-up and wheel reach it
    // only while open.
    if (m_editor != nullptr)
        m_editor->MouseDrag(mx, my);
    if (FieldTakesInput())
        m_field->mouse_move(FieldX(mx), FieldY(my));
}

void game::OnMouseButtonDown(int mx, int my, int button, int clicks)
{
    if (m_editor != nullptr)
        m_editor->MouseDown(mx, my, button, clicks);
    if (FieldTakesInput())
        m_field->mouse_down(FieldX(mx), FieldY(my), button, clicks);
}

void game::OnMouseButtonUp(int mx, int my, int button, int clicks)
{
    if (m_editor != nullptr && m_editor->IsOpen())
    {
        m_editor->MouseUp(mx, my, button, clicks);
        return;
    }
    if (FieldTakesInput())
        m_field->mouse_up(FieldX(mx), FieldY(my), button, clicks);
    // After the field sees the release, a modal tutorial has its group closed.
    if (m_field != nullptr && m_field->is_tutorial_modal())
        CloseTutorialGroup();
}

void game::OnMouseWheel(int steps)
{
    if (m_editor != nullptr && m_editor->IsOpen())
        m_editor->MouseWheel(steps);
}

void game::OnKeyReleased(int key)
{
    // Editor keys need cheats; shift and return are tracked regardless.
    if (m_cheats_active && m_editor != nullptr)
        m_editor->KeyUp(key);
    if (key == shift_key)
        m_shift_held = false;
    // Only a press seen by this widget sets the flag, so a release here after a press elsewhere
    // just clears it.
    if (key == return_key)
        m_return_down_here = false;
}

void game::OnKeyPressed(int key)
{
    // A key pressed while the editor is open is the editor's alone: the level behind it stays as it was.
    const bool editing = m_editor != nullptr && m_editor->IsOpen();
    if (m_cheats_active && m_editor != nullptr)
        m_editor->KeyDown(key);
    if (m_cheats_active && m_field != nullptr && !editing)
        m_field->key_down(key);
    if (key == shift_key)
        m_shift_held = true;
    if (key == return_key)
        m_return_down_here = true;
    // Only Escape goes on to the group handling.
    if (key != escape_key)
        return;
    HandleEscape();
}

void game::HandleEscape()
{
    if (m_gui == nullptr)
        return;
    // Escape backs out one step from the current group; groups not listed ignore it.
    switch (CurrentGroup())
    {
    case play_group:
        LeaveGroup(play_group);
        ShowGroup(in_game_menu_group);
        EnterGroup(in_game_menu_group);
        break;
    case in_game_menu_group:
        HideGroup(in_game_menu_group);
        LeaveGroup(in_game_menu_group);
        EnterGroup(play_group);
        break;
    case settings_group:
        // Unsaved option changes are undone.
        CloseSettings(false);
        break;
    case 8:
        HideGroup(8);
        LeaveGroup(8);
        ShowGroup(main_menu_group);
        EnterGroup(main_menu_group);
        break;
    case name_entry_group:
        DropNewProfile();
        LeaveNameEntry();
        break;
    case high_score_group:
        HideGroup(high_score_group);
        LeaveGroup(high_score_group);
        // The play group is only entered again, while any other return group is shown first.
        if (m_high_score_return != play_group)
            ShowGroup(m_high_score_return);
        EnterGroup(m_high_score_return);
        break;
    case 17:
    case 24:
    {
        // Either of these groups is hidden and left, and the high-score group is shown and entered
        // in its place.
        const int page = CurrentGroup();
        HideGroup(page);
        LeaveGroup(page);
        ShowGroup(high_score_group);
        EnterGroup(high_score_group);
        break;
    }
    case 31:
        m_gui->close_message_box(true);
        break;
    default:
        break;
    }
}

void game::CloseTutorialGroup()
{
    // The overlay and the field are told even without a gui; only the group switch needs one.
    if (m_overlay != nullptr)
        m_overlay->ClearOverlayLines();
    if (m_field != nullptr)
        m_field->on_dialog_closed();
    if (m_gui == nullptr)
        return;
    HideGroup(tutorial_group);
    LeaveGroup(tutorial_group);
    EnterGroup(play_group);
    m_dialog_continue_pending = true;
    // Example: a fade speed of 0.05 at game time 200 gives a continue time of 220.
    const float speed = m_gui->get_fade_speed(tutorial_group);
    const float now = m_app != nullptr ? m_app->GetGameTime() : 0.0f;
    // The time the window needs to fade out; a group that does not fade lets the dialog follow at once.
    m_dialog_continue_time = static_cast<int>(speed > 0.0f ? now + 1.0f / speed : now);
}

void game::RefreshWelcomeText()
{
    if (m_gui == nullptr)
        return;
    auto* label = dynamic_cast<LabelWidget*>(m_gui->get_widget(welcome_label_id));
    if (label == nullptr)
        return;
    // Emptied first, so without a current player the label stays blank rather than keeping an
    // earlier greeting.
    label->SetText("");
    profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr;
    const auto* player = profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    if (player == nullptr)
        return;
    // The greeting is the services' text for the key, followed by the player's name.
    const std::string text = m_services->text("ID_WELCOME") + ", " + player->value.name->c_str();
    label->SetText(text.c_str());
}

void game::DestroyField()
{
    // Only the field goes; the editor and the jump-out messages stay for the next level.
    m_field.reset();
}

void game::ShowJumpoutMessage(int kind, bool parameter)
{
    if (m_jumpouts != nullptr)
        m_jumpouts->show(kind, parameter);
}

void game::ClearJumpoutMessages()
{
    if (m_jumpouts != nullptr)
        m_jumpouts->clear_shown();
}

bool game::HasJumpoutMessages() const
{
    return m_jumpouts != nullptr && m_jumpouts->get_shown_count() > 0;
}

void game::StartHeroWalk(float from, float to)
{
    // The walk restarts at position 0, so GetHeroPathFraction gives from until the position
    // advances.
    m_hero_walk_position = 0.0f;
    m_hero_walk_start = from;
    m_hero_walk_end = to;
}

float game::GetHeroPathFraction() const
{
    // Linear blend: from 0.2 to 0.6 at position 0.5 gives 0.4.
    return m_hero_walk_start + (m_hero_walk_end - m_hero_walk_start) * m_hero_walk_position;
}

} // namespace Kest
