// Bilinear scaling of 32-bit pictures, two passes: each source row is scaled across once into a row of
// 64-bit words (a pixel's four channels spread to 16 bits each, byte i in lane i, so one multiply weighs all
// four), and each destination row is the weighted sum of the two scaled rows around it. SSE2 (every x86-64)
// takes two or four pixels a step, AVX2 (where the kernels' instruction set reaches it) four or eight; elsewhere
// the same sums are made in 64-bit words. Every copy rounds the same sums the same way, so all write the same
// pixels. Only the rectangle a change reaches is scaled, so a frame that changed in a corner costs that corner; where
// the caller names each row's changed columns, each destination row is scaled over only the columns its own two source
// rows' changes reach, so a round blob of change does not cost the rectangle around it.

#include "platform/picture_scale.hpp"

#include "platform/cpu_isa.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Platform
{
namespace
{

bool PictureScalerAvx2Available()
{
#if defined(__SSE2__)
    return KernelIsaAllows(Isa::Avx2);
#else
    return false;
#endif
}

// Destination runs from this many pixels on are written with streaming stores.
constexpr int kStreamFrom = 128;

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

// Asks for the cache lines of [from, from + bytes) ahead of their use. Each row of the game's picture is a
// page of its own, and the processor's own prefetching stops at a page's end, so every row would start with
// a wait for memory.
void FetchAhead(const std::uint8_t* from, std::size_t bytes)
{
#if defined(__SSE2__)
    for (std::size_t at = 0; at < bytes; at += 64)
        _mm_prefetch(reinterpret_cast<const char*>(from + at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(from + bytes - 1), _MM_HINT_T0);
#else
    (void)from;
    (void)bytes;
#endif
}

// Copies a whole row into the kept picture. The next frame compares with it, long after the several megabytes
// of a whole picture have left the nearer caches: streamed past them, the row is not fetched only to be
// overwritten.
void KeepRow(std::uint8_t* last, const std::uint8_t* in, std::size_t bytes)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    if ((reinterpret_cast<std::uintptr_t>(last) & 15) == 0)
    {
        for (; at + 64 <= bytes; at += 64)
            for (std::size_t part = at; part < at + 64; part += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(last + part),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + part)));
    }
#endif
    std::memcpy(last + at, in + at, bytes - at);
}

bool SamePixel(const std::uint8_t* a, const std::uint8_t* b, int x)
{
    return std::memcmp(a + static_cast<std::size_t>(x) * 4, b + static_cast<std::size_t>(x) * 4, 4) == 0;
}

#if defined(__SSE2__)
// Which of the eight pixels at a and b are equal, one bit each, pixel 0 lowest.
int EqualPixels(const std::uint8_t* a, const std::uint8_t* b)
{
    const auto equal = [&](int at)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y)));
    };
    return equal(0) | (equal(16) << 4);
}
#endif

// The first of `count` pixels where the rows differ; count when none does. Wide compares: the rows of a frame
// that change often do so well inside.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int count)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= count; x += 8)
    {
        const int equal = EqualPixels(a + static_cast<std::size_t>(x) * 4, b + static_cast<std::size_t>(x) * 4);
        if (equal != 0xFF)
            return x + __builtin_ctz(static_cast<unsigned>(~equal));
    }
#endif
    while (x < count && SamePixel(a, b, x))
        ++x;
    return x;
}

// One past the last of `count` pixels where the rows differ, searched from the end down to `stop` (a pixel
// known to differ, so the search ends there).
int LastDifference(const std::uint8_t* a, const std::uint8_t* b, int count, int stop)
{
    int x = count;
#if defined(__SSE2__)
    for (; x - 8 >= stop; x -= 8)
    {
        const int equal = EqualPixels(a + static_cast<std::size_t>(x - 8) * 4, b + static_cast<std::size_t>(x - 8) * 4);
        if (equal != 0xFF)
            return x - 8 + 32 - __builtin_clz(static_cast<unsigned>(~equal & 0xFF));
    }
#endif
    while (x > stop + 1 && SamePixel(a, b, x - 1))
        --x;
    return x;
}

#if defined(__SSE2__)
// Which of the sixteen pixels at a and b are equal, one bit each, pixel 0 lowest.
__attribute__((target("avx2"))) inline unsigned EqualPixelsAvx2(const std::uint8_t* a, const std::uint8_t* b)
{
    const auto equal = [&](int at) __attribute__((target("avx2")))
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(x, y))));
    };
    return equal(0) | (equal(32) << 8);
}

// Whether the sixteen pixels at a and b are all equal: the rows' bits xored, with no mask to gather.
__attribute__((target("avx2"))) inline bool SamePixelsAvx2(const std::uint8_t* a, const std::uint8_t* b)
{
    const auto differ = [&](int at) __attribute__((target("avx2")))
    {
        return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)));
    };
    const __m256i any = _mm256_or_si256(differ(0), differ(32));
    return _mm256_testz_si256(any, any) != 0;
}

// FirstDifference sixteen pixels a step: one pass over a row that did not change reads it no slower than the
// library's comparison, and a row that did is not read twice up to its first change. The pixels are only told
// apart in the step that differs.
__attribute__((target("avx2"))) int FirstDifferenceAvx2(const std::uint8_t* a, const std::uint8_t* b, int count)
{
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const std::size_t at = static_cast<std::size_t>(x) * 4;
        if (!SamePixelsAvx2(a + at, b + at))
            return x + __builtin_ctz(~EqualPixelsAvx2(a + at, b + at));
    }
    return x + FirstDifference(a + static_cast<std::size_t>(x) * 4, b + static_cast<std::size_t>(x) * 4, count - x);
}

// LastDifference sixteen pixels a step.
__attribute__((target("avx2"))) int LastDifferenceAvx2(const std::uint8_t* a, const std::uint8_t* b, int count,
                                                       int stop)
{
    int x = count;
    for (; x - 16 >= stop; x -= 16)
    {
        const std::size_t at = static_cast<std::size_t>(x - 16) * 4;
        if (!SamePixelsAvx2(a + at, b + at))
            return x - 16 + 32 - __builtin_clz(~EqualPixelsAvx2(a + at, b + at) & 0xFFFF);
    }
    return LastDifference(a, b, x, stop);
}

// The horizontal pass's AVX2 copy, eight destination columns a step from x (a multiple of eight) up to end (one
// too), into scaled rows of bytes: each channel as its value less 128, a signed byte. A group of eight columns
// takes the 16 bytes at the left source pixel of each of its four pairs of columns (pairs 0 and 2 into one
// register, 1 and 3 into another), one byte shuffle a register sets each channel's left and right source bytes
// side by side, and one multiply-add weighs them: the weights 256 - w and w, both below 256 where w is not 0
// (a column of weight 0 takes its left byte twice, weighed 128 and 128), times the bytes less 128. The sum,
// a(256 - w) + bw - 32768, fits 16 signed bits, and (sum + 128) >> 8, arithmetic, is the rounded channel less
// 128, as the 64-bit words' sums round it. The group's tables (GroupTables) hold its shuffles and weights.
__attribute__((target("avx2"))) int ScaleAcrossBytesAvx2(const std::uint8_t* in, const int* column,
                                                         const std::uint8_t* tables, int x, int end, std::uint8_t* out)
{
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i half = _mm256_set1_epi16(128);
    const auto source = [&](int first, int second) __attribute__((target("avx2")))
    {
        const __m128i low =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(column[first]) * 4));
        const __m128i high =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(column[second]) * 4));
        return _mm256_xor_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), flip);
    };
    for (; x + 8 <= end; x += 8)
    {
        const auto* group = reinterpret_cast<const __m256i*>(tables + static_cast<std::size_t>(x) * 16);
        const __m256i evens = _mm256_shuffle_epi8(source(x, x + 4), _mm256_loadu_si256(group));
        const __m256i odds = _mm256_shuffle_epi8(source(x + 2, x + 6), _mm256_loadu_si256(group + 1));
        const __m256i sumsEven = _mm256_maddubs_epi16(_mm256_loadu_si256(group + 2), evens);
        const __m256i sumsOdd = _mm256_maddubs_epi16(_mm256_loadu_si256(group + 3), odds);
        // Columns x, x + 1 | x + 4, x + 5 and x + 2, x + 3 | x + 6, x + 7: the pack puts them in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(x) * 4),
                            _mm256_packs_epi16(_mm256_srai_epi16(_mm256_add_epi16(sumsEven, half), 8),
                                               _mm256_srai_epi16(_mm256_add_epi16(sumsOdd, half), 8)));
    }
    return x;
}

// Four destination pixels from the scaled rows at a and b weighed 256 - w and w (wa, wb), packed to bytes;
// with w 0 (kCopy) the upper row's alone.
template <bool kCopy>
__m128i FourScaledDown(const std::uint64_t* a, const std::uint64_t* b, __m128i wa, __m128i wb, __m128i half)
{
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2));
    if constexpr (kCopy)
        return _mm_packus_epi16(a0, a1);
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2));
    const __m128i m0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a0, wa), half), _mm_mullo_epi16(b0, wb)), 8);
    const __m128i m1 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a1, wa), half), _mm_mullo_epi16(b1, wb)), 8);
    return _mm_packus_epi16(m0, m1);
}

// The vertical pass's SSE2 copy, four pixels a step, long runs streamed past the caches as the AVX2 copy's.
template <bool kCopy>
int ScaleDownSse2(const std::uint64_t* a, const std::uint64_t* b, int w, std::uint8_t* out, int x, int right,
                  bool& streamed)
{
    const __m128i half = _mm_set1_epi16(128);
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const auto at = [out](int i) { return reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(i) * 4); };
    if (right - x >= kStreamFrom && (reinterpret_cast<std::uintptr_t>(at(x)) & 3) == 0)
    {
        while ((reinterpret_cast<std::uintptr_t>(at(x)) & 63) != 0)
        {
            _mm_storeu_si128(at(x), FourScaledDown<kCopy>(a + x, b + x, wa, wb, half));
            x += 4 - static_cast<int>((reinterpret_cast<std::uintptr_t>(at(x)) & 15) / 4);
        }
        for (const int lines = x + (right - x) / 16 * 16; x < lines; x += 4)
            _mm_stream_si128(at(x), FourScaledDown<kCopy>(a + x, b + x, wa, wb, half));
        streamed = true;
    }
    for (; x + 4 <= right; x += 4)
        _mm_storeu_si128(at(x), FourScaledDown<kCopy>(a + x, b + x, wa, wb, half));
    return x;
}

// Eight destination pixels from the scaled rows of bytes at a and b (each channel less 128) weighed 256 - w and
// w: the multiply-add of each pair of bytes, a and b side by side, with the weights 256 - w and w (w not 0) is
// a(256 - w) + bw - 32768, and 32768 + 128 more, in 16 bits, is the sum the 64-bit words round, below 2^16;
// with w 0 (kCopy) the upper row's bytes alone.
template <bool kCopy>
__attribute__((target("avx2"), always_inline)) inline __m256i EightScaledDown(const std::uint8_t* a,
                                                                              const std::uint8_t* b, __m256i weights)
{
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    if constexpr (kCopy)
        return _mm256_xor_si256(upper, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i rounding = _mm256_set1_epi16(static_cast<short>(32768 + 128));
    const __m256i low = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(upper, lower)), rounding), 8);
    const __m256i high = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(upper, lower)), rounding), 8);
    return _mm256_packus_epi16(low, high); // the unpacks' order, back within each 128-bit lane
}

// The vertical pass's AVX2 copy: destination pixels [x, right) eight a step, from the two scaled rows of bytes a
// and b weighed 256 - w and w. A long run goes past the caches (streaming stores over its whole 64-byte lines,
// after ordinary steps to reach the first): the window's picture is several megabytes that only the display
// reads next, and fetching each of its lines before overwriting it whole would double what the pass moves.
// Returns the pixel it stopped at; `streamed` is set when the caller must fence the streaming stores.
template <bool kCopy>
__attribute__((target("avx2"))) int ScaleDownBytesAvx2(const std::uint8_t* a, const std::uint8_t* b, int w,
                                                       std::uint8_t* out, int x, int right, bool& streamed)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(((w & 255) << 8) | ((256 - w) & 255)));
    const auto at = [out](int i) { return reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(i) * 4); };
    const auto eight = [&](int i) __attribute__((target("avx2")))
    {
        const std::size_t byte = static_cast<std::size_t>(i) * 4;
        return EightScaledDown<kCopy>(a + byte, b + byte, weights);
    };
    if (right - x >= kStreamFrom && (reinterpret_cast<std::uintptr_t>(at(x)) & 3) == 0)
    {
        // Only whole cache lines are streamed; the partial ones at the run's ends take ordinary stores. A line
        // streamed in part leaves a write-combining buffer to be written out partly, slowly, and an ordinary
        // store to the same line waits for that: a stall behind each end of the run, on every row, where the
        // rows' runs start and end at different columns.
        while ((reinterpret_cast<std::uintptr_t>(at(x)) & 63) != 0)
        {
            _mm256_storeu_si256(at(x), eight(x));
            x += 8 - static_cast<int>((reinterpret_cast<std::uintptr_t>(at(x)) & 31) / 4);
        }
        for (const int lines = x + (right - x) / 16 * 16; x < lines; x += 8)
            _mm256_stream_si256(at(x), eight(x));
        streamed = true;
    }
    for (; x + 8 <= right; x += 8)
        _mm256_storeu_si256(at(x), eight(x));
    return x;
}
#endif

// [from, to) grown to take in [left, right), where either may be empty (from >= to).
void Widen(int& from, int& to, int left, int right)
{
    if (left >= right)
        return;
    if (from >= to)
    {
        from = left;
        to = right;
        return;
    }
    from = std::min(from, left);
    to = std::max(to, right);
}

// The streaming stores of a picture the display reads next must have landed.
void Fence(bool streamed)
{
#if defined(__SSE2__)
    if (streamed)
        _mm_sfence();
#else
    (void)streamed;
#endif
}

} // namespace

bool gPictureScalerAvx2 = PictureScalerAvx2Available();

void PictureScaler::Reset()
{
    mWidth = mHeight = mDestWidth = mDestHeight = 0;
    mLast.clear();
    mLastKept = false;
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
    // The row the walk down needs next: the pixels these columns read.
    if (row + 1 < mHeight && left < right)
    {
        const std::size_t from = static_cast<std::size_t>(column[left]) * 4;
        const std::size_t to = static_cast<std::size_t>(std::min(column[right - 1] + 2, mWidth)) * 4;
        FetchAhead(in + pitch + from, to - from);
    }
    const auto one = [&](int x)
    {
        const int c = column[x];
        // The last source pixel's right neighbour is itself (its weight is 0 there anyway).
        out[x] = Blend(pixel(c), pixel(std::min(c + 1, mWidth - 1)), weight[x]);
    };
    int x = left;
#if defined(__SSE2__)
    if (mBytes)
    {
        // Bytes, each channel less 128 (ScaleAcrossBytesAvx2); the groups start at multiples of eight.
        auto* bytes = reinterpret_cast<std::uint8_t*>(out);
        const auto oneByte = [&](int at)
        {
            const int c = column[at];
            const std::uint32_t p =
                Gather(Blend(pixel(c), pixel(std::min(c + 1, mWidth - 1)), weight[at])) ^ 0x80808080u;
            std::memcpy(bytes + static_cast<std::size_t>(at) * 4, &p, 4);
        };
        const int groups = std::min(right, mOctetEnd);
        for (; x < groups && (x & 7) != 0; ++x)
            oneByte(x);
        x = ScaleAcrossBytesAvx2(in, column, mGroupTables.data(), x, groups, bytes);
        for (; x < right; ++x)
            oneByte(x);
        return;
    }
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
        one(x);
}

PictureScaler::Rows PictureScaler::CopyChanged(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest,
                                               std::size_t destPitch, int width, int height, std::uint8_t* changedRows)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    Rows changed{height, 0, width, 0};
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * pitch;
        std::uint8_t* out = dest + static_cast<std::size_t>(y) * destPitch;
        int from = 0;
        int to = 0;
        const bool differs = DifferingSpan(in, out, width, from, to);
        if (changedRows != nullptr)
            changedRows[y] = differs ? 1 : 0;
        if (!differs)
            continue;
        std::memcpy(out + static_cast<std::size_t>(from) * 4, in + static_cast<std::size_t>(from) * 4,
                    static_cast<std::size_t>(to - from) * 4);
        // Where a row changed the next ones often do, and their searches start at both ends of the row:
        // the processor's prefetching follows a search only once it has walked a few lines into the page.
        if (y + 2 < height)
        {
            const std::size_t ends = std::min<std::size_t>(rowBytes, 256);
            FetchAhead(in + 2 * pitch, ends);
            FetchAhead(in + 2 * pitch + rowBytes - ends, ends);
            FetchAhead(out + 2 * destPitch, ends);
            FetchAhead(out + 2 * destPitch + rowBytes - ends, ends);
        }
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
        changed.left = std::min(changed.left, from);
        changed.right = std::max(changed.right, to);
    }
    return changed.bottom > changed.top ? changed : Rows{};
}

bool PictureScaler::DifferingSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int& from, int& to)
{
    if (width <= 0)
        return false;
#if defined(__SSE2__)
    if (gPictureScalerAvx2)
    {
        from = FirstDifferenceAvx2(a, b, width);
        if (from == width)
            return false;
        to = LastDifferenceAvx2(a, b, width, from);
        return true;
    }
#endif
    // The library's comparison is the quickest way through a row that did not change (most rows of most
    // frames); a row that did is searched again for where.
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0)
        return false;
    from = FirstDifference(a, b, width);
    to = LastDifference(a, b, width, from);
    return true;
}

PictureScaler::Rows PictureScaler::Scale(const std::uint8_t* source, int width, int height, std::size_t pitch,
                                         std::uint8_t* dest, int destWidth, int destHeight, std::size_t destPitch,
                                         bool whole)
{
    return Scale(source, width, height, pitch, dest, destWidth, destHeight, destPitch, whole, nullptr);
}

PictureScaler::Rows PictureScaler::Scale(const std::uint8_t* source, int width, int height, std::size_t pitch,
                                         std::uint8_t* dest, int destWidth, int destHeight, std::size_t destPitch,
                                         bool whole, const std::int32_t* changedSpans)
{
    if (source == nullptr || dest == nullptr || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0)
        return {};
#if defined(__SSE2__)
    mBytes = gPictureScalerAvx2;
#endif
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
        // The destination columns reaching source columns [first, end) are [mReachFrom[first], mReachTo[end]):
        // both ends of a destination column's pair of source columns only grow from column to column.
        mReachFrom.resize(static_cast<std::size_t>(width) + 1);
        mReachTo.resize(static_cast<std::size_t>(width) + 1);
        for (int c = 0, from = 0, to = 0; c <= width; ++c)
        {
            while (from < destWidth && mColumn[static_cast<std::size_t>(from)] +
                                               (mColumnWeight[static_cast<std::size_t>(from)] != 0 ? 1 : 0) <
                                           c)
                ++from;
            while (to < destWidth && mColumn[static_cast<std::size_t>(to)] < c)
                ++to;
            mReachFrom[static_cast<std::size_t>(c)] = from;
            mReachTo[static_cast<std::size_t>(c)] = to;
        }
        mPairEnd = 0;
        while (mPairEnd < destWidth && mColumn[static_cast<std::size_t>(mPairEnd)] + 1 < width)
            ++mPairEnd;
        // The groups of eight destination columns that ScaleAcrossBytesAvx2 takes, and their tables: per group
        // 32 bytes of byte shuffles for its pairs 0 and 2, 32 for pairs 1 and 3, then those pairs' weights
        // likewise. A pair's shuffle sets channel k of its first column's left and right source bytes side by
        // side from bytes k and 4 + k of the 16 at that left pixel, and its second column's from bytes
        // 4 * offset + k and 4 * offset + 4 + k, offset being how many source pixels on the second column's left
        // pixel lies; a column of weight 0 takes its left byte twice. A pair fits while that offset and one
        // more pixel stay inside the 16 bytes, and the 16 bytes inside the row.
        mOctetEnd = 0;
        mGroupTables.assign(static_cast<std::size_t>(destWidth / 8) * 128, 0);
        for (int x = 0; x + 1 < destWidth; x += 2)
        {
            const int first = mColumn[static_cast<std::size_t>(x)];
            const int offset = mColumn[static_cast<std::size_t>(x) + 1] - first;
            if (offset < 0 || offset > 2 || first + 3 >= width)
                break;
            if (x + 8 > destWidth / 8 * 8)
                continue;
            const int pair = (x / 2) & 3;
            // Pairs 0 and 1 in the low 128 bits, 2 and 3 in the high ones; 0 and 2 in the first register.
            std::uint8_t* const shuffle = mGroupTables.data() + static_cast<std::size_t>(x / 8) * 128 +
                                          static_cast<std::size_t>(pair & 1) * 32 +
                                          static_cast<std::size_t>(pair >> 1) * 16;
            std::uint8_t* const weights = shuffle + 64;
            for (int side = 0; side < 2; ++side)
            {
                const int w = mColumnWeight[static_cast<std::size_t>(x + side)];
                const int at = side * 4 * offset;
                for (int k = 0; k < 4; ++k)
                {
                    const std::size_t lane = static_cast<std::size_t>(side) * 8 + 2 * static_cast<std::size_t>(k);
                    shuffle[lane] = static_cast<std::uint8_t>(at + k);
                    shuffle[lane + 1] = static_cast<std::uint8_t>(w == 0 ? at + k : at + 4 + k);
                    weights[lane] = static_cast<std::uint8_t>(w == 0 ? 128 : 256 - w);
                    weights[lane + 1] = static_cast<std::uint8_t>(w == 0 ? 128 : w);
                }
            }
            if (pair == 3)
                mOctetEnd = x + 2;
        }
        mLast.clear();
        mLastKept = false;
        for (auto& scaled : mScaled)
            scaled.assign(static_cast<std::size_t>(destWidth), 0);
        whole = true;
    }
    mScaledRow[0] = mScaledRow[1] = -1; // the source rows are this call's
    if (changedSpans != nullptr && !whole)
    {
        // The caller says where the picture changed: nothing is compared, and nothing kept for the next call.
        mLastKept = false;
        return ScaleSpans(source, pitch, dest, destPitch, changedSpans);
    }

    // The source rows that changed since the last picture and the columns [first, end) the changes span in
    // all of them; the changed pixels are kept for the next call.
    // Without the caller's spans the picture is compared with the last one, which must then be there.
    if (changedSpans == nullptr && !mLastKept)
        whole = true;
    mChanged.assign(static_cast<std::size_t>(height), whole ? 1 : 0);
    int first = 0;
    int end = width;
    if (whole && changedSpans != nullptr)
    {
        // Every row is scaled; the next call brings spans again or finds no last picture and scales all.
        mLastKept = false;
    }
    else if (whole)
    {
        mLast.resize(rowBytes * static_cast<std::size_t>(height));
        mLastKept = true;
        for (int y = 0; y < height; ++y)
            KeepRow(mLast.data() + static_cast<std::size_t>(y) * rowBytes, source + static_cast<std::size_t>(y) * pitch,
                    rowBytes);
#if defined(__SSE2__)
        _mm_sfence(); // the kept rows' streaming stores, before anything else is stored
#endif
    }
    else
    {
        const Rows changed = CopyChanged(source, pitch, mLast.data(), rowBytes, width, height, mChanged.data());
        first = changed.left;
        end = changed.right;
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
        if (mChanged[static_cast<std::size_t>(upper)] != 0 ||
            (mRowWeight[static_cast<std::size_t>(y)] != 0 && mChanged[static_cast<std::size_t>(lower)] != 0))
        {
            rows.top = std::min(rows.top, y);
            rows.bottom = y + 1;
        }
    }
    rows.left = mReachFrom[static_cast<std::size_t>(first)];
    rows.right = mReachTo[static_cast<std::size_t>(end)];
    if (rows.right <= rows.left)
        return {};
    bool streamed = false;
    for (int y = rows.top; y < rows.bottom; ++y)
        ScaleDownRow(source, pitch, dest, destPitch, y, rows.left, rows.right, nullptr, streamed);
    Fence(streamed);
    return rows;
}

PictureScaler::Rows PictureScaler::ScaleSpans(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest,
                                              std::size_t destPitch, const std::int32_t* changedSpans)
{
    // Per source row the changed columns [left, right), empty (left >= right) where nothing changed.
    const auto span = [&](int row)
    {
        return std::pair{std::max<int>(changedSpans[2 * static_cast<std::size_t>(row)], 0),
                         std::min<int>(changedSpans[2 * static_cast<std::size_t>(row) + 1], mWidth)};
    };
    // Each destination row's columns: those reaching the columns from the first to the last changed in the source
    // rows it reads. Each source row is scaled across once, over every column the destination rows reading it
    // write; the rows between the first and last written that write nothing keep an empty span.
    mDestSpans.resize(2 * static_cast<std::size_t>(mDestHeight));
    mPrepared.assign(2 * static_cast<std::size_t>(mHeight), 0);
    Rows rows{mDestHeight, 0, mDestWidth, 0};
    for (int y = 0; y < mDestHeight; ++y)
    {
        const int upper = mRow[static_cast<std::size_t>(y)];
        const bool weighed = mRowWeight[static_cast<std::size_t>(y)] != 0;
        auto [first, end] = span(upper);
        if (weighed)
        {
            const auto [lowerFirst, lowerEnd] = span(upper + 1); // weighed rows have a row below
            Widen(first, end, lowerFirst, lowerEnd);
        }
        int left = 0;
        int right = 0;
        if (first < end)
        {
            left = mReachFrom[static_cast<std::size_t>(first)];
            right = mReachTo[static_cast<std::size_t>(end)];
        }
        mDestSpans[2 * static_cast<std::size_t>(y)] = left;
        mDestSpans[2 * static_cast<std::size_t>(y) + 1] = right;
        if (right <= left)
            continue;
        rows.top = std::min(rows.top, y);
        rows.bottom = y + 1;
        rows.left = std::min(rows.left, left);
        rows.right = std::max(rows.right, right);
        for (int row = upper; row <= upper + (weighed ? 1 : 0); ++row)
        {
            Widen(mPrepared[2 * static_cast<std::size_t>(row)], mPrepared[2 * static_cast<std::size_t>(row) + 1], left,
                  right);
        }
    }
    if (rows.bottom <= rows.top)
        return {};
    bool streamed = false;
    for (int y = rows.top; y < rows.bottom; ++y)
    {
        const int left = mDestSpans[2 * static_cast<std::size_t>(y)];
        const int right = mDestSpans[2 * static_cast<std::size_t>(y) + 1];
        if (left < right)
            ScaleDownRow(source, pitch, dest, destPitch, y, left, right, mPrepared.data(), streamed);
    }
    Fence(streamed);
    return rows;
}

const std::uint64_t* PictureScaler::ScaledRow(const std::uint8_t* source, std::size_t pitch, int row, int keep,
                                              int left, int right)
{
    for (int slot = 0; slot < 2; ++slot)
        if (mScaledRow[slot] == row)
            return mScaled[slot].data();
    const int slot = mScaledRow[0] == keep ? 1 : 0;
    PrepareRow(source, pitch, row, left, right, mScaled[slot].data());
    mScaledRow[slot] = row;
    return mScaled[slot].data();
}

void PictureScaler::ScaleDownRow(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest,
                                 std::size_t destPitch, int y, int left, int right, const int* prepared, bool& streamed)
{
    // The source rows are scaled across once each while the destination rows walk down over them.
    const auto scaled = [&](int row, int keep)
    {
        if (prepared == nullptr)
            return ScaledRow(source, pitch, row, keep, left, right);
        return ScaledRow(source, pitch, row, keep, prepared[2 * static_cast<std::size_t>(row)],
                         prepared[2 * static_cast<std::size_t>(row) + 1]);
    };
    const int upper = mRow[static_cast<std::size_t>(y)];
    const std::uint64_t w = mRowWeight[static_cast<std::size_t>(y)];
    const std::uint64_t* a = scaled(upper, -1);
    const std::uint64_t* b = w == 0 ? a : scaled(std::min(upper + 1, mHeight - 1), upper);
    auto* out = dest + static_cast<std::size_t>(y) * destPitch;
    int x = left;
#if defined(__SSE2__)
    if (mBytes)
    {
        const auto* upperBytes = reinterpret_cast<const std::uint8_t*>(a);
        const auto* lowerBytes = reinterpret_cast<const std::uint8_t*>(b);
        x = w == 0 ? ScaleDownBytesAvx2<true>(upperBytes, lowerBytes, 0, out, x, right, streamed)
                   : ScaleDownBytesAvx2<false>(upperBytes, lowerBytes, static_cast<int>(w), out, x, right, streamed);
        for (; x < right; ++x)
            for (std::size_t k = 0; k < 4; ++k)
            {
                const std::size_t at = static_cast<std::size_t>(x) * 4 + k;
                const std::uint32_t above = upperBytes[at] ^ 0x80u;
                const std::uint32_t below = lowerBytes[at] ^ 0x80u;
                out[at] = static_cast<std::uint8_t>((above * (256 - w) + below * w + 128) >> 8);
            }
        return;
    }
    x = w == 0 ? ScaleDownSse2<true>(a, b, 0, out, x, right, streamed)
               : ScaleDownSse2<false>(a, b, static_cast<int>(w), out, x, right, streamed);
#else
    (void)streamed;
#endif
    for (; x < right; ++x)
    {
        const std::uint32_t p = Gather(w == 0 ? a[x] : Blend(a[x], b[x], w));
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &p, 4);
    }
}

} // namespace Platform
