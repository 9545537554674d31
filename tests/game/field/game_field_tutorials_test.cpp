// Tutorial events: loading, the timed automatic showing, and what showing one does to the gui.

#include "framework/widgets/widget_manager.hpp"
#include "tests/game/field/field_window_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// A tutorial table of events given as the attribute texts of t0, t1, ...
std::string TutorialTable(const std::vector<std::string>& events, int group = 25)
{
    std::string text = "<tutorial m_tutor_group=\"" + std::to_string(group) + "\" event_qty=\"" +
                       std::to_string(events.size()) + "\">";
    for (std::size_t i = 0; i < events.size(); ++i)
        text += "<t" + std::to_string(i) + " " + events[i] + "/>";
    return text + "</tutorial>";
}

// Level flags making the listed events pending.
std::string Flags(const std::vector<int>& events)
{
    std::string text = "<tutorial_flags";
    for (const int n : events)
        text += " t" + std::to_string(n) + "=\"1\"";
    return text + "/>";
}

class Tutorials : public FieldWindowTest
{
protected:
    void SetUp() override
    {
        FieldWindowTest::SetUp();
        MakeResources({{"pics/panel.png", 200, 100, 1},
                       {"pics/icon.png", 8, 8, 1},
                       {"pics/arrow.png", 8, 8, 1},
                       {"pics/cel64.png", 128, 64, 2}});
        MakeGui();
    }
};

// Stands in for the game screen under the gui: the widget a press reaches when no gui widget takes it.
class BoardStandIn : public Kest::Widget
{
public:
    void OnMouseButtonDown(int mx, int my, int /*button*/, int /*clicks*/) override { presses.emplace_back(mx, my); }
    std::vector<std::pair<int, int>> presses;
};

// The gui's widgets under a widget manager, over the board stand-in, as the game lays them out.
class TutorialPresses : public Tutorials
{
protected:
    void SetUp() override
    {
        Tutorials::SetUp();
        mManager.SetScaling(Kest::Rect(0, 0, 1024, 768), Kest::Rect(0, 0, 1024, 768));
        mBoard.SetBounds(0, 0, 1024, 768);
        mManager.AddChild(&mBoard);
        MakeGui("", &mManager);
    }
    void TearDown() override
    {
        mWindowField.reset();
        mGui.reset();
        mManager.RemoveChild(&mBoard);
        Tutorials::TearDown();
    }

    // The widget a press at (x, y) went to (null: none), the press released again.
    Kest::Widget* Press(int x, int y)
    {
        mManager.MouseMoveTo(x, y);
        mManager.HandleMouseDown(x, y, 1);
        Kest::Widget* taken = mManager.pressed_widget;
        mManager.HandleMouseUp(x, y, 1);
        return taken;
    }

    Kest::WidgetManager mManager{nullptr};
    BoardStandIn mBoard;
};

} // namespace

TEST_F(Tutorials, LoadsTheTableWithItsTextBoxesArrowAnglesAndLevelFlags)
{
    mWindowHost.texts["ID_T0"] = "Drag three bricks.";
    WriteCommon("",
                TutorialTable({"name=\"first\" image_name=\"pics/panel.png\" text=\"ID_T0\" auto_activate=\"1\" "
                               "auto_delay=\"250.5\" x=\"100\" y=\"50\" sx=\"3\" sy=\"4\" w=\"300\" h=\"120\" "
                               "itx=\"20\" ity=\"10\" icon_image_name=\"pics/icon.png\" icon_sx=\"5\" icon_sy=\"6\" "
                               "arrow_image_name_0=\"pics/arrow.png\" arrow_x_0=\"7\" arrow_y_0=\"8\" "
                               "arrow_angle_0=\"90\" arrow_angle_1=\"-45\" dynamic=\"1\"",
                               "text=\"ID_MISSING\""}));
    WriteLevel("", Flags({1}));
    WindowField& field = BuildWindowField();
    ASSERT_EQ(field.get_tutor_events().size(), 2);
    EXPECT_EQ(field.get_tutor_group(), 25);
    const auto& e = field.get_tutor_events()[0];
    EXPECT_EQ(e.name, "first");
    EXPECT_EQ(e.text, "Drag three bricks.");
    EXPECT_TRUE(e.auto_activate);
    EXPECT_FLOAT_EQ(e.auto_delay, 250.5f);
    EXPECT_FALSE(e.pending) << "no flag for t0";
    EXPECT_TRUE(e.dynamic);
    EXPECT_EQ((std::vector<int>{e.text_x, e.text_y, e.text_w, e.text_h}), (std::vector<int>{20, 10, 260, 100}));
    EXPECT_EQ(e.arrows[0].image_name, "pics/arrow.png");
    EXPECT_FLOAT_EQ(e.arrows[0].angle, 1.5707964f);
    EXPECT_FLOAT_EQ(e.arrows[1].angle, 0.002f) << "negative angles are stored as the small positive one";
    EXPECT_FLOAT_EQ(e.arrows[2].angle, 0.002f) << "a missing (0 degree) angle too";
    EXPECT_TRUE(field.get_tutor_events()[1].pending);
    EXPECT_EQ(field.get_tutor_events()[1].text, "") << "an unknown text id gives the registry's empty text";
}

// The fitting measures with label 25003's font (empty here, so the text adds nothing) and raises the box to
// the picture's cels: 64-pixel cels with margins of 16 give at least 96 each way, and the panel changes by
// exactly the change of the text box, growing or shrinking.
TEST_F(Tutorials, TextFittingRaisesTheBoxToThePictureCels)
{
    WriteCommon("", TutorialTable({"image_name=\"pics/cel64.png\" w=\"100\" h=\"60\" itx=\"16\" ity=\"16\" "
                                   "preautoexpand_height=\"1\"",
                                   "image_name=\"pics/cel64.png\" w=\"300\" h=\"200\" itx=\"16\" ity=\"16\" "
                                   "preautoexpand_height=\"1\"",
                                   "image_name=\"pics/cel64.png\" w=\"100\" h=\"60\" itx=\"16\" ity=\"16\"",
                                   "image_name=\"pics/unknown.png\" w=\"100\" h=\"60\" itx=\"16\" ity=\"16\" "
                                   "preautoexpand_height=\"1\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    const struct
    {
        const char* name;
        int w, h, text_w, text_h;
    } cases[] = {
        {"grown from 68 x 28", 128, 128, 96, 96},
        {"shrunk from 268 x 168", 128, 128, 96, 96},
        {"not asked for", 100, 60, 68, 28},
        {"unknown picture: no fitting", 100, 60, 68, 28},
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto& e = field.get_tutor_events()[i];
        EXPECT_EQ((std::vector<int>{e.w, e.h, e.text_w, e.text_h}),
                  (std::vector<int>{cases[i].w, cases[i].h, cases[i].text_w, cases[i].text_h}));
    }
    EXPECT_EQ(LoadedPictures(), 1) << "only the label's font stays; the pictures were given back";
}

// The automatic rule counts from the tutorial clock and fires strictly after the delay, one event a frame,
// and only while no panel is on screen.
TEST_F(Tutorials, AutomaticEventsFireStrictlyAfterTheirDelayOneAFrame)
{
    WriteCommon("", TutorialTable({"auto_activate=\"1\" auto_delay=\"500\" w=\"10\" h=\"10\"",
                                   "auto_activate=\"1\" auto_delay=\"100\" w=\"10\" h=\"10\"",
                                   "auto_activate=\"1\" auto_delay=\"100\" w=\"10\" h=\"10\" dynamic=\"1\"",
                                   "auto_activate=\"0\" auto_delay=\"0\" w=\"10\" h=\"10\""}));
    WriteLevel("", Flags({0, 1, 2, 3}));
    WindowField& field = BuildWindowField();
    mWindowHost.clock = 1000.7f;
    field.reset_tutorial_clock();
    EXPECT_EQ(field.get_tutorial_clock(), 1000);

    mWindowHost.clock = 1100.0f; // exactly the delay of events 1 and 2
    field.update_tutorials();
    EXPECT_EQ(field.get_shown_tutorial(), -1);
    EXPECT_EQ(mGui->get_current_group(), 1);

    mWindowHost.clock = 1101.0f;
    field.update_tutorials();
    EXPECT_EQ(field.get_shown_tutorial(), 1) << "the lower index of the two due events";
    EXPECT_EQ(mGui->get_current_group(), 25);
    EXPECT_FALSE(field.get_tutor_events()[1].auto_activate);
    EXPECT_FALSE(field.get_tutor_events()[1].pending);
    EXPECT_TRUE(field.get_tutor_events()[2].auto_activate) << "one event per frame";

    // The panel is on screen until its fade drops below 0.05.
    mGui->set_group_fade(25, 0.05f);
    mGui->activate_group(1, false);
    field.update_tutorials();
    EXPECT_EQ(field.get_shown_tutorial(), 1);
    mGui->set_group_fade(25, 0.04f);
    field.update_tutorials();
    EXPECT_EQ(field.get_shown_tutorial(), 2);
    EXPECT_TRUE(field.get_tutor_events()[0].auto_activate) << "not yet due";
    EXPECT_TRUE(field.get_tutor_events()[3].pending) << "never shown automatically";
}

TEST_F(Tutorials, ShowingPlacesThePanelAndLeavesPlay)
{
    mWindowHost.texts["ID_T0"] = "Hello";
    WriteCommon("", TutorialTable({"image_name=\"pics/panel.png\" text=\"ID_T0\" x=\"100\" y=\"50\" sx=\"3\" sy=\"4\" "
                                   "w=\"150\" h=\"80\" corr_sx=\"1\" corr_sy=\"1\" itx=\"20\" ity=\"10\" "
                                   "icon_image_name=\"pics/icon.png\" icon_sx=\"5\" icon_sy=\"6\" "
                                   "arrow_image_name_0=\"pics/arrow.png\" arrow_x_0=\"7\" arrow_y_0=\"8\" "
                                   "arrow_angle_0=\"90\" arrow_image_name_2=\"pics/arrow.png\" arrow_x_2=\"-9\""}));
    WriteLevel("", Flags({0}));
    WindowField& field = BuildWindowField();
    field.show_tutorial(0, false);

    // The picture is 200 x 100, so corr_sx and corr_sy shift the panel by 50 and 20.
    const int px = 100 + 3 + 50;
    const int py = 50 + 4 + 20;
    const gui_widget& label = Widget(25003);
    EXPECT_EQ((std::vector<int>{label.x, label.y, label.w, label.h}), (std::vector<int>{px + 20, py + 10, 110, 60}));
    EXPECT_EQ(LabelText(25003), "Hello");
    const gui_widget& panel = Widget(25001);
    EXPECT_EQ((std::vector<int>{panel.x, panel.y, panel.w, panel.h}), (std::vector<int>{px, py, 150, 80}));
    EXPECT_EQ(panel.image_names[0], "pics/panel.png");
    // The close button (10 x 10) sits on the panel's top right corner, three quarters of it on the panel.
    EXPECT_EQ((std::vector<int>{Widget(25002).x, Widget(25002).y}), (std::vector<int>{px + 150 - 7, py - 2}));
    EXPECT_EQ(Widget(25005).image_names[0], "pics/icon.png");
    EXPECT_EQ((std::vector<int>{Widget(25005).x, Widget(25005).y}), (std::vector<int>{px + 5, py + 6}));
    EXPECT_EQ((std::vector<int>{Widget(25006).x, Widget(25006).y}), (std::vector<int>{px + 7, py + 8}));
    EXPECT_EQ((std::vector<int>{Widget(25008).x, Widget(25008).y}), (std::vector<int>{px - 9, py}));
    EXPECT_EQ(Widget(25007).image_names[0], "");
    EXPECT_FLOAT_EQ(static_cast<Kest::LabelWidget*>(mGui->get_widget(25006))->image_angle, 1.5707964f);
    EXPECT_FLOAT_EQ(static_cast<Kest::LabelWidget*>(mGui->get_widget(25007))->image_angle, 0.002f);
    EXPECT_TRUE(mGui->get_widget(25001)->IsVisible()) << "shown again with the group, its new picture fetched";

    EXPECT_EQ(mGui->get_current_group(), 25);
    EXPECT_TRUE(mGui->get_widget(1003)->disabled) << "leaving play disables its widgets";
    EXPECT_FALSE(mGui->get_widget(25002)->disabled);
    EXPECT_TRUE(mGui->get_widget(25002)->IsVisible());
    EXPECT_FALSE(field.get_tutor_events()[0].pending);
    EXPECT_FALSE(field.is_tutorial_modal()) << "not dynamic";

    // While the tutorial group is current nothing else shows, and the event waits.
    field.Event(0).pending = true;
    field.show_tutorial(0, true);
    EXPECT_TRUE(field.get_tutor_events()[0].pending);
}

// A dynamic event keeps play current, disables widget 7 and the HUD widgets 1003..1013 (except for event
// 31), hides and disables its close button, and makes the field modal while the panel is up.
TEST_F(Tutorials, DynamicEventsKeepPlayGoing)
{
    std::vector<std::string> events(32, "w=\"10\" h=\"10\"");
    events[5] += " dynamic=\"1\"";
    events[31] += " dynamic=\"1\"";
    WriteCommon("", TutorialTable(events));
    WriteLevel("", Flags({5, 31}));
    for (const int index : {5, 31})
    {
        SCOPED_TRACE(index);
        MakeGui();
        WindowField& field = BuildWindowField();
        field.show_tutorial(index, false);
        EXPECT_EQ(field.get_shown_tutorial(), index);
        EXPECT_EQ(mGui->get_current_group(), 25);
        EXPECT_TRUE(mGui->get_widget(7)->disabled);
        for (int id = 1003; id <= 1013; ++id)
            EXPECT_EQ(mGui->get_widget(id)->disabled, index != 31) << "widget " << id;
        EXPECT_FALSE(mGui->get_widget(25002)->IsVisible());
        EXPECT_TRUE(mGui->get_widget(25002)->disabled);
        mGui->set_group_fade(25, 0.031f);
        EXPECT_TRUE(field.is_tutorial_modal());
        mGui->set_group_fade(25, 0.03f);
        EXPECT_FALSE(field.is_tutorial_modal());
        mWindowField.reset();
    }
}

// A player who switched tutorials off: automatic events are used up without a window, forced ones show.
// Events not pending, indexes outside the table and a game without an overlay show nothing.
TEST_F(Tutorials, SwitchedOffPendingAndMissingPiecesDecideWhatShows)
{
    WriteCommon("", TutorialTable({"auto_activate=\"1\" w=\"10\" h=\"10\"", "w=\"10\" h=\"10\"", "w=\"10\" h=\"10\""}));
    WriteLevel("", Flags({0, 1}));
    WindowField& field = BuildWindowField();
    mWindowHost.tutorials_off = true;
    field.update_tutorials();
    EXPECT_FALSE(field.get_tutor_events()[0].auto_activate) << "consumed";
    EXPECT_TRUE(field.get_tutor_events()[0].pending);
    EXPECT_EQ(field.get_shown_tutorial(), -1);

    field.show_tutorial(2, true);
    field.show_tutorial(-1, true);
    field.show_tutorial(3, true);
    EXPECT_EQ(field.get_shown_tutorial(), -1) << "not pending, or outside the table";
    mWindowHost.overlay = false;
    field.show_tutorial(1, true);
    EXPECT_EQ(field.get_shown_tutorial(), -1) << "no overlay";
    mWindowHost.overlay = true;
    field.show_tutorial(1, true);
    EXPECT_EQ(field.get_shown_tutorial(), 1) << "forced";

    field.clear_tutorial_pending();
    for (const auto& e : field.get_tutor_events())
        EXPECT_FALSE(e.pending);
}

// An arrow of a panel that lets play go on shows the player where to press: the press goes through the
// arrow's picture to the board. A panel that holds play keeps its arrows as the gui describes them: they
// take the press, unless the description lets the mouse through them. Each showing sets the arrows anew, so
// a dynamic panel before a holding one leaves nothing behind.
TEST_F(TutorialPresses, OnlyTheArrowsOfAPanelThatLetsPlayGoOnLetThePressThrough)
{
    const std::string panel = "w=\"10\" h=\"10\" x=\"100\" y=\"200\" arrow_image_name_0=\"pics/arrow.png\" "
                              "arrow_x_0=\"300\" arrow_y_0=\"100\"";
    WriteCommon("", TutorialTable({panel + " dynamic=\"1\"", panel}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    Kest::Widget* arrow = mGui->get_widget(25006);
    ASSERT_NE(arrow, nullptr);
    const struct
    {
        const char* what;
        int event;
        bool described_through; // the gui's description lets the mouse through the arrow
        bool board_takes_it;
    } cases[] = {
        {"a panel that lets play go on", 0, false, true},
        {"a panel that holds play", 1, false, false},
        {"the same again", 0, false, true},
        {"a panel that holds play, the arrow described as letting the mouse through", 1, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mGui->activate_group(25, true);
        mGui->activate_group(1, false);
        mGui->get_widget_info(25006)->skips_mouse = c.described_through;
        arrow->hit_excluded = c.described_through;
        field.Event(c.event).pending = true;
        field.show_tutorial(c.event, false);
        ASSERT_EQ(field.get_shown_tutorial(), c.event);
        mServices.now += 1.0f;
        mGui->UpdateF(1.0f);
        // The arrow's 10 x 10 widget at the panel's place plus its offset: (400, 300).
        ASSERT_EQ((std::vector<int>{arrow->x, arrow->y, arrow->IsVisible() ? 1 : 0, arrow->disabled ? 1 : 0}),
                  (std::vector<int>{400, 300, 1, 0}));
        mBoard.presses.clear();
        Kest::Widget* taken = Press(405, 305);
        EXPECT_EQ(taken == &mBoard, c.board_takes_it);
        EXPECT_EQ(taken == arrow, !c.board_takes_it);
        EXPECT_EQ(mBoard.presses, (c.board_takes_it ? std::vector<std::pair<int, int>>{{405, 305}}
                                                    : std::vector<std::pair<int, int>>{}));
    }
}
