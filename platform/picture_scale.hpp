#pragma once
// Scaling a 32-bit picture into another size, as a full-screen window shows the game's smaller picture.
// Plain types only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform
{

// Whether Scale runs its copy in AVX2's 256-bit registers; set at start where the kernels' instruction set
// (KernelIsa, platform/cpu_isa.hpp) reaches AVX2. Both copies write the same pixels; tests clear it to reach the
// SSE2 copy on any processor.
extern bool gPictureScalerAvx2;

// Bilinear scaling of pictures of 4-byte pixels (four 8-bit channels in any order, each weighted alone)
// into a destination of another size; sample centres line up, edges repeat their outer pixels. It keeps the
// last picture it scaled, so a frame that changed only in some rows scales and reports only the
// destination rows and columns those pixels reach: a still or mostly still screen costs a comparison, not a
// scaling, and a small change a small rectangle.
class PictureScaler
{
public:
    // The destination rectangle written, rows [top, bottom) by columns [left, right); empty (bottom <= top)
    // when nothing differs from the last picture.
    struct Rows
    {
        int top = 0;
        int bottom = 0;
        int left = 0;
        int right = 0;
    };

    // Scales `source` (width x height, pitch bytes a row) into `dest` (destWidth x destHeight). Every row
    // is written when the sizes differ from the last call's or `whole` is set (a destination whose pixels
    // were lost); otherwise only the rectangle that the source pixels changed since the last call reach.
    Rows Scale(const std::uint8_t* source, int width, int height, std::size_t pitch, std::uint8_t* dest, int destWidth,
               int destHeight, std::size_t destPitch, bool whole);
    // The same where the caller knows where the source may differ from the picture of the last call: per source
    // row the columns [left, right) (two numbers a row, left >= right for a row that did not change). Nothing
    // is compared, and the last picture is not kept: a later call without them scales every row. Each
    // destination row is written only over the columns reaching the columns from the first to the last named
    // in the source rows it reads; the rectangle returned bounds those runs.
    Rows Scale(const std::uint8_t* source, int width, int height, std::size_t pitch, std::uint8_t* dest, int destWidth,
               int destHeight, std::size_t destPitch, bool whole, const std::int32_t* changedSpans);

    // Forgets the last picture: the next call writes every row.
    void Reset();

    // Brings `dest` to `source`'s pixels (width x height of 4 bytes each, the pictures' rows pitch and
    // destPitch bytes apart), writing only the span of each row from its first to its last pixel that
    // differs; the search Scale makes against its last picture, here against any picture the caller keeps.
    // Returns the rectangle of pixels that differed, empty when none did; `changedRows`, when given, gets
    // per row 1 where it differed, else 0.
    static Rows CopyChanged(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest, std::size_t destPitch,
                            int width, int height, std::uint8_t* changedRows = nullptr);

    // The span [from, to) of the `width` 4-byte pixels of rows a and b from the first to the last that differ;
    // false, with from and to left, when none does.
    static bool DifferingSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int& from, int& to);

private:
    // The caller's spans: each destination row scaled only over the columns reaching its source rows' spans.
    Rows ScaleSpans(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest, std::size_t destPitch,
                    const std::int32_t* changedSpans);
    // Destination row y's columns [left, right); its source rows scaled across over the columns `prepared`
    // names for them (two a source row), or over [left, right) without it.
    void ScaleDownRow(const std::uint8_t* source, std::size_t pitch, std::uint8_t* dest, std::size_t destPitch, int y,
                      int left, int right, const int* prepared, bool& streamed);
    // Source row `row` scaled across over [left, right), from the two-slot cache unless neither slot holds it;
    // then the slot not holding row `keep` takes it.
    const std::uint64_t* ScaledRow(const std::uint8_t* source, std::size_t pitch, int row, int keep, int left,
                                   int right);
    void PrepareRow(const std::uint8_t* source, std::size_t pitch, int row, int left, int right, std::uint64_t* out);

    int mWidth = 0;
    int mHeight = 0;
    int mDestWidth = 0;
    int mDestHeight = 0;
    std::vector<std::uint8_t> mLast;           // the last source picture, rows packed
    bool mLastKept = false;                    // mLast holds the last call's picture
    std::vector<int> mColumn;                  // per destination column: its left source column
    std::vector<std::uint16_t> mColumnWeight;  // and the weight of the one right of it, 0-255
    std::vector<std::uint64_t> mColumnWeights; // the same in each of four 16-bit lanes
    std::vector<std::uint64_t> mColumnInverse; // and 256 less it, the left one's weight
    // Per source column c (and the width): the first destination column reaching c or a column past it, and
    // the first whose left source column is c or past it.
    std::vector<int> mReachFrom;
    std::vector<int> mReachTo;
    int mPairEnd = 0; // the destination columns before it read a pixel and its right neighbour inside the row
    // Per group of eight destination columns from 0 on: the byte shuffles and weights of the AVX2 copy's
    // horizontal pass (128 bytes a group), valid for the groups before mOctetEnd.
    std::vector<std::uint8_t> mGroupTables;
    int mOctetEnd = 0;
    bool mBytes = false;   // this call's scaled rows are bytes, each channel less 128 (the AVX2 copy's)
    std::vector<int> mRow; // per destination row: its upper source row
    std::vector<std::uint16_t> mRowWeight;
    std::vector<std::uint64_t> mScaled[2]; // two source rows scaled across, channels spread (or bytes)
    std::vector<std::uint8_t> mChanged;    // per source row: whether this call's picture changed it
    std::vector<int> mDestSpans;           // with the caller's spans: per destination row the columns written
    std::vector<int> mPrepared;            // and per source row the columns it is scaled across over
    int mScaledRow[2] = {-1, -1};
};

} // namespace Platform
