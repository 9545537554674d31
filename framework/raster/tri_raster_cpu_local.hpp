#pragma once
// The switches that pick which copy of a row worker runs: the plain C++ and SSE2 code every x86-64 processor
// has, or its copies for AVX, AVX2 and AVX-512 (built with target attributes, so the program needs none of them),
// each set at start-up where the kernels' instruction set (Platform::KernelIsa: the processor's best, capped by
// PEBBLY_ISA) reaches it. Every copy draws the same pixels; the tests clear the switches to hold the narrower
// code to the pixels of the wider one on any processor.

#include "platform/cpu_isa.hpp"

#if defined(__SSE2__)
namespace TriRasterDetail
{

// Whether the filtered quads (TexturedPixel::FilteredQuads) run in their copy built for AVX's three-operand
// encodings of the same 128-bit instructions, which spares the register copies that the two-operand forms
// need; both copies compute the same pixels. Tests clear it to reach the plain copy on any processor.
inline bool gFilteredQuadsAvx = Platform::KernelIsaAllows(Platform::Isa::Avx);

// Whether the eight-pixel rounds in AVX2's 256-bit registers run: the point-sampled opaque spans
// (TexturedPixel::OpaqueRowAvx2, which need AVX2's lane permutation), the point-sampled rounds over one texel row
// (RowQuadsAvx2, before the four-pixel RowQuads take the rest) and the filtered quads (FilteredOctets). Each
// draws the same pixels as the narrower code; tests clear the flags to reach that on any processor.
inline bool gOpaqueRowsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
// Whether the plain point-sampled members draw eight texels a round (their triangles through FillOpaqueAvx2,
// their spans through TexturedPixel::SpanAvx2).
inline bool gOpaqueSpansAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);

// Whether those spans, where gOpaqueSpansAvx2 is set, draw sixteen texels a round in AVX-512's registers
// instead (FillOpaqueAvx512); the same pixels. Tests clear it to reach the AVX2 rounds.
inline bool gOpaqueSpansAvx512 = Platform::KernelIsaAllows(Platform::Isa::Avx512);
inline bool gRowQuadsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
inline bool gFilteredQuadsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);

} // namespace TriRasterDetail
#endif
