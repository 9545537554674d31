// Makes the chain levels' bonus table and its pictures: <content>/level/bonuses.xml with seven bonuses, and
// for each one into <content>/texture/bonus/ the HUD slot's empty and charged pictures, the picture of a brick
// that carries it (the Greed vortex for the whirlpool) and the pointer shown while it is armed; plus soul.png,
// the spark a scored brick sends to the HUD slot.
//
// The table order is the order of the tooltips of content/level/common.xml (t0..t6) and of the HUD slots:
// rainbow, hammer, refill, meteors, blast, whirlpool, neighbours. The profile keeps seven charges, one per
// table index. Sound ids: 246 arming, 247 firing, 248 the neighbours' target loop, 249 its change of kind.
//
// Usage: bonus_art <content folder>

#include "tools/ui_art/canvas.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using UiArt::Canvas;
using UiArt::Color;
using UiArt::Faded;
using UiArt::Mix;

constexpr double kPi = 3.14159265358979323846;
// The HUD's slot buttons are 64 pixels square; bricks are 64 x 56; the pointer picture is drawn from its
// top-left corner, so its tip sits there.
constexpr int kSlot = 64;
constexpr int kBrick = 48;
constexpr int kCursor = 40;

constexpr int kArmSound = 246;
constexpr int kFireSound = 247;
constexpr int kTargetLoop = 248;
constexpr int kTargetKind = 249;

enum class Motif
{
    Rainbow,
    Hammer,
    Refill,
    Meteor,
    Blast,
    Whirlpool,
    Neighbours
};

struct Bonus
{
    const char* name;
    Motif motif;
    int type;
    int param_0;
    int param_1;
    int param_2;
    int full_charge_scores;
    int activation_sound;
};

// Table index = position. Code 7 scores param_0 times the chain's class; 10 breaks one brick or stone; 11
// renews the board; 12 sends param_0 meteors from up to param_1 pixels beyond the screen edge; 8 blasts
// param_1 rings round the hero, the bricks going after param_2 units; 14 pulls every brick of one colour into
// the vortex; 15 takes a linked group of three or more, param_0 units later per step away from the click.
const std::vector<Bonus>& Bonuses()
{
    static const std::vector<Bonus> table = {
        {"rainbow", Motif::Rainbow, 7, 30, 0, 0, 250, kArmSound},
        {"hammer", Motif::Hammer, 10, 0, 0, 0, 200, kArmSound},
        {"refill", Motif::Refill, 11, 0, 0, 0, 300, kFireSound},
        {"meteor", Motif::Meteor, 12, 3, 200, 0, 450, kFireSound},
        {"blast", Motif::Blast, 8, 10, 2, 5, 400, kFireSound},
        {"whirlpool", Motif::Whirlpool, 14, 0, 0, 0, 600, kArmSound},
        {"neighbours", Motif::Neighbours, 15, 8, 0, 0, 350, kArmSound},
    };
    return table;
}

Kest::Point P(double x, double y)
{
    return Kest::Point{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// A round glow fading out from the centre.
void Glow(Canvas& c, double cx, double cy, double r, const Color& color, int rings)
{
    for (int i = rings; i >= 1; --i)
    {
        const double t = static_cast<double>(i) / rings;
        c.Ellipse(cx, cy, r * t, r * t, Faded(color, 0.12 + 0.1 * (1.0 - t)));
    }
}

// The bonus's sign centred on (cx, cy), s pixels across; dim draws it in greys.
void DrawMotif(Canvas& c, Motif motif, double cx, double cy, double s, bool dim)
{
    const auto tone = [dim](const Color& color)
    {
        if (!dim)
            return color;
        const int grey = (color.mRed * 3 + color.mGreen * 5 + color.mBlue * 2) / 10;
        return Faded(Mix(Color(grey, grey, grey, color.mAlpha), Color(90, 80, 70, color.mAlpha), 0.35), 0.85);
    };
    const double u = s / 40.0; // drawing unit: the motifs are laid out on a 40 x 40 grid
    switch (motif)
    {
    case Motif::Rainbow:
    {
        const Color bands[] = {Color(230, 60, 50), Color(245, 160, 40), Color(240, 220, 60),
                               Color(80, 190, 80), Color(60, 130, 220), Color(150, 80, 200)};
        for (int i = 0; i < 6; ++i)
        {
            const double r = (17.0 - i * 2.4) * u;
            c.Shape(
                cx - r, cy - r, cx + r, cy + 2 * u,
                [&](double x, double y)
                {
                    const double d = std::hypot(x - cx, y - cy);
                    return y <= cy + 1 * u && d <= r && d >= r - 2.6 * u;
                },
                tone(bands[i]));
        }
        UiArt::Pebble(c, cx, cy + 8 * u, 8 * u, 5 * u);
        break;
    }
    case Motif::Hammer:
        c.ThickLine(cx - 10 * u, cy + 14 * u, cx + 6 * u, cy - 4 * u, 4.5 * u, tone(Color(150, 100, 55)));
        c.Polygon({P(cx - 2 * u, cy - 16 * u), P(cx + 16 * u, cy + 2 * u), P(cx + 10 * u, cy + 8 * u),
                   P(cx - 8 * u, cy - 10 * u)},
                  tone(Color(120, 130, 145)));
        c.ThickLine(cx - 1 * u, cy - 13 * u, cx + 13 * u, cy + 1 * u, 1.2 * u, tone(Color(210, 220, 230)));
        break;
    case Motif::Refill:
        for (int k = 0; k < 2; ++k)
        {
            const double a0 = k * kPi;
            for (int i = 0; i < 12; ++i)
            {
                const double a = a0 + 0.25 + i * 0.19;
                const double b = a + 0.19;
                c.ThickLine(cx + 13 * u * std::cos(a), cy + 13 * u * std::sin(a), cx + 13 * u * std::cos(b),
                            cy + 13 * u * std::sin(b), 3.4 * u, tone(Color(70, 170, 90)));
            }
            const double tip = a0 + 0.25 + 12 * 0.19;
            const double tx = cx + 13 * u * std::cos(tip);
            const double ty = cy + 13 * u * std::sin(tip);
            const double dx = -std::sin(tip);
            const double dy = std::cos(tip);
            c.Polygon({P(tx + dx * 6 * u, ty + dy * 6 * u), P(tx + std::cos(tip) * 5 * u, ty + std::sin(tip) * 5 * u),
                       P(tx - std::cos(tip) * 5 * u, ty - std::sin(tip) * 5 * u)},
                      tone(Color(70, 170, 90)));
        }
        break;
    case Motif::Meteor:
        for (int i = 0; i < 3; ++i)
            c.ThickLine(cx + (2 + i * 5) * u, cy - (14 - i * 3) * u, cx - 6 * u, cy + 4 * u, (5 - i) * u,
                        tone(Color(255, 170 + i * 30, 60, 170)));
        c.Ellipse(cx - 6 * u, cy + 6 * u, 8 * u, 8 * u, tone(Color(255, 230, 120)), tone(Color(220, 80, 30)));
        c.Ellipse(cx - 8 * u, cy + 4 * u, 3 * u, 3 * u, tone(Color(255, 250, 220)));
        break;
    case Motif::Blast:
        for (int i = 0; i < 8; ++i)
        {
            const double a = i * kPi / 4.0;
            c.ThickLine(cx + 6 * u * std::cos(a), cy + 6 * u * std::sin(a), cx + 17 * u * std::cos(a),
                        cy + 17 * u * std::sin(a), 3.0 * u, tone(Color(255, 200, 70)));
        }
        c.Ellipse(cx, cy, 8 * u, 8 * u, tone(Color(255, 250, 200)), tone(Color(250, 150, 50)));
        break;
    case Motif::Whirlpool:
        for (int i = 0; i < 40; ++i)
        {
            const double t = i / 40.0;
            const double a = t * 3.2 * kPi;
            const double b = (i + 1) / 40.0 * 3.2 * kPi;
            const double r1 = (3 + t * 14) * u;
            const double r2 = (3 + (i + 1) / 40.0 * 14) * u;
            c.ThickLine(cx + r1 * std::cos(a), cy + r1 * std::sin(a), cx + r2 * std::cos(b), cy + r2 * std::sin(b),
                        (1.5 + t * 2.5) * u, tone(Mix(Color(40, 90, 170), Color(120, 210, 240), t)));
        }
        break;
    case Motif::Neighbours:
        c.ThickLine(cx - 9 * u, cy + 7 * u, cx, cy - 8 * u, 2 * u, tone(Color(250, 230, 170)));
        c.ThickLine(cx, cy - 8 * u, cx + 9 * u, cy + 7 * u, 2 * u, tone(Color(250, 230, 170)));
        for (const auto& [x, y] : {std::pair{-9.0, 7.0}, std::pair{0.0, -8.0}, std::pair{9.0, 7.0}})
            c.Ellipse(cx + x * u, cy + y * u, 7 * u, 6 * u, tone(Color(120, 200, 240)), tone(Color(40, 110, 190)));
        break;
    }
}

// The HUD slot: a dark plate with the sign in greys while charging, a gold plate with the bright sign once full.
bool Slot(const std::string& path, Motif motif, bool charged)
{
    Canvas c(kSlot, kSlot);
    if (charged)
    {
        c.RoundBox(1, 1, kSlot - 2, kSlot - 2, 12, Color(255, 222, 130), Color(232, 140, 50));
        Glow(c, kSlot / 2.0, kSlot / 2.0, 26, Color(255, 255, 220), 6);
    }
    else
    {
        c.RoundBox(1, 1, kSlot - 2, kSlot - 2, 12, Color(110, 90, 70), Color(80, 62, 46));
        c.RoundBox(5, 5, kSlot - 10, kSlot - 10, 9, Color(140, 120, 96, 160), Color(110, 92, 72, 160));
    }
    DrawMotif(c, motif, kSlot / 2.0, kSlot / 2.0, 44, !charged);
    return c.Save(path);
}

// Drawn over the brick that carries the bonus: the sign on a soft light.
bool Brick(const std::string& path, Motif motif)
{
    Canvas c(kBrick, kBrick);
    Glow(c, kBrick / 2.0, kBrick / 2.0, kBrick / 2.0 - 1, Color(255, 250, 220), 8);
    DrawMotif(c, motif, kBrick / 2.0, kBrick / 2.0, 36, false);
    return c.Save(path);
}

// The armed pointer: a small arrow at the top-left corner (the pointer's hot spot) and the sign beside it.
bool Cursor(const std::string& path, Motif motif)
{
    Canvas c(kCursor, kCursor);
    DrawMotif(c, motif, kCursor * 0.6, kCursor * 0.6, 28, false);
    c.Polygon({P(1, 1), P(15, 6), P(9, 9), P(6, 15)}, Color(60, 40, 20));
    c.Polygon({P(3, 3), P(12, 6), P(8, 8), P(6, 12)}, Color(255, 250, 230));
    return c.Save(path);
}

bool Soul(const std::string& path)
{
    Canvas c(24, 24);
    Glow(c, 12, 12, 11.5, Color(255, 240, 160), 6);
    c.Ellipse(12, 12, 3.5, 3.5, Color(255, 255, 240));
    return c.Save(path);
}

std::string Attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + "\"";
}

bool Table(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
    {
        std::fprintf(stderr, "bonus_art: cannot write %s\n", path.c_str());
        return false;
    }
    const std::vector<Bonus>& table = Bonuses();
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<!-- Written by tools/bonus_art; change the generator, not this file. The chain levels' bonuses in\n"
           "     table order (true_order): the HUD slots, the tooltips t0..t6 of common.xml and the player's\n"
           "     seven charges follow it. full_charge_scores: points (times the player's difficulty) for a full\n"
           "     charge; charge_by_brick_type -1 takes every brick kind. -->\n";
    // The effect a chain of 20 bricks or more runs along the hero's path.
    out << "<root" << Attribute("qty", std::to_string(table.size()))
        << Attribute("ultimate_fx_ps", "content/particle/ultimate_fx.col") << ">\n  <true_order";
    for (std::size_t i = 0; i < table.size(); ++i)
        out << Attribute(("b" + std::to_string(i)).c_str(), std::to_string(i));
    out << " />\n";
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const Bonus& b = table[i];
        const std::string picture = std::string("content/texture/bonus/") + b.name;
        out << "  <b" << i << Attribute("name", b.name) << Attribute("type", std::to_string(b.type))
            << Attribute("param_0", std::to_string(b.param_0)) << Attribute("param_1", std::to_string(b.param_1))
            << Attribute("param_2", std::to_string(b.param_2)) << "\n   "
            << Attribute("image_0", picture + "_empty.png") << Attribute("image_1", picture + "_full.png") << "\n   "
            << Attribute("image_2", picture + "_brick.png") << Attribute("image_4", picture + "_cursor.png") << "\n   "
            << Attribute("dont_gen", "0") << Attribute("realize_by_mouse", "0") << Attribute("gen_region_size", "0")
            << Attribute("bonus_angle_mode", "0") << Attribute("auto_activate", "0")
            << Attribute("full_charge_scores", std::to_string(b.full_charge_scores))
            << Attribute("charge_by_brick_type", "-1") << "\n   "
            << Attribute("activation_sound", std::to_string(b.activation_sound));
        if (b.type == 15)
            out << Attribute("select_target_sound", std::to_string(kTargetLoop))
                << Attribute("select_target_sound_2", std::to_string(kTargetKind));
        out << " />\n";
    }
    out << "</root>\n";
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bonus_art <content folder>\n");
        return 2;
    }
    const std::string content = argv[1];
    const std::string out = content + "/texture/bonus/";
    bool ok = Soul(out + "soul.png");
    for (const Bonus& b : Bonuses())
    {
        const std::string base = out + b.name;
        ok &= Slot(base + "_empty.png", b.motif, false);
        ok &= Slot(base + "_full.png", b.motif, true);
        ok &= Brick(base + "_brick.png", b.motif);
        ok &= Cursor(base + "_cursor.png", b.motif);
    }
    ok &= Table(content + "/level/bonuses.xml");
    return ok ? 0 : 1;
}
