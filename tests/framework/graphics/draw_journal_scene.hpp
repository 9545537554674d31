#pragma once
// A frame as a level draws one, through every drawing a destination offers: fills and outlines, lines, polygon
// spans with and without edge coverage, plain, sub-pixel, turned, stretched, mirrored and matrix blits,
// textured triangles, additive drawing. What moves between two frames is chosen by the scene's values.

#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <cstdint>
#include <vector>

namespace DrawJournalScene
{

struct Scene
{
    float stone_x = 100.25f;
    int cel = 0;
    int alpha = 200;
    double angle = 0.5;
    int line_y = 300;
    float over_x = 170.5f; // a sprite over a picture stretched far
    bool with_lines = true;
    bool with_flash = false; // a light drawn between the others, which comes and goes
};

// A 2x1 sprite sheet of 24x20 cels with see-through edges and a gradient, so that a wrongly cut blit shows.
inline void MakeSheet(Kest::MemoryImage& sheet)
{
    sheet.Create(48, 20);
    std::uint32_t* bits = sheet.GetBits();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x)
        {
            const std::uint32_t a = (x % 24 < 3 || y < 2) ? 0x60u : 0xFFu;
            bits[y * 48 + x] = (a << 24) | (static_cast<std::uint32_t>(x * 5) << 16) |
                               (static_cast<std::uint32_t>(y * 12) << 8) | static_cast<std::uint32_t>(x * 2 + y);
        }
    sheet.mNumCols = 2;
    sheet.OnPixelsChanged();
}

// The scene's drawings, by name; each can be drawn alone, over the backdrop.
inline const char* const kSteps[] = {"rectangles", "polygon",   "coverage polygon", "lines",    "blit",
                                     "float blit", "turned",    "stretched",        "mirrored", "mirrored stretch",
                                     "matrix",     "triangles", "additive"};

// The scene, or only its backdrop and step `only` of kSteps.
inline void Draw(Kest::Graphics& g, Kest::MemoryImage& sheet, const Scene& scene, int only = -1)
{
    const auto step = [only](int index) { return only < 0 || only == index; };
    g.SetNearestStretch(true); // as a 2-D screen draws
    g.SetColor(Kest::Color(20, 40, 60, 255));
    g.FillRect(0, 0, 640, 480);
    g.SetColor(Kest::Color(200, 30, 30, scene.alpha));
    if (step(0))
    {
        g.FillRect(37, 41, 103, 57);
        g.DrawRect(150, 20, 90, 70);
    }
    if (step(1))
    {
        const Kest::Point shape[] = {{300, 30}, {420, 70}, {380, 160}, {290, 120}};
        g.FillPolygon(shape, 4, true);
    }
    g.SetColor(Kest::Color(30, 220, 90, 180));
    if (step(2))
    {
        const Kest::Point slanted[] = {{460, 40}, {601, 95}, {520, 171}};
        g.FillPolygonAA(slanted, 3, true);
    }
    if (scene.with_lines && step(3))
    {
        g.SetColor(Kest::Color(255, 255, 255, 140));
        g.DrawLine(10, scene.line_y, 630, scene.line_y + 97);
        g.DrawLineAA(600, 20, 30, 460);
    }
    g.SetColor(Kest::Color(255, 255, 255, scene.alpha));
    if (step(4))
        g.DrawImage(&sheet, 13, 200);
    if (step(5))
        g.DrawImageFloatSub(&sheet, scene.stone_x, 250.5f, sheet.GetCelRect(scene.cel));
    if (scene.with_flash)
    {
        g.SetDrawMode(1);
        g.DrawImageSub(&sheet, 560, 30, sheet.GetCelRect(1));
        g.SetDrawMode(0);
    }
    if (step(6))
        g.DrawImageRotatedFloat(&sheet, 200.3f, 200.7f, scene.angle);
    if (step(7))
    {
        g.DrawImageStretched(&sheet, Kest::Rect(260, 190, 131, 77), Kest::Rect(0, 0, 48, 20));
        g.DrawImageStretched(&sheet, Kest::Rect(42, 22, 393, 174), Kest::Rect(0, 0, 24, 20));
        g.DrawImageFloatSub(&sheet, scene.over_x, 109.25f, sheet.GetCelRect(0));
    }
    if (step(8))
        g.DrawImageMirror(&sheet, 420, 220, true);
    if (step(9))
        g.DrawImageMirrorStretched(&sheet, Kest::Rect(480, 260, 97, 45), Kest::Rect(24, 0, 24, 20), true);
    if (step(10))
    {
        Transform2D turn;
        turn.RotateRad(static_cast<float>(scene.angle) * 1.7f);
        turn.Scale(1.6f, 0.8f);
        g.DrawImageTransformFloat(&sheet, turn, 330.4f, 390.6f);
    }
    if (step(11))
    {
        const Kest::TriangleVertex water[6] = {
            {40.0f, 330.0f, 0.0f, 0.0f, 0xFFFFFFFFu},   {230.5f, 340.0f, 1.0f, 0.0f, 0xFFFFFFFFu},
            {60.0f, 470.0f, 0.0f, 1.0f, 0xFFFFFFFFu},   {230.5f, 340.0f, 1.0f, 0.0f, 0xFFFFFFFFu},
            {250.25f, 455.0f, 1.0f, 1.0f, 0xFFFFFFFFu}, {60.0f, 470.0f, 0.0f, 1.0f, 0xFFFFFFFFu},
        };
        g.SetLinearFilter(true);
        g.DrawTexturedTriangles(&sheet, water, 2);
        g.SetLinearFilter(false);
    }
    if (step(12))
    {
        g.SetDrawMode(1);
        g.DrawImageSub(&sheet, 500 + static_cast<int>(scene.stone_x / 4.0f), 380, sheet.GetCelRect(1 - scene.cel));
        g.SetColor(Kest::Color(90, 60, 30, 255));
        g.FillRect(520, 400, 60, 40);
        g.SetDrawMode(0);
    }
}

// Every pixel of a 640x480 image, which starts as a pattern that a missed pixel can't match.
inline std::vector<std::uint32_t> Pattern()
{
    std::vector<std::uint32_t> pixels(640 * 480);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

} // namespace DrawJournalScene
