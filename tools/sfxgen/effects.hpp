#pragma once
// The game's sound effects: short one-shots (buttons, messages, rewards, chains, the map, the water) and two
// seamless loops (footsteps, birds). Each is rendered at a sample rate, faded at its edges when it is a one-shot
// and brought to its level.

#include "tools/sfxgen/synth.hpp"

#include <functional>
#include <string>
#include <vector>

namespace SfxGen
{

struct Effect
{
    std::string name; // the file name without extension
    bool loop = false;
    double rmsDb = -15.0; // the level it is brought to (RMS over the whole sound, dBFS)
    std::function<Audio(int rate)> render;
};

[[nodiscard]] std::vector<Effect> GameEffects();

// Renders the effect and finishes it: a one-shot gets tiny fades at its edges (a loop must run into its
// own start), then the level of the effect, never louder than 1 dB below full scale.
[[nodiscard]] Audio RenderEffect(const Effect& effect, int rate);

} // namespace SfxGen
