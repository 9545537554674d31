/*
 * Works out, in plain integer arithmetic, what a triangle rasterizer writes into an ARGB, x888,
 * RGB565 or RGB555 framebuffer. DrawStrip splits a strip into triangles, clips each one to a
 * polygon, converts vertices to 16.16 fixed point and fans the polygon into triangles for Fill.
 * Fill decodes the mode index and picks the interpolated fields. Cover uses MakeSetup's edge and
 * gradient setup to walk rows and spans, handing each covered pixel's field values back to Fill.
 * Fill then runs the untextured shading rule, or the textured sample-then-write rule, for the
 * pixel's layout. Intermediates are held in 128-bit integers and cut down with Low32/Low64, so
 * each value wraps exactly as a 32- or 64-bit integer would.
 */
#include "tri_raster_reference.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace RasterReference
{
namespace
{

// Wide holds any product of two 64-bit values exactly, so wrapping happens only where Low32 or
// Low64 is applied.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;
using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

// 32-bit two's-complement wrap of any integer.
int32_t Low32(Wide value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<UWide>(value) & 0xFFFFFFFFu));
}
int64_t Low64(Wide value)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<UWide>(value)));
}
// "A product shifted by k": keep 64 bits of the product, shift arithmetically, keep 32 bits.
int32_t ProductShifted(Wide a, Wide b, int k)
{
    // Example: a = 0x30000 (3.0), b = 0x8000 (0.5), k = 16 gives 0x180000000 >> 16 = 0x18000
    // (1.5).
    return Low32(Low64(a * b) >> k);
}
int32_t CeilFixed(int32_t value)
{
    // Ceiling of a 16.16 value as an integer, wrapping at 32 bits before the shift: 0x18000 (1.5)
    // gives 2, and 0x20000 stays 2.
    return Low32(Wide{value} + 0xFFFF) >> 16;
}
int64_t InverseOf(int32_t d)
{
    // Reciprocal of a 16.16 value in 32.32 form, so a 16.16 numerator times it shifted right by 32
    // is a 16.16 quotient; d = 0x20000 (2.0) gives 2^31 (0.5). MakeSetup calls it only after
    // checks that make d nonzero.
    return (int64_t{1} << 48) / d;
}
int Field(const TriRasterVertex& v, int field)
{
    // Index order is 0 x, 1 y, 2 alpha, 3 red, 4 green, 5 blue, 6 u, 7 v, which Fill's field lists
    // rely on; field must be 0 to 7.
    const int32_t all[8] = {v.x, v.y, v.alpha, v.red, v.green, v.blue, v.u, v.v};
    return all[field];
}

// Pixel rows yT to yB-1 are drawn, and yM splits the upper and lower halves. aL0, daL and grad run
// parallel to the fields list: each field's value on the long edge at row yT, its step per row,
// and its step per pixel in x.
struct Setup
{
    int32_t yT = 0, yM = 0, yB = 0;
    bool longLeft = false;
    int32_t xL0 = 0, dxL = 0; // long edge at row yT and its slope
    int32_t xU0 = 0, dxU = 0; // short edge of the upper half at row yT
    int32_t xD0 = 0, dxD = 0; // short edge of the lower half at row yM
    std::vector<int32_t> aL0, daL, grad;
};

bool MakeSetup(const TriRasterVertex* vertices, const std::vector<int>& fields, Setup& s)
{
    // Stable sort of the three by y (strictly greater swaps).
    const TriRasterVertex* p[3] = {&vertices[0], &vertices[1], &vertices[2]};
    // Compare-swaps on pairs (0,1), (1,2), (0,1) sort three entries; the strict test keeps
    // vertices with equal y in input order.
    for (int pass = 0; pass < 3; ++pass)
    {
        const int i = pass == 1 ? 1 : 0;
        if (p[i]->y > p[i + 1]->y)
            std::swap(p[i], p[i + 1]);
    }
    const TriRasterVertex& t = *p[0];
    const TriRasterVertex& m = *p[1];
    const TriRasterVertex& b = *p[2];
    s.yT = CeilFixed(t.y);
    s.yM = CeilFixed(m.y);
    s.yB = CeilFixed(b.y);
    // No integer row lies between top and bottom after rounding, so nothing is covered.
    if (s.yT == s.yB)
        return false;
    // rl is the reciprocal of the long edge's height, making dxL the change in x per unit of y.
    const int64_t rl = InverseOf(Low32(Wide{b.y} - t.y));
    s.dxL = ProductShifted(Low32(Wide{b.x} - t.x), rl, 32);
    const int32_t tmY = Low32(Wide{m.y} - t.y);
    // xAtM is the long edge's x at the middle vertex's y; if it equals m.x the triangle has no
    // width there and nothing is drawn.
    const int32_t xAtM = Low32(Wide{t.x} + ProductShifted(s.dxL, tmY, 16));
    if (xAtM == m.x)
        return false;
    s.longLeft = xAtM < m.x;
    // Distance from t.y down to the first sampled row, used to move edges and fields from the top
    // vertex to row yT: t.y = 0x18000 (1.5) and yT = 2 give 0x8000.
    const int32_t pre = Low32(Wide{s.yT} * 65536 - t.y);
    s.xL0 = Low32(Wide{t.x} + ProductShifted(s.dxL, pre, 16));
    // rw inverts the span width at the middle vertex's y; the width is negative when the long edge
    // is on the right, and the sign carries into grad.
    const int64_t rw = InverseOf(Low32(Wide{m.x} - xAtM));
    for (int f : fields)
    {
        const int32_t d = ProductShifted(Low32(Wide{Field(b, f)} - Field(t, f)), rl, 32);
        s.daL.push_back(d);
        s.aL0.push_back(Low32(Wide{Field(t, f)} + ProductShifted(d, pre, 16)));
        // alongLong is the field's change down the long edge to the middle vertex's y; across is
        // the middle vertex's value minus the long edge's value at that y, and across times rw is
        // the per-pixel gradient.
        const int64_t alongLong = Low64(Wide{d} * tmY) >> 16;
        const int64_t across = Low64(Wide{Field(m, f)} - Field(t, f) - alongLong);
        s.grad.push_back(ProductShifted(across, rw, 32));
    }
    // When the upper half has no rows, dxU and xU0 stay 0 and Cover never reads them, since no row
    // is below yM.
    if (s.yM != s.yT)
    {
        s.dxU = ProductShifted(Low32(Wide{m.x} - t.x), InverseOf(tmY), 32);
        s.xU0 = Low32(Wide{t.x} + ProductShifted(s.dxU, pre, 16));
    }
    if (s.yB != s.yM)
    {
        s.dxD = ProductShifted(Low32(Wide{b.x} - m.x), InverseOf(Low32(Wide{b.y} - m.y)), 32);
        // preM measures from the middle vertex down to row yM, just as pre does for the top
        // vertex.
        const int32_t preM = Low32(Wide{s.yM} * 65536 - m.y);
        s.xD0 = Low32(Wide{m.x} + ProductShifted(s.dxD, preM, 16));
    }
    return true;
}

// Index 0 is the lowest byte (blue in an ARGB word) and index 3 the alpha byte.
uint32_t Byte(uint32_t word, int index)
{
    return (word >> (8 * index)) & 0xFFu;
}
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// x888 writes add the channels as one word, as the blend's bound (each sum at most 254) allows.
uint32_t PackOpaque(uint32_t r, uint32_t g, uint32_t b)
{
    return ((r << 16) + (g << 8) + b) | 0xFF000000u;
}
uint32_t NonNegative(int32_t value)
{
    // Interpolation can undershoot below zero; such values become 0 before they are treated as
    // unsigned channels.
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

struct Channels
{
    uint32_t r, g, b;
};

// --- Untextured pixel rules ---------------------------------------------------------------------------------

void ShadeArgb(uint32_t& pixel, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // a, r, g and b are 8.16 interpolated values. Alpha above 240 overwrites the pixel as opaque,
    // and alpha of 8 or less leaves it untouched.
    if (a > 0xF00000u)
    {
        pixel = Pack(255, (r >> 16) & 0xFF, (g >> 16) & 0xFF, (b >> 16) & 0xFF);
        return;
    }
    if (a <= 0x80000u)
        return;
    const uint32_t sA = a >> 16;
    const uint32_t inv = 256 - sA;
    const uint32_t da = Byte(pixel, 3);
    // l is the over operator's result alpha plus one. sA is 8 to 240 here, so l is at least 8 and
    // the divisions below are defined; da = 0 and sA = 128 give l = 128, stored as alpha 127.
    const uint32_t l = 256 - (((256 - da) * inv) >> 8);
    // Blue, green and red are worked at bit offsets 0, 8 and 16, each product masked to that
    // offset, then divided by l and shifted back in the Pack call.
    const uint32_t blue = ((((Byte(pixel, 0) * da) >> 8) * inv) + (((b >> 16) * sA) & 0xFF00u)) / l;
    const uint32_t green = ((((Byte(pixel, 1) << 8) * da >> 8) & 0xFF00u) * inv + (((g >> 8) * sA) & 0xFF0000u)) / l;
    const uint32_t red = ((((Byte(pixel, 2) << 16) * da >> 8) & 0xFF0000u) * inv + ((r * sA) & 0xFF000000u)) / l;
    pixel = Pack(l - 1, std::min(red >> 16, 255u), std::min(green >> 8, 255u), std::min(blue, 255u));
}

void ShadeX888(uint32_t& pixel, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    if (a > 0xF00000u)
    {
        pixel = Pack(255, (r >> 16) & 0xFF, (g >> 16) & 0xFF, (b >> 16) & 0xFF);
        return;
    }
    if (a <= 0x80000u)
        return;
    const uint32_t k = a >> 16;
    const uint32_t sr = (r >> 16) & 0xFF;
    const uint32_t sg = (g >> 16) & 0xFF;
    const uint32_t sb = b >> 16; // the whole integer part takes part in the shared red-blue product
    // Red is bits 24 to 31 of the combined product, so any carry out of blue's product lands in
    // red.
    const uint32_t sourceRed = (((sr * k) << 16) + sb * k) >> 24 & 0xFF;
    const uint32_t sourceBlue = (sb * k >> 8) & 0xFF;
    const uint32_t sourceGreen = (sg * k) >> 8;
    // The destination channel weighted by 255 - k, then divided by 256.
    auto dest = [&](int i) { return (Byte(pixel, i) * (255 - k)) >> 8; };
    pixel = PackOpaque(sourceRed + dest(2), sourceGreen + dest(1), sourceBlue + dest(0));
}

// --- Textured pixel rules -----------------------------------------------------------------------------------

uint32_t ReadTexel(const TriRasterTexture& texture, uint32_t index)
{
    // Indices past the texel count, including negative ones wrapped to large unsigned values, read
    // as 0.
    if (index >= static_cast<uint32_t>(texture.texelCount))
        return 0;
    return texture.texels[index];
}

struct Sampled
{
    Channels c;
    uint32_t alpha;
};

Sampled Nearest(const TriRasterTexture& texture, uint32_t u, uint32_t v)
{
    // Integer parts of 16.16 u and v, used with no wrapping or clamping of the coordinates.
    const uint32_t column = u >> 16;
    const uint32_t row = v >> 16;
    const uint32_t t = ReadTexel(texture, row * static_cast<uint32_t>(texture.width) + column);
    return {{Byte(t, 2), Byte(t, 1), Byte(t, 0)}, Byte(t, 3)};
}

Sampled Filtered(const TriRasterTexture& texture, int32_t u, int32_t v)
{
    // Subtracting half a texel makes i and j the upper-left tap. u = 0x18000 (1.5) gives i = 1 and
    // fx = 1, so nearly all weight goes to column 1.
    const int32_t us = Low32(Wide{u} - 0x8000);
    const int32_t vs = Low32(Wide{v} - 0x8000);
    const int32_t u0 = Low32(Wide{us} & ~Wide{0xFFFF});
    const int32_t v0 = Low32(Wide{vs} & ~Wide{0xFFFF});
    const int32_t i = u0 >> 16;
    const int32_t j = v0 >> 16;
    // Clearing the low bit and adding 1 keeps fx and fy odd, in 1 to 0xFFFF, so no tap weight is
    // ever exactly zero or whole.
    const uint32_t fx = (static_cast<uint32_t>(Low32(Wide{us} - u0)) & 0xFFFE) + 1;
    const uint32_t fy = (static_cast<uint32_t>(Low32(Wide{vs} - v0)) & 0xFFFE) + 1;
    const int32_t n = Low32(Wide{j} * texture.width + i);
    const uint32_t taps[4] = {ReadTexel(texture, static_cast<uint32_t>(n)),
                              ReadTexel(texture, static_cast<uint32_t>(Low32(Wide{n} + 1))),
                              ReadTexel(texture, static_cast<uint32_t>(Low32(Wide{n} + texture.width))),
                              ReadTexel(texture, static_cast<uint32_t>(Low32(Wide{n} + texture.width + 1)))};
    // Bilinear weights in 0.16 form, summing to about 0x10000.
    const uint32_t area[4] = {((0x10000 - fx) * (0x10000 - fy)) >> 16, (fx * (0x10000 - fy)) >> 16,
                              ((0x10000 - fx) * fy) >> 16, (fx * fy) >> 16};
    uint32_t sums[3] = {0, 0, 0};
    uint32_t alpha = 0;
    for (int k = 0; k < 4; ++k)
    {
        // Each weight is scaled by its texel's alpha, so the colour sums are alpha-premultiplied
        // and, after the shift by 8, lie in 0 to 254.
        const uint32_t w = (area[k] * Byte(taps[k], 3)) >> 16;
        alpha += w;
        for (int c = 0; c < 3; ++c)
            sums[c] += Byte(taps[k], 2 - c) * w;
    }
    return {{sums[0] >> 8, sums[1] >> 8, sums[2] >> 8}, alpha};
}

// What a textured pixel undergoes, before the destination layout has a say.
struct TexturedResult
{
    // Skip leaves the pixel as it is, Opaque overwrites it and Blend mixes by a.
    enum Kind
    {
        Skip,
        Opaque,
        Blend
    } kind;
    Channels source; // straight colour, or premultiplied in the filtered members
    uint32_t a;      // 0 to 239 when blending
};

TexturedResult Textured(unsigned bits, const TriRasterTexture& texture, const TriRasterColor& color,
                        const std::vector<int32_t>& at)
{
    // Bits 1, 2, 4 and 8 are the same flags DrawStrip puts in the low nibble of its index.
    const bool filter = bits & 1, modulate = bits & 2, vertex = bits & 4, textureAlpha = bits & 8;
    const Sampled s = filter ? Filtered(texture, at[0], at[1])
                             : Nearest(texture, static_cast<uint32_t>(at[0]), static_cast<uint32_t>(at[1]));
    if (!modulate && !vertex && !textureAlpha)
        return {TexturedResult::Opaque, s.c, 255};
    // Uses the same cut-off of 8 as the untextured rules; after modulation below, a can still fall
    // under it and blend.
    if (textureAlpha && s.alpha <= 8)
        return {TexturedResult::Skip, s.c, 0};
    Channels source = s.c;
    uint32_t a = textureAlpha ? s.alpha : 255;
    if (modulate || vertex)
    {
        // modulate with vertex multiplies the draw byte by the 8.16 value and shifts by 24 (255 by
        // 255.0 gives 254); vertex alone takes the integer part; modulate alone takes the draw
        // byte.
        uint32_t m[4]; // a, r, g, b
        const uint32_t draw[4] = {static_cast<uint32_t>(color.alpha), static_cast<uint32_t>(color.red),
                                  static_cast<uint32_t>(color.green), static_cast<uint32_t>(color.blue)};
        for (int k = 0; k < 4; ++k)
        {
            // Fill puts u and v first, so the colours are at[2] to at[5]; they are read only when
            // the vertex flag is set, since only then are they interpolated.
            const uint32_t interpolated = vertex ? NonNegative(at[2 + k]) : 0;
            if (modulate && vertex)
                m[k] = (draw[k] * interpolated) >> 24;
            else if (vertex)
                m[k] = interpolated >> 16;
            else
                m[k] = draw[k];
        }
        auto scale = [&](uint32_t c, uint32_t f) { return ((c * f) >> 8) & 0xFF; };
        source = {scale(source.r, m[1]), scale(source.g, m[2]), scale(source.b, m[3])};
        // A filtered sample is premultiplied, so its colour is scaled by the alpha factor too,
        // staying premultiplied by the new a.
        if (filter)
            source = {scale(source.r, m[0]), scale(source.g, m[0]), scale(source.b, m[0])};
        // Example: m[0] = 128 and a = 255 give 127.
        a = (m[0] * a) >> 8;
    }
    if (a >= 240)
        return {TexturedResult::Opaque, source, 255};
    return {TexturedResult::Blend, source, a};
}

void WriteTextured32(const TexturedResult& t, bool filter, bool argb, uint32_t& pixel)
{
    if (t.kind == TexturedResult::Skip)
        return;
    const Channels source = t.source;
    if (t.kind == TexturedResult::Opaque)
    {
        pixel = Pack(255, source.r, source.g, source.b);
        return;
    }
    const uint32_t a = t.a;
    const uint32_t src[3] = {source.r, source.g, source.b};
    uint32_t out[3];
    if (argb)
    {
        const uint32_t da = Byte(pixel, 3);
        // e is the over result alpha plus one; da = 255 and a = 128 give e = 256.
        const uint32_t e = 256 - (((256 - da) * (256 - a)) >> 8);
        if (e == 0)
            return; // nothing to divide by: the over operator gives alpha 0 here
        for (int c = 0; c < 3; ++c)
        {
            // A straight source is premultiplied by a here; both terms are scaled by 256 so that
            // dividing by e yields the channel.
            const uint32_t p = filter ? src[c] * 256 : ((src[c] * a) >> 8) * 256;
            const uint32_t x = p + ((Byte(pixel, 2 - c) * da) >> 8) * (256 - a);
            out[c] = std::min(x / e, 255u);
        }
        pixel = Pack(e - 1, out[0], out[1], out[2]);
    }
    else
    {
        for (int c = 0; c < 3; ++c)
        {
            // Unlike the ARGB rule, the destination weight is 255 - a and the destination's alpha
            // byte is ignored.
            const uint32_t p = filter ? src[c] : (src[c] * a) >> 8;
            out[c] = p + ((Byte(pixel, 2 - c) * (255 - a)) >> 8);
        }
        pixel = PackOpaque(out[0], out[1], out[2]);
    }
}

// --- 16-bit layouts: fields taken apart and put together one by one ----------------------------------------

struct Format16
{
    int greenBits; // 6 for RGB565, 5 for RGB555
};

uint32_t FieldMax(int bits)
{
    return (1u << bits) - 1;
}

struct Fields
{
    uint32_t r, g, b;
};

Fields Unpack16(uint32_t pixel, Format16 f)
{
    // Blue is the low 5 bits, green the next greenBits and red the 5 above; in RGB555 bit 15 is
    // dropped on read and written as 0.
    return {(pixel >> (5 + f.greenBits)) & 31, (pixel >> 5) & FieldMax(f.greenBits), pixel & 31};
}

uint32_t Pack16(Fields fields, Format16 f)
{
    return (fields.r << (5 + f.greenBits)) | (fields.g << 5) | fields.b;
}

// A colour byte to a field of the given width: its top bits.
uint32_t Top(uint32_t byte, int bits)
{
    // Example: 200 gives 25 for 5 bits and 50 for 6 bits.
    return byte / (1u << (8 - bits));
}

// The destination field scaled by k/32 plus the source field, held at the field's maximum.
uint32_t BlendField(uint32_t destination, uint32_t k, uint32_t source, int bits)
{
    // Example: destination 20, k 15, source 10 give 20 * 15 / 32 + 10 = 19.
    return std::min(destination * k / 32 + source, FieldMax(bits));
}

void Shade16(uint32_t& pixel, uint32_t a, uint32_t r, uint32_t g, uint32_t b, Format16 f)
{
    const uint32_t red = (r >> 16) & 0xFF, green = (g >> 16) & 0xFF, blue = (b >> 16) & 0xFF;
    if (a > 0xF00000u)
    {
        pixel = Pack16({Top(red, 5), Top(green, f.greenBits), Top(blue, 5)}, f);
        return;
    }
    if (a <= 0x80000u)
        return;
    const uint32_t alpha = a >> 16;
    // Alpha here is 8 to 240, so k is 1 to 30.
    const uint32_t k = (255 - alpha) / 8;
    // Red and blue come from one product of red's byte over blue's whole integer part (which is more
    // than a byte only when stepping carried blue past 255).
    const uint64_t shared = (((uint64_t{red} << 16) + (b >> 16)) * alpha) & 0xFFFFFFFFu;
    const uint64_t greenProduct = ((uint64_t{green} << 16) * alpha) & 0xFFFFFFFFu;
    const Fields source{static_cast<uint32_t>(shared >> 27), static_cast<uint32_t>(greenProduct >> (32 - f.greenBits)),
                        static_cast<uint32_t>((shared >> 11) & 31)};
    const Fields d = Unpack16(pixel, f);
    pixel = Pack16(
        {BlendField(d.r, k, source.r, 5), BlendField(d.g, k, source.g, f.greenBits), BlendField(d.b, k, source.b, 5)},
        f);
}

void WriteTextured16(const TexturedResult& t, bool filter, Format16 f, uint32_t& pixel)
{
    const Channels s = t.source;
    if (t.kind == TexturedResult::Skip)
        return;
    if (t.kind == TexturedResult::Opaque)
    {
        pixel = Pack16({Top(s.r, 5), Top(s.g, f.greenBits), Top(s.b, 5)}, f);
        return;
    }
    // t.a is 0 to 239, so k is 2 to 31.
    const uint32_t k = (255 - t.a) / 8;
    // A straight source is premultiplied by a/256 before its top bits are taken; a filtered one
    // already is.
    auto source = [&](uint32_t c, int bits) { return Top(filter ? c : c * t.a / 256, bits); };
    const Fields d = Unpack16(pixel, f);
    pixel = Pack16({BlendField(d.r, k, source(s.r, 5), 5), BlendField(d.g, k, source(s.g, f.greenBits), f.greenBits),
                    BlendField(d.b, k, source(s.b, 5), 5)},
                   f);
}

} // namespace

// Walks rows yT to yB-1 and, in each row, the pixels from the ceiling of the left edge up to the
// ceiling of the right edge. For each pixel it calls visit with x, y and the field values in
// fields order; at is reused between calls.
void Cover(const TriRasterVertex* vertices, const std::vector<int>& fields,
           const std::function<void(int, int, const std::vector<int32_t>&)>& visit)
{
    Setup s;
    if (!MakeSetup(vertices, fields, s))
        return;
    // Pixels whose sample points lie outside the corners' bounding box are never covered, whatever the
    // stepped edges say.
    auto ceilWide = [](int32_t value) { return static_cast<int64_t>((Wide{value} + 0xFFFF) >> 16); };
    const int64_t boxLeft = ceilWide(std::min({vertices[0].x, vertices[1].x, vertices[2].x}));
    const int64_t boxRight = ceilWide(std::max({vertices[0].x, vertices[1].x, vertices[2].x}));
    const int64_t boxTop = ceilWide(std::min({vertices[0].y, vertices[1].y, vertices[2].y}));
    const int64_t boxBottom = ceilWide(std::max({vertices[0].y, vertices[1].y, vertices[2].y}));
    std::vector<int32_t> at(fields.size());
    for (int32_t j = s.yT; j < s.yB; ++j)
    {
        // Edge positions are start plus rows times slope, computed afresh for each row and wrapped
        // at 32 bits.
        const int32_t xL = Low32(Wide{s.xL0} + Wide{j - s.yT} * s.dxL);
        const int32_t xS =
            j < s.yM ? Low32(Wide{s.xU0} + Wide{j - s.yT} * s.dxU) : Low32(Wide{s.xD0} + Wide{j - s.yM} * s.dxD);
        const int32_t left = s.longLeft ? xL : xS;
        const int32_t right = s.longLeft ? xS : xL;
        const int32_t first = CeilFixed(left);
        // Width is the difference of the two ceilings: left 0x18000 (1.5) and right 0x48000 (4.5)
        // give 3 pixels, x = 2, 3 and 4; zero or negative width covers nothing.
        const int32_t width =
            Low32(Wide{Low32(Wide{right} + 0xFFFF) & ~0xFFFF} - (Low32(Wide{left} + 0xFFFF) & ~0xFFFF)) >> 16;
        for (int32_t i = 0; i < width; ++i)
        {
            for (std::size_t k = 0; k < fields.size(); ++k)
            {
                const int32_t aL = Low32(Wide{s.aL0[k]} + Wide{j - s.yT} * s.daL[k]);
                // A field starts from its long-edge value moved by the gradient over the distance
                // from xL to the first pixel, which is negative when the long edge is on the
                // right.
                const int32_t start = Low32(Wide{aL} + ProductShifted(s.grad[k], Low32(Wide{first} * 65536 - xL), 16));
                at[k] = Low32(Wide{start} + Wide{i} * s.grad[k]);
            }
            const int64_t x = int64_t{first} + i;
            if (x >= boxLeft && x < boxRight && j >= boxTop && j < boxBottom)
                visit(first + i, j, at);
        }
    }
}

void Fill(unsigned index, const TriRasterVertex* vertices, void* bits, int32_t pitch, const TriRasterTexture& texture,
          const TriRasterColor& color, const TriRasterBounds& bounds)
{
    // The low 5 bits of index are flags; bits 5 and 6 pick the layout.
    const unsigned group = (index >> 5) & 3; // 0 ARGB, 1 x888, 2 RGB565, 3 RGB555
    const std::size_t size = group >= 2 ? 2 : 4;
    const Format16 format16{group == 2 ? 6 : 5};
    const unsigned flags = index & 0x1F;
    const bool textured = flags & 0x10;
    // Without a texture, only interpolated vertex colours give anything to draw.
    if (!textured && !(flags & 4))
        return;
    TriRasterVertex copies[3];
    std::memcpy(copies, vertices, sizeof copies);
    // Modulation is folded into the vertices' 8.16 colours: 0xFF0000 times 128 shifted by 8 gives
    // 0x7F8000 (127.5).
    if (!textured && (flags & 2))
    {
        for (TriRasterVertex& v : copies)
        {
            v.alpha = static_cast<int32_t>((static_cast<uint32_t>(v.alpha) * static_cast<uint32_t>(color.alpha)) >> 8);
            v.red = static_cast<int32_t>((static_cast<uint32_t>(v.red) * static_cast<uint32_t>(color.red)) >> 8);
            v.green = static_cast<int32_t>((static_cast<uint32_t>(v.green) * static_cast<uint32_t>(color.green)) >> 8);
            v.blue = static_cast<int32_t>((static_cast<uint32_t>(v.blue) * static_cast<uint32_t>(color.blue)) >> 8);
        }
    }
    // Textured order is u, v, then a, r, g, b; untextured, at[0] to at[3] are a, r, g, b.
    std::vector<int> fields;
    if (textured)
        fields = {6, 7};
    if (flags & 4)
        fields.insert(fields.end(), {2, 3, 4, 5});
    // Pitch rounded down to a whole number of pixels: 1283 with size 4 gives 1280.
    const uint32_t rowBytes = static_cast<uint32_t>(pitch) / static_cast<uint32_t>(size) * static_cast<uint32_t>(size);
    Cover(copies, fields,
          [&](int x, int y, const std::vector<int32_t>& at)
          {
              // Bounds are exclusive on the right and bottom.
              if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
                  return;
              uint32_t pixel = 0;
              auto* address = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * rowBytes +
                              size * static_cast<std::size_t>(x);
              // The pixel's size bytes are copied in and, after shading, back out, with no typed
              // access to the framebuffer.
              std::memcpy(&pixel, address, size);
              if (textured)
              {
                  const TexturedResult result = Textured(flags & 0x0F, texture, color, at);
                  if (group >= 2)
                      WriteTextured16(result, flags & 1, format16, pixel);
                  else
                      WriteTextured32(result, flags & 1, group == 0, pixel);
              }
              else if (group == 0)
                  ShadeArgb(pixel, NonNegative(at[0]), NonNegative(at[1]), NonNegative(at[2]), NonNegative(at[3]));
              else if (group == 1)
                  ShadeX888(pixel, NonNegative(at[0]), NonNegative(at[1]), NonNegative(at[2]), NonNegative(at[3]));
              else
                  Shade16(pixel, NonNegative(at[0]), NonNegative(at[1]), NonNegative(at[2]), NonNegative(at[3]),
                          format16);
              std::memcpy(address, &pixel, size);
          });
}

void DrawStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
               const Kest::Color& color, const Kest::Rect& clip, void* bits, int pitch, int format, bool filter,
               bool vertexColors)
{
    const bool textured = texture != nullptr;
    // Any draw colour byte below 255 turns on modulation.
    const bool modulation = color.mRed != 255 || color.mGreen != 255 || color.mBlue != 255 || color.mAlpha != 255;
    // Filtering forces the texture-alpha path, since Filtered weights the colour by each texel's
    // alpha.
    const bool textureAlpha = textured && (texture->hasAlpha || texture->hasTrans || filter);
    // Formats 0x888, 0x565 and 0x555 select groups 1 to 3; any other value selects ARGB.
    unsigned index = (textured ? 0x10 : 0) | (textureAlpha ? 8 : 0) | (vertexColors ? 4 : 0) | (modulation ? 2 : 0) |
                     (filter ? 1 : 0) |
                     (format == 0x888   ? 0x20
                      : format == 0x565 ? 0x40
                      : format == 0x555 ? 0x60
                                        : 0);
    TriRasterTexture descriptor{};
    if (textured)
    {
        descriptor.texels = texture->bits;
        descriptor.width = texture->width;
        descriptor.height = texture->height;
        descriptor.texelCount = texture->width * texture->height;
    }
    const TriRasterColor drawColor{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    const TriRasterBounds bounds{clip.mX, clip.mY, clip.mX + clip.mWidth, clip.mY + clip.mHeight};
    auto fixed = [](double value) { return static_cast<int32_t>(std::trunc(value)); };
    // Each run of three strip vertices is a triangle; odd k swap the second and third, so k = 1
    // uses vertices 1, 3, 2.
    for (int k = 0; k + 2 < count; ++k)
    {
        const bool odd = k % 2 == 1;
        const Kest::TriangleVertex* tri[4] = {&vertices[k], &vertices[k + (odd ? 2 : 1)], &vertices[k + (odd ? 1 : 2)],
                                              nullptr};
        const Kest::TriangleVertex* polygon[kTriRasterClipListSize];
        // Clips to the clip rectangle's pixel edges, inclusive of the last row and column; n is
        // the number of polygon vertices.
        const int n = TriRasterClipTriangle(tri, polygon, static_cast<float>(clip.mX),
                                            static_cast<float>(clip.mX + clip.mWidth - 1), static_cast<float>(clip.mY),
                                            static_cast<float>(clip.mY + clip.mHeight - 1));
        std::vector<TriRasterVertex> records(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const Kest::TriangleVertex& v = *polygon[i];
            TriRasterVertex& r = records[static_cast<std::size_t>(i)];
            r = {};
            // Scaled to 16.16 and truncated toward zero: 2.75 gives 0x2C000.
            r.x = fixed(double{v.x} * 65536.0);
            r.y = fixed(double{v.y} * 65536.0);
            if (textured)
            {
                // Texture coordinates are scaled by the texture size, giving texel units in 16.16.
                r.u = fixed(double{v.u * static_cast<float>(texture->width)} * 65536.0);
                r.v = fixed(double{v.v * static_cast<float>(texture->height)} * 65536.0);
            }
            if (vertexColors)
            {
                // Colour bytes become 8.16 values, so 0xFF gives 0xFF0000.
                r.alpha = static_cast<int32_t>(((v.color >> 24) & 0xFF) * 65536);
                r.red = static_cast<int32_t>(((v.color >> 16) & 0xFF) * 65536);
                r.green = static_cast<int32_t>(((v.color >> 8) & 0xFF) * 65536);
                r.blue = static_cast<int32_t>((v.color & 0xFF) * 65536);
            }
        }
        // The polygon is fanned from its first vertex; fewer than three vertices give no
        // triangles.
        for (int j = 2; j < n; ++j)
        {
            const TriRasterVertex fan[3] = {records[0], records[static_cast<std::size_t>(j - 1)],
                                            records[static_cast<std::size_t>(j)]};
            Fill(index, fan, bits, pitch, texture ? descriptor : TriRasterTexture{}, drawColor, bounds);
        }
    }
}

} // namespace RasterReference
