#pragma once
// The weighted random program that deals brick kinds on the board modes: kinds 2 .. count - 1 by the level's
// weights (kinds 0 and 1 are plates, never dealt), a kind without a weight at the default of 10.

#include <cstdint>
#include <functional>

// Sets the parameters of the "RandomProgramPseudoWeight" program under id: the seed, the default weight,
// the range 2 .. kind_count - 1 and, for every kind k of it, weight(k). False when no such program exists.
bool set_brick_kind_weights(std::int32_t id, std::int32_t seed, int kind_count, const std::function<int(int)>& weight);
