/*
 * Checks the field's environment items read from level markup: particle systems, lightmaps,
 * overlays and sounds. Each test writes common and level files, builds a TestField, places the
 * character through has_npc, npc_x and npc_y, then drives the update, draw, restart, move and stop
 * calls while mHost records launches, moves, stops, shakes and sound calls. Range-switched
 * particles and sounds fire once when the character comes strictly closer than their range;
 * particles re-arm on a stop, a stopped sound does not. Drawing is checked by reading the red
 * channel back from an in-memory target.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <gtest/gtest.h>

namespace
{

// Wraps item elements in an enviro_particles element whose qty attribute carries the count, so
// Particles("<par_0 .../>", 1) yields <enviro_particles qty="1"><par_0 .../></enviro_particles>.
std::string Particles(const std::string& items, int qty)
{
    return "<enviro_particles qty=\"" + std::to_string(qty) + "\">" + items + "</enviro_particles>";
}

// The red channel of a pixel.
int Red(Kest::MemoryImage& image, int x, int y)
{
    // Pixels are 32-bit words stored row by row, so (x, y) sits at y * width + x and red is bits
    // 16 to 23; 0xFF336699 gives 0x33, that is 51.
    return static_cast<int>((image.GetBits()[y * image.GetWidth() + x] >> 16) & 0xFF);
}

} // namespace

TEST_F(FieldTest, RangeSwitchedParticleSystemStartsOnceWhenTheCharacterComesCloser)
{
    WriteCommon("");
    WriteLevel("", Particles("<par_0 filename=\"fx/glow.ps\" x=\"400\" y=\"300\" switch_range=\"150\"/>", 1));
    // Registers the prototype name so the item's file can load; an unregistered one is logged as a
    // load failure, as the next test shows.
    mHost.prototypes["fx/glow.ps"] = 1;
    // The system sits at (400, 300) and the character at y 300, so the distance is |x - 400|: 100
    // and 149 launch, exactly 150 does not, which shows the range test is strictly less than.
    const struct
    {
        int npc_x;
        int launches;
    } cases[] = {{500, 1}, {550, 0}, {251, 1}, {250, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("character at x " + std::to_string(c.npc_x));
        // mHost outlives each built field, so the launch log is cleared before every case.
        mHost.launches.clear();
        TestField& field = Build();
        field.update_enviro_particles(1.0f); // no character yet: nothing
        EXPECT_TRUE(mHost.launches.empty());
        field.has_npc = true;
        field.npc_x = c.npc_x;
        field.npc_y = 300;
        // Two updates in range still give a single launch because the switch disarms once it
        // fires.
        field.update_enviro_particles(1.0f);
        field.update_enviro_particles(1.0f);
        ASSERT_EQ(static_cast<int>(mHost.launches.size()), c.launches);
        if (c.launches == 0)
            continue;
        // The launch is reported at the item's own x, y.
        EXPECT_EQ(mHost.launches[0], "400,300");
        // The system ran out: a switched item stays disarmed until the next stop.
        mHost.Finish(field.get_enviro_particles()[0].system);
        EXPECT_EQ(field.get_enviro_particles()[0].system, nullptr) << "the manager cleared the bound handle";
        // With the handle cleared and the switch disarmed, an update still inside the range
        // launches nothing more.
        field.update_enviro_particles(1.0f);
        EXPECT_EQ(mHost.launches.size(), 1u);
        field.stop_enviro_particles();
        field.update_enviro_particles(1.0f);
        EXPECT_EQ(mHost.launches.size(), 2u) << "stopping re-arms the switch";
    }
}

TEST_F(FieldTest, FreeParticleSystemsStartOnRestartEvenWithoutCharacters)
{
    WriteCommon("");
    // par_0's range 0.5 is below 1 so it is not switched, par_1 is switched at 100, and par_2
    // names a prototype that is not registered.
    WriteLevel("", Particles("<par_0 filename=\"fx/a.ps\" x=\"10\" y=\"20\" switch_range=\"0.5\"/>"
                             "<par_1 filename=\"fx/b.ps\" x=\"30\" y=\"40\" switch_range=\"100\"/>"
                             "<par_2 filename=\"fx/missing.ps\" x=\"1\" y=\"2\"/>",
                             3));
    mHost.prototypes = {{"fx/a.ps", 1}, {"fx/b.ps", 2}};
    TestField& field = Build();
    ASSERT_EQ(field.get_enviro_particles().size(), 3) << "a missing prototype keeps its item";
    EXPECT_TRUE(Logged("Can't load environment ps fx/missing.ps"));
    EXPECT_FALSE(field.get_enviro_particles()[0].switch_armed) << "a range below 1 plays from the start";
    EXPECT_TRUE(field.get_enviro_particles()[1].switch_armed);

    // Restart launches only par_0: par_1 waits for a character and par_2 has no prototype.
    field.restart_enviro_particles();
    EXPECT_EQ(mHost.launches, (std::vector<std::string>{"10,20"}));
    field.update_enviro_particles(1.0f);
    EXPECT_EQ(mHost.launches.size(), 1u) << "no character: the switched system waits";

    // Moving by (5, -5) takes the live system from (10, 20) to (15, 15).
    field.move_enviro_particles(5, -5);
    EXPECT_EQ(mHost.Count("move 15,15"), 1);
    // A second restart stops the running par_0 and launches it again, so stops reaches 1 and
    // launches 2.
    field.restart_enviro_particles();
    EXPECT_EQ(mHost.stops, 1) << "the live system is stopped first";
    EXPECT_EQ(mHost.launches.size(), 2u);
    mField.reset();
    EXPECT_EQ(mHost.stops, 2) << "the destructor stops the live system";
}

TEST_F(FieldTest, LightmapsAndOverlaysSwapOnceWhenTheCharacterComesClose)
{
    // Image 0 is white and image 1 black; after a swap only the picture name in image_0 is
    // checked.
    WritePng("pics/a.png", 4, 4, 0xFFFFFFFF);
    WritePng("pics/b.png", 4, 4, 0xFF000000);
    RegisterPictures({{"pics/a.png", 1}, {"pics/b.png", 1}});
    WriteCommon("");
    // swaps says whether image_0 ends up naming image_1's picture; shakes is how many earthquakes
    // mHost counts.
    const struct
    {
        const char* name;
        std::string items;
        bool swaps;
        int shakes;
    } cases[] = {
        {"lightmap with shake",
         "<enviro_lightmap qty=\"1\"><lm_0 image_0=\"pics/a.png\" image_1=\"pics/b.png\" x=\"100\" y=\"100\" "
         "swap_range=\"60\" earthquake=\"1\"/></enviro_lightmap>",
         true, 1},
        {"overlay without shake",
         "<enviro_overlay qty=\"1\"><ov_0 image_0=\"pics/a.png\" image_1=\"pics/b.png\" x=\"100\" y=\"100\" "
         "swap_range=\"60\"/></enviro_overlay>",
         true, 0},
        {"lightmap without image_1",
         "<enviro_lightmap qty=\"1\"><lm_0 image_0=\"pics/a.png\" x=\"100\" y=\"100\" swap_range=\"60\" "
         "earthquake=\"1\"/></enviro_lightmap>",
         false, 0},
        {"lightmap with range 0",
         "<enviro_lightmap qty=\"1\"><lm_0 image_0=\"pics/a.png\" image_1=\"pics/b.png\" x=\"100\" y=\"100\"/>"
         "</enviro_lightmap>",
         false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteLevel("", c.items);
        // The shake count is reset per case because mHost outlives each built field.
        mHost.shakes = 0;
        TestField& field = Build();
        field.has_npc = true;
        // From (100, 100) the character is 30 across and 40 down, a distance of 50, inside the
        // range 60.
        field.npc_x = 130;
        field.npc_y = 140; // 50 pixels away
        // Three rounds of both updates: a swap and its shake happen once, not every frame.
        for (int i = 0; i < 3; ++i)
        {
            field.update_enviro_lightmaps(1.0f);
            field.update_enviro_overlays(1.0f);
        }
        // Each case defines either lightmaps or overlays, so the non-empty list is the one under
        // test.
        const auto& list =
            field.get_enviro_lightmaps().empty() ? field.get_enviro_overlays() : field.get_enviro_lightmaps();
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].image_0->value.name, c.swaps ? "pics/b.png" : "pics/a.png");
        EXPECT_EQ(mHost.shakes, c.shakes);
    }
}

TEST_F(FieldTest, LightmapAlphaFollowsTheTimeOfDay)
{
    WritePng("pics/light.png", 2, 2, 0xFFFFFFFF);
    RegisterPictures({{"pics/light.png", 1}});
    // lm_0 ignores the time of day, lm_1 is scaled by lightmaps_alpha, lm_2 belongs to the overlay
    // pass; each white picture sits at its own x so the sampled pixels do not overlap.
    const std::string items = "<enviro_lightmap qty=\"3\">"
                              "<lm_0 image_0=\"pics/light.png\" x=\"2\" y=\"2\" tod_independent=\"1\"/>"
                              "<lm_1 image_0=\"pics/light.png\" x=\"8\" y=\"2\"/>"
                              "<lm_2 image_0=\"pics/light.png\" x=\"14\" y=\"2\" overlay=\"1\"/>"
                              "</enviro_lightmap>";
    // A plain lightmap scales white by lightmaps_alpha and clamps: 0.2 times 255 is 51, 1.3 clamps
    // to 255, 0 gives 0; the independent one stays 255 in every case.
    const struct
    {
        const char* alpha;
        int independent, plain;
    } cases[] = {{"0.2", 255, 51}, {"1.3", 255, 255}, {"0", 255, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("lightmaps alpha ") + c.alpha);
        WriteCommon("", std::string("<time_of_day qty=\"1\"><t_0 r=\"1\" g=\"1\" b=\"1\" lightmaps_alpha=\"") +
                            c.alpha + "\"/></time_of_day>");
        WriteLevel("", items);
        TestField& field = Build();
        Kest::MemoryImage target(nullptr);
        target.Create(16, 4);
        target.Clear();
        Kest::Graphics g(&target);
        // Drawing must leave the draw mode at 0 and image tinting off for later draws, as the
        // checks below require.
        field.draw_enviro_lightmaps(&g, 0, 0, false);
        EXPECT_NEAR(Red(target, 1, 1), c.independent, 1);
        EXPECT_NEAR(Red(target, 7, 1), c.plain, 1);
        EXPECT_EQ(Red(target, 13, 1), 0) << "the overlay pass's lightmap waits for its pass";
        EXPECT_EQ(g.GetDrawMode(), 0);
        EXPECT_FALSE(g.GetTintImages());
    }
}

TEST_F(FieldTest, OverlayHitTestUsesTheFirstCelAndThePictureRow)
{
    // 4 cels of 100 x 10 in one 400-pixel row; one opaque pixel at (10, 2) of the picture and one at 129 alpha.
    auto picture = ImageLib::Image::Create(400, 10);
    // Every pixel starts as white with alpha 0, so only the pixels set below can register a hit.
    for (int i = 0; i < 400 * 10; ++i)
        picture->GetBits()[i] = 0x00FFFFFF;
    // Row 2, column 10 of the 400-wide picture; a lookup that used the 100-wide cel as the row
    // stride would read index 210, a transparent pixel.
    picture->GetBits()[2 * 400 + 10] = 0xFFFFFFFF;
    picture->GetBits()[5 * 400 + 20] = 0x81FFFFFF;
    // 0x81 is alpha 129 and 0x80 alpha 128, so the hit threshold lies between them.
    picture->GetBits()[5 * 400 + 21] = 0x80FFFFFF;
    picture->GetBits()[2 * 400 + 150] = 0xFFFFFFFF; // in the second cel: outside the box
    std::filesystem::create_directories("pics");
    ASSERT_TRUE(ImageLib::WritePNG("pics/strip.png", *picture));
    RegisterPictures({{"pics/strip.png", 4}});
    WriteCommon("");
    WriteLevel("", "<enviro_overlay qty=\"1\"><ov_0 image_0=\"pics/strip.png\" x=\"200\" y=\"100\"/></enviro_overlay>");
    TestField& field = Build();
    // The box's corner: (200 - 50, 100 - 5).
    const struct
    {
        const char* name;
        int px, py, shake_x, ox;
        bool hit;
    } cases[] = {
        {"opaque pixel through the 400-pixel row", 160, 97, 0, 0, true},
        {"alpha 129", 170, 100, 0, 0, true},
        {"alpha 128", 171, 100, 0, 0, false},
        {"transparent pixel", 161, 97, 0, 0, false},
        {"past the cel's box", 300, 97, 0, 0, false},
        {"the box's left edge is outside", 150, 97, 0, 0, false},
        {"shake moves the box", 163, 97, 3, 0, true},
        {"offset moves the box", 157, 97, 0, -3, true},
    };
    for (const auto& c : cases)
    {
        // shake_x is set on every case because mHost keeps the last value.
        mHost.shake_x = c.shake_x;
        EXPECT_EQ(field.hit_enviro_overlay(c.px, c.py, c.ox, 0), c.hit) << c.name;
    }
}

TEST_F(FieldTest, EnvironmentSoundsStartOnceAndNeverAfterStopping)
{
    WriteCommon("");
    // snd_0 loops with a fade-in at the origin, snd_1 has range 0.5, snd_2 waits at (500, 0) with
    // range 100.
    WriteLevel("", "<enviro_sound qty=\"3\">"
                   "<snd_0 ref_sound=\"300\" loop=\"1\" x=\"0\" y=\"0\" switch_range=\"100\" fadein=\"1\"/>"
                   "<snd_1 ref_sound=\"301\" x=\"0\" y=\"0\" switch_range=\"0.5\"/>"
                   "<snd_2 ref_sound=\"302\" x=\"500\" y=\"0\" switch_range=\"100\"/>"
                   "</enviro_sound>");
    TestField& field = Build();
    mHost.calls.clear();
    field.update_enviro_sounds(1.0f);
    EXPECT_TRUE(mHost.calls.empty()) << "no character: nothing starts";
    field.has_npc = true;
    field.npc_x = 60;
    field.npc_y = 80; // 100 from the first sound: not closer than its range
    field.update_enviro_sounds(1.0f);
    EXPECT_TRUE(mHost.calls.empty());
    // At y 79 the distance is just under 100, so snd_0 starts; the second update adds nothing.
    field.npc_y = 79;
    field.update_enviro_sounds(1.0f);
    field.update_enviro_sounds(1.0f);
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"play 300 loop", "detach 105 from 1", "attach 106 to 1"}));

    mHost.calls.clear();
    // Stopping issues one further call, for the started sound only.
    field.stop_enviro_sounds();
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"attach 105 to 1"}));
    mHost.calls.clear();
    // Only snd_2 is within 100 of (500, 0).
    field.npc_x = 500;
    field.npc_y = 0;
    field.update_enviro_sounds(1.0f);
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"play 302", "detach 105 from 2"}))
        << "a waiting sound still starts; the stopped one never again";
}

TEST_F(FieldTest, MouseLightFadesWithTheMenus)
{
    WritePng("pics/light.png", 2, 2, 0xFFFFFFFF);
    RegisterPictures({{"pics/light.png", 1}});
    // lightmaps_alpha 0.8 makes the unfaded light 0.8 times 255, about 204.
    WriteCommon("mouse_lightmap=\"pics/light.png\"",
                "<time_of_day qty=\"1\"><t_0 r=\"1\" g=\"1\" b=\"1\" lightmaps_alpha=\"0.8\"/></time_of_day>");
    WriteLevel("");
    TestField& field = Build();
    // Each case raises at most one fade, and the red value is 204 scaled by one minus that fade:
    // 0.5 gives 102 and 1 gives 0.
    const struct
    {
        float tutorial_fade, menu_fade;
        int red;
    } cases[] = {{0, 0, 204}, {0.5f, 0, 102}, {0, 1, 0}};
    for (const auto& c : cases)
    {
        // The two keyed fade values are what the drawn light reacts to in these cases.
        mHost.fades = {{25, c.tutorial_fade}, {2, c.menu_fade}};
        Kest::MemoryImage target(nullptr);
        target.Create(8, 8);
        target.Clear();
        Kest::Graphics g(&target);
        // The 2 x 2 light drawn at (4, 4) covers pixel (3, 3).
        field.draw_mouse_lightmap(&g, 4.0f, 4.0f);
        EXPECT_NEAR(Red(target, 3, 3), c.red, 1) << c.tutorial_fade << " " << c.menu_fade;
    }
}

TEST_F(FieldTest, OverlaysAreTintedWithTheTimeOfDayInTheirLayer)
{
    WritePng("pics/white.png", 2, 2, 0xFFFFFFFF);
    RegisterPictures({{"pics/white.png", 1}});
    // Red 0.5 halves white, green 1.2 exceeds full and clamps, blue 0 removes the channel.
    WriteCommon("", "<time_of_day qty=\"1\"><t_0 r=\"0.5\" g=\"1.2\" b=\"0\" lightmaps_alpha=\"1\"/></time_of_day>");
    WriteLevel("", "<enviro_overlay qty=\"2\">"
                   "<ov_0 image_0=\"pics/white.png\" x=\"2\" y=\"2\"/>"
                   "<ov_1 image_0=\"pics/white.png\" x=\"8\" y=\"2\" under_layer=\"1\"/>"
                   "</enviro_overlay>");
    TestField& field = Build();
    // ov_1 is marked under_layer, so each pass draws exactly one of the two overlays.
    for (const bool under : {false, true})
    {
        SCOPED_TRACE(under ? "under the board" : "above the board");
        Kest::MemoryImage target(nullptr);
        target.Create(12, 4);
        target.Clear();
        Kest::Graphics g(&target);
        field.draw_enviro_overlays(&g, 1, 0, under);
        const int x = under ? 8 : 2;
        // Row 1 of the 12-pixel-wide target, at the column of the overlay this pass should draw.
        const std::uint32_t drawn = target.GetBits()[1 * 12 + x];
        // The blitter's tint rounds a channel down by a step or two.
        EXPECT_NEAR(static_cast<int>((drawn >> 16) & 0xFF), 127, 3) << "red 0.5";
        EXPECT_NEAR(static_cast<int>((drawn >> 8) & 0xFF), 255, 3) << "green 1.2 clamps";
        EXPECT_EQ(drawn & 0xFF, 0u);
        EXPECT_EQ(target.GetBits()[1 * 12 + (under ? 2 : 8)], 0u) << "the other layer's overlay is not drawn";
        // The color alpha and tint flag must be back at their defaults after the pass.
        EXPECT_EQ(g.GetColor().GetAlpha(), 255);
        EXPECT_FALSE(g.GetTintImages());
    }
}
