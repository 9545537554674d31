// The hidden-object scene driven headless: the type map, the pixel hit test through gaps, overlaps and
// overlays, the charge sprites that fill the slots, the hint, the tutorial and dialog rule that wait for the
// characters, the clock after a restart, the scripted walks that gate the clicks, and the drawing scale.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/hidden_object_bot.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Three distinct opaque colours, so the drawing test can tell an object's pixels from the
// background and the click tests can give gap and solid pictures different looks.
constexpr std::uint32_t kGapColour = 0xFFC02020;
constexpr std::uint32_t kSolidColour = 0xFF20C020;
constexpr std::uint32_t kBackground = 0xFF304050;
// Relative names: every file a test writes lands in the fixture's working directory, and the hint
// particle file is registered under kHintPs in SetUp.
const char* const kLevel = "ho_level.xml";
const char* const kCommon = "ho_common.xml";
const char* const kHintPs = "ho/hint.ps";

// A w x h picture of one colour; with gap, columns gap..gap+3 are fully transparent.
void WritePicture(const std::string& name, int w, int h, std::uint32_t colour, int gap = -1)
{
    // All test pictures live under ho/, so the folder is made first; a bare file name has no
    // parent and skips this.
    if (const auto folder = std::filesystem::path(name).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    auto image = ImageLib::Image::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->GetBits()[y * w + x] = (gap >= 0 && x >= gap && x < gap + 4) ? 0x00000000u : colour;
    // An ASSERT inside a void helper returns only from this helper, so the calling SetUp keeps
    // running after a failed write.
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Colours equal within the tint's rounding, alpha ignored.
bool Near(std::uint32_t a, std::uint32_t b)
{
    // Checks the three low bytes one at a time and skips the top byte. Each may differ by at most
    // 2: 0x20 against 0x22 passes, 0x20 against 0x23 fails.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)) > 2)
            return false;
    return true;
}

// Builds one attribute with a leading space, so calls can be concatenated straight after a tag
// name; Attr("x", "300") gives  x="300". The value is not escaped and must contain no double
// quote.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

std::string Num(float value)
{
    // std::to_string prints six decimals, so 300.0f is written as "300.000000" in the XML.
    return std::to_string(value);
}

// The defaults give a type-0, 20x20 solid object centred at (300, 300) at scale 1. Tests
// brace-initialise only the leading fields they change, so the field order matters.
struct Object
{
    int type = 0;
    std::string image = "ho/solid.png"; // "" leaves the key out
    float x = 300.0f;
    float y = 300.0f;
    std::string ini_scale = "1"; // "" leaves the key out
};

// The files a test writes: by default two characters (the player at (100, 600), a bystander at (800, 600)),
// two types with both pictures and no objects; the scene skips the slide-in.
struct Scene
{
    std::vector<std::string> types = {"0", "1"}; // per type: "" for a type without image_complete
    std::vector<Object> objects;
    int npc_count = 2;
    std::string npc_0_path; // spline file name of NPC 0's only path; "" none
    std::string overlay;    // attributes of one environment overlay; "" none
    std::string rules;      // inside root/chain_match/dialogs/activates
    // Written as the activates qty; it has to match the number of acti_N elements placed in rules.
    int rule_count = 0;
    std::string tutorial_flags; // attributes of root/tutorial_flags
    // Written into the single time-of-day entry of the common file.
    float lightmaps_alpha = 0.0f;
};

// Before every test, writes the pictures and registers them with a fresh driver. A test then
// writes its Scene files through Build, or through Playing, which also waits for the lead to
// finish walking.
class HiddenObjectTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<FieldDriver>();
        WritePicture("ho/gap.png", 20, 20, kGapColour, 8);
        WritePicture("ho/solid.png", 20, 20, kSolidColour);
        WritePicture("ho/place.png", 10, 12, 0xFF808080);
        WritePicture("ho/full.png", 10, 12, 0xFFFFFFFF);
        WritePicture("ho/soul.png", 4, 4, 0xFFFFFF00);
        WritePicture("ho/overlay.png", 40, 40, 0xFF000000);
        WritePicture("ho/body.png", 8, 8, 0xFF0000FF);
        WritePicture("ho/exit.png", 8, 8, 0xFFFF00FF);
        // The same size as the 1024x768 screen the drawing test renders into, so any pixel not
        // covered by an object reads as kBackground.
        WritePicture("ho/bg.png", 1024, 768, kBackground);
        mDriver->RegisterPictures({"ho/gap.png", "ho/solid.png", "ho/place.png", "ho/full.png", "ho/soul.png",
                                   "ho/overlay.png", "ho/body.png", "ho/exit.png", "ho/bg.png"});
        // Both particle files are made known to the host. The hint test expects one launch from
        // each: the system file at 0,0 and the other at the object.
        mDriver->host.prototypes[kHintPs] = 4;
        mDriver->host.prototypes[game_field_hidden_object::hint_system_file] = 5;
        // Score 0 with players set; the charge test shows that a score of -1 makes every slot read
        // empty.
        mDriver->host.player_score = 0;
        mDriver->host.players = true;
    }
    void TearDown() override
    {
        // Destroyed before the base TearDown runs, so the driver and the field it built are gone
        // before the fixture's own cleanup.
        mDriver.reset();
        LogFileTest::TearDown();
    }

    void WriteFiles(const Scene& s)
    {
        const auto n = [](int v) { return std::to_string(v); };
        // Every character kind uses the same 8x8 body picture for all four of its images.
        const std::string kind = Attr("image", "ho/body.png") + Attr("image_walk", "ho/body.png") +
                                 Attr("image_cast", "ho/body.png") + Attr("image_shadow", "ho/body.png");
        // Sixteen event slots, of which only 14 and 15 are written, both set to auto-activate with
        // delay -1. The path test expects 14 to stay armed while the lead walks and 15 not to.
        std::string tutorial = "<tutorial" + Attr("event_qty", "16") + ">";
        for (int i = 14; i < 16; ++i)
            tutorial += "<t" + n(i) + Attr("auto_activate", "1") + Attr("auto_delay", "-1") + "/>";
        tutorial += "</tutorial>";
        // The HUD origin (900, 100) and kern 6 written here are the numbers the charge test uses
        // to work out its sprite's end point.
        FieldDriver::WriteXml(
            kCommon, Attr("m_fs_img_time", "75"),
            "<chain_match" + Attr("kern_w", "60") + Attr("kern_h", "52") + Attr("gui_establish_npc_id", "0") +
                Attr("brick_soul_fly_time", "8") + "><npc_objects" + Attr("npc_walk_speed", "0.05") +
                Attr("npc_angle_speed", "30") + Attr("npc_idle_rand_delay", "300") +
                Attr("npc_rotate_to_player_distance", "50") + "><npc_0" + kind + "/><npc_3" + kind +
                "/></npc_objects></chain_match>" + "<hidden_object" + Attr("hint_ps", kHintPs) + "/>" + "<hud" +
                Attr("hud_bonus_x", "900") + Attr("hud_bonus_y", "100") + Attr("hud_bonus_kern_y", "6") + "/>" +
                "<time_of_day" + Attr("qty", "1") + Attr("tod_speed", "0.01") + "><t_0" + Attr("r", "1") +
                Attr("g", "1") + Attr("b", "1") + Attr("lightmaps_alpha", Num(s.lightmaps_alpha)) + "/></time_of_day>" +
                tutorial);

        // qty takes npc_count as given, but at most two characters are written, because only two
        // homes exist.
        std::string npcs = "<npc" + Attr("qty", n(s.npc_count)) + ">";
        // Each row is id, x, y. Ids 0 and 3 match the npc_0 and npc_3 kinds in the common file,
        // and id 3 is the character the dialog rules watch.
        const int homes[2][3] = {{0, 100, 600}, {3, 800, 600}};
        for (int i = 0; i < s.npc_count && i < 2; ++i)
        {
            npcs += "<npc_" + n(i) + Attr("id", n(homes[i][0])) + Attr("x", n(homes[i][1])) +
                    Attr("y", n(homes[i][2])) + ">";
            // Only the first character can get a path, and it is always a single spline.
            if (i == 0 && !s.npc_0_path.empty())
                npcs += "<path" + Attr("qty", "1") + Attr("spline_0", s.npc_0_path) + "/>";
            npcs += "</npc_" + n(i) + ">";
        }
        npcs += "</npc>";
        // Only the emptiness of each types entry matters: a non-empty string writes
        // image_complete, and its text is never used.
        std::string types = "<types" + Attr("qty", n(static_cast<int>(s.types.size()))) + ">";
        for (std::size_t i = 0; i < s.types.size(); ++i)
            types += "<ht_" + std::to_string(i) + Attr("image_place", "ho/place.png") +
                     (s.types[i].empty() ? "" : Attr("image_complete", "ho/full.png")) + "/>";
        types += "</types>";
        std::string objects = "<objects" + Attr("qty", n(static_cast<int>(s.objects.size()))) + ">";
        for (std::size_t i = 0; i < s.objects.size(); ++i)
        {
            const Object& o = s.objects[i];
            // An empty image or ini_scale leaves that attribute out altogether, so tests can build
            // objects with a missing key.
            objects += "<hobj_" + std::to_string(i) + Attr("type", n(o.type)) +
                       (o.image.empty() ? "" : Attr("image", o.image)) + Attr("x", Num(o.x)) + Attr("y", Num(o.y)) +
                       (o.ini_scale.empty() ? "" : Attr("ini_scale", o.ini_scale)) + "/>";
        }
        objects += "</objects>";
        // Exit point (900, 650) is where the victory and solved-state tests expect the lead to end
        // up. lose_time sets the clock that the restart test reads through get_time_to_fail.
        FieldDriver::WriteXml(
            kLevel,
            Attr("m_class_type", "9") + Attr("m_next_level", "next.xml") + Attr("lose_time", "100000") +
                Attr("bground_img", "ho/bg.png") + Attr("current_time_of_day", "0") +
                Attr("skip_gui_establishing", "1"),
            "<chain_match" + Attr("brick_soul_image", "ho/soul.png") + ">" + npcs + "<dialogs><activates" +
                Attr("qty", n(s.rule_count)) + ">" + s.rules + "</activates></dialogs></chain_match>" +
                "<hidden_object" + Attr("exit_point_image", "ho/exit.png") + Attr("exit_point_x", "900") +
                Attr("exit_point_y", "650") + ">" + types + objects + "</hidden_object>" +
                (s.overlay.empty() ? "" : "<enviro_overlay qty=\"1\"><ov_0" + s.overlay + "/></enviro_overlay>") +
                "<tutorial_flags" + s.tutorial_flags + "/>");
    }

    game_field_hidden_object* Build(const Scene& s)
    {
        WriteFiles(s);
        // A fixed seed, so any random draws made while building repeat from run to run.
        mDriver->Seed(11);
        mField = mDriver->BuildWith<game_field_hidden_object>(kLevel, kCommon, true);
        // start_level runs only on a successful build. Tests dereference the result directly, so a
        // failed build crashes the test rather than failing it.
        if (mField != nullptr)
            mField->start_level();
        return mField;
    }
    // Built, established, and with every character done walking.
    game_field_hidden_object& Playing(const Scene& s)
    {
        Build(s);
        EXPECT_NE(mField, nullptr);
        // RunUntil's result is ignored: if 2000 updates pass without the lead finishing, the test
        // carries on and its own checks fail instead.
        mDriver->RunUntil([&] { return mField->established && mField->lead_finished_paths(); }, 2000);
        return *mField;
    }
    void Click(float x, float y, int button = 0)
    {
        // Press and release at the same point with the same button count as one click; button 0 is
        // the only one that finds, per the click test.
        mDriver->Press(x, y, button);
        mDriver->Release(x, y, button);
    }
    [[nodiscard]] int Sounds(int id) const { return mDriver->host.SoundCount(id); }

    std::unique_ptr<FieldDriver> mDriver;
    // Raw pointer returned by BuildWith; nothing here deletes it, and it is replaced on every
    // Build.
    game_field_hidden_object* mField = nullptr;
};

TEST_F(HiddenObjectTest, TypeMapSkipsATypeWithoutBothPicturesAndDropsItsObjects)
{
    Scene s;
    s.types = {"0", "", "2"};
    // Object 1 uses the dropped type 1, objects 3 and -1 name types the file lacks, and object 5
    // is type 2 with no image. That leaves objects 0 and 2, whose type 2 is renumbered to kept
    // type 1.
    s.objects = {{0}, {1}, {2}, {3}, {-1}, {2, ""}};
    game_field_hidden_object& field = *Build(s);

    ASSERT_EQ(field.types().size(), 2u);
    EXPECT_EQ(field.get_hud_slot_count(), 2);
    // File types 0 and 2 are kept types 0 and 1; the object of type 1 is dropped, not counted under type 2.
    ASSERT_EQ(field.objects().size(), 2u);
    EXPECT_EQ(field.objects()[0].type, 0);
    EXPECT_EQ(field.objects()[1].type, 1);
    EXPECT_EQ(field.types()[0].total, 1);
    EXPECT_EQ(field.types()[1].total, 1);
    EXPECT_TRUE(Logged("Can't find hidden object type(1) image_complete in game_field_hidden_object: "));
    EXPECT_TRUE(Logged("Hidden object 1 dropped: its type 1 was left out"));
    // Object 5 has no image; the logged message carries its index, 5, and not its type.
    EXPECT_TRUE(Logged("Can't find hidden object type(5) image in game_field_hidden_object: "));
    // Types the file does not have go without a word.
    EXPECT_FALSE(Logged("Hidden object 3 dropped"));
    EXPECT_FALSE(Logged("Hidden object 4 dropped"));
}

TEST_F(HiddenObjectTest, IniScaleBelowTheSmallestIsOne)
{
    // 0.0001 is kept while 0.00005 becomes 1, so the smallest accepted scale lies between the two.
    // A missing key, zero or a negative value also gives 1.
    const std::pair<std::string, float> cases[] = {{"0", 1.0f},   {"", 1.0f},          {"0.00005", 1.0f}, {"-2", 1.0f},
                                                   {"2.5", 2.5f}, {"0.0001", 0.0001f}, {"0.75", 0.75f}};
    Scene s;
    for (const auto& c : cases)
        s.objects.push_back({0, "ho/solid.png", 300.0f, 300.0f, c.first});
    game_field_hidden_object& field = *Build(s);
    ASSERT_EQ(field.objects().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(field.objects()[i].ini_scale, cases[i].second) << "ini_scale \"" << cases[i].first << "\"";
}

TEST_F(HiddenObjectTest, ClickFindsTheFirstOpaquePixelThroughGapsButNotUnderOverlaysOrWithOtherButtons)
{
    // The gap picture is transparent in its columns 8..11: at scale 1 centred on 300 that is x 290+8 .. 290+11.
    struct Case
    {
        const char* what;
        std::vector<Object> objects;
        std::string overlay;
        float x;
        float y;
        int button;
        int found; // object index, -1 none
    };
    const std::string overlay = Attr("image_0", "ho/overlay.png") + Attr("x", "300") + Attr("y", "300");
    // At scale 1 the box spans 290..310. So 293 hits opaque column 3, 299 falls in the gap at
    // column 9, and 311 is outside. At scale 2 the box spans 280..320: 318 hits, and 299 maps to
    // column (299 - 280) / 2 = 9, still in the gap. At scale 0.5 the box spans 295..305, so 306
    // misses. With two overlapping objects, the earlier one in the list wins whichever type it
    // has.
    const Case cases[] = {
        {"opaque pixel", {{0, "ho/gap.png"}}, "", 293, 300, 0, 0},
        {"gap with nothing behind", {{0, "ho/gap.png"}}, "", 299, 300, 0, -1},
        {"gap shows the object behind", {{0, "ho/gap.png"}, {1, "ho/solid.png"}}, "", 299, 300, 0, 1},
        {"overlap gives the earlier", {{0, "ho/solid.png"}, {1, "ho/gap.png"}}, "", 293, 300, 0, 0},
        {"overlap gives the earlier (reversed)", {{1, "ho/gap.png"}, {0, "ho/solid.png"}}, "", 293, 300, 0, 0},
        {"right button", {{0, "ho/solid.png"}}, "", 300, 300, 1, -1},
        {"middle button", {{0, "ho/solid.png"}}, "", 300, 300, 2, -1},
        {"overlay above", {{0, "ho/solid.png"}}, overlay, 300, 300, 0, -1},
        {"outside the box", {{0, "ho/solid.png"}}, "", 311, 300, 0, -1},
        {"scaled up box", {{0, "ho/solid.png", 300, 300, "2"}}, "", 318, 318, 0, 0},
        {"scaled down box", {{0, "ho/solid.png", 300, 300, "0.5"}}, "", 306, 300, 0, -1},
        {"scaled gap", {{0, "ho/gap.png", 300, 300, "2"}}, "", 299, 300, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scene s;
        s.objects = c.objects;
        s.overlay = c.overlay;
        // Each case builds a fresh field on the same driver, so calls recorded by the previous
        // case must be cleared at its end.
        game_field_hidden_object& field = Playing(s);
        Click(c.x, c.y, c.button);
        for (std::size_t i = 0; i < field.objects().size(); ++i)
            EXPECT_EQ(field.objects()[i].found, static_cast<int>(i) == c.found) << "object " << i;
        EXPECT_EQ(Sounds(game_field_hidden_object::find_sound), c.found >= 0 ? 1 : 0);
        // Clears the host's recorded calls, so the next case's find-sound count of 0 or 1 is not
        // added to this one's.
        mDriver->host.calls.clear();
    }
}

TEST_F(HiddenObjectTest, ChargeSpriteFillsTheSlotOnArrivalAndTheTypesLastPlays135)
{
    Scene s;
    s.objects = {{1, "ho/solid.png", 200, 300}, {1, "ho/solid.png", 400, 300}, {0, "ho/solid.png", 600, 300}};
    game_field_hidden_object& field = Playing(s);

    Click(200, 300);
    ASSERT_EQ(field.get_flying_sprites().size(), 1u);
    const flying_sprite& sprite = field.get_flying_sprites().front();
    // Slot 1's centre: hud x + w / 2, hud y + (h + kern) x 1 + h / 2.
    EXPECT_EQ(sprite.end_x, 900 + 5);
    // 100 + 18 + 6: a slot pitch of 18 is the 12-pixel place picture plus kern 6, and 6 is half
    // that picture's height.
    EXPECT_EQ(sprite.end_y, 100 + 18 + 6);
    EXPECT_EQ(sprite.start_x, 200);
    EXPECT_EQ(sprite.start_y, 300);
    EXPECT_EQ(sprite.image, field.charge_image());
    EXPECT_EQ(field.types()[1].found, 0) << "counted when the sprite lands, not at the click";
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(1), 0.0f);

    ASSERT_TRUE(mDriver->RunUntil([&] { return field.count_flying_sprites() == 0; }, 1000));
    EXPECT_EQ(field.types()[1].found, 1);
    // Type 1 has two objects and one has landed: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(1), 0.5f);
    EXPECT_EQ(Sounds(game_field_hidden_object::type_complete_sound), 0);

    Click(400, 300);
    // The type's second object is clicked, but the completion sound waits until its sprite lands.
    EXPECT_EQ(Sounds(game_field_hidden_object::type_complete_sound), 0);
    ASSERT_TRUE(mDriver->RunUntil([&] { return field.count_flying_sprites() == 0; }, 1000));
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(1), 1.0f);
    EXPECT_EQ(Sounds(game_field_hidden_object::type_complete_sound), 1);
    // Type 0's object at (600, 300) is still hidden.
    EXPECT_FALSE(field.all_found());

    // Out of range, no player, no objects: an empty slot.
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(2), 0.0f);
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(-1), 0.0f);
    // Slot 1 is full, yet it reads empty once the score is -1.
    mDriver->host.player_score = -1;
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(1), 0.0f);
}

TEST_F(HiddenObjectTest, FindingEveryObjectSendsTheFirstCharacterToTheExitAndWins)
{
    Scene s;
    s.objects = {{0, "ho/solid.png", 200, 300}, {1, "ho/solid.png", 400, 300}};
    game_field_hidden_object& field = Playing(s);
    Click(200, 300);
    Click(400, 300);
    // Right after the last find the lead is casting; the walk to the exit at (900, 650) follows
    // over the updates RunUntil drives.
    EXPECT_EQ(field.lead_npc()->state, minigame_npc::casting);
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return field.victory_done;
        },
        20000));
    EXPECT_TRUE(field.all_found());
    EXPECT_EQ(field.lead_npc()->x, 900);
    EXPECT_EQ(field.lead_npc()->y, 650);
    EXPECT_EQ(field.types()[0].found, 1);
    EXPECT_EQ(field.types()[1].found, 1);
    EXPECT_EQ(Sounds(game_field_hidden_object::type_complete_sound), 2);
    // Presence ends at 0 for every found object, which draw_scale turns into a scale of 0.
    for (const hidden_object_ho& object : field.objects())
        EXPECT_FLOAT_EQ(object.presence, 0.0f);
}

TEST_F(HiddenObjectTest, WithoutCharactersClicksFindNothing)
{
    Scene s;
    s.npc_count = 0;
    s.objects = {{0}};
    // Build, not Playing: with no characters there is no lead whose paths could finish.
    game_field_hidden_object& field = *Build(s);
    mDriver->Step(5);
    Click(300, 300);
    EXPECT_FALSE(field.objects()[0].found);
}

TEST_F(HiddenObjectTest, HintWalksFromTheRandomTypeToOneNotCompleteAndTexturesTheEffectWithItsPicture)
{
    Scene s;
    s.types = {"0", "1", "2"};
    s.objects = {{0, "ho/solid.png", 200, 300}, {1, "ho/solid.png", 400, 300}, {1, "ho/gap.png", 500, 320}};
    game_field_hidden_object& field = Playing(s);
    Click(200, 300);
    ASSERT_TRUE(mDriver->RunUntil([&] { return field.count_flying_sprites() == 0; }, 1000));

    // Random type 0 is complete and type 2 has no objects: the walk wraps on to type 1's first hidden object.
    mDriver->host.randoms = {2};
    // Cleared, so launches[0] and launches[1] come from this hint alone.
    mDriver->host.launches.clear();
    field.show_hint(0);
    ASSERT_EQ(mDriver->host.clone_textures.size(), 1u);
    EXPECT_EQ(mDriver->host.clone_textures[0], "ho/solid.png");
    ASSERT_EQ(mDriver->host.launches.size(), 2u);
    EXPECT_EQ(mDriver->host.launches[0], "0,0") << game_field_hidden_object::hint_system_file;
    EXPECT_EQ(mDriver->host.launches[1], "400,300");
    EXPECT_EQ(Sounds(game_field_hidden_object::hint_sound), 1);

    Click(400, 300);
    mDriver->host.randoms = {0};
    field.show_hint(0);
    EXPECT_EQ(mDriver->host.clone_textures.back(), "ho/gap.png");
    // Type 1's first object is found now, so the hint moves on to its gap object at (500, 320) and
    // takes its picture.
    EXPECT_EQ(mDriver->host.launches.back(), "500,320");

    // Every type complete: nothing at all.
    Click(493, 320);
    ASSERT_TRUE(mDriver->RunUntil([&] { return field.count_flying_sprites() == 0; }, 1000));
    const std::size_t launched = mDriver->host.launches.size();
    field.show_hint(0);
    EXPECT_EQ(mDriver->host.launches.size(), launched);
    // Still 2: the third hint, with every type complete, played no sound and launched nothing.
    EXPECT_EQ(Sounds(game_field_hidden_object::hint_sound), 2);
}

TEST_F(HiddenObjectTest, ClicksAndTutorial14WaitUntilTheFirstCharacterHasWalkedItsPath)
{
    // 300 pixels from the player's home to the right, in spline coordinates (origin mid-screen, y up).
    TestSupport::WriteFile("ho_path.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                                          "<spline_params type=\"points_array\"/><points>"
                                          "<p x=\"-412\" y=\"-216\" z=\"0\"/><p x=\"-112\" y=\"-216\" z=\"0\"/>"
                                          "</points></spline></spline_editor>\n");
    Scene s;
    s.npc_0_path = "ho_path.xml";
    s.objects = {{0, "ho/solid.png", 600, 300}};
    s.tutorial_flags = Attr("t14", "1") + Attr("t15", "1");
    game_field_hidden_object& field = *Build(s);
    mDriver->Step();
    ASSERT_TRUE(field.established);

    // Halfway along the path the character stands on it, facing its way, and clicks are refused.
    ASSERT_TRUE(mDriver->RunUntil(
        [&] { return field.lead_npc()->path_index == 0 && field.lead_npc()->walk_progress < 0.5f; }, 5000));
    int x = 0;
    int y = 0;
    ASSERT_TRUE(field.get_npc_position(0, &x, &y));
    EXPECT_NEAR(x, 100 + 150, 8);
    EXPECT_EQ(y, 600);
    EXPECT_EQ(field.lead_npc()->path_index, 0);
    EXPECT_FALSE(field.lead_finished_paths());
    Click(600, 300);
    EXPECT_FALSE(field.objects()[0].found);
    EXPECT_TRUE(field.get_tutor_events()[14].auto_activate) << "event 14 waits";
    EXPECT_FALSE(field.get_tutor_events()[15].auto_activate) << "the one after it does not";

    ASSERT_TRUE(mDriver->RunUntil([&] { return field.lead_finished_paths(); }, 5000));
    // One more update after the paths finish is needed before tutorial event 14 is released.
    mDriver->Step();
    EXPECT_FALSE(field.get_tutor_events()[14].auto_activate);
    ASSERT_TRUE(field.get_npc_position(0, &x, &y));
    EXPECT_NEAR(x, 400, 1);
    Click(600, 300);
    EXPECT_TRUE(field.objects()[0].found);

    // An id no character has: false, outputs untouched.
    x = -7;
    EXPECT_FALSE(field.get_npc_position(42, &x, &y));
    EXPECT_EQ(x, -7);
}

TEST_F(HiddenObjectTest, DialogRuleType2WithParam3WaitsForTheVictoryWalk)
{
    // Both rules look at the bystander (id 3) standing at its home (800, 600).
    Scene s;
    s.objects = {{0, "ho/solid.png", 300, 300}};
    s.rule_count = 2;
    // param_0 names the bystander's id 3, and param_1 and param_2 give a point 5 pixels from its
    // home. Only param_3 differs between the two rules: 0 fires during play, 1 waits for the
    // victory.
    const std::string near = Attr("type", "2") + Attr("param_0", "3") + Attr("param_1", "805") +
                             Attr("param_2", "600") + Attr("dial_id", "0");
    s.rules = "<acti_0" + near + Attr("param_3", "0") + "/><acti_1" + near + Attr("param_3", "1") + "/>";
    game_field_hidden_object& field = Playing(s);
    mDriver->Step(30);
    EXPECT_TRUE(field.get_dialog_activations()[0].done);
    EXPECT_FALSE(field.get_dialog_activations()[1].done);

    Click(300, 300);
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return field.victory_started;
        },
        1000));
    // Three updates after the victory starts are enough for the waiting rule to fire.
    mDriver->Step(3);
    EXPECT_TRUE(field.get_dialog_activations()[1].done);
}

TEST_F(HiddenObjectTest, AfterARestartTheClockStandsUntilTheFirstFind)
{
    Scene s;
    s.objects = {{0, "ho/solid.png", 300, 300}, {0, "ho/solid.png", 500, 300}};
    game_field_hidden_object& field = Playing(s);
    Click(300, 300);
    // Restarting after a find hides every object again and zeroes the found counts.
    field.start_level();
    EXPECT_FALSE(field.objects()[0].found) << "a restart hides every object again";
    EXPECT_EQ(field.types()[0].found, 0);
    const float left = field.get_time_to_fail();
    mDriver->Step(50);
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), left);
    Click(500, 300);
    mDriver->Step(50);
    // After the first find the clock runs again, dropping by more than 40 in 50 updates.
    EXPECT_LT(field.get_time_to_fail(), left - 40.0f);
}

TEST_F(HiddenObjectTest, ObjectsAreDrawnAt0Point8485OfTheirScaleAndSwellTo1Point2WhenFound)
{
    const struct
    {
        float presence;
        float ini_scale;
        float scale;
    } cases[] = {{1.0f, 1.0f, 0.848528f},
                 {2.0f / 3.0f, 1.0f, 1.2f},
                 {0.0f, 1.0f, 0.0f},
                 {1.0f, 2.0f, 1.697056f},
                 {2.0f / 3.0f, 0.5f, 0.6f}};
    for (const auto& c : cases)
        EXPECT_NEAR(game_field_hidden_object::draw_scale(c.presence, c.ini_scale), c.scale, 1e-5f)
            << c.presence << " x " << c.ini_scale;

    // Drawn: a 20-pixel object shows 17 pixels wide while hidden; a transition picture leaves it out.
    Scene s;
    s.objects = {{0, "ho/solid.png", 300, 300, "2"}};
    game_field_hidden_object& field = Playing(s);
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    {
        Kest::Graphics g(&screen);
        field.draw(&g);
    }
    // Row 300, column 315. At ini_scale 2 the drawn half-width is 0.8485 x 20 = 16.97, so offset
    // 15 is covered and offset 18 at column 318 is not. The click test still hits at 318, because
    // its box uses ini_scale alone.
    EXPECT_TRUE(Near(screen.GetBits()[300 * 1024 + 315], kSolidColour)) << "inside 0.8485 x 2 x 10 = 16.97";
    EXPECT_TRUE(Near(screen.GetBits()[300 * 1024 + 318], kBackground)) << "beyond it";
    Kest::MemoryImage snapshot(nullptr);
    snapshot.Create(1024, 768);
    field.render_snapshot(&snapshot);
    EXPECT_TRUE(Near(snapshot.GetBits()[300 * 1024 + 300], kBackground));
}

TEST_F(HiddenObjectTest, SolvedLookFindsEverythingAndPutsTheFirstCharacterAtTheExit)
{
    Scene s;
    s.objects = {{0}, {1}, {1}};
    // Build alone, with no updates run: apply_solved_state places the lead at the exit without
    // walking.
    game_field_hidden_object& field = *Build(s);
    field.apply_solved_state();
    EXPECT_TRUE(field.solved_look());
    // Both type-1 objects count as found.
    EXPECT_EQ(field.types()[1].found, 2);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(field.get_npc_position(0, &x, &y));
    EXPECT_EQ(x, 900);
    EXPECT_EQ(y, 650);
    for (const hidden_object_ho& object : field.objects())
        EXPECT_TRUE(object.found && object.presence == 0.0f);
}

TEST_F(HiddenObjectTest, BotFindsEveryObjectByItsCentre)
{
    Scene s;
    for (int i = 0; i < 12; ++i)
        s.objects.push_back({i % 2, "ho/solid.png", 100.0f + 60.0f * static_cast<float>(i),
                             200.0f + 10.0f * static_cast<float>(i % 4)});
    game_field_hidden_object& field = *Build(s);
    EXPECT_TRUE(win_hidden_object(*mDriver, field, 60000));
    EXPECT_TRUE(field.victory_done);
}

} // namespace
