/*
 * Splits an image into a grid of texture pieces sized within the device limits held in the globals
 * below, converts its pixels into the chosen texel format, and draws the pieces as screen-space
 * quads, strips or fans through D3DInterface. TextureData::Update picks a format with
 * ChooseTextureFormat and lays out the grid with SetupPieces, which sizes sides through
 * ChooseTextureSize and the piece size table. It then creates and fills one texture per piece in
 * row-major order. The drawing calls find the piece under a source position with GetPiece and walk
 * a source rectangle piece by piece. Geometry that crosses a bound goes through the polygon
 * clipper, which handles one bound per pass and alternates between two vertex lists.
 */
#include "framework/display/d3d_texture.hpp"

#include "engine/matrix.hpp"
#include "framework/display/d3d_interface.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Kest
{

// Side limits for one texture piece, read by ChooseTextureSize; ResetTextureLimits puts back these
// starting values of 64 and an aspect of 1.
int gMaxTextureWidth = 64;
int gMaxTextureHeight = 64;
int gMinTextureWidth = 64;
int gMinTextureHeight = 64;
int gMaxTextureAspect = 1;
// Bit mask of kTextureFormat* codes the device accepts; ChooseTextureFormat reads it, and Update
// clears the palette bit when a palette cannot be made.
int gSupportedTextureFormats = 0;
bool gLinearFilter = false;
// Piece side for each wanted length from 0 to 1023, filled once by BuildPieceSizeTable.
std::array<int, 1024> gPieceSizeTable{};

namespace
{

using Platform::D3DTLVertex;

// Set once the table is filled, so later calls to BuildPieceSizeTable return at once.
bool gPieceSizeTableBuilt = false;

// Triangles a list call draws at most; the untextured and fan paths stay under the vertex list's room.
constexpr int kTrianglesPerCall = 100;

// Smallest power of two at or above n, with 1 for 0, 1 and negatives: 65 gives 128 and 64 stays
// 64.
int NextPowerOfTwo(int n)
{
    return n <= 1 ? 1 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

// Reads the coordinate a clip pass works on; any other value reads as 0.
float ComponentOf(const D3DTLVertex& v, VertexComponent component)
{
    switch (component)
    {
    case VertexComponent::X:
        return v.x;
    case VertexComponent::Y:
        return v.y;
    case VertexComponent::Z:
        return v.z;
    case VertexComponent::Tu:
        return v.tu;
    case VertexComponent::Tv:
        return v.tv;
    }
    return 0.0f;
}

// One polygon clipping pass against a single bound on one vertex component. kMin keeps values at
// or above bound, otherwise values below it, so a max bound is exclusive. Edges are walked from
// the last vertex round to the first; out is cleared first and stays empty when in has fewer than
// two vertices.
template <bool kMin> void ClipPolygon(const VertexList& in, VertexList& out, VertexComponent component, float bound)
{
    out.Clear();
    const int count = in.Size();
    if (count < 2)
        return;
    const auto inside = [&](const D3DTLVertex& v)
    {
        const float value = ComponentOf(v, component);
        return kMin ? value >= bound : value < bound;
    };
    // Only called for an edge with one end on each side, so from and to differ and the divisor is
    // never 0; t is the share of the way from p to c where the component meets bound.
    const auto cross = [&](const D3DTLVertex& p, const D3DTLVertex& c)
    {
        const float from = ComponentOf(p, component);
        const float to = ComponentOf(c, component);
        return LerpVertex(p, c, (bound - from) / (to - from));
    };
    const D3DTLVertex* previous = &in[count - 1];
    bool previousInside = inside(*previous);
    for (int i = 0; i < count; ++i)
    {
        const D3DTLVertex& current = in[i];
        const bool currentInside = inside(current);
        // Four cases per edge: in to in adds the end, in to out adds the crossing, out to in adds
        // the crossing then the end, out to out adds nothing. Example with a min bound of 0 on x:
        // an edge from x = -2 to x = 2 adds the point at t = 0.5, x = 0, then the end.
        if (previousInside)
        {
            out.Add(currentInside ? current : cross(*previous, current));
        }
        else if (currentInside)
        {
            out.Add(cross(*previous, current));
            out.Add(current);
        }
        previous = &current;
        previousInside = currentInside;
    }
}

// Screen-space vertex with z 0, reciprocal w 1 and no specular, so the device draws it at the
// given pixel position.
D3DTLVertex MakeVertex(float x, float y, std::uint32_t diffuse, float tu, float tv)
{
    D3DTLVertex v;
    v.x = x;
    v.y = y;
    v.z = 0.0f;
    v.rhw = 1.0f;
    v.diffuse = diffuse;
    v.specular = 0;
    v.tu = tu;
    v.tv = tv;
    return v;
}

void Store16(std::uint8_t* p, std::uint32_t value)
{
    // Copying bytes avoids a 16-bit store through a possibly unaligned pointer; the bytes go in
    // the host's order.
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(p, &v, 2);
}

std::uint32_t Load16(const std::uint8_t* p)
{
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// Writes one texel of c (0xAARRGGBB) at p in the given format; unknown formats write nothing.
void StoreTexel(std::uint8_t* p, int format, std::uint32_t c, std::uint8_t index)
{
    switch (format)
    {
    case kTextureFormatA8R8G8B8:
        std::memcpy(p, &c, 4);
        break;
    case kTextureFormatA4R4G4B4:
        Store16(p, ToA4R4G4B4(c));
        break;
    case kTextureFormatR5G6B5:
        // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF8040 gives
        // 0xF800 | 0x0400 | 0x08 = 0xFC08.
        Store16(p, ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
        break;
    // Paletted texels hold the source index; the colour c is not used.
    case kTextureFormatPalette8:
        *p = index;
        break;
    default:
        break;
    }
}

} // namespace

// --- Formats and limits --------------------------------------------------------------------------------------

void ResetTextureLimits()
{
    // Back to the starting 64 x 64 limits with aspect 1; the format mask and filter flag are left
    // as they are.
    gMaxTextureWidth = 64;
    gMaxTextureHeight = 64;
    gMinTextureWidth = 64;
    gMinTextureHeight = 64;
    gMaxTextureAspect = 1;
}

// Fills gPieceSizeTable. A length whose next power of two wastes at most 64 texels gets that power
// (200 gives 256). Otherwise it gets the largest power below that leaves a remainder under 64 or a
// remainder that is itself a power of two. Example: 300 would pad to 512, so d starts at 256 and
// 300 % 256 = 44 stops it there; 600 halves from 512 through 256 and 128 (remainder 88 each time)
// to 64.
void BuildPieceSizeTable()
{
    if (gPieceSizeTableBuilt)
        return;
    for (int n = 0; n < static_cast<int>(gPieceSizeTable.size()); ++n)
    {
        const int c = NextPowerOfTwo(n);
        if (c - n <= 64)
        {
            gPieceSizeTable[static_cast<std::size_t>(n)] = c;
            continue;
        }
        // This branch only runs when the padding exceeds 64, so c is at least 128 and d at least
        // 64; n % 64 is always below 64, so the loop ends by d = 64 at the latest. 320 stops at
        // 256 because its remainder of 64 is a power of two.
        int d = c / 2;
        while (n % d >= 64 && !std::has_single_bit(static_cast<unsigned>(n % d)))
            d /= 2;
        gPieceSizeTable[static_cast<std::size_t>(n)] = d;
    }
    gPieceSizeTableBuilt = true;
}

// Device pixel format for a format code; size 32 fills the structure's size field. The palette
// format sets only its flags and 8 bits, with no masks.
Platform::D3DPixelFormat TexturePixelFormat(int code)
{
    Platform::D3DPixelFormat f;
    f.size = 32;
    switch (code)
    {
    case kTextureFormatA8R8G8B8:
        f.flags = Platform::DDPF_RGB | Platform::DDPF_ALPHAPIXELS;
        f.rgbBitCount = 32;
        f.alphaMask = 0xFF000000;
        f.redMask = 0xFF0000;
        f.greenMask = 0xFF00;
        f.blueMask = 0xFF;
        break;
    case kTextureFormatA4R4G4B4:
        f.flags = Platform::DDPF_RGB | Platform::DDPF_ALPHAPIXELS;
        f.rgbBitCount = 16;
        f.alphaMask = 0xF000;
        f.redMask = 0x0F00;
        f.greenMask = 0xF0;
        f.blueMask = 0x0F;
        break;
    case kTextureFormatR5G6B5:
        f.flags = Platform::DDPF_RGB;
        f.rgbBitCount = 16;
        f.redMask = 0xF800;
        f.greenMask = 0x07E0;
        f.blueMask = 0x1F;
        break;
    case kTextureFormatPalette8:
        f.flags = Platform::DDPF_RGB | Platform::DDPF_PALETTEINDEXED8;
        f.rgbBitCount = 8;
        break;
    default:
        break;
    }
    return f;
}

// Reverse of TexturePixelFormat: the three RGB codes need flags, bit count and all four masks to
// match, the palette code only flags and bit count; 0 means no known format.
int TextureFormatCode(const Platform::D3DPixelFormat& format)
{
    for (const int code : {kTextureFormatA8R8G8B8, kTextureFormatA4R4G4B4, kTextureFormatR5G6B5})
    {
        const Platform::D3DPixelFormat known = TexturePixelFormat(code);
        if (format.flags == known.flags && format.rgbBitCount == known.rgbBitCount && format.redMask == known.redMask &&
            format.greenMask == known.greenMask && format.blueMask == known.blueMask &&
            format.alphaMask == known.alphaMask)
            return code;
    }
    const Platform::D3DPixelFormat palette = TexturePixelFormat(kTextureFormatPalette8);
    if (format.flags == palette.flags && format.rgbBitCount == palette.rgbBitCount)
        return kTextureFormatPalette8;
    return 0;
}

int TextureBytesPerTexel(int code)
{
    switch (code)
    {
    case kTextureFormatA8R8G8B8:
        return 4;
    case kTextureFormatA4R4G4B4:
    case kTextureFormatR5G6B5:
        return 2;
    case kTextureFormatPalette8:
        return 1;
    default:
        return 0;
    }
}

// Turns a wanted width and height into a texture size. Pieces64 forces 64 x 64. With adjust, a
// side at or over its maximum becomes the maximum, otherwise the next power of two (when forced or
// flagged) or the piece table's entry. Each side is then raised to its minimum, and the shorter
// one is doubled until the longer is at most aspect times it.
void ChooseTextureSize(int& width, int& height, bool forcePowerOfTwo, bool adjust, int imageFlags)
{
    if ((imageFlags & kTextureFlagPieces64) != 0)
    {
        width = 64;
        height = 64;
        return;
    }
    BuildPieceSizeTable();
    if (adjust)
    {
        const bool power = forcePowerOfTwo || (imageFlags & kTextureFlagPowerOfTwo) != 0;
        const auto side = [power](int n, int max)
        {
            if (n >= max)
                return max;
            if (power)
                return NextPowerOfTwo(n);
            // Below the maximum (at most 1024) every length has its entry; negative ones count as 0.
            const int index = std::clamp(n, 0, static_cast<int>(gPieceSizeTable.size()) - 1);
            return gPieceSizeTable[static_cast<std::size_t>(index)];
        };
        width = side(width, gMaxTextureWidth);
        height = side(height, gMaxTextureHeight);
    }
    width = std::max(width, gMinTextureWidth);
    height = std::max(height, gMinTextureHeight);
    // Sides of 0 cannot be brought within an aspect by doubling.
    if (width <= 0 || height <= 0)
        return;
    // Held in 64 bits so aspect * height is a 64-bit product. Example with aspect 8: 256 x 16
    // doubles height once to 32, since 256 > 128 but not > 256.
    const long long aspect = std::max(gMaxTextureAspect, 1);
    if (height < width)
    {
        while (width > aspect * height)
            height *= 2;
    }
    else if (width < height)
    {
        while (height > aspect * width)
            width *= 2;
    }
}

// An opaque image takes 5-6-5 when it is offered and the image's flags allow it; a palette made
// for the image wins over both. When the choice is still 8-8-8-8, the image moves to 4-4-4-4 when
// 8-8-8-8 is not offered, or with Prefer4444 when 4-4-4-4 is offered. When neither is offered,
// 4-4-4-4 is returned.
int ChooseTextureFormat(bool opaque, bool paletteMade, int imageFlags, int supported)
{
    int format = kTextureFormatA8R8G8B8;
    if (opaque && (supported & kTextureFormatR5G6B5) != 0 && (imageFlags & kTextureFlagNo565) == 0)
        format = kTextureFormatR5G6B5;
    if (paletteMade)
        format = kTextureFormatPalette8;
    if (format == kTextureFormatA8R8G8B8)
    {
        const bool offers8888 = (supported & kTextureFormatA8R8G8B8) != 0;
        const bool offers4444 = (supported & kTextureFormatA4R4G4B4) != 0;
        if ((imageFlags & kTextureFlagPrefer4444) != 0 ? (offers4444 || !offers8888) : !offers8888)
            format = kTextureFormatA4R4G4B4;
    }
    return format;
}

// Writes the width x height part of source at (x, y) into texels, with pitch bytes per row. The
// copied part is cut to the source. Where it falls short, one more texel to the right and one more
// row below repeat the last column and row, so the texel just past the image holds its edge
// colour. Nothing is written for an unknown format, a null target, an empty part or a negative x
// or y.
void ConvertToTexels(const TextureSource& source, int x, int y, int width, int height, int format, void* texels,
                     int pitch)
{
    const int bytes = TextureBytesPerTexel(format);
    if (bytes == 0 || texels == nullptr)
        return;
    const int w = std::min(width, source.width - x);
    const int h = std::min(height, source.height - y);
    if (w <= 0 || h <= 0 || x < 0 || y < 0)
        return;
    // Colours come from palette[index] only when both palette and indices are set; otherwise bits
    // is read directly.
    const bool paletted = source.palette != nullptr && source.indices != nullptr;
    if (!paletted && source.bits == nullptr)
        return;
    const bool extendRight = w < width;
    const bool extendDown = h < height;
    auto* base = static_cast<std::uint8_t*>(texels);
    for (int row = 0; row < h; ++row)
    {
        const std::size_t from =
            static_cast<std::size_t>(y + row) * static_cast<std::size_t>(source.width) + static_cast<std::size_t>(x);
        std::uint8_t* out = base + static_cast<std::ptrdiff_t>(row) * pitch;
        for (int col = 0; col < w; ++col)
        {
            const std::size_t i = from + static_cast<std::size_t>(col);
            const std::uint8_t index = paletted ? source.indices[i] : 0;
            const std::uint32_t c = paletted ? source.palette[index] : source.bits[i];
            StoreTexel(out + col * bytes, format, c, index);
        }
        if (extendRight)
            std::memcpy(out + w * bytes, out + (w - 1) * bytes, static_cast<std::size_t>(bytes));
    }
    if (extendDown)
    {
        // The repeated row also takes the repeated texel when there is one, so the corner past
        // both edges matches the last pixel.
        const int rowBytes = (w + (extendRight ? 1 : 0)) * bytes;
        std::memcpy(base + static_cast<std::ptrdiff_t>(h) * pitch, base + static_cast<std::ptrdiff_t>(h - 1) * pitch,
                    static_cast<std::size_t>(rowBytes));
    }
}

// Reverse conversion into 0xAARRGGBB: height rows of width texels go into out, with outStride
// pixels per row. 5-6-5 and 4-4-4-4 texels come out opaque, the 4-4-4-4 alpha nibble being
// dropped. Unknown formats, and palette texels when no palette is given, give 0.
void ConvertFromTexels(const void* texels, int pitch, int format, const Platform::PaletteEntry* palette, int width,
                       int height, std::uint32_t* out, int outStride)
{
    const auto* base = static_cast<const std::uint8_t*>(texels);
    for (int row = 0; row < height; ++row)
    {
        const std::uint8_t* in = base + static_cast<std::ptrdiff_t>(row) * pitch;
        std::uint32_t* dest = out + static_cast<std::ptrdiff_t>(row) * outStride;
        for (int col = 0; col < width; ++col)
        {
            std::uint32_t p = 0;
            switch (format)
            {
            case kTextureFormatA8R8G8B8:
                std::memcpy(&p, in + col * 4, 4);
                break;
            case kTextureFormatA4R4G4B4:
            {
                const std::uint32_t t = Load16(in + col * 2);
                // Each 4-bit channel goes to the top of its byte: a red nibble of 0xF gives 0xF0.
                p = 0xFF000000u | (((t >> 8) & 0xF) << 20) | (((t >> 4) & 0xF) << 12) | ((t & 0xF) << 4);
                break;
            }
            case kTextureFormatR5G6B5:
            {
                const std::uint32_t t = Load16(in + col * 2);
                // Channels land at the top of their bytes with the low bits 0: a full 6-bit green
                // gives 0xFC.
                p = 0xFF000000u | (((t >> 11) & 0x1F) << 19) | (((t >> 5) & 0x3F) << 10) | ((t & 0x1F) << 3);
                break;
            }
            case kTextureFormatPalette8:
                if (palette != nullptr)
                {
                    const Platform::PaletteEntry& e = palette[in[col]];
                    // The entry's flags byte becomes the alpha.
                    p = (static_cast<std::uint32_t>(e.flags) << 24) | (static_cast<std::uint32_t>(e.red) << 16) |
                        (static_cast<std::uint32_t>(e.green) << 8) | e.blue;
                }
                break;
            default:
                break;
            }
            dest[col] = p;
        }
    }
}

std::uint32_t DiffuseOf(const Color& color)
{
    return color.ToInt();
}

// --- Vertex lists and clipping ---------------------------------------------------------------------------

void VertexList::Add(const D3DTLVertex& vertex)
{
    // A full list doubles its capacity and copies its vertices into a new heap block before the
    // add.
    if (mCount == mCapacity)
    {
        const int capacity = mCapacity * 2;
        auto grown = std::make_unique<D3DTLVertex[]>(static_cast<std::size_t>(capacity));
        std::copy(Data(), Data() + mCount, grown.get());
        mHeap = std::move(grown);
        mCapacity = capacity;
    }
    Data()[mCount++] = vertex;
}

void VertexList::CopyFrom(const VertexList& other)
{
    Clear();
    for (int i = 0; i < other.Size(); ++i)
        Add(other[i]);
}

D3DTLVertex LerpVertex(const D3DTLVertex& p, const D3DTLVertex& c, float t)
{
    D3DTLVertex v = p;
    v.x = p.x + t * (c.x - p.x);
    v.y = p.y + t * (c.y - p.y);
    v.tu = p.tu + t * (c.tu - p.tu);
    v.tv = p.tv + t * (c.tv - p.tv);
    if (p.diffuse != c.diffuse)
    {
        std::uint32_t diffuse = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const auto from = static_cast<int>((p.diffuse >> shift) & 0xFF);
            const auto to = static_cast<int>((c.diffuse >> shift) & 0xFF);
            const auto channel = static_cast<int>(static_cast<float>(from) + t * static_cast<float>(to - from));
            diffuse |= static_cast<std::uint32_t>(std::clamp(channel, 0, 255)) << shift;
        }
        v.diffuse = diffuse;
    }
    return v;
}

void ClipPolygonMin(const VertexList& in, VertexList& out, VertexComponent component, float bound)
{
    ClipPolygon<true>(in, out, component, bound);
}

void ClipPolygonMax(const VertexList& in, VertexList& out, VertexComponent component, float bound)
{
    ClipPolygon<false>(in, out, component, bound);
}

// Keeps the part with 0 <= tu < 1 and 0 <= tv < 1 in four passes that alternate between the two
// lists, so the result ends in polygon and scratch holds the third pass's output.
void ClipToUnitSquare(VertexList& polygon, VertexList& scratch)
{
    ClipPolygonMin(polygon, scratch, VertexComponent::Tu, 0.0f);
    ClipPolygonMin(scratch, polygon, VertexComponent::Tv, 0.0f);
    ClipPolygonMax(polygon, scratch, VertexComponent::Tu, 1.0f);
    ClipPolygonMax(scratch, polygon, VertexComponent::Tv, 1.0f);
}

// The rectangle's right and bottom edges, x + width and y + height, are exclusive bounds.
void ClipPolygonToRect(VertexList& polygon, VertexList& scratch, const Rect& rect)
{
    ClipPolygonToBounds(polygon, scratch, static_cast<float>(rect.mX), static_cast<float>(rect.mY),
                        static_cast<float>(rect.mX + rect.mWidth), static_cast<float>(rect.mY + rect.mHeight));
}

// Same alternation as ClipToUnitSquare: left and top keep coordinates at or above them, right and
// bottom keep those below.
void ClipPolygonToBounds(VertexList& polygon, VertexList& scratch, float left, float top, float right, float bottom)
{
    ClipPolygonMin(polygon, scratch, VertexComponent::X, left);
    ClipPolygonMin(scratch, polygon, VertexComponent::Y, top);
    ClipPolygonMax(polygon, scratch, VertexComponent::X, right);
    ClipPolygonMax(scratch, polygon, VertexComponent::Y, bottom);
}

// --- Texture data ----------------------------------------------------------------------------------------

void TextureData::SetupPieces(int width, int height)
{
    // Pieces take the size ChooseTextureSize gives for the whole image. The last column and row
    // get sizes chosen as powers of two for the leftover width and height, and the corner piece
    // for both leftovers. Example with maximum 1024, minimum 64 and a loose aspect: 300 x 100
    // gives 256 x 128 pieces, a last column of 64 x 128 for the 44 leftover columns, and 2 columns
    // by 1 row.
    int pieceWidth = width;
    int pieceHeight = height;
    ChooseTextureSize(pieceWidth, pieceHeight, false, true, ImageFlags);
    PieceWidth = pieceWidth;
    PieceHeight = pieceHeight;

    // A side that divides evenly keeps ordinary pieces in its last column or row; the corner then takes
    // that ordinary size on that side.
    int rw = PieceWidth;
    int rh = PieceHeight;
    if (width % PieceWidth != 0)
    {
        rw = width % PieceWidth;
        // rh comes back changed too when the aspect or minimum demands it, and the last column
        // keeps that height.
        ChooseTextureSize(rw, rh, true, true, ImageFlags);
    }
    int bw = PieceWidth;
    int bh = PieceHeight;
    if (height % PieceHeight != 0)
    {
        bh = height % PieceHeight;
        ChooseTextureSize(bw, bh, true, true, ImageFlags);
    }
    int cw = rw;
    int ch = bh;
    ChooseTextureSize(cw, ch, true, true, ImageFlags);

    // Rounded-up division: 300 wide in 256-wide pieces gives 2 columns.
    Columns = (width + PieceWidth - 1) / PieceWidth;
    Rows = (height + PieceHeight - 1) / PieceHeight;
    Pieces.assign(static_cast<std::size_t>(std::max(Columns, 0)) * static_cast<std::size_t>(std::max(Rows, 0)),
                  TexturePiece{nullptr, PieceWidth, PieceHeight});
    // The last-column pass runs before the bottom-row pass, which overwrites the bottom-right
    // piece; the corner is set last so that piece ends with the corner size. With one row, the
    // bottom-row pass overwrites every last-column entry.
    for (int row = 0; row < Rows; ++row)
    {
        TexturePiece& last = Pieces[static_cast<std::size_t>(row * Columns + Columns - 1)];
        last.width = rw;
        last.height = rh;
    }
    for (int col = 0; col < Columns; ++col)
    {
        TexturePiece& bottom = Pieces[static_cast<std::size_t>((Rows - 1) * Columns + col)];
        bottom.width = bw;
        bottom.height = bh;
    }
    if (!Pieces.empty())
    {
        Pieces.back().width = cw;
        Pieces.back().height = ch;
    }
    // The image's extent in piece units: 300 / 256 = 1.171875 across and 100 / 128 = 0.78125 down
    // in the example. DrawTriangleList scales 0-to-1 coordinates by these and takes the piece
    // column and row from the whole part.
    MaxU = static_cast<float>(width) / static_cast<float>(PieceWidth);
    MaxV = static_cast<float>(height) / static_cast<float>(PieceHeight);
}

// Drops the textures and palette but keeps the piece layout, and resets the byte count that Update
// adds to.
void TextureData::ReleasePieces()
{
    for (TexturePiece& piece : Pieces)
        piece.texture.reset();
    Palette.reset();
    TextureBytes = 0;
}

// Finds the piece holding image pixel (x, y) and cuts width and height (in and out) to what
// remains of that piece from there; the area's u and v span that part of the piece's texture. A
// null piece means outside the grid or nothing left. Example in the 300 x 100 layout: x = 270 with
// width 30 gives column 1, local x 14, u from 14/64 to 44/64.
PieceArea TextureData::GetPiece(int x, int y, int& width, int& height) const
{
    PieceArea area;
    if (x < 0 || y < 0 || PieceWidth <= 0 || PieceHeight <= 0)
        return area;
    const int col = x / PieceWidth;
    const int row = y / PieceHeight;
    if (col >= Columns || row >= Rows)
        return area;
    const TexturePiece& piece = Pieces[static_cast<std::size_t>(row * Columns + col)];
    const int lx = x % PieceWidth;
    const int ly = y % PieceHeight;
    // The cut is to the piece's texture size, not to the image, and in the last column or row that
    // size can exceed what the image fills (64 against 44 leftover columns above).
    const int right = std::min(lx + width, piece.width);
    const int bottom = std::min(ly + height, piece.height);
    width = right - lx;
    height = bottom - ly;
    if (width <= 0 || height <= 0)
        return area;
    const auto pw = static_cast<float>(piece.width);
    const auto ph = static_cast<float>(piece.height);
    area.piece = &piece;
    area.ua = static_cast<float>(lx) / pw;
    area.va = static_cast<float>(ly) / ph;
    area.ub = static_cast<float>(right) / pw;
    area.vb = static_cast<float>(bottom) / ph;
    return area;
}

// Same look-up for fractional positions; column and row are truncated from x / PieceWidth and y /
// PieceHeight.
PieceArea TextureData::GetPiece(float x, float y, float& width, float& height) const
{
    PieceArea area;
    if (x < 0.0f || y < 0.0f || PieceWidth <= 0 || PieceHeight <= 0)
        return area;
    const auto col = static_cast<int>(x / static_cast<float>(PieceWidth));
    const auto row = static_cast<int>(y / static_cast<float>(PieceHeight));
    if (col >= Columns || row >= Rows)
        return area;
    const TexturePiece& piece = Pieces[static_cast<std::size_t>(row * Columns + col)];
    const float lx = x - static_cast<float>(col * PieceWidth);
    const float ly = y - static_cast<float>(row * PieceHeight);
    const float right = std::min(lx + width, static_cast<float>(piece.width));
    const float bottom = std::min(ly + height, static_cast<float>(piece.height));
    width = right - lx;
    height = bottom - ly;
    if (width <= 0.0f || height <= 0.0f)
        return area;
    area.piece = &piece;
    area.ua = lx / static_cast<float>(piece.width);
    area.va = ly / static_cast<float>(piece.height);
    area.ub = right / static_cast<float>(piece.width);
    area.vb = bottom / static_cast<float>(piece.height);
    return area;
}

// Uploads image into the pieces, rebuilding them when size, format or flags change or none exist,
// otherwise refilling the existing textures. Size and change count are recorded only after every
// piece has been filled.
void TextureData::Update(MemoryImage& image, D3DInterface& renderer)
{
    image.DropSoftwareBuffers();
    image.UpdateAlphaFlags();

    const std::uint32_t* colourTable = image.GetPalette();
    std::shared_ptr<Platform::D3DPalette> palette;
    // A failed palette clears the palette bit for every later image, since the mask is global.
    if (colourTable != nullptr && (gSupportedTextureFormats & kTextureFormatPalette8) != 0)
    {
        palette = renderer.CreateTexturePalette(colourTable);
        if (!palette)
            gSupportedTextureFormats &= ~kTextureFormatPalette8;
    }
    // Alpha or transparency rules out 5-6-5; the chosen format also decides whether the pieces
    // must be rebuilt.
    const int format = ChooseTextureFormat(!image.HasAlpha() && !image.HasTrans(), palette != nullptr,
                                           image.GetTextureFlags(), gSupportedTextureFormats);

    const bool create = image.GetWidth() != ImageWidth || image.GetHeight() != ImageHeight || format != Format ||
                        image.GetTextureFlags() != ImageFlags || Pieces.empty();
    if (create)
    {
        ReleasePieces();
        Format = format;
        ImageFlags = image.GetTextureFlags();
        SetupPieces(image.GetWidth(), image.GetHeight());
    }
    // One palette is counted however often the image's colours are uploaded again.
    if (Palette && !create)
        TextureBytes -= 1024;
    Palette = palette;
    if (Palette)
        TextureBytes += 1024;

    TextureSource source;
    source.width = image.GetWidth();
    source.height = image.GetHeight();
    // A paletted image hands over its colour table and indices and no bits.
    if (colourTable != nullptr)
    {
        source.palette = colourTable;
        source.indices = image.GetPaletteIndices();
    }
    else
    {
        source.bits = image.GetBits();
    }

    const int bytes = TextureBytesPerTexel(format);
    std::size_t index = 0;
    // Steps over the image by the piece size, row by row, so index follows the row-major order
    // SetupPieces laid out and (x, y) is each piece's corner in the image.
    for (int y = 0; y < source.height; y += PieceHeight)
    {
        for (int x = 0; x < source.width && index < Pieces.size(); x += PieceWidth, ++index)
        {
            TexturePiece& piece = Pieces[index];
            if (create)
            {
                piece.texture = renderer.CreateTexture(piece.width, piece.height, format);
                if (!piece.texture)
                {
                    // Format 0 and the unchanged size and change count mark the upload as
                    // unfinished; pieces made before this one keep their textures and counted
                    // bytes.
                    Format = 0;
                    return;
                }
                // Texture bytes counted at the piece's full size, not the part the image covers.
                TextureBytes += piece.width * bytes * piece.height;
            }
            // A palette made by this update replaces the one the textures were made with, so indices
            // uploaded now are shown with the colours they were made for.
            if (Palette && piece.texture)
                piece.texture->SetPalette(Palette);
            // The full texture size is asked for, so in the last column and row the asked part
            // reaches past the image.
            if (piece.texture)
                renderer.CopyImageToTexture(source, *piece.texture, x, y, piece.width, piece.height, format);
        }
    }
    ImageWidth = image.GetWidth();
    ImageHeight = image.GetHeight();
    UploadedChangeCount = image.GetChangeCount();
    Format = format;
}

namespace
{

// Walks the source rectangle in bands from its top and each band in pieces from its left, each as large as
// the piece look-up allows; visit(area, qx, qy, w, h) gets every piece with its corner, which starts at
// (startX, startY) and advances by the pieces' sizes. Stops where the source leaves the image.
template <class Visit>
void WalkPieces(const TextureData& data, const Rect& source, float startX, float startY, Visit&& visit)
{
    float qy = startY;
    int sourceY = source.mY;
    int rowsLeft = source.mHeight;
    while (rowsLeft > 0)
    {
        float qx = startX;
        int sourceX = source.mX;
        int columnsLeft = source.mWidth;
        // The first piece of a band fixes its height, cut to that piece; later pieces in the band
        // are asked for that height and the band advances by it. Example: a 300 x 100 source at
        // (0, 0) in the 256 x 128 layout gives one band of height 100 with pieces 256 and 44 wide.
        int band = rowsLeft;
        bool first = true;
        while (columnsLeft > 0)
        {
            int w = columnsLeft;
            int h = band;
            const PieceArea area = data.GetPiece(sourceX, sourceY, w, h);
            // A miss ends the band, as when the source runs past the grid's right side.
            if (area.piece == nullptr)
                break;
            if (first)
                band = h;
            first = false;
            visit(area, qx, qy, static_cast<float>(w), static_cast<float>(h));
            qx += static_cast<float>(w);
            sourceX += w;
            columnsLeft -= w;
        }
        if (first)
            break; // the source lies outside the image: nothing more can be found below
        qy += static_cast<float>(band);
        sourceY += band;
        rowsLeft -= band;
    }
}

} // namespace

// Draws the source rectangle unscaled with its top-left at (x, y), one strip per piece.
void TextureData::DrawPieces(D3DInterface& renderer, const Rect& source, float x, float y, std::uint32_t diffuse) const
{
    WalkPieces(*this, source, x, y,
               [&](const PieceArea& area, float destX, float destY, float fw, float fh)
               {
                   // Corners go top-left, bottom-left, top-right, bottom-right to make a
                   // two-triangle strip, moved up and left by half a pixel so each texel's centre
                   // falls on a pixel centre.
                   const D3DTLVertex quad[4] = {
                       MakeVertex(destX - 0.5f, destY - 0.5f, diffuse, area.ua, area.va),
                       MakeVertex(destX - 0.5f, destY + fh - 0.5f, diffuse, area.ua, area.vb),
                       MakeVertex(destX + fw - 0.5f, destY - 0.5f, diffuse, area.ub, area.va),
                       MakeVertex(destX + fw - 0.5f, destY + fh - 0.5f, diffuse, area.ub, area.vb),
                   };
                   renderer.SetStageTexture(area.piece->texture.get());
                   renderer.DrawVertices(Platform::D3DPT_TRIANGLESTRIP, quad, 4, "DrawPrimitive (Tri) 1");
               });
}

void TextureData::DrawTransformed(D3DInterface& renderer, const Rect& source, const Matrix3& matrix, float x, float y,
                                  bool centred, const Rect* clip, std::uint32_t diffuse) const
{
    // Centred places corners relative to the source's middle; otherwise they start at its
    // top-left, and only then are they moved by half a pixel.
    const float startX = centred ? -static_cast<float>(source.mWidth) / 2.0f : 0.0f;
    const float startY = centred ? -static_cast<float>(source.mHeight) / 2.0f : 0.0f;
    const float offset = centred ? 0.0f : -0.5f;
    const auto place = [&](float qx, float qy, float tu, float tv)
    {
        Vector2f out;
        matrix.TransformPoint(out, Vector2f{qx, qy});
        return MakeVertex(out.x + x + offset, out.y + y + offset, diffuse, tu, tv);
    };

    VertexList polygon;
    VertexList scratch;
    WalkPieces(*this, source, startX, startY,
               [&](const PieceArea& area, float qx, float qy, float fw, float fh)
               {
                   const D3DTLVertex corners[4] = {
                       place(qx, qy, area.ua, area.va),
                       place(qx, qy + fh, area.ua, area.vb),
                       place(qx + fw, qy, area.ub, area.va),
                       place(qx + fw, qy + fh, area.ub, area.vb),
                   };
                   renderer.SetStageTexture(area.piece->texture.get());
                   bool outside = false;
                   if (clip != nullptr)
                   {
                       const auto left = static_cast<float>(clip->mX);
                       const auto top = static_cast<float>(clip->mY);
                       const auto right = static_cast<float>(clip->mX + clip->mWidth);
                       const auto bottom = static_cast<float>(clip->mY + clip->mHeight);
                       // Any corner outside the half-open clip rectangle sends the whole piece
                       // through the clipper, which draws nothing for a piece lying entirely
                       // outside.
                       for (const D3DTLVertex& v : corners)
                           outside = outside || v.x < left || v.y < top || v.x >= right || v.y >= bottom;
                   }
                   if (!outside)
                   {
                       renderer.DrawVertices(Platform::D3DPT_TRIANGLESTRIP, corners, 4, "DrawPrimitive (Tri) 3");
                       return;
                   }
                   // Strip order 0, 1, 3, 2 gives the perimeter top-left, bottom-left,
                   // bottom-right, top-right that clipping and the fan need.
                   polygon.Clear();
                   polygon.Add(corners[0]);
                   polygon.Add(corners[1]);
                   polygon.Add(corners[3]);
                   polygon.Add(corners[2]);
                   ClipPolygonToRect(polygon, scratch, *clip);
                   // Fewer than three vertices left means nothing of the piece is inside.
                   if (polygon.Size() > 2)
                       renderer.DrawVertices(Platform::D3DPT_TRIANGLEFAN, polygon.Data(), polygon.Size(),
                                             "DrawPrimitive (Tri) 2");
               });
}

// Draws triangleCount triangles of three vertices each at offset (x, y), with u and v running 0 to
// 1 over the whole image; a vertex colour of 0 takes diffuse instead.
void TextureData::DrawTriangleList(D3DInterface& renderer, const TriangleVertex* vertices, int triangleCount, float x,
                                   float y, std::uint32_t diffuse, const Rect* clip) const
{
    if (vertices == nullptr || triangleCount <= 0 || Pieces.empty())
        return;
    const auto vertexOf = [&](const TriangleVertex& t)
    { return MakeVertex(x + t.x, y + t.y, t.color != 0 ? t.color : diffuse, t.u * MaxU, t.v * MaxV); };

    // Triangle vertices are not moved by half a pixel, so pixel centres lie on whole coordinates. The
    // software rasterizer clips to lines through the centres of the clip's first and last columns and
    // rows, and its fill rule then leaves out the pixels on the right and bottom lines; the same lines
    // here give the same pixels.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    if (clip != nullptr)
    {
        left = static_cast<float>(clip->mX);
        top = static_cast<float>(clip->mY);
        // Example: a clip at x 10 with width 20 gives left 10 and right 29.
        right = static_cast<float>(clip->mX + clip->mWidth - 1);
        bottom = static_cast<float>(clip->mY + clip->mHeight - 1);
    }
    // A vertex on the right or bottom line counts as outside, so such a triangle goes through the
    // clipper instead of the batch.
    const auto inside = [&](const D3DTLVertex& v)
    { return clip == nullptr || (v.x >= left && v.y >= top && v.x < right && v.y < bottom); };

    VertexList list;
    VertexList scratch;
    // When the whole image fits the first piece, every triangle uses that texture and unclipped
    // triangles are batched.
    if (MaxU <= 1.0f && MaxV <= 1.0f)
    {
        renderer.SetStageTexture(Pieces.front().texture.get());
        const auto flush = [&]
        {
            if (list.Size() > 0)
                renderer.DrawVertices(Platform::D3DPT_TRIANGLELIST, list.Data(), list.Size(),
                                      "DrawPrimitive (TriList)");
            list.Clear();
        };
        VertexList polygon;
        for (int i = 0; i < triangleCount; ++i)
        {
            const D3DTLVertex triangle[3] = {vertexOf(vertices[i * 3]), vertexOf(vertices[i * 3 + 1]),
                                             vertexOf(vertices[i * 3 + 2])};
            if (inside(triangle[0]) && inside(triangle[1]) && inside(triangle[2]))
            {
                for (const D3DTLVertex& v : triangle)
                    list.Add(v);
            }
            else
            {
                // Drawn in its place among the listed ones, so overlapping blended triangles keep their order.
                flush();
                polygon.Clear();
                for (const D3DTLVertex& v : triangle)
                    polygon.Add(v);
                ClipPolygonToBounds(polygon, scratch, left, top, right, bottom);
                if (polygon.Size() > 2)
                    renderer.DrawVertices(Platform::D3DPT_TRIANGLEFAN, polygon.Data(), polygon.Size(),
                                          "DrawPrimitive (Tri) 2");
            }
            // Flushes at kTrianglesPerCall triangles (300 vertices) and after the last triangle.
            if (list.Size() == kTrianglesPerCall * 3 || i == triangleCount - 1)
                flush();
        }
        return;
    }

    // Otherwise each triangle is cut along piece boundaries; in piece units its u and v span
    // decides which columns and rows it touches, so u from 0.5 to 1.2 visits columns 0 and 1.
    const TexturePiece& firstPiece = Pieces.front();
    for (int i = 0; i < triangleCount; ++i)
    {
        D3DTLVertex triangle[3];
        float minU = MaxU;
        float minV = MaxV;
        float maxU = 0.0f;
        float maxV = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            triangle[k] = vertexOf(vertices[i * 3 + k]);
            minU = std::min(minU, triangle[k].tu);
            minV = std::min(minV, triangle[k].tv);
            maxU = std::max(maxU, triangle[k].tu);
            maxV = std::max(maxV, triangle[k].tv);
        }
        // Clamped to the grid, so parts of a triangle beyond the grid's columns and rows are never
        // drawn.
        const int firstColumn = std::max(static_cast<int>(std::floor(minU)), 0);
        const int endColumn = std::min(static_cast<int>(std::ceil(maxU)), Columns);
        const int firstRow = std::max(static_cast<int>(std::floor(minV)), 0);
        const int endRow = std::min(static_cast<int>(std::ceil(maxV)), Rows);
        for (int row = firstRow; row < endRow; ++row)
        {
            for (int col = firstColumn; col < endColumn; ++col)
            {
                const TexturePiece& piece = Pieces[static_cast<std::size_t>(row * Columns + col)];
                list.Clear();
                for (const D3DTLVertex& corner : triangle)
                {
                    // Shifted into the piece's own 0-to-1 range. The last row and column may hold
                    // pieces of another size, so there the local coordinate is rescaled by the
                    // first piece's side over this piece's. With 256 and 64, image u 0.9 of 300
                    // becomes 1.0546875, local 0.0546875, times 4 gives 0.21875: texel 14 of the
                    // 64-wide piece, image x 270.
                    D3DTLVertex v = corner;
                    v.tu -= static_cast<float>(col);
                    v.tv -= static_cast<float>(row);
                    if (row == Rows - 1)
                        v.tv *= static_cast<float>(firstPiece.height) / static_cast<float>(piece.height);
                    if (col == Columns - 1)
                        v.tu *= static_cast<float>(firstPiece.width) / static_cast<float>(piece.width);
                    list.Add(v);
                }
                // Keeps the part of the triangle over this piece, then, with a clip, the part
                // inside the clip lines; every piece part is clipped here, not only triangles with
                // a corner outside.
                ClipToUnitSquare(list, scratch);
                if (clip != nullptr)
                    ClipPolygonToBounds(list, scratch, left, top, right, bottom);
                if (list.Size() <= 2)
                    continue;
                renderer.SetStageTexture(piece.texture.get());
                renderer.DrawVertices(Platform::D3DPT_TRIANGLEFAN, list.Data(), list.Size(), "DrawPrimitive (Tri) 4");
            }
        }
    }
}

} // namespace Kest
