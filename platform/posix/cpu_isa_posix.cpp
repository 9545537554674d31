// The kernels' instruction set: the processor's features read once, capped by PEBBLY_ISA. This runs inside the
// static initialisers of the kernels' switches, before main and before any log exists, so an unknown cap is
// told on the standard error, with the set that runs instead.

#include "platform/cpu_isa.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace Platform
{
namespace
{

struct IsaNameEntry
{
    const char* name;
    Isa isa;
};

constexpr IsaNameEntry kIsaNames[] = {
    {"portable", Isa::Portable},
    {"avx", Isa::Avx},
    {"avx2", Isa::Avx2},
    {"avx512", Isa::Avx512},
};

Isa ReadKernelIsa()
{
    const char* cap = std::getenv("PEBBLY_ISA");
    const IsaChoice choice = ChooseIsa(ProcessorIsa(), cap);
    if (choice.unknownCap)
        std::fprintf(stderr,
                     "PEBBLY_ISA=%s names no instruction set (avx512, avx2, avx, portable): the kernels run the "
                     "portable set\n",
                     cap);
    return choice.isa;
}

} // namespace

Isa KernelIsa()
{
    static const Isa isa = ReadKernelIsa();
    return isa;
}

Isa ProcessorIsa()
{
#if defined(__x86_64__) || defined(__i386__)
    // The feature tests also check that the operating system saves the wider registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
        __builtin_cpu_supports("avx512bw") != 0)
        return Isa::Avx512;
    if (__builtin_cpu_supports("avx2") != 0)
        return Isa::Avx2;
    if (__builtin_cpu_supports("avx") != 0)
        return Isa::Avx;
#endif
    return Isa::Portable;
}

std::optional<Isa> IsaFromName(const char* name)
{
    if (name == nullptr)
        return std::nullopt;
    for (const IsaNameEntry& entry : kIsaNames)
    {
        // Case-blind: "AVX2" is as plain a wish as "avx2".
        std::size_t i = 0;
        while (entry.name[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(name[i])) == static_cast<unsigned char>(entry.name[i]))
            ++i;
        if (entry.name[i] == '\0' && name[i] == '\0')
            return entry.isa;
    }
    return std::nullopt;
}

const char* IsaName(Isa isa)
{
    for (const IsaNameEntry& entry : kIsaNames)
        if (entry.isa == isa)
            return entry.name;
    return "portable";
}

IsaChoice ChooseIsa(Isa processor, const char* cap)
{
    if (cap == nullptr || *cap == '\0')
        return {processor, false};
    const std::optional<Isa> named = IsaFromName(cap);
    // A cap was asked for but can't be read: the narrowest set runs everywhere and draws the same pixels, where
    // the processor's best would quietly lift whatever cap was meant.
    if (!named)
        return {Isa::Portable, true};
    return {*named < processor ? *named : processor, false};
}

} // namespace Platform
