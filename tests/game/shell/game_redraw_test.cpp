// What the game's screens cost while nothing happens: the main loop's passes (update, cycle, draw) on the
// application's widget manager draw nothing on a still menu or map, and still draw every change: a pulsing
// label, a new text, the map's hover marker coming and going, each repainted as a whole redraw would paint it.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/label_widget.hpp"
#include "game/shell/after_render.hpp"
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
