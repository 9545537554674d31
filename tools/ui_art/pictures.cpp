#include "tools/ui_art/pictures.hpp"

#include "tools/ui_art/canvas.hpp"
#include "tools/ui_art/hero_path.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace UiArt
{
namespace
{

// The palette: warm wood and parchment, orange buttons, cream highlights, dark brown ink.
const Color kInk(70, 40, 20);
const Color kCream(255, 247, 230);
const Color kRim(120, 68, 28);
const Color kFaceTop(255, 198, 98);
const Color kFaceBottom(234, 128, 46);
const Color kOverTop(255, 220, 140);
const Color kOverBottom(248, 158, 70);
const Color kDownTop(212, 116, 40);
const Color kDownBottom(244, 168, 82);
// A button that is off: flat pale stone, no warmth; its light label barely stands out on it.
const Color kOffRim(150, 140, 128);
const Color kOffTop(222, 216, 206);
const Color kOffBottom(196, 190, 180);
const Color kPaperTop(255, 249, 236);
const Color kPaperBottom(242, 222, 186);
const Color kPaperRim(150, 98, 52);
const Color kGreen(104, 170, 76);

enum class FaceState
{
    normal,
    over,
    down,
    off,
};

// A button face: framed body, shadow below; the pressed face sits 2 pixels lower with less shadow, and the
// face of a button that is off lies flat and pale.
void DrawFace(Canvas& c, FaceState state, double radius)
{
    const double w = c.Width();
    const double h = c.Height();
    const double drop = state == FaceState::down ? 2.0 : 0.0;
    const int shadow = state == FaceState::down || state == FaceState::off ? 2 : 4;
    struct Look
    {
        Color rim, top, bottom;
    };
    const Look look = state == FaceState::normal ? Look{kRim, kFaceTop, kFaceBottom}
                      : state == FaceState::over ? Look{kRim, kOverTop, kOverBottom}
                      : state == FaceState::down ? Look{kRim, kDownTop, kDownBottom}
                                                 : Look{kOffRim, kOffTop, kOffBottom};
    if (state == FaceState::over)
        c.RoundBox(1, 1, w - 2, h - 4, radius + 1, Color(255, 240, 180, 120), Color(255, 220, 150, 60));
    c.Frame(3, 2 + drop, w - 6, h - 8, radius, look.rim, look.top, look.bottom, shadow);
}

// The normal, hovered and pressed faces; with_off also the face of the button turned off.
bool Save3(const std::string& folder, const std::string& name, int w, int h, double radius,
           void (*icon)(Canvas&, FaceState), bool with_off = false)
{
    bool ok = true;
    const std::pair<FaceState, const char*> states[] = {
        {FaceState::normal, ""}, {FaceState::over, "_over"}, {FaceState::down, "_down"}, {FaceState::off, "_disabled"}};
    for (const auto& [state, suffix] : states)
    {
        if (state == FaceState::off && !with_off)
            continue;
        Canvas c(w, h);
        DrawFace(c, state, radius);
        if (icon != nullptr)
            icon(c, state);
        ok &= c.Save(folder + "/" + name + suffix + ".png");
    }
    return ok;
}

double IconDrop(FaceState state)
{
    return state == FaceState::down ? 2.0 : 0.0;
}

void IconMenu(Canvas& c, FaceState state)
{
    const double d = IconDrop(state);
    const double w = c.Width();
    for (int i = 0; i < 3; ++i)
        c.ThickLine(w * 0.3, 17 + d + i * 10, w * 0.7, 17 + d + i * 10, 6, kCream);
}

void IconHint(Canvas& c, FaceState state)
{
    // A light bulb: glass, a glow, the screw base.
    const double d = IconDrop(state);
    const double cx = c.Width() / 2.0;
    c.Ellipse(cx, 25 + d, 17, 17, Color(255, 250, 200, 90), Color(255, 250, 200, 30));
    c.Ellipse(cx, 25 + d, 12, 12, Color(255, 255, 235), Color(255, 236, 150));
    c.RoundBox(cx - 6, 35 + d, 12, 11, 3, Color(150, 140, 130), Color(100, 90, 80));
    c.ThickLine(cx - 6, 40 + d, cx + 6, 40 + d, 1.5, Color(220, 210, 200));
}

// The HUD's slot buttons lie over the bonus pictures the HUD draws: clear at rest, a light glaze under the
// pointer, a darker one while pressed.
bool SaveSlotButton(const std::string& folder)
{
    bool ok = true;
    const std::pair<const char*, Color> faces[] = {
        {"", Color(0, 0, 0, 0)}, {"_over", Color(255, 246, 210, 70)}, {"_down", Color(60, 30, 10, 70)}};
    for (const auto& [suffix, glaze] : faces)
    {
        Canvas c(64, 64);
        if (glaze.mAlpha > 0)
            c.RoundBox(1, 1, 62, 62, 12, glaze, glaze);
        ok &= c.Save(folder + "/btn_slot" + suffix + ".png");
    }
    return ok;
}

void IconClose(Canvas& c, FaceState state)
{
    const double d = IconDrop(state);
    const double w = c.Width();
    const double h = c.Height() - 6;
    c.ThickLine(w * 0.33, h * 0.3 + d, w * 0.67, h * 0.7 + d, 5, kCream);
    c.ThickLine(w * 0.67, h * 0.3 + d, w * 0.33, h * 0.7 + d, 5, kCream);
}

// A nine-cel frame: a framed box over the whole picture, cut 3 x 3 by the resource's grid.
bool SaveFrame(const std::string& path, int size, double radius, const Color& rim, const Color& top,
               const Color& bottom, int shadow)
{
    Canvas c(size, size);
    c.Frame(shadow, shadow / 2.0, size - 2 * shadow, size - 2 * shadow, radius, rim, top, bottom, shadow);
    return c.Save(path);
}

bool SaveInset(const std::string& path, int size)
{
    Canvas c(size, size);
    c.RoundBox(0, 0, size, size, 8, Color(170, 122, 76), Color(196, 150, 100));
    c.RoundBox(2, 2, size - 4, size - 4, 6, Color(236, 214, 176), Color(252, 242, 222));
    c.RoundBox(2, 2, size - 4, 5, 3, Color(120, 80, 40, 70), Color(120, 80, 40, 0));
    return c.Save(path);
}

bool SaveCheckBox(const std::string& path)
{
    constexpr int kHalf = 40;
    Canvas c(2 * kHalf, kHalf);
    for (int i = 0; i < 2; ++i)
    {
        const double x = i * kHalf;
        c.SoftShadow(x + 4, 6, kHalf - 8, kHalf - 9, 8, 3, 120);
        c.RoundBox(x + 3, 3, kHalf - 6, kHalf - 7, 8, kRim, Color(90, 50, 20));
        c.RoundBox(x + 5, 5, kHalf - 10, kHalf - 11, 6, Color(236, 214, 176), Color(255, 249, 236));
        if (i == 1)
        {
            const std::vector<Kest::Point> tick = {
                {static_cast<int>(x + 9), 18}, {static_cast<int>(x + 15), 14}, {static_cast<int>(x + 18), 21},
                {static_cast<int>(x + 30), 5}, {static_cast<int>(x + 36), 10}, {static_cast<int>(x + 19), 32},
            };
            c.Polygon(tick, Color(40, 130, 50));
        }
    }
    return c.Save(path);
}

bool SaveSlider(const std::string& folder)
{
    bool ok = true;
    // Track and fill: a capsule whose middle third is flat, so it tiles.
    const auto track = [&](const char* name, const Color& rim, const Color& top, const Color& bottom)
    {
        Canvas c(60, 18);
        c.RoundBox(0, 0, 60, 18, 9, rim, rim);
        c.RoundBox(2, 2, 56, 14, 7, top, bottom);
        return c.Save(folder + "/" + name);
    };
    ok &= track("slider_track.png", Color(130, 84, 44), Color(150, 108, 70), Color(214, 180, 136));
    ok &= track("slider_fill.png", kRim, Color(255, 206, 110), Color(232, 130, 46));
    Canvas thumb(30, 34);
    thumb.SoftShadow(4, 5, 22, 26, 11, 3, 140);
    thumb.Ellipse(15, 16, 13, 15, kRim, Color(90, 50, 20));
    thumb.Ellipse(15, 16, 11, 13, kOverTop, kFaceBottom);
    thumb.Ellipse(12, 10, 5, 4, Color(255, 255, 255, 150), Color(255, 255, 255, 40));
    ok &= thumb.Save(folder + "/slider_thumb.png");
    return ok;
}

// Soft sky, far and near hills, a sun; shared by the menu and story pictures.
void Landscape(Canvas& c, double horizon, bool dusk)
{
    const int w = c.Width();
    const int h = c.Height();
    c.Gradient(0, static_cast<int>(horizon) + 40, dusk ? Color(60, 70, 140) : Color(112, 184, 232),
               dusk ? Color(236, 150, 110) : Color(252, 232, 196));
    const double sx = w * 0.78;
    const double sy = horizon * 0.45;
    // The glow: many faint rings, so no ring edge shows.
    for (int i = 24; i >= 1; --i)
        c.Ellipse(sx, sy, h * 0.06 + i * h * 0.008, h * 0.06 + i * h * 0.008, Color(255, 240, 190, 9),
                  Color(255, 240, 190, 9));
    c.Ellipse(sx, sy, h * 0.06, h * 0.06, Color(255, 250, 220), Color(255, 224, 150));
    // Clouds: clusters of soft white ellipses.
    const double clouds[][2] = {{0.18, 0.18}, {0.52, 0.1}, {0.9, 0.3}};
    for (const auto& cl : clouds)
        for (int k = 0; k < 4; ++k)
            c.Ellipse(w * cl[0] + (k - 1.5) * w * 0.035, horizon * cl[1] + h * 0.05 + (k % 2) * h * -0.015, w * 0.04,
                      h * 0.03, Color(255, 255, 255, 200), Color(245, 240, 235, 170));
    const auto ridge = [](double x, double base, double a, double f, double phase)
    { return base + a * std::sin(x * f + phase) + a * 0.4 * std::sin(x * f * 2.7 + phase * 1.3); };
    c.Shape(
        0, horizon - 60, w, h, [&](double x, double y) { return y >= ridge(x, horizon - 20, 22, 0.008, 0.5); },
        [&](int y) { return Mix(Color(150, 190, 150), Color(120, 170, 110), (y - horizon + 60) / 200.0); });
    c.Shape(
        0, horizon - 30, w, h, [&](double x, double y) { return y >= ridge(x, horizon + 20, 26, 0.006, 2.0); },
        [&](int y) { return Mix(Color(130, 192, 90), Color(70, 140, 60), (y - horizon) / (h - horizon)); });
}

bool SaveMenuBackground(const std::string& path)
{
    Canvas c(1024, 768);
    const double horizon = 430;
    Landscape(c, horizon, false);
    // The stepping-stone path winds from the front to the horizon, stones shrinking with distance.
    for (int i = 0; i < 22; ++i)
    {
        const double t = i / 21.0;
        const double depth = 1.0 - t;
        const double y = 760 - t * (760 - horizon - 20);
        const double x = 512 + 150 * std::sin(t * 5.0) * depth + (i % 2 == 0 ? -1 : 1) * 26 * depth;
        Pebble(c, x, y, 8 + 26 * depth, 4 + 12 * depth);
    }
    const double trees[][3] = {{90, 560, 1.6},  {170, 520, 1.1}, {900, 600, 1.9}, {820, 520, 1.2},
                               {300, 470, 0.8}, {720, 470, 0.8}, {40, 700, 2.2},  {980, 720, 2.3}};
    for (const auto& t : trees)
        Tree(c, t[0], t[1], t[2]);
    return c.Save(path);
}

bool SaveMapBackground(const std::string& fileName)
{
    Canvas c(1024, 768);
    // Parchment with darker edges.
    c.Gradient(0, 768, Color(246, 230, 196), Color(232, 208, 164));
    for (int i = 0; i < 12; ++i)
        c.Shape(
            0, 0, 1024, 768,
            [i](double x, double y) { return x < 4 + i * 3 || y < 4 + i * 3 || x > 1020 - i * 3 || y > 764 - i * 3; },
            Color(140, 96, 50, 14));
    // A lake, a river, meadows, woods and mountains.
    c.Ellipse(470, 520, 120, 60, Color(120, 180, 220), Color(80, 150, 200));
    c.Ellipse(470, 515, 100, 45, Color(150, 200, 235, 120), Color(150, 200, 235, 40));
    for (int i = 0; i < 40; ++i)
    {
        const double y0 = 768 - i * 6.5;
        const double y1 = y0 - 6.5;
        c.ThickLine(560 + 60 * std::sin(y0 * 0.02), y0, 560 + 60 * std::sin(y1 * 0.02), y1, 16 - i * 0.2,
                    Color(100, 165, 215));
    }
    const double meadows[][4] = {{180, 620, 170, 90}, {250, 380, 150, 80}, {760, 420, 140, 70}, {800, 160, 160, 70}};
    for (const auto& m : meadows)
        c.Ellipse(m[0], m[1], m[2], m[3], Color(170, 206, 120, 150), Color(140, 190, 100, 150));
    const double woods[][2] = {{70, 560},  {110, 590}, {400, 250}, {440, 280}, {920, 520},
                               {960, 470}, {560, 260}, {60, 300},  {100, 330}, {900, 300}};
    for (const auto& t : woods)
        Tree(c, t[0], t[1], 0.9);
    // Mountains in the corners the path leaves free.
    const double peaks[][3] = {{420, 160, 60}, {500, 130, 80}, {585, 170, 50}, {975, 215, 42}};
    for (const auto& p : peaks)
    {
        c.Polygon({{static_cast<int>(p[0] - p[2]), static_cast<int>(p[1] + p[2])},
                   {static_cast<int>(p[0]), static_cast<int>(p[1] - p[2] * 0.2)},
                   {static_cast<int>(p[0] + p[2]), static_cast<int>(p[1] + p[2])}},
                  Color(150, 130, 120));
        c.Polygon({{static_cast<int>(p[0] - p[2] * 0.3), static_cast<int>(p[1] + p[2] * 0.16)},
                   {static_cast<int>(p[0]), static_cast<int>(p[1] - p[2] * 0.2)},
                   {static_cast<int>(p[0] + p[2] * 0.3), static_cast<int>(p[1] + p[2] * 0.16)}},
                  Color(250, 250, 250));
    }
    // The hero's path: a dashed trail of stepping stones along the very points the game walks.
    const std::vector<MapPoint> path = HeroPath();
    for (std::size_t i = 1; i < path.size(); ++i)
        c.ThickLine(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, 12, Color(196, 164, 118));
    for (int i = 0; i <= 160; ++i)
    {
        const MapPoint p = PointAlong(path, i / 160.0);
        Pebble(c, p.x, p.y, 5, 3.5);
    }
    return c.Save(fileName);
}

// A framed story picture: the wayfarer by day at the river of stepping stones, or at the camp fire at night.
void Wayfarer(Canvas& c, double x, double y, double s)
{
    c.ThickLine(x + 9 * s, y - 34 * s, x + 13 * s, y, 2.5 * s, Color(110, 70, 30));
    c.Polygon({{static_cast<int>(x - 10 * s), static_cast<int>(y)},
               {static_cast<int>(x), static_cast<int>(y - 28 * s)},
               {static_cast<int>(x + 10 * s), static_cast<int>(y)}},
              Color(50, 130, 140));
    c.Ellipse(x - 8 * s, y - 16 * s, 5 * s, 7 * s, Color(170, 100, 50), Color(130, 80, 40));
    c.Ellipse(x, y - 31 * s, 6 * s, 6 * s, Color(255, 220, 180), Color(240, 190, 150));
    c.Ellipse(x, y - 36 * s, 11 * s, 2.5 * s, Color(140, 90, 40), Color(110, 70, 30));
    c.Ellipse(x, y - 39 * s, 5 * s, 4 * s, Color(160, 100, 50), Color(120, 76, 36));
}

bool SaveStory(const std::string& fileName, bool night)
{
    constexpr int kW = 440;
    constexpr int kH = 260;
    Canvas c(kW, kH);
    Landscape(c, 140, night);
    if (night)
    {
        for (int i = 0; i < 30; ++i)
        {
            const double x = std::fmod(i * 97.0, kW);
            const double y = std::fmod(i * 53.0, 110.0) + 6;
            c.Ellipse(x, y, 1.5, 1.5, Color(255, 255, 230), Color(255, 255, 230));
        }
        c.Gradient(0, kH, Color(20, 20, 60, 90), Color(20, 20, 60, 60));
        c.Ellipse(250, 226, 40, 14, Color(255, 180, 80, 90), Color(255, 150, 60, 30));
        c.Polygon({{236, 226}, {250, 190}, {264, 226}}, Color(255, 150, 50));
        c.Polygon({{243, 226}, {250, 204}, {257, 226}}, Color(255, 230, 120));
        Wayfarer(c, 190, 234, 1.4);
    }
    else
    {
        c.Shape(
            0, 170, kW, kH, [](double, double y) { return y > 180 && y < 240; },
            [](int y) { return Mix(Color(110, 180, 225), Color(80, 150, 205), (y - 180) / 60.0); });
        for (int i = 0; i < 6; ++i)
            Pebble(c, 60 + i * 64, 206 + (i % 2) * 12, 18, 8);
        Wayfarer(c, 124, 214, 1.4);
    }
    // The frame: a wooden rim around the scene.
    c.Shape(
        0, 0, kW, kH, [](double x, double y) { return !InRoundBox(x, y, 6, 6, kW - 12, kH - 12, 12); },
        [](int) { return kPaperRim; });
    return c.Save(fileName);
}

std::vector<Kest::Point> Star(double cx, double cy, double outer, double inner, int points, double turn)
{
    std::vector<Kest::Point> star;
    for (int i = 0; i < 2 * points; ++i)
    {
        const double a = turn + i * std::numbers::pi / points;
        const double r = i % 2 == 0 ? outer : inner;
        star.push_back(
            {static_cast<int>(std::lround(cx + r * std::sin(a))), static_cast<int>(std::lround(cy - r * std::cos(a)))});
    }
    return star;
}

bool SaveVictoryStar(const std::string& fileName)
{
    Canvas c(160, 160);
    for (int i = 5; i >= 1; --i)
        c.Ellipse(80, 82, 30 + i * 10, 30 + i * 10, Color(255, 230, 140, 24), Color(255, 230, 140, 24));
    c.Polygon(Star(80, 86, 70, 32, 5, 0), Color(150, 80, 20));
    c.Polygon(Star(80, 84, 64, 28, 5, 0), Color(255, 200, 60));
    c.Polygon(Star(80, 80, 40, 18, 5, 0), Color(255, 236, 140));
    return c.Save(fileName);
}

bool SaveTooltipTail(const std::string& fileName)
{
    Canvas c(20, 14);
    c.Polygon({{0, 0}, {20, 0}, {4, 14}}, kPaperRim);
    c.Polygon({{3, 0}, {16, 0}, {5, 10}}, Color(250, 236, 180));
    return c.Save(fileName);
}

bool SaveSparkle(const std::string& fileName)
{
    Canvas c(48, 48);
    c.Ellipse(24, 24, 14, 14, Color(255, 250, 210, 90), Color(255, 250, 210, 90));
    c.Polygon(Star(24, 24, 23, 4, 4, 0), Color(255, 252, 230));
    c.Polygon(Star(24, 24, 11, 3, 4, std::numbers::pi / 4), Color(255, 240, 170));
    return c.Save(fileName);
}

// A plump arrow pointing down, turned for the other directions.
bool SaveArrow(const std::string& fileName, int quarterTurns)
{
    Canvas c(64, 64);
    const int shape[][2] = {{22, 4}, {42, 4}, {42, 30}, {56, 30}, {32, 58}, {8, 30}, {22, 30}};
    const auto turned = [&](double dx, int grow)
    {
        std::vector<Kest::Point> points;
        for (const auto& p : shape)
        {
            double x = p[0] - 32.0;
            double y = p[1] - 32.0;
            x += x > 0 ? grow : -grow;
            y += y > 0 ? grow : -grow;
            for (int k = 0; k < quarterTurns; ++k)
            {
                const double t = x;
                x = -y;
                y = t;
            }
            points.push_back({static_cast<int>(32 + x + dx), static_cast<int>(32 + y + dx)});
        }
        return points;
    };
    c.Polygon(turned(2, 2), Color(60, 30, 10, 90));
    c.Polygon(turned(0, 2), kRim);
    c.Polygon(turned(0, 0), Color(255, 190, 70));
    return c.Save(fileName);
}

// The lesson arrow that marks one cell of a board, pointing up. Its picture's top-left corner is placed half a
// column (48 pixels) left of the cell's centre, on the centre's row: unturned by the pattern board under a brick
// of the collect kind and by the chain levels' panels, turned half round about that corner by the pattern board
// over a target. So the arrow stands on the lower half of its own cell (turned, on the upper half), its tip at
// the centre, and swings 4 pixels each way along its axis (game.xml): at neither end of the swing does
// any pixel of it, its shadow included, leave that one cell's hexagon (64 x 56), so it never lies over a
// neighbour and no one could take it for pointing at one. Under a panel that lets play go on a press goes
// through it to the cell.
bool SaveCellArrow(const std::string& fileName)
{
    constexpr int kTipX = 48;
    Canvas c(2 * kTipX, 24);
    // A head 24 pixels wide and 11 high on a shaft 10 wide, 19 pixels in all from the tip one row down; the
    // rim is the shape moved a pixel each way round the fill, the shadow a pixel right and two down.
    const int shape[][2] = {{0, 0}, {12, 11}, {5, 11}, {5, 19}, {-5, 19}, {-5, 11}, {-12, 11}};
    const auto placed = [&](int dx, int dy)
    {
        std::vector<Kest::Point> points;
        for (const auto& p : shape)
            points.push_back({kTipX + p[0] + dx, 1 + p[1] + dy});
        return points;
    };
    c.Polygon(placed(1, 2), Color(60, 30, 10, 110));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            c.Polygon(placed(dx, dy), kRim);
    c.Polygon(placed(0, 0), Color(255, 190, 70));
    return c.Save(fileName);
}

bool SaveDifficultyMarks(const std::string& folder)
{
    bool ok = true;
    Canvas easy(44, 44);
    Pebble(easy, 22, 24, 18, 14);
    easy.Ellipse(16, 22, 2.5, 3, kInk, kInk);
    easy.Ellipse(28, 22, 2.5, 3, kInk, kInk);
    easy.Shape(
        10, 26, 34, 36,
        [](double x, double y)
        {
            const double dx = (x - 22) / 8, dy = (y - 27) / 5;
            return dy > 0 && dx * dx + dy * dy <= 1;
        },
        kInk);
    ok &= easy.Save(folder + "/diff_easy.png");
    Canvas hard(44, 44);
    hard.Polygon({{2, 40}, {16, 12}, {24, 24}, {30, 6}, {42, 40}}, Color(130, 100, 90));
    hard.Polygon({{26, 14}, {30, 6}, {34, 14}}, Color(250, 250, 250));
    hard.Polygon({{12, 20}, {16, 12}, {20, 19}}, Color(250, 250, 250));
    ok &= hard.Save(folder + "/diff_hard.png");
    Canvas tick(14, 24);
    tick.RoundBox(4, 2, 6, 20, 3, kRim, Color(90, 50, 20));
    ok &= tick.Save(folder + "/diff_tick.png");
    return ok;
}

bool SaveMapMarkers(const std::string& folder)
{
    bool ok = true;
    // Reached: a pebble with a gold flag. The map centres a marker on its level's point, where a click within
    // 10 pixels picks a cleared level: the pebble lies at the picture's centre, small enough to be all within
    // that reach, and the flag rises above it into the upper half (the lower half is left clear). A dark rim
    // sets the pebble apart from the trail's own stepping stones under it.
    Canvas reached(36, 68);
    reached.Ellipse(18, 34.5, 10, 7.5, Color(120, 84, 44), Color(92, 60, 30));
    Pebble(reached, 18, 34, 9, 6.5);
    reached.ThickLine(14, 32, 14, 4, 2.5, Color(100, 60, 30));
    reached.Polygon({{15, 4}, {33, 10}, {15, 17}}, Color(150, 80, 20));
    reached.Polygon({{15, 6}, {30, 10}, {15, 15}}, Color(255, 200, 60));
    ok &= reached.Save(folder + "/tutorial/checkpoint_0.png");
    // Open: a bluish stone with a soft ring, waiting.
    Canvas open(36, 36);
    open.Ellipse(18, 18, 17, 17, Color(255, 255, 255, 90), Color(255, 255, 255, 40));
    open.Ellipse(18, 19, 12, 10, Color(60, 70, 90, 200), Color(60, 70, 90, 200));
    open.Ellipse(18, 18, 11, 9, Color(200, 214, 232), Color(130, 150, 180));
    open.Ellipse(14, 14, 4, 3, Color(255, 255, 255, 150), Color(255, 255, 255, 40));
    ok &= open.Save(folder + "/tutorial/checkpoint_1.png");
    Canvas hero(40, 56);
    hero.Ellipse(20, 52, 12, 3.5, Color(40, 30, 10, 80), Color(40, 30, 10, 80));
    Wayfarer(hero, 20, 52, 1.25);
    ok &= hero.Save(folder + "/hero.png");
    return ok;
}

// The cursors. The display centres a cursor picture on the pointer position, so each is 64 x 64 with its
// hot spot (the arrow's tip, the finger tip, the middle of the fist and of the text bar) at the centre; the
// pressed set is warmer and a pixel lower.
bool SaveCursors(const std::string& folder)
{
    constexpr int kSize = 64;
    bool ok = true;
    for (int pressed = 0; pressed < 2; ++pressed)
    {
        const std::string suffix = pressed != 0 ? "_down.png" : ".png";
        const Color fill = pressed != 0 ? Color(255, 214, 140) : kCream;
        const int d = pressed;
        // Points of a shape drawn with its hot spot at (hx, hy), moved so the hot spot is the centre.
        const auto placed = [](std::vector<Kest::Point> points, int hx, int hy, int shift)
        {
            for (auto& p : points)
            {
                p.mX += kSize / 2 - hx + shift;
                p.mY += kSize / 2 - hy + shift;
            }
            return points;
        };
        Canvas pointer(kSize, kSize);
        const std::vector<Kest::Point> arrow = {{0, 0}, {0, 24}, {6, 19}, {10, 28}, {15, 26}, {11, 17}, {19, 17}};
        pointer.Polygon(placed(arrow, 0, 0, 2), Color(0, 0, 0, 70));
        pointer.Polygon(placed(arrow, 0, 0, 0), kInk);
        pointer.Polygon(placed({{2, 4}, {2, 19}, {6, 15}, {11, 25}, {13, 24}, {8, 15}, {14, 15}}, 0, 0, 0), fill);
        ok &= pointer.Save(folder + "/pointer" + suffix);

        // The hand's finger tip is at (12, 1) of its own drawing.
        const double hx = kSize / 2.0 - 12;
        const double hy = kSize / 2.0 - 1;
        Canvas hand(kSize, kSize);
        hand.RoundBox(hx + 8, hy + d, 8, 20, 4, kInk, kInk);
        hand.RoundBox(hx + 6, hy + 11 + d, 22, 18, 6, kInk, kInk);
        hand.RoundBox(hx + 10, hy + 2 + d, 4, 18, 2, fill, fill);
        hand.RoundBox(hx + 8, hy + 13 + d, 18, 14, 5, fill, fill);
        for (int k = 0; k < 2; ++k)
            hand.ThickLine(hx + 16 + k * 5, hy + 14 + d, hx + 16 + k * 5, hy + 19 + d, 1, kInk);
        ok &= hand.Save(folder + "/hand" + suffix);

        // The fist is centred.
        const double fx = kSize / 2.0 - 16;
        const double fy = kSize / 2.0 - 18;
        Canvas drag(kSize, kSize);
        drag.RoundBox(fx + 4, fy + 8 + d, 24, 20, 8, kInk, kInk);
        drag.RoundBox(fx + 6, fy + 10 + d, 20, 16, 6, fill, fill);
        for (int k = 0; k < 3; ++k)
            drag.ThickLine(fx + 11 + k * 5, fy + 11 + d, fx + 11 + k * 5, fy + 16 + d, 1, kInk);
        ok &= drag.Save(folder + "/dragging" + suffix);

        // The text bar is centred.
        const double c = kSize / 2.0;
        Canvas text(kSize, kSize);
        for (int pass = 0; pass < 2; ++pass)
        {
            const Color col = pass == 0 ? kInk : fill;
            const double width = pass == 0 ? 5 : 2;
            text.ThickLine(c, c - 12 + d, c, c + 12 + d, width, col);
            text.ThickLine(c - 5, c - 12 + d, c + 5, c - 12 + d, width, col);
            text.ThickLine(c - 5, c + 12 + d, c + 5, c + 12 + d, width, col);
        }
        ok &= text.Save(folder + "/text" + suffix);
    }
    return ok;
}

} // namespace

bool MakePictures(const std::string& contentFolder)
{
    const std::string gui = contentFolder + "/gui";
    bool ok = true;
    ok &= Save3(gui, "btn_wide", 280, 62, 22, nullptr);
    ok &= Save3(gui, "btn_small", 160, 52, 18, nullptr, true);
    ok &= Save3(gui, "btn_hint", 64, 64, 16, IconHint);
    ok &= SaveSlotButton(gui);
    ok &= Save3(gui, "btn_menu", 60, 60, 16, IconMenu);
    ok &= Save3(gui, "btn_close", 48, 48, 14, IconClose);
    ok &= Save3(gui, "btn_tool", 100, 28, 8, nullptr);
    ok &= Save3(gui, "btn_tool_small", 60, 28, 8, nullptr);
    ok &= Save3(gui, "btn_tool_wide", 132, 28, 8, nullptr);
    ok &= SaveCheckBox(gui + "/check.png");
    ok &= SaveSlider(gui);
    ok &= SaveFrame(gui + "/frame_panel.png", 96, 26, kPaperRim, kPaperTop, kPaperBottom, 6);
    ok &= SaveFrame(gui + "/frame_message.png", 96, 26, Color(196, 110, 40), Color(255, 251, 240), Color(248, 228, 192),
                    6);
    ok &= SaveFrame(gui + "/frame_tooltip.png", 48, 12, kPaperRim, Color(255, 252, 220), Color(250, 236, 180), 3);
    ok &= SaveFrame(gui + "/frame_hud.png", 96, 20, Color(80, 48, 20), Color(176, 120, 64), Color(124, 80, 40), 4);
    ok &= SaveInset(gui + "/frame_inset.png", 48);
    ok &= SaveMenuBackground(gui + "/bg_menu.png");
    ok &= SaveMapBackground(gui + "/bg_map.png");
    ok &= SaveStory(gui + "/story_day.png", false);
    ok &= SaveStory(gui + "/story_night.png", true);
    ok &= SaveVictoryStar(gui + "/victory_star.png");
    ok &= SaveSparkle(gui + "/sparkle.png");
    ok &= SaveTooltipTail(gui + "/tooltip_tail.png");
    ok &= SaveArrow(gui + "/arrow_down.png", 0);
    ok &= SaveArrow(gui + "/arrow_left.png", 1);
    ok &= SaveArrow(gui + "/arrow_up.png", 2);
    ok &= SaveArrow(gui + "/arrow_right.png", 3);
    ok &= SaveCellArrow(gui + "/arrow_cell.png");
    ok &= SaveDifficultyMarks(gui);
    ok &= SaveMapMarkers(contentFolder + "/texture");
    ok &= SaveCursors(contentFolder + "/cursor");
    return ok;
}

} // namespace UiArt
