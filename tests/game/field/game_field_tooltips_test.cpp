// Tooltips: loading with the box fitting and centring, and the delay, follow and hide rules of showing.

#include "tests/game/field/field_window_fixture.hpp"

#include <gtest/gtest.h>

namespace
{

std::string Tooltips(const std::vector<std::string>& tips, int delay = 50)
{
    std::string text = "<tooltip m_tooltip_group=\"57\" m_tooltip_delay=\"" + std::to_string(delay) + "\" qty=\"" +
                       std::to_string(tips.size()) + "\">";
    for (std::size_t i = 0; i < tips.size(); ++i)
        text += "<t" + std::to_string(i) + " " + tips[i] + "/>";
    return text + "</tooltip>";
}

class Tooltip : public FieldWindowTest
{
protected:
    void SetUp() override
    {
        FieldWindowTest::SetUp();
        MakeResources({{"pics/tip.png", 80, 30, 1}});
        MakeGui("pics/tip.png");
        mWindowHost.texts["ID_TIP"] = "Hammer";
    }
    [[nodiscard]] bool Shown() const
    {
        return mGui->get_group_fade(57) == 1.0f && mGui->get_widget(57001)->IsVisible();
    }
};

} // namespace

// The fitting raises the text box to the box picture's cel (80 x 30, margins 10 and 5: at least 140 x 50);
// the box grows to the left, keeping its right edge. center_y puts the middle of the box on the anchor.
TEST_F(Tooltip, LoadingFitsTheBoxLeftwardsAndCentresIt)
{
    WriteCommon("", Tooltips({"name=\"hammer\" text=\"ID_TIP\" w=\"120\" h=\"61\" sx=\"-130\" sy=\"-5\" tx=\"10\" "
                              "ty=\"5\" tw=\"100\" th=\"51\" conn_sx=\"-12\" conn_sy=\"-3\" center_y=\"1\"",
                              "w=\"120\" h=\"60\" sx=\"-130\" tx=\"10\" ty=\"5\" tw=\"100\" th=\"50\" "
                              "preautoexpand_height=\"1\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    EXPECT_EQ(field.get_tooltip_group(), 57);
    ASSERT_EQ(field.get_tooltips().size(), 2);
    const auto& plain = field.get_tooltips()[0];
    EXPECT_EQ(plain.name, "hammer");
    EXPECT_EQ(plain.text, "Hammer");
    EXPECT_EQ((std::vector<int>{plain.w, plain.h, plain.sx, plain.sy, plain.tx, plain.ty, plain.tw, plain.th,
                                plain.conn_sx, plain.conn_sy}),
              (std::vector<int>{120, 61, -130, -30, 10, 5, 100, 51, -12, -3}))
        << "h 61 centres at -30";
    const auto& fitted = field.get_tooltips()[1];
    EXPECT_EQ((std::vector<int>{fitted.w, fitted.h, fitted.sx, fitted.tw, fitted.th}),
              (std::vector<int>{160, 60, -170, 140, 50}))
        << "40 more pixels of width: the box starts 40 further left";
    EXPECT_EQ(fitted.sx + fitted.w, plain.sx + plain.w);
}

// Delay 50: the tooltip shows in the first frame 50 units after it was first wanted. The same tooltip on
// another anchor stays up and follows; another tooltip hides it and waits again; none hides it at once.
TEST_F(Tooltip, ShowsAfterTheDelayFollowsAndHides)
{
    WriteCommon("", Tooltips({"text=\"ID_TIP\" w=\"120\" h=\"60\" sx=\"-130\" sy=\"-30\" tx=\"10\" ty=\"5\" "
                              "tw=\"100\" th=\"50\" conn_sx=\"-12\" conn_sy=\"-3\"",
                              "w=\"10\" h=\"10\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    mWindowHost.clock = 1000.9f;
    field.show_tooltip(0, 500, 700);
    EXPECT_EQ(field.get_tooltip_current(), 0);
    mWindowHost.clock = 1049.9f;
    field.show_tooltip(0, 500, 700);
    EXPECT_FALSE(Shown());
    mWindowHost.clock = 1050.0f;
    field.show_tooltip(0, 500, 700);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(LabelText(57003), "Hammer");
    const gui_widget& label = Widget(57003);
    EXPECT_EQ((std::vector<int>{label.x, label.y, label.w, label.h}), (std::vector<int>{380, 675, 100, 50}));
    const gui_widget& box = Widget(57001);
    EXPECT_EQ((std::vector<int>{box.x, box.y, box.w, box.h}), (std::vector<int>{370, 670, 120, 60}));
    EXPECT_EQ((std::vector<int>{Widget(57005).x, Widget(57005).y}), (std::vector<int>{488, 697}));

    field.show_tooltip(0, 560, 700); // the next slot with the same bonus
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Widget(57001).x, 430);

    mWindowHost.clock = 1060.0f;
    field.show_tooltip(1, 560, 700);
    EXPECT_FALSE(Shown()) << "another tooltip waits for its own delay";
    EXPECT_EQ(mGui->get_group_fade(57), 0.0f);
    field.show_tooltip(1, 560, 700);
    EXPECT_FALSE(Shown());
    mWindowHost.clock = 1110.0f;
    field.show_tooltip(1, 560, 700);
    EXPECT_TRUE(Shown());

    field.show_tooltip(-1, 0, 0);
    EXPECT_EQ(mGui->get_group_fade(57), 0.0f);
    EXPECT_EQ(field.get_tooltip_current(), -1);
    field.show_tooltip(1, 560, 700);
    EXPECT_FALSE(Shown()) << "the delay starts again";
    field.show_tooltip(2, 560, 700);
    EXPECT_EQ(field.get_tooltip_current(), -1) << "beyond the table is none";
}
