// The scroll bar (geometry, idle and auto-hide, arrow and track repeats under a held mouse button, the
// value's notifications) and the list (page lines, sorted insertion, sorting chained columns, indices out
// of range, highlight and clicks under the mouse, the wheel), and what each draws.

#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace WidgetTest
{
namespace
{

using Strings = std::vector<std::string>;

// A vertical bar of 16 x 232: buttons of 16 at both ends leave a track of 200.
struct Bar
{
    // Id 4 appears in every notification as "scroll 4 value". Take() drops the notifications the
    // setup made, so each test hears only its own.
    explicit Bar(double maxValue = 100.0, double pageSize = 10.0) : bar(4, &recorder)
    {
        bar.SetBoundsWithButtons(0, 0, 16, 232);
        bar.SetMaxValue(maxValue);
        bar.SetPageSize(pageSize);
        recorder.Take();
    }
    Recorder recorder;
    Kest::ScrollbarWidget bar;
};

TEST(Scrollbar, ThumbIsTheVisibleShareOfTheTrack)
{
    struct Case
    {
        double max, page, value;
        int length, position;
    };
    // Thumb length is track x page / max, so 200 x 10 / 100 = 20. Its position is 16 + value /
    // (max - page) x (200 - length), so a value of 45 gives 16 + 45 / 90 x 180 = 106. A length of
    // 200 / 1000000 rounds to 0 and is raised to 8.
    const Case cases[] = {
        {100, 10, 0, 20, 16},
        {100, 10, 45, 20, 16 + 90},
        {100, 10, 90, 20, 16 + 180},
        {1000000, 1, 0, 8, 16}, // never shorter than 8 pixels
        {1000000, 1, 999999, 8, 16 + 192},
        {10, 10, 0, 200, 16}, // a full page: the thumb fills the track and stays at its start
        {5, 10, 0, 0, 16},    // less than a page: no thumb
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.max << " / " << c.page << " at " << c.value);
        Bar b(c.max, c.page);
        b.bar.SetValue(c.value);
        EXPECT_EQ(b.bar.GetTrackLength(), 200);
        EXPECT_EQ(b.bar.GetThumbLength(), c.length);
        EXPECT_EQ(b.bar.GetThumbPosition(), c.position);
    }
}

TEST(Scrollbar, NothingToScrollDisablesAndAutoHideHides)
{
    // A max of 5 against a page of 10 leaves nothing to scroll, so the bar and both arrows start
    // disabled.
    Bar b(5, 10);
    Kest::ScrollbarWidget& bar = b.bar;
    EXPECT_TRUE(bar.disabled && bar.up_button->disabled && bar.down_button->disabled);
    EXPECT_TRUE(bar.visible) << "no auto-hide yet";
    bar.SetAutoHide(true);
    EXPECT_FALSE(bar.visible || bar.up_button->visible || bar.down_button->visible);
    bar.SetMaxValue(50);
    EXPECT_FALSE(bar.disabled || bar.up_button->disabled || bar.down_button->disabled);
    EXPECT_TRUE(bar.visible && bar.up_button->visible && bar.down_button->visible) << "they come back";
    // A page equal to the max of 50 also counts as nothing to scroll.
    bar.SetPageSize(50);
    EXPECT_TRUE(bar.disabled);
    EXPECT_FALSE(bar.visible);
}

TEST(Scrollbar, ValueChangesNotifyWithTheClampedValue)
{
    struct Case
    {
        const char* name;
        double start, set;
        Strings calls;
    };
    // The end is max - page = 100 - 10 = 90, so values clamp into 0 to 90.
    const Case cases[] = {
        // Clamping changed the value: once from the clamp, once more from SetValue itself.
        {"below 0", 30, -5, {"scroll 4 0", "scroll 4 0"}},
        {"past the end", 30, 500, {"scroll 4 90", "scroll 4 90"}},
        {"in range", 30, 50, {"scroll 4 50"}},
        {"unchanged still notifies", 30, 30, {"scroll 4 30"}},
        {"already at 0, set below: the clamp still tells", 0, -5, {"scroll 4 0", "scroll 4 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bar b;
        b.bar.value = c.start;
        b.bar.SetValue(c.set);
        EXPECT_EQ(b.recorder.Take(), c.calls);
    }
    Bar b;
    // GoToEnd moves the value to 90 and notifies once. IsAtEnd is false at 88.5, so it needs the
    // exact end.
    b.bar.GoToEnd();
    EXPECT_TRUE(b.bar.IsAtEnd());
    EXPECT_EQ(b.recorder.Take(), (Strings{"scroll 4 90"}));
    b.bar.SetValue(88.5);
    EXPECT_FALSE(b.bar.IsAtEnd());
}

TEST(Scrollbar, ColoursReachTheArrowButtons)
{
    Bar b;
    // Bar colour 2 reaches the arrows as their colour 5 and bar colour 4 as their colour 4. Arrow
    // colour 3 keeps its white.
    b.bar.SetColorAt(2, Kest::Color(1, 2, 3, 255));
    b.bar.SetColorAt(4, Kest::Color(7, 8, 9, 255));
    for (const Kest::ScrollbuttonWidget* button : {b.bar.up_button.get(), b.bar.down_button.get()})
    {
        EXPECT_EQ(button->GetColorAt(5), Kest::Color(1, 2, 3, 255));
        EXPECT_EQ(button->GetColorAt(4), Kest::Color(7, 8, 9, 255));
        EXPECT_EQ(button->GetColorAt(3), Kest::Color(255, 255, 255, 255));
    }
}

// The bar at (300, 50) in the application's widget manager, with fully opaque arrows, as the gui's fade
// leaves them.
class ScrollbarInputTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        bar = std::make_unique<Kest::ScrollbarWidget>(4, &recorder);
        // With arrows 16 long at both ends, the up arrow covers y 50 to 65, the track 66 to 265
        // and the down arrow 266 to 281. The cases press at 55 and 275.
        bar->SetBoundsWithButtons(300, 50, 16, 232);
        bar->up_button->opacity = 1.0f;
        bar->down_button->opacity = 1.0f;
        bar->SetMaxValue(1000);
        bar->SetPageSize(10);
        manager->AddChild(bar.get());
        recorder.Take();
    }
    void TearDown() override
    {
        manager->RemoveChild(bar.get());
        InputTest::TearDown();
    }

    // The values the listener heard, as text.
    Strings Heard() { return recorder.Take(); }

    Recorder recorder;
    std::unique_ptr<Kest::ScrollbarWidget> bar;
};

TEST_F(ScrollbarInputTest, HeldArrowStepsOnPressThenEveryUpdateAfterTwentyFive)
{
    struct Case
    {
        const char* name;
        int x, y;
        double start;
        int updates;
        double value;
    };
    // The press makes one step. Holding steps once more per update from update 25 on, so 30
    // updates give 1 + 6 = 7 steps: 500 becomes 507, or 493 going up.
    const Case cases[] = {
        {"down arrow, press only", 308, 275, 500, 0, 501},
        {"down arrow, 24 updates: still one step", 308, 275, 500, 24, 501},
        {"down arrow, 25 updates", 308, 275, 500, 25, 502},
        {"down arrow, 30 updates", 308, 275, 500, 30, 507},
        {"up arrow, 30 updates", 308, 55, 500, 30, 493},
        {"up arrow at 0 stays", 308, 55, 0, 30, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bar->SetValue(c.start);
        MoveTo(c.x, c.y);
        Press(c.x, c.y);
        Updates(c.updates);
        Release(c.x, c.y);
        Updates(3); // released: no more steps
        EXPECT_DOUBLE_EQ(bar->value, c.value);
        // Moving away between cases clears the hover state before the next press.
        MoveTo(10, 10);
    }
    // Every step is heard.
    bar->SetValue(500);
    recorder.Take();
    MoveTo(308, 275);
    Press(308, 275);
    Updates(26);
    Release(308, 275);
    // 26 updates give the press step plus steps at updates 25 and 26, and each step notifies.
    EXPECT_EQ(Heard(), (Strings{"scroll 4 501", "scroll 4 502", "scroll 4 503"}));
}

TEST_F(ScrollbarInputTest, HeldTrackPagesAfterTwentyFiveThenEveryFiveUntilThePointerIsPassed)
{
    // Thumb: 200 x 10 / 1000 = 2 -> 8 pixels at the start of the track (y 66 .. 73 on the screen).
    bar->SetValue(0);
    recorder.Take();
    MoveTo(308, 150);
    Press(308, 150); // the track below the thumb: one page at once
    EXPECT_EQ(bar->paging, 2);
    std::vector<int> pagedAt;
    for (int update = 1; update <= 60; ++update)
    {
        const double before = bar->value;
        Updates(1);
        if (bar->value != before)
            pagedAt.push_back(update);
    }
    EXPECT_EQ(pagedAt, (std::vector<int>{25, 30, 35, 40, 45, 50, 55, 60}));
    EXPECT_DOUBLE_EQ(bar->value, 90);
    Release(308, 150);
    EXPECT_EQ(bar->paging, 0);

    // With the pointer just below the thumb, paging stops as soon as the thumb has covered it.
    bar->SetValue(0);
    // At value 10 the thumb moves to 192 x 10 / 990, about 2 pixels, so it covers y 75 and paging
    // stops after the first update.
    MoveTo(308, 75); // a pixel below the thumb's end
    Press(308, 75);
    EXPECT_DOUBLE_EQ(bar->value, 10);
    EXPECT_EQ(bar->paging, 2);
    Updates(1); // the thumb (now 68 .. 75) lies on the pointer
    EXPECT_EQ(bar->paging, 0);
    Updates(40);
    EXPECT_DOUBLE_EQ(bar->value, 10);
    Release(308, 75);
}

TEST_F(ScrollbarInputTest, DraggingTheThumbFollowsThePointer)
{
    bar->SetValue(0);
    MoveTo(308, 68); // on the thumb
    Press(308, 68);
    EXPECT_TRUE(bar->dragging);
    // The thumb is 8 long, leaving 192 free pixels for values 0 to 990, so a drag of 96 pixels
    // gives 990 x 96 / 192 = 495.
    MoveTo(308, 68 + 96); // half of the track's free 192 pixels
    EXPECT_DOUBLE_EQ(bar->value, 990.0 * 96 / 192);
    Release(308, 164);
    EXPECT_FALSE(bar->dragging);
}

// --- Lists -----------------------------------------------------------------------------------------------

TEST(List, PageLinesFromTheHeightWithALineHeightOfAtLeastOne)
{
    struct Case
    {
        const char* name;
        int itemHeight, height;
        double pageLines;
    };
    // Page lines are (height - 8) / line height: (108 - 8) / 20 = 5 and (118 - 8) / 20 = 5.5. An
    // item height of -1 takes the font's height, which is 0 with no font and is then raised to 1.
    const Case cases[] = {
        {"five lines of 20", 20, 108, 5.0},           {"a fraction", 20, 118, 5.5},
        {"too low for one line", 20, 20, 1.0},        {"exactly one line and the margins", 20, 28, 1.0},
        {"line height 0 counts as 1", 0, 108, 100.0}, {"no font: the font's height of 0 counts as 1", -1, 58, 50.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kest::ListWidget list(5, nullptr, nullptr);
        list.item_height = c.itemHeight;
        list.SetBounds(0, 0, 100, c.height);
        EXPECT_DOUBLE_EQ(list.page_lines, c.pageLines);
        list.AddLine("a", false);
        // The pointer position is divided by the line height, so a line height of 0 would
        // otherwise divide by zero.
        list.OnMouseMove(10, 50); // no division by zero
        EXPECT_GE(list.GetLineHeight(), 1);
    }
}

TEST(List, SortedInsertFindsTheFirstGreaterLine)
{
    struct Case
    {
        Strings before;
        const char* text;
        int index;
        Strings after;
    };
    // Comparison is by unsigned bytes, so "B" (66) sorts before "a" (97) and 0xE9 sorts after "z".
    // An equal text goes after its equals.
    const Case cases[] = {
        {{"a", "c"}, "b", 1, {"a", "b", "c"}},
        {{}, "b", 0, {"b"}},
        {{"a"}, "B", 0, {"B", "a"}}, // bytes: upper case first
        {{"a", "b"}, "c", 2, {"a", "b", "c"}},
        {{"b", "b"}, "b", 2, {"b", "b", "b"}},       // after its equals
        {{"a", "\xE9"}, "z", 1, {"a", "z", "\xE9"}}, // bytes above 127 sort last
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Kest::ListWidget list(5, nullptr, nullptr);
        for (const std::string& line : c.before)
            list.AddLine(line, false);
        EXPECT_EQ(list.AddLine(c.text, true), c.index);
        EXPECT_EQ(list.lines, c.after);
        // Line colours are inserted together with the lines, so the two vectors stay the same
        // length.
        EXPECT_EQ(list.line_colors.size(), c.after.size());
    }
}

// Two columns: names and scores.
struct Table
{
    // The bar gets names as its listener, and names gets the bar, so scrolling either one reaches
    // the whole chain.
    Table() : names(1, nullptr, nullptr), scores(2, nullptr, nullptr), bar(4097, &names)
    {
        names.chain_next = &scores;
        scores.chain_prev = &names;
        names.scroll_bar = &bar;
        bar.SetBoundsWithButtons(0, 0, 16, 100);
    }
    void Add(const std::string& name, const std::string& score)
    {
        // An unsorted add appends, so the score is set at the same index in the next column.
        const int at = names.AddLine(name, false);
        scores.SetLine(at, score);
    }
    Kest::ListWidget names;
    Kest::ListWidget scores;
    Kest::ScrollbarWidget bar;
};

TEST(List, ChainedColumnsStayParallel)
{
    Table t;
    t.Add("bob", "10");
    t.Add("al", "2");
    EXPECT_EQ(t.names.lines, (Strings{"bob", "al"}));
    EXPECT_EQ(t.scores.lines, (Strings{"10", "2"}));
    EXPECT_DOUBLE_EQ(t.bar.max_value, 2.0);
    // A sorted add to scores inserts "05" at 0 and puts the filler "-" at index 0 in names,
    // keeping the rows aligned.
    EXPECT_EQ(t.scores.AddLine("05", true), 0);
    EXPECT_EQ(t.names.lines, (Strings{"-", "bob", "al"}));
    EXPECT_EQ(t.scores.lines, (Strings{"05", "10", "2"}));
    t.scores.SetLineColor(1, Kest::Color(1, 2, 3, 255));
    EXPECT_EQ(t.names.line_colors[1], Kest::Color(1, 2, 3, 255));
    t.scores.SetSelection(2);
    EXPECT_EQ(t.names.selection, 2);
    // Removing a row in either column removes it in the other. The bar's max follows the line
    // count, so 3 rows become 2.
    t.names.RemoveLine(0);
    EXPECT_EQ(t.scores.lines, (Strings{"10", "2"}));
    EXPECT_DOUBLE_EQ(t.bar.max_value, 2.0);
    t.bar.SetPageSize(1);
    t.bar.SetValue(1);
    EXPECT_DOUBLE_EQ(t.names.scroll_position, 1.0);
    EXPECT_DOUBLE_EQ(t.scores.scroll_position, 1.0) << "the scroll reaches the whole chain";
    // Clearing the second column clears the first and resets its selection to -1.
    t.scores.RemoveAllLines();
    EXPECT_TRUE(t.names.lines.empty());
    EXPECT_EQ(t.names.selection, -1);
}

TEST(List, SortOrdersEveryColumnByPaddedKeys)
{
    struct Case
    {
        const char* name;
        int sortWidth;
        bool ascending;
        bool keyAfterNext;
        Strings names, scores;
        Strings sortedNames;
    };
    // A sort width of 3 pads keys with zeros, so "2" becomes "002" and compares below "010".
    // Unpadded, '1' < '2' puts "10" first. key_after_next compares the scores first, so 1, 2, 3
    // orders the names as b, c, a.
    const Case cases[] = {
        {"width 3, descending: 010 before 002", 3, false, false, {"2", "10"}, {"x", "y"}, {"10", "2"}},
        {"no padding: '10' before '2'", 0, true, false, {"2", "10"}, {"x", "y"}, {"10", "2"}},
        {"padded ascending", 3, true, false, {"10", "2"}, {"x", "y"}, {"2", "10"}},
        {"ties broken by the next column", 0, true, false, {"b", "a", "b"}, {"3", "2", "1"}, {"a", "b", "b"}},
        {"the next column's key first", 0, true, true, {"a", "b", "c"}, {"3", "1", "2"}, {"b", "c", "a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Table t;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            t.Add(c.names[i], c.scores[i]);
        t.names.sort_width = c.sortWidth;
        t.names.key_after_next = c.keyAfterNext;
        t.names.Sort(c.ascending);
        EXPECT_EQ(t.names.lines, c.sortedNames);
        // The scores moved with their names.
        for (std::size_t i = 0; i < c.names.size(); ++i)
        {
            const int at = t.names.FindLine(c.names[i]);
            // "b" can appear twice, and FindLine returns only one index, so its score cannot be
            // checked this way.
            if (c.names[i] != "b")
            {
                EXPECT_EQ(t.scores.GetLine(at), c.scores[i]);
            }
        }
    }
    // Equal keys keep their order, either way round.
    Table t;
    t.Add("b", "1");
    t.Add("b", "1");
    // The two rows are equal, so only the colour marks row 0. It stays on row 0 in both columns,
    // which shows the sort keeps equal rows in their order.
    t.names.SetLineColor(0, Kest::Color(1, 1, 1, 255));
    for (bool ascending : {true, false})
    {
        t.names.Sort(ascending);
        EXPECT_EQ(t.names.line_colors[0], Kest::Color(1, 1, 1, 255));
        EXPECT_EQ(t.scores.line_colors[0], Kest::Color(1, 1, 1, 255));
    }
}

TEST(List, IndicesOutOfRangeChangeNothing)
{
    Kest::ListWidget list(5, nullptr, nullptr);
    list.AddLine("a", false);
    list.AddLine("b", false);
    for (int index : {-2, -1, 2, 100})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.GetLine(index), "");
        EXPECT_EQ(list.GetSortKey(index), "");
        list.SetLine(index, "x");
        list.SetLineColor(index, Kest::Color(1, 2, 3, 255));
        list.RemoveLine(index);
        EXPECT_EQ(list.lines, (Strings{"a", "b"}));
        // New lines get opaque black, and none of the out-of-range calls above may change that.
        EXPECT_EQ(list.line_colors, (std::vector<Kest::Color>(2, Kest::Color(0, 0, 0, 255))));
    }
    list.SetLineColorByText("zzz", Kest::Color(1, 2, 3, 255)); // not found: nothing
    EXPECT_EQ(list.line_colors[0], Kest::Color(0, 0, 0, 255));
    EXPECT_EQ(list.FindLine("b"), 1);
    EXPECT_EQ(list.FindLine("c"), -1);
}

TEST(List, HandOverLinesAndColumnsKeptTogetherInZOrder)
{
    Kest::WidgetManager manager(nullptr);
    std::vector<int> cursors;
    manager.cursor_kind_handler = [&cursors](int kind) { cursors.push_back(kind); };
    Table t;
    t.names.item_height = t.scores.item_height = 20;
    t.names.SetBounds(0, 0, 100, 108);
    t.scores.SetBounds(100, 0, 100, 108);
    t.Add("a", "1");
    Kest::Widget other;
    for (Kest::WidgetContainer* widget :
         std::initializer_list<Kest::WidgetContainer*>{&t.names, &t.scores, &t.bar, &other})
        manager.AddChild(widget);

    // The cursor kind is 1 over a line and 0 below the last line, off the list, or when
    // hand_over_lines is off. That gives {1, 0, 0, 0} for these four moves.
    manager.HandleMouseMoveOrDrag(50, 10); // on line 0
    manager.HandleMouseMoveOrDrag(50, 60); // below the only line
    t.names.hand_over_lines = false;
    manager.HandleMouseMoveOrDrag(50, 10);
    manager.HandleMouseMoveOrDrag(500, 500); // off the list
    EXPECT_EQ(cursors, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(t.scores.highlight, -1);

    // Raised, the list takes its scroll bar and the next column up with it.
    manager.RaiseToTop(&t.names);
    using List = Kest::WidgetContainer::ChildList;
    EXPECT_EQ(manager.children, (List{&other, &t.names, &t.bar, &t.scores}));
    for (Kest::WidgetContainer* widget :
         std::initializer_list<Kest::WidgetContainer*>{&t.names, &t.scores, &t.bar, &other})
        manager.RemoveChild(widget);
}

// A list of lines 20 high at (100, 100), 200 x 108 (five lines), with its bar, in the manager.
class ListInputTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        list = std::make_unique<Kest::ListWidget>(5, nullptr, &recorder);
        // The bar's id is the list's id plus 4096, and the list is its listener, so scrolling goes
        // back to the list.
        bar = std::make_unique<Kest::ScrollbarWidget>(5 + 4096, list.get());
        list->item_height = 20;
        list->scroll_bar = bar.get();
        // With 8 pixels of margin, (108 - 8) / 20 gives five page lines, and lines start 4 pixels
        // below the top at y 104.
        list->SetBounds(100, 100, 200, 108);
        bar->SetBoundsWithButtons(300, 100, 16, 108);
        for (const char* line : {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9"})
            list->AddLine(line, false);
        manager->AddChild(list.get());
        manager->AddChild(bar.get());
        recorder.Take();
    }
    void TearDown() override
    {
        manager->RemoveChild(bar.get());
        manager->RemoveChild(list.get());
        InputTest::TearDown();
    }

    Recorder recorder;
    std::unique_ptr<Kest::ListWidget> list;
    std::unique_ptr<Kest::ScrollbarWidget> bar;
};

TEST_F(ListInputTest, HighlightFollowsThePointerAndPressesReportTheLine)
{
    struct Case
    {
        const char* name;
        int y;
        double scroll;
        int highlight;
    };
    // The line is (y - 104) / 20 + scroll, truncated. At y 124 with scroll 3 this gives 1 + 3 = 4.
    // At y 203 with scroll 7 it gives 4 + 7 = 11, past the 10 lines, so nothing is highlighted.
    const Case cases[] = {
        {"top margin counts as line 0", 101, 0, 0},
        {"first line", 104, 0, 0},
        {"second line", 124, 0, 1},
        {"scrolled by 3", 124, 3, 4},
        {"scrolled by half a line", 104, 0.5, 0},
        {"below the last line", 203, 7, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->scroll_position = c.scroll;
        MoveTo(150, c.y);
        EXPECT_EQ(list->highlight, c.highlight);
        MoveTo(10, 10);
        EXPECT_EQ(list->highlight, -1);
    }
    list->scroll_position = 0;
    recorder.Take();
    MoveTo(150, 126);
    Press(150, 126, 2);
    Release(150, 126);
    MoveTo(150, 146);
    MoveTo(10, 10);
    EXPECT_EQ(recorder.Take(), (Strings{"highlight 5 -1 1", "item 5 1 2", "highlight 5 1 2", "highlight 5 2 -1"}));
    EXPECT_EQ(list->selection, -1) << "selection is the listener's business";
}

TEST_F(ListInputTest, WheelScrollsFiveLinesThroughTheBar)
{
    manager->SetFocus(list.get());
    // The bar's page is the five page lines, and its max is the 10 lines.
    EXPECT_DOUBLE_EQ(bar->page_size, 5.0);
    EXPECT_DOUBLE_EQ(bar->max_value, 10.0);
    // One notch down scrolls a whole page of 5 lines. The scroll is clamped at max - page = 5, and
    // one notch up returns to 0.
    Wheel(-1);
    EXPECT_DOUBLE_EQ(list->scroll_position, 5.0);
    Wheel(-1);
    EXPECT_DOUBLE_EQ(list->scroll_position, 5.0) << "clamped at the end";
    Wheel(1);
    EXPECT_DOUBLE_EQ(list->scroll_position, 0.0);
}

TEST_F(ListInputTest, LeavingTheManagerClosesTheList)
{
    manager->RemoveChild(list.get());
    EXPECT_EQ(recorder.Take(), (Strings{"closed 5"}));
    // The list is added back so that TearDown's RemoveChild still finds it.
    manager->AddChild(list.get());
}

// --- Drawn looks -----------------------------------------------------------------------------------------

TEST(ScrollbarLook, TrackThumbAndPagedPart)
{
    Bar b;
    b.bar.opacity = 1.0f;
    // 16 + 45 / 90 x 180 = 106, and the thumb is 20 long.
    b.bar.SetValue(45); // thumb at 106 .. 125
    Canvas canvas(16, 232, kBackdrop);
    b.bar.Draw(canvas.graphics.get());
    EXPECT_EQ(canvas.RGB(8, 50), 0xE8E8E8u) << "track";
    EXPECT_EQ(canvas.RGB(8, 115), 0xD4D4D4u) << "thumb face";
    EXPECT_EQ(canvas.RGB(1, 107), 0xFFFFFFu) << "thumb light edge";
    EXPECT_EQ(canvas.RGB(15, 115), 0x000000u) << "thumb dark edge";
    EXPECT_EQ(canvas.RGB(14, 115), 0x848484u) << "thumb shadow";
    // Paging down darkens only the track below the thumb, so y 50 above it keeps the track colour.
    b.bar.paging = 2;
    b.bar.Draw(canvas.graphics.get());
    EXPECT_EQ(canvas.RGB(8, 50), 0xE8E8E8u);
    EXPECT_EQ(canvas.RGB(8, 150), 0x303030u) << "the paged part is dark";
}

TEST(ListLook, BackgroundSelectionBarAndOutline)
{
    auto font = Kest::SysFont::FromFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10);
    Kest::ListWidget list(5, font.get(), nullptr);
    list.opacity = 1.0f;
    list.item_height = 20;
    list.SetBounds(0, 0, 100, 108);
    list.AddLine("one", false);
    list.AddLine("two", false);
    list.SetSelection(1);
    Canvas canvas(100, 108, kBackdrop);
    list.Draw(canvas.graphics.get());
    EXPECT_EQ(canvas.RGB(0, 0), 0xFFFFFFu) << "outline";
    EXPECT_EQ(canvas.RGB(80, 10), 0xFFFFFFu) << "background";
    EXPECT_EQ(canvas.RGB(80, 30), 0x000080u) << "selection bar of line 1";
    EXPECT_EQ(canvas.RGB(80, 60), 0xFFFFFFu);
    int ink = 0;
    for (int px = 4; px < 60; ++px)
    {
        for (int py = 4; py < 24; ++py)
            ink += canvas.RGB(px, py) != 0xFFFFFFu ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << "line 0's text";
}

} // namespace
} // namespace WidgetTest
