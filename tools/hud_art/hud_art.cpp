// Makes the pictures of the play screen's head-up display into <content>/texture/hud/: the plate and the
// progress disc with its glare, marker and frame, the bonus column with its frame, slot pictures, the
// selector and its glow, the three-cel score background, the inventory box with its items, the firefly
// and its flare, and the masks the jump-out messages tile over their letters. The look is the menus' own:
// the same drawing helpers, warm parchment and wood with gold highlights.
//
// Usage: hud_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Faded;
using UiArt::Mix;

const Color kRim(120, 78, 38);
const Color kWoodTop(196, 150, 100);
const Color kWoodBottom(150, 104, 62);
const Color kParchmentTop(252, 242, 222);
const Color kParchmentBottom(236, 214, 176);
const Color kGoldTop(255, 222, 130);
const Color kGoldBottom(232, 140, 50);

// The slot buttons of gui.xml are 64 pixels square, one every 72: slot pictures match them.
constexpr int kSlot = 64;
constexpr int kSlotStep = 72;
constexpr int kSlots = 7;
constexpr int kDisc = 84;

// A round glow fading out from the centre, for additive drawing.
void Glow(Canvas& c, double cx, double cy, double r, const Color& color, int rings)
{
    for (int i = rings; i >= 1; --i)
    {
        const double t = static_cast<double>(i) / rings;
        c.Ellipse(cx, cy, r * t, r * t, Faded(color, 0.12 + 0.1 * (1.0 - t)));
    }
}

// The band between the radii `inner` and `outer` of a ring centred in a square picture of `size` pixels, where
// keep (the angle in radians) allows; the colour runs from top to bottom.
void Ring(Canvas& c, int size, double outer, double inner, const Color& top, const Color& bottom,
          const std::function<bool(double, double)>& keep)
{
    const double r = size / 2.0;
    c.Shape(
        0, 0, size, size,
        [&](double x, double y)
        {
            const double d = std::hypot(x - r, y - r);
            return d <= outer && d >= inner && keep(std::atan2(y - r, x - r), y - r);
        },
        [&](int y) { return Mix(top, bottom, static_cast<double>(y) / size); });
}

bool Plate(const std::string& path)
{
    Canvas c(140, 112);
    c.Frame(4, 4, 132, 100, 46, kRim, kWoodTop, kWoodBottom, 4);
    c.RoundBox(14, 12, 112, 84, 40, Faded(kParchmentBottom, 0.5), Faded(kParchmentTop, 0.3));
    return c.Save(path);
}

// The disc the level's progress reveals as a pie: gold, lighter towards the top, with a leaf in the middle.
bool Disc(const std::string& path)
{
    Canvas c(kDisc, kDisc);
    const double r = kDisc / 2.0;
    c.Ellipse(r, r, r - 1, r - 1, kGoldTop, kGoldBottom);
    c.Ellipse(r, r, r - 8, r - 8, Color(255, 236, 170), Color(246, 176, 80));
    c.Ellipse(r, r + 2, 12, 18, Color(120, 190, 90), Color(60, 130, 50));
    c.ThickLine(r, r - 14, r, r + 18, 2, Color(40, 100, 40));
    return c.Save(path);
}

// A marker at 12 o'clock that turns with the progress, over a faint rim.
bool DiscMarker(const std::string& path)
{
    Canvas c(kDisc, kDisc);
    const double r = kDisc / 2.0;
    c.Ellipse(r, 7, 5, 5, Color(255, 255, 240), Color(255, 230, 160));
    return c.Save(path);
}

bool DiscGlare(const std::string& path)
{
    Canvas c(kDisc, kDisc);
    c.Ellipse(kDisc * 0.38, kDisc * 0.3, kDisc * 0.28, kDisc * 0.16, Color(255, 255, 255, 120),
              Color(255, 255, 255, 10));
    return c.Save(path);
}

// A wooden ring around the disc, lit along its upper half.
bool DiscFrame(const std::string& path)
{
    const int size = kDisc + 16;
    const double r = size / 2.0;
    Canvas c(size, size);
    Ring(c, size, r - 1, r - 10, kWoodTop, kRim, [](double, double) { return true; });
    const Color light(255, 240, 200, 120);
    Ring(c, size, r - 3, r - 5, light, light, [](double, double dy) { return dy < 0.0; });
    return c.Save(path);
}

bool BonusColumn(const std::string& path, bool frame)
{
    const int w = kSlot + 24;
    const int h = kSlots * kSlotStep + 16;
    Canvas c(w, h);
    if (!frame)
    {
        c.RoundBox(2, 2, w - 4, h - 4, 18, Color(90, 56, 26, 170), Color(60, 36, 16, 150));
        for (int i = 0; i < kSlots; ++i)
            c.RoundBox(12 - 2, 12 + i * kSlotStep - 2, kSlot + 4, kSlot + 4, 12, Color(40, 24, 10, 120),
                       Color(40, 24, 10, 60));
        return c.Save(path);
    }
    c.Shape(
        0, 0, w, h,
        [w, h](double x, double y) {
            return UiArt::InRoundBox(x, y, 1, 1, w - 2, h - 2, 20) &&
                   !UiArt::InRoundBox(x, y, 6, 6, w - 12, h - 12, 15);
        },
        [h](int y) { return Mix(kWoodTop, kWoodBottom, static_cast<double>(y) / h); });
    c.Shape(
        0, 0, w, h,
        [w, h](double x, double y)
        { return UiArt::InRoundBox(x, y, 2, 2, w - 4, h - 4, 19) && !UiArt::InRoundBox(x, y, 4, 4, w - 8, h - 8, 17); },
        Color(255, 236, 190, 110));
    return c.Save(path);
}

// A slot picture: dim when empty, bright when charged; the bonus tables may use them.
bool Slot(const std::string& path, bool charged)
{
    Canvas c(kSlot, kSlot);
    if (charged)
    {
        c.RoundBox(1, 1, kSlot - 2, kSlot - 2, 12, kGoldTop, kGoldBottom);
        Glow(c, kSlot / 2.0, kSlot / 2.0, 24, Color(255, 255, 220), 6);
        UiArt::Pebble(c, kSlot / 2.0, kSlot / 2.0 + 4, 16, 11);
    }
    else
    {
        c.RoundBox(1, 1, kSlot - 2, kSlot - 2, 12, Color(110, 90, 70), Color(80, 62, 46));
        c.RoundBox(6, 6, kSlot - 12, kSlot - 12, 9, Color(140, 120, 96, 160), Color(110, 92, 72, 160));
    }
    return c.Save(path);
}

bool SlotHighlight(const std::string& path)
{
    Canvas c(kSlot, kSlot);
    c.RoundBox(0, 0, kSlot, kSlot, 12, Color(255, 240, 180, 90), Color(255, 200, 120, 40));
    return c.Save(path);
}

// A gold ring with four notches that spins over the selected slot, and its soft glow.
bool Selector(const std::string& path)
{
    const int size = kSlot + 16;
    const double r = size / 2.0;
    Canvas c(size, size);
    Ring(c, size, r - 1, r - 6, kGoldTop, kGoldBottom,
         [](double angle, double) { return std::fabs(std::sin(2.0 * angle)) >= 0.12; });
    return c.Save(path);
}

// As large as the selector: both are centred by their own half size.
bool SelectorGlow(const std::string& path)
{
    const int size = kSlot + 16;
    Canvas c(size, size);
    Glow(c, size / 2.0, size / 2.0, size / 2.0 - 1, Color(255, 220, 140), 10);
    return c.Save(path);
}

// Three cels of 24 x 44: left cap, middle, right cap; the middle stretches with the score.
bool ScoreBackground(const std::string& path)
{
    constexpr int cel = 24;
    constexpr int h = 44;
    Canvas c(cel * 3, h);
    c.Frame(2, 2, cel * 3 - 4, h - 6, 18, kRim, kParchmentTop, kParchmentBottom, 2);
    return c.Save(path);
}

bool InventoryBox(const std::string& path)
{
    Canvas c(88, 88);
    c.Frame(3, 3, 82, 80, 16, kRim, kWoodTop, kWoodBottom, 3);
    c.RoundBox(12, 12, 64, 62, 12, kParchmentTop, kParchmentBottom);
    return c.Save(path);
}

// The lantern seed as the wayfarer lifts it on the first levels (tools/npc_art's seed strip): the same brown
// seed and leaves in the same green light, drawn large.
const Color kSeedLight(196, 146, 84);
const Color kSeed(150, 100, 45);
const Color kLeaf(90, 200, 80);
const Color kLeafDark(50, 140, 50);
const Color kLeafGlow(190, 255, 150);

// Items: 0 the empty pouch, 1 the lantern seed, 2 a lantern, 3 a rolled map.
bool Item(const std::string& path, int kind)
{
    Canvas c(48, 48);
    switch (kind)
    {
    case 0:
        c.Ellipse(24, 28, 15, 14, Color(170, 120, 70), Color(120, 80, 40));
        c.RoundBox(14, 10, 20, 8, 4, Color(150, 104, 60), Color(120, 80, 40));
        break;
    case 1:
        // Sprouted: two leaves open over the seed, and it glows.
        Glow(c, 24, 24, 23, kLeafGlow, 8);
        c.ThickLine(24, 26, 24, 13, 2.4, kLeafDark);
        c.Ellipse(16, 13, 8, 4, kLeaf, kLeafDark);
        c.Ellipse(32, 11, 8, 4, kLeaf, kLeafDark);
        c.Ellipse(24, 32, 11, 9, kSeedLight, kSeed);
        c.Ellipse(20, 29, 3.5, 2.5, Faded(Color(255, 236, 190), 0.7));
        break;
    case 2:
        c.RoundBox(14, 12, 20, 28, 5, Color(90, 70, 50), Color(60, 44, 30));
        c.RoundBox(17, 16, 14, 20, 4, Color(255, 236, 150), Color(250, 180, 70));
        c.ThickLine(18, 8, 30, 8, 2.5, Color(90, 70, 50));
        break;
    default:
        c.RoundBox(8, 14, 32, 22, 6, kParchmentTop, kParchmentBottom);
        c.Ellipse(8, 25, 4, 11, Color(210, 180, 130), Color(180, 140, 90));
        c.Ellipse(40, 25, 4, 11, Color(210, 180, 130), Color(180, 140, 90));
        c.ThickLine(14, 22, 34, 28, 1.5, Color(190, 70, 50));
        break;
    }
    return c.Save(path);
}

bool Firefly(const std::string& path)
{
    Canvas c(12, 12);
    Glow(c, 6, 6, 5.5, Color(255, 250, 170), 4);
    c.Ellipse(6, 6, 1.8, 1.8, Color(255, 255, 230));
    return c.Save(path);
}

bool Flare(const std::string& path)
{
    Canvas c(96, 96);
    Glow(c, 48, 48, 47, Color(255, 240, 170), 12);
    return c.Save(path);
}

// Masks tiled over jump-out letters: gold bands and a leafy green.
bool Mask(const std::string& path, bool leaf)
{
    Canvas c(32, 32);
    if (leaf)
    {
        c.Gradient(0, 32, Color(170, 230, 110), Color(60, 150, 60));
        for (int i = 0; i < 4; ++i)
            c.Ellipse(8 + (i % 2) * 16, 8 + (i / 2) * 16, 5, 3, Color(220, 255, 170, 160));
    }
    else
    {
        c.Gradient(0, 16, Color(255, 246, 190), Color(250, 190, 70));
        c.Gradient(16, 32, Color(240, 160, 50), Color(255, 230, 150));
    }
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: hud_art <content folder>\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/texture/hud/";
    bool ok = true;
    ok &= Plate(out + "plate.png");
    ok &= Disc(out + "disc.png");
    ok &= DiscMarker(out + "disc_marker.png");
    ok &= DiscGlare(out + "disc_glare.png");
    ok &= DiscFrame(out + "disc_frame.png");
    ok &= BonusColumn(out + "bonus_column.png", false);
    ok &= BonusColumn(out + "bonus_frame.png", true);
    ok &= Slot(out + "slot_empty.png", false);
    ok &= Slot(out + "slot_full.png", true);
    ok &= SlotHighlight(out + "slot_select.png");
    ok &= Selector(out + "selector.png");
    ok &= SelectorGlow(out + "selector_glow.png");
    ok &= ScoreBackground(out + "score_back.png");
    ok &= InventoryBox(out + "inventory_box.png");
    for (int i = 0; i < 4; ++i)
        ok &= Item(out + "item_" + std::to_string(i) + ".png", i);
    ok &= Firefly(out + "firefly.png");
    ok &= Flare(out + "firefly_flare.png");
    ok &= Mask(out + "mask_gold.png", false);
    ok &= Mask(out + "mask_leaf.png", true);
    return ok ? 0 : 1;
}
