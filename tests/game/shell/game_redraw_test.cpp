// What the game's screens cost while nothing happens: the main loop's passes (update, cycle, draw) on the
// application's widget manager draw nothing on a still menu or map, and still draw every change: a pulsing
// label, a new text, the map's hover marker coming and going, each repainted as a whole redraw would paint it.
// A level held under a dialog or a lesson panel repaints only where its picture changes, and a level in play
// is drawn whole every frame.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/label_widget.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/app.hpp"
#include "platform/display.hpp"
#include "tests/game/shell/game_test_support.hpp"

#include <string>
#include <vector>

namespace
{

constexpr int kMenuGroup = 0;
constexpr int kMapGroup = 49;
constexpr int kTitleId = 901;

// The main menu as the shipped gui builds it: an opaque background as large as the screen, a title text and
// buttons.
const std::string kMenu = "<group_0 widgets_qty=\"4\">"
                          "<widget_0 type=\"7\" id=\"900\" x=\"0\" y=\"0\" w=\"1024\" h=\"768\" img_0=\"bg.png\"/>"
                          "<widget_1 type=\"7\" id=\"901\" text=\"Pebbly\" x=\"212\" y=\"26\" w=\"600\" h=\"70\"/>"
                          "<widget_2 type=\"1\" id=\"6\" x=\"372\" y=\"160\" w=\"280\" h=\"62\" img_2=\"btn.png\"/>"
                          "<widget_3 type=\"1\" id=\"4\" x=\"372\" y=\"232\" w=\"280\" h=\"62\" img_2=\"btn.png\"/>"
                          "</group_0>";
// The level map: its background, a title and the play and back buttons.
const std::string kMap = "<group_49 widgets_qty=\"4\">"
                         "<widget_0 type=\"7\" id=\"49000\" x=\"0\" y=\"0\" w=\"1024\" h=\"768\" img_0=\"bg.png\"/>"
                         "<widget_1 type=\"7\" id=\"49900\" text=\"Map\" x=\"24\" y=\"16\" w=\"400\" h=\"44\"/>"
                         "<widget_2 type=\"1\" id=\"49002\" x=\"640\" y=\"700\" w=\"160\" h=\"52\" img_2=\"btn.png\"/>"
                         "<widget_3 type=\"1\" id=\"49003\" x=\"830\" y=\"700\" w=\"160\" h=\"52\" img_2=\"btn.png\"/>"
                         "</group_49>";
// The menu with a decoration that pulses all the time.
const std::string kPulsingMenu =
    "<group_0 widgets_qty=\"2\">"
    "<widget_0 type=\"7\" id=\"900\" x=\"0\" y=\"0\" w=\"1024\" h=\"768\" img_0=\"bg.png\"/>"
    "<widget_1 type=\"7\" id=\"88803\" x=\"706\" y=\"30\" w=\"48\" h=\"48\" img_0=\"btn.png\" sin_alpha=\"1\" "
    "sin_alpha_speed=\"0.01\"/>"
    "</group_0>";

// A level's picture: a backdrop and a stone, which moves with the game clock when asked (an animated picture
// of a held level: a blinking exit, a fish, a cel).
struct ScenePicture
{
    bool follows_clock = false;
    int updates = 0;
};

class SceneField : public level_field
{
public:
    SceneField(Kest::app* application, ScenePicture* picture) : level_field(application), m_picture(picture) {}

    void update(float) override { ++m_picture->updates; }
    void draw(Kest::Graphics* g) override
    {
        g->SetColor(Kest::Color(40, 90, 160, 255));
        g->FillRect(0, 0, 1024, 768);
        const int shift = m_picture->follows_clock ? static_cast<int>(get_app()->GetGameTime()) % 200 : 0;
        g->SetColor(Kest::Color(250, 200, 0, 255));
        g->FillRect(100 + shift, 300, 40, 40);
        // A see-through line across the stone's way: played whole wherever it is cut.
        g->SetColor(Kest::Color(255, 255, 255, 128));
        g->DrawLine(60, 290, 400, 350);
    }

private:
    ScenePicture* m_picture;
};

constexpr int kSceneClass = 77;
constexpr int kPlayGroup = 1;
constexpr int kPanelGroup = 25;
// The play group's HUD button and the lesson panel's window, neither covering the screen.
const std::string kLevelGroups = "<group_1 widgets_qty=\"1\">"
                                 "<widget_0 type=\"1\" id=\"7\" x=\"900\" y=\"10\" w=\"100\" h=\"40\" "
                                 "img_2=\"btn.png\"/>"
                                 "</group_1>"
                                 "<group_25 widgets_qty=\"1\">"
                                 "<widget_0 type=\"7\" id=\"25000\" text=\"Swap two stones\" x=\"300\" "
                                 "y=\"500\" w=\"400\" h=\"60\"/>"
                                 "</group_25>";

class GameRedraw : public GameScreenTest
{
protected:
    void TearDown() override
    {
        if (mApp != nullptr)
            mApp->GetWidgetManager()->screen_image = nullptr;
        GameScreenTest::TearDown();
    }

    // The game on the gui's groups, with three levels along the hero path (markers at x 312, 512 and 712 on
    // y 384), the player having completed the first two; the group entered, its fades finished.
    Kest::game& StartScreen(const std::string& groups, int group)
    {
        WritePng("bg.png", 1024, 768, 0xFF336699u); // a label takes its picture's size
        WritePng("btn.png", 28, 6, 0xC0E0C0A0u);
        WritePng("content/texture/tutorial/checkpoint_0.png", 8, 8, 0xFFFF0000u);
        WritePng("content/texture/tutorial/checkpoint_1.png", 8, 8, 0xFF0000FFu);
        WritePng("content/texture/hero.png", 4, 4, 0xFF00FF00u);
        const char* pictures[] = {"bg.png", "btn.png", "content/texture/tutorial/checkpoint_0.png",
                                  "content/texture/tutorial/checkpoint_1.png", "content/texture/hero.png"};
        std::string entries;
        for (int i = 0; i < 5; ++i)
            entries += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
        const float starts[] = {0.25f, 0.5f, 0.75f};
        for (int i = 0; i < 3; ++i)
            WriteLevel(Kest::after_render::LevelFileName(i),
                       "m_class_type=\"3\" m_perc_start=\"" + std::to_string(starts[i]) + "\"");
        WriteOnePlayer({0, 1});
        StartApp("<title resource_qty=\"0\"/><on_demand resource_qty=\"5\">" + entries + "</on_demand>");
        WriteGui(groups);
        WriteGameSettings(std::string("hero_spline=\"") + kHeroSpline + "\"");
        Kest::game& game = StartGame();
        mScreen.Create(1024, 768);
        mApp->GetWidgetManager()->screen_image = &mScreen;
        Enter(group);
        PointAt(5, 5);
        FramesDrawn(60);
        return game;
    }

    // The level screen on kLevelGroups with the scene's level loaded, the group entered.
    Kest::game& StartLevel(int group)
    {
        mFactory.register_class(kSceneClass, [this](Kest::app* application, config_handle&, config_handle&, bool)
                                { return std::make_unique<SceneField>(application, &mScene); });
        WriteLevel("content/level/scene.xml", "m_class_type=\"" + std::to_string(kSceneClass) + "\"");
        Kest::game& game = StartScreen(kLevelGroups, group);
        EXPECT_TRUE(game.LoadLevel("content/level/scene.xml", false));
        Enter(group);
        FramesDrawn(5);
        return game;
    }

    void PointAt(int x, int y) { mApp->GetWidgetManager()->HandleMouseMoveOrDrag(x, y); }

    // One pass of the main loop: an update, its cycle and the draw of what is marked. Whether anything was
    // drawn.
    bool Frame()
    {
        Kest::WidgetManager* manager = mApp->GetWidgetManager();
        mServices.ticks += 10;
        manager->UpdateFrame();
        manager->UpdateCycle(1.0f);
        return manager->DrawDirtyWidgets();
    }

    int FramesDrawn(int count)
    {
        int drawn = 0;
        for (int i = 0; i < count; ++i)
            drawn += Frame() ? 1 : 0;
        return drawn;
    }

    std::vector<std::uint32_t> Picture() const
    {
        const std::uint32_t* bits = const_cast<Kest::MemoryImage&>(mScreen).GetBits();
        return {bits, bits + 1024 * 768};
    }

    // The screen as a redraw of every shown widget from scratch paints it.
    std::vector<std::uint32_t> WholeRedraw()
    {
        Kest::MemoryImage canvas;
        canvas.Create(1024, 768);
        Kest::Graphics g(&canvas);
        mApp->GetWidgetManager()->DrawTopLevelTo(&g);
        const std::uint32_t* bits = canvas.GetBits();
        return {bits, bits + 1024 * 768};
    }

    Kest::MemoryImage mScreen;
    ScenePicture mScene;
};

} // namespace

struct ScreenCase
{
    const char* name;
    const std::string* groups;
    int group;
    int drawn; // frames of 30
};

class ScreenAtRest : public GameRedraw, public testing::WithParamInterface<ScreenCase>
{
};

TEST_P(ScreenAtRest, DrawsOnlyWhatMoves)
{
    StartScreen(*GetParam().groups, GetParam().group);
    EXPECT_EQ(FramesDrawn(30), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(GameRedraw, ScreenAtRest,
                         testing::Values(ScreenCase{"StillMainMenu", &kMenu, kMenuGroup, 0},
                                         ScreenCase{"StillLevelMap", &kMap, kMapGroup, 0},
                                         ScreenCase{"MenuWithAPulsingDecoration", &kPulsingMenu, kMenuGroup, 30}),
                         [](const testing::TestParamInfo<ScreenCase>& param) { return param.param.name; });

TEST_F(GameRedraw, ANewTextIsDrawnOnceAndLooksAsAWholeRedraw)
{
    Kest::game& game = StartScreen(kMenu, kMenuGroup);
    const std::string shown = static_cast<Kest::LabelWidget*>(game.GetGui()->get_widget(kTitleId))->label;
    game.GetGui()->set_label_text(kTitleId, shown.c_str());
    EXPECT_EQ(FramesDrawn(5), 0) << "the same text again";
    game.GetGui()->set_label_text(kTitleId, "Wayfare");
    EXPECT_EQ(FramesDrawn(5), 1);
    EXPECT_TRUE(Picture() == WholeRedraw());
}

TEST_F(GameRedraw, TheMapsHoverMarkerComesAndGoesWithOneRedrawEach)
{
    Kest::game& game = StartScreen(kMap, kMapGroup);
    const std::vector<std::uint32_t> away = Picture();
    ASSERT_TRUE(away == WholeRedraw());
    mServices.calls.clear();

    PointAt(512, 384); // on the second marker, a completed level
    EXPECT_EQ(FramesDrawn(10), 1);
    EXPECT_EQ(game.GetOverlay()->GetHovered(), 1);
    EXPECT_EQ(mServices.calls, std::vector<std::string>{"sound 177"}) << "the hover sound once";
    EXPECT_FALSE(Picture() == away) << "the faint hero over the marker";
    EXPECT_TRUE(Picture() == WholeRedraw());

    PointAt(514, 385); // still on it
    EXPECT_EQ(FramesDrawn(10), 0);

    PointAt(5, 5);
    EXPECT_EQ(FramesDrawn(10), 1);
    EXPECT_EQ(game.GetOverlay()->GetHovered(), -1);
    EXPECT_TRUE(Picture() == away) << "repainted, not drawn over the last picture";
}

struct LevelCase
{
    const char* name;
    int group;
    bool follows_clock;
    int drawn;         // frames of 30
    bool changes_only; // painted only where the picture changed
};

class LevelAtRest : public GameRedraw, public testing::WithParamInterface<LevelCase>
{
};

// Held under a lesson panel the level paints only where its picture changes, and nothing while it stands still;
// in play it is drawn whole every frame as before. Whatever it drew, the screen is what a whole redraw paints.
TEST_P(LevelAtRest, PaintsOnlyWhatItsPictureChanges)
{
    mScene.follows_clock = GetParam().follows_clock;
    StartLevel(GetParam().group);
    const Kest::WidgetManager* manager = mApp->GetWidgetManager();
    const int passes = manager->GetChangesOnlyPasses();
    // A pixel far from the stone's way, marked behind the game's back: a repaint of the whole screen paints it
    // over, a repaint of the stone's places leaves it. (The display's checks would take the mark for a fault.)
    const bool checks = Platform::PresentChecksOn();
    Platform::SetPresentChecks(false);
    mScreen.GetBits()[700 * 1024 + 900] = 0xFF010203u;
    EXPECT_EQ(FramesDrawn(30), GetParam().drawn);
    EXPECT_EQ(mScreen.GetBits()[700 * 1024 + 900] == 0xFF010203u, GetParam().changes_only);
    EXPECT_EQ(manager->GetChangesOnlyPasses() > passes, GetParam().changes_only);
    Platform::SetPresentChecks(checks);
    mScreen.GetBits()[700 * 1024 + 900] = WholeRedraw()[700 * 1024 + 900];
    EXPECT_TRUE(Picture() == WholeRedraw());
}

INSTANTIATE_TEST_SUITE_P(GameRedraw, LevelAtRest,
                         testing::Values(LevelCase{"HeldStill", kPanelGroup, false, 0, true},
                                         LevelCase{"HeldWithAPictureOnTheClock", kPanelGroup, true, 30, true},
                                         LevelCase{"InPlay", kPlayGroup, false, 30, false}),
                         [](const testing::TestParamInfo<LevelCase>& param) { return param.param.name; });

// A held level that stood still paints again as soon as anything of its picture moves, and is still again
// afterwards; leaving the panel for play draws whole again, and a panel after it starts from a whole picture.
TEST_F(GameRedraw, AHeldLevelPaintsAgainOnceItsPictureMoves)
{
    StartLevel(kPanelGroup);
    ASSERT_EQ(FramesDrawn(10), 0);
    const int updates = mScene.updates;
    mScene.follows_clock = true;
    EXPECT_EQ(FramesDrawn(1), 1);
    EXPECT_TRUE(Picture() == WholeRedraw());
    mScene.follows_clock = false;
    FramesDrawn(2); // back to its first picture
    EXPECT_EQ(FramesDrawn(10), 0);
    EXPECT_TRUE(Picture() == WholeRedraw());
    EXPECT_EQ(mScene.updates, updates) << "a held level is not played on";

    Enter(kPlayGroup);
    mScene.follows_clock = true;
    FramesDrawn(3);
    EXPECT_TRUE(Picture() == WholeRedraw());
    Enter(kPanelGroup);
    for (int i = 0; i < 5; ++i)
    {
        FramesDrawn(1);
        EXPECT_TRUE(Picture() == WholeRedraw()) << "frame " << i;
    }
}
