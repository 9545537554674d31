#pragma once
// The game screen: the one widget on which the whole game is played. The application creates it from
// "content/game.xml" when loading has finished and adds it to the widget manager. It owns everything that
// lives during play: the gui (menus and HUD groups of "content/gui.xml"), the current level's field, the
// level editor (developer mode only), the map overlay, the jump-out messages, the screen shake and the typed
// cheat-word detector.
//
// The game's state is the gui's current group: 1 playing, 0 the main menu, every other screen another
// group. It decides what runs, what is drawn and where input goes. Every gui widget is built with the game
// screen as its listener, so all menu events arrive here.
//
// The field works in field space: x from -1 (left edge) to 1 (right edge), y from 0.75 (top) to -0.75
// (bottom). Times held as integers are game-clock values (10 ms units) truncated toward zero.
//
// Files: game.cpp (object, attachment, drawing, input, services), game_update.cpp (the per-cycle update),
// level_switch.cpp (level loading), game_menu.cpp (menu handlers), game_typing.cpp (typed characters, cheat
// word, developer keys). Main thread only.

#include "framework/widgets/widget.hpp"
#include "game/shell/gui_services.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/res_manager.hpp"

#include <memory>
#include <optional>
#include <string>

class config_handle;
class field_factory;
class gui;
class jumpout_messages;
class level_editor;
class level_field;
class shake_effect;

namespace EngineQ
{
class CheatCodeList;
}

namespace SplineQ
{
class SplineNull;
}

namespace ParticleQ
{
class ParticleDriverApp;
}

namespace Kest
{

class after_render;
class app;
class Graphics;

class game : public Widget, public gui_game
{
public:
    // The player's settings as the option widgets show them, for the current player.
    struct options_cache
    {
        bool full_screen = false;
        bool custom_cursor = false;
        bool simple_cursor = false;
        bool disable_tutorial = false;
        float effects_volume = 1.0f; // 0..1
        float music_volume = 1.0f;   // 0..1
        bool sound_muted = false;
        float difficulty = 1.0f; // 0.1..2.0
    };

    // Groups of "content/gui.xml" the game screen addresses by number.
    static constexpr int main_menu_group = 0;
    static constexpr int play_group = 1;
    static constexpr int in_game_menu_group = 2;
    static constexpr int settings_group = 5;
    static constexpr int name_entry_group = 9;
    static constexpr int high_score_group = 16;
    static constexpr int tutorial_group = 25;
    static constexpr int difficulty_group = 56;
    static constexpr int welcome_label_id = 65535;
    static constexpr int profile_list_id = 52;
    static constexpr int name_edit_id = 63;
    static constexpr const char* first_level_file = "content/level/level_000.xml";
    static constexpr const char* common_level_file = "content/level/common.xml";
    static constexpr const char* gui_file = "content/gui.xml";
    // The last sentence of every box that says a level can't be played.
    static constexpr const char* played_levels_advice = "The levels you have played can still be chosen on the map.";
    static constexpr const char* font_file = "content/font/ComicSansMS18Bold.txt";
    static constexpr const char* particle_precache_file = "content/particle/precache.ini";
    static constexpr int shift_key = 16;
    static constexpr int escape_key = 27;
    static constexpr int return_key = 13;

    // Reads the game settings at path ("content/game.xml"). services: the clock, resources, sounds and
    // particles the gui and the overlay use (null: the application's and the drivers'). factory: where
    // fields, the editor and the jump-out messages come from (null: the program's).
    game(app* application, const char* path, std::unique_ptr<gui_services> services = nullptr,
         field_factory* factory = nullptr);
    ~game() override;
    game(const game&) = delete;
    game& operator=(const game&) = delete;

    // Widget operations.
    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Update() override;
    void UpdateF(float dt) override;
    void Draw(Graphics* g) override;
    void OnKeyPressed(int key) override;
    void OnKeyReleased(int key) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseButtonDown(int x, int y, int button, int clicks) override;
    void OnMouseButtonUp(int x, int y, int button, int clicks) override;
    void OnMouseDrag(int x, int y) override;
    void OnMouseWheel(int steps) override;

    // The application losing (true) or regaining (false) activity; nested: two pauses need two resumes.
    // While paused nothing updates or draws.
    virtual void SetPaused(bool pause);

    // Services for the fields, the overlay, the editor and the gui.
    [[nodiscard]] level_field* GetField() const { return m_field.get(); }
    void DestroyField() override;
    [[nodiscard]] gui* GetGui() const { return m_gui.get(); }
    [[nodiscard]] shake_effect* GetShake() const { return m_shake.get(); }
    [[nodiscard]] after_render* GetOverlay() const { return m_overlay.get(); }
    [[nodiscard]] jumpout_messages* GetJumpoutMessages() const { return m_jumpouts.get(); }
    [[nodiscard]] level_editor* GetEditor() const { return m_editor.get(); }
    [[nodiscard]] app* GetApp() const { return m_app; }
    [[nodiscard]] gui_services* GetServices() const { return m_services.get(); }
    // Why the game settings file was not taken in whole (its parse error and where), and so left unread; empty
    // when it was read whole or is missing (its values then keep their defaults).
    [[nodiscard]] const std::string& GetSettingsReadError() const { return m_settings_read_error; }
    void ShowJumpoutMessage(int kind, bool parameter);
    // The shown messages go, the queue stays.
    void ClearJumpoutMessages();
    [[nodiscard]] bool HasJumpoutMessages() const;
    [[nodiscard]] bool AreCheatsActive() const { return m_cheats_active; }
    [[nodiscard]] bool IsDeveloperMode() const { return m_developer_mode; }
    void SetVictoryFlag(bool victory) { m_victory_flag = victory; }
    [[nodiscard]] bool GetVictoryFlag() const { return m_victory_flag; }
    [[nodiscard]] int GetPauseCount() const { return m_pause_count; }
    [[nodiscard]] bool IsDrawingPaused() const override { return m_pause_count > 0; }
    // Some system of the particle layer has live particles to draw.
    [[nodiscard]] static bool ParticlesShownIn(int layer);
    // A dialog with invert_time_pause flips whether the level clock runs during play.
    void ToggleLevelClockPause() { m_level_clock_pause = !m_level_clock_pause; }
    void ClearLevelClockPause() { m_level_clock_pause = false; }
    [[nodiscard]] bool IsLevelClockPaused() const { return m_level_clock_pause; }
    // Starts the hero's walk along the map path between two path fractions.
    void StartHeroWalk(float from, float to);
    [[nodiscard]] float GetHeroWalkPosition() const { return m_hero_walk_position; }
    // start + (end - start) x position.
    [[nodiscard]] float GetHeroPathFraction() const;
    [[nodiscard]] float GetHeroWalkStart() const { return m_hero_walk_start; }
    [[nodiscard]] float GetHeroWalkEnd() const { return m_hero_walk_end; }
    [[nodiscard]] SplineQ::SplineNull* GetHeroPath() const { return m_hero_path.get(); }
    [[nodiscard]] const options_cache& GetOptions() const { return m_options; }
    [[nodiscard]] bool IsDialogContinuePending() const { return m_dialog_continue_pending; }
    [[nodiscard]] int GetDialogContinueTime() const { return m_dialog_continue_time; }
    // The field is deleted once the main menu has faded in.
    void DropFieldOnMainMenu() { m_drop_field_on_main_menu = true; }

    // Level switch: builds the field of the level file (reload: the map's choice of a level). True when a
    // new field was built and started.
    bool LoadLevel(const char* name, bool reload);
    // Transition pictures in existence (held by the switch or by a field); a diagnostic for lost pictures.
    [[nodiscard]] static int LiveSnapshotImages();
    void ChangeLevel(const char* name);
    bool LoadCurrentPlayerLevel() override;
    // Why the last LoadLevel built no field, in the player's words; empty after one that did.
    [[nodiscard]] const std::string& GetLevelRefusal() const { return m_level_refusal; }
    // Why a won level's next level can't become the player's place, in the player's words ("its name leaves the
    // content folder"); empty when it can: a level file named as the game's levels are, read whole, that gives
    // its class type. The place is checked like this when the player file is read back, and the level switch
    // reads the file the same way.
    [[nodiscard]] static std::string NextLevelRefusal(const std::string& name);
    // A win kept the player's place because its next level was refused: Continue after it (or the pages that
    // follow it) says why and goes back to the main menu instead of playing. Forgotten when a level starts.
    void KeepPlaceAfterVictory(const std::string& next_level, const std::string& refusal);

    // Hides the tutorial window (group 25) and returns to play; the field's next dialog follows once the
    // window has faded out.
    void CloseTutorialGroup();
    // The welcome label: "ID_WELCOME" + ", " + the current player's name, or empty without a player.
    void RefreshWelcomeText();
    // A window point in field space.
    [[nodiscard]] float FieldX(int x) const;
    [[nodiscard]] float FieldY(int y) const;
    // The groups in which the field is drawn (with the gui's one- and two-button message groups), in which
    // the game clock runs while a field exists, and in which the level clock stands still.
    [[nodiscard]] static bool DrawsFieldIn(int group, int one_button_group, int two_button_group);
    [[nodiscard]] static bool AdvancesClockIn(int group);
    [[nodiscard]] static bool ShiftsLevelClockIn(int group);

    // Menu logic and typed characters (game_menu.cpp, game_typing.cpp).
    void OnButtonClicked(int id) override;
    void OnButtonHoverEnter(int id) override;
    void OnButtonHoverMove(int id, int x, int y) override;
    void OnEditEntered(int id, const std::string& text) override;
    bool AllowEditKey(int id, int key) override;
    void OnCheckboxToggled(int id, bool checked) override;
    void OnSliderMoved(int id, double value) override;
    void OnListItemClicked(int id, int line, int clicks) override;
    void OnCharTyped(int character) override;
    void RefreshOptionWidgets();
    void StoreOptions();
    void FillScoreTables();
    void RefillProfileList();
    void CommitProfileName(const char* name);
    void ShowDifficultyScreen();
    void DrawHeroPathEditInfo(Graphics* g);
    // The developer block of the field's debug values.
    void DrawDebugText(Graphics* g);
    // The cheat-word detector with its one word; deleted by DeleteCheatWords.
    void CreateCheatWords();
    void DeleteCheatWords();
    [[nodiscard]] EngineQ::CheatCodeList* GetCheatWords() const { return m_cheat_words; }

private:
    // The field takes input: gui and field exist and the group is 1 or the tutorial holds the play.
    [[nodiscard]] bool FieldTakesInput() const;
    [[nodiscard]] int CurrentGroup() const;
    void ShowGroup(int group);
    void HideGroup(int group);
    void EnterGroup(int group);
    void LeaveGroup(int group);
    void HandleEscape();
    void ReadSettings(const char* path);
    // Frame update steps (game_update.cpp).
    void UpdateClocksAndField(float dt);
    void UpdateTooltips();
    // Takes down the HUD's tooltip, shown or waiting for its delay.
    void HideTooltip();
    void UpdateHeroWalk(float dt);
    void UpdateTutorialArrows();
    void UpdateBlink();
    void UpdateDifficultyMarks();
    // Play on the level map is off, and looks it, until a cleared level is picked.
    void SyncMapPlayButton();
    void CreateFirstProfile();
    void SyncWindowedState();
    // What the screen draws itself can differ from one cycle to the next and shows: the field in its groups,
    // the editor, debug and jump-out texts, live particles of layer 0.
    [[nodiscard]] bool DrawsMotion() const;
    // A widget drawn above this screen covers all of it opaquely.
    [[nodiscard]] bool IsCoveredAbove() const;
    // Marks the screen for redraw while it draws motion and once after.
    void InvalidateWhileMoving();
    // The level is shown but held (under a dialog, a lesson panel, a pause): nothing of it moves on but what
    // follows the clock, so the screen is repainted only where the picture changes.
    [[nodiscard]] bool FieldHeld() const;
    // Level switch steps (level_switch.cpp).
    std::unique_ptr<level_field> BuildField(int class_type, config_handle& level, config_handle& common,
                                            bool skip_establishing);
    void BuildPreviousField(const char* previous, config_handle& common);
    // A level LoadLevel could not start: one box names it and says why, and the play group that a field
    // which gave up may have put up goes. The player stays where the start was asked for. next: the box calls
    // it the next level (a won level's).
    void ReportUnplayableLevel(const std::string& name, bool next = false);
    // The same, and the game screen goes back to the main menu from the group it is in, without a field.
    void LeaveUnplayableLevel(const std::string& name, bool next = false);
    // A next level refused at a win: said as an unplayable next level, and the game screen goes back to the
    // main menu; true when there was one (it is then forgotten).
    bool LeaveRefusedNextLevel();

    std::unique_ptr<level_editor> m_editor;
    app* m_app = nullptr;
    std::unique_ptr<level_field> m_field;
    std::string m_level_refusal; // why the last LoadLevel built no field
    struct refused_level
    {
        std::string name;
        std::string refusal;
    };
    std::optional<refused_level> m_refused_next_level; // of the last win, until a level starts
    std::string m_settings_read_error;
    int m_pause_count = 0;
    std::unique_ptr<gui> m_gui;
    int m_page_chain_opener = 0;
    int m_settings_opener = 0;
    int m_high_score_return = 0;
    int m_name_entry_return = 0;
    bool m_new_profile_mode = false;
    bool m_refreshing_options = false;
    options_cache m_options;
    // The Return key-down of the press now held reached the game screen: only then does its Enter character
    // act on the menus. A Return pressed in the name box is that box's, and the box may open a message that
    // the character would otherwise close at once.
    bool m_return_down_here = false;
    bool m_victory_flag = false;
    bool m_attaching = false;
    std::unique_ptr<kx::g_string> m_first_level;
    kx::g_string m_default_profile_name;
    std::unique_ptr<after_render> m_overlay;
    std::unique_ptr<shake_effect> m_shake;
    bool m_cheats_active = false;
    bool m_developer_mode = false;
    res_handle m_font = nullptr;
    std::unique_ptr<jumpout_messages> m_jumpouts;
    EngineQ::CheatCodeList* m_cheat_words = nullptr; // owned; made and freed in game_typing.cpp
    bool m_watermark_shown = false;
    bool m_last_windowed = false;
    bool m_dialog_continue_pending = false;
    int m_dialog_continue_time = 0;
    bool m_level_clock_pause = false;
    std::unique_ptr<SplineQ::SplineNull> m_hero_path;
    float m_hero_speed = 0.0f;
    float m_hero_walk_position = 0.0f; // 0..1
    float m_hero_walk_start = 0.0f;
    float m_hero_walk_end = 0.0f;
    bool m_hero_path_edit_mode = false;
    int m_hero_path_edit_level = 0;
    bool m_shift_held = false;
    float m_tutorial_arrow_amplitude = 0.0f; // pixels
    float m_tutorial_arrow_speed = 0.0f;     // radians per game-clock unit
    bool m_drop_field_on_main_menu = false;
    int m_blink_delay_max = 0;
    int m_blink_time = 0;
    int m_next_blink_time = 0;
    bool m_blink_on = false;
    int m_blink_burst = 0;
    int m_difficulty_return = 0;
    bool m_debug_text_shown = false;
    bool m_drew_motion = false;  // DrawsMotion at the last cycle
    bool m_field_driven = false; // the field was updated, or its HUD slid, at the last cycle
    std::unique_ptr<gui_services> m_services;
    field_factory* m_factory = nullptr;
    // Loads the particle library's textures as display images; handed to its driver while the game lives.
    std::unique_ptr<ParticleQ::ParticleDriverApp> m_particle_images;

    // Menu logic and typed characters: members of game_menu.cpp and game_typing.cpp go below.
    // Group moves of the menus: show and enter, hide and leave; back to the group that opened a screen
    // (the main menu, or the in-game menu with the level showing through it).
    void ShowAndEnter(int group);
    void HideAndLeave(int group);
    void ReturnToOpener(int opener);
    // A message box with the registry's text for text_id; hide_current hides the screen under it.
    void ShowMessage(const char* text_id, bool one_button, bool hide_current, int value);
    void PlayMenuSound(int id);
    void FocusWidget(Widget* widget);
    [[nodiscard]] class ListWidget* ProfileList() const;
    [[nodiscard]] class EditWidget* NameEdit() const;
    // The button table, split by what the buttons belong to; each answers whether it knew the id.
    bool MenuButton(int id);
    bool PageButton(int id);
    bool PlayButton(int id);
    void AnswerYes(int value);
    void OpenSettings(int opener);
    // keep: settings OK (the options cache becomes the player's); otherwise cancel (the player's stored
    // settings take effect again).
    void CloseSettings(bool keep);
    void OpenMap();
    void ClosePageChain();
    void TurnPage(int from, int to);
    void PlayCurrentLevel();
    void ContinueAfterVictory();
    void PlaySelectedLevel();
    void StartRenaming();
    void StartNewProfile();
    void DeleteSelectedProfile();
    // In new-profile mode the player just added goes again.
    void DropNewProfile();
    void CancelNaming();
    void LeaveNameEntry();
    // typed: the text whose characters are checked; stored: the text checked for uniqueness and blanks and
    // stored. restore_duplicate: a name another player has puts the player's name back into the edit box.
    void CommitName(const std::string& typed, const std::string& stored, bool restore_duplicate);
    void CheatKey(int character);
    void DeveloperKey(int character);
    void HeroPathEditKey(int character);
    void MenuShortcut(int character);

public:
    // The word that turns the cheat keys on (tests type it).
    [[nodiscard]] static const char* CheatWord();
};

} // namespace Kest
