/*
 * Exercises the field's flying sprites through a ChargeField that records every charge_bonus call,
 * so each test can see which charges arrive and in what order. SpriteTest builds the field from
 * freshly written level and common files, with a default sprite duration of 75 and an optional
 * trail name, and loads one 4x4 opaque white picture that TearDown gives back. The tests move the
 * host clock in mHost, call update_flying_sprites and draw_flying_sprites, and then check
 * durations, progress, trail launches and stops, and the pixels drawn into an in-memory image.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// A field that keeps every charge it receives, in order.
class ChargeField : public TestField
{
public:
    using TestField::TestField;
    // Records the charge instead of acting on it, so a test can compare the whole sequence of
    // (amount, bonus) pairs against what it expects.
    void charge_bonus(float amount, int bonus) override { charges.emplace_back(amount, bonus); }

    // Stays empty while sprites are in flight or after they are cleared; only arrivals append to
    // it.
    std::vector<std::pair<float, int>> charges;
};

// Reads the 32-bit pixel at column x, row y of the row-major bits; x and y must lie inside the
// image.
std::uint32_t Pixel(Kest::MemoryImage& image, int x, int y)
{
    return image.GetBits()[y * image.GetWidth() + x];
}

// Opaque black, so that blending shows as in the game's opaque frame.
void Blacken(Kest::MemoryImage& image)
{
    // Fills all width times height pixels, so a draw blends onto a known value and untouched
    // pixels read 0 in their low 24 bits.
    std::fill(image.GetBits(), image.GetBits() + image.GetWidth() * image.GetHeight(), 0xFF000000u);
}

int Channel(std::uint32_t pixel, int shift)
{
    // Extracts the 8-bit channel at bit offset shift, e.g. shift 16 of 0xFF7F0000 gives 127.
    return static_cast<int>((pixel >> shift) & 0xFF);
}

class SpriteTest : public FieldTest
{
protected:
    // The field of "level.xml" and a common file with the default duration and the trail (when named).
    ChargeField& BuildSprites(const std::string& tail = "")
    {
        WriteLevel("");
        // m_fs_img_time of 75 is the duration a sprite gets when it is given -1; with a tail such
        // as "trail.ps" the common file also carries fsi_tail_ps="trail.ps", and with an empty
        // tail that attribute is left out.
        WriteCommon("m_fs_img_time=\"75\"" + (tail.empty() ? std::string() : " fsi_tail_ps=\"" + tail + "\""));
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        // Made here rather than through Build() so the test gets a ChargeField; mField still owns
        // it, so the fixture tears it down and a test can destroy it early with mField.reset().
        auto field = std::make_unique<ChargeField>(nullptr, &mLevel, &mCommon, false, &mHost);
        // Taken before the move; it stays valid because the move hands the same object to mField.
        ChargeField& result = *field;
        mField = std::move(field);
        return result;
    }
    res_handle Picture()
    {
        // Writes and registers a 4x4 opaque white picture, then takes a handle on it that TearDown
        // releases.
        WritePng("pics/spark.png", 4, 4, 0xFFFFFFFF);
        RegisterPictures({{"pics/spark.png", 1}});
        mPicture = mResources->get("pics/spark.png");
        return mPicture;
    }
    void TearDown() override
    {
        // Releases only when Picture() was called, and does so before FieldTest::TearDown runs.
        if (mPicture != nullptr)
            mResources->release(mPicture);
        FieldTest::TearDown();
    }

    // Null until Picture() is called, so a test without a picture releases nothing.
    res_handle mPicture = nullptr;
};

} // namespace

TEST_F(SpriteTest, DurationsFollowDistanceSpeedAndTheDefault)
{
    ChargeField& field = BuildSprites();
    res_handle picture = Picture();
    // Every charge flies to (400, 500). With a start point the duration is distance over speed:
    // (100, 100) to (400, 500) is 300 by 400, so 500 pixels, and 500 / 10 = 50. A speed of zero or
    // below gives 1. With either coordinate at -1 the speed itself is the duration, and -1 there
    // takes the default 75.
    const struct
    {
        const char* what;
        int start_x, start_y, speed, duration;
    } charges[] = {
        {"500 pixels at 10 per unit", 100, 100, 10, 50},
        {"speed 0", 100, 100, 0, 1},
        {"negative speed", 100, 100, -4, 1},
        {"no start point: the speed is the duration", -1, 100, 30, 30},
        {"no start point and -1: the default", 100, -1, -1, 75},
    };
    for (const auto& c : charges)
    {
        SCOPED_TRACE(c.what);
        // Clearing first leaves exactly one sprite, so front() is the one just started.
        field.clear_flying_sprites();
        field.start_charge_sprite(picture, 400, 500, c.start_x, c.start_y, 1, 1, 1, 1, c.speed, 0, 0, false, false,
                                  1.0f, 0);
        ASSERT_EQ(field.count_flying_sprites(), 1);
        EXPECT_EQ(field.get_flying_sprites().front().duration, c.duration);
    }
    const struct
    {
        int given, duration;
    } plain[] = {{-1, 75}, {0, 0}, {40, 40}};
    for (const auto& c : plain)
    {
        SCOPED_TRACE("plain sprite of duration " + std::to_string(c.given));
        field.clear_flying_sprites();
        field.start_flying_sprite(picture, 10, 10, 1, 1, 1, 1, c.given, 0, 0, false, false);
        ASSERT_EQ(field.count_flying_sprites(), 1);
        EXPECT_EQ(field.get_flying_sprites().front().duration, c.duration);
        // Plain sprites have no start point, which the field marks with -1.
        EXPECT_EQ(field.get_flying_sprites().front().start_x, -1);
    }
}

TEST_F(SpriteTest, ChargeArrivesStrictlyAfterItsDurationAndOncePerSpriteInOrder)
{
    // Registering the prototype lets the host launch the trail; each launch is logged as the point
    // it starts from.
    mHost.prototypes["trail.ps"] = 1;
    ChargeField& field = BuildSprites("trail.ps");
    res_handle picture = Picture();
    mHost.clock = 1000.0f;
    // 500 pixels at 10 per unit after a delay of 30: under way from 1030 to 1080.
    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 30, 0, false, false, 0.25f, 2);
    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 30, 0, false, false, 0.5f, 2);
    // An amount of -1.0 flies like the others but adds no charge on arrival.
    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 30, 0, false, false, -1.0f, 2);
    // Each trail starts where its sprite is first drawn, never in the middle of the screen.
    ASSERT_EQ(mHost.launches, (std::vector<std::string>{"100,100", "100,100", "100,100"}));

    const struct
    {
        float clock, progress;
        int left;
    } steps[] = {{1010.0f, 0.0f, 3}, {1055.0f, 0.5f, 3}, {1080.0f, 1.0f, 3}, {1080.5f, 1.0f, 0}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE("clock " + std::to_string(s.clock));
        mHost.clock = s.clock;
        if (field.count_flying_sprites() > 0)
        {
            field.update_flying_sprites(1.0f);
        }
        EXPECT_EQ(field.count_flying_sprites(), s.left);
        if (s.left > 0)
        {
            EXPECT_FLOAT_EQ(field.get_flying_sprites().front().progress, s.progress);
            // No charge is made while any sprite is still listed, even at progress exactly 1.
            EXPECT_TRUE(field.charges.empty());
        }
    }
    // Arrivals charge in the order the sprites were started, and the -1 one is skipped.
    EXPECT_EQ(field.charges, (std::vector<std::pair<float, int>>{{0.25f, 2}, {0.5f, 2}}))
        << "a charge of -1 charges nothing";
    EXPECT_EQ(mHost.stops, 3) << "every trail stops on arrival";
}

TEST_F(SpriteTest, TrailStartsWhereItsSpriteIsFirstDrawn)
{
    mHost.prototypes["trail.ps"] = 1;
    ChargeField& field = BuildSprites("trail.ps");
    res_handle picture = Picture();
    // The trail launches at the start point when both coordinates are given, (0, 0) included; if
    // either is -1 there is no start point and the trail launches at the target (400, 500).
    const struct
    {
        const char* what;
        int start_x, start_y;
        const char* launched;
    } cases[] = {
        {"a brick in the board's top-left corner", 130, 90, "130,90"},
        {"a brick in the bottom-right corner", 890, 700, "890,700"},
        {"a start on the screen's edge", 0, 0, "0,0"},
        {"no start point: the sprite stays at its target", -1, 200, "400,500"},
        {"half a start point stays as well", 300, -1, "400,500"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Launch log and sprites are reset so each case sees exactly one launch.
        mHost.launches.clear();
        field.clear_flying_sprites();
        field.start_charge_sprite(picture, 400, 500, c.start_x, c.start_y, 1, 1, 1, 1, 10, 0, 0, false, false, 1.0f, 0);
        ASSERT_EQ(mHost.launches, std::vector<std::string>{c.launched});
    }
}

TEST_F(SpriteTest, MissingPictureOrTrail)
{
    // missing.ps is never registered with the host, so no trail can be launched.
    ChargeField& field = BuildSprites("missing.ps");
    // Without a picture nothing joins the flying list, for plain sprites and charges alike.
    field.start_flying_sprite(nullptr, 10, 10, 1, 1, 1, 1, 20, 0, 0, false, false);
    field.start_charge_sprite(nullptr, 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 0.75f, 3);
    // With bonus -1 and no picture no charge is made, so only (0.75, 3) is recorded.
    field.start_charge_sprite(nullptr, 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 0.75f, -1);
    EXPECT_EQ(field.count_flying_sprites(), 0);
    EXPECT_EQ(field.charges, (std::vector<std::pair<float, int>>{{0.75f, 3}}))
        << "without a picture the charge arrives at once instead of being lost";

    // A trail the particle manager does not hold: the sprite flies without one.
    field.start_charge_sprite(Picture(), 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 0.5f, 1);
    EXPECT_EQ(field.count_flying_sprites(), 1);
    EXPECT_TRUE(mHost.launches.empty());
    // The sprite keeps a null tail when its trail prototype is missing.
    EXPECT_EQ(field.get_flying_sprites().front().tail, nullptr);
}

TEST_F(SpriteTest, ClearingAndDestructionStopEveryTrail)
{
    mHost.prototypes["trail.ps"] = 1;
    ChargeField& field = BuildSprites("trail.ps");
    res_handle picture = Picture();
    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 1.0f, 0);
    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 1.0f, 0);
    // Clearing stops each trail once and drops the sprites without charging them.
    field.clear_flying_sprites();
    EXPECT_EQ(field.count_flying_sprites(), 0);
    EXPECT_EQ(mHost.stops, 2);
    EXPECT_TRUE(field.charges.empty()) << "cleared sprites charge nothing";

    field.start_charge_sprite(picture, 400, 500, 100, 100, 1, 1, 1, 1, 10, 0, 0, false, false, 1.0f, 0);
    // Destroying the field stops the trail of the one sprite still in flight, bringing the count
    // to 3.
    mField.reset();
    EXPECT_EQ(mHost.stops, 3);
}

TEST_F(SpriteTest, DrawingWaitsInterpolatesAndLeadsTheTrail)
{
    mHost.prototypes["trail.ps"] = 1;
    ChargeField& field = BuildSprites("trail.ps");
    res_handle picture = Picture();
    // A 64x64 in-memory target that Graphics draws into.
    Kest::MemoryImage target(nullptr);
    target.Create(64, 64);
    Kest::Graphics g(&target);
    mHost.clock = 100.0f;

    // Hidden until moving: nothing during its delay of 30.
    field.start_charge_sprite(picture, 50, 10, 10, 10, 1, 1, 1, 1, 0, 30, 0, false, true, -1.0f, -1);
    Blacken(target);
    field.update_flying_sprites(1.0f);
    field.draw_flying_sprites(&g, 255, 0, 0);
    // Only the low 24 bits are checked, since Blacken set the top byte to 0xFF.
    EXPECT_EQ(Pixel(target, 10, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(mHost.Count("source 10,10"), 0) << "an undrawn sprite leaves its trail";

    // Without the flag a waiting sprite shows at its start point with its start alpha, in the scene colour.
    field.clear_flying_sprites();
    // Start alpha 0.5 under the scene colour (255, 0, 0) gives about 127 in the channel at shift
    // 16 and 0 at shift 8; the tolerance of 2 covers rounding. The sprite shows at (10, 10)
    // although its target is (50, 10).
    field.start_charge_sprite(picture, 50, 10, 10, 10, 1, 1, 0.5f, 1, 40, 30, 0, false, false, -1.0f, -1);
    field.update_flying_sprites(1.0f);
    field.draw_flying_sprites(&g, 255, 0, 0);
    const std::uint32_t waiting = Pixel(target, 10, 10);
    EXPECT_NEAR(Channel(waiting, 16), 127, 2);
    EXPECT_EQ(Channel(waiting, 8), 0);
    // The trail's source is reported at the point where the sprite is drawn.
    EXPECT_EQ(mHost.Count("source 10,10"), 1);

    // Three quarters of the way (40 pixels at 1 per unit, started 30 units ago): the centre is at (40, 10);
    // additive sprites are white whatever the scene colour.
    mHost.clock = 150.0f;
    field.clear_flying_sprites();
    Blacken(target);
    // A delay of -30 puts the start 30 units before the clock of 150; 40 pixels at speed 1 take 40
    // units, so progress is 30 / 40 = 0.75 and the centre is 10 + 0.75 * 40 = 40. The first flag,
    // true here, makes the sprite additive.
    field.start_charge_sprite(picture, 50, 10, 10, 10, 1, 1, 1, 1, 1, -30, 0, true, false, -1.0f, -1);
    field.update_flying_sprites(1.0f);
    EXPECT_FLOAT_EQ(field.get_flying_sprites().front().progress, 0.75f);
    field.draw_flying_sprites(&g, 255, 0, 0);
    EXPECT_EQ(mHost.Count("source 40,10"), 1);
    EXPECT_NEAR(Channel(Pixel(target, 40, 10), 8), 255, 2);
    // Ten pixels left of the centre lies outside the 4-pixel picture, so it stays black.
    EXPECT_EQ(Pixel(target, 30, 10) & 0xFFFFFF, 0u);
    // After drawing, the draw mode is back to 0 and tinting is off.
    EXPECT_EQ(g.GetDrawMode(), 0);
    EXPECT_FALSE(g.GetTintImages());
}

TEST_F(SpriteTest, PlainSpriteStaysAtItsPointScalesAndFades)
{
    ChargeField& field = BuildSprites();
    res_handle picture = Picture();
    Kest::MemoryImage target(nullptr);
    target.Create(64, 64);
    Kest::Graphics g(&target);
    mHost.clock = 0.0f;
    // Scale 1 to 5 and alpha 1 to 0.5 over 100 units: at the end the 4-pixel picture covers 20 pixels around
    // (32, 32) at half strength.
    field.start_flying_sprite(picture, 32, 32, 1, 5, 1, 0.5f, 100, 0, 0, false, false);
    const struct
    {
        float clock;
        int centre, edge;
    } steps[] = {{0.0f, 255, 0}, {100.0f, 127, 127}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE("clock " + std::to_string(s.clock));
        mHost.clock = s.clock;
        Blacken(target);
        field.update_flying_sprites(1.0f);
        field.draw_flying_sprites(&g, 255, 255, 255);
        // The blitter's tint rounds a channel down by a step or two.
        EXPECT_NEAR(Channel(Pixel(target, 32, 32), 0), s.centre, 3);
        EXPECT_NEAR(Channel(Pixel(target, 40, 32), 0), s.edge, 3);
    }
}
