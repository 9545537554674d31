#pragma once
// The plain point-sampled members' triangles drawn a batch of rows at a time (ScanOpaqueLines): what a batch
// holds for each of its rows, the columns each row may draw under the visible spans, and the limits within
// which a row's texels lie inside the texture. The rows are worked out in AVX2's lanes
// (tri_raster_row_batch_avx2_local.hpp) or AVX-512's (tri_raster_row_batch_avx512_local.hpp).

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_rounds_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
namespace TriRasterDetail
{

// A batch of a triangle's rows as ScanOpaqueLines works them out, row j in entry j: where its pixels start
// and how many there are inside the reach (none where count is 0 or below), u and v at the first of them,
// whether every texel of the row lies inside the texture, and where its first rounds read (PlaceRound,
// meaningful where inside and the row reaches the round; see RoundStart).
struct OpaqueRowBatch
{
    static constexpr int kRows = 16;
    struct Places
    {
        alignas(64) int32_t windows[kRows]; // all ones or 0
        alignas(64) uint32_t first[kRows];
        alignas(64) uint32_t below[kRows];
        alignas(64) uint32_t rows[kRows];
        alignas(64) uint32_t uOffset[kRows];
        alignas(64) uint32_t vOffset[kRows];

        RoundPlace Of(int j) const { return {windows[j] != 0, first[j], below[j], rows[j], uOffset[j], vOffset[j]}; }
    };
    alignas(64) int32_t from[kRows];
    alignas(64) int32_t count[kRows];
    alignas(64) uint32_t u[kRows];
    alignas(64) uint32_t v[kRows];
    alignas(64) int32_t inside[kRows]; // all ones or 0
    Places rounds[kPlacedRounds<8>];
};

// The columns [left[j], right[j]) that row j of a batch may draw: the bounds, cut where the visible spans let
// the row show in one piece within them (or in none) to that piece. The rows with bit j of walk set show in
// several pieces, which their drawing walks.
struct OpaqueRowReach
{
    alignas(64) int32_t left[OpaqueRowBatch::kRows];
    alignas(64) int32_t right[OpaqueRowBatch::kRows];
    uint32_t walk = 0;

    // Every row the bounds, walked through the visible spans where there are any.
    void Whole(const TriRasterBounds& bounds)
    {
        for (int j = 0; j < OpaqueRowBatch::kRows; ++j)
        {
            left[j] = bounds.left;
            right[j] = bounds.right;
        }
        walk = bounds.visible != nullptr ? ~0u : 0u;
    }

    // Rows y to y + kRows - 1 under the visible spans, whose one pieces within the picture's columns hold within
    // the bounds (Cut tells where they do). Rows beyond the list show whole.
    void Rows(const TriRasterBounds& bounds, int64_t y)
    {
        const Kest::VisibleSpans& visible = *bounds.visible;
        walk = 0;
        for (int j = 0; j < OpaqueRowBatch::kRows; ++j)
        {
            const int64_t row = y + j - visible.y;
            left[j] = bounds.left;
            right[j] = bounds.right;
            if (row < 0 || row >= visible.rowCount)
                continue;
            const int32_t from = visible.onlyFrom[row];
            if (from == Kest::VisibleSpans::kSeveral)
            {
                walk |= 1u << j;
                continue;
            }
            left[j] = static_cast<int32_t>(std::max<int64_t>(bounds.left, int64_t{from} + visible.x));
            right[j] = static_cast<int32_t>(std::min<int64_t>(bounds.right, int64_t{visible.onlyTo[row]} + visible.x));
        }
    }

    // Whether Rows may stand for the walk: the bounds lie within the picture's own columns (whose ends are
    // ints, so that the lanes of RowsInList add a piece's ends to x without overflow).
    static bool Cut(const TriRasterBounds& bounds)
    {
        const Kest::VisibleSpans* visible = bounds.visible;
        return visible != nullptr && visible->onlyFrom != nullptr && bounds.left >= visible->x &&
               int64_t{bounds.right} <= int64_t{visible->x} + visible->width &&
               int64_t{visible->x} + visible->width <= INT32_MAX;
    }

    // Rows, eight or sixteen rows of the list at once where every one of the batch lies in it
    // (tri_raster_row_batch_avx2_local.hpp, tri_raster_row_batch_avx512_local.hpp).
    __attribute__((target("avx2"))) void RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                    std::integral_constant<int, 8>);
    __attribute__((target("avx512f"))) void RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                       std::integral_constant<int, 16>);
};

// Where a triangle's rows lie inside the texture (WorkOutRows): where u and v at both a row's ends lie inside
// the texture's whole columns and rows, 0 to uMax and 0 to vMax (below 2^31). A row's last u is its first plus
// (count - 1) du in 32 bits, which gives the whole number where fits holds: then du and dv are at most a texel
// a pixel either way and a row at most 32768 pixels long, so the product lies within a signed 32-bit word, the
// whole number from -2^31 to 2^32 - 1, and a whole number below 0 wraps to above 2^31, so above uMax. The
// values between the ends lie between them, and every texel index, row times width plus column, is below
// width times the whole rows.
struct OpaqueRowLimits
{
    int32_t fits; // all ones or 0
    uint32_t uMax, vMax;
};

inline OpaqueRowLimits RowLimits(const ScanFrame<2>& frame, const TriRasterTexture& texture)
{
    const int64_t width = texture.width;
    const int64_t height = texture.height;
    const bool fits = NarrowStep(static_cast<uint32_t>(frame.ga[0])) &&
                      NarrowStep(static_cast<uint32_t>(frame.ga[1])) &&
                      int64_t{frame.bounds.right} - frame.bounds.left <= 32768 && width >= 1 && width <= 32767 &&
                      height >= 1 && height <= 32767 && width * height <= texture.texelCount;
    if (!fits)
        return {0, 0, 0};
    return {-1, static_cast<uint32_t>(width * 65536 - 1), static_cast<uint32_t>(height * 65536 - 1)};
}

// What the rows of a triangle share as WorkOutRows takes them, each in every lane, but for the steps, which
// hold lane j's row distance from the first times the step a row; AVX2's eight lanes or AVX-512's sixteen.
template <int Lanes> struct OpaqueRowSteps;

} // namespace TriRasterDetail
#endif
