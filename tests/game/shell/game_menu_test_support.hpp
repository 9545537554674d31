#pragma once
// Fixture for the menu logic and typed-character tests, on the game screen's fixture: a gui.xml holding
// every widget the menus address (their pictures and font registered on demand), two players, a play field
// that logs what the menus and keys ask of it, a recording editor, and an application that counts shutdown
// requests. The players file is plain XML, so a test reads back what a restart would.

#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/slider.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/profile_manager.hpp"
#include "platform/events.hpp"
#include "tests/game/shell/game_test_support.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MenuTestApp : public Kest::app
{
public:
    using Kest::app::app;
    void RequestShutdown() override { ++shutdown_requests; }
    int shutdown_requests = 0;
};

// The editor of developer mode as the hero path keys use it.
class RecordingEditor : public level_editor
{
public:
    int GetLevelCount() const override { return static_cast<int>(starts.size()); }
    float GetLevelPercStart(int level) const override
    {
        return level >= 0 && level < GetLevelCount() ? starts[static_cast<std::size_t>(level)] : 0.0f;
    }
    void SetLevelPercStart(int level, float value) override
    {
        calls.push_back("set " + std::to_string(level) + " " + std::to_string(value));
    }
    void SaveLevels() override { calls.push_back("save"); }
    // Backspace opens and closes it, as it does the real editor.
    [[nodiscard]] bool IsOpen() const override { return open; }
    void KeyDown(int key) override
    {
        if (key == 8)
            open = !open;
    }

    std::vector<float> starts{0.0f, 0.25f, 0.5f};
    std::vector<std::string> calls;
    bool open = false;
};

// A play field that writes what the menus and keys ask of it into a log the test keeps.
class MenuField : public level_field
{
public:
    MenuField(Kest::app* application, std::vector<std::string>* log, int kind, int comics_group)
        : level_field(application), m_log(log), m_kind(kind), m_comics_group(comics_group)
    {
    }
    ~MenuField() override { m_log->push_back("deleted"); }

    void start_level() override { m_log->push_back("start"); }
    void start_board_wave(int order, int mode) override
    {
        m_log->push_back("wave " + std::to_string(order) + " " + std::to_string(mode));
    }
    void show_hint(int kind) override { m_log->push_back("hint " + std::to_string(kind)); }
    void select_hud_slot(int slot) override { m_log->push_back("slot " + std::to_string(slot)); }
    void stop_scripted_events() override { m_log->push_back("stop scripts"); }
    void force_victory() override { m_log->push_back("force victory"); }
    [[nodiscard]] int get_comics_group_after_victory() const override { return m_comics_group; }
    [[nodiscard]] int get_field_kind() const override { return m_kind; }
    void debug_hotkey_8() override { m_log->push_back("8"); }
    void debug_hotkey_b() override { m_log->push_back("b"); }
    void debug_hotkey_c() override { m_log->push_back("c"); }
    void debug_hotkey_i() override { m_log->push_back("i"); }
    void debug_tune_up(int which) override { m_log->push_back("up " + std::to_string(which)); }
    void debug_tune_down(int which) override { m_log->push_back("down " + std::to_string(which)); }
    void key_down(int key) override { keys.push_back(key); }

    std::vector<int> keys; // what reached the field's key handler

private:
    std::vector<std::string>* m_log;
    int m_kind;
    int m_comics_group;
};

// Every group and widget the menus address, with click and hover sounds 10 and 11 on every button.
inline std::string MenuGuiGroups()
{
    std::map<int, std::vector<std::string>> groups;
    const auto button = [&](int group, int id)
    {
        groups[group].push_back("type=\"1\" id=\"" + std::to_string(id) +
                                "\" x=\"0\" y=\"0\" w=\"20\" h=\"10\" sample_id_0=\"10\" sample_id_1=\"11\"");
    };
    const auto add = [&](int group, int id, const std::string& rest)
    { groups[group].push_back("id=\"" + std::to_string(id) + "\" " + rest); };
    const std::string check_box = "type=\"3\" img_0=\"gui/box64.png\"";
    const std::string slider = "type=\"4\" w=\"90\" img_0=\"gui/track.png\" img_1=\"gui/thumb.png\"";
    const std::string label = "type=\"7\" w=\"100\" h=\"20\"";
    const std::map<int, std::vector<int>> buttons = {
        {0, {1, 2, 3, 4, 5, 6}},
        {1, {7, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013}},
        {2, {10, 11, 12, 13, 14}},
        {3, {17, 18}},
        {4, {4001, 4002, 4003}},
        {5, {511, 524, 525, 526}},
        {6, {6002, 6003}},
        {7, {7002, 7003}},
        {8, {51, 53, 54, 55, 56}},
        {9, {61, 62}},
        {11, {11008, 11409}},
        {13, {13010, 13409}},
        {16, {16020, 16030, 16870}},
        {21, {21001}},
        {22, {22010, 22409}},
        {25, {25002}},
        {31, {72011}},
        {34, {34011, 34013}},
        {40, {40001}},
        {41, {41010}},
        {43, {43010, 43409}},
        {45, {45010, 45409}},
        {47, {47010, 47409}},
        {49, {49002, 49003}},
        {51, {51001, 51002, 51003}},
        {52, {52001, 52002, 52003}},
        {53, {53001, 53002, 53003}},
        {54, {54001, 54002, 54003}},
        {55, {55001, 55003}},
        {56, {56001}},
        {58, {58010, 58409}},
        {60, {60001}},
    };
    for (const auto& [group, ids] : buttons)
        for (int id : ids)
            button(group, id);
    add(0, 65535, label);
    for (int id : {24, 73002, 80001, 80003, 5026})
        add(5, id, check_box);
    for (int id : {25, 26, 5091})
        add(5, id, slider);
    add(56, 56008, slider);
    add(8, 52, "type=\"5\" w=\"200\" h=\"100\" fnt=\"fonts/none.txt\" sb_width=\"16\"");
    add(9, 63, "type=\"2\" w=\"200\" h=\"20\" fnt=\"fonts/none.txt\" max_chars=\"20\"");
    for (int i = 0; i < 10; ++i)
        for (int base : {16050, 16150})
            add(16, base + 10 * i, label);
    for (int i = 0; i < 10; ++i)
        for (int base : {17050, 17150})
            add(17, base + 10 * i, label);
    add(31, 72012, label);
    add(34, 34012, label);

    std::string text;
    for (const auto& [group, widgets] : groups)
    {
        text += "<group_" + std::to_string(group) + " widgets_qty=\"" + std::to_string(widgets.size()) + "\">";
        for (std::size_t i = 0; i < widgets.size(); ++i)
            text += "<widget_" + std::to_string(i) + " " + widgets[i] + "/>";
        text += "</group_" + std::to_string(group) + ">";
    }
    return text;
}

class GameMenuTest : public GameScreenTest
{
protected:
    // The players the tests start with: Ann (current) and Bo.
    static constexpr const char* two_players =
        "<?xml version=\"1.0\"?>\n<root user_qty=\"2\" last_user=\"0\">"
        "<user_0 name=\"Ann\" fullscreen=\"0\" custom_cur=\"1\" simple_cur=\"0\" sfx_volume=\"0.5\" "
        "mus_volume=\"0.5\" next_level=\"content/level/level_003.xml\" difficulty=\"1\"/>"
        "<user_1 name=\"Bo\" fullscreen=\"0\" custom_cur=\"0\" simple_cur=\"0\" sfx_volume=\"0.5\" "
        "mus_volume=\"0.5\" next_level=\"content/level/level_000.xml\" difficulty=\"1\"/></root>\n";

    void SetUp() override
    {
        GameScreenTest::SetUp();
        WritePng("gui/box64.png", 64, 32, 0xFF00FF00);
        WritePng("gui/track.png", 90, 10, 0xFF0000FF);
        WritePng("gui/thumb.png", 10, 16, 0xFFFF0000);
        WritePng("content/texture/tutorial/checkpoint_0.png", 8, 8, 0xFFFF0000);
        WritePng("content/texture/tutorial/checkpoint_1.png", 8, 8, 0xFF0000FF);
        mFactory.register_default(
            [this](Kest::app* application, config_handle& level, config_handle&, bool) -> std::unique_ptr<level_field>
            {
                return std::make_unique<MenuField>(application, &mFieldLog, level.get_int("root/m_class_type"),
                                                   level.get_int("root/comics"));
            });
        mFactory.set_editor_creator(
            [this](Kest::app*)
            {
                auto editor = std::make_unique<RecordingEditor>();
                mEditor = editor.get();
                return editor;
            });
        for (const char* key : {"ID_TXT_ARE_YOU_SURE_EXIT", "ID_TXT_ARE_YOU_SURE_EXIT_MENU",
                                "ID_CONFIRM_PROFILE_DELETE", "ID_MAX_PLAYERS_REACHED", "ID_TXT_DEPR_NAME_SYMBOLS",
                                "ID_TXT_NAME_UNIQUE", "ID_ONLY_SPACES", "ID_TXT_FULLSCREEN_UNAVAIL", "ID_TXT_CHEATS"})
            mServices.texts[key] = std::string("text of ") + key;
        mServices.texts["ID_WELCOME"] = "Welcome";
    }

    // The application with the players file (none: no file), then the game screen attached. game_attributes
    // go on the root of "content/game.xml"; screen_width is the desktop's width (1024 or less forces full
    // screen).
    Kest::game& Start(const char* players = two_players, const std::string& game_attributes = "cheats=\"0\"",
                      int screen_width = 1280)
    {
        if (players != nullptr)
            TestSupport::WriteFile("players/user.xml", players);
        WriteGameSettings(game_attributes);
        WriteGui(MenuGuiGroups());
        TestSupport::WriteFile("content/resources.xml",
                               "<?xml version=\"1.0\"?>\n<root>" + StartGroups() +
                                   "<on_demand resource_qty=\"6\">"
                                   "<r0 name=\"gui/box64.png\" type=\"1\"/><r1 name=\"gui/track.png\" type=\"1\"/>"
                                   "<r2 name=\"gui/thumb.png\" type=\"1\"/><r3 name=\"fonts/none.txt\" type=\"2\"/>"
                                   "<r4 name=\"content/texture/tutorial/checkpoint_0.png\" type=\"1\"/>"
                                   "<r5 name=\"content/texture/tutorial/checkpoint_1.png\" type=\"1\"/>"
                                   "</on_demand></root>\n");
        Kest::display_facts desktop;
        desktop.settings_known = true;
        desktop.desktop_bits = 32;
        desktop.screen_width = screen_width;
        desktop.screen_height = 1024;
        auto application = std::make_unique<MenuTestApp>(desktop);
        mMenuApp = application.get();
        mApp = std::move(application);
        // The first loading step ends under the splash however slowly the test runs.
        mApp->SetSplashClock(StillSplashClock);
        mApp->Init();
        mApp->LoadResourcesInMainThread();
        mServices.res = mApp->GetResources();
        return StartGame();
    }

    void Stop()
    {
        Detach();
        mGame.reset();
        mApp.reset();
        mMenuApp = nullptr;
    }

    // Ends the run as the program does (the players are saved) and reads the players file back.
    std::unique_ptr<profile_manager> Restart()
    {
        Stop();
        return std::make_unique<profile_manager>(nullptr, "players/user.xml", 1.0f, 1.0f);
    }

    // Builds the logging field of a level file of that kind; comics_group: the group it shows after a
    // victory (-1 none).
    void LoadField(int kind, int comics_group = -1, const char* file = "content/level/level_003.xml")
    {
        WriteLevel(file,
                   "m_class_type=\"" + std::to_string(kind) + "\" comics=\"" + std::to_string(comics_group) + "\"");
        ASSERT_TRUE(mGame->LoadLevel(file, false));
        ASSERT_NE(mGame->GetField(), nullptr);
        mFieldLog.clear();
    }

    gui& Gui() { return *mGame->GetGui(); }
    profile_manager& Players() { return *mApp->GetProfiles(); }
    player_profile& Player(int index) { return Players().get_player(index)->value; }
    int Current() { return Gui().get_current_group(); }
    bool Shown(int group) { return Gui().get_group(group)->fading_in; }
    Kest::Widget* Focus() { return mApp->GetWidgetManager()->focus_widget; }

    // A click on the button once its group has faded in.
    void Click(int id)
    {
        if (Current() >= 0)
            Gui().set_group_fade(Current(), 1.0f);
        mGame->OnButtonClicked(id);
    }
    // Characters typed while the game screen has the keyboard; a return comes, as from the keyboard, with
    // the key-down before its character and the key-up after it.
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            if (c == '\r')
                mGame->OnKeyPressed(Kest::game::return_key);
            mGame->OnCharTyped(static_cast<unsigned char>(c));
            if (c == '\r')
                mGame->OnKeyReleased(Kest::game::return_key);
        }
    }
    // A key pressed and let go on the keyboard: the messages the window receives for it (the key-down, the
    // character the system makes of it, the key-up) go through the window procedure and the application's
    // queue, and so reach whichever widget has the keyboard at each of them.
    void PressKey(int virtual_key)
    {
        std::vector<Platform::WindowMessage> messages;
        Platform::InputEvent key;
        key.window = mApp->GetMainWindow();
        key.virtualKey = virtual_key;
        key.kind = Platform::InputKind::kKeyDown;
        Platform::TranslateInputEvent(key, messages);
        key.kind = Platform::InputKind::kKeyUp;
        Platform::TranslateInputEvent(key, messages);
        for (const Platform::WindowMessage& message : messages)
            mApp->WindowProc(message);
        mApp->HandleQueuedMessages(false);
    }

    template <typename T> T* Widget(int id) { return dynamic_cast<T*>(Gui().get_widget(id)); }
    std::string LabelText(int id) { return Widget<Kest::LabelWidget>(id)->label; }
    std::string MessageText(bool one_button) { return LabelText(one_button ? 72012 : 34012); }
    std::vector<std::string> ListLines() { return Widget<Kest::ListWidget>(52)->lines; }

    MenuTestApp* mMenuApp = nullptr;    // mApp while it is a MenuTestApp
    RecordingEditor* mEditor = nullptr; // owned by the game screen
    std::vector<std::string> mFieldLog; // outlives the fields
};
