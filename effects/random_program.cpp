/*
 * Implements the generator classes and their factory. A generator's state is its parameter 0,
 * advanced through Step; Std scales each raw 0..32767 value into a range with MapToRange. Coral
 * and PseudoWeight keep one record per value of [i_min, i_max] after four fixed ones, resized by
 * ResizeTable on every set by index. Coral moves past values already at their cap; PseudoWeight
 * walks the weights down from the top.
 */
#include "effects/random_program.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace RandomQ
{
namespace
{

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

constexpr std::int32_t kSeed = 0;
constexpr std::int32_t kPerValueDefault = 1; // i_coral_multiplier, i_def_psweight

// Ranges the game uses have at most a few hundred values; a wider one would make a table of up to 2^31
// records, so its tables stop here and the values above read the guarded arrays' spares.
constexpr std::int64_t kMaxTableValues = 65536;

std::int64_t TableSize(std::int32_t lo, std::int32_t hi, const char* className)
{
    // In 64 bits because i_min 0 and i_max 2147483647 give 2147483648 values; i_min 3 and i_max 7
    // give 5.
    const std::int64_t n = static_cast<std::int64_t>(hi) - lo + 1;
    if (n <= 0)
        return 0;
    if (n > kMaxTableValues)
    {
        RandomLog(std::string("Range of ") + std::to_string(n) + " values too wide in " + className + ", keeping " +
                  std::to_string(kMaxTableValues));
        return kMaxTableValues;
    }
    return n;
}

} // namespace

std::int32_t RandomProgramNull::GetIntInRange(std::int32_t, std::int32_t)
{
    return 0;
}

std::int32_t RandomProgramNull::Next()
{
    return 0;
}

float RandomProgramNull::GetFloatInRange(float, float)
{
    return 0.0f;
}

float RandomProgramNull::GetUnitFloat()
{
    return 0.0f;
}

void RandomProgramNull::SetParameter(std::string name, std::int32_t value)
{
    for (Parameter& parameter : parameters)
    {
        if (parameter.name == name)
        {
            Store(parameter, value);
            return;
        }
    }
}

void RandomProgramNull::SetParameterByIndex(std::int32_t index, std::int32_t value)
{
    if (index >= 0 && index < parameters.size())
        Store(parameters[index], value);
}

void RandomProgramNull::Store(Parameter& parameter, std::int32_t value)
{
    parameter.value = value;
    if (value < parameter.min)
        parameter.value = parameter.min;
    if (value > parameter.max)
        parameter.value = parameter.max;
}

std::int32_t StepSeed(std::int32_t& state)
{
    // The product is taken unsigned and converted back.
    state = static_cast<std::int32_t>(static_cast<std::uint32_t>(state) * 1103515245u + 12345u);
    // From state 0 the state becomes 12345, and 12345 / 65536 is 0, so a program seeded with 0
    // first draws 0.
    return (state / 65536) & 0x7FFF;
}

std::int32_t RandomProgramNull::Step()
{
    // The state is written straight into the record's value without Store, so after wrapping the
    // seed record can hold a negative value despite its min of 0.
    return StepSeed(parameters[kSeed].value);
}

std::int32_t RandomProgramNull::MapToRange(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    // Example, lo 0 and hi 9: v 16383 gives 163830 / 32767 = 4 after truncation, and v 32767 gives
    // 10, clamped to 9.
    std::int64_t r = lo + static_cast<std::int64_t>(v) * (static_cast<std::int64_t>(hi) - lo + 1) / 32767;
    if (r < lo)
        r = lo;
    if (r > hi)
        r = hi;
    return static_cast<std::int32_t>(r);
}

void RandomProgramNull::AddParameter(const char* name, std::int32_t value, std::int32_t min, std::int32_t max)
{
    parameters.push_back(Parameter{name, value, min, max});
}

RandomProgramStd::RandomProgramStd()
{
    AddParameter("i_seed", 0, 0, kIntMax);
}

std::int32_t RandomProgramStd::GetIntInRange(std::int32_t a, std::int32_t b)
{
    return MapToRange(Next(), a, b);
}

std::int32_t RandomProgramStd::Next()
{
    return Step();
}

float RandomProgramStd::GetFloatInRange(float a, float b)
{
    const float u = GetUnitFloat();
    float r = a + u * (b - a + 1.0f);
    if (r < a)
        r = a;
    if (r > b)
        r = b;
    return r;
}

float RandomProgramStd::GetUnitFloat()
{
    const std::int32_t i = GetIntInRange(0, 10000);
    return std::clamp(static_cast<float>(i / 10000.0), 0.0f, 1.0f);
}

// Rebuild is pure virtual, so the derived constructors call it once the fixed records exist; the
// default range 0..10 then gets 11 per-value records.
RandomRangeTable::RandomRangeTable(const char* defaultName, std::int32_t defaultValue, std::int32_t defaultMin)
{
    AddParameter("i_seed", 0, 0, kIntMax);
    AddParameter(defaultName, defaultValue, defaultMin, kIntMax);
    AddParameter("i_min", 0, 0, kIntMax);
    AddParameter("i_max", 10, 0, kIntMax);
}

void RandomRangeTable::SetParameterByIndex(std::int32_t index, std::int32_t value)
{
    RandomProgramNull::SetParameterByIndex(index, value);
    // Every index rebuilds, the seed's too, so reseeding a Coral also clears its use counts.
    Rebuild();
}

std::int64_t RandomRangeTable::ResizeTable(std::int32_t recordMin, const char* className, std::int64_t& sum)
{
    const std::int64_t n = TableSize(RangeMin(), RangeMax(), className);
    const std::int64_t oldCount = parameters.size();
    const std::int64_t newCount = n + kFirstValue;
    // Shrinking drops the highest values' records; newCount is at least kFirstValue, so index 1
    // below exists.
    parameters.resize(static_cast<std::size_t>(newCount));
    const std::int32_t value = parameters[kPerValueDefault].value;
    for (std::int64_t i = oldCount; i < newCount; ++i)
        parameters[i] = Parameter{"", value, recordMin, kIntMax};
    sum = 0;
    for (std::int64_t i = kFirstValue; i < newCount; ++i)
        sum += parameters[i].value;
    return n;
}

// The multiplier starts below its own minimum on purpose: the caps made at construction are 0.
RandomProgramCoral::RandomProgramCoral() : RandomRangeTable("i_coral_multiplier", 0, 1)
{
    Rebuild();
}

void RandomProgramCoral::Rebuild()
{
    rangeSize = ResizeTable(kIntMin, "RandomProgramCoral", caps_total);
    // draw_count is not reset here, so a cycle in progress keeps its count across a rebuild.
    use_counts.assign(static_cast<std::size_t>(rangeSize), 0);
}

std::int32_t RandomProgramCoral::Next()
{
    const std::int32_t v = Step();
    const std::int32_t lo = RangeMin();
    const std::int32_t hi = RangeMax();
    if (rangeSize == 0)
        return lo; // an empty range has no counts to keep
    std::int32_t r = MapToRange(v, lo, hi);
    // A new cycle starts once the draws reach the caps' sum. With every cap 0, as at construction,
    // the sum is 0, the counts clear on every draw, no value has room, and the mapped value comes
    // back unchanged.
    if (draw_count >= caps_total)
    {
        std::fill(use_counts.begin(), use_counts.end(), 0);
        draw_count = 0;
    }
    const auto hasRoom = [&](std::int32_t value)
    {
        const std::int64_t offset = static_cast<std::int64_t>(value) - lo;
        return use_counts[offset] < parameters[kFirstValue + offset].value;
    };
    if (!hasRoom(r))
    {
        std::int32_t candidate = r;
        // Tries every value once, wrapping from hi to lo; if all are at their caps, r keeps the
        // mapped value and its count passes its cap.
        for (std::int64_t tries = 0; tries < rangeSize; ++tries)
        {
            candidate = candidate >= hi ? lo : candidate + 1;
            if (hasRoom(candidate))
            {
                r = candidate;
                break;
            }
        }
    }
    // Not std::clamp: a range changed by name and not rebuilt may end below its start.
    if (r < lo)
        r = lo;
    if (r > hi)
        r = hi;
    ++draw_count;
    ++use_counts[static_cast<std::int64_t>(r) - lo];
    return r;
}

RandomProgramPseudoWeight::RandomProgramPseudoWeight() : RandomRangeTable("i_def_psweight", 10, 1)
{
    Rebuild();
}

void RandomProgramPseudoWeight::Rebuild()
{
    std::int64_t total = 0;
    ResizeTable(0, "RandomProgramPseudoWeight", total);
    total_weight = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 1, kIntMax));
}

std::int32_t RandomProgramPseudoWeight::Next()
{
    const std::int32_t v = Step();
    // Scales 0..32767 to 0..total_weight + 1, then clamps; with a total of 110, v 32767 gives 111,
    // clamped to 110.
    std::int64_t r = static_cast<std::int64_t>(v) * (static_cast<std::int64_t>(total_weight) + 1) / 32767;
    r = std::clamp<std::int64_t>(r, 0, total_weight);
    // From the highest value down: value k is chosen when r lands in its share just below the rest.
    std::int64_t rest = total_weight;
    // Example, the default eleven weights of 10 (total 110): r 105 stops at the last record since
    // 110 - 10 = 100 <= 105, giving i_max; r 0 reaches rest 0 only at the first record, giving
    // i_min.
    std::int64_t k = parameters.size() - 1;
    for (; k >= kFirstValue; --k)
    {
        const std::int32_t weight = parameters[k].value;
        rest -= weight;
        if (rest <= r && weight > 0)
            break;
    }
    const std::int32_t lo = RangeMin();
    const std::int32_t hi = RangeMax();
    // A walk that finds no record leaves k at kFirstValue - 1, so result is lo - 1 and the clamp
    // gives lo.
    std::int64_t result = lo + (k - kFirstValue);
    if (result < lo)
        result = lo;
    if (result > hi)
        result = hi;
    return static_cast<std::int32_t>(result);
}

std::unique_ptr<RandomProgramNull> CreateRandomProgramByClass(const char* className)
{
    if (className == nullptr)
        return nullptr;
    if (std::strcmp(className, "RandomProgramNull") == 0)
        return std::make_unique<RandomProgramNull>();
    if (std::strcmp(className, "RandomProgramStd") == 0)
        return std::make_unique<RandomProgramStd>();
    if (std::strcmp(className, "RandomProgramCoral") == 0)
        return std::make_unique<RandomProgramCoral>();
    if (std::strcmp(className, "RandomProgramPseudoWeight") == 0)
        return std::make_unique<RandomProgramPseudoWeight>();
    RandomLog(std::string("Factory can't create requested object with ID ") + className);
    return nullptr;
}

} // namespace RandomQ
