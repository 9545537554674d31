// Slider and check box through the manager's mouse routing: the listener calls of a grab, a drag and a jump,
// the slider with no travel, the cursor kinds, and their drawn looks.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/slider.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using WidgetTest::Argb;
using WidgetTest::Blitted;
using WidgetTest::Canvas;

// Shared record of every listener call and cursor change, one text line each; each rig clears it
// after setup, so a case compares only the lines its own mouse steps produced.
std::vector<std::string> gLog;

// Writes each call as a line into gLog; the slider value goes through a default-formatted stream,
// so 1.0 appears as "1" and 0.25 as "0.25", which is the form the expected logs use.
class Listener : public Kest::SliderListener, public Kest::CheckboxListener
{
public:
    void OnSliderMoved(int id, double value) override
    {
        std::ostringstream line;
        line << "moved " << id << " " << value;
        gLog.push_back(line.str());
    }
    void OnCheckboxToggled(int id, bool checked) override
    {
        gLog.push_back("toggled " + std::to_string(id) + " " + (checked ? "on" : "off"));
    }
};

// Returns a w by h memory image filled with one colour; the tests use it for the thumb, the fill
// layers and the check box pictures.
std::unique_ptr<Kest::MemoryImage> Solid(int w, int h, const Color& colour)
{
    auto image = std::make_unique<Kest::MemoryImage>(nullptr);
    image->Create(w, h);
    Kest::Graphics g(image.get());
    g.SetColor(colour);
    g.FillRect(0, 0, w, h);
    return image;
}

// A slider with a 20 x 10 thumb at the manager's origin.
struct SliderRig
{
    // Bounds are relative to the manager, so pointer coordinates in the cases are also slider
    // coordinates; the log is cleared last so that adding the child and installing the cursor
    // handler leave nothing in it.
    explicit SliderRig(int w = 200, int h = 20)
    {
        slider.SetBounds(0, 0, w, h);
        manager.AddChild(&slider);
        manager.cursor_kind_handler = [](int kind) { gLog.push_back("cursor " + std::to_string(kind)); };
        gLog.clear();
    }
    // Takes the slider out of the manager before the members are destroyed.
    ~SliderRig() { manager.RemoveChild(&slider); }
    // Copying is deleted because the manager is given the address of this rig's own slider.
    SliderRig(const SliderRig&) = delete;
    SliderRig& operator=(const SliderRig&) = delete;

    // All three helpers use button 1 and go through the manager, so hit testing and cursor updates
    // run as they would for real input.
    void Press(int px, int py) { manager.HandleMouseDown(px, py, 1); }
    void Drag(int px, int py) { manager.HandleMouseMoveOrDrag(px, py); }
    void Release(int px, int py) { manager.HandleMouseUp(px, py, 1); }

    // Declared before the slider because the slider's initializer takes the listener's and the
    // thumb's addresses.
    Listener listener;
    std::unique_ptr<Kest::MemoryImage> thumb = Solid(20, 10, Color(255, 255, 0));
    Kest::WidgetManager manager{nullptr};
    // Id 5 is the number that shows up in every "moved 5 ..." log line.
    Kest::Slider slider{nullptr, thumb.get(), 5, &listener};
};

TEST(Slider, GrabDragAndJumpReportAsTheyShould)
{
    struct Case
    {
        const char* name;
        int width;
        bool horizontal;
        double start;
        std::vector<std::pair<char, int>> moves; // p press, d drag, r release at a position along the slider
        double value;
        // The press first moves the pointer onto the slider, which sets the cursor for where it lands; the
        // press itself sets the dragging cursor on the thumb; the release sets the pointer, then reports.
        std::vector<std::string> log;
    };
    // For a 200-wide slider with its 20-wide thumb, the travel is 180 and a value of 0.5 puts the
    // thumb at x 90. A press at 95 therefore lands 5 pixels into the thumb, and dragging to 185
    // brings the thumb to 180, the end of the travel. The drag on to 300 logs no second move,
    // because the value is already 1. In the vertical case the thumb is 10 tall, so the travel is
    // 90, and a drag from 5 to 50 gives 45 / 90 = 0.5. In the last case the slider is exactly as
    // wide as the thumb, so it has no travel at all.
    const Case cases[] = {
        {"grab at 95, drag to 185 and beyond",
         200,
         true,
         0.5,
         {{'p', 95}, {'d', 185}, {'d', 300}, {'r', 300}},
         1.0,
         {"cursor 2", "cursor 2", "moved 5 1", "cursor 0", "moved 5 1"}},
        {"a press beside the thumb jumps, the release reports",
         200,
         true,
         0.5,
         {{'p', 50}, {'r', 50}},
         0.25,
         {"cursor 0", "cursor 0", "moved 5 0.25"}},
        {"dragging back to the start",
         200,
         true,
         0.5,
         {{'p', 95}, {'d', 0}, {'d', -40}, {'r', -40}},
         0.0,
         {"cursor 2", "cursor 2", "moved 5 0", "cursor 0", "moved 5 0"}},
        {"a drag without a grab moves nothing",
         200,
         true,
         0.5,
         {{'p', 150}, {'d', 10}, {'r', 10}},
         0.75,
         {"cursor 0", "cursor 0", "moved 5 0.75"}},
        {"vertical",
         100,
         false,
         0.0,
         {{'p', 5}, {'d', 50}, {'r', 50}},
         0.5,
         {"cursor 2", "cursor 2", "moved 5 0.5", "cursor 0", "moved 5 0.5"}},
        {"a slider as wide as its thumb keeps its value",
         20,
         true,
         0.5,
         {{'p', 5}, {'d', 15}, {'d', -30}, {'r', 0}},
         0.5,
         {"cursor 2", "cursor 2", "cursor 0", "moved 5 0.5", "cursor 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The slider's length runs along the axis it moves on, and it is always 20 across, so a
        // vertical case has a 20 wide, c.width tall rig.
        SliderRig rig(c.horizontal ? c.width : 20, c.horizontal ? 20 : c.width);
        rig.slider.horizontal = c.horizontal;
        rig.slider.SetValue(c.start);
        for (const auto& [what, at] : c.moves)
        {
            // Each move is along the slider's axis, at the middle (10) of its cross axis.
            const int px = c.horizontal ? at : 10;
            const int py = c.horizontal ? 10 : at;
            if (what == 'p')
                rig.Press(px, py);
            else if (what == 'd')
                rig.Drag(px, py);
            else
                rig.Release(px, py);
        }
        EXPECT_DOUBLE_EQ(rig.slider.value, c.value);
        // Guards the zero-travel case, where turning a position into a value would otherwise
        // divide by zero.
        EXPECT_FALSE(std::isnan(rig.slider.value));
        EXPECT_EQ(gLog, c.log);
        // Every case ends with a release, so no case should leave the slider dragging.
        EXPECT_FALSE(rig.slider.dragging);
    }
}

TEST(Slider, SetValueClampsAndIgnoresWhatIsNotANumber)
{
    SliderRig rig;
    rig.slider.SetValue(1.5);
    EXPECT_EQ(rig.slider.value, 1.0);
    rig.slider.SetValue(-2.0);
    EXPECT_EQ(rig.slider.value, 0.0);
    rig.slider.SetValue(0.5);
    rig.slider.SetValue(std::nan(""));
    EXPECT_EQ(rig.slider.value, 0.5);
    // 0.5 of the 180-pixel travel (200 wide minus the 20-wide thumb) gives 90.
    EXPECT_EQ(rig.slider.ThumbPosition(), 90);
    // Only the mouse path notifies the listener; setting the value in code does not.
    EXPECT_TRUE(gLog.empty()) << "SetValue tells nobody";
}

TEST(Slider, DrawsTrackPartsFillAndThumb)
{
    // Track of three 30-wide parts: red start, green middle, blue end; the fill layer white.
    auto track = std::make_unique<Kest::MemoryImage>(nullptr);
    track->Create(90, 10);
    {
        Kest::Graphics g(track.get());
        const Color parts[] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255)};
        for (int i = 0; i < 3; ++i)
        {
            g.SetColor(parts[i]);
            g.FillRect(i * 30, 0, 30, 10);
        }
    }
    SliderRig rig(200, 20);
    rig.slider.track_image = track.get();
    // Full opacity keeps the drawn colours exact, so they can be compared as they are.
    rig.slider.opacity = 1.0f;
    rig.slider.SetValue(0.5);
    Canvas screen(220, 30);
    {
        Kest::Graphics g(screen.image.get());
        // Limits drawing to the slider's own 200 by 20 bounds inside the larger canvas.
        g.ClipRect(0, 0, 200, 20);
        rig.slider.Draw(&g);
    }
    // Track rows 5..14 (centred in 20); the thumb (yellow) from x 90 over rows 5..14.
    EXPECT_TRUE(Blitted(screen.At(15, 7), Argb(255, 0, 0)));
    EXPECT_TRUE(Blitted(screen.At(45, 7), Argb(0, 255, 0)));
    EXPECT_TRUE(Blitted(screen.At(165, 7), Argb(0, 255, 0)));
    EXPECT_TRUE(Blitted(screen.At(185, 7), Argb(0, 0, 255)));
    EXPECT_TRUE(Blitted(screen.At(95, 7), Argb(255, 255, 0)));
    EXPECT_TRUE(Blitted(screen.At(89, 7), Argb(0, 255, 0)));
    EXPECT_EQ(screen.At(100, 4), 0u);
    EXPECT_EQ(screen.At(100, 15), 0u);

    // A fill layer of the track's size fades in with the value; one of another size is not drawn.
    const auto fill = Solid(90, 10, Color(255, 255, 255));
    const auto odd = Solid(80, 10, Color(255, 255, 255));
    // Each layer gets a fresh canvas, so ink from the first draw cannot reach the second check.
    for (Kest::MemoryImage* layer : {fill.get(), odd.get()})
    {
        rig.slider.fill_image = layer;
        Canvas again(220, 30);
        Kest::Graphics g(again.image.get());
        rig.slider.Draw(&g);
        // White at half strength over green; nothing over it from the odd one.
        EXPECT_NEAR(Canvas::Red(again.At(45, 7)), layer == fill.get() ? 127 : 0, 2);
    }
}

// Presses with buttons 1, -1 and 3 each toggle the box (on, off, on). SetChecked then notifies
// only when its second argument is true: the false call adds nothing to the log, and the true call
// adds the fourth line.
TEST(Checkbox, EveryPressTogglesAndTells)
{
    Listener listener;
    Kest::WidgetManager manager(nullptr);
    // Id 9 is the number that shows up in the "toggled 9 ..." lines.
    Kest::Checkbox box(nullptr, nullptr, 9, &listener);
    box.SetBounds(0, 0, 16, 16);
    manager.AddChild(&box);
    gLog.clear();
    manager.HandleMouseDown(5, 5, 1);
    manager.HandleMouseUp(5, 5, 1);
    manager.HandleMouseDown(5, 5, -1);
    manager.HandleMouseUp(5, 5, -1);
    manager.HandleMouseDown(5, 5, 3);
    manager.HandleMouseUp(5, 5, 3);
    box.SetChecked(false, false);
    box.SetChecked(true, true);
    EXPECT_EQ(gLog, (std::vector<std::string>{"toggled 9 on", "toggled 9 off", "toggled 9 on", "toggled 9 on"}));
    EXPECT_TRUE(box.wants_hand_cursor);
    manager.RemoveChild(&box);
}

TEST(Checkbox, Looks)
{
    const auto off = Solid(16, 16, Color(255, 0, 0));
    const auto on = Solid(16, 16, Color(0, 0, 255));
    // A two-cell sheet: the left 16 columns are green and the right 16 are magenta.
    const auto sheet = Solid(32, 16, Color(0, 255, 0));
    {
        Kest::Graphics g(sheet.get());
        g.SetColor(Color(255, 0, 255));
        g.FillRect(16, 0, 16, 16);
    }
    // With no images, the box is drawn as a white border around a grey inside, and a checked box
    // gets a yellow area inside that leaves grey at 5,2.
    const std::uint32_t white = Argb(255, 255, 255);
    const std::uint32_t grey = Argb(80, 80, 80);
    const std::uint32_t yellow = Argb(255, 255, 0);
    struct Case
    {
        const char* name;
        Kest::Image* unchecked;
        Kest::Image* checked;
        bool rects;
        bool isChecked;
        std::vector<std::pair<std::pair<int, int>, std::uint32_t>> probes;
    };
    // The two-image pair is chosen by state, and a single image alone draws nothing. With the
    // rectangles set, both states are cut from the first image's cells, so leaving that image out
    // draws nothing even when a checked image is given.
    const Case cases[] = {
        {"box unchecked",
         nullptr,
         nullptr,
         false,
         false,
         {{{0, 0}, white}, {{15, 15}, white}, {{1, 1}, grey}, {{14, 14}, grey}, {{8, 8}, grey}}},
        {"box checked",
         nullptr,
         nullptr,
         false,
         true,
         {{{0, 0}, white}, {{1, 1}, yellow}, {{8, 8}, yellow}, {{14, 14}, yellow}, {{5, 2}, grey}}},
        {"two images, checked", off.get(), on.get(), false, true, {{{8, 8}, Argb(0, 0, 255)}}},
        {"two images, unchecked", off.get(), on.get(), false, false, {{{8, 8}, Argb(255, 0, 0)}}},
        {"one image alone draws nothing", off.get(), nullptr, false, true, {{{8, 8}, 0u}}},
        {"rectangles of one image", sheet.get(), nullptr, true, true, {{{8, 8}, Argb(255, 0, 255)}}},
        {"rectangles, unchecked", sheet.get(), nullptr, true, false, {{{8, 8}, Argb(0, 255, 0)}}},
        {"rectangles without the image draw nothing", nullptr, on.get(), true, true, {{{8, 8}, 0u}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kest::Checkbox box(c.unchecked, c.checked, 1, nullptr);
        box.SetBounds(0, 0, 16, 16);
        box.opacity = 1.0f;
        if (c.rects)
        {
            box.unchecked_rect = Kest::Rect(0, 0, 16, 16);
            box.checked_rect = Kest::Rect(16, 0, 16, 16);
        }
        // False keeps SetChecked from notifying, which matters here because the box has no
        // listener.
        box.SetChecked(c.isChecked, false);
        Canvas screen(20, 20);
        Kest::Graphics g(screen.image.get());
        box.Draw(&g);
        for (const auto& [at, argb] : c.probes)
        {
            SCOPED_TRACE(std::to_string(at.first) + "," + std::to_string(at.second));
            EXPECT_TRUE(Blitted(screen.At(at.first, at.second), argb));
        }
    }
}

} // namespace
