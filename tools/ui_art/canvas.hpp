#pragma once
// A picture being drawn for the game's content: a memory image and the engine's drawing context on it,
// with the few shape helpers every generated picture uses. Shapes are given by an inside test sampled
// 3 x 3 per pixel, so their edges are smooth whatever the curve; colours vary by row only (the soft
// vertical gradients of the game's look), so each row is written as a few FillRect runs.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UiArt
{

using Kest::Color;

// Colour between a and b, t from 0 to 1 (clamped).
Color Mix(const Color& a, const Color& b, double t);
// The colour with its alpha multiplied by f.
Color Faded(const Color& c, double f);

class Canvas
{
public:
    // A transparent picture.
    Canvas(int width, int height);

    [[nodiscard]] int Width() const { return mWidth; }
    [[nodiscard]] int Height() const { return mHeight; }
    Kest::Graphics& G() { return *mGraphics; }
    Kest::MemoryImage& Image() { return mImage; }

    // Every pixel whose sample points fall inside the shape, within the box, in the colour of its row.
    void Shape(double left, double top, double right, double bottom, const std::function<bool(double, double)>& inside,
               const std::function<Color(int)>& rowColor);
    void Shape(double left, double top, double right, double bottom, const std::function<bool(double, double)>& inside,
               const Color& color);

    // Rows top..bottom of the whole width, from one colour to the other.
    void Gradient(int top, int bottom, const Color& from, const Color& to);
    // A rounded box with a vertical gradient.
    void RoundBox(double x, double y, double w, double h, double radius, const Color& top, const Color& bottom);
    // A soft shadow under a rounded box: rings of low alpha, widest first.
    void SoftShadow(double x, double y, double w, double h, double radius, int spread, int alpha);
    // The look of every framed piece: shadow, dark rim, gradient body, a light band along the top edge.
    void Frame(double x, double y, double w, double h, double radius, const Color& rim, const Color& top,
               const Color& bottom, int shadow);
    void Ellipse(double cx, double cy, double rx, double ry, const Color& top, const Color& bottom);
    void Ellipse(double cx, double cy, double rx, double ry, const Color& color)
    {
        Ellipse(cx, cy, rx, ry, color, color);
    }
    // A convex or concave polygon through the engine's anti-aliased filler.
    void Polygon(const std::vector<Kest::Point>& points, const Color& color);
    // A thick line as a polygon with round ends.
    void ThickLine(double x1, double y1, double x2, double y2, double width, const Color& color);

    // Writes the picture as a 32-bit PNG; false (with a message) when it cannot.
    bool Save(const std::string& path);

private:
    int mWidth;
    int mHeight;
    Kest::MemoryImage mImage;
    std::unique_ptr<Kest::Graphics> mGraphics;
};

// The game's motifs, shared by the menu and loading pictures: a round tree standing at (x, y) and a glossy
// stepping stone with its shadow, both at scale s / radii rx, ry.
void Tree(Canvas& c, double x, double y, double s);
void Pebble(Canvas& c, double x, double y, double rx, double ry);

// The charmed look of a figure already drawn on the canvas, which the game fades in over the figure while a
// spell holds it: every pixel takes the tint, lighter where the figure was light, at its own alpha; then a
// four-pointed sparkle of radius r at each of the points given.
void Charm(Canvas& c, const Color& tint, const std::vector<Kest::Point>& sparkles, double r);

// True inside the rounded box.
bool InRoundBox(double px, double py, double x, double y, double w, double h, double r);

} // namespace UiArt
