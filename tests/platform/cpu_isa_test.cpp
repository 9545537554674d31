// The kernels' instruction set: the processor's best under the PEBBLY_ISA cap, over every pair of processor and
// cap, the names it reads, the choice this process made, and what a process with an unknown cap says.

#include "platform/cpu_isa.hpp"
#include "tests/support/test_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

using Platform::Isa;

TEST(CpuIsa, CapLowersNeverRaisesAndUnknownNamesRunThePortableSet)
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
        // Names are read in any case.
        {Isa::Avx512, "AVX2", Isa::Avx2, false},
        {Isa::Avx512, "Avx", Isa::Avx, false},
        {Isa::Avx2, "AVX512", Isa::Avx2, false},
        {Isa::Avx512, "PORTABLE", Isa::Portable, false},
        // A misspelt cap is unknown, not a guess, and never runs wider than a cap: the portable set runs.
        {Isa::Avx512, "avx-2", Isa::Portable, true},
        {Isa::Avx2, "sse", Isa::Portable, true},
        {Isa::Avx2, "avx2 ", Isa::Portable, true},
        {Isa::Avx512, "avx5", Isa::Portable, true},
        {Isa::Avx512, "avx5120", Isa::Portable, true},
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
    EXPECT_FALSE(Platform::IsaFromName("").has_value());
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

constexpr const char* kProbeVariable = "PW_CPU_ISA_PROBE";

// A program started with PEBBLY_ISA set says an unknown cap once, on the standard error before any log exists,
// with the set that runs; a name in capitals is no unknown cap and is taken as it is meant.
TEST(CpuIsa, AnUnknownCapIsSaidOnceWithTheSetThatRuns)
{
    if (std::getenv(kProbeVariable) != nullptr)
    {
        // Every kernel asks again; the answer and the warning stay one.
        for (int i = 0; i < 3; ++i)
            (void)Platform::KernelIsa();
        std::printf("chosen: %s\n", Platform::IsaName(Platform::KernelIsa()));
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const Isa best = Platform::ProcessorIsa();
    const Isa avx2 = best < Isa::Avx2 ? best : Isa::Avx2;
    const struct
    {
        const char* cap;
        std::string chosen;
        bool warned;
    } cases[] = {
        {"AVX-2", "portable", true},
        {"fastest", "portable", true},
        {"AVX2", Platform::IsaName(avx2), false},
        {"Portable", "portable", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cap);
        const std::string out = TestSupport::TestDir() + "/probe.out";
        const std::string err = TestSupport::TestDir() + "/probe.err";
        const std::string command = std::string("PEBBLY_ISA='") + c.cap + "' " + kProbeVariable + "=1 '" + self +
                                    "' --gtest_filter=CpuIsa.AnUnknownCapIsSaidOnceWithTheSetThatRuns >'" + out +
                                    "' 2>'" + err + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << TestSupport::ReadFile(err);
        EXPECT_NE(TestSupport::ReadFile(out).find("chosen: " + c.chosen + "\n"), std::string::npos)
            << TestSupport::ReadFile(out);
        const std::string said = TestSupport::ReadFile(err);
        const std::string warning = std::string("PEBBLY_ISA=") + c.cap +
                                    " names no instruction set (avx512, avx2, avx, portable): the kernels run the "
                                    "portable set\n";
        const std::size_t at = said.find(warning);
        EXPECT_EQ(at != std::string::npos, c.warned) << said;
        if (at != std::string::npos)
        {
            EXPECT_EQ(said.find("PEBBLY_ISA", at + 1), std::string::npos) << "said once: " << said;
        }
    }
}

} // namespace
