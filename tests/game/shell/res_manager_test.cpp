/*
 * Drives res_manager against an XML description of resource groups written to resources.xml, with
 * loads and failure reports recorded by a FakeHost. Each test builds the description through Make,
 * then either walks a group entry by entry (begin_group, then load_next until it returns false,
 * checking get_progress and group_entries_made along the way) or loads, registers or releases a
 * whole group at once. Results are checked through the loaded and on-demand lists, the reference
 * counts on their entries, the host's recorded loads and exact report strings, and lines counted
 * in the log. Each test gets a fresh file system, and the manager is destroyed before that file
 * system is torn down.
 */
#include "engine/file_system.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/res_manager.hpp"
#include "tests/game/shell/shell_test_host.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Fixture that owns the host and at most one manager, built on the log-file fixture so tests can
// count logged lines with CountLogged.
class ResManager : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        CreateFileSystem(1);
    }
    void TearDown() override
    {
        // The manager goes first, so it is destroyed while the file system and log it used still
        // exist.
        mManager.reset();
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    // A description whose root holds the given groups.
    res_manager& Make(const std::string& groups)
    {
        // Each call overwrites resources.xml and replaces any earlier manager, so a returned
        // reference stays valid only until the next Make or TearDown.
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root>" + groups + "</root>\n");
        mManager = std::make_unique<res_manager>(&mHost, "resources.xml");
        return *mManager;
    }

    static std::string Image(int index, const std::string& name, const std::string& extra = "")
    {
        // Type "1" is the type these tests use for images; their failures are reported as "Can't
        // load image". Image(2, "b.png") gives <r2 name="b.png" type="1" /> with the space left by
        // an empty extra.
        return "<r" + std::to_string(index) + " name=\"" + name + "\" type=\"1\" " + extra + "/>";
    }

    // A group of count images named img<i>.png.
    static std::string Group(const std::string& group, int count)
    {
        // Group("g", 2) gives <g resource_qty="2"><r0 name="img0.png" .../><r1 name="img1.png"
        // .../></g>.
        std::string text = "<" + group + " resource_qty=\"" + std::to_string(count) + "\">";
        for (int i = 0; i < count; ++i)
            text += Image(i, "img" + std::to_string(i) + ".png");
        return text + "</" + group + ">";
    }

    // Records each load in loads and each failure message in reports; the tests compare both
    // against exact values.
    FakeHost mHost;
    std::unique_ptr<res_manager> mManager;
};

} // namespace

TEST_F(ResManager, NegativeCountLoadsNothing)
{
    res_manager& res = Make("<g resource_qty=\"-3\">" + Image(0, "img0.png") + "</g>");
    res.begin_group("root/g");
    EXPECT_FALSE(res.load_next());
    // With nothing to read, progress is already complete instead of coming from a division by zero
    // entries.
    EXPECT_FLOAT_EQ(res.get_progress(), 1.0f);
    res.register_on_demand("root/g");
    EXPECT_EQ(res.loaded().count, 0);
    EXPECT_EQ(res.on_demand().count, 0);
}

// A count beyond the entries the file holds (one past its highest "r<i>") reads as that, a negative one as 0,
// each with one log line; entries that make nothing are passed over within one call, so a count of two billion
// costs no more calls than the entries there are.
TEST_F(ResManager, CountsAreHeldToTheEntriesTheFileHolds)
{
    WritePng("a.png", 2, 2, 0xFF102030);
    WritePng("b.png", 2, 2, 0xFF102030);
    // In g the highest numbered entry is r3, since r012 is not read as entry 12 and rx has no
    // number, so the huge count is held to 4. In od the only entry, r1, caps the count at 2. In n
    // the count of -1 is read as 0.
    res_manager& res =
        Make("<g resource_qty=\"2000000000\">" + Image(0, "a.png") + "<r1 name=\"odd.png\" type=\"7\"/>" +
             Image(3, "b.png") + "<r012 name=\"c.png\" type=\"1\"/><rx/></g><od resource_qty=\"2000000000\">" +
             Image(1, "a.png") + "</od><n resource_qty=\"-1\">" + Image(0, "a.png") + "</n>");
    res.begin_group("root/g");
    ASSERT_TRUE(res.load_next());
    EXPECT_EQ(res.group_entries_made(), 1);
    // A single call passes over r1, whose type 7 makes nothing, and the absent r2, then loads r3.
    ASSERT_TRUE(res.load_next()) << "r1 (no known type) and r2 (missing) passed over, r3 loaded";
    EXPECT_EQ(res.loaded().tail->value.name, "b.png");
    // All 4 of the 4 counted entries have been read, so progress is complete even before the
    // closing call returns false.
    EXPECT_FLOAT_EQ(res.get_progress(), 1.0f);
    EXPECT_FALSE(res.load_next());
    EXPECT_EQ(res.group_entries_made(), 2);
    EXPECT_EQ(mHost.loads, (std::vector<std::string>{"a.png", "b.png"})) << "r012 is not entry 12";

    res.register_on_demand("root/od");
    // Only r1 is there to register, although the cap is 2.
    EXPECT_EQ(res.on_demand().count, 1);
    res.begin_group("root/n");
    EXPECT_FALSE(res.load_next());
    EXPECT_EQ(res.group_entries_made(), 0);

    EXPECT_EQ(CountLogged("resources.xml: root/g/resource_qty is 2000000000; only the first 4 are read"), 1);
    EXPECT_EQ(CountLogged("resources.xml: root/od/resource_qty is 2000000000; only the first 2 are read"), 1);
    EXPECT_EQ(CountLogged("resources.xml: root/n/resource_qty is -1; read as 0 (at most 1)"), 1);
    // Each group's count is logged once, however many load_next calls read it, and the bare
    // "resource_qty" total shows no fourth line mentions it.
    EXPECT_EQ(CountLogged("resource_qty"), 3);
}

// A group is walked over the entries it holds: a stray "r999999999" under a count of two billion is one more
// entry, not a billion lookups of numbers the file leaves out (this test would run for many minutes then),
// for loading and for registration alike. A second element of one number is walked once.
TEST_F(ResManager, StrayHighEntryCostsOneEntry)
{
    WritePng("a.png", 2, 2, 0xFF102030);
    WritePng("b.png", 2, 2, 0xFF102030);
    WritePng("c.png", 2, 2, 0xFF102030);
    // There are two elements named r1 (b.png and c.png). r999999999 has type 0, which loads
    // nothing, and r999999998 names c.png again.
    const std::string entries = Image(0, "a.png") + Image(1, "b.png") + Image(1, "c.png") +
                                "<r999999999 name=\"far.png\" type=\"0\"/>" + Image(999999998, "c.png");
    res_manager& res =
        Make("<g resource_qty=\"2000000000\">" + entries + "</g><od resource_qty=\"2000000000\">" + entries + "</od>");
    res.begin_group("root/g");
    int calls = 0;
    // The ASSERT bounds the loop, so a manager that walked every number up to the cap fails
    // quickly instead of hanging the run.
    while (res.load_next())
        ASSERT_LT(++calls, 10);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(res.group_entries_made(), 3);
    EXPECT_EQ(mHost.loads, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // c.png came from r999999998 rather than from the second r1, so only the first element of a
    // repeated number is used.
    EXPECT_EQ(res.loaded().tail->value.entry_path, "root/g/r999999998");

    res.register_on_demand("root/od");
    // a, b and c are registered; the second r1 is ignored and far.png makes nothing.
    EXPECT_EQ(res.on_demand().count, 3);
    // The cap is one past the highest number present, 999999999.
    EXPECT_EQ(CountLogged("resources.xml: root/g/resource_qty is 2000000000; only the first 1000000000 are read"), 1);
}

// Entries that make nothing are passed over a bounded number at a time: the caller's loop gets each call back
// soon, with the progress moved on and nothing made, and the group still ends with its last entry.
TEST_F(ResManager, OneCallPassesOverABoundedNumberOfEntries)
{
    WritePng("last.png", 2, 2, 0xFF102030);
    // Exactly three full batches of entries without a type plus 8 more, so each of the first three
    // calls stops at the bound with nothing made, and the fourth passes over the last 8 and loads
    // last.png.
    const int empty = 3 * res_manager::most_passed_over_per_call + 8;
    std::string group = "<g resource_qty=\"" + std::to_string(empty + 1) + "\">";
    for (int i = 0; i < empty; ++i)
        group += "<r" + std::to_string(i) + " name=\"none" + std::to_string(i) + ".png\"/>";
    res_manager& res = Make(group + Image(empty, "last.png") + "</g>");
    res.begin_group("root/g");
    for (int call = 1; call <= 3; ++call)
    {
        ASSERT_TRUE(res.load_next());
        EXPECT_EQ(res.group_entries_made(), 0);
        // The expected progress counts only the entries passed over, call times the bound, divided
        // by empty, which is the group's count minus one.
        EXPECT_FLOAT_EQ(res.get_progress(),
                        static_cast<float>(call * res_manager::most_passed_over_per_call) / static_cast<float>(empty));
    }
    ASSERT_TRUE(res.load_next());
    EXPECT_EQ(res.group_entries_made(), 1);
    EXPECT_FLOAT_EQ(res.get_progress(), 1.0f);
    EXPECT_FALSE(res.load_next());
    EXPECT_EQ(mHost.loads, (std::vector<std::string>{"last.png"}));

    res.load_group("root/g");
    // Nothing else was made, so the one entry made shows that load_group got past all the bounded
    // batches to reach last.png.
    EXPECT_EQ(res.group_entries_made(), 1) << "a whole group's load goes on past the bound";
}

TEST_F(ResManager, GroupProgressCountsFailedEntries)
{
    // Only the even-numbered images 0 to 10 exist, so the five odd ones fail.
    for (int i = 0; i < 11; i += 2)
        WritePng("img" + std::to_string(i) + ".png", 2, 2, 0xFF102030);
    res_manager& res = Make(Group("g", 11));
    res.begin_group("root/g");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(res.load_next());
    // As checked here, progress is calls over count minus one: 5 of 10 gives 0.5, and 10 gives 1
    // while an eleventh entry is still left for the next call.
    EXPECT_FLOAT_EQ(res.get_progress(), 0.5f);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(res.load_next());
    EXPECT_FLOAT_EQ(res.get_progress(), 1.0f);
    EXPECT_TRUE(res.load_next());
    EXPECT_FALSE(res.load_next());
    // The odd images are missing: reported, yet made as entries without an image.
    EXPECT_EQ(res.loaded().count, 11);
    ASSERT_EQ(mHost.reports.size(), 5u);
    // Reports take the form "Can't load image: <name> in resource: <group path>/r<index>".
    EXPECT_EQ(mHost.reports[0], "Can't load image: img1.png in resource: root/g/r1");
    res_handle missing = res.get("img1.png");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->value.image, nullptr);
    EXPECT_EQ(missing->value.animation, nullptr);
}

// A file missing from a folder that is there is one lost file; a folder that is not there at all names its
// topmost missing part, so the host can tell an incomplete install from one lost picture.
TEST_F(ResManager, FailuresNameTheTopmostMissingFolder)
{
    WritePng("art/ok.png", 2, 2, 0xFF102030);
    // art/empty exists but holds nothing.
    std::filesystem::create_directories("art/empty");
    res_manager& res =
        Make("<g resource_qty=\"5\">" + Image(0, "art/lost.png") + Image(1, "art/hud/deep/a.png") +
             Image(2, "art\\empty\\b.png") + Image(3, "gone/c.png") + "<r4 name=\"art/fonts/f.txt\" type=\"2\"/></g>");
    res.load_group("root/g");
    // The bracketed folder is written with '/' even when the entry's name uses '\', while the rest
    // of the report keeps the name exactly as written.
    EXPECT_EQ(mHost.reports, (std::vector<std::string>{
                                 "Can't load image: art/lost.png in resource: root/g/r0",
                                 "[art/hud missing] Can't load image: art/hud/deep/a.png in resource: root/g/r1",
                                 "[art/empty missing] Can't load image: art\\empty\\b.png in resource: root/g/r2",
                                 "[gone missing] Can't load image: gone/c.png in resource: root/g/r3",
                                 "[art/fonts missing] Can't load font: art/fonts/f.txt in resource: root/g/r4"}));
}

TEST_F(ResManager, ReferencesCountGetsSecondLoadsAndReleases)
{
    WritePng("a.png", 4, 4, 0xFFFFFFFF);
    // A second entry with the same name whose rows key differs, to show that keys after the first
    // entry are not applied.
    res_manager& res = Make("<g resource_qty=\"2\">" + Image(0, "a.png") + Image(1, "a.png", "rows=\"3\"") + "</g>");
    res.load_group("root/g");
    ASSERT_EQ(res.loaded().count, 1) << "the second entry of one name only adds a reference";
    res_handle a = res.loaded().head;
    EXPECT_EQ(a->value.references, 2);
    EXPECT_EQ(a->value.image->mNumRows, 1) << "the first entry's keys stay";
    // The repeated name made one host load, not two.
    EXPECT_EQ(mHost.loads.size(), 1u);

    EXPECT_EQ(res.get("a.png"), a);
    EXPECT_EQ(res.get("A.png"), nullptr) << "names compare exactly";
    EXPECT_EQ(res.get(nullptr), nullptr);
    // The successful get above added a third reference, so release returns false twice and true
    // only on the third call, when the count reaches zero and the entry leaves the loaded list.
    EXPECT_FALSE(res.release(a));
    EXPECT_FALSE(res.release(a));
    EXPECT_TRUE(res.release(a));
    EXPECT_EQ(res.loaded().count, 0);
    EXPECT_FALSE(res.release(nullptr));
}

TEST_F(ResManager, OnDemandEntryLoadsAgainAfterItWasFreed)
{
    WritePng("pic.png", 2, 2, 0xFF00FF00);
    res_manager& res = Make("<od resource_qty=\"3\">" + Image(0, "pic.png") + "<r1 name=\"odd.png\" type=\"3\"/>" +
                            Image(2, "pic.png") + "</od>");
    res.register_on_demand("root/od");
    // Registering loads nothing; the entry only counts its references until a get asks for it.
    ASSERT_EQ(res.on_demand().count, 1) << "type 3 skipped, the repeated name counted once";
    EXPECT_EQ(res.on_demand().head->value.references, 2);
    EXPECT_EQ(res.loaded().count, 0);
    EXPECT_EQ(res.get("odd.png"), nullptr);

    res_handle first = res.get("pic.png");
    ASSERT_NE(first, nullptr);
    // The first get loads the entry and tags it with the group it was registered from.
    EXPECT_EQ(first->value.group, "root/od");
    EXPECT_EQ(res.get("pic.png"), first);
    EXPECT_FALSE(res.release(first));
    // The two gets took two references; dropping both frees the image, so the next get loads
    // pic.png again, which makes the second host load.
    EXPECT_TRUE(res.release(first));
    res_handle again = res.get("pic.png");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->value.image, nullptr);
    EXPECT_EQ(mHost.loads.size(), 2u);
    EXPECT_EQ(res.on_demand().count, 1);
    // The registration's own two references were untouched by the get and release cycle;
    // release_on_demand returns true only when it drops the last of them.
    EXPECT_EQ(res.on_demand().head->value.references, 2);
    EXPECT_FALSE(res.release_on_demand(res.on_demand().head));
    EXPECT_TRUE(res.release_on_demand(res.on_demand().head));
}

TEST_F(ResManager, AlphaImageBlueBecomesAlpha)
{
    WritePng("art/ball.png", 3, 2, 0xFFC08040);
    WritePng("art/_ball.png", 3, 2, 0xFF000040);
    res_manager& res =
        Make("<g resource_qty=\"1\">" + Image(0, "art/ball.png", "alpha_image=\"art/_ball.png\"") + "</g>");
    res.load_group("root/g");
    ASSERT_EQ(res.loaded().count, 1);
    Kest::DDImage* image = res.loaded().head->value.image.get();
    ASSERT_NE(image, nullptr);
    // The alpha image's blue byte 0x40 becomes the alpha byte while the colour stays: 0xFFC08040
    // turns into 0x40C08040. Pixels 0 and 5 are the first and last of the 3x2 image.
    EXPECT_EQ(image->GetBits()[0], 0x40C08040u);
    EXPECT_EQ(image->GetBits()[5], 0x40C08040u);
    // The image was told that its pixels changed, once more than a plain load tells it.
    EXPECT_GT(image->GetChangeCount(), mHost.load_display_image("art/ball.png", false)->GetChangeCount());
    image->UpdateAlphaFlags();
    EXPECT_TRUE(image->HasAlpha());
    EXPECT_TRUE(mHost.reports.empty());
}

TEST_F(ResManager, AlphaImageFailuresKeepTheImagesOwnAlpha)
{
    WritePng("ball.png", 3, 2, 0xFFC08040);
    // Its blue byte 0x80 becomes the alpha of ball.png, 0x80C08040, once the 2x2 mask.png is
    // rejected against the 3x2 ball.
    WritePng("_ball.png", 3, 2, 0xFF000080); // the loader's own companion
    WritePng("mask.png", 2, 2, 0xFF000010);
    res_manager& res = Make("<g resource_qty=\"2\">" + Image(0, "ball.png", "alpha_image=\"mask.png\"") +
                            Image(1, "mask.png", "alpha_image=\"gone.png\"") + "</g>");
    res.load_group("root/g");
    ASSERT_EQ(mHost.reports.size(), 2u);
    EXPECT_EQ(mHost.reports[0], "Alpha image size mismatch: mask.png for image: ball.png in resource: root/g/r0");
    EXPECT_EQ(mHost.reports[1], "Can't load alpha image: gone.png for image: mask.png in resource: root/g/r1");
    res_handle ball = res.get("ball.png");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->value.image->GetBits()[0], 0x80C08040u);
    ASSERT_NE(ball->value.animation, nullptr);
    EXPECT_EQ(ball->value.animation->get_image(), ball->value.image.get());
    res_handle mask = res.get("mask.png");
    ASSERT_NE(mask, nullptr);
    // When its alpha image is missing, mask.png keeps its own pixels unchanged.
    EXPECT_EQ(mask->value.image->GetBits()[0], 0xFF000010u);
}

TEST_F(ResManager, CelGridClampsHintsPaletteAndAnimationKeys)
{
    WritePng("a.png", 8, 8, 0xFF336699);
    WritePng("b.png", 8, 8, 0xFF336699);
    res_manager& res = Make("<g resource_qty=\"2\">" + Image(0, "a.png", "rows=\"0\" cols=\"-2\" pal=\"1\"") +
                            Image(1, "b.png",
                                  "rows=\"2\" cols=\"3\" anim_type=\"2\" anim_speed=\"0.5\" time_shift=\"4\" "
                                  "anim_speed_sx=\"2\" anim_speed_mx=\"100\" anim_speed_r=\"0.5\" anim_rx=\"7\"") +
                            "</g>");
    // The depth hint is set before each load_entry and applies to that entry: hint_16 leads to the
    // Prefer4444 flag and the raw value 2 to No565.
    res.set_depth_hint(res_manager::hint_16);
    (void)res.load_entry("root/g/r0", "root/g");
    res.set_depth_hint(2);
    (void)res.load_entry("root/g/r1", "root/g");

    Kest::DDImage* a = res.loaded().head->value.image.get();
    // rows="0" and cols="-2" are both raised to a single cel.
    EXPECT_EQ(a->mNumRows, 1);
    EXPECT_EQ(a->mNumCols, 1);
    EXPECT_TRUE(a->IsPalettized());
    EXPECT_EQ(a->GetTextureFlags(), Kest::kTextureFlagPrefer4444);

    const res_info& b = res.loaded().tail->value;
    EXPECT_EQ(b.image->mNumRows, 2);
    EXPECT_EQ(b.image->mNumCols, 3);
    EXPECT_FALSE(b.image->IsPalettized());
    EXPECT_EQ(b.image->GetTextureFlags(), Kest::kTextureFlagNo565);
    frame_anim& anim = *b.animation;
    EXPECT_EQ(anim.get_mode(), 2);
    // Once at half speed over 6 cels, shifted by 4 units: cel 2 at time 0, the last from time 6.
    EXPECT_EQ(anim.get_frame(0), 2);
    EXPECT_EQ(anim.get_frame(7), 5);
    // The time shift of 4 is added before each speed is applied: scroll x is (3 + 4) x 2 = 14,
    // rotation is (0 + 4) x 0.5 = 2, and frame 7 is (7 + 4) x 0.5 = 5.5, truncated to 5.
    EXPECT_EQ(anim.get_scroll_x(3), 14);
    EXPECT_FLOAT_EQ(anim.get_rotation(0), 2.0f);
    EXPECT_EQ(anim.get_rotation_centre_x(), 7);
    EXPECT_FALSE(anim.is_finished(12));
    EXPECT_TRUE(anim.is_finished(13));
}

TEST_F(ResManager, ReleaseGroupDropsOneReferenceOfItsEntries)
{
    WritePng("img0.png", 2, 2, 0xFFFFFFFF);
    WritePng("img1.png", 2, 2, 0xFFFFFFFF);
    WritePng("other.png", 2, 2, 0xFFFFFFFF);
    res_manager& res = Make(Group("title", 2) + "<game resource_qty=\"2\">" + Image(0, "img1.png") +
                            Image(1, "other.png") + "</game>");
    res.load_group("root/title");
    res.load_group("root/game");
    ASSERT_EQ(res.loaded().count, 3);
    res.release_group("root/title");
    // Releasing title drops one reference from each of its entries; img0 reaches zero and is
    // freed.
    ASSERT_EQ(res.loaded().count, 2) << "img0 freed; img1 keeps the game group's reference";
    EXPECT_EQ(res.loaded().head->value.name, "img1.png");
    EXPECT_EQ(res.loaded().head->value.references, 1);
    // A null group is accepted and changes nothing. destroy_all then empties the loaded list
    // although img1 and other still hold references.
    res.release_group(nullptr);
    res.destroy_all();
    EXPECT_EQ(res.loaded().count, 0);
}

TEST_F(ResManager, FontThatDoesNotLoadIsReportedAndKept)
{
    std::filesystem::create_directories("fonts/other"); // the font alone is missing, not its folder
    res_manager& res = Make("<g resource_qty=\"1\"><r0 name=\"fonts/none.txt\" type=\"2\"/></g>");
    res.load_group("root/g");
    ASSERT_EQ(mHost.reports.size(), 1u);
    EXPECT_EQ(mHost.reports[0], "Can't load font: fonts/none.txt in resource: root/g/r0");
    res_handle font = res.get("fonts/none.txt");
    ASSERT_NE(font, nullptr);
    // A font that fails to load still becomes an entry with a font object, but with no animation.
    EXPECT_NE(font->value.font, nullptr);
    EXPECT_EQ(font->value.animation, nullptr);
}

TEST_F(ResManager, UnreadableDescriptionGivesEmptyGroups)
{
    // The description is cut off inside the group's start tag.
    TestSupport::WriteFile("resources.xml", "<root><g resource_qty=\"2\"");
    res_manager res(&mHost, "resources.xml");
    res.load_group("root/g");
    res.register_on_demand("root/g");
    EXPECT_EQ(res.loaded().count, 0);
    EXPECT_EQ(res.get("img0.png"), nullptr);
    // A description file that does not exist gives empty groups in the same way.
    res_manager missing(&mHost, "nowhere.xml");
    missing.begin_group("root/g");
    EXPECT_FALSE(missing.load_next());
}
