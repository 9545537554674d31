// The program's 15-bit generator: the Windows C run time's sequence, and never a value above 32767.

#include "engine/random15.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST(Random15, FollowsTheWindowsRunTimeSequence)
{
    EngineQ::SeedRand15(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(EngineQ::Rand15(), value);
    // The same seed gives the same sequence again.
    EngineQ::SeedRand15(1);
    EXPECT_EQ(EngineQ::Rand15(), 41);
    EngineQ::SeedRand15(0);
    EXPECT_EQ(EngineQ::Rand15(), 38);
}

TEST(Random15, StaysWithinFifteenBitsAndCoversThem)
{
    EngineQ::SeedRand15(0xDEADBEEF);
    int low = EngineQ::kRand15Max;
    int high = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const int r = EngineQ::Rand15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, EngineQ::kRand15Max);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 10);
    EXPECT_GT(high, EngineQ::kRand15Max - 10);
    // The game's scaling formulas stay in range: |r| x 1000 / 32767 is 0..1000.
    EXPECT_EQ(EngineQ::kRand15Max * 1000 / 32767, 1000);
}

TEST(Random15, ThreadsNeverShareAStep)
{
    // Every draw advances the one state exactly once: four threads together take the same values as one
    // thread would, in some order.
    EngineQ::SeedRand15(12345);
    std::multiset<int> single;
    for (int i = 0; i < 4000; ++i)
        single.insert(EngineQ::Rand15());
    EngineQ::SeedRand15(12345);
    std::vector<std::vector<int>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& list : drawn)
        threads.emplace_back(
            [&list]()
            {
                for (int i = 0; i < 1000; ++i)
                    list.push_back(EngineQ::Rand15());
            });
    for (std::thread& t : threads)
        t.join();
    std::multiset<int> together;
    for (const auto& list : drawn)
        together.insert(list.begin(), list.end());
    EXPECT_EQ(together, single);
}

} // namespace
