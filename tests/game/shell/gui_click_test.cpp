// The gui under a widget manager: attaching reads the description, the manager's update passes animate it,
// and clicks reach the game screen only on widgets of the entered group once its fade has made them
// usable. The menu logic is played by the test: a click switches groups as the game screen will.
#include "framework/widgets/widget_manager.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

class GuiClick : public GuiTest
{
protected:
    void TearDown() override
    {
        if (mAttached != nullptr)
            mManager.RemoveChild(mAttached.get());
        mAttached.reset();
        GuiTest::TearDown();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            mServices.now += 1.0f;
            mManager.UpdateFrame();
            mManager.UpdateCycle(1.0f);
        }
    }
    void Click(int x, int y)
    {
        mManager.MouseMoveTo(x, y);
        mManager.HandleMouseDown(x, y, 1);
        mManager.HandleMouseUp(x, y, 1);
    }
    // What the menu logic does on a click that opens another screen.
    void Switch(int from, int to)
    {
        mAttached->show_group(from, false);
        mAttached->activate_group(from, true);
        mAttached->show_group(to, true);
        mAttached->activate_group(to, false);
    }

    Kest::WidgetManager mManager{nullptr};
    std::unique_ptr<gui> mAttached;
};

} // namespace

TEST_F(GuiClick, MenuIsClickedThroughTwoGroupsAndBack)
{
    MakeResources();
    TestSupport::WriteFile("gui.xml",
                           Xml("groups_qty=\"6\" start_group=\"0\" group_fade_speed=\"0.25\"",
                               Group(0, "", {"type=\"1\" id=\"2\" x=\"100\" y=\"100\" img_2=\"gui/btn.png\""}) +
                                   Group(5, "", {"type=\"1\" id=\"511\" x=\"500\" y=\"400\" w=\"80\" h=\"30\""})));
    mManager.SetScaling(Kest::Rect(0, 0, 1024, 768), Kest::Rect(0, 0, 1024, 768));
    mAttached = std::make_unique<gui>(&mServices, &mGame, "gui.xml");
    mManager.AddChild(mAttached.get());
    ASSERT_EQ(mAttached->get_current_group(), 0) << "attaching read the description";
    ASSERT_NE(mAttached->get_widget(2), nullptr);
    EXPECT_EQ(mManager.children.size(), 3u) << "the gui and its two widgets side by side";

    Frames(1);
    Click(150, 120);
    EXPECT_TRUE(mGame.clicks.empty()) << "a quarter faded in: not yet usable";
    Frames(3);
    Click(150, 120);
    ASSERT_EQ(mGame.clicks, std::vector<int>{2});
    EXPECT_EQ(mAttached->get_widget(2)->width, 100) << "placed at its face's cel size";

    Switch(0, 5);
    Frames(1);
    Click(150, 120);
    Click(540, 415);
    EXPECT_EQ(mGame.clicks, std::vector<int>{2}) << "the left menu is disabled, the new screen still faint";
    Frames(3);
    EXPECT_FALSE(mAttached->get_widget(2)->visible);
    EXPECT_EQ(LoadedImages(), 0) << "the menu's face went with it";
    Click(540, 415);
    EXPECT_EQ(mGame.clicks, (std::vector<int>{2, 511}));

    Switch(5, 0);
    Frames(4);
    Click(150, 120);
    EXPECT_EQ(mGame.clicks, (std::vector<int>{2, 511, 2}));
    EXPECT_EQ(mAttached->get_previous_group(), 5);

    mManager.RemoveChild(mAttached.get());
    EXPECT_EQ(mAttached->get_group_count(), 0) << "detaching removed every group";
    EXPECT_EQ(mManager.children.size(), 0u);
    EXPECT_EQ(LoadedImages(), 0);
    mAttached.reset();
}
