/*
 * Writes a brick-dealing table into the random program found under id: the seed, the default
 * weight of 10, the kind range from 2 to kind_count - 1, then one weight per kind.
 */
#include "game/field/brick_program.hpp"

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"

namespace
{

// Parameters of the weighted program, by index; kind k's weight is parameter k + 2.
constexpr int param_seed = 0;
constexpr int param_default_weight = 1;
constexpr int param_min = 2;
constexpr int param_max = 3;
constexpr int default_weight = 10;
constexpr int first_brick_kind = 2;

} // namespace

bool set_brick_kind_weights(std::int32_t id, std::int32_t seed, int kind_count, const std::function<int(int)>& weight)
{
    RandomQ::RandomManager* manager = RandomQ::GetRandomManager();
    RandomQ::RandomProgramNull* program = manager != nullptr ? manager->GetGenerator(id) : nullptr;
    if (program == nullptr)
        return false;
    program->SetParameterByIndex(param_seed, seed);
    program->SetParameterByIndex(param_default_weight, default_weight);
    program->SetParameterByIndex(param_min, first_brick_kind);
    program->SetParameterByIndex(param_max, kind_count - 1);
    // Four fixed parameters come first, so kind 2's weight goes to index 4 and kind 3's to 5; with
    // a kind_count of 2 or less no weight is set.
    for (int k = first_brick_kind; k < kind_count; ++k)
        program->SetParameterByIndex(k + 2, weight(k));
    return true;
}
