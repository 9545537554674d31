/*
 * Tests how the gui builds widgets from gui.xml and how it holds their pictures. Each file is
 * written with the fixture's Xml and Group helpers and then loaded into mRoot. The checks cover
 * sizes taken from faces and cels, the rules for each widget type, and picture references that are
 * taken on show and given back on hide, on fade-out or on group removal. Disabled faces, label
 * text, unknown ids and the renumbering of groups are also checked.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/slider.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Every test starts with the fixture's pictures registered on demand, so none is loaded until a
// widget asks for it.
class GuiWidgets : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Runs after the base set-up, so the file system already exists when the pictures are
        // written and the resource manager is built.
        MakeResources();
    }

    // Entries of that name with a loaded object, and their references.
    int References(const std::string& name) const
    {
        // Walks the resource manager's list of loaded entries and returns the first match's count.
        // A picture freed at its last release is no longer in the list, so it reads as 0.
        for (auto* node = mResources->loaded().head; node != nullptr; node = node->next)
            if (node->value.name == name)
                return node->value.references;
        return 0;
    }
    int Loads(const std::string& name) const
    {
        // Counts the host's load records that contain the name anywhere, so "btn.png" matches
        // "gui/btn.png", and each reload adds one.
        int count = 0;
        for (const std::string& load : mHost.loads)
            count += load.find(name) != std::string::npos ? 1 : 0;
        return count;
    }
};

// Both faces are 300x50 and registered with three columns, so one cel is 100x50. The file's 7x8
// rectangle only survives where a test forces it.
const std::string kButton =
    "type=\"1\" x=\"20\" y=\"30\" w=\"7\" h=\"8\" img_0=\"gui/over.png\" img_2=\"gui/btn.png\" ";

} // namespace

TEST_F(GuiWidgets, ButtonTakesItsFaceSizeThenItsCelSize)
{
    gui& g = Load(
        Xml("groups_qty=\"1\" start_group=\"0\"",
            Group(0, "",
                  {kButton + "id=\"1\"", kButton + "id=\"2\" force_clip=\"1\"", kButton + "id=\"3\" button_scale=\"1\"",
                   "type=\"1\" id=\"4\" x=\"1\" y=\"2\" "
                   "w=\"3\" h=\"4\" img_2=\"gui/none.png\""})));
    auto* button = static_cast<Kest::ButtonWidget*>(g.get_widget(1));
    // The record's width is the cel width: 300 / 3 columns = 100.
    EXPECT_EQ(button->GetBounds(), Kest::Rect(20, 30, 300, 50)) << "the whole face at building and showing";
    EXPECT_EQ(g.get_widget_info(1)->w, 100);
    EXPECT_EQ(g.get_widget_info(1)->h, 50);
    EXPECT_NE(button->button_image, nullptr);
    EXPECT_NE(button->over_image, nullptr);
    EXPECT_EQ(button->down_image, nullptr);
    EXPECT_EQ(g.get_widget(2)->GetBounds(), Kest::Rect(20, 30, 7, 8));
    // RecordingServices records each make_transform_image call; only widget 3 asked for
    // button_scale.
    EXPECT_EQ(mServices.Count("transform 100x50"), 1) << "only the growing button gets a buffer, of its cel size";
    EXPECT_EQ(g.get_widget(4)->GetBounds(), Kest::Rect(1, 2, 3, 4)) << "an unknown face keeps the file's rectangle";

    g.UpdateF(1.0f);
    EXPECT_EQ(button->GetBounds(), Kest::Rect(20, 30, 100, 50)) << "from the first update on: the cel size";
    EXPECT_EQ(g.get_widget(2)->GetBounds(), Kest::Rect(20, 30, 7, 8));
}

TEST_F(GuiWidgets, EveryTypeIsBuiltWithItsRules)
{
    gui& g = Load(
        Xml("groups_qty=\"1\"",
            Group(0, "",
                  {"type=\"3\" id=\"10\" x=\"5\" y=\"6\" img_0=\"gui/box64.png\"",
                   "type=\"3\" id=\"11\" img_0=\"gui/box65.png\"",
                   "type=\"4\" id=\"12\" x=\"1\" y=\"2\" w=\"90\" img_0=\"gui/track.png\" img_1=\"gui/thumb.png\"",
                   "type=\"4\" id=\"13\" img_0=\"gui/track.png\"",
                   "type=\"2\" id=\"14\" x=\"3\" y=\"100\" w=\"80\" h=\"9\" fnt=\"fonts/none.txt\" max_chars=\"12\" "
                   "blink_delay=\"30\" c1_r=\"200\"",
                   "type=\"2\" id=\"15\" x=\"3\" y=\"100\" w=\"80\" h=\"9\"",
                   "type=\"5\" id=\"500\" x=\"10\" y=\"20\" w=\"200\" h=\"100\" fnt=\"fonts/none.txt\" sb_width=\"16\" "
                   "hide_slider=\"1\" c6_g=\"77\"",
                   "type=\"5\" id=\"501\" w=\"200\" h=\"100\""})));

    auto* box = static_cast<Kest::Checkbox*>(g.get_widget(10));
    ASSERT_NE(box, nullptr);
    // The 64x32 picture holds two 32x32 states side by side: unchecked at x 0 and checked at x 32.
    EXPECT_EQ(box->GetBounds(), Kest::Rect(5, 6, 32, 32));
    EXPECT_EQ(box->unchecked_rect, Kest::Rect(0, 0, 32, 32));
    EXPECT_EQ(box->checked_rect, Kest::Rect(32, 0, 32, 32));
    // box65.png is 65 wide, and 65 / 2 = 32 in integer division.
    EXPECT_EQ(g.get_widget(11)->width, 32) << "an odd width is halved toward zero";

    auto* slider = static_cast<Kest::Slider*>(g.get_widget(12));
    ASSERT_NE(slider, nullptr);
    // The width 90 comes from the file and the height 16 from thumb.png.
    EXPECT_EQ(slider->GetBounds(), Kest::Rect(1, 2, 90, 16)) << "as high as the thumb";
    EXPECT_DOUBLE_EQ(slider->value, 0.5);
    EXPECT_EQ(g.get_widget(13), nullptr) << "no thumb: nothing built";

    auto* edit = static_cast<Kest::EditWidget*>(g.get_widget(14));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->GetFont(), nullptr);
    // With a font the box is moved up 5 and made font height + 10 tall, so y 100 becomes 95.
    // Widget 15 has no font and keeps its file rectangle.
    EXPECT_EQ(edit->GetBounds(), Kest::Rect(3, 95, 80, edit->GetFont()->GetHeight() + 10));
    EXPECT_EQ(edit->max_chars, 12);
    EXPECT_EQ(edit->blink_period, 30);
    EXPECT_EQ(edit->GetColorAt(2).mRed, 200) << "c1 is the edit box's slot 2";
    EXPECT_EQ(g.get_widget(15)->GetBounds(), Kest::Rect(3, 100, 80, 9));

    auto* list = static_cast<Kest::ListWidget*>(g.get_widget(500));
    ASSERT_NE(list, nullptr);
    const gui_widget* record = g.get_widget_info(500);
    ASSERT_NE(record->scroll_bar, nullptr);
    EXPECT_EQ(list->scroll_bar, record->scroll_bar.get());
    // The bar is placed at the list's right edge and has the list's height, with sb_width as its
    // width.
    EXPECT_EQ(record->scroll_bar->id, 4596);
    EXPECT_EQ(record->scroll_bar->x, list->x + list->width);
    EXPECT_EQ(record->scroll_bar->y, list->y);
    EXPECT_EQ(record->scroll_bar->width, 16);
    EXPECT_EQ(record->scroll_bar->height, list->height);
    EXPECT_EQ(record->scroll_bar->GetColorAt(0).mGreen, 77);
    // A true second argument turns the group's widgets off, and the list's bar goes with the list.
    g.activate_group(0, true);
    EXPECT_TRUE(list->disabled);
    EXPECT_TRUE(record->scroll_bar->disabled) << "the bar follows its list";
    EXPECT_EQ(g.get_widget(501), nullptr) << "a list needs its font";
    EXPECT_EQ(mRoot.children.size(), 7u) << "two check boxes, a slider, two edit boxes, a list and its bar beside it";
}

TEST_F(GuiWidgets, HiddenWidgetsHoldNoPicturesAndHidingGivesEveryReferenceBack)
{
    gui& g = Load(Xml("groups_qty=\"2\" start_group=\"1\"",
                      Group(0, "",
                            {kButton + "id=\"1\"", "type=\"7\" id=\"2\" img_0=\"gui/panel.png\" "
                                                   "img_1=\"gui/callout.png\" x=\"4\" y=\"5\" w=\"1\" h=\"1\""}) +
                          Group(1, "", {})));
    // Group 1 is the start group, so group 0 was hidden right after building and released what it
    // had.
    EXPECT_EQ(LoadedImages(), 0) << "built, then hidden: every picture given back";
    // The button's face was read once while building, to size the button, and not again after
    // that.
    EXPECT_EQ(Loads("btn.png"), 1) << "the face was needed once for the size";

    g.set_widget_visible(1, true);
    g.set_widget_visible(2, true);
    EXPECT_EQ(References("gui/btn.png"), 1);
    EXPECT_EQ(References("gui/over.png"), 1);
    EXPECT_EQ(References("gui/panel.png"), 1);
    EXPECT_EQ(References("gui/callout.png"), 1);
    auto* label = static_cast<Kest::LabelWidget*>(g.get_widget(2));
    EXPECT_NE(label->image, nullptr);
    EXPECT_NE(label->top_image, nullptr);
    // The file's 1x1 rectangle gives way to panel.png's 40x20.
    EXPECT_EQ(label->GetBounds(), Kest::Rect(4, 5, 40, 20)) << "a shown label takes its picture's cel size";

    g.set_widget_visible(1, true);
    g.set_widget_visible(2, true);
    // Showing a widget that is already shown adds no reference.
    EXPECT_EQ(References("gui/btn.png"), 1) << "a second show fetches nothing";
    EXPECT_EQ(References("gui/panel.png"), 1);

    g.set_widget_visible(1, false);
    g.set_widget_visible(2, false);
    EXPECT_EQ(LoadedImages(), 0);
    auto* button = static_cast<Kest::ButtonWidget*>(g.get_widget(1));
    EXPECT_EQ(button->button_image, nullptr);
    EXPECT_EQ(button->over_image, nullptr);
    EXPECT_EQ(label->image, nullptr);
    EXPECT_EQ(label->top_image, nullptr);
}

// The eighth picture of a button is its disabled face: a button the menus turn off while its group is current
// shows it instead of its normal face, until it is turned on again. Hidden, it holds that picture no more
// than its others.
TEST_F(GuiWidgets, ATurnedOffButtonShowsItsDisabledFace)
{
    gui& g = Load(Xml("groups_qty=\"1\" start_group=\"0\"",
                      Group(0, "", {kButton + "id=\"1\" img_7=\"gui/off.png\"", kButton + "id=\"2\""})));
    // One update gives the button its 100x50 cel size, which matches the canvas.
    g.UpdateF(1.0f);
    Kest::MemoryImage canvas;
    canvas.Create(100, 50);
    Kest::Graphics graphics(&canvas);
    const auto face_drawn = [&](int id)
    {
        graphics.SetColor(Kest::Color(0, 0, 0, 255));
        graphics.FillRect(0, 0, 100, 50);
        g.get_widget(id)->Draw(&graphics);
        // Samples the centre pixel (50,25) and keeps its low byte. btn.png is grey 0x80 and
        // off.png is 0x40, drawn over black.
        return static_cast<int>(canvas.GetBits()[25 * 100 + 50] & 0xFFu); // the faces are grey
    };
    // Drawn at the group's fade, within a few steps of the face's own grey.
    EXPECT_NEAR(face_drawn(1), 0x80, 3) << "on: the normal face";
    g.set_widget_disabled(1, true);
    g.set_widget_disabled(2, true);
    EXPECT_NEAR(face_drawn(1), 0x40, 3) << "off: the disabled face";
    EXPECT_NEAR(face_drawn(2), 0x80, 3) << "without a disabled face a button looks the same off and on";
    g.set_widget_disabled(1, false);
    EXPECT_NEAR(face_drawn(1), 0x80, 3);

    // Hiding releases the disabled face together with the others, and the next show takes it
    // again.
    g.set_widget_visible(1, false);
    EXPECT_EQ(static_cast<Kest::ButtonWidget*>(g.get_widget(1))->disabled_image, nullptr);
    EXPECT_EQ(References("gui/off.png"), 0);
    g.set_widget_visible(1, true);
    EXPECT_EQ(References("gui/off.png"), 1);
}

TEST_F(GuiWidgets, PicturesStayWhileTheirGroupIsShownAndGoWhenItHasFadedOut)
{
    // A fade speed of 0.25 per update of 1.0 takes a group from fully shown to gone in four
    // updates.
    gui& g =
        Load(Xml("groups_qty=\"2\" start_group=\"0\" group_fade_speed=\"0.25\"",
                 Group(0, "", {kButton + "id=\"1\""}) + Group(1, "", {"type=\"7\" id=\"2\" img_0=\"gui/panel.png\""})));
    const std::size_t loads_at_start = mHost.loads.size();
    for (int i = 0; i < 50; ++i)
        g.UpdateF(1.0f);
    EXPECT_EQ(mHost.loads.size(), loads_at_start) << "nothing loaded while the group stays shown";
    EXPECT_EQ(References("gui/btn.png"), 1);

    // Switch: 0 fades out over four updates while 1 fades in.
    g.show_group(0, false);
    g.activate_group(0, true);
    g.show_group(1, true);
    g.activate_group(1, false);
    EXPECT_EQ(References("gui/panel.png"), 1);
    EXPECT_EQ(References("gui/btn.png"), 1) << "kept while fading out";
    // After three updates the fade is at 0.25, so the faces are still held; the fourth update
    // brings it to 0.
    for (int i = 0; i < 3; ++i)
        g.UpdateF(1.0f);
    EXPECT_EQ(References("gui/btn.png"), 1);
    g.UpdateF(1.0f);
    EXPECT_EQ(References("gui/btn.png"), 0) << "given back when the fade reached 0";
    EXPECT_FALSE(g.get_widget(1)->visible);
    const std::size_t loads_after_switch = mHost.loads.size();
    for (int i = 0; i < 50; ++i)
        g.UpdateF(1.0f);
    EXPECT_EQ(mHost.loads.size(), loads_after_switch);
    // Only the shown label's panel.png is still loaded.
    EXPECT_EQ(LoadedImages(), 1);
}

TEST_F(GuiWidgets, LabelWithUnknownPictureKeepsItsRectangleAndAsksAgainOnEveryShow)
{
    gui& g = Load(Xml("groups_qty=\"1\"",
                      Group(0, "", {"type=\"7\" id=\"2\" img_0=\"gui/later.png\" x=\"4\" y=\"5\" w=\"6\" h=\"7\""})));
    // gui/later.png is not among the registered resources, so no picture is found.
    g.set_widget_visible(2, true);
    EXPECT_EQ(g.get_widget(2)->GetBounds(), Kest::Rect(4, 5, 6, 7));
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(2))->image, nullptr);

    // A play field changes the picture by name and shows the label again.
    g.set_widget_visible(2, false);
    // The name is changed through the widget's record while the label is hidden, and the next show
    // loads the new picture.
    g.get_widget_info(2)->image_names[0] = "gui/panel.png";
    g.set_widget_visible(2, true);
    EXPECT_EQ(References("gui/panel.png"), 1);
    // The label now takes panel.png's 40x20 in place of the file's 6x7.
    EXPECT_EQ(g.get_widget(2)->GetBounds(), Kest::Rect(4, 5, 40, 20));
}

TEST_F(GuiWidgets, LabelTextDisabledStateAndUnknownIds)
{
    gui& g = Load(Xml("groups_qty=\"1\"", Group(0, "",
                                                {"type=\"7\" id=\"2\"", "type=\"1\" id=\"3\" text=\"x\"",
                                                 "type=\"5\" id=\"4\" fnt=\"fonts/none.txt\""})));
    g.set_label_text(2, "hello");
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(2))->label, "hello");
    // A null text leaves the label's current text in place.
    g.set_label_text(2, nullptr);
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(2))->label, "hello");
    g.set_label_text(3, "no");
    EXPECT_EQ(static_cast<Kest::ButtonWidget*>(g.get_widget(3))->label, "") << "buttons keep their text";

    // Turning on or showing a list applies to its scroll bar too.
    g.set_widget_disabled(4, false);
    EXPECT_FALSE(g.get_widget(4)->disabled);
    EXPECT_FALSE(g.get_widget_info(4)->scroll_bar->disabled);
    g.set_widget_visible(4, true);
    EXPECT_TRUE(g.get_widget_info(4)->scroll_bar->visible);

    // Calls with an id that no widget has do nothing, and the lookups for it return null.
    g.set_widget_visible(99, true);
    g.set_widget_disabled(99, false);
    g.set_label_text(99, "x");
    EXPECT_EQ(g.get_widget(99), nullptr);
    EXPECT_EQ(g.get_widget_info(99), nullptr);
}

TEST_F(GuiWidgets, RemovingGroupsRenumbersAndFreesTheirWidgets)
{
    gui& g = Load(Xml("groups_qty=\"3\" start_group=\"0\"",
                      Group(0, "name=\"a\"", {kButton + "id=\"1\"", "type=\"5\" id=\"4\" fnt=\"fonts/none.txt\""}) +
                          Group(1, "name=\"b\"", {"type=\"7\" id=\"2\""}) +
                          Group(2, "name=\"c\"", {"type=\"7\" id=\"3\""})));
    // Five children: the button, the list with its bar, and the two labels.
    EXPECT_EQ(mRoot.children.size(), 5u);
    // Removing group 0 out of three moves the last group, "c", into slot 0. Its widgets' group
    // numbers change to match, so widget 3 now belongs to group 0.
    g.remove_group(0, &mRoot);
    ASSERT_EQ(g.get_group_count(), 2);
    EXPECT_EQ(g.get_group(0)->name, "c");
    EXPECT_EQ(g.get_group(1)->name, "b");
    EXPECT_EQ(g.get_widget_info(3)->group, 0);
    EXPECT_EQ(g.get_widget(1), nullptr);
    EXPECT_EQ(g.get_widget(4), nullptr);
    EXPECT_FALSE(g.has_widget_id(1));
    // Only the two labels are left in the container.
    EXPECT_EQ(mRoot.children.size(), 2u) << "the button, the list and its bar left the container";
    EXPECT_EQ(LoadedImages(), 0) << "the font and the faces were given back";
    // A group number past the end removes nothing.
    g.remove_group(7, &mRoot);
    EXPECT_EQ(g.get_group_count(), 2);
}
