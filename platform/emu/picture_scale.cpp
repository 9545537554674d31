// Bilinear scaling of 32-bit pictures, two passes: each source row is scaled across once into a row of
// 64-bit words (a pixel's four channels spread to 16 bits each, byte i in lane i, so one multiply weighs all
// four), and each destination row is the weighted sum of the two scaled rows around it. SSE2 (every x86-64)
// takes two or four pixels a step; elsewhere the same sums are made in 64-bit words. Only the rectangle a
// change reaches is scaled, so a frame that changed in a corner costs that corner.

#include "platform/picture_scale.hpp"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform
{
namespace
{

constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;

std::uint64_t Spread(std::uint32_t p)
{
    const std::uint64_t v = p;
    return (v & 0xFFu) | ((v & 0xFF00u) << 8) | ((v & 0xFF0000u) << 16) | ((v & 0xFF000000u) << 24);
}

std::uint32_t Gather(std::uint64_t e)
{
    return static_cast<std::uint32_t>((e & 0xFFu) | ((e >> 8) & 0xFF00u) | ((e >> 16) & 0xFF0000u) |
                                      ((e >> 24) & 0xFF000000u));
}

constexpr std::uint64_t kHalves = 0x0080008000800080ull;

// a and b weighed 256 - w and w (w 0-255), rounded; every lane stays below 2^16.
std::uint64_t Blend(std::uint64_t a, std::uint64_t b, std::uint64_t w)
{
    return ((a * (256 - w) + b * w + kHalves) >> 8) & kLanes;
}

// Where destination sample d of `to` falls among `from` source samples, centres lined up: the source
// sample at or left of it and the weight of the next one in 1/256.
void MapAxis(int from, int to, std::vector<int>& index, std::vector<std::uint16_t>& weight)
{
    index.resize(static_cast<std::size_t>(to));
    weight.resize(static_cast<std::size_t>(to));
    for (int d = 0; d < to; ++d)
    {
        // (d + 1/2) * from / to - 1/2 in 1/256, rounded.
        std::int64_t at =
            ((2 * static_cast<std::int64_t>(d) + 1) * from * 256 + to) / (2 * static_cast<std::int64_t>(to)) - 128;
        at = std::max<std::int64_t>(at, 0);
        int left = static_cast<int>(at >> 8);
        int w = static_cast<int>(at & 255);
        if (left >= from - 1)
        {
            left = from - 1;
            w = 0;
        }
        index[static_cast<std::size_t>(d)] = left;
        weight[static_cast<std::size_t>(d)] = static_cast<std::uint16_t>(w);
    }
}

} // namespace

void PictureScaler::Reset()
{
    mWidth = mHeight = mDestWidth = mDestHeight = 0;
    mLast.clear();
    mScaledRow[0] = mScaledRow[1] = -1;
}

void PictureScaler::PrepareRow(const std::uint8_t* source, std::size_t pitch, int row, int left, int right,
                               std::uint64_t* out)
{
    const std::uint8_t* in = source + static_cast<std::size_t>(row) * pitch;
    const auto pixel = [&](int c)
    {
        std::uint32_t p;
        std::memcpy(&p, in + static_cast<std::size_t>(c) * 4, 4);
        return Spread(p);
    };
    const int* column = mColumn.data();
    const std::uint16_t* weight = mColumnWeight.data();
    int x = left;
#if defined(__SSE2__)
    // Two destination columns a step, each reading its source pixel and the one right of it as one 8-byte
    // load straight from the row; the columns whose pair would end past the row are left to the plain loop.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const int pairs = std::min(right, mPairEnd);
    for (; x + 2 <= pairs; x += 2)
    {
        const auto pair = [&](int c)
        {
            return _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(c) * 4)), zero);
        };
        const __m128i p0 = pair(column[x]);
        const __m128i p1 = pair(column[x + 1]);
        const __m128i lefts = _mm_unpacklo_epi64(p0, p1);
        const __m128i rights = _mm_unpackhi_epi64(p0, p1);
        const __m128i wl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mColumnInverse.data() + x));
        const __m128i wr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mColumnWeights.data() + x));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(lefts, wl), half), _mm_mullo_epi16(rights, wr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_srli_epi16(sum, 8));
    }
#endif
    for (; x < right; ++x)
    {
        const int c = column[x];
        // The last source pixel's right neighbour is itself (its weight is 0 there anyway).
        out[x] = Blend(pixel(c), pixel(std::min(c + 1, mWidth - 1)), weight[x]);
    }
}

PictureScaler::Rows PictureScaler::Scale(const std::uint8_t* source, int width, int height, std::size_t pitch,
                                         std::uint8_t* dest, int destWidth, int destHeight, std::size_t destPitch,
                                         bool whole)
{
    if (source == nullptr || dest == nullptr || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0)
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (width != mWidth || height != mHeight || destWidth != mDestWidth || destHeight != mDestHeight)
    {
        mWidth = width;
        mHeight = height;
        mDestWidth = destWidth;
        mDestHeight = destHeight;
        MapAxis(width, destWidth, mColumn, mColumnWeight);
        MapAxis(height, destHeight, mRow, mRowWeight);
        mColumnWeights.resize(mColumnWeight.size());
        mColumnInverse.resize(mColumnWeight.size());
        for (std::size_t x = 0; x < mColumnWeight.size(); ++x)
        {
            mColumnWeights[x] = mColumnWeight[x] * 0x0001000100010001ull;
            mColumnInverse[x] = (256u - mColumnWeight[x]) * 0x0001000100010001ull;
        }
        mPairEnd = 0;
        while (mPairEnd < destWidth && mColumn[static_cast<std::size_t>(mPairEnd)] + 1 < width)
            ++mPairEnd;
        mLast.assign(rowBytes * static_cast<std::size_t>(height), 0);
        for (auto& scaled : mScaled)
            scaled.assign(static_cast<std::size_t>(destWidth), 0);
        whole = true;
    }
    mScaledRow[0] = mScaledRow[1] = -1; // the source rows are this call's

    // The source rows that changed since the last picture and the columns [first, end) the changes span in
    // all of them; the changed pixels are kept for the next call.
    std::vector<bool> changed(static_cast<std::size_t>(height), whole);
    int first = whole ? 0 : width;
    int end = whole ? width : 0;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * pitch;
        std::uint8_t* last = mLast.data() + static_cast<std::size_t>(y) * rowBytes;
        if (whole)
        {
            std::memcpy(last, in, rowBytes);
            continue;
        }
        if (std::memcmp(in, last, rowBytes) == 0)
            continue;
        int from = 0;
        while (std::memcmp(in + static_cast<std::size_t>(from) * 4, last + static_cast<std::size_t>(from) * 4, 4) == 0)
            ++from;
        int to = width;
        while (std::memcmp(in + static_cast<std::size_t>(to - 1) * 4, last + static_cast<std::size_t>(to - 1) * 4, 4) ==
               0)
            --to;
        std::memcpy(last + static_cast<std::size_t>(from) * 4, in + static_cast<std::size_t>(from) * 4,
                    static_cast<std::size_t>(to - from) * 4);
        changed[static_cast<std::size_t>(y)] = true;
        first = std::min(first, from);
        end = std::max(end, to);
    }
    if (end <= first)
        return {};

    // The rectangle of destination pixels that read a changed source pixel: rows reaching a changed row,
    // columns reaching a changed column (the one right of a destination column's own counts where weighed).
    Rows rows{destHeight, 0, destWidth, 0};
    for (int y = 0; y < destHeight; ++y)
    {
        const int upper = mRow[static_cast<std::size_t>(y)];
        const int lower = std::min(upper + 1, height - 1);
        if (changed[static_cast<std::size_t>(upper)] ||
            (mRowWeight[static_cast<std::size_t>(y)] != 0 && changed[static_cast<std::size_t>(lower)]))
        {
            rows.top = std::min(rows.top, y);
            rows.bottom = y + 1;
        }
    }
    for (int x = 0; x < destWidth; ++x)
    {
        const int left = mColumn[static_cast<std::size_t>(x)];
        const int right = mColumnWeight[static_cast<std::size_t>(x)] != 0 ? left + 1 : left;
        if (right >= first && left < end)
        {
            rows.left = std::min(rows.left, x);
            rows.right = x + 1;
        }
    }

    // Each source row is scaled across once while the destination rows walk down over it.
    const auto scaledRow = [&](int row, int keep) -> const std::uint64_t*
    {
        for (int slot = 0; slot < 2; ++slot)
            if (mScaledRow[slot] == row)
                return mScaled[slot].data();
        const int slot = mScaledRow[0] == keep ? 1 : 0;
        PrepareRow(source, pitch, row, rows.left, rows.right, mScaled[slot].data());
        mScaledRow[slot] = row;
        return mScaled[slot].data();
    };
    for (int y = rows.top; y < rows.bottom; ++y)
    {
        const int upper = mRow[static_cast<std::size_t>(y)];
        const std::uint64_t w = mRowWeight[static_cast<std::size_t>(y)];
        const std::uint64_t* a = scaledRow(upper, -1);
        auto* out = dest + static_cast<std::size_t>(y) * destPitch;
        int x = rows.left;
        if (w == 0)
        {
#if defined(__SSE2__)
            for (; x + 4 <= rows.right; x += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 4),
                                 _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x + 2))));
#endif
            for (; x < rows.right; ++x)
            {
                const std::uint32_t p = Gather(a[x]);
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &p, 4);
            }
            continue;
        }
        const std::uint64_t* b = scaledRow(std::min(upper + 1, height - 1), upper);
#if defined(__SSE2__)
        const __m128i half = _mm_set1_epi16(128);
        const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
        const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
        const auto mix = [&](int at)
        {
            const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, wa), half), _mm_mullo_epi16(pb, wb)),
                                  8);
        };
        for (; x + 4 <= rows.right; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 4),
                             _mm_packus_epi16(mix(x), mix(x + 2)));
#endif
        for (; x < rows.right; ++x)
        {
            const std::uint32_t p = Gather(Blend(a[x], b[x], w));
            std::memcpy(out + static_cast<std::size_t>(x) * 4, &p, 4);
        }
    }
    return rows;
}

} // namespace Platform
