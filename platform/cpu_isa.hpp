#pragma once
// The instruction sets the pixel kernels may use. Every kernel with a copy in wider registers (AVX, AVX2,
// AVX-512, built with target attributes, so the program itself needs none of them) asks this one place whether
// that copy may run, instead of asking the processor itself: the answer is the processor's best, capped by the
// environment variable PEBBLY_ISA, so a developer or CI on a wide machine can run the paths narrower machines
// take. Every copy draws the same pixels; the cap changes the speed, never a picture or a demo.
//
// PEBBLY_ISA: "avx512", "avx2", "avx" or "portable" (the code every build of the program runs: SSE2 on x86-64,
// whose plain C++ rows are compiled only where SSE2 is missing, so no cap reaches them there), in any case.
// Unset or empty: the processor's best. A cap above the processor gives the processor's best. An unknown name
// gives the portable set, the one every processor runs, with one warning on the standard error naming it: a
// cap meant but misspelt never runs wider than the one meant. Plain types only.

#include <optional>

namespace Platform
{

// Ordered: each level runs every copy the levels below it run.
enum class Isa
{
    Portable, // the build's own target: SSE2 on x86-64
    Avx,      // AVX's three-operand encodings of the 128-bit instructions
    Avx2,     // 256-bit integer registers
    Avx512,   // 512-bit registers with their byte and word operations (AVX-512 F and BW)
};

// The widest level the kernels use: the processor's best capped by PEBBLY_ISA. Read once, on the first call
// from any thread (initialisers of other translation units may be the first); the same answer after.
[[nodiscard]] Isa KernelIsa();
// Whether the kernels' copies for `isa` may run.
[[nodiscard]] inline bool KernelIsaAllows(Isa isa)
{
    return KernelIsa() >= isa;
}

// The widest level this processor and its operating system support, uncapped.
[[nodiscard]] Isa ProcessorIsa();

// The level `name` names ("avx512", "avx2", "avx", "portable", in any case; nothing around it), or nothing.
[[nodiscard]] std::optional<Isa> IsaFromName(const char* name);
// The name IsaFromName reads back for `isa`.
[[nodiscard]] const char* IsaName(Isa isa);

// The level the kernels use on a processor whose best is `processor` with PEBBLY_ISA at `cap` (null: unset).
// `unknownCap` tells a cap that names no level, which then gives the portable level.
struct IsaChoice
{
    Isa isa = Isa::Portable;
    bool unknownCap = false;
};
[[nodiscard]] IsaChoice ChooseIsa(Isa processor, const char* cap);

} // namespace Platform
