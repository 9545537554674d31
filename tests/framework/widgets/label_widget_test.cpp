// The label's drawn look on a memory image: the single-line placement table, the picture's cel clamp and
// its tiled, nine-slice and cross-faded forms, the screen darkening, the top image and a vertically centred
// wrapped text.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/label_widget.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

using Kest::Color;
using Kest::LabelWidget;
using WidgetTest::Argb;
using WidgetTest::Blitted;
using WidgetTest::BlockFont;
using WidgetTest::Canvas;

// A label of 100 x 40 at (10, 20) on a 200 x 100 screen, red text in the block font, fully opaque.
struct Scene
{
    Scene() : label(1)
    {
        const BlockFont font;
        label.SetFont(&font);
        label.SetBounds(10, 20, 100, 40);
        // Full opacity makes the text come out as exactly the set colour, so the probes can
        // compare pixels for equality.
        label.opacity = 1.0f;
        // The screen size is what the dimming covers and what a turned picture is clipped to, so
        // it matches the 200 x 100 canvas.
        label.screen_width = 200;
        label.screen_height = 100;
        // Colour 0 is what the text is drawn in and colour 1 is what its shadow is drawn in, as
        // the shadow test reads back.
        label.SetColorAt(0, Color(255, 0, 0));
        label.SetColorAt(1, Color(0, 0, 255));
    }
    // Drawn as the tree draws it in 2-D: translated to the label, clipped to its bounds, stretching by the
    // nearest pixel.
    void Draw()
    {
        // The 2-D clip is what hides text placed below the label and what a top image drawn past
        // the label's width must escape.
        Kest::Graphics g(screen.image.get());
        g.SetNearestStretch(true);
        g.Translate(label.x, label.y);
        g.ClipRect(0, 0, label.width, label.height);
        label.Draw(&g);
    }
    // Converts label-local coordinates to screen pixels by adding the label's position.
    [[nodiscard]] std::uint32_t At(int lx, int ly) { return screen.At(label.x + lx, label.y + ly); }

    Canvas screen{200, 100};
    LabelWidget label;
};

// Cels of one solid colour each, in a grid of columns x rows of size x size pixels.
std::unique_ptr<Kest::MemoryImage> CelSheet(const std::vector<Color>& colours, int columns, int rows, int size)
{
    // Setting the column and row counts is what makes the sheet a grid of cels, rather than one
    // picture, for the cel index and nine-slice to pick from.
    auto sheet = std::make_unique<Kest::MemoryImage>(nullptr);
    sheet->Create(columns * size, rows * size);
    sheet->mNumCols = columns;
    sheet->mNumRows = rows;
    Kest::Graphics g(sheet.get());
    // Cel i fills column i % columns and row i / columns, so with 2 columns of 10, cel 3 is the
    // square from (10, 10).
    for (int i = 0; i < columns * rows; ++i)
    {
        g.SetColor(colours[static_cast<std::size_t>(i)]);
        g.FillRect((i % columns) * size, (i / columns) * size, size, size);
    }
    return sheet;
}

// "ab" is two glyphs of 8, so 16 wide in a label 100 x 40: right alignment puts x at 100 - 16 =
// 84, centring at (100 - 16) / 2 = 42, a top baseline sits at ascent 10 + 2 = 12 and a bottom one
// at 40 - 2 = 38.
TEST(LabelWidget, SingleLineAlignTable)
{
    // "ab" is 16 wide; ascent 10: a / 4 = 2, a / 6 = 1.
    struct Case
    {
        int align;
        int x;
        int baseline;
    };
    const Case cases[] = {
        {0, 0, 12}, {1, 0, 38}, {2, 84, 12}, {3, 84, 38}, {4, 42, 24},
    };
    const std::uint32_t red = Argb(255, 0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.align);
        Scene scene;
        scene.label.SetText("ab");
        scene.label.text_align = c.align;
        scene.Draw();
        // The glyph fills the nine rows above the baseline: baseline - 1 and baseline - 9 are ink,
        // while baseline - 10 and the baseline row itself are empty.
        EXPECT_EQ(scene.At(c.x + 1, c.baseline - 1), red);
        EXPECT_EQ(scene.At(c.x + 1, c.baseline - 9), red);
        EXPECT_EQ(scene.At(c.x, c.baseline - 1), 0u) << "glyphs start one pixel right of x";
        // Keeps the probe under the baseline inside the label's 40 rows.
        if (c.baseline < 40)
        {
            EXPECT_EQ(scene.At(c.x + 1, c.baseline), 0u) << "nothing below the baseline";
        }
        EXPECT_EQ(scene.At(c.x + 1, c.baseline - 10), 0u);
    }
}

// Centred below, the glyphs span rows 51 to 59 at x 42 + 1, all outside the 40-row clip, so only
// an unclipped label shows them.
TEST(LabelWidget, AlignBelowShowsOnlyUnclipped)
{
    // Baseline a + height + 10 = 60: under the label's bottom edge.
    for (const bool unclipped : {false, true})
    {
        SCOPED_TRACE(unclipped);
        Scene scene;
        scene.label.SetText("ab");
        scene.label.text_align = LabelWidget::kAlignBelow;
        scene.label.text_unclipped = unclipped;
        scene.Draw();
        EXPECT_EQ(scene.At(43, 59), unclipped ? Argb(255, 0, 0) : 0u);
        EXPECT_EQ(scene.At(43, 60), 0u);
    }
}

// With default alignment the text sits at x 0 with baseline 12, and the blue shadow is offset to x
// 1 and baseline 13. The red text at (1, 11) shows it lies over the shadow.
TEST(LabelWidget, ShadowGoesUnderTheTextOnePixelDownAndRight)
{
    Scene scene;
    scene.label.SetText("a");
    scene.label.text_shadow = true;
    scene.Draw();
    EXPECT_EQ(scene.At(1, 11), Argb(255, 0, 0));
    EXPECT_EQ(scene.At(7, 12), Argb(0, 0, 255));
    EXPECT_EQ(scene.At(1, 12), 0u) << "the shadow's column starts one further right";
}

// Four cels give indices 0 to 3, so -3 is raised to 0 and 9 lowered to 3. The clamped index is
// also written back to image_cel.
TEST(LabelWidget, CelIsClampedIntoTheGridAndStored)
{
    const std::vector<Color> colours = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 0)};
    const auto sheet = CelSheet(colours, 2, 2, 10);
    struct Case
    {
        int cel;
        int drawn;
    };
    const Case cases[] = {{-3, 0}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cel);
        Scene scene;
        scene.label.image = sheet.get();
        scene.label.image_cel = c.cel;
        scene.Draw();
        EXPECT_EQ(scene.label.image_cel, c.drawn);
        const Color& expected = colours[static_cast<std::size_t>(c.drawn)];
        // The picture is stretched over the whole label, so its middle shows the chosen cel's
        // colour.
        EXPECT_TRUE(Blitted(scene.At(50, 20), Argb(expected.mRed, expected.mGreen, expected.mBlue)));
    }
}

TEST(LabelWidget, PictureForms)
{
    Scene nine;
    std::vector<Color> colours;
    // Each cel gets a distinct red and blue, so every probe tells which of the nine cels covers
    // it.
    for (int i = 0; i < 9; ++i)
        colours.emplace_back(i * 20, 100, 255 - i * 20);
    const auto frame = CelSheet(colours, 3, 3, 10);
    nine.label.image = frame.get();
    nine.label.image_nine_slice = true;
    nine.Draw();
    // Corners unscaled at the label's corners, edges and centre stretched between them.
    const struct
    {
        int lx;
        int ly;
        int cel;
    } nineProbes[] = {{0, 0, 0},  {99, 0, 2},  {0, 39, 6},  {99, 39, 8}, {50, 5, 1}, {50, 35, 7},
                      {5, 20, 3}, {95, 20, 5}, {50, 20, 4}, {10, 10, 4}, {89, 29, 4}};
    for (const auto& p : nineProbes)
    {
        SCOPED_TRACE(std::to_string(p.lx) + "," + std::to_string(p.ly));
        const Color& c = colours[static_cast<std::size_t>(p.cel)];
        EXPECT_TRUE(Blitted(nine.At(p.lx, p.ly), Argb(c.mRed, c.mGreen, c.mBlue)));
    }

    Scene tiled;
    const auto tile = CelSheet({Color(0, 255, 0)}, 1, 1, 10);
    tiled.label.image = tile.get();
    tiled.label.image_tiled = true;
    tiled.label.image_x = 30;
    tiled.label.image_y = 15;
    tiled.Draw();
    // Nine cels around (30, 15), from (20, 5) to (50, 35); probed at their middles.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(Blitted(tiled.At(25 + 10 * i, 10 + 10 * j), Argb(0, 255, 0))) << i << "," << j;
    }
    // These empty probes left of, right of and below the 3 x 3 block show that tiling does not
    // fill the rest of the label.
    EXPECT_EQ(tiled.At(15, 20), 0u);
    EXPECT_EQ(tiled.At(55, 20), 0u);
    EXPECT_EQ(tiled.At(35, 38), 0u);

    Scene top;
    top.label.image = tile.get();
    top.label.top_image = tile.get();
    // Drawn at x 120 it is past the label's width of 100, so it is seen only because the top image
    // is not held to the label's clip.
    top.label.top_image_x = 120; // beyond the label, still on the screen
    top.label.top_image_y = 0;
    top.Draw();
    EXPECT_TRUE(Blitted(top.At(125, 5), Argb(0, 255, 0)));
}

// A destination that records its stretched and rotated blits: where, which source, in which colour.
class BlitLog : public Kest::Image
{
public:
    // Giving the log the screen's size is what the rotated blit's clip of (0, 0, 200, 100) comes
    // from.
    BlitLog()
    {
        mWidth = 200;
        mHeight = 100;
    }
    // Records each stretched blit instead of drawing it, so the crossfade test can read back the
    // source cel, the destination and the alpha.
    void BlitImageStretched(Kest::Image*, const Kest::Rect& destRect, const Kest::Rect& srcRect, const Kest::Rect&,
                            const Color& color, int, bool) override
    {
        blits.push_back({destRect, srcRect, color});
    }
    // Records each rotated blit's position, clip, angle and centre of turning.
    void BlitImageRotated(Kest::Image*, float x, float y, const Kest::Rect& srcRect, const Kest::Rect& clip,
                          const Color&, int, double angle, float centerX, float centerY) override
    {
        rotated.push_back({x, y, srcRect, clip, angle, centerX, centerY});
    }
    struct Blit
    {
        Kest::Rect dest;
        Kest::Rect src;
        Color color;
    };
    struct Turned
    {
        float x;
        float y;
        Kest::Rect src;
        Kest::Rect clip;
        double angle;
        float centerX;
        float centerY;
    };
    std::vector<Blit> blits;
    std::vector<Turned> rotated;
};

// Without turning about the middle, the blit goes to label position plus picture position, (10 +
// 50, 20 + 30) = (60, 50), and the centre is truncated to (3, 4).
TEST(LabelWidget, RotatedPictureMayLeaveTheLabel)
{
    // A 20 x 20 picture at (50, 30) in a label at (10, 20), turned half a radian about (3, 4).
    const auto picture = CelSheet({Color(0, 255, 0)}, 1, 1, 20);
    struct Case
    {
        bool aboutMiddle;
        float x;
        float y;
        float centerX;
        float centerY;
    };
    // About the middle, the position and the centre move by half the picture (10, 10).
    for (const Case& c : {Case{false, 60, 50, 3, 4}, Case{true, 50, 40, 13, 14}})
    {
        SCOPED_TRACE(c.aboutMiddle);
        LabelWidget label(1);
        label.SetBounds(10, 20, 100, 40);
        label.screen_width = 200;
        label.screen_height = 100;
        label.image = picture.get();
        label.image_x = 50;
        label.image_y = 30;
        label.image_angle = 0.5f;
        label.image_center_x = 3.7f; // taken as whole pixels
        label.image_center_y = 4.2f;
        label.rotate_about_middle = c.aboutMiddle;
        BlitLog destination;
        Kest::Graphics g(&destination);
        g.Translate(label.x, label.y);
        g.ClipRect(0, 0, label.width, label.height);
        label.Draw(&g);
        ASSERT_EQ(destination.rotated.size(), 1u);
        const BlitLog::Turned& turned = destination.rotated[0];
        EXPECT_FLOAT_EQ(turned.x, c.x);
        EXPECT_FLOAT_EQ(turned.y, c.y);
        EXPECT_FLOAT_EQ(turned.centerX, c.centerX);
        EXPECT_FLOAT_EQ(turned.centerY, c.centerY);
        EXPECT_NEAR(turned.angle, 0.5, 1e-6);
        EXPECT_EQ(turned.clip, Kest::Rect(0, 0, 200, 100)) << "clipped to the screen, not the label";
        // The expected clip is in screen coordinates, because the translation by (10, 20) is
        // already applied to it.
        EXPECT_EQ(g.GetClipRect(), Kest::Rect(10, 20, 100, 40)) << "the label's clip again afterwards";
    }
}

TEST(LabelWidget, CrossfadeDrawsTheSecondCelUnderTheFirst)
{
    const auto sheet = CelSheet({Color(255, 0, 0), Color(0, 0, 255)}, 2, 1, 10);
    struct Case
    {
        float opacity;
        int secondAlpha;
        int firstAlpha;
    };
    // The alphas are truncated: at full opacity 0.25 x 255 = 63.75 gives 63 and 0.75 x 255 =
    // 191.25 gives 191. At half opacity they become 31 and 95.
    for (const Case& c : {Case{1.0f, 63, 191}, Case{0.5f, 31, 95}})
    {
        SCOPED_TRACE(c.opacity);
        LabelWidget label(1);
        label.SetBounds(0, 0, 100, 40);
        label.opacity = c.opacity;
        label.image = sheet.get();
        label.image_x = 3;
        label.crossfade = true;
        label.crossfade_cel = 1;
        label.crossfade_amount = 0.25f;
        BlitLog destination;
        Kest::Graphics g(&destination);
        label.Draw(&g);
        ASSERT_EQ(destination.blits.size(), 2u);
        // Both cels fill the label from the picture's position; the second first, at a quarter.
        EXPECT_EQ(destination.blits[0].src, Kest::Rect(10, 0, 10, 10));
        EXPECT_EQ(destination.blits[0].dest, Kest::Rect(3, 0, 100, 40));
        EXPECT_EQ(destination.blits[0].color.mAlpha, c.secondAlpha);
        EXPECT_EQ(destination.blits[1].src, Kest::Rect(0, 0, 10, 10));
        EXPECT_EQ(destination.blits[1].color.mAlpha, c.firstAlpha);
        EXPECT_FALSE(g.GetTintImages()) << "tinting ends with the picture";
    }
}

TEST(LabelWidget, DimScreenDarkensTheWholeScreen)
{
    struct Case
    {
        float opacity;
        int alpha;
    };
    for (const Case& c : {Case{1.0f, 160}, Case{0.5f, 80}})
    {
        SCOPED_TRACE(c.opacity);
        Scene scene;
        // On white, a black overlay of alpha a leaves a red channel of about 255 - a, which the
        // probe reads back.
        scene.screen.Fill(Color(255, 255, 255));
        scene.label.dim_screen = true;
        scene.label.opacity = c.opacity;
        scene.Draw();
        // The corners (0, 0) and (199, 99) lie outside the label at (10, 20) of 100 x 40, so the
        // darkening ignores the label's clip.
        for (const auto& [sx, sy] : {std::pair{0, 0}, std::pair{199, 99}, std::pair{50, 40}})
        {
            SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sy));
            EXPECT_NEAR(Canvas::Red(scene.screen.At(sx, sy)), 255 - c.alpha, 1);
        }
    }
}

TEST(LabelWidget, WrappedTextCentresVertically)
{
    Scene scene;
    // A width of 60 is too narrow for "abcd efgh" on one line, which forces the wrap into two
    // lines.
    scene.label.SetBounds(10, 0, 60, 100);
    scene.label.SetText("abcd efgh");
    scene.label.text_wrapped = true;
    scene.label.text_center_vertically = true;
    scene.label.text_y = 10;
    scene.label.wrap_justify = -1; // left-aligned
    scene.Draw();
    BlockFont font;
    Kest::Graphics measure;
    measure.SetFont(&font);
    const int used = measure.MeasureStringWrapped(60, "abcd efgh");
    ASSERT_EQ(used, 2 * BlockFont::kHeight) << "two lines";
    // The area starts at text_y; centring moves it by (100 - used) / 2; glyph tops are 9 above the baseline.
    const int firstTop = 10 + (100 - used) / 2 + BlockFont::kAscent - 9;
    EXPECT_EQ(scene.At(1, firstTop), Argb(255, 0, 0));
    EXPECT_EQ(scene.At(1, firstTop - 1), 0u);
    EXPECT_EQ(scene.At(1, firstTop + BlockFont::kHeight), Argb(255, 0, 0)) << "second line";
}

TEST(LabelWidget, SetTextKeepsTheTextForNullAndMarksOnlyAChange)
{
    LabelWidget label(3);
    label.SetText("kept");
    EXPECT_TRUE(label.dirty);
    label.dirty = false;
    // A null text is ignored and keeps "kept", so setting "kept" again is no change and leaves
    // dirty false.
    label.SetText(nullptr);
    label.SetText("kept");
    EXPECT_EQ(label.label, "kept");
    EXPECT_FALSE(label.dirty) << "the same text again draws nothing new";
    label.SetText("other");
    EXPECT_TRUE(label.dirty);
}

// Only a label sure to paint all of its rectangle opaquely hides what lies under it.
TEST(LabelWidget, CoversItsBoundsOnlyWithAnOpaquePicturePlainlyStretchedOverIt)
{
    const auto opaque = CelSheet({Color(10, 20, 30)}, 1, 1, 8);
    const auto seeThrough = CelSheet({Color(10, 20, 30, 128)}, 1, 1, 8);
    struct Case
    {
        const char* what;
        void (*change)(LabelWidget&);
        bool covers;
    };
    // Each case breaks one condition for full coverage: something is missing, hidden or faded, or
    // the picture is placed, turned or blended so that it might not paint every pixel opaquely.
    const Case cases[] = {
        {"an opaque picture", [](LabelWidget&) {}, true},
        {"no picture, only text", [](LabelWidget& l) { l.image = nullptr; }, false},
        {"hidden", [](LabelWidget& l) { l.visible = false; }, false},
        {"faded", [](LabelWidget& l) { l.opacity = 0.5f; }, false},
        {"moved inside the label", [](LabelWidget& l) { l.image_x = 2; }, false},
        {"turned", [](LabelWidget& l) { l.image_angle = 0.5f; }, false},
        {"tiled", [](LabelWidget& l) { l.image_tiled = true; }, false},
        {"nine-slice", [](LabelWidget& l) { l.image_nine_slice = true; }, false},
        {"cross-fading", [](LabelWidget& l) { l.crossfade = true; }, false},
        {"added on", [](LabelWidget& l) { l.image_additive = true; }, false},
        {"empty", [](LabelWidget& l) { l.SetBounds(0, 0, 0, 40); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.label.image = opaque.get();
        c.change(scene.label);
        EXPECT_EQ(scene.label.CoversBounds(), c.covers);
    }
    Scene scene;
    scene.label.image = seeThrough.get();
    // The see-through sheet has alpha 128, so even a plainly stretched picture leaves what lies
    // underneath visible.
    EXPECT_FALSE(scene.label.CoversBounds()) << "a picture with translucent pixels";
}

} // namespace
