// Makes the pictures every mini-game shares into a content folder (texture/minigame/): the exit the player
// walks to, and the two bystander kinds the NPC-list modes place (a frog and a duck), each with its standing
// picture, walk, walk start (a walk's first steps, played backwards when it stops), cast and shadow
// animations, two idle animations and a charmed look.
//
// The figures are seen from above and face -x at angle 0: the frame turns an NPC by the angle of its walk
// vector, which points from the destination back to the start. Animations are strips of 64 x 64 cels, left to
// right; content/resources.xml gives their cel counts, play modes and speeds.
//
// Usage: minigame_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Mix;

constexpr int kCel = 64;
constexpr double kPi = 3.141592653589793;

// One period of a swing (-1..1) and one swell (0..1..0) over an animation's phase 0..1.
double Wave(double phase)
{
    return std::sin(2.0 * kPi * phase);
}
double Bump(double phase)
{
    return std::sin(kPi * phase);
}

// One figure cel: the canvas, the cel's centre and the animation's phase 0..1.
using CelPainter = std::function<void(Canvas&, double cx, double cy, double phase)>;

bool Strip(const std::string& file, int cels, const CelPainter& paint)
{
    Canvas c(kCel * cels, kCel);
    for (int i = 0; i < cels; ++i)
        paint(c, kCel * i + kCel / 2.0, kCel / 2.0, cels > 1 ? static_cast<double>(i) / cels : 0.0);
    return c.Save(file);
}

Kest::Point P(double x, double y)
{
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// A soft dark blot under a figure.
void Shadow(Canvas& c, double cx, double cy, double rx, double ry)
{
    for (int ring = 4; ring >= 0; --ring)
        c.Ellipse(cx + 3, cy + 4, rx + ring * 1.5, ry + ring * 1.5, Color(20, 30, 20, 22));
}

// A figure's pose in one cel; each figure reads the parts as its own body has them.
struct Pose
{
    double step = 0.0;  // -1..1: legs swung back or forward, the body rocking
    double mouth = 0.0; // 0..1: the frog's throat swelling, the duck's bill opening
    double extra = 0.0; // 0..1: the frog's eyes closing, the duck's wings spreading
    double lift = 0.0;  // 0..1: body raised (casting)
};

// The frog: a green body with a paler back stripe, bent legs at its sides, bulging eyes at the head (-x).
void Frog(Canvas& c, double cx, double cy, const Pose& pose)
{
    const double s = 1.0 + 0.12 * pose.lift;
    const Color leg(70, 130, 50);
    const Color legDark(50, 100, 40);
    for (const int side : {-1, 1})
    {
        // Hind legs folded at the tail end, front legs by the head.
        const double swing = 4.0 * pose.step * side;
        c.ThickLine(cx + 10 * s, cy + side * 8 * s, cx + 18 * s + swing, cy + side * 20 * s, 6 * s, leg);
        c.ThickLine(cx + 18 * s + swing, cy + side * 20 * s, cx + 8 * s + swing, cy + side * 24 * s, 5 * s, legDark);
        c.ThickLine(cx - 8 * s, cy + side * 8 * s, cx - 14 * s - swing, cy + side * 16 * s, 4 * s, leg);
    }
    if (pose.mouth > 0.0)
        c.Ellipse(cx - 15 * s, cy, (5 + 6 * pose.mouth) * s, (5 + 7 * pose.mouth) * s, Color(235, 225, 160),
                  Color(200, 190, 120));
    c.Ellipse(cx, cy, 17 * s, 13 * s, Color(120, 190, 80), Color(60, 130, 45));
    c.Ellipse(cx + 2 * s, cy, 10 * s, 3 * s, Color(170, 215, 110, 200));
    for (const int side : {-1, 1})
    {
        const double ex = cx - 10 * s;
        const double ey = cy + side * 7 * s;
        c.Ellipse(ex, ey, 5 * s, 5 * s, Color(110, 180, 70), Color(70, 140, 50));
        if (pose.extra < 0.95)
            c.Ellipse(ex - 1 * s, ey, 3 * s, 3 * s * (1.0 - pose.extra), Color(30, 25, 20));
        if (pose.extra < 0.5)
            c.Ellipse(ex - 2 * s, ey - 1 * s, 1.0 * s, 1.0 * s, Color(255, 255, 255, 220));
    }
}

// The duck: a round white body, folded brown wings, a green head at -x with an orange bill.
void Duck(Canvas& c, double cx, double cy, const Pose& pose)
{
    const double s = 1.0 + 0.1 * pose.lift;
    const double dy = 2.0 * pose.step;
    const Color foot(240, 150, 40);
    for (const int side : {-1, 1})
    {
        const double step = 3.0 * pose.step * side;
        c.Ellipse(cx + 2 * s + step, cy + side * 9 * s, 4 * s, 3 * s, foot);
    }
    // Wings: folded along the body, or spread out to the sides.
    for (const int side : {-1, 1})
    {
        const double spread = pose.extra;
        c.Polygon({P(cx - 6 * s, cy + dy + side * 6 * s), P(cx + 14 * s, cy + dy + side * (8 + 18 * spread) * s),
                   P(cx + 18 * s, cy + dy + side * (4 + 10 * spread) * s), P(cx + 8 * s, cy + dy + side * 3 * s)},
                  Color(150, 110, 70));
    }
    c.Ellipse(cx + 3 * s, cy + dy, 16 * s, 12 * s, Color(250, 248, 240), Color(210, 205, 195));
    for (const int side : {-1, 1})
        c.Ellipse(cx + 6 * s, cy + dy + side * 7 * s, 9 * s, 3.5 * s, Color(170, 130, 85), Color(130, 95, 60));
    c.Ellipse(cx + 19 * s, cy + dy, 4 * s, 3 * s, Color(240, 240, 235));
    // Bill: two halves that part when it opens.
    const double open = 3.0 * pose.mouth;
    for (const int side : {-1, 1})
        c.Polygon({P(cx - 17 * s, cy + dy + side * 1 * s), P(cx - 27 * s, cy + dy + side * (1 + open) * s),
                   P(cx - 26 * s, cy + dy + side * (4 + open) * s), P(cx - 17 * s, cy + dy + side * 4 * s)},
                  Color(245, 160, 40));
    c.Ellipse(cx - 13 * s, cy + dy, 7.5 * s, 7 * s, Color(60, 140, 80), Color(30, 90, 50));
    for (const int side : {-1, 1})
        c.Ellipse(cx - 16 * s, cy + dy + side * 4 * s, 1.4 * s, 1.4 * s, Color(20, 20, 20));
}

// The exit: a ring of pale pebbles around a glowing pool, seen from above (96 x 96).
bool Exit(const std::string& file)
{
    Canvas c(96, 96);
    for (int ring = 10; ring >= 0; --ring)
        c.Ellipse(48, 48, 22 + ring * 2.2, 22 + ring * 2.2, Color(255, 240, 170, 14));
    c.Ellipse(48, 48, 24, 24, Color(200, 245, 255), Color(110, 190, 230));
    c.Ellipse(44, 43, 12, 9, Color(255, 255, 255, 150));
    for (int i = 0; i < 9; ++i)
    {
        const double a = 2.0 * kPi * i / 9.0 + 0.3;
        const double x = 48 + 31 * std::cos(a);
        const double y = 48 + 31 * std::sin(a);
        UiArt::Pebble(c, x, y, 8 - (i % 3), 6 - (i % 2));
    }
    return c.Save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: minigame_art <content folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/texture/minigame/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    bool ok = Exit(folder + "exit.png");
    struct Animation
    {
        const char* suffix;
        int cels;
        Pose (*pose)(double phase);
    };
    struct Kind
    {
        const char* name;
        void (*draw)(Canvas&, double, double, const Pose&);
        double shadowRx, shadowRy;
        std::vector<Animation> animations;
    };
    // Walk start: the first steps of a walk (played backwards when it stops). Frog idle 0: the throat swells
    // and falls (the croak); idle 1: a slow blink. Duck idle 0: the bill opens twice (the quack); idle 1: the
    // wings spread and fold (the flutter).
    const Kind kinds[] = {
        {"frog",
         Frog,
         19,
         15,
         {{"_walk", 4,
           [](double p) {
               return Pose{Wave(p), 0.0, 0.0, 0.3 * Bump(p)};
           }},
          {"_walk_start", 3,
           [](double p) {
               return Pose{-p, 0.0, 0.0, 0.3 * p};
           }},
          {"_cast", 4,
           [](double p) {
               return Pose{0.0, 0.0, 0.0, Bump(p)};
           }},
          {"_idle_0", 6,
           [](double p) {
               return Pose{0.0, Bump(p), 0.0, 0.0};
           }},
          {"_idle_1", 6,
           [](double p) {
               return Pose{0.0, 0.0, Bump(p), 0.0};
           }}}},
        {"duck",
         Duck,
         22,
         14,
         {{"_walk", 4,
           [](double p) {
               return Pose{Wave(p), 0.0, 0.0, 0.0};
           }},
          {"_walk_start", 3,
           [](double p) {
               return Pose{0.5 * p, 0.0, 0.0, 0.2 * p};
           }},
          {"_cast", 4,
           [](double p) {
               return Pose{0.0, 0.0, 0.5 * Bump(p), Bump(p)};
           }},
          {"_idle_0", 6,
           [](double p) {
               return Pose{0.0, std::fabs(Wave(p)), 0.0, 0.0};
           }},
          {"_idle_1", 6,
           [](double p) {
               return Pose{0.0, 0.0, Bump(p), 0.0};
           }}}},
    };
    for (const Kind& kind : kinds)
    {
        const std::string stem = folder + kind.name;
        ok = Strip(stem + ".png", 1, [&](Canvas& c, double cx, double cy, double) { kind.draw(c, cx, cy, {}); }) && ok;
        // The charmed look, faded in over the standing picture while a spell holds the figure.
        ok = Strip(stem + "_charmed.png", 1,
                   [&](Canvas& c, double cx, double cy, double)
                   {
                       kind.draw(c, cx, cy, {});
                       UiArt::Charm(c, Color(214, 120, 230),
                                    {P(cx - 18, cy - 16), P(cx + 20, cy - 6), P(cx - 4, cy + 20)}, 6.0);
                   }) &&
             ok;
        ok = Strip(stem + "_shadow.png", 1,
                   [&](Canvas& c, double cx, double cy, double) { Shadow(c, cx, cy, kind.shadowRx, kind.shadowRy); }) &&
             ok;
        for (const Animation& animation : kind.animations)
            ok = Strip(stem + animation.suffix + ".png", animation.cels,
                       [&](Canvas& c, double cx, double cy, double p) { kind.draw(c, cx, cy, animation.pose(p)); }) &&
                 ok;
    }
    return ok ? 0 : 1;
}
