/*
 * Tests the field's HUD inventory box: item effects, item switching, the box position and
 * fireflies with their flare. InventoryCanvas draws nothing and records each blit, so tests can
 * check where a picture went and with what colour and mode. InventoryTest writes small
 * solid-colour pictures and a HUD config whose numbers the tests trace into positions. Each test
 * writes a level, builds the field, then drives show_inventory_item or add_inventory_firefly. It
 * then checks the host's records of launches, sounds, textures and randoms, or what a HUD draw
 * blitted.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Records where each picture lands and with which colour and blending.
class InventoryCanvas : public Kest::Image
{
public:
    // One recorded BlitImage call. The source pointer is the only way a picture is identified, so
    // pictures are matched by identity, never by file name.
    struct Blit
    {
        const Kest::Image* source;
        int x;
        int y;
        Kest::Color color;
        int mode;
    };
    InventoryCanvas()
    {
        // A 1024-wide canvas puts the 100-wide box at x 924, so an item's centre is 924 + 50 =
        // 974.
        mWidth = 1024;
        mHeight = 768;
    }
    // The source rectangle is ignored and nothing is drawn; only the call's target point, colour
    // and mode are kept.
    void BlitImage(Kest::Image* source, int x, int y, const Kest::Rect&, const Kest::Color& color, int mode) override
    {
        blits.push_back({source, x, y, color, mode});
    }
    // Keeps draw order and returns an empty vector when the picture was never blitted.
    [[nodiscard]] std::vector<Blit> Of(const Kest::Image* source) const
    {
        std::vector<Blit> found;
        for (const Blit& b : blits)
            if (b.source == source)
                found.push_back(b);
        return found;
    }
    std::vector<Blit> blits;
};

class InventoryTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        WritePng("inv/box.png", 100, 80, 0xFFFFFFFF);
        WritePng("inv/a.png", 20, 20, 0xFFFF0000);
        WritePng("inv/b.png", 30, 30, 0xFF00FF00);
        WritePng("inv/c.png", 10, 10, 0xFF0000FF);
        WritePng("inv/fly.png", 4, 4, 0xFFFFFF00);
        WritePng("inv/flare.png", 16, 16, 0xFFFFFFFF);
        RegisterPictures({{"inv/box.png", 1},
                          {"inv/a.png", 1},
                          {"inv/b.png", 1},
                          {"inv/c.png", 1},
                          {"inv/fly.png", 1},
                          {"inv/flare.png", 1}});
        mHost.prototypes = {{"fx/on.ps", 1}, {"fx/off.ps", 2}};
        // The numbers below drive the tests. dy_0 200 plus item_sy 40 gives y 240, and dy_3 300
        // gives 340. The show delay is 30, and the flare alpha step is 0.1. Items 1 and 3 share
        // b.png.
        WriteCommon("", "<hud hud_inventory_base=\"inv/box.png\" hud_inventory_ps_on=\"fx/on.ps\" "
                        "hud_inventory_ps_off=\"fx/off.ps\" hud_inventory_dy_0=\"200\" hud_inventory_dy_3=\"300\" "
                        "hud_inventory_item_sx=\"50\" hud_inventory_item_sy=\"40\" "
                        "hud_inventory_item_show_delay=\"30\" hud_inventory_firefly_image=\"inv/fly.png\" "
                        "hud_inventory_gen_radius=\"10.7\" hud_inventory_firefly_speed=\"0.05\" "
                        "hud_inventory_firefly_flare_image=\"inv/flare.png\" "
                        "hud_inventory_flare_alpha_step=\"0.1\">"
                        "<inventory_items qty=\"4\" item_0=\"inv/a.png\" item_1=\"inv/b.png\" item_2=\"inv/c.png\" "
                        "item_3=\"inv/b.png\"/></hud>");
    }

    std::vector<InventoryCanvas::Blit> DrawItem(TestField& field, int item)
    {
        InventoryCanvas canvas;
        Kest::Graphics g(&canvas);
        field.draw_hud(&g);
        // The match is by picture, so items 1 and 3 both match any b.png blit.
        return canvas.Of(hud_picture(field.get_inventory_items()[item].image));
    }
    InventoryCanvas Draw(TestField& field)
    {
        InventoryCanvas canvas;
        Kest::Graphics g(&canvas);
        field.draw_hud(&g);
        return canvas;
    }
};

} // namespace

TEST_F(InventoryTest, ItemsGetPrivateEffectsTexturedWithTheirPictures)
{
    WriteLevel("");
    TestField& field = Build();
    ASSERT_EQ(field.get_inventory_items().size(), 4);
    // Each item textures its picture twice, in item order, which matches the eight effects
    // destroyed below.
    EXPECT_EQ(mHost.textured, (std::vector<std::string>{"inv/a.png", "inv/a.png", "inv/b.png", "inv/b.png", "inv/c.png",
                                                        "inv/c.png", "inv/b.png", "inv/b.png"}));
    EXPECT_EQ(field.get_selected_inventory_item(), 0) << "without the level key item 0 shows";
    EXPECT_EQ(DrawItem(field, 0).size(), 1u);
    mField.reset();
    EXPECT_EQ(mHost.destroyed, 8) << "the private effects go with the HUD";
    EXPECT_EQ(LoadedPictures(), 0);
}

TEST_F(InventoryTest, ChangingTheItemPlaysBothEffectsAtOnePoint)
{
    WriteLevel("hud_inventory_selected_item=\"2\"");
    mHost.clock = 500.0f;
    TestField& field = Build();
    // Switching from item 2 to item 3 launches two effects at one point.
    field.show_inventory_item(3);
    // The box sits at the right edge (1024 - 100), at dy_0; the item's centre 50, 40 inside it.
    EXPECT_EQ(mHost.launches, (std::vector<std::string>{"974,240", "974,240"}));
    EXPECT_EQ(mHost.Count("play 204"), 1);
    EXPECT_EQ(mHost.advanced, (std::vector<float>{0.02f}));
    EXPECT_EQ(field.get_selected_inventory_item(), 3);
    mHost.clock = 530.0f;
    // At 530 the delay of 30 from 500 has only just run out, so the item must wait until the clock
    // passes it.
    EXPECT_TRUE(DrawItem(field, 3).empty()) << "not before the delay has passed";
    mHost.clock = 530.5f;
    const auto shown = DrawItem(field, 3);
    ASSERT_EQ(shown.size(), 1u);
    // b.png is 30 pixels wide, so centring it on 974 subtracts 15.
    EXPECT_EQ(shown[0].x, 974 - 15);
    EXPECT_EQ(shown[0].y, 240 - 15);

    field.show_inventory_item(0);
    // Asking for item 0 changes nothing and launches no effect.
    EXPECT_EQ(field.get_selected_inventory_item(), 3) << "item 0 is never handed over";
    EXPECT_EQ(mHost.launches.size(), 2u);

    field.show_inventory_item(-1);
    EXPECT_EQ(mHost.Count("play 205"), 1);
    EXPECT_EQ(mHost.launches.size(), 3u) << "the leaving item's effect only";
    EXPECT_EQ(field.get_selected_inventory_item(), -1);
    mHost.clock = 1000.0f;
    for (int item = 0; item < 4; ++item)
        EXPECT_TRUE(DrawItem(field, item).empty()) << "nothing is drawn for an invalid item";
}

TEST_F(InventoryTest, TheBoxMovesWithTheHudArrangement)
{
    WriteLevel("");
    TestField& field = Build();
    field.SetShowWidget1004(true);
    field.show_inventory_item(1);
    EXPECT_EQ(mHost.launches.back(), "974,340");
}

TEST_F(InventoryTest, FirefliesArePlacedWithinTheRadiusAndBrightenTheFlare)
{
    WriteLevel("");
    TestField& field = Build();
    // Each firefly takes three randoms. Its dx and dy are 10.7 minus the draw, so 0 gives 10.7 and
    // 20 gives -9.3. It is straight when the third draw is below 65.
    mHost.randoms = {0, 20, 64, 20, 0, 65};
    field.add_inventory_firefly();
    field.add_inventory_firefly();
    const auto& flies = field.get_hud_fireflies();
    ASSERT_EQ(flies.size(), 2);
    EXPECT_FLOAT_EQ(flies[0].dx, 10.7f);
    EXPECT_FLOAT_EQ(flies[0].dy, -9.3f);
    EXPECT_TRUE(flies[0].straight) << "64 is below 65";
    EXPECT_FLOAT_EQ(flies[1].dx, -9.3f);
    EXPECT_FALSE(flies[1].straight);

    const Kest::Image* flare = nullptr;
    {
        // The flare is the only additive picture.
        const InventoryCanvas canvas = Draw(field);
        for (const auto& b : canvas.blits)
            if (b.mode == 1)
                flare = b.source;
    }
    ASSERT_NE(flare, nullptr);
    const struct
    {
        int flies;
        int alpha;
    } cases[] = {{2, 51}, {3, 76}, {10, 255}, {12, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flies) + " fireflies");
        // Fireflies accumulate across cases, so the cases must stay in ascending order.
        while (static_cast<int>(field.get_hud_fireflies().size()) < c.flies)
            field.add_inventory_firefly();
        const auto draws = Draw(field).Of(flare);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].color.mAlpha, c.alpha);
        // Centred on the item: the box at (924, 200), the item's centre 50, 40 inside.
        EXPECT_EQ(draws[0].x, 974 - 8);
        EXPECT_EQ(draws[0].y, 240 - 8);
    }
}

TEST_F(InventoryTest, FirefliesSwingInOnePhase)
{
    WriteLevel("");
    mHost.clock = 0.0f;
    TestField& field = Build();
    // Both flies get offset 10.7; the third draw of 0 makes the first straight, and 100 makes the
    // second elliptic.
    mHost.randoms = {0, 0, 0, 0, 0, 100};
    field.add_inventory_firefly();          // 10.7, 10.7, straight
    field.add_inventory_firefly();          // 10.7, 10.7, elliptic
    const float phase = 0.05f * 31.415926f; // a quarter turn: sin 1, cos 0
    mHost.clock = 31.415926f;
    const auto blits = Draw(field).blits;
    std::vector<InventoryCanvas::Blit> flies;
    for (const auto& b : blits)
        if (b.source->GetWidth() == 4)
            flies.push_back(b);
    ASSERT_EQ(flies.size(), 2u);
    // A straight fly swings both axes by sin, and the elliptic one uses cos for y. Subtracting 2
    // centres the 4-pixel picture.
    EXPECT_EQ(flies[0].x, static_cast<int>(974.0f - 2.0f + 10.7f * std::sin(phase)));
    EXPECT_EQ(flies[0].y, static_cast<int>(240.0f - 2.0f + 10.7f * std::sin(phase)));
    EXPECT_EQ(flies[1].y, static_cast<int>(240.0f - 2.0f + 10.7f * std::cos(phase)));
}
