// Makes the game's particle content into <content folder>/particle: the textures (white shapes whose alpha
// carries the form, so every effect tints them with its own colours), the effect files and the precache
// list that names every effect the game looks up. Everything is drawn by code, so the content stays
// reproducible and free of outside art.
//
// Usage: particlegen <content folder>
//
// Units, as the effects read them: positions are screen pixels; every effect steps at a fixed 0.01 s
// (updateSpeed_), so a ProgramHGE speed of 1 is 100 pixels a second and a gravity of 1 adds 1 pixel a step
// to the speed every second. Directions and spreads are radians; 0 points up the screen.
//
// Effects launched and forgotten end by themselves: a ProgramHGE with an fLifetime (and dontStop_ 0), or an
// EmitterSingle that stops its system followed by an AffectorTimedRelease. The looping ones (menu sparkles,
// the charge-sprite trail, the ambient leaves) are stopped by whoever launched them.

#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;
const std::string kFolder = "content/particle/"; // how the game names the files, from its program folder

// ---- Textures ---------------------------------------------------------------------------------------------

// Coverage 0..1 of a texture at (u, v) in -1..1 (pixel centres).
using Shape = std::function<double(double, double)>;
// Grey level 0..1 at (u, v); the effects tint it with their colours.
using Shade = std::function<double(double, double)>;

double White(double, double)
{
    return 1.0;
}

std::uint32_t Byte(double value)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

bool WriteTexture(const std::string& folder, const std::string& name, int size, const Shape& shape,
                  const Shade& shade = White)
{
    auto image = ImageLib::Image::Create(size, size);
    if (image == nullptr)
        return false;
    std::uint32_t* bits = image->GetBits();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const double u = (x + 0.5) / size * 2.0 - 1.0;
            const double v = (y + 0.5) / size * 2.0 - 1.0;
            const std::uint32_t grey = Byte(shade(u, v));
            bits[y * size + x] = Byte(shape(u, v)) << 24 | grey << 16 | grey << 8 | grey;
        }
    const std::string path = folder + "/" + name;
    if (ImageLib::WritePNG(path, *image))
        return true;
    std::fprintf(stderr, "particlegen: cannot write %s\n", path.c_str());
    return false;
}

double SmoothStep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A glow brightest in the middle, fading to nothing at the edge without a visible rim.
double SoftDot(double u, double v)
{
    const double r = std::sqrt(u * u + v * v);
    const double fall = std::max(0.0, 1.0 - r);
    return fall * fall * (1.0 + 0.5 * fall);
}

// A four-pointed twinkle: a small hot core with thin rays along the axes.
double Spark(double u, double v)
{
    const double r = std::sqrt(u * u + v * v);
    const double core = std::exp(-r * r * 28.0);
    const double rayX = std::exp(-v * v * 400.0) * std::max(0.0, 1.0 - std::abs(u));
    const double rayY = std::exp(-u * u * 400.0) * std::max(0.0, 1.0 - std::abs(v));
    const double halo = 0.35 * std::max(0.0, 1.0 - r * 1.6);
    return core + 0.9 * (rayX + rayY) + halo * halo;
}

// A soft ring near the edge, for shock waves.
double Ring(double u, double v)
{
    const double r = std::sqrt(u * u + v * v);
    const double d = (r - 0.76) / 0.15;
    return std::exp(-d * d);
}

// A pointed leaf along the diagonal.
double Leaf(double u, double v)
{
    const double along = (u + v) / std::sqrt(2.0);  // -1..1 tip to tip
    const double across = (u - v) / std::sqrt(2.0); // width direction
    const double halfWidth = 0.42 * std::max(0.0, 1.0 - along * along);
    const double edge = SmoothStep(halfWidth + 0.05, halfWidth - 0.05, std::abs(across));
    const double tips = SmoothStep(0.98, 0.86, std::abs(along));
    return edge * tips;
}

// The leaf's darker middle vein and a light side, so it reads as a leaf when it turns.
double LeafShade(double u, double v)
{
    const double across = (u - v) / std::sqrt(2.0);
    const double vein = 0.35 * std::exp(-across * across * 500.0);
    return 0.95 - vein - (across > 0.0 ? 0.12 : 0.0);
}

// A chevron pointing up (towards negative v): the path marks point the way the character goes.
double Chevron(double u, double v)
{
    const double arm = std::fabs(-v + 0.25 - (1.0 - std::fabs(u)) * 0.9 + 0.45);
    const double inside = std::clamp((0.28 - arm) * 8.0, 0.0, 1.0);
    const double edge = std::clamp((0.95 - std::fabs(u)) * 8.0, 0.0, 1.0);
    return inside * edge;
}

// ---- Effect files -----------------------------------------------------------------------------------------

using Keys = std::vector<std::pair<std::string, std::string>>;

struct Program
{
    std::string className;
    Keys parameters;
};

struct System
{
    std::string name; // file name in the particle folder
    std::string texture;
    int maxParticles = 64;
    bool additive = true;
    std::vector<Program> programs;
    bool matrix = false; // particles drawn through their own matrix (the rotators need it)
    int layer = 0;       // 0 over the whole screen; 1 drawn by the rolling-bricks field under its HUD
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The reader keeps a value only at a line end, so every line, the last included, ends with one.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out)
        return true;
    std::fprintf(stderr, "particlegen: cannot write %s\n", path.c_str());
    return false;
}

bool WriteSystem(const std::string& folder, const System& system)
{
    std::string text = "[ParticleSystemCommon]\n";
    text += "maxParticles_=" + std::to_string(system.maxParticles) + "\n";
    text += "textureFileName_=" + kFolder + system.texture + "\n";
    text += "layer_=" + std::to_string(system.layer) + "\n";
    text += std::string("blendFunc_=") + (system.additive ? "1" : "0") + "\n";
    text += "updateSpeed_=0.01\n";
    text += std::string("matrixTransform_=") + (system.matrix ? "1" : "0") + "\n";
    text += "program_.size()=" + std::to_string(system.programs.size()) + "\n";
    for (std::size_t i = 0; i < system.programs.size(); ++i)
    {
        text += "[Program" + std::to_string(i) + "]\n";
        text += "className_=" + system.programs[i].className + "\n";
        for (const auto& [key, value] : system.programs[i].parameters)
            text += key + "=" + value + "\n";
    }
    return WriteText(folder + "/" + system.name, text);
}

bool WriteCollection(const std::string& folder, const std::string& name, const std::vector<std::string>& systems)
{
    std::string text = "[Collection]\nQty=" + std::to_string(systems.size()) + "\n";
    for (std::size_t i = 0; i < systems.size(); ++i)
        text += "System" + std::to_string(i) + "=" + kFolder + systems[i] + "\n";
    return WriteText(folder + "/" + name, text);
}

struct Rgba
{
    int r, g, b, a;
};

// ProgramHGE colours: start and end of a particle's life.
Keys HgeColors(Rgba start, Rgba end)
{
    return {{"colColorStart.r", Number(start.r)}, {"colColorStart.g", Number(start.g)},
            {"colColorStart.b", Number(start.b)}, {"colColorStart.a", Number(start.a)},
            {"colColorEnd.r", Number(end.r)},     {"colColorEnd.g", Number(end.g)},
            {"colColorEnd.b", Number(end.b)},     {"colColorEnd.a", Number(end.a)}};
}

Program Hge(Keys keys, Rgba start, Rgba end)
{
    for (auto& pair : HgeColors(start, end))
        keys.push_back(std::move(pair));
    return {"ProgramHGE", std::move(keys)};
}

// AffectorColorFader per particle from start to end over fadeTime seconds.
Program ColorFade(double fadeTime, Rgba start, Rgba end)
{
    return {"AffectorColorFader",
            {{"fadeTime_", Number(fadeTime)},
             {"startR_", Number(start.r)},
             {"startG_", Number(start.g)},
             {"startB_", Number(start.b)},
             {"startA_", Number(start.a)},
             {"endR_", Number(end.r)},
             {"endG_", Number(end.g)},
             {"endB_", Number(end.b)},
             {"endA_", Number(end.a)},
             {"perParticle_", "1"}}};
}

// One particle that grows and fades at the launch point, then is released: the flash and the shock ring
// of a burst. The emitter stops its system, so the manager deletes it once the particle is gone.
System SingleGrowingParticle(const std::string& name, const std::string& texture, double life, double fromScale,
                             double toScale, Rgba start, Rgba end)
{
    return {name,
            texture,
            4,
            true,
            {{"EmitterSingle", {{"delay_", "0"}, {"forceStop_", "1"}}},
             {"AffectorReset", {}},
             {"AffectorScale",
              {{"startScale_", Number(fromScale)}, {"endScale_", Number(toScale)}, {"scaleTime_", Number(life)}}},
             ColorFade(life, start, end),
             {"AffectorTimedRelease", {{"delay_", Number(life)}}}}};
}

const std::string kFullCircle = Number(2.0 * kPi);

std::vector<System> Systems()
{
    std::vector<System> systems;

    // Main menu: warm twinkles appearing around the launch point, each swelling in and fading out.
    systems.push_back({"menu_sparkle.ps",
                       "spark.png",
                       48,
                       true,
                       {{"ProgramSTShines",
                         {{"genDelay_", "0.045"},
                          {"genRadius_", "200"},
                          {"startScale_", "0.2"},
                          {"endScale_", "0.7"},
                          {"scaleTime_", "1.8"}}},
                        ColorFade(1.8, {255, 240, 200, 255}, {255, 190, 120, 255}),
                        {"AffectorAlphaSawFader",
                         {{"fadeTime_", "1.8"},
                          {"startAlpha_", "0"},
                          {"maxAlpha_", "0.85"},
                          {"sepPerc_", "0.35"},
                          {"afterMultiplier_", "1"}}}}});

    // A click: a small ring of warm sparks thrown out from the pointer, gone within half a second.
    systems.push_back({"cursor_trail.ps",
                       "soft_dot.png",
                       32,
                       true,
                       {Hge({{"fLifetime", "0.04"},
                             {"nEmission", "400"},
                             {"fParticleLifeMin", "0.3"},
                             {"fParticleLifeMax", "0.5"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "1.0"},
                             {"fSpeedMax", "2.2"},
                             {"fRadialAccelMin", "-5"},
                             {"fRadialAccelMax", "-3"},
                             {"fSizeStart", "0.5"},
                             {"fSizeEnd", "0.05"},
                             {"fSizeVar", "0.3"}},
                            {255, 246, 210, 240}, {255, 170, 70, 0})}});

    // A brick bursting: a flash, a widening ring and sparks falling away.
    systems.push_back(SingleGrowingParticle("burst_flash.ps", "soft_dot.png", 0.3, 1.2, 3.6, {255, 244, 200, 255},
                                            {255, 190, 90, 0}));
    systems.push_back(
        SingleGrowingParticle("burst_ring.ps", "ring.png", 0.45, 0.2, 1.4, {255, 232, 160, 255}, {255, 160, 60, 0}));
    systems.push_back({"burst_sparks.ps",
                       "spark.png",
                       48,
                       true,
                       {Hge({{"fLifetime", "0.05"},
                             {"nEmission", "600"},
                             {"fParticleLifeMin", "0.5"},
                             {"fParticleLifeMax", "0.9"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "2"},
                             {"fSpeedMax", "5"},
                             {"fGravityMin", "5"},
                             {"fGravityMax", "8"},
                             {"fSizeStart", "0.5"},
                             {"fSizeEnd", "0.3"},
                             {"fSizeVar", "0.5"},
                             {"fSpinStart", "180"},
                             {"fSpinEnd", "360"},
                             {"fSpinVar", "1"},
                             {"fColorVar", "0.3"}},
                            {255, 236, 160, 255}, {255, 120, 40, 0})}});

    // A reward twinkle: stars popping out, slowing and swirling as they fade.
    systems.push_back({"sparkle.ps",
                       "spark.png",
                       40,
                       true,
                       {Hge({{"fLifetime", "0.25"},
                             {"nEmission", "110"},
                             {"fParticleLifeMin", "0.6"},
                             {"fParticleLifeMax", "1.1"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "0.8"},
                             {"fSpeedMax", "2.4"},
                             {"fRadialAccelMin", "-2.5"},
                             {"fRadialAccelMax", "-1.5"},
                             {"fTangentialAccelMin", "0.5"},
                             {"fTangentialAccelMax", "1.2"},
                             {"fSizeStart", "0.45"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.6"},
                             {"fSpinStart", "120"},
                             {"fSpinEnd", "360"},
                             {"fSpinVar", "1"},
                             {"fColorVar", "0.3"}},
                            {255, 252, 220, 255}, {255, 190, 70, 0})}});

    // A puff of grey smoke rising and spreading.
    systems.push_back({"smoke.ps",
                       "soft_dot.png",
                       32,
                       false,
                       {Hge({{"fLifetime", "0.3"},
                             {"nEmission", "80"},
                             {"fParticleLifeMin", "1.2"},
                             {"fParticleLifeMax", "2.0"},
                             {"fSpread", "1.6"},
                             {"fSpeedMin", "0.3"},
                             {"fSpeedMax", "0.9"},
                             {"fGravityMin", "-0.4"},
                             {"fGravityMax", "-0.2"},
                             {"fRadialAccelMin", "0.1"},
                             {"fRadialAccelMax", "0.3"},
                             {"fSizeStart", "0.9"},
                             {"fSizeEnd", "2.4"},
                             {"fSizeVar", "0.4"},
                             {"fSpinStart", "20"},
                             {"fSpinEnd", "60"},
                             {"fSpinVar", "1"},
                             {"fAlphaVar", "0.3"}},
                            {130, 124, 118, 170}, {200, 196, 190, 0})}});

    // The glowing tail of a charge sprite: it follows the sprite, and new particles spread along each move.
    systems.push_back({"charge_trail.ps",
                       "soft_dot.png",
                       64,
                       true,
                       {Hge({{"nEmission", "140"},
                             {"fParticleLifeMin", "0.25"},
                             {"fParticleLifeMax", "0.45"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "0"},
                             {"fSpeedMax", "0.3"},
                             {"fSizeStart", "0.75"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.3"},
                             {"fColorVar", "0.2"}},
                            {255, 242, 180, 230}, {255, 140, 50, 0})}});

    // Leaves drifting down over the whole screen: the emitter sweeps the top edge and back, restarting its
    // sweep every 8 seconds until it is stopped (restart mode 2); new leaves spread along each step of the
    // sweep, and their spread of directions, speeds and gravities breaks up the rows a sweep lays down.
    systems.push_back({"ambient_leaves.ps",
                       "leaf.png",
                       48,
                       false,
                       {{"AffectorTranslatorLinear",
                         {{"startX_", "-40"},
                          {"startY_", "-30"},
                          {"endX_", "1064"},
                          {"endY_", "-30"},
                          {"translationTime_", "8"},
                          {"pingpong_", "1"}}},
                        Hge({{"nEmission", "4"},
                             {"fParticleLifeMin", "8"},
                             {"fParticleLifeMax", "11"},
                             {"fDirection", Number(kPi)},
                             {"fSpread", "1.3"},
                             {"fSpeedMin", "0.45"},
                             {"fSpeedMax", "1.2"},
                             {"fGravityMin", "0"},
                             {"fGravityMax", "0.05"},
                             {"fSizeStart", "0.8"},
                             {"fSizeEnd", "0.7"},
                             {"fSizeVar", "0.5"},
                             {"fSpinStart", "-50"},
                             {"fSpinEnd", "50"},
                             {"fSpinVar", "1"},
                             {"fColorVar", "0.8"}},
                            {140, 200, 70, 245}, {240, 150, 50, 0}),
                        {"AffectorRestart", {{"delay_", "8"}, {"restartMode_", "2"}}}}});
    // The path marks, one launched on each cell ahead of the character in turn: the board sets program 0's
    // delay (seconds) of both systems and the arrow's rotator angles (program 3, degrees) to the way ahead.
    // Each mark swells in and fades; the release comes after the longest delay a path of a level asks.
    systems.push_back({"target_mark_glow.ps",
                       "soft_dot.png",
                       4,
                       true,
                       {{"EmitterSingle", {{"delay_", "0"}, {"forceStop_", "1"}}},
                        {"AffectorReset", {}},
                        {"AffectorScale", {{"startScale_", "0.6"}, {"endScale_", "1.6"}, {"scaleTime_", "0.5"}}},
                        ColorFade(0.5, {255, 250, 210, 200}, {255, 210, 120, 0}),
                        {"AffectorTimedRelease", {{"delay_", "3"}}}}});
    systems.push_back(
        {"target_mark_arrow.ps",
         "chevron.png",
         4,
         true,
         {{"EmitterSingle", {{"delay_", "0"}, {"forceStop_", "1"}}},
          {"AffectorReset", {}},
          ColorFade(0.6, {255, 244, 190, 255}, {255, 200, 90, 0}),
          {"AffectorRotator", {{"startAngle_", "0"}, {"endAngle_", "0"}, {"radius_", "0"}, {"rotationTime_", "1"}}},
          {"AffectorScale", {{"startScale_", "0.9"}, {"endScale_", "1.2"}, {"scaleTime_", "0.6"}}},
          {"AffectorTimedRelease", {{"delay_", "3"}}}},
         true});

    // The end of a fully shown path: a ring widening from the exit and sparks rising out of it.
    systems.push_back(SingleGrowingParticle("exit_point_ring.ps", "ring.png", 0.8, 0.3, 1.8, {200, 255, 230, 255},
                                            {120, 220, 255, 0}));
    systems.push_back({"exit_point_sparks.ps",
                       "spark.png",
                       40,
                       true,
                       {Hge({{"fLifetime", "0.4"},
                             {"nEmission", "60"},
                             {"fParticleLifeMin", "0.6"},
                             {"fParticleLifeMax", "1.0"},
                             {"fDirection", "0"},
                             {"fSpread", "1.2"},
                             {"fSpeedMin", "0.6"},
                             {"fSpeedMax", "1.4"},
                             {"fGravityMin", "-0.6"},
                             {"fGravityMax", "-0.3"},
                             {"fSizeStart", "0.4"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.4"},
                             {"fColorVar", "0.2"}},
                            {220, 255, 240, 255}, {120, 200, 255, 0})}});
    return systems;
}

// ---- The chain board's bonus effects ----------------------------------------------------------------------

// A single particle after delay_ seconds (program 0, which the game sets for each launch), growing and fading,
// then released.
System DelayedGrowingParticle(const std::string& name, const std::string& texture, double life, double fromScale,
                              double toScale, Rgba start, Rgba end)
{
    System system = SingleGrowingParticle(name, texture, life, fromScale, toScale, start, end);
    system.programs[0] = {"EmitterSingle", {{"delay_", "0"}, {"forceStop_", "1"}}};
    return system;
}

std::vector<System> BonusSystems()
{
    std::vector<System> systems;
    const double whirl = 0.7; // seconds a brick copy takes to spiral into the centre
    // The whirlwind: one copy of a taken brick that spirals from its cell into the centre, shrinking. The
    // game clones it per brick kind with the kind's picture and sets, for each launch, program 4 (the copy's
    // own turn), program 5 (its orbit's start and end angle and its radius) and program 6 (the time-of-day
    // tint at full alpha): those three must stay at their places.
    System whirlwind{
        "whirlwind.ps",
        "soft_dot.png",
        2,
        false,
        {{"EmitterSingle", {{"delay_", "0"}, {"forceStop_", "1"}}},
         {"AffectorReset", {}},
         {"AffectorScale", {{"startScale_", "1"}, {"endScale_", "0.2"}, {"scaleTime_", Number(whirl)}}},
         {"AffectorTimedRelease", {{"delay_", Number(whirl)}}},
         {"AffectorRotator",
          {{"startAngle_", "0"}, {"endAngle_", "0"}, {"radius_", "0"}, {"rotationTime_", Number(whirl)}}},
         {"AffectorRotator",
          {{"startAngle_", "0"}, {"endAngle_", "360"}, {"radius_", "60"}, {"rotationTime_", Number(whirl)}}},
         ColorFade(whirl, {255, 255, 255, 255}, {255, 255, 255, 255})}};
    whirlwind.matrix = true;
    systems.push_back(whirlwind);

    // The flash of a slot whose bonus is full and of a brick that receives a bonus.
    systems.push_back(SingleGrowingParticle("whirlwind_flash.ps", "soft_dot.png", 0.4, 0.8, 3.0, {255, 250, 220, 255},
                                            {255, 210, 120, 0}));

    // The gauge's whirlwind at the HUD disc: a swirl of sparks drawn inwards and a widening ring.
    systems.push_back({"core_whirl_sparks.ps",
                       "spark.png",
                       64,
                       true,
                       {Hge({{"fLifetime", "0.5"},
                             {"nEmission", "120"},
                             {"fParticleLifeMin", "0.5"},
                             {"fParticleLifeMax", "0.8"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "1.5"},
                             {"fSpeedMax", "3"},
                             {"fRadialAccelMin", "-6"},
                             {"fRadialAccelMax", "-4"},
                             {"fTangentialAccelMin", "6"},
                             {"fTangentialAccelMax", "9"},
                             {"fSizeStart", "0.5"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.4"},
                             {"fColorVar", "0.2"}},
                            {200, 240, 255, 255}, {120, 180, 255, 0})}});
    systems.push_back(SingleGrowingParticle("core_whirl_ring.ps", "ring.png", 0.6, 0.4, 2.4, {210, 240, 255, 255},
                                            {120, 170, 255, 0}));

    // A slot filling up: a bright flash and stars thrown out.
    systems.push_back(SingleGrowingParticle("full_charge_flash.ps", "soft_dot.png", 0.5, 1.0, 3.2, {255, 255, 230, 255},
                                            {255, 220, 120, 0}));
    systems.push_back({"full_charge_stars.ps",
                       "spark.png",
                       32,
                       true,
                       {Hge({{"fLifetime", "0.1"},
                             {"nEmission", "200"},
                             {"fParticleLifeMin", "0.5"},
                             {"fParticleLifeMax", "0.8"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "1.5"},
                             {"fSpeedMax", "3"},
                             {"fRadialAccelMin", "-4"},
                             {"fRadialAccelMax", "-2"},
                             {"fSizeStart", "0.5"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.4"},
                             {"fSpinStart", "90"},
                             {"fSpinEnd", "270"},
                             {"fSpinVar", "1"}},
                            {255, 250, 200, 255}, {255, 180, 60, 0})}});

    // A meteor's tail: embers left along its path until the meteor lands (its owner stops it).
    systems.push_back({"meteor_tail.ps",
                       "soft_dot.png",
                       96,
                       true,
                       {Hge({{"nEmission", "220"},
                             {"fParticleLifeMin", "0.2"},
                             {"fParticleLifeMax", "0.4"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "0"},
                             {"fSpeedMax", "0.4"},
                             {"fSizeStart", "1.0"},
                             {"fSizeEnd", "0.15"},
                             {"fSizeVar", "0.3"},
                             {"fColorVar", "0.15"}},
                            {255, 230, 160, 255}, {255, 80, 20, 0})}});
    // Its impact: rock and fire thrown up from the brick.
    systems.push_back({"meteor_debris.ps",
                       "spark.png",
                       48,
                       true,
                       {Hge({{"fLifetime", "0.06"},
                             {"nEmission", "700"},
                             {"fParticleLifeMin", "0.4"},
                             {"fParticleLifeMax", "0.8"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "3"},
                             {"fSpeedMax", "6"},
                             {"fGravityMin", "8"},
                             {"fGravityMax", "12"},
                             {"fSizeStart", "0.7"},
                             {"fSizeEnd", "0.2"},
                             {"fSizeVar", "0.5"},
                             {"fColorVar", "0.3"}},
                            {255, 200, 120, 255}, {200, 60, 20, 0})}});

    // Long chains: a spark puff per brick, bigger for the longest chains.
    systems.push_back({"long_chain_sparks.ps",
                       "spark.png",
                       24,
                       true,
                       {Hge({{"fLifetime", "0.05"},
                             {"nEmission", "300"},
                             {"fParticleLifeMin", "0.3"},
                             {"fParticleLifeMax", "0.6"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "1"},
                             {"fSpeedMax", "2.5"},
                             {"fSizeStart", "0.45"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.4"}},
                            {255, 240, 170, 255}, {255, 170, 60, 0})}});

    // The ultimate chain: per brick along the path a flash and a ring, each after the delay the game sets
    // in program 0 (the EmitterSingle) of systems 0 and 1; then one sweep of light across the whole board.
    systems.push_back(DelayedGrowingParticle("ultimate_flash.ps", "soft_dot.png", 0.5, 1.0, 3.5, {255, 255, 235, 255},
                                             {255, 200, 90, 0}));
    systems.push_back(
        DelayedGrowingParticle("ultimate_ring.ps", "ring.png", 0.6, 0.3, 2.2, {255, 240, 180, 255}, {255, 150, 40, 0}));
    systems.push_back(
        {"ultimate_sweep.ps",
         "soft_dot.png",
         160,
         true,
         {{"AffectorTranslatorLinear",
           {{"startX_", "0"}, {"startY_", "384"}, {"endX_", "1024"}, {"endY_", "384"}, {"translationTime_", "0.8"}}},
          Hge({{"fLifetime", "0.8"},
               {"nEmission", "180"},
               {"fParticleLifeMin", "0.6"},
               {"fParticleLifeMax", "1.0"},
               {"fSpread", kFullCircle},
               {"fSpeedMin", "0.5"},
               {"fSpeedMax", "4"},
               {"fSizeStart", "3"},
               {"fSizeEnd", "0.5"},
               {"fSizeVar", "0.5"},
               {"fColorVar", "0.2"}},
              {255, 250, 210, 200}, {255, 190, 80, 0})}});
    return systems;
}

// The hidden-object scene's hint. ho_hint_sys_1.ps is launched at the screen's top-left corner with every
// hint: a short spray of sparkles into the scene, as if thrown from the corner. ho_hint_glow.ps is the
// prototype the scene copies and textures with the hinted object's own picture: ghosts of the object swelling
// and fading over it for two seconds.
std::vector<System> HiddenObjectSystems()
{
    return {{"ho_hint_sys_1.ps",
             "spark.png",
             48,
             true,
             {Hge({{"fLifetime", "0.25"},
                   {"nEmission", "120"},
                   {"fParticleLifeMin", "0.5"},
                   {"fParticleLifeMax", "0.9"},
                   {"fDirection", Number(0.75 * kPi)},
                   {"fSpread", Number(0.4 * kPi)},
                   {"fSpeedMin", "3"},
                   {"fSpeedMax", "6"},
                   {"fSizeStart", "0.5"},
                   {"fSizeEnd", "0.1"},
                   {"fSizeVar", "0.3"}},
                  {255, 250, 210, 255}, {255, 200, 90, 0})}},
            {"ho_hint_glow.ps",
             "soft_dot.png",
             16,
             true,
             {Hge({{"fLifetime", "2"},
                   {"nEmission", "4"},
                   {"fParticleLifeMin", "0.8"},
                   {"fParticleLifeMax", "0.8"},
                   {"fSpread", "0"},
                   {"fSpeedMin", "0"},
                   {"fSpeedMax", "0"},
                   {"fSizeStart", "1"},
                   {"fSizeEnd", "1.8"}},
                  {255, 255, 230, 220}, {255, 240, 160, 0})}}};
}

// The rolling bricks' effects, all on layer 1 (under the HUD): the dust at the pusher's feet while it
// pushes bricks back, a puff under a rolling brick, and the trail of a shot brick's flight (its owner moves
// and stops it). A vanishing brick uses burst.col.
std::vector<System> KibuSystems()
{
    const auto dust = [](const char* name, int count, const char* lifetime, const char* emission, Rgba start, Rgba end)
    {
        Keys keys = {{"nEmission", emission},  {"fParticleLifeMin", "0.3"}, {"fParticleLifeMax", "0.8"},
                     {"fSpread", kFullCircle}, {"fSpeedMin", "0.1"},        {"fSpeedMax", "0.5"},
                     {"fSizeStart", "0.5"},    {"fSizeEnd", "1.4"},         {"fSizeVar", "0.3"}};
        if (lifetime != nullptr)
            keys.push_back({"fLifetime", lifetime});
        System system{name, "soft_dot.png", count, false, {Hge(keys, start, end)}};
        system.layer = 1;
        return system;
    };
    std::vector<System> systems = {
        dust("kibu_pusher_dust.ps", 48, nullptr, "40", {200, 175, 130, 150}, {170, 150, 110, 0}),
        dust("kibu_brick_dust.ps", 12, "0.05", "120", {210, 190, 150, 110}, {190, 170, 130, 0})};
    System trail{"kibu_teleport_trail.ps",
                 "soft_dot.png",
                 96,
                 true,
                 {Hge({{"nEmission", "220"},
                       {"fParticleLifeMin", "0.2"},
                       {"fParticleLifeMax", "0.4"},
                       {"fSpread", kFullCircle},
                       {"fSpeedMin", "0"},
                       {"fSpeedMax", "0.4"},
                       {"fSizeStart", "1.1"},
                       {"fSizeEnd", "0.1"},
                       {"fSizeVar", "0.3"},
                       {"fColorVar", "0.1"}},
                      {190, 240, 255, 240}, {80, 160, 255, 0})}};
    trail.layer = 1;
    System sparks{"kibu_teleport_sparks.ps",
                  "spark.png",
                  32,
                  true,
                  {Hge({{"nEmission", "40"},
                        {"fParticleLifeMin", "0.2"},
                        {"fParticleLifeMax", "0.35"},
                        {"fSpread", kFullCircle},
                        {"fSpeedMin", "0.5"},
                        {"fSpeedMax", "1.5"},
                        {"fSizeStart", "0.4"},
                        {"fSizeEnd", "0.1"},
                        {"fSizeVar", "0.3"}},
                       {255, 255, 255, 255}, {120, 200, 255, 0})}};
    sparks.layer = 1;
    systems.push_back(trail);
    systems.push_back(sparks);
    return systems;
}

// The collections of the bonus effects and what they hold.
const std::vector<std::pair<std::string, std::vector<std::string>>> kBonusCollections = {
    {"core_whirlwind.col", {"core_whirl_sparks.ps", "core_whirl_ring.ps"}},
    {"full_charge.col", {"full_charge_flash.ps", "full_charge_stars.ps"}},
    {"meteor_tail.col", {"meteor_tail.ps"}},
    {"meteor_impact.col", {"burst_flash.ps", "burst_ring.ps", "meteor_debris.ps"}},
    {"long_chain_0.col", {"long_chain_sparks.ps"}},
    {"long_chain_1.col", {"long_chain_sparks.ps", "burst_ring.ps"}},
    {"ultimate_fx.col", {"ultimate_flash.ps", "ultimate_ring.ps"}},
    {"ultimate_chain_2.col", {"ultimate_sweep.ps"}},
};

// The tornado field: the dust a tornado drags along (its source follows the tornado, the puffs stay behind),
// and a catch: a flash, a ring and sparks swirling up and out.
std::vector<System> TornadoSystems()
{
    std::vector<System> systems;
    systems.push_back({"tornado_dust.ps",
                       "soft_dot.png",
                       32,
                       false,
                       {Hge({{"nEmission", "28"},
                             {"fParticleLifeMin", "0.5"},
                             {"fParticleLifeMax", "0.9"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "0.2"},
                             {"fSpeedMax", "0.7"},
                             {"fTangentialAccelMin", "2"},
                             {"fTangentialAccelMax", "4"},
                             {"fSizeStart", "0.6"},
                             {"fSizeEnd", "1.4"},
                             {"fSizeVar", "0.4"},
                             {"fColorVar", "0.1"}},
                            {170, 150, 120, 110}, {140, 130, 120, 0})}});
    systems.push_back({"tornado_catch_swirl.ps",
                       "spark.png",
                       64,
                       true,
                       {Hge({{"fLifetime", "0.08"},
                             {"nEmission", "500"},
                             {"fParticleLifeMin", "0.5"},
                             {"fParticleLifeMax", "0.9"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "1.5"},
                             {"fSpeedMax", "3.5"},
                             {"fGravityMin", "-3"},
                             {"fGravityMax", "-1"},
                             {"fTangentialAccelMin", "5"},
                             {"fTangentialAccelMax", "9"},
                             {"fSizeStart", "0.6"},
                             {"fSizeEnd", "0.1"},
                             {"fSizeVar", "0.4"},
                             {"fColorVar", "0.2"}},
                            {230, 245, 255, 255}, {160, 200, 255, 0})}});
    return systems;
}

const std::vector<std::string> kTornadoCatch = {"burst_flash.ps", "burst_ring.ps", "tornado_catch_swirl.ps"};

// The turn catch's restart, launched on the cell the creature escaped from: a splash there (flash, ring, a
// later wider ripple, drops thrown up and falling back, a slow mist, a few leaves; main() adds the long
// chains' sparks as system 4) while a trail of
// light flies from the second character to the creature's cell to deal the board anew. The field sets the
// trail's flight by name on program 1 of system 7 (startX_, startY_, endX_, endY_, screen pixels), so system 7
// must stay the trail and its program 1 the translator.
std::vector<System> TurnCatchRestartSystems()
{
    std::vector<System> systems;
    systems.push_back(SingleGrowingParticle("turn_catch_restart_flash.ps", "soft_dot.png", 0.5, 0.8, 3.0,
                                            {240, 255, 250, 255}, {150, 220, 255, 0}));
    systems.push_back(SingleGrowingParticle("turn_catch_restart_ring.ps", "ring.png", 0.7, 0.3, 2.4,
                                            {200, 240, 255, 230}, {90, 170, 230, 0}));
    System ripple = SingleGrowingParticle("turn_catch_restart_ripple.ps", "ring.png", 1.2, 0.5, 4.0,
                                          {170, 220, 240, 160}, {80, 150, 200, 0});
    ripple.programs[0] = {"EmitterSingle", {{"delay_", "0.25"}, {"forceStop_", "1"}}};
    ripple.programs.back() = {"AffectorTimedRelease", {{"delay_", "1.5"}}};
    systems.push_back(ripple);
    systems.push_back({"turn_catch_restart_drops.ps",
                       "soft_dot.png",
                       48,
                       false,
                       {Hge({{"fLifetime", "0.1"},
                             {"nEmission", "300"},
                             {"fParticleLifeMin", "0.6"},
                             {"fParticleLifeMax", "0.9"},
                             {"fDirection", "0"},
                             {"fSpread", "1.4"},
                             {"fSpeedMin", "1.5"},
                             {"fSpeedMax", "3"},
                             {"fGravityMin", "5"},
                             {"fGravityMax", "7"},
                             {"fSizeStart", "0.35"},
                             {"fSizeEnd", "0.2"},
                             {"fSizeVar", "0.3"}},
                            {190, 230, 255, 230}, {120, 180, 230, 0})}});
    systems.push_back({"turn_catch_restart_mist.ps",
                       "soft_dot.png",
                       16,
                       true,
                       {Hge({{"fLifetime", "0.3"},
                             {"nEmission", "30"},
                             {"fParticleLifeMin", "1.2"},
                             {"fParticleLifeMax", "1.8"},
                             {"fSpread", kFullCircle},
                             {"fSpeedMin", "0.1"},
                             {"fSpeedMax", "0.3"},
                             {"fSizeStart", "1.2"},
                             {"fSizeEnd", "2.6"},
                             {"fSizeVar", "0.3"}},
                            {220, 240, 255, 90}, {200, 230, 255, 0})}});
    systems.push_back({"turn_catch_restart_leaves.ps",
                       "leaf.png",
                       8,
                       false,
                       {Hge({{"fLifetime", "0.05"},
                             {"nEmission", "100"},
                             {"fParticleLifeMin", "1"},
                             {"fParticleLifeMax", "1.4"},
                             {"fDirection", "0"},
                             {"fSpread", "2"},
                             {"fSpeedMin", "0.8"},
                             {"fSpeedMax", "1.6"},
                             {"fGravityMin", "1.5"},
                             {"fGravityMax", "2.5"},
                             {"fSizeStart", "0.6"},
                             {"fSizeEnd", "0.5"},
                             {"fSpinStart", "-80"},
                             {"fSpinEnd", "80"},
                             {"fSpinVar", "1"}},
                            {130, 190, 80, 255}, {200, 170, 70, 0})}});
    systems.push_back(
        {"turn_catch_restart_trail.ps",
         "soft_dot.png",
         96,
         true,
         {Hge({{"fLifetime", "0.9"},
               {"nEmission", "120"},
               {"fParticleLifeMin", "0.3"},
               {"fParticleLifeMax", "0.5"},
               {"fSpread", kFullCircle},
               {"fSpeedMin", "0"},
               {"fSpeedMax", "0.3"},
               {"fSizeStart", "0.9"},
               {"fSizeEnd", "0.1"},
               {"fSizeVar", "0.3"}},
              {255, 250, 210, 240}, {120, 200, 255, 0}),
          {"AffectorTranslatorLinear",
           {{"startX_", "0"}, {"startY_", "0"}, {"endX_", "0"}, {"endY_", "0"}, {"translationTime_", "0.8"}}}}});
    return systems;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: particlegen <content folder>\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/particle";
    bool ok = true;
    // The spark's thin rays need more pixels than the soft shapes.
    ok &= WriteTexture(out, "soft_dot.png", 32, SoftDot);
    ok &= WriteTexture(out, "spark.png", 64, Spark);
    ok &= WriteTexture(out, "ring.png", 64, Ring);
    ok &= WriteTexture(out, "leaf.png", 32, Leaf, LeafShade);
    ok &= WriteTexture(out, "chevron.png", 32, Chevron);
    for (const System& system : Systems())
        ok &= WriteSystem(out, system);
    ok &= WriteCollection(out, "burst.col", {"burst_flash.ps", "burst_ring.ps", "burst_sparks.ps"});
    ok &= WriteCollection(out, "target_marks.col", {"target_mark_glow.ps", "target_mark_arrow.ps"});
    ok &= WriteCollection(out, "exit_point.col", {"exit_point_ring.ps", "exit_point_sparks.ps"});
    // The pattern board's wink on a red brick off its target: a small warm ring and a few sparks rising.
    ok &= WriteSystem(out, SingleGrowingParticle("pattern_wink_ring.ps", "ring.png", 0.6, 0.2, 0.9,
                                                 {255, 230, 200, 220}, {255, 120, 90, 0}));
    ok &= WriteSystem(out, {"pattern_wink_sparks.ps",
                            "spark.png",
                            16,
                            true,
                            {Hge({{"fLifetime", "0.2"},
                                  {"nEmission", "40"},
                                  {"fParticleLifeMin", "0.4"},
                                  {"fParticleLifeMax", "0.7"},
                                  {"fDirection", "0"},
                                  {"fSpread", "1.0"},
                                  {"fSpeedMin", "0.3"},
                                  {"fSpeedMax", "0.8"},
                                  {"fGravityMin", "-0.4"},
                                  {"fGravityMax", "-0.2"},
                                  {"fSizeStart", "0.3"},
                                  {"fSizeEnd", "0.1"},
                                  {"fSizeVar", "0.3"},
                                  {"fColorVar", "0.1"}},
                                 {255, 220, 180, 255}, {255, 110, 80, 0})}});
    ok &= WriteCollection(out, "pattern_wink.col", {"pattern_wink_ring.ps", "pattern_wink_sparks.ps"});
    // The whole composition picture: a ring and a puff of sparks on every piece.
    ok &= WriteCollection(out, "composition_victory.col", {"burst_ring.ps", "long_chain_sparks.ps"});
    for (const System& system : BonusSystems())
        ok &= WriteSystem(out, system);
    for (const auto& [name, systems] : kBonusCollections)
        ok &= WriteCollection(out, name, systems);
    for (const System& system : HiddenObjectSystems())
        ok &= WriteSystem(out, system);

    for (const System& system : KibuSystems())
        ok &= WriteSystem(out, system);
    ok &= WriteCollection(out, "kibu_teleport.col", {"kibu_teleport_trail.ps", "kibu_teleport_sparks.ps"});
    for (const System& system : TornadoSystems())
        ok &= WriteSystem(out, system);
    ok &= WriteCollection(out, "tornado_catch.col", kTornadoCatch);
    std::vector<std::string> restart;
    for (const System& system : TurnCatchRestartSystems())
    {
        ok &= WriteSystem(out, system);
        restart.push_back(system.name);
    }
    // The long chains' spark puff is the splash's sparks (system 4).
    restart.insert(restart.begin() + 4, "long_chain_sparks.ps");
    ok &= WriteCollection(out, "turn_catch_restart.col", restart);

    // Every effect the game finds by name; a collection brings its own systems.
    std::vector<std::string> precached = {"menu_sparkle.ps",   "cursor_trail.ps",  "burst.col",
                                          "sparkle.ps",        "smoke.ps",         "charge_trail.ps",
                                          "ambient_leaves.ps", "target_marks.col", "exit_point.col"};
    // The bonus effects: the whirlwind and its flash are found as systems, the rest as collections.
    precached.insert(precached.end(), {"whirlwind.ps", "whirlwind_flash.ps"});
    precached.push_back("pattern_wink.col");
    for (const auto& collection : kBonusCollections)
        precached.push_back(collection.first);
    for (const System& system : HiddenObjectSystems())
        precached.push_back(system.name);
    precached.push_back("composition_victory.col");
    precached.insert(precached.end(), {"kibu_pusher_dust.ps", "kibu_brick_dust.ps", "kibu_teleport.col"});
    // The tornado field finds its dust as a system and its catch as a collection.
    precached.insert(precached.end(), {"tornado_dust.ps", "tornado_catch.col"});
    // The turn catch finds its restart collection by name.
    precached.push_back("turn_catch_restart.col");
    std::string list = "[PrecacheList]\nQty=" + std::to_string(precached.size()) + "\n";
    for (std::size_t i = 0; i < precached.size(); ++i)
        list += std::to_string(i) + "=" + kFolder + precached[i] + "\n";
    ok &= WriteText(out + "/precache.ini", list);
    return ok ? 0 : 1;
}
