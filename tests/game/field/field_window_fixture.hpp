#pragma once
// Fixture for the field's windows (dialogs, tutorial events, tooltips): the recording field host of the
// field tests over a real gui built from a small gui.xml with the play group's HUD widgets, the tutorial
// group 25 and the tooltip group 57, pictures and an (empty) font registered on demand, and a field that
// records the dialog effects it hands to the modes.

#include "framework/widgets/label_widget.hpp"
#include "game/shell/gui.hpp"
#include "tests/game/field/field_test_support.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <gtest/gtest.h>

class GuiFieldHost : public RecordingFieldHost
{
public:
    gui* game_gui() override { return ui; }
    bool tutorials_switched_off() override { return tutorials_off; }
    void toggle_level_clock_pause() override
    {
        paused = !paused;
        ++pause_toggles;
    }
    bool has_overlay() override { return overlay; }
    int current_group() override { return ui != nullptr ? ui->get_current_group() : -1; }
    void show_group(int g, bool show) override
    {
        RecordingFieldHost::show_group(g, show);
        if (ui != nullptr)
            ui->show_group(g, show);
    }
    float group_fade(int g) override { return ui != nullptr ? ui->get_group_fade(g) : 0.0f; }
    void set_group_fade(int g, float fade) override
    {
        if (ui != nullptr)
            ui->set_group_fade(g, fade);
    }

    gui* ui = nullptr;
    bool tutorials_off = false;
    bool paused = false;
    int pause_toggles = 0;
    bool overlay = true;
};

// A mode as far as the dialogs reach it: its level win and scripted actions are recorded.
class WindowField : public TestField
{
public:
    using TestField::TestField;
    void win_level_by_dialog() override { ++wins; }
    void activate_hack(int hack) override { hacks.push_back(hack); }
    // Writable access for the tests that set up an event's state by hand.
    tutor_event& Event(int index) { return m_tutor_events[index]; }

    int wins = 0;
    std::vector<int> hacks;
};

class FieldWindowTest : public FieldTest
{
protected:
    void TearDown() override
    {
        mWindowField.reset();
        mGui.reset();
        FieldTest::TearDown();
    }

    // Pictures (name, width, height, cols) written and registered on demand, with the font "fonts/none.txt"
    // that loads empty: it measures every text as nothing, so a fitted box is its picture's lower bound.
    void MakeResources(const std::vector<std::tuple<std::string, int, int, int>>& pictures)
    {
        std::string group = "<od resource_qty=\"" + std::to_string(pictures.size() + 1) + "\">";
        for (std::size_t i = 0; i < pictures.size(); ++i)
        {
            const auto& [name, width, height, cols] = pictures[i];
            WritePng(name, width, height, 0xFF808080);
            group +=
                "<r" + std::to_string(i) + " name=\"" + name + "\" type=\"1\" cols=\"" + std::to_string(cols) + "\"/>";
        }
        group += "<r" + std::to_string(pictures.size()) + " name=\"fonts/none.txt\" type=\"2\"/>";
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root>" + group + "</od></root>\n");
        mResources = std::make_unique<res_manager>(&mResourceHost, "resources.xml");
        mResources->register_on_demand("root/od");
        mWindowHost.res = mResources.get();
        mServices.res = mResources.get();
    }

    // The gui: play group 1 current, with widget 7 and the HUD widgets 1003..1013; tutorial group 25; tooltip
    // group 57 whose box shows tooltip_box. Its widgets go into container, or into a bare root widget.
    gui& MakeGui(const std::string& tooltip_box = "", Kest::WidgetContainer* container = nullptr)
    {
        const auto label = [](int id, const std::string& extra = "") {
            return "<widget_X type=\"7\" id=\"" + std::to_string(id) + "\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" " + extra +
                   "/>";
        };
        // Framed pictures keep the rectangle they are given, as the shipped gui's frames do.
        const std::string frame = "complex_background=\"1\" force_clip=\"1\" ";
        std::vector<std::string> play = {label(7)};
        for (int id = 1003; id <= 1013; ++id)
            play.push_back(label(id));
        const std::vector<std::string> tutorial = {
            label(25001, frame),
            "<widget_X type=\"1\" id=\"25002\" x=\"0\" y=\"0\" w=\"10\" h=\"10\"/>",
            label(25003, "fnt=\"fonts/none.txt\""),
            label(25005),
            label(25006),
            label(25007),
            label(25008)};
        const std::vector<std::string> tooltip = {
            label(57001, frame + (tooltip_box.empty() ? "" : "img_0=\"" + tooltip_box + "\"")),
            label(57003, "fnt=\"fonts/none.txt\""), label(57005)};
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root groups_qty=\"58\" start_group=\"1\">" + Group(1, play) +
            Group(25, tutorial) + Group(57, tooltip) + "</root>\n";
        TestSupport::WriteFile("gui.xml", xml);
        mGui = std::make_unique<gui>(&mServices, &mGame, "gui.xml");
        mGui->load(container != nullptr ? container : &mRoot, "gui.xml");
        mGui->activate_group(1, false);
        mWindowHost.ui = mGui.get();
        return *mGui;
    }

    WindowField& BuildWindowField()
    {
        mWindowField.reset();
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        mWindowField = std::make_unique<WindowField>(nullptr, &mLevel, &mCommon, false, &mWindowHost);
        return *mWindowField;
    }

    [[nodiscard]] const gui_widget& Widget(int id) const
    {
        const gui_widget* record = mGui->get_widget_info(id);
        EXPECT_NE(record, nullptr) << "widget " << id;
        return *record;
    }
    [[nodiscard]] std::string LabelText(int id) const
    {
        const auto* label = dynamic_cast<const Kest::LabelWidget*>(mGui->get_widget(id));
        return label != nullptr ? label->label : "<no label>";
    }

    GuiFieldHost mWindowHost;
    RecordingServices mServices;
    RecordingGame mGame;
    Kest::Widget mRoot;
    std::unique_ptr<gui> mGui;
    std::unique_ptr<WindowField> mWindowField;

private:
    static std::string Group(int n, std::vector<std::string> widgets)
    {
        std::string text = "<group_" + std::to_string(n) + " widgets_qty=\"" + std::to_string(widgets.size()) + "\">";
        for (std::size_t i = 0; i < widgets.size(); ++i)
            text += widgets[i].replace(widgets[i].find("widget_X"), 8, "widget_" + std::to_string(i));
        return text + "</group_" + std::to_string(n) + ">";
    }
};
