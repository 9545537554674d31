// The kernels' instruction set: the processor's features read once, capped by PEBBLY_ISA. This runs inside the
// static initialisers of the kernels' switches, before main and before any log exists, so an unknown cap is
// told on the standard error.

#include "platform/cpu_isa.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
                     "PEBBLY_ISA=%s names no instruction set (avx512, avx2, avx, portable): the kernels use this "
                     "processor's best, %s\n",
                     cap, IsaName(choice.isa));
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
        if (std::strcmp(entry.name, name) == 0)
            return entry.isa;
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
    if (!named)
        return {processor, true};
    return {*named < processor ? *named : processor, false};
}

} // namespace Platform
