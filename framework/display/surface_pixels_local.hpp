#pragma once
// The kernels' one-pixel formulas: the over of a NativeAlpha word, the tinted blends and the saturating adds,
// in the spread form of the standard 16-bit layouts, at standard 32 bits and through any layout's masks. They
// are the reference the row loops (surface_rows_local.hpp) are held to, bit for bit.

#include "framework/display/surface_kernels.hpp"
#include "framework/display/surface_kernels_local.hpp"
#include "framework/graphics/image.hpp"

#include <cstdint>

namespace Kest::SurfaceDetail
{

// Over of a NativeAlpha word: the destination scaled by 256 - A added to the premultiplied colour.
inline std::uint32_t OverSpread(std::uint32_t d, std::uint32_t n, std::uint32_t spreadMask)
{
    const std::uint32_t w = (256 - (n >> 24)) >> 3;
    return (n + Fold(((Spread(d, spreadMask) * w) >> 5) & spreadMask)) & 0xFFFFu;
}

inline std::uint32_t Over32(std::uint32_t d, std::uint32_t n)
{
    const std::uint32_t k = 256 - (n >> 24);
    return n + ((((d & 0xFF00FFu) * k) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * k) >> 8) & 0xFF00u);
}

// The over row of other layouts: n plus each destination channel scaled by 256 - A.
inline std::uint32_t OverMasks(std::uint32_t d, std::uint32_t n, const std::uint32_t* m)
{
    const std::uint32_t k = 256 - (n >> 24);
    std::uint32_t out = n;
    for (int c = 0; c < 3; ++c)
        out += (((d & m[c]) * k) >> 8) & m[c];
    return out;
}

// Per-draw constants of the tinted blits.
struct Tint
{
    int a = 255;
    std::uint32_t t[3] = {255, 255, 255}; // a x component / 255
    bool grey = false;
    std::uint32_t greyFactor = 0; // tr >> 3
};

Tint MakeTint(const Color& c);

inline std::uint32_t TintedSpread(std::uint32_t d, std::uint32_t n, const Tint& tint, std::uint32_t spreadMask)
{
    const std::uint32_t alpha = n >> 24;
    const std::uint32_t sn = Spread(n, spreadMask) * tint.greyFactor;
    if (alpha == 255 && tint.a == 255)
        return Fold((sn >> 5) & spreadMask);
    const std::uint32_t keep = (256 - alpha * static_cast<std::uint32_t>(tint.a) / 255) >> 3;
    return Fold(((sn + Spread(d, spreadMask) * keep) >> 5) & spreadMask);
}

// The tinted row for "other pixels": the destination scaled by 256 - A x a / 255 (the nearest stretch uses
// it for every pixel).
inline std::uint32_t TintedOtherMasks(std::uint32_t d, std::uint32_t n, const Tint& tint, const std::uint32_t* m)
{
    const std::uint32_t keep = 256 - (n >> 24) * static_cast<std::uint32_t>(tint.a) / 255;
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out += (((n & m[c]) * tint.t[c] + (d & m[c]) * keep) >> 8) & m[c];
    return out;
}

inline std::uint32_t TintedMasks(std::uint32_t d, std::uint32_t n, const Tint& tint, const std::uint32_t* m)
{
    if ((n >> 24) == 255 && tint.a == 255)
    {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out += (((n & m[c]) * tint.t[c]) >> 8) & m[c];
        return out;
    }
    return TintedOtherMasks(d, n, tint, m);
}

// Saturating add through the display's tables.
struct AddTables
{
    const int* table[3];
    std::uint32_t mask[3];
    int shift[3];
};

// False when a table cannot take the largest index the kernel forms: the sum of two channel fields.
bool MakeAddTables(const SurfaceTarget& t, AddTables& out);

inline std::uint32_t AddWhite(std::uint32_t d, std::uint32_t n, const AddTables& a)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= static_cast<std::uint32_t>(a.table[c][((d & a.mask[c]) + (n & a.mask[c])) >> a.shift[c]]) << a.shift[c];
    return out;
}

inline std::uint32_t AddTinted(std::uint32_t d, std::uint32_t n, const AddTables& a, const Tint& tint)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
    {
        const std::uint32_t index =
            ((d & a.mask[c]) >> a.shift[c]) + (tint.t[c] * ((n & a.mask[c]) >> a.shift[c])) / 256;
        out |= static_cast<std::uint32_t>(a.table[c][index]) << a.shift[c];
    }
    return out;
}

} // namespace Kest::SurfaceDetail
