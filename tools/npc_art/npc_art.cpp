// Makes the chain board's character pictures into a content folder (texture/chain/npc/): the wayfarer seen
// from above, facing up (the board turns the picture by the character's facing), as a still picture, two idle
// animations (looking around, tapping the staff), a walk cycle, a cast with the staff raised and a glow
// growing at its tip, a seed lifted out and sprouting in its hand (a level's scripted moment), its charmed
// look (faded in over the figure while a spell holds it) and a soft shadow; and the ring that marks the
// player's character. Animations are strips of square cels, left to right; content/ resources.xml gives
// their cel counts and speeds.
//
// Usage: npc_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

namespace
{

using UiArt::Canvas;
using UiArt::Color;

// One cel: the figure's picture is a little smaller than a board cell (64 x 56), so that it stands inside it.
constexpr int kCel = 56;
constexpr double kMid = kCel / 2.0;

const Color kCloakTop(70, 160, 170);
const Color kCloakBottom(40, 115, 125);
const Color kPack(170, 100, 50);
const Color kPackDark(125, 74, 36);
const Color kSkin(255, 220, 180);
const Color kBrim(140, 90, 40);
const Color kCrown(170, 108, 52);
const Color kBand(220, 70, 50);
const Color kStaff(110, 70, 30);
const Color kBoot(70, 48, 30);
const Color kGlow(255, 240, 170);
const Color kSeed(150, 100, 45);
const Color kLeaf(90, 200, 80);
const Color kLeafGlow(190, 255, 150);

// The pose of one cel: the feet's and hands' strides forward (negative y is forward), the head's turn in
// radians (positive to the right), the staff's tip and a glow radius at the tip (0: none).
struct Pose
{
    double leftFoot = 0;
    double rightFoot = 0;
    double leftHand = 0;
    double rightHand = 0;
    double headTurn = 0;
    double tipX = 42;
    double tipY = 10;
    double glow = 0;
    double glowAlpha = 0;
    // A seed held in the left hand (seed true) sprouting a leaf of size sprout (0..1) in a green light.
    bool seed = false;
    double sprout = 0;
    double sproutGlow = 0;
};

// The wayfarer in cel `cel` of the strip, in the pose.
void Figure(Canvas& c, int cel, const Pose& p)
{
    const double ox = cel * kCel;
    const double cx = ox + kMid;
    const double cy = kMid + 2;
    // Boots under the cloak's hem.
    c.Ellipse(cx - 6, cy + p.leftFoot, 3.5, 5, kBoot);
    c.Ellipse(cx + 6, cy + p.rightFoot, 3.5, 5, kBoot);
    // The pack on the back, the cloak over the shoulders.
    c.Ellipse(cx, cy + 9, 9, 6.5, kPack, kPackDark);
    c.Ellipse(cx, cy, 14, 10.5, kCloakTop, kCloakBottom);
    // Hands at the cloak's sides; the right one holds the staff.
    c.Ellipse(cx - 14, cy - 1 + p.leftHand, 3.2, 3.2, kSkin);
    if (p.seed)
    {
        const double sx = cx - 14;
        const double sy = cy - 4 + p.leftHand;
        if (p.sproutGlow > 0)
        {
            for (int ring = 3; ring >= 1; --ring)
                c.Ellipse(sx, sy - 2, 4 + 3.0 * ring, 4 + 3.0 * ring,
                          UiArt::Faded(kLeafGlow, p.sproutGlow * (0.3 + 0.2 * (3 - ring))));
        }
        c.Ellipse(sx, sy, 2.8, 2.2, kSeed);
        if (p.sprout > 0)
        {
            // Two leaves opening either side of the stem.
            c.ThickLine(sx, sy, sx, sy - 5 * p.sprout, 1.2, kLeaf);
            c.Ellipse(sx - 3 * p.sprout, sy - 5 * p.sprout, 3 * p.sprout, 1.6 * p.sprout, kLeaf);
            c.Ellipse(sx + 3 * p.sprout, sy - 6 * p.sprout, 3 * p.sprout, 1.6 * p.sprout, kLeaf);
        }
    }
    c.ThickLine(cx + 14, cy - 1 + p.rightHand, ox + p.tipX, p.tipY, 2.6, kStaff);
    c.Ellipse(cx + 14, cy - 1 + p.rightHand, 3.2, 3.2, kSkin);
    if (p.glow > 0)
    {
        for (int ring = 3; ring >= 1; --ring)
            c.Ellipse(ox + p.tipX, p.tipY, p.glow * ring / 3.0, p.glow * ring / 3.0,
                      UiArt::Faded(kGlow, p.glowAlpha * (0.35 + 0.2 * (3 - ring))));
    }
    c.Ellipse(ox + p.tipX, p.tipY, 2.2, 2.2, kGlow);
    // The hat from above: brim, crown and band; the nose peeks out at the front, where the head looks.
    const double hx = cx;
    const double hy = cy - 4;
    const double nx = hx + 10.5 * std::sin(p.headTurn);
    const double ny = hy - 10.5 * std::cos(p.headTurn);
    c.Ellipse(nx, ny, 2.6, 2.6, kSkin);
    c.Ellipse(hx, hy, 10, 10, kBrim, Color(115, 72, 32));
    c.Ellipse(hx, hy, 6.2, 6.2, kBand);
    c.Ellipse(hx, hy - 0.5, 5.2, 5.2, kCrown, kBrim);
    c.Ellipse(hx - 1.5, hy - 2, 1.8, 1.4, Color(255, 255, 255, 90));
}

bool Strip(const std::string& path, int cels, const std::function<Pose(int)>& pose)
{
    Canvas c(kCel * cels, kCel);
    for (int i = 0; i < cels; ++i)
        Figure(c, i, pose(i));
    return c.Save(path);
}

// The wayfarer charmed: the still picture in a rosy glamour with sparkles about the hat and the staff.
bool Charmed(const std::string& path)
{
    Canvas c(kCel, kCel);
    Figure(c, 0, Pose{});
    UiArt::Charm(c, Color(214, 120, 230), {{12, 14}, {46, 22}, {20, 46}}, 6.0);
    return c.Save(path);
}

bool Shadow(const std::string& path)
{
    Canvas c(kCel, kCel);
    for (int ring = 4; ring >= 1; --ring)
        c.Ellipse(kMid + 3, kMid + 5, 12 + ring * 2.5, 10 + ring * 2.0, Color(20, 30, 40, 28));
    return c.Save(path);
}

// The mark of the player's character: a thin warm ring around its cell, drawn over the figure, so it is
// open in the middle.
bool PlayerRing(const std::string& path)
{
    Canvas c(64, 64);
    c.Shape(
        0, 0, 64, 64,
        [](double x, double y)
        {
            const double r = std::hypot(x - 32, y - 32);
            return r > 25 && r < 29;
        },
        Color(255, 214, 110, 120));
    return c.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: npc_art <content folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/chain/npc";
    std::filesystem::create_directories(folder);
    const double pi = std::numbers::pi;
    bool ok = true;
    ok &= Strip(folder + "/wayfarer.png", 1, [](int) { return Pose{}; });
    // Looking left, back, right and back.
    ok &= Strip(folder + "/wayfarer_idle_0.png", 6,
                [](int i)
                {
                    Pose p;
                    const double turns[] = {0.0, -0.5, -0.8, 0.0, 0.8, 0.3};
                    p.headTurn = turns[i];
                    return p;
                });
    // The staff lifted and tapped down twice, a small glow at each tap.
    ok &= Strip(folder + "/wayfarer_idle_1.png", 6,
                [](int i)
                {
                    Pose p;
                    const double lift[] = {0.0, -3.0, 0.0, -3.0, 0.0, 0.0};
                    p.rightHand = lift[i];
                    p.tipY += lift[i] * 1.5;
                    if (i == 2 || i == 4)
                    {
                        p.glow = 5;
                        p.glowAlpha = 0.6;
                    }
                    return p;
                });
    // Feet and hands swing in opposition.
    ok &= Strip(folder + "/wayfarer_walk.png", 4,
                [pi](int i)
                {
                    Pose p;
                    const double s = std::sin(i * pi / 2);
                    p.leftFoot = -9 * s;
                    p.rightFoot = 9 * s;
                    p.leftHand = 3 * s;
                    p.rightHand = -3 * s;
                    p.tipY = 10 - 3 * s;
                    return p;
                });
    // The staff swings forward to the middle and a glow grows and fades at its tip.
    ok &= Strip(folder + "/wayfarer_cast.png", 6,
                [](int i)
                {
                    Pose p;
                    const double reach = std::min(i, 3) / 3.0;
                    p.tipX = 42 - 12 * reach;
                    p.tipY = 12 - 2 * reach;
                    p.rightHand = -4 * reach;
                    p.glow = 3 + 1.6 * i;
                    p.glowAlpha = i < 4 ? 0.5 + 0.15 * i : 1.0 - 0.35 * (i - 3);
                    return p;
                });
    // A seed lifted out in the left hand, looked at, sprouting two leaves in a green light, then held close.
    ok &= Strip(folder + "/wayfarer_seed.png", 10,
                [](int i)
                {
                    Pose p;
                    p.seed = true;
                    const double lift = std::min(i, 3) / 3.0;
                    const double back = i >= 8 ? (i - 7) / 2.0 : 0.0;
                    p.leftHand = -10 * lift * (1.0 - 0.5 * back);
                    p.headTurn = -0.5 * lift;
                    p.sprout = std::clamp((i - 3) / 4.0, 0.0, 1.0);
                    p.sproutGlow = i >= 4 && i <= 8 ? 0.9 - 0.15 * std::abs(i - 6) : 0.0;
                    return p;
                });
    ok &= Charmed(folder + "/wayfarer_charmed.png");
    ok &= Shadow(folder + "/wayfarer_shadow.png");
    ok &= PlayerRing(folder + "/player_ring.png");
    return ok ? 0 : 1;
}
