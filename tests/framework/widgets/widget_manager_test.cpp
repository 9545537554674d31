// The widget manager's own bookkeeping: scaling, held buttons and keys, focus loss.

#include "framework/widgets/widget_manager.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using Kest::Rect;
using Kest::WidgetManager;

TEST(WidgetManager, MapsWindowPointsThroughTheScalingRectangles)
{
    WidgetManager manager(nullptr);
    manager.SetScaling(Rect(-80, 0, 800, 600), Rect(100, 50, 400, 300));
    EXPECT_EQ(manager.width, 800 - 160);
    EXPECT_EQ(manager.height, 600);
    struct Case
    {
        int x, y, mappedX, mappedY;
    };
    const Case cases[] = {
        {100, 50, -80, 0},    {300, 200, 320, 300},
        {101, 51, -78, 2},    {99, 49, -82, -2}, // truncation toward zero: (-1 x 800) / 400 = -2
        {500, 350, 720, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = c.x;
        int y = c.y;
        manager.MapWindowToApp(x, y);
        EXPECT_EQ(x, c.mappedX);
        EXPECT_EQ(y, c.mappedY);
    }
    // Without a window rectangle nothing is mapped.
    WidgetManager fresh(nullptr);
    int x = 7;
    int y = 8;
    fresh.MapWindowToApp(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST(WidgetManager, ButtonsFollowTheClickCodes)
{
    WidgetManager manager(nullptr);
    manager.HandleMouseDown(1, 2, 2);
    EXPECT_EQ(manager.held_buttons, 1);
    EXPECT_EQ(manager.last_down_button, 1);
    manager.HandleMouseDown(1, 2, -2);
    EXPECT_EQ(manager.held_buttons, 3);
    EXPECT_EQ(manager.last_down_button, -1);
    manager.HandleMouseDown(1, 2, 3);
    EXPECT_EQ(manager.held_buttons, 7);
    EXPECT_EQ(manager.last_down_button, 2);
    EXPECT_TRUE(manager.IsLeftButtonDown() && manager.IsRightButtonDown() && manager.IsMiddleButtonDown());
    manager.HandleMouseUp(5, 6, -1);
    EXPECT_EQ(manager.held_buttons, 5);
    EXPECT_EQ(manager.mouse_x, 5);
    EXPECT_EQ(manager.mouse_y, 6);
    manager.ReleasePressedWidget();
    EXPECT_EQ(manager.pressed_buttons, 0);
    EXPECT_EQ(manager.held_buttons, 5);
}

class KeyLog : public WidgetManager
{
public:
    KeyLog() : WidgetManager(nullptr) {}
    bool HandleKeyUp(int key) override
    {
        released.push_back(key);
        return WidgetManager::HandleKeyUp(key);
    }
    std::vector<int> released;
};

TEST(WidgetManager, FocusLossReleasesHeldKeysOnce)
{
    KeyLog manager;
    manager.HandleKeyDown(17);
    manager.HandleKeyDown(65);
    manager.HandleKeyDown(300); // out of the table: forwarded, not recorded
    manager.HandleMouseDown(0, 0, 1);
    manager.OnAppFocusLost();
    EXPECT_EQ(manager.released, (std::vector<int>{17, 65}));
    EXPECT_FALSE(manager.key_down[17]);
    EXPECT_EQ(manager.held_buttons, 0);
    EXPECT_FALSE(manager.app_active);
    manager.OnAppFocusLost();
    EXPECT_EQ(manager.released.size(), 2u);
    manager.OnAppFocusGained();
    EXPECT_TRUE(manager.app_active);
}

TEST(WidgetManager, RedrawNeedsAMarkAndAScreen)
{
    WidgetManager manager(nullptr);
    EXPECT_FALSE(manager.UpdateFrame());
    EXPECT_EQ(manager.update_count, 1);
    manager.InvalidateTree();
    EXPECT_TRUE(manager.UpdateFrame());
    EXPECT_FALSE(manager.DrawDirtyWidgets()); // no screen image yet
    EXPECT_TRUE(manager.dirty);
}

} // namespace
