/*
 * Gives the field decorations a clock from the engine timer.
 */
#include "game/field/effect_clock.hpp"

#include "engine/timer.hpp"

float engine_effect_time()
{
    return GetTime() / 10.0f;
}
