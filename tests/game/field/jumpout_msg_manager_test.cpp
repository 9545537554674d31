/*
 * Tests for the jumpout message manager: how message pictures are built through a font read from
 * disk and a tiled mask, how shown messages are placed and staggered, how each one grows, holds
 * and shrinks away, how a dialog's fade hides them while drawing, and how damaged counts and sizes
 * are held at limits. SetUp writes the glyph picture, font script, mask, resource list and message
 * file before any test runs. Load then builds and loads a fresh manager over the fixture's host.
 * Run drives the host clock and the manager together one unit at a time, and States and Ys read
 * back the shown entries.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/jumpout_msg_manager.hpp"
#include "tests/game/field/field_test_support.hpp"
#include "tests/support/disk_font_host.hpp"

#include <gtest/gtest.h>

namespace
{

// Resources whose fonts read their glyph pictures from the disk.
class GlyphHost : public FakeHost
{
public:
    // Forwards every shared picture lookup to the disk host, so the font script's 'glyphs.png' and
    // the mask come from the files SetUp writes.
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& file, const std::string& name,
                                                  bool* isNew) override
    {
        return disk.FindOrMakeSharedImage(file, name, isNew);
    }
    TestSupport::DiskHost disk;
};

// Records the colour of every picture draw and the box of every scaled one.
class MessageCanvas : public Kest::Image
{
public:
    // The 800 x 600 size matches the host's width and height, the frame whose centre (400, 300)
    // the drawn boxes are checked against.
    MessageCanvas()
    {
        mWidth = 800;
        mHeight = 600;
    }
    // Every blit override records the draw colour, so the draw test can check the alpha that each
    // message is drawn with.
    void BlitImageMatrix(Kest::Image*, float, float, const Matrix3&, const Kest::Rect&, const Kest::Color& color, int,
                         const Kest::Rect&, bool) override
    {
        colors.push_back(color);
    }
    void BlitImageFloat(Kest::Image*, float, float, const Kest::Rect&, const Kest::Rect&, const Kest::Color& color,
                        int) override
    {
        colors.push_back(color);
    }
    void BlitImage(Kest::Image*, int, int, const Kest::Rect&, const Kest::Color& color, int) override
    {
        colors.push_back(color);
    }
    // Only stretched draws also record their destination box; the draw test expects one colour and
    // one box, so each shown message must come through here.
    void BlitImageStretched(Kest::Image*, const Kest::Rect& dest, const Kest::Rect&, const Kest::Rect&,
                            const Kest::Color& color, int, bool) override
    {
        colors.push_back(color);
        boxes.push_back(dest);
    }
    std::vector<Kest::Color> colors;
    std::vector<Kest::Rect> boxes;
};

// A font of two glyphs over a 30 x 40 white picture: "A" 10 wide, "B" 20 wide, 40 high, ascent 32.
const char* const kFont = "SetDefaultPointSize 20;\n"
                          "CreateLayer Main;\n"
                          "LayerSetImage Main 'glyphs.png';\n"
                          "LayerSetPointSize Main 20;\n"
                          "LayerSetAscent Main 32;\n"
                          "Define Chars ('A' 'B');\n"
                          "LayerSetImageMap Main Chars ((0 0 10 40) (10 0 20 40));\n"
                          "LayerSetCharWidths Main Chars (10 20);\n";

class JumpoutTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        // An opaque white picture, so a letter's pixels take exactly the colour its part sets: A
        // covers columns 0..9 and B covers columns 10..29 of it.
        WritePng("fonts/glyphs.png", 30, 40, 0xFFFFFFFF);
        TestSupport::WriteFile("fonts/test.txt", kFont);
        // A 4 x 4 picture in the blue that message 1's mask_tex tiles over its letter.
        WritePng("tex/mask.png", 4, 4, 0xFF0000FF);
        // Lists the font script and the mask as the two on-demand entries under root/od, which
        // register_on_demand then reads.
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root><od resource_qty=\"2\">"
                                                "<r0 name=\"fonts/test.txt\" type=\"2\"/>"
                                                "<r1 name=\"tex/mask.png\" type=\"1\"/></od></root>\n");
        // The resource manager gets the glyph host rather than the plain fake, so the font can
        // find its picture on disk.
        mResources = std::make_unique<res_manager>(&mGlyphs, "resources.xml");
        mResources->register_on_demand("root/od");
        mHost.res = mResources.get();
        // With an 800 x 600 screen, messages centre on x 400 and y 300, as the placement tests
        // expect.
        mHost.height = 600;
        mHost.width = 800;
        // Run counts from 100, so Run(102.0f) is two updates of one unit each.
        mHost.clock = 100.0f;
        // ID_NONE is left out on purpose, so message 2's text is unknown.
        mHost.texts = {{"ID_A", "A"}, {"ID_B", "B"}};
        WriteMessages(3);
    }
    void TearDown() override
    {
        // Destroys the manager before the base fixture's teardown runs, so it never outlives what
        // that teardown releases.
        mManager.reset();
        FieldTest::TearDown();
    }

    // Message 0 "A" red + "B" green with a blue outline, message 1 "A" under the blue mask with its own show
    // time, message 2 without a known text; then plain "A" messages up to qty.
    static void WriteMessages(int qty)
    {
        std::string messages =
            "<msg_0 appear_sound_id=\"7\" time_show=\"0\" sub_qty=\"2\">"
            "<sub_0 text=\"ID_A\" outline_b=\"255\" outline_a=\"255\" outline_size=\"2\" final_r=\"255\"/>"
            "<sub_1 text=\"ID_B\" outline_b=\"255\" outline_a=\"255\" outline_size=\"2\" final_g=\"255\"/></msg_0>"
            "<msg_1 appear_sound_id=\"8\" time_show=\"20\" sub_qty=\"1\">"
            "<sub_0 text=\"ID_A\" mask_tex=\"tex/mask.png\" final_r=\"255\" final_g=\"255\" final_b=\"255\"/></msg_1>"
            "<msg_2 sub_qty=\"1\"><sub_0 text=\"ID_NONE\"/></msg_2>";
        for (int i = 3; i < qty; ++i)
            messages += "<msg_" + std::to_string(i) + " sub_qty=\"1\"><sub_0 text=\"ID_A\" final_r=\"255\"/></msg_" +
                        std::to_string(i) + ">";
        // Phases of 10 to appear, 50 to hold and 10 to go, 20 between staggered starts; scale runs
        // 0.5 to 1 and then 1 to 0.25, alpha runs 0 to 1 and then 1 to 0; the borders are 10
        // pixels.
        WriteXml("jumpouts.xml",
                 "time_delay=\"20\" time_income=\"10\" time_show=\"50\" time_outcome=\"10\" scale_start=\"0.5\" "
                 "scale_start_show=\"1\" scale_start_outcome=\"1\" scale_end=\"0.25\" alpha_start=\"0\" "
                 "alpha_start_show=\"1\" alpha_start_outcome=\"1\" alpha_end=\"0\" main_font=\"fonts/test.txt\" "
                 "border_width=\"10\" border_height=\"10\" qty=\"" +
                     std::to_string(qty) + "\"",
                 messages);
    }

    jumpout_msg_manager& Load()
    {
        // Each call replaces mManager, so a reference returned by an earlier Load no longer refers
        // to the current manager.
        mManager = std::make_unique<jumpout_msg_manager>(nullptr, "jumpouts.xml", &mHost);
        mManager->load();
        return *mManager;
    }
    // Raises the clock before each update(1.0f) and stops once the clock reaches until; from 100,
    // Run(112.0f) makes twelve updates.
    void Run(float until)
    {
        while (mHost.clock < until)
        {
            mHost.clock += 1.0f;
            mManager->update(1.0f);
        }
    }
    [[nodiscard]] std::vector<int> States() const
    {
        std::vector<int> states;
        for (const auto& entry : mManager->get_shown())
            states.push_back(entry.state);
        return states;
    }
    [[nodiscard]] std::vector<int> Ys() const
    {
        std::vector<int> ys;
        for (const auto& entry : mManager->get_shown())
            ys.push_back(entry.y);
        return ys;
    }

    GlyphHost mGlyphs;
    std::unique_ptr<jumpout_msg_manager> mManager;
};

// Reads one pixel in row-major order; the dynamic_cast of the reference throws std::bad_cast if
// the picture is not a MemoryImage.
std::uint32_t Pixel(const Kest::Image& image, int x, int y)
{
    auto& memory = const_cast<Kest::MemoryImage&>(dynamic_cast<const Kest::MemoryImage&>(image));
    return memory.GetBits()[y * memory.GetWidth() + x];
}

} // namespace

TEST_F(JumpoutTest, MessagesAreRenderedThroughTheTextEffects)
{
    jumpout_msg_manager& manager = Load();
    ASSERT_EQ(manager.get_message_count(), 3);
    // The line step equals the glyph height of 40.
    EXPECT_EQ(manager.get_line_step(), 40);
    EXPECT_EQ(manager.get_message(0).time_show, 50) << "time_show 0 takes the file's default";
    EXPECT_EQ(manager.get_message(1).time_show, 20);
    EXPECT_EQ(manager.get_message(0).appear_sound_id, 7);

    const Kest::Image* first = manager.get_message(0).image.get();
    ASSERT_NE(first, nullptr);
    // 50 pixels: A's 10 and B's 20 plus a border of 10 on each side.
    EXPECT_EQ(first->GetWidth(), 10 + 20 + 2 * 10) << "the whole text and two borders";
    EXPECT_EQ(first->GetHeight(), 40 + 2 * 10);
    // Letters: "A" at x 10..19, "B" right after it at 20..39, rows 10..49 (baseline 42, ascent 32).
    const struct
    {
        const char* what;
        int x, y;
        std::uint32_t pixel;
    } probes[] = {
        {"inside A, clear of B's glow", 11, 30, 0xFFFF0000},
        {"inside B, drawn over A's margin", 30, 30, 0xFF00FF00},
        {"far corner untouched", 0, 0, 0x00FFFFFF},
        {"far corner right", 49, 59, 0x00FFFFFF},
    };
    for (const auto& p : probes)
        EXPECT_EQ(Pixel(*first, p.x, p.y), p.pixel) << p.what;
    // Column 8 lies two pixels left of A, inside the reach of the 2-pixel outline and outside the
    // letter.
    const std::uint32_t halo = Pixel(*first, 8, 30);
    EXPECT_GT(halo >> 24, 0u) << "the outline glows around the letters";
    EXPECT_GT(halo & 0xFF, (halo >> 16) & 0xFF) << "in the blue of the outline";

    const Kest::Image* masked = manager.get_message(1).image.get();
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(Pixel(*masked, 15, 30), 0xFF0000FFu) << "the mask is tiled over the letters";
    const Kest::Image* empty = manager.get_message(2).image.get();
    ASSERT_NE(empty, nullptr);
    // 20 is just the two borders, because the unknown text is empty.
    EXPECT_EQ(empty->GetWidth(), 20) << "an unknown text adds nothing";
}

// A missing file leaves no messages: show refuses index 0 and queue adds nothing.
TEST_F(JumpoutTest, AFileThatDoesNotLoadLeavesNoMessages)
{
    mManager = std::make_unique<jumpout_msg_manager>(nullptr, "missing.xml", &mHost);
    mManager->load();
    EXPECT_EQ(mManager->get_message_count(), 0);
    EXPECT_FALSE(mManager->show(0, false));
    mManager->queue(0);
    EXPECT_TRUE(mManager->get_queue().empty());
}

TEST_F(JumpoutTest, QueuedBatchIsCentredOneLineApartAndStaggered)
{
    jumpout_msg_manager& manager = Load();
    // Indexes 3 and -1 both fall outside the 3 loaded messages, so neither is queued.
    manager.queue(3);
    manager.queue(-1);
    EXPECT_TRUE(manager.get_queue().empty()) << "an index equal to the count is not queued";
    manager.show(2, false);
    for (const int index : {0, 1, 2})
        manager.queue(index);
    // The batch of three centres on 300, one 40-pixel line apart (260, 300, 340), and sends the
    // single message shown before it out.
    manager.show_queued();
    EXPECT_TRUE(manager.get_queue().empty());
    ASSERT_EQ(manager.get_shown_count(), 4);
    EXPECT_EQ(States(), (std::vector<int>{3, 0, 0, 0})) << "the earlier message goes out";
    EXPECT_EQ(Ys(), (std::vector<int>{300, 260, 300, 340}));
    EXPECT_EQ(manager.get_shown().back().x, 400);

    // The first message of the batch starts appearing on the first update and plays its sound 7
    // once.
    Run(102.0f);
    EXPECT_EQ(States(), (std::vector<int>{3, 1, 0, 0}));
    EXPECT_EQ(mHost.Count("play 7"), 1);
    // The old message went out at 100 and is gone once its 10-unit outgoing phase ends.
    Run(112.0f);
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 0})) << "the old one has gone out";
    // Each later batch member starts one time_delay of 20 after the one before it, so the second
    // appears at 121 and the third at 141.
    Run(120.0f);
    EXPECT_EQ(States(), (std::vector<int>{2, 0, 0})) << "the second waits one time_delay";
    Run(121.0f);
    EXPECT_EQ(States(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(mHost.Count("play 8"), 1);
    Run(141.0f);
    EXPECT_EQ(States(), (std::vector<int>{2, 2, 1}));
}

// Single messages take the centre first, then the slot one line below it, then the slot above.
TEST_F(JumpoutTest, SingleMessagesTakeFreeSlotsAroundTheCentre)
{
    jumpout_msg_manager& manager = Load();
    manager.show(0, false);
    manager.show(0, false);
    manager.show(0, false);
    EXPECT_EQ(Ys(), (std::vector<int>{300, 340, 260}));
    Run(121.0f); // all three appear, the first has shown for a while
    // Passing true as show's second argument puts the new message on the centre even though it is
    // taken, and sends every other message out.
    manager.show(1, true);
    EXPECT_EQ(Ys(), (std::vector<int>{300, 340, 260, 300})) << "replace takes the centre even when it is taken";
    EXPECT_EQ(States(), (std::vector<int>{3, 3, 3, 0})) << "and sends the others out at once";
}

TEST_F(JumpoutTest, AMessageGrowsStaysAndShrinksAway)
{
    jumpout_msg_manager& manager = Load();
    // Message 1's own time_show of 20 replaces the file's 50.
    manager.show(1, false);
    Run(102.0f);
    ASSERT_EQ(States(), (std::vector<int>{1}));
    // Five of the ten appearing units have passed: scale is about halfway from 0.5 to 1 (0.75) and
    // alpha about halfway to 255.
    Run(107.0f); // half the appear phase
    const auto& entry = manager.get_shown().front();
    EXPECT_NEAR(entry.scale, 0.75f, 0.06f);
    EXPECT_NEAR(entry.alpha, 127, 14);
    Run(113.0f);
    EXPECT_EQ(entry.state, 2);
    // The message holds from about 111 and starts going out about 20 units later.
    Run(134.0f);
    EXPECT_EQ(entry.state, 3) << "after its own show time of 20";
    Run(139.0f);
    // Halfway through going out, scale is about halfway from 1 to 0.25, near 0.625.
    EXPECT_NEAR(entry.scale, 0.625f, 0.08f);
    Run(146.0f);
    EXPECT_EQ(manager.get_shown_count(), 0);
}

TEST_F(JumpoutTest, DialogWindowHidesMessagesWhileTheyRunOn)
{
    jumpout_msg_manager& manager = Load();
    manager.show(0, false);
    Run(115.0f);
    ASSERT_EQ(States(), (std::vector<int>{2}));
    const struct
    {
        float fade;
        int alpha;
    } cases[] = {{0.0f, 255}, {0.5f, 127}, {1.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("dialog fade " + std::to_string(c.fade));
        // The fade of the dialog group is read from the host at draw time, so each case only needs
        // to set it before drawing.
        mHost.fades[jumpout_msg_manager::dialog_group] = c.fade;
        MessageCanvas canvas;
        Kest::Graphics g(&canvas);
        manager.draw(&g);
        ASSERT_EQ(canvas.colors.size(), 1u);
        EXPECT_EQ(canvas.colors[0].mAlpha, c.alpha);
        ASSERT_EQ(canvas.boxes.size(), 1u);
        // The 50 x 60 picture of message 0 at full size, centred on (400, 300).
        EXPECT_NEAR(canvas.boxes[0].mX, 400 - 25, 1);
        EXPECT_NEAR(canvas.boxes[0].mY, 300 - 30, 1);
        EXPECT_FALSE(g.GetTintImages());
    }
    // Hiding changes only the drawing: the message's phases still run, and it ends on time.
    Run(200.0f);
    EXPECT_EQ(manager.get_shown_count(), 0) << "hidden messages still end";
    manager.clear();
    EXPECT_EQ(manager.get_message_count(), 0);
}

namespace
{

// One message of "A" in a file whose root attributes and message attributes the case sets in full.
void WriteOneMessage(const std::string& root, const std::string& message, const std::string& part)
{
    // Every case keeps the same root timings and font, adds its own root, message and part
    // attributes, and always writes a single message 0 of "A" with a blue outline.
    TestSupport::WriteFile("jumpouts.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root time_delay=\"20\" "
                                           "time_income=\"10\" time_show=\"50\" time_outcome=\"10\" "
                                           "main_font=\"fonts/test.txt\" " +
                                               root + "><msg_0 " + message +
                                               "><sub_0 text=\"ID_A\" outline_b=\"255\" outline_a=\"255\" " + part +
                                               "/></msg_0></root>\n");
}

// A null picture gives an empty vector, which the limit test reads as "no picture".
std::vector<std::uint32_t> Bits(const Kest::Image* image)
{
    if (image == nullptr)
        return {};
    auto& memory = const_cast<Kest::MemoryImage&>(dynamic_cast<const Kest::MemoryImage&>(*image));
    return {memory.GetBits(), memory.GetBits() + memory.GetWidth() * memory.GetHeight()};
}

} // namespace

TEST_F(JumpoutTest, DamagedCountsAndSizesAreHeldAtTheirLimits)
{
    const std::string borders = "border_width=\"10\" border_height=\"10\" ";
    const std::string one = borders + "qty=\"1\"";
    const std::string single = "sub_qty=\"1\"";
    const struct
    {
        const char* what;
        std::string root, message, part;
        int messages;
        const char* logged; // "" when nothing is logged
        // The message and part attributes of a file at the limit, giving the same first picture; an empty
        // message: the first message has no picture.
        std::string same_message, same_part;
    } cases[] = {
        {"a message count far above the limit", borders + "qty=\"2000000000\"", single, "", 256,
         "root/qty is 2000000000; only the first 256 are read", single, ""},
        {"a part count far above the limit", one, "sub_qty=\"2000000000\"", "", 1,
         "root/msg_0/sub_qty is 2000000000; only the first 16 are read", "sub_qty=\"16\"", ""},
        {"an outline of more passes than the limit", one, single, "outline_size=\"2000000000\"", 1,
         "root/msg_0/sub_0/outline_size is 2000000000; only the first 64 are read", single, "outline_size=\"64\""},
        {"outline and letter shifts at the ends of the int range", one, single,
         "outline_size=\"2\" outline_dx=\"2147483647\" outline_dy=\"-2147483648\" final_dx=\"-2147483648\"", 1, "",
         single, "outline_size=\"2\" outline_dx=\"5000\" outline_dy=\"-5000\" final_dx=\"-5000\""},
        {"a negative message count", borders + "qty=\"-1\"", single, "", 0, "root/qty is -1; read as 0 (at most 256)",
         "", ""},
        {"a negative part count", one, "sub_qty=\"-3\"", "", 1, "root/msg_0/sub_qty is -3; read as 0 (at most 16)",
         "sub_qty=\"0\"", ""},
        {"a border wider than any picture", "border_width=\"2147483647\" border_height=\"10\" qty=\"1\"", single, "", 1,
         "", "", ""},
        {"a border of minus the int range", "border_width=\"10\" border_height=\"-2147483648\" qty=\"1\"", single, "",
         1, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteOneMessage(c.root, c.message, c.part);
        jumpout_msg_manager& manager = Load();
        ASSERT_EQ(manager.get_message_count(), c.messages);
        // An empty logged string only skips the log check; it does not check that nothing was
        // logged.
        if (c.logged[0] != '\0')
        {
            EXPECT_EQ(CountLogged(c.logged), 1);
        }
        if (c.messages == 0)
            continue;
        // The bits are copied before the second Load replaces the manager and its pictures.
        const std::vector<std::uint32_t> made = Bits(manager.get_message(0).image.get());
        if (c.same_message.empty())
        {
            EXPECT_TRUE(made.empty()) << "no picture";
            continue;
        }
        WriteOneMessage(one, c.same_message, c.same_part);
        const std::vector<std::uint32_t> expected = Bits(Load().get_message(0).image.get());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(made, expected);
    }
}

TEST_F(JumpoutTest, AHugeDelayKeepsLaterMessagesWaiting)
{
    // With a delay of the whole int range, the third message's start lies two delays away, beyond
    // what an int can hold.
    WriteOneMessage("border_width=\"10\" border_height=\"10\" qty=\"1\" time_delay=\"2147483647\"", "sub_qty=\"1\"",
                    "");
    jumpout_msg_manager& manager = Load();
    for (int i = 0; i < 3; ++i)
        manager.show(0, false);
    Run(102.0f);
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 0})) << "the third waits two delays, which no int holds";
    for (int i = 0; i < 3; ++i)
        manager.queue(0);
    manager.show_queued();
    Run(104.0f);
    // A second batch sends all three earlier messages out at once; its first message appears, and
    // the other two keep waiting.
    EXPECT_EQ(States(), (std::vector<int>{3, 3, 3, 1, 0, 0}));
}
