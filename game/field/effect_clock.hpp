#pragma once
// The clock of the shared field decorations (water and butterflies): the engine timer's milliseconds divided
// by 10, so hundredths of a second like the game clock, but running with real time instead of with the update
// steps. Tests hand the decorations a clock of their own instead.

#include <functional>

using effect_clock = std::function<float()>;

// The engine timer's time / 10; 0 while there is no engine timer.
[[nodiscard]] float engine_effect_time();
