// The strip entry and the routine table. Floating point ends here: each triangle is clipped in single
// precision, converted to 16.16 with saturation, and handed to the routine that its fill index selects,
// once per triangle of the clipped polygon's fan. The routines do the integer work.
#include "framework/raster/tri_raster.hpp"

#include "engine/log.hpp"
#include "framework/raster/tri_raster_fill_local.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

TriRasterFillFn TriRasterFillTable[kTriRasterFillCount] = {};

namespace
{

using Kest::TriangleVertex;

void StoreEveryMember()
{
    for (unsigned i = 0; i < kTriRasterFillCount; ++i)
        TriRasterFillTable[i] = TriRasterFillMember(i);
}

// Fills the table the first time any table function runs, whoever calls first and on whatever thread:
// the initialisation of a function-local static runs exactly once and the others wait for it.
void FillOnFirstUse()
{
    static const bool filled = (StoreEveryMember(), true);
    static_cast<void>(filled);
}

// Set once an empty entry has been reported, so a strip of a thousand triangles logs one line.
std::atomic<bool> gEmptyReported[kTriRasterFillCount];

// The routine of a fill index; an empty entry (emptied by TriRasterRegisterFill) is logged as an error the
// first time it is looked up and draws nothing.
TriRasterFillFn Lookup(unsigned index)
{
    FillOnFirstUse();
    const TriRasterFillFn routine = TriRasterFillTable[index];
    if (routine == nullptr && !gEmptyReported[index].exchange(true))
    {
        char text[96];
        std::snprintf(text, sizeof text, "TriRasterFill: entry 0x%02x has no routine; its triangles are not drawn",
                      index);
        Log(text, 1);
    }
    return routine;
}

// Truncation toward zero that saturates at the int range; NaN gives 0.
std::int32_t FloatToFixed(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t ClampToInt(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool PositionFinite(const TriangleVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

int PixelSize(int format)
{
    return format == Kest::kRasterFormatRGB565 || format == Kest::kRasterFormatRGB555 ? 2 : 4;
}

TriRasterTexture Describe(const Kest::RasterTexture& texture)
{
    const int width = texture.width;
    const int height = texture.height;
    int log2Width = 0;
    for (int w = width; w > 1; w /= 2)
        ++log2Width;
    // A texture that is empty, has no texels or does not fit the 32-bit index reads as all zero.
    const std::int64_t count = std::int64_t{width} * height;
    const bool usable =
        texture.bits != nullptr && width > 0 && height > 0 && count <= std::numeric_limits<std::int32_t>::max();
    TriRasterTexture out{};
    out.texels = texture.bits;
    out.shift = 16 - log2Width;
    out.lastColumn = static_cast<std::int32_t>((static_cast<std::uint32_t>(width) - 1u) << 16);
    out.lastRow = static_cast<std::int32_t>((static_cast<std::uint32_t>(height) - 1u) << 16);
    out.width = width;
    out.texelCount = usable ? static_cast<std::int32_t>(count) : 0;
    out.height = height;
    return out;
}

} // namespace

unsigned TriRasterFillIndex(bool textured, bool textureAlpha, bool vertexColors, bool modulation, int pixelFormat,
                            bool filter)
{
    unsigned index = 0;
    if (textured)
        index += kTriRasterTextured;
    if (textureAlpha)
        index += kTriRasterTextureAlpha;
    if (vertexColors)
        index += kTriRasterVertexColors;
    if (modulation)
        index += kTriRasterModulation;
    if (filter)
        index += kTriRasterFilter;
    if (pixelFormat == Kest::kRasterFormatX888)
        index += 0x20;
    else if (pixelFormat == Kest::kRasterFormatRGB555)
        index += 0x60;
    else if (pixelFormat == Kest::kRasterFormatRGB565)
        index += 0x40;
    return index;
}

TriRasterFillFn TriRasterFillMember(unsigned index)
{
    if (index < 0x20)
        return TriRasterDetail::MembersArgb()[index];
    if (index < 0x40)
        return TriRasterDetail::MembersX888()[index - 0x20];
    if (index < 0x60)
        return TriRasterDetail::MembersRgb565()[index - 0x40];
    if (index < 0x80)
        return TriRasterDetail::MembersRgb555()[index - 0x60];
    return nullptr;
}

void TriRasterInitTable()
{
    FillOnFirstUse();
    StoreEveryMember();
}

void TriRasterRegisterFill(bool textured, bool textureAlpha, bool vertexColors, bool modulation, int pixelFormat,
                           bool filter, TriRasterFillFn routine)
{
    // Filled first, so that the first use cannot overwrite this entry afterwards.
    FillOnFirstUse();
    TriRasterFillTable[TriRasterFillIndex(textured, textureAlpha, vertexColors, modulation, pixelFormat, filter)] =
        routine;
}

void TriRasterCallFill(bool textured, bool textureAlpha, bool vertexColors, bool modulation,
                       const TriRasterVertex* vertices, void* bits, std::int32_t pitch, const TriRasterTexture* texture,
                       const TriRasterColor* color, int pixelFormat, bool filter, const TriRasterBounds* bounds)
{
    const TriRasterFillFn routine =
        Lookup(TriRasterFillIndex(textured, textureAlpha, vertexColors, modulation, pixelFormat, filter));
    if (routine != nullptr && bounds != nullptr)
        routine(vertices, bits, pitch, texture, color, bounds);
}

namespace
{
// Whether no pixel a polygon's fan may write shows: the box of its corners' pixels (columns ceil(min x) to
// ceil(max x) - 1, rows likewise, as Reach takes them), cut to the bounds, lies wholly under visible's cover.
bool PolygonHidden(const TriRasterVertex* records, int corners, const TriRasterBounds& bounds,
                   const Kest::VisibleSpans& visible)
{
    std::int32_t minX = records[0].x, maxX = records[0].x, minY = records[0].y, maxY = records[0].y;
    for (int i = 1; i < corners; ++i)
    {
        minX = std::min(minX, records[i].x);
        maxX = std::max(maxX, records[i].x);
        minY = std::min(minY, records[i].y);
        maxY = std::max(maxY, records[i].y);
    }
    return Kest::NothingShowsIn(visible, std::max<std::int64_t>(TriRasterDetail::CeilWide(minX), bounds.left),
                                std::max<std::int64_t>(TriRasterDetail::CeilWide(minY), bounds.top),
                                std::min<std::int64_t>(TriRasterDetail::CeilWide(maxX), bounds.right),
                                std::min<std::int64_t>(TriRasterDetail::CeilWide(maxY), bounds.bottom));
}
} // namespace

void TriRasterDrawStrip(const TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                        const Kest::Color& color, int drawMode, const Kest::Rect& clip, void* destination, int pitch,
                        int format, bool filter, bool vertexColors, const Kest::VisibleSpans* visible)
{
    // The clip is the caller's word for where the destination is: it ends no earlier than the clip does.
    TriRasterDestination target;
    target.bits = destination;
    target.pitch = pitch;
    target.width = ClampToInt(std::int64_t{clip.mX} + clip.mWidth);
    target.height = ClampToInt(std::int64_t{clip.mY} + clip.mHeight);
    target.format = format;
    target.visible = visible;
    TriRasterDrawStrip(vertices, count, texture, color, drawMode, clip, target, filter, vertexColors);
}

void TriRasterDrawStrip(const TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                        const Kest::Color& color, int /*drawMode*/, const Kest::Rect& clip,
                        const TriRasterDestination& destination, bool filter, bool vertexColors)
{
    // Pixels that exist: the clip cut to the destination. A pitch shorter than a row could make rows
    // overlap or run backwards, so such a destination is refused.
    const std::int64_t size = PixelSize(destination.format);
    if (destination.bits == nullptr || destination.pitch < 0 ||
        destination.pitch < std::int64_t{destination.width} * size)
        return;
    const std::int64_t left = std::max<std::int64_t>(clip.mX, 0);
    const std::int64_t top = std::max<std::int64_t>(clip.mY, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{clip.mX} + clip.mWidth, destination.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{clip.mY} + clip.mHeight, destination.height);
    if (right <= left || bottom <= top)
        return;
    const TriRasterBounds bounds{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                 static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom),
                                 destination.visible};
    // Inclusive clip lines through the sample points of the last column and row.
    const float clipLeft = static_cast<float>(left);
    const float clipRight = static_cast<float>(right - 1);
    const float clipTop = static_cast<float>(top);
    const float clipBottom = static_cast<float>(bottom - 1);

    const TriRasterColor drawColor{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    const bool modulation = color != Kest::kOpaqueWhite;
    const bool textured = texture != nullptr;
    const bool textureAlpha = textured && (texture->hasAlpha || texture->hasTrans || filter);
    if (vertices == nullptr || count < 3)
        return;

    TriRasterTexture descriptor{};
    if (textured)
        descriptor = Describe(*texture);
    const float textureWidth = textured ? static_cast<float>(texture->width) : 0.0f;
    const float textureHeight = textured ? static_cast<float>(texture->height) : 0.0f;

    const TriRasterFillFn routine =
        Lookup(TriRasterFillIndex(textured, textureAlpha, vertexColors, modulation, destination.format, filter));
    if (routine == nullptr)
        return;

    bool flipped = false;
    for (int k = 0; k + 2 < count; ++k)
    {
        const TriangleVertex* triangle[4] = {&vertices[k], &vertices[flipped ? k + 2 : k + 1],
                                             &vertices[flipped ? k + 1 : k + 2], nullptr};
        flipped = !flipped;
        if (!PositionFinite(*triangle[0]) || !PositionFinite(*triangle[1]) || !PositionFinite(*triangle[2]))
            continue;

        const TriangleVertex* polygon[kTriRasterClipListSize];
        const int corners = TriRasterClipTriangle(triangle, polygon, clipLeft, clipRight, clipTop, clipBottom);
        if (corners < 3)
            continue;

        // Only the polygon's records are filled (and read by the fan below); clearing the whole list cost
        // as much as drawing a small sprite.
        TriRasterVertex records[kTriRasterClipListSize];
        for (int i = 0; i < corners; ++i)
        {
            const TriangleVertex& in = *polygon[i];
            TriRasterVertex& out = records[i];
            out = TriRasterVertex{};
            out.x = FloatToFixed(in.x * 65536.0f);
            out.y = FloatToFixed(in.y * 65536.0f);
            if (textured)
            {
                out.u = FloatToFixed(in.u * textureWidth * 65536.0f);
                out.v = FloatToFixed(in.v * textureHeight * 65536.0f);
            }
            if (vertexColors)
            {
                out.alpha = static_cast<std::int32_t>((in.color >> 8) & 0xFF0000u);
                out.red = static_cast<std::int32_t>(in.color & 0xFF0000u);
                out.green = static_cast<std::int32_t>((in.color & 0xFF00u) << 8);
                out.blue = static_cast<std::int32_t>((in.color & 0xFFu) << 16);
            }
        }

        // Every member scans its triangle through ScanTriangle, which writes only inside the box of its
        // corners' pixels (Reach): a polygon whose box the visible spans hide whole has nothing to draw. Most
        // of a swaying water mesh's cells under an opaque frame end here, before any set-up of their rows.
        if (destination.visible != nullptr && PolygonHidden(records, corners, bounds, *destination.visible))
            continue;

        // The polygon as a fan around its first vertex: (0, 1, 2), (0, 2, 3), ...
        routine(records, destination.bits, destination.pitch, &descriptor, &drawColor, &bounds);
        for (int j = 3; j < corners; ++j)
        {
            records[1] = records[j - 1];
            records[2] = records[j];
            routine(records, destination.bits, destination.pitch, &descriptor, &drawColor, &bounds);
        }
    }
}
