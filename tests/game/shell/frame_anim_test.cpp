/*
 * Tests of frame_anim, which maps a time to a cel of an image's cel grid. Each test builds a grid
 * image with Grid, binds it with init, picks a mode and speed, and checks the cels, the finished
 * test, the scroll offsets or the random cels against hand-worked times. FramesAt samples
 * get_frame at each whole time from one bound to the other.
 */
#include "engine/random15.hpp"
#include "framework/graphics/image.hpp"
#include "game/shell/frame_anim.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

// An image with a cel grid only; the player reads nothing else of it.
Kest::Image Grid(int rows, int cols)
{
    Kest::Image image;
    image.mNumRows = rows;
    image.mNumCols = cols;
    return image;
}

std::vector<int> FramesAt(frame_anim& anim, int from, int to)
{
    std::vector<int> frames;
    for (int t = from; t <= to; ++t)
        frames.push_back(anim.get_frame(static_cast<float>(t)));
    return frames;
}

} // namespace

TEST(FrameAnim, LoopCelAndFraction)
{
    // 2 rows by 5 columns give 10 cels; at speed 0.5, time 25 wraps to 5, and 5 × 0.5 = 2.5 is cel
    // 2 with a fraction of 0.5.
    Kest::Image image = Grid(2, 5);
    frame_anim anim;
    anim.init(&image);
    anim.set_mode(1);
    anim.set_speed(0.5f);
    EXPECT_EQ(anim.get_frame(25), 2);
    EXPECT_FLOAT_EQ(anim.get_frame_fraction(), 0.5f);
    // The run is 20 units long: 45 is 25 again.
    EXPECT_EQ(anim.get_frame(45), 2);
    // Time 39 gives 19 × 0.5 = 9.5, so the last cel, 9.
    EXPECT_EQ(anim.get_frame(39), 9);
}

TEST(FrameAnim, OnceForwardAndBackwardWithFinishedTest)
{
    Kest::Image image = Grid(1, 4);
    frame_anim anim;
    anim.init(&image);
    anim.set_mode(2);
    anim.restart(100);
    // Counted from the restart at 100, one cel per unit; the last cel, 3, holds from 103 on.
    EXPECT_EQ(FramesAt(anim, 100, 106), (std::vector<int>{0, 1, 2, 3, 3, 3, 3}));
    EXPECT_FALSE(anim.is_finished(104));
    // The run counts as finished only from 105, one unit after the last cel first shows at 104.
    EXPECT_TRUE(anim.is_finished(105));

    anim.set_mode(3);
    EXPECT_EQ(FramesAt(anim, 100, 105), (std::vector<int>{3, 3, 2, 1, 0, 0}));
    EXPECT_FALSE(anim.is_finished(104.9f));
    EXPECT_TRUE(anim.is_finished(105));

    // The time shift moves the cel but not the finished test.
    anim.set_mode(2);
    anim.set_time_shift(2);
    // A shift of 2 puts time 100 at the third cel.
    EXPECT_EQ(anim.get_frame(100), 2);
    EXPECT_FALSE(anim.is_finished(104));
}

TEST(FrameAnim, PingPongTurnsAtBothEnds)
{
    Kest::Image image = Grid(2, 2);
    frame_anim anim;
    anim.init(&image);
    anim.set_mode(4);
    anim.set_speed(1);
    // Four cels at speed 1; the sequence is matched as a whole, each end cel included.
    EXPECT_EQ(FramesAt(anim, 0, 7), (std::vector<int>{0, 1, 2, 2, 3, 2, 1, 1}));
    EXPECT_EQ(FramesAt(anim, 8, 21), (std::vector<int>{1, 2, 2, 3, 2, 1, 1, 1, 2, 2, 3, 2, 1, 1}));
    EXPECT_FALSE(anim.is_finished(1000));
}

TEST(FrameAnim, NegativeTimeGivesFirstCelInLoopAndLastBackwards)
{
    Kest::Image image = Grid(2, 5);
    frame_anim anim;
    anim.init(&image);
    anim.set_speed(0.5f);
    anim.set_mode(1);
    // Time -5 stays before the run, so the first cel in the forward loop and the last, 9, in the
    // backward loop of mode 5.
    EXPECT_EQ(anim.get_frame(-5), 0);
    anim.set_mode(5);
    EXPECT_EQ(anim.get_frame(-5), 9);
    // Forward in time the backward loop counts down.
    EXPECT_EQ(anim.get_frame(2), 9);
    EXPECT_EQ(anim.get_frame(4), 8);
}

TEST(FrameAnim, ZeroSpeedUnknownModeAndNoImage)
{
    Kest::Image image = Grid(1, 4);
    frame_anim anim;
    anim.init(&image);
    anim.set_mode(2);
    anim.set_speed(0);
    // Time 2 at speed 1 lands on cel 2.
    EXPECT_EQ(anim.get_frame(2), 2) << "a speed of 0 is taken as 1";

    anim.set_mode(9);
    // Mode 9 gives cel 0 and never finishes, while an image-less player below is finished at once.
    EXPECT_EQ(anim.get_frame(3), 0);
    EXPECT_FALSE(anim.is_finished(3));

    frame_anim unbound;
    unbound.init(nullptr);
    unbound.set_mode(1);
    EXPECT_EQ(unbound.get_frame(5), 0);
    EXPECT_TRUE(unbound.is_finished(0));
}

TEST(FrameAnim, ScrollWrapsAtItsRangeAndRotationFollowsTime)
{
    Kest::Image image = Grid(1, 1);
    frame_anim anim;
    anim.init(&image);
    anim.set_scroll_speed(2.5f, -1.0f);
    anim.set_scroll_range(10, 4);
    anim.set_rotation(0.25f, 12.7f, -3.9f);
    // x: 4 units a run, 2.5 px each; y: -4 units a run.
    EXPECT_EQ(anim.get_scroll_x(3), 7);
    // 5 × 2.5 = 12.5 wraps in the range of 10 to 2.5, which gives 2.
    EXPECT_EQ(anim.get_scroll_x(5), 2);
    // Without a speed an offset keeps its last value.
    anim.set_scroll_speed(0, -1.0f);
    EXPECT_EQ(anim.get_scroll_x(9), 2);
    // -6 wraps in the range of 4 to -2, keeping its sign.
    EXPECT_EQ(anim.get_scroll_y(6), -2);
    // 0.25 × 8 = 2.0, and the centres 12.7 and -3.9 come back cut toward zero.
    EXPECT_FLOAT_EQ(anim.get_rotation(8), 2.0f);
    EXPECT_EQ(anim.get_rotation_centre_x(), 12);
    EXPECT_EQ(anim.get_rotation_centre_y(), -3);

    // A range shorter than one step holds the offset at 0.
    anim.set_scroll_speed(2.5f, -1.0f);
    anim.set_scroll_range(1, 4);
    EXPECT_EQ(anim.get_scroll_x(7), 0);
}

TEST(FrameAnim, RandomCelNeverRepeatsThePreviousOne)
{
    for (int cels : {2, 3, 7})
    {
        SCOPED_TRACE(cels);
        // Each cel count gets its own seed, so each loop replays the same cels.
        EngineQ::SeedRand15(1234u + static_cast<unsigned>(cels));
        Kest::Image image = Grid(1, cels);
        frame_anim anim;
        anim.init(&image);
        anim.set_mode(1);
        int changes = 0;
        for (int t = 0; t < 2000; ++t)
        {
            const int before = anim.get_frame(static_cast<float>(t - 1));
            const int now = anim.get_frame(static_cast<float>(t));
            if (now == before)
                continue;
            ++changes;
            EXPECT_EQ(anim.get_previous_frame(), before);
            ASSERT_GE(anim.get_random_cel(), 0);
            ASSERT_LT(anim.get_random_cel(), cels);
            EXPECT_NE(anim.get_random_cel(), anim.get_previous_random_cel());
        }
        // More than 100 changes make sure the checks inside the loop really ran.
        EXPECT_GT(changes, 100);
    }
}
