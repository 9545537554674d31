/*
 * Tests the time-of-day table read from the common file and the light the field derives from it.
 * Table builds a two-entry table with a chosen blend speed; the level names the current entry,
 * set_previous_time_of_day starts a blend from another entry, and each update_time_of_day step
 * moves the state toward the current entry, scaled by the light factor.
 */
#include "tests/game/field/field_test_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Entry 0 dusk, entry 1 plain daylight.
std::string Table(const std::string& speed)
{
    // qty gives the entry count; entry 0 sets every field the tests check, entry 1 only colour and
    // lightmap alpha, so its other fields keep their defaults.
    return "<time_of_day qty=\"2\" tod_speed=\"" + speed +
           "\">"
           "<t_0 name=\"ID_DUSK\" r=\"0.5\" g=\"0.25\" b=\"0.75\" shadow_sx=\"4\" lightmaps_alpha=\"0.2\" "
           "supress_fish=\"1\" sky_mirror_texture=\"sky/dusk\"/>"
           "<t_1 name=\"ID_DAY\" r=\"1\" g=\"1\" b=\"1\" lightmaps_alpha=\"1\"/>"
           "</time_of_day>";
}

} // namespace

TEST_F(FieldTest, TimeOfDayTableAndCurrentEntry)
{
    // Only ID_DUSK has a text, so entry 1's name comes out empty.
    mHost.texts = {{"ID_DUSK", "Dusk"}};
    WriteCommon("", Table("0.01"));
    WriteLevel("current_time_of_day=\"0\"");
    TestField& field = Build();
    ASSERT_EQ(field.get_times_of_day().size(), 2);
    const time_of_day_info& dusk = field.get_times_of_day()[0];
    EXPECT_EQ(dusk.name, "Dusk");
    EXPECT_FLOAT_EQ(dusk.base_g, 0.25f);
    EXPECT_FLOAT_EQ(dusk.shadow_sx, 4.0f);
    EXPECT_TRUE(dusk.supress_fish);
    EXPECT_EQ(dusk.sky_mirror_texture, "sky/dusk");
    EXPECT_EQ(field.get_times_of_day()[1].name, "") << "the registry has no text for it";
    EXPECT_EQ(field.get_current_time_of_day(), 0);
    EXPECT_FLOAT_EQ(field.get_time_of_day_state().r, 0.5f);
    EXPECT_FLOAT_EQ(field.get_time_of_day_state().lightmaps_alpha, 0.2f);
    EXPECT_TRUE(field.is_tod_blending());
    // The first level has no previous light: its blend runs out without changing anything.
    for (int i = 0; i < 150; ++i)
        field.update_time_of_day(1.0f);
    EXPECT_FALSE(field.is_tod_blending());
    EXPECT_FLOAT_EQ(field.get_time_of_day_state().r, 0.5f);
}

TEST_F(FieldTest, TimeOfDayOutsideTheTableIsLoggedAndPlaysInNeutralLight)
{
    WriteCommon("", Table("0.01"));
    for (const char* index : {"5", "-1"})
    {
        SCOPED_TRACE(index);
        WriteLevel(std::string("current_time_of_day=\"") + index + "\"");
        const TestField& field = Build();
        // An index outside the table is logged, and the field plays in neutral light with the
        // switches off.
        EXPECT_TRUE(Logged(std::string("Invalid index ") + index + " requested in Vector<time_of_day_info> of size 2"));
        const time_of_day_info& state = field.get_time_of_day_state();
        EXPECT_FLOAT_EQ(state.r, 1.0f);
        EXPECT_FLOAT_EQ(state.g, 1.0f);
        EXPECT_FLOAT_EQ(state.b, 1.0f);
        EXPECT_FLOAT_EQ(state.lightmaps_alpha, 1.0f);
        EXPECT_FALSE(state.supress_fish);
    }
}

TEST_F(FieldTest, LightBlendsFromThePreviousLevelAtTheConfiguredSpeed)
{
    const struct
    {
        const char* name;
        const char* speed;
        float light_factor;
        int units;
        float r;     // after the light factor
        float alpha; // lightmaps alpha
        bool blending;
    } cases[] = {
        {"speed 0.01, half way", "0.01", 1.0f, 50, 0.75f, 0.6f, true},
        {"speed 0.01 reaches the new light after 100 units", "0.01", 1.0f, 101, 1.0f, 1.0f, false},
        {"speed 0 keeps the old light", "0", 1.0f, 1000, 0.5f, 0.2f, true},
        {"a negative speed stops at once", "-0.01", 1.0f, 1, 0.5f, 0.2f, false},
        {"light factor 0.5 while blending", "0.01", 0.5f, 50, 0.375f, 0.6f, true},
        {"light factor 0.5 after the blend", "0.01", 0.5f, 200, 0.5f, 1.0f, false},
        {"light factors above 1 clamp", "0.01", 3.0f, 200, 1.0f, 1.0f, false},
        {"light factors below 0 clamp", "0.01", -1.0f, 200, 0.0f, 1.0f, false},
    };
    WriteLevel("current_time_of_day=\"1\"");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteCommon("", Table(c.speed));
        TestField& field = Build();
        field.set_previous_time_of_day(0);
        EXPECT_FLOAT_EQ(field.get_time_of_day_state().r, 0.5f) << "the previous level's light first";
        field.set_light_factor(c.light_factor);
        for (int i = 0; i < c.units; ++i)
            field.update_time_of_day(1.0f);
        EXPECT_NEAR(field.get_time_of_day_state().r, c.r, 1e-4);
        EXPECT_NEAR(field.get_time_of_day_state().base_r,
                    c.light_factor > 0 ? c.r / std::min(c.light_factor, 1.0f) : 1.0f, 1e-4);
        EXPECT_NEAR(field.get_time_of_day_state().lightmaps_alpha, c.alpha, 1e-4);
        EXPECT_EQ(field.is_tod_blending(), c.blending);
        EXPECT_FALSE(field.get_time_of_day_state().supress_fish) << "the switches stay the current entry's";
    }
}

TEST_F(FieldTest, UnknownPreviousTimeOfDayChangesNothing)
{
    WriteCommon("", Table("0.5"));
    WriteLevel("current_time_of_day=\"0\"");
    TestField& field = Build();
    // 7 lies outside the two-entry table, so no blend starts and entry 0's light stays.
    field.set_previous_time_of_day(7);
    field.update_time_of_day(1.0f);
    EXPECT_FLOAT_EQ(field.get_time_of_day_state().r, 0.5f);
    EXPECT_FLOAT_EQ(field.get_time_of_day_state().lightmaps_alpha, 0.2f);
}
