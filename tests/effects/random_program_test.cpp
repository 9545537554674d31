#include "effects/random_program.hpp"
#include "tests/support/log_file_fixture.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using RandomQ::CreateRandomProgramByClass;
using RandomQ::RandomProgramCoral;
using RandomQ::RandomProgramNull;
using RandomQ::RandomProgramPseudoWeight;
using RandomQ::RandomProgramStd;

namespace
{

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

using RandomProgramTest = LogFileTest;

TEST_F(RandomProgramTest, StdSequenceAndSmallRangeFromSeedZero)
{
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> expected;
        std::int32_t (*draw)(RandomProgramStd&);
    };
    const Case cases[] = {
        {"Next", {0, 21469, 9989, 22118, 3498, 16928}, [](RandomProgramStd& p) { return p.Next(); }},
        {"0..9", {0, 6, 3, 6, 1, 5}, [](RandomProgramStd& p) { return p.GetIntInRange(0, 9); }},
        {"5..3 gives b", {3, 3, 3, 3, 3, 3}, [](RandomProgramStd& p) { return p.GetIntInRange(5, 3); }},
        {"7..7", {7, 7, 7, 7, 7, 7}, [](RandomProgramStd& p) { return p.GetIntInRange(7, 7); }},
    };
    for (const Case& c : cases)
    {
        RandomProgramStd program;
        std::vector<std::int32_t> drawn;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            drawn.push_back(c.draw(program));
        EXPECT_EQ(drawn, c.expected) << c.what;
    }
    EXPECT_FALSE(Logged("RandomQ"));
}

// The state wraps as 32-bit two's complement: a negative state divides toward zero before the mask.
TEST_F(RandomProgramTest, StepWrapsAndTruncatesTowardZero)
{
    RandomProgramStd program;
    program.SetParameterByIndex(0, 1);
    // 1 x 1103515245 + 12345 = 1103527590; / 65536 = 16838; & 0x7FFF = 16838.
    EXPECT_EQ(program.Next(), 16838);
    EXPECT_EQ(program.GetParameter(0).value, 1103527590);
    // 1103527590 x 1103515245 + 12345 wraps to -1770082073 (0x967EB0E7); it divides to -27009 (toward
    // zero, one above the arithmetic shift's -27010), & 0x7FFF = 5759.
    EXPECT_EQ(program.Next(), 5759);
    EXPECT_EQ(program.GetParameter(0).value, -1770082073);
}

// Range products are taken in 64 bits: the widest ranges stay inside [a, b] and reach both halves.
TEST_F(RandomProgramTest, WideRangesStayInsideTheirBounds)
{
    struct Case
    {
        std::int32_t a;
        std::int32_t b;
    };
    for (const Case c : {Case{kIntMin, kIntMax}, Case{-2000000000, 2000000000}, Case{0, 100000000}})
    {
        RandomProgramStd program;
        bool low = false;
        bool high = false;
        const std::int64_t middle = (static_cast<std::int64_t>(c.a) + c.b) / 2;
        for (int i = 0; i < 200; ++i)
        {
            const std::int32_t r = program.GetIntInRange(c.a, c.b);
            ASSERT_GE(r, c.a);
            ASSERT_LE(r, c.b);
            (r < middle ? low : high) = true;
        }
        EXPECT_TRUE(low && high) << c.a << ".." << c.b;
    }
}

// The float width is b - a + 1: every unit value at or above (b - a) / (b - a + 1) gives b exactly.
TEST_F(RandomProgramTest, FloatRangeReturnsItsTopForTheAddedWidth)
{
    struct Case
    {
        float a;
        float b;
        double share; // of the draws that return b exactly
        double tolerance;
    };
    for (const Case c : {Case{0.5f, 1.0f, 2.0 / 3.0, 0.01}, Case{0.0f, 360.0f, 1.0 / 356.0, 0.001}})
    {
        RandomProgramStd program;
        constexpr int kDraws = 60000;
        int top = 0;
        for (int i = 0; i < kDraws; ++i)
        {
            const float r = program.GetFloatInRange(c.a, c.b);
            ASSERT_GE(r, c.a);
            ASSERT_LE(r, c.b);
            top += r == c.b ? 1 : 0;
        }
        EXPECT_NEAR(static_cast<double>(top) / kDraws, c.share, c.tolerance) << c.a << ".." << c.b;
    }
    RandomProgramStd unit;
    for (int i = 0; i < 1000; ++i)
    {
        const float u = unit.GetUnitFloat();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

// The chain field's bonus places: seed, multiplier 1, 0..100. The caps of 0..10 were made with the
// construction multiplier 0 and stay 0, so only 11..100 come out, each once per cycle of 90.
TEST_F(RandomProgramTest, CoralAsTheChainSetsItGivesEachAllowedValueOncePerCycle)
{
    RandomProgramCoral coral;
    coral.SetParameterByIndex(0, 123456);
    coral.SetParameterByIndex(1, 1);
    coral.SetParameterByIndex(2, 0);
    coral.SetParameterByIndex(3, 100);
    EXPECT_EQ(coral.GetCapsTotal(), 90);
    EXPECT_EQ(coral.GetParameterCount(), 105);
    EXPECT_EQ(coral.GetParameter(4 + 10).value, 0);
    EXPECT_EQ(coral.GetParameter(4 + 11).value, 1);
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        std::map<std::int32_t, int> seen;
        for (int i = 0; i < 90; ++i)
            ++seen[coral.Next()];
        EXPECT_EQ(seen.size(), 90u) << "cycle " << cycle;
        EXPECT_EQ(seen.begin()->first, 11) << "cycle " << cycle;
        EXPECT_EQ(seen.rbegin()->first, 100) << "cycle " << cycle;
    }
    EXPECT_FALSE(Logged("RandomQ"));
}

// With every cap 0 each draw starts a new cycle and nothing has room: a plain draw over the range, the
// same values Std gives for that range from the same seed.
TEST_F(RandomProgramTest, CoralWithAllCapsZeroDrawsLikeStd)
{
    RandomProgramCoral coral; // 0..10, caps 0
    RandomProgramStd std;
    coral.SetParameterByIndex(0, 99);
    std.SetParameterByIndex(0, 99);
    EXPECT_EQ(coral.GetCapsTotal(), 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(coral.Next(), std.GetIntInRange(0, 10)) << i;
}

// A range that ends below its start holds no values: no counts, no caps, and i_min comes out.
TEST_F(RandomProgramTest, CoralEmptyRangeGivesItsMinimum)
{
    struct Case
    {
        std::int32_t iMin;
        std::int32_t iMax;
    };
    for (const Case c : {Case{50, 10}, Case{11, 10}, Case{kIntMax, 0}})
    {
        RandomProgramCoral coral;
        coral.SetParameterByIndex(1, 2);
        coral.SetParameterByIndex(3, c.iMax);
        coral.SetParameterByIndex(2, c.iMin);
        EXPECT_EQ(coral.GetParameterCount(), 4) << c.iMin;
        EXPECT_EQ(coral.GetCapsTotal(), 0) << c.iMin;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(coral.Next(), c.iMin) << c.iMin;
    }
    EXPECT_FALSE(Logged("RandomQ"));
}

// A range changed by name keeps the old tables until the next set by index: draws read the guarded
// arrays' spares, with a logged error, and never leave the program.
TEST_F(RandomProgramTest, CoralRangeChangedByNameIsSurvivable)
{
    RandomProgramCoral coral;
    coral.SetParameterByIndex(1, 1);
    coral.SetParameter("i_min", 50);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(coral.Next(), 10); // i_max wins the clamp
    EXPECT_TRUE(Logged("RandomQ: Invalid index -40 requested in RandomVectorAdapter<int> of size 11"));
    coral.SetParameterByIndex(3, 60); // rebuilt: 50..60
    const int before = CountLogged("Invalid index");
    for (int i = 0; i < 22; ++i)
    {
        const std::int32_t r = coral.Next();
        EXPECT_GE(r, 50);
        EXPECT_LE(r, 60);
    }
    EXPECT_EQ(CountLogged("Invalid index"), before);
}

// Weights 1, 0, 3 on 2..4: total 4, r in 0..4; r = 0 gives 2, r = 1..4 give 4, and 3 never comes.
TEST_F(RandomProgramTest, PseudoWeightWalksDownFromTheTopValue)
{
    RandomProgramPseudoWeight weights;
    RandomProgramStd raw; // the same seed gives the same raw values
    weights.SetParameterByIndex(2, 2);
    weights.SetParameterByIndex(3, 4);
    weights.SetParameterByIndex(4, 1);
    weights.SetParameterByIndex(5, 0);
    weights.SetParameterByIndex(6, 3);
    ASSERT_EQ(weights.GetParameterCount(), 7);
    EXPECT_EQ(weights.GetTotalWeight(), 4);
    std::map<std::int32_t, int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const std::int32_t r = raw.Next() * 5 / 32767;
        const std::int32_t value = weights.Next();
        ASSERT_EQ(value, r == 0 ? 2 : 4) << "draw " << i << ", r " << r;
        ++seen[value];
    }
    EXPECT_EQ(seen.count(3), 0u);
    EXPECT_GT(seen[2], 0);
}

TEST_F(RandomProgramTest, PseudoWeightWithAllWeightsZeroGivesItsMinimum)
{
    RandomProgramPseudoWeight weights;
    weights.SetParameterByIndex(2, 5);
    weights.SetParameterByIndex(3, 9);
    for (std::int32_t index = 4; index < 9; ++index)
        weights.SetParameterByIndex(index, 0);
    EXPECT_EQ(weights.GetTotalWeight(), 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(weights.Next(), 5);
}

TEST_F(RandomProgramTest, PseudoWeightRangeBelowItsStartGivesItsMaximum)
{
    RandomProgramPseudoWeight weights;
    weights.SetParameterByIndex(3, 3);
    weights.SetParameterByIndex(2, 8);
    EXPECT_EQ(weights.GetParameterCount(), 4);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(weights.Next(), 3);
    EXPECT_FALSE(Logged("RandomQ"));
}

// Setters clamp to the record's own range. By index the tables are rebuilt; by name they are not.
TEST_F(RandomProgramTest, ParametersClampAndOnlyIndexSettersRebuild)
{
    struct Case
    {
        const char* what;
        const char* className;
        const char* name; // null: set by index
        std::int32_t index;
        std::int32_t value;
        std::int32_t stored;
        std::int32_t parameterCount; // afterwards
    };
    const Case cases[] = {
        {"default weight below its minimum", "RandomProgramPseudoWeight", nullptr, 1, 0, 1, 15},
        {"i_max by name, not rebuilt", "RandomProgramPseudoWeight", "i_max", 3, -3, 0, 15},
        {"i_max by index, rebuilt", "RandomProgramPseudoWeight", nullptr, 3, 2, 2, 7},
        {"weight above its maximum is impossible, below is 0", "RandomProgramPseudoWeight", nullptr, 4, -5, 0, 15},
        {"negative seed", "RandomProgramStd", nullptr, 0, -7, 0, 1},
        {"seed by name", "RandomProgramStd", "i_seed", 0, 42, 42, 1},
        {"coral multiplier below 1", "RandomProgramCoral", nullptr, 1, -4, 1, 15},
        {"coral cap keeps any value", "RandomProgramCoral", nullptr, 6, kIntMin, kIntMin, 15},
        {"coral i_max by name, not rebuilt", "RandomProgramCoral", "i_max", 3, 40, 40, 15},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<RandomProgramNull> program = CreateRandomProgramByClass(c.className);
        ASSERT_NE(program, nullptr) << c.what;
        if (c.name != nullptr)
            program->SetParameter(c.name, c.value);
        else
            program->SetParameterByIndex(c.index, c.value);
        EXPECT_EQ(program->GetParameter(c.index).value, c.stored) << c.what;
        EXPECT_EQ(program->GetParameterCount(), c.parameterCount) << c.what;
    }
    // Unknown names and bad indexes change nothing and say nothing.
    RandomProgramStd program;
    program.SetParameter("i_missing", 5);
    program.SetParameter("i_see", 5);
    program.SetParameterByIndex(1, 5);
    program.SetParameterByIndex(-1, 5);
    EXPECT_EQ(program.GetParameter(0).value, 0);
    EXPECT_EQ(program.GetParameterCount(), 1);
    EXPECT_FALSE(Logged("RandomQ"));
}

TEST_F(RandomProgramTest, ReadingABadParameterIndexLogsAndYieldsTheSpare)
{
    RandomProgramCoral coral;
    EXPECT_EQ(coral.GetParameter(99).value, 0);
    EXPECT_TRUE(Logged("RandomQ: Invalid index 99 requested in RandomVectorAdapter<RandomQ::Parameter> of size 15"));
    EXPECT_EQ(coral.GetParameter(-1).name, "");
    EXPECT_TRUE(Logged("RandomQ: Invalid index -1 requested in RandomVectorAdapter<RandomQ::Parameter> of size 15"));
}

TEST_F(RandomProgramTest, FactoryMakesTheFourClassesByExactName)
{
    struct Case
    {
        const char* name;
        bool made;
    };
    for (const Case c : {Case{"RandomProgramNull", true}, Case{"RandomProgramStd", true},
                         Case{"RandomProgramCoral", true}, Case{"RandomProgramPseudoWeight", true},
                         Case{"randomprogramstd", false}, Case{"RandomProgramStd ", false}, Case{"", false}})
    {
        const std::unique_ptr<RandomProgramNull> program = CreateRandomProgramByClass(c.name);
        EXPECT_EQ(program != nullptr, c.made) << '"' << c.name << '"';
        if (program)
        {
            EXPECT_EQ(program->id, -1);
        }
    }
    EXPECT_TRUE(Logged("RandomQ: Factory can't create requested object with ID randomprogramstd"));
    EXPECT_EQ(CountLogged("Factory can't create requested object"), 3);
    EXPECT_EQ(CreateRandomProgramByClass(nullptr), nullptr);
    EXPECT_EQ(CountLogged("Factory can't create requested object"), 3);
}

// Only Std implements the range draws; the others answer zeros there and draw with Next.
TEST_F(RandomProgramTest, RangeDrawsOfTheOtherClassesAreZero)
{
    for (const char* name : {"RandomProgramNull", "RandomProgramCoral", "RandomProgramPseudoWeight"})
    {
        const std::unique_ptr<RandomProgramNull> program = CreateRandomProgramByClass(name);
        EXPECT_EQ(program->GetIntInRange(10, 20), 0) << name;
        EXPECT_EQ(program->GetFloatInRange(0.5f, 1.0f), 0.0f) << name;
        EXPECT_EQ(program->GetUnitFloat(), 0.0f) << name;
    }
    EXPECT_EQ(RandomProgramNull().Next(), 0);
}

} // namespace
