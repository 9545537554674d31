// The kernels' instruction set: the processor's best under the PEBBLY_ISA cap, over every pair of processor and
// cap, the names it reads, and the choice this process made.

#include "platform/cpu_isa.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

using Platform::Isa;

TEST(CpuIsa, CapLowersNeverRaisesAndUnknownNamesLeaveTheBest)
{
    struct Case
    {
        Isa processor;
        const char* cap;
        Isa want;
        bool unknown;
    };
    const Case cases[] = {
        {Isa::Avx512, nullptr, Isa::Avx512, false},
        {Isa::Avx512, "", Isa::Avx512, false},
        {Isa::Avx512, "avx512", Isa::Avx512, false},
        {Isa::Avx512, "avx2", Isa::Avx2, false},
        {Isa::Avx512, "avx", Isa::Avx, false},
        {Isa::Avx512, "portable", Isa::Portable, false},
        {Isa::Avx2, "avx512", Isa::Avx2, false},
        {Isa::Avx2, "portable", Isa::Portable, false},
        {Isa::Avx, "avx2", Isa::Avx, false},
        {Isa::Portable, "avx512", Isa::Portable, false},
        // Names are exact: a misspelt or upper-case cap is unknown, not a guess.
        {Isa::Avx512, "AVX2", Isa::Avx512, true},
        {Isa::Avx2, "sse", Isa::Avx2, true},
        {Isa::Avx2, "avx2 ", Isa::Avx2, true},
        {Isa::Portable, "fast", Isa::Portable, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(Platform::IsaName(c.processor)) + " capped at " + (c.cap ? c.cap : "(unset)"));
        const Platform::IsaChoice choice = Platform::ChooseIsa(c.processor, c.cap);
        EXPECT_EQ(choice.isa, c.want);
        EXPECT_EQ(choice.unknownCap, c.unknown);
    }
}

TEST(CpuIsa, NamesReadBack)
{
    for (const Isa isa : {Isa::Portable, Isa::Avx, Isa::Avx2, Isa::Avx512})
        EXPECT_EQ(Platform::IsaFromName(Platform::IsaName(isa)), isa) << Platform::IsaName(isa);
    EXPECT_FALSE(Platform::IsaFromName(nullptr).has_value());
}

// This process's choice is the one its environment asks for, and every later call gives it again.
TEST(CpuIsa, ProcessTakesItsEnvironmentsCap)
{
    const Isa chosen = Platform::KernelIsa();
    EXPECT_EQ(chosen, Platform::ChooseIsa(Platform::ProcessorIsa(), std::getenv("PEBBLY_ISA")).isa);
    EXPECT_EQ(Platform::KernelIsa(), chosen);
    EXPECT_TRUE(Platform::KernelIsaAllows(Isa::Portable));
    EXPECT_EQ(Platform::KernelIsaAllows(Isa::Avx512), chosen == Isa::Avx512);
}

} // namespace
