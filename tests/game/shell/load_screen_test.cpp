#include "game/shell/load_screen.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

// A show of 400 hundredths with a fade-in of 50 and a fade-out of 100.
TEST(LoadScreenTimeline, SplashFramesOfAShowOf400)
{
    struct Case
    {
        int elapsed;
        bool loading_view;
        bool image1;
        int image0_alpha;
        bool ends;
    };
    const Case cases[] = {
        {0, false, true, 0, false},                                      // only the first picture
        {200, false, true, 0, false},                                    // the second starts fading in at half the show
        {225, false, true, 127, false},                                  // half way in
        {250, false, true, 255, false},                                  // fully in
        {299, false, true, 255, false},                                  // the first picture's last frame
        {300, false, false, 255, false}, {301, true, false, 252, false}, // the fade-out has begun over the loading view
        {350, true, false, 127, false},  {400, true, false, 0, false},
        {401, true, false, 0, true}, // the show time has passed
        {-5, false, true, 0, false}, // a clock read before the start counts as the start
    };
    for (const Case& c : cases)
    {
        const Kest::splash_frame frame = Kest::plan_splash_frame(c.elapsed, 400, 50, 100);
        EXPECT_EQ(frame.loading_view, c.loading_view) << "elapsed " << c.elapsed;
        EXPECT_EQ(frame.image1, c.image1) << "elapsed " << c.elapsed;
        EXPECT_EQ(frame.image0_alpha, c.image0_alpha) << "elapsed " << c.elapsed;
        EXPECT_EQ(frame.ends, c.ends) << "elapsed " << c.elapsed;
    }
}

// Without a configuration the show time is 0 and the fades 1: the loading view from the first frame.
TEST(LoadScreenTimeline, EmptyShowGoesStraightToTheLoadingView)
{
    const Kest::splash_frame first = Kest::plan_splash_frame(0, 0, 1, 1);
    EXPECT_TRUE(first.loading_view);
    EXPECT_FALSE(first.image1);
    EXPECT_FALSE(first.ends);
    EXPECT_TRUE(Kest::plan_splash_frame(1, 0, 1, 1).ends);
}

TEST(LoadScreenTimeline, ProgressTextTruncatesToWholePercent)
{
    struct Case
    {
        float progress;
        const char* text;
    };
    const Case cases[] = {
        {0.456f, "Loading 45%"}, {0.0f, "Loading 0%"}, {0.999f, "Loading 99%"}, {1.0f, "Loading 100%"}};
    for (const Case& c : cases)
        EXPECT_EQ(Kest::loading_progress_text("Loading ", c.progress), c.text);
    EXPECT_EQ(Kest::loading_progress_text("", 0.5f), "50%");
}

} // namespace
