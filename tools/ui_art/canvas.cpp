/*
 * Colour helpers, the Canvas primitives and two motifs, almost all built on Shape. Shape samples
 * an inside test 3 x 3 per pixel, turns the hit count into the alpha of the row's colour and
 * writes each row as FillRect runs. RoundBox, Ellipse, ThickLine, SoftShadow, Frame and the Tree
 * and Pebble motifs all draw through it. Gradient and Polygon go straight to the graphics context.
 * Charm first rewrites the image's pixels directly and only then draws its sparkles through Shape.
 * Save copies the pixels into a fresh ImageLib image and writes it as a PNG.
 */
#include "tools/ui_art/canvas.hpp"

#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace UiArt
{

Color Mix(const Color& a, const Color& b, double t)
{
    // Clamping keeps t outside 0..1 from carrying the colour past either end. For example, mixing
    // a channel of 0 and 255 at t = 0.5 gives lround(127.5) = 128.
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
    return {channel(a.mRed, b.mRed), channel(a.mGreen, b.mGreen), channel(a.mBlue, b.mBlue),
            channel(a.mAlpha, b.mAlpha)};
}

Color Faded(const Color& c, double f)
{
    // Only alpha changes; it is rounded and clamped to 0..255. For example, alpha 200 with f = 0.5
    // gives 100, and with f = 2 gives 255.
    return {c.mRed, c.mGreen, c.mBlue, static_cast<int>(std::lround(std::clamp(c.mAlpha * f, 0.0, 255.0)))};
}

void Charm(Canvas& c, const Color& tint, const std::vector<Kest::Point>& sparkles, double r)
{
    std::uint32_t* bits = c.Image().GetBits();
    for (int i = 0; i < c.Width() * c.Height(); ++i)
    {
        const std::uint32_t p = bits[i];
        // Brightness 0..1 from the packed pixel, using red in bits 16-23, green in 8-15 and blue
        // in 0-7, with luminance weights 0.3, 0.59 and 0.11.
        const double light = (0.3 * (p >> 16 & 0xFF) + 0.59 * (p >> 8 & 0xFF) + 0.11 * (p & 0xFF)) / 255.0;
        // A black pixel takes the plain tint, and a white one moves 60% of the way from the tint
        // to white.
        const Color lit = Mix(tint, Color(255, 255, 255), 0.6 * light);
        // The original alpha byte is kept, so transparent pixels stay transparent and the figure's
        // edges keep their softness.
        bits[i] = (p & 0xFF000000u) | static_cast<std::uint32_t>(lit.mRed) << 16 |
                  static_cast<std::uint32_t>(lit.mGreen) << 8 | static_cast<std::uint32_t>(lit.mBlue);
    }
    // The bits were written directly, so the image is told of the change before the sparkles are
    // drawn over them through the graphics context.
    c.Image().OnPixelsChanged();
    const Color glint = Mix(tint, Color(255, 255, 255), 0.75);
    for (const Kest::Point& at : sparkles)
    {
        const double x = at.mX;
        const double y = at.mY;
        c.Shape(
            x - r, y - r, x + r, y + r,
            [=](double px, double py)
            {
                // Two thin diamonds crossed: the star's four points.
                const double u = std::abs(px - x) / r;
                const double v = std::abs(py - y) / r;
                // u + 4v <= 1 is a diamond reaching r sideways but only r / 4 up and down; with
                // its turned twin, the two make a four-pointed star.
                return u + 4.0 * v <= 1.0 || 4.0 * u + v <= 1.0;
            },
            glint);
        c.Ellipse(x, y, r * 0.22, r * 0.22, Color(255, 255, 255));
    }
}

bool InRoundBox(double px, double py, double x, double y, double w, double h, double r)
{
    // The box is half-open: the right and bottom edges are outside.
    if (px < x || py < y || px >= x + w || py >= y + h)
        return false;
    // The radius is limited to half the smaller side. For example, w = 10 with r = 8 becomes r =
    // 5, so the ends are full half circles.
    r = std::min({r, w / 2, h / 2});
    // The nearest point of the box shrunk by r on every side; points inside that inner box have
    // distance 0 and always pass.
    const double cx = std::clamp(px, x + r, x + w - r);
    const double cy = std::clamp(py, y + r, y + h - r);
    const double dx = px - cx;
    const double dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

Canvas::Canvas(int width, int height) : mWidth(width), mHeight(height), mImage(nullptr)
{
    // The image is created and cleared before the graphics context is made on it; the header calls
    // the result a transparent picture.
    mImage.Create(width, height);
    mImage.Clear();
    mGraphics = mImage.CreateGraphics();
}

void Canvas::Shape(double left, double top, double right, double bottom,
                   const std::function<bool(double, double)>& inside, const std::function<Color(int)>& rowColor)
{
    constexpr int kSamples = 3;
    // The box is rounded outward to whole pixels and clipped to the canvas; an empty or fully
    // off-canvas box draws nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int x1 = std::min(mWidth, static_cast<int>(std::ceil(right)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(mHeight, static_cast<int>(std::ceil(bottom)));
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<int> cover(static_cast<std::size_t>(x1 - x0));
    Kest::Graphics& g = *mGraphics;
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
            cover[static_cast<std::size_t>(x - x0)] = hits;
        }
        // The colour is asked for once per row, with the integer row number, after that row's
        // coverage is known.
        const Color color = rowColor(y);
        // Runs of equal coverage are one FillRect each: a full row of a box is one call.
        for (int x = x0; x < x1;)
        {
            const int hits = cover[static_cast<std::size_t>(x - x0)];
            int end = x + 1;
            while (end < x1 && cover[static_cast<std::size_t>(end - x0)] == hits)
                ++end;
            // Runs with no hits are skipped, so pixels outside the shape keep their content.
            if (hits > 0)
            {
                // Coverage becomes the alpha fraction: 9 hits draw the colour's own alpha, and 4
                // hits draw 4/9 of it.
                g.SetColor(Faded(color, hits / static_cast<double>(kSamples * kSamples)));
                g.FillRect(x, y, end - x, 1);
            }
            x = end;
        }
    }
}

void Canvas::Shape(double left, double top, double right, double bottom,
                   const std::function<bool(double, double)>& inside, const Color& color)
{
    // The single colour is wrapped as a row-colour function that ignores the row.
    Shape(left, top, right, bottom, inside, [&color](int) { return color; });
}

void Canvas::Gradient(int top, int bottom, const Color& from, const Color& to)
{
    // The span is at least 1, so a one-row gradient does not divide by zero. For example, top 0
    // and bottom 5 give span 4, and rows 0..4 get t = 0, 0.25 … 1. Rows are clipped to the canvas,
    // but t is still counted from the unclipped top.
    const int span = std::max(1, bottom - top - 1);
    for (int y = std::max(0, top); y < std::min(bottom, mHeight); ++y)
    {
        mGraphics->SetColor(Mix(from, to, (y - top) / static_cast<double>(span)));
        mGraphics->FillRect(0, y, mWidth, 1);
    }
}

void Canvas::RoundBox(double x, double y, double w, double h, double radius, const Color& top, const Color& bottom)
{
    // t is measured at the row's pixel centre, from the box top y, over the height h.
    Shape(
        x, y, x + w, y + h, [=](double px, double py) { return InRoundBox(px, py, x, y, w, h, radius); },
        [=](int row) { return Mix(top, bottom, (row + 0.5 - y) / h); });
}

// Ring i grows the box by i on every side. Each ring gets alpha / spread (integer division), so
// the area under all rings gets the most darkness. For example, Frame's shadow 6 with alpha 150
// gives six rings of alpha 25.
void Canvas::SoftShadow(double x, double y, double w, double h, double radius, int spread, int alpha)
{
    // Each ring adds a little darkness, so the middle ends darkest and the edge fades out.
    for (int i = spread; i >= 1; --i)
        RoundBox(x - i, y - i, w + 2 * i, h + 2 * i, radius + i, Color(40, 20, 0, alpha / spread),
                 Color(40, 20, 0, alpha / spread));
}

void Canvas::Frame(double x, double y, double w, double h, double radius, const Color& rim, const Color& top,
                   const Color& bottom, int shadow)
{
    if (shadow > 0)
        SoftShadow(x + 1, y + shadow * 0.6, w - 2, h - 2, radius, shadow, 150);
    // The rim darkens 25% toward black at its bottom. The body sits 2 pixels inside it with the
    // radius 2 smaller, so only a 2-pixel band of rim shows.
    RoundBox(x, y, w, h, radius, rim, Mix(rim, Color(0, 0, 0), 0.25));
    RoundBox(x + 2, y + 2, w - 4, h - 4, radius - 2, top, bottom);
    // The light top edge: a thin bright line just inside the rim, then a soft gloss over the upper part.
    const double inset = 3;
    // The gloss covers the upper 45% of the inner height (at least 4 pixels) and fades from alpha
    // 110 to 10.
    RoundBox(x + inset, y + inset, w - 2 * inset, std::max(4.0, (h - 2 * inset) * 0.45), radius - inset,
             Color(255, 255, 255, 110), Color(255, 255, 255, 10));
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, const Color& top, const Color& bottom)
{
    Shape(
        cx - rx, cy - ry, cx + rx, cy + ry,
        [=](double px, double py)
        {
            const double dx = (px - cx) / rx;
            const double dy = (py - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
        },
        [=](int row) { return Mix(top, bottom, (row + 0.5 - (cy - ry)) / (2 * ry)); });
}

void Canvas::Polygon(const std::vector<Kest::Point>& points, const Color& color)
{
    mGraphics->SetColor(color);
    mGraphics->FillPolygonAA(points.data(), static_cast<int>(points.size()), false);
}

void Canvas::ThickLine(double x1, double y1, double x2, double y2, double width, const Color& color)
{
    const double r = width / 2;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // The squared length has a floor, so a zero-length line becomes a round dot of radius r
    // instead of dividing by zero.
    const double len2 = std::max(1e-9, dx * dx + dy * dy);
    Shape(
        std::min(x1, x2) - r, std::min(y1, y2) - r, std::max(x1, x2) + r, std::max(y1, y2) + r,
        [=](double px, double py)
        {
            // The projection onto the segment is clamped to 0..1, so points past either end
            // measure to the end point; this gives the line round caps.
            const double t = std::clamp(((px - x1) * dx + (py - y1) * dy) / len2, 0.0, 1.0);
            const double ex = px - (x1 + t * dx);
            const double ey = py - (y1 + t * dy);
            return ex * ex + ey * ey <= r * r;
        },
        color);
}

bool Canvas::Save(const std::string& path)
{
    auto out = ImageLib::Image::Create(mWidth, mHeight);
    // Both images are mWidth × mHeight 32-bit pixels, and the whole block is copied in one go.
    std::memcpy(out->GetBits(), mImage.GetBits(), sizeof(std::uint32_t) * static_cast<std::size_t>(mWidth) * mHeight);
    if (ImageLib::WritePNG(path, *out))
        return true;
    std::fprintf(stderr, "cannot write the picture %s\n", path.c_str());
    return false;
}

void Tree(Canvas& c, double x, double y, double s)
{
    // The trunk runs from 10s above (x, y) to 6s below it. The crown is centred 22s above, and a
    // pale highlight sits on the crown's upper left.
    c.RoundBox(x - 3 * s, y - 10 * s, 6 * s, 16 * s, 2 * s, Color(120, 80, 44), Color(90, 60, 30));
    c.Ellipse(x, y - 22 * s, 16 * s, 18 * s, Color(110, 180, 80), Color(60, 130, 56));
    c.Ellipse(x - 5 * s, y - 28 * s, 6 * s, 5 * s, Color(170, 220, 120, 160), Color(170, 220, 120, 60));
}

void Pebble(Canvas& c, double x, double y, double rx, double ry)
{
    // The shadow is drawn first, offset right and down, so the stone and then its highlight cover
    // most of it.
    c.Ellipse(x + 1, y + ry * 0.5, rx, ry * 0.8, Color(40, 60, 20, 60), Color(40, 60, 20, 60));
    c.Ellipse(x, y, rx, ry, Color(236, 230, 220), Color(170, 160, 148));
    c.Ellipse(x - rx * 0.3, y - ry * 0.35, rx * 0.4, ry * 0.3, Color(255, 255, 255, 140), Color(255, 255, 255, 30));
}

} // namespace UiArt
