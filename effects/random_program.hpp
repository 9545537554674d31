#pragma once
// Named random generators. Every real generator shares one linear congruential step whose state is its
// parameter 0 ("i_seed"), so one seed gives one raw sequence in all of them:
//   RandomProgramStd          general draws (the game's id 0): integers and floats in a range
//   RandomProgramCoral        a shuffle bag: value v comes up at most cap(v) times per cycle
//   RandomProgramPseudoWeight a weighted choice among consecutive integers
// Parameters are integers clamped to their own range when set. The game sets them by index; setting by
// name stores the value but does not rebuild the Coral and PseudoWeight tables.

#include "effects/random_log.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace RandomQ
{

// One step of the generator the random programs and the particle programs share: state x 1103515245 +
// 12345 with two's-complement wrap, then the state divided by 65536 (truncating toward zero, also for a
// negative state), low 15 bits: 0..32767.
[[nodiscard]] std::int32_t StepSeed(std::int32_t& state);

struct Parameter
{
    std::string name; // empty for the per-value caps and weights
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
};

class RandomProgramNull
{
public:
    RandomProgramNull() = default;
    RandomProgramNull(const RandomProgramNull&) = delete;
    RandomProgramNull& operator=(const RandomProgramNull&) = delete;
    virtual ~RandomProgramNull() = default;

    // The base draws only zeros.
    [[nodiscard]] virtual std::int32_t GetIntInRange(std::int32_t a, std::int32_t b);
    [[nodiscard]] virtual std::int32_t Next();
    [[nodiscard]] virtual float GetFloatInRange(float a, float b);
    [[nodiscard]] virtual float GetUnitFloat();
    // The first parameter with exactly this name; an unknown name changes nothing.
    virtual void SetParameter(std::string name, std::int32_t value);
    // A bad index changes nothing and logs nothing.
    virtual void SetParameterByIndex(std::int32_t index, std::int32_t value);

    [[nodiscard]] std::int32_t GetParameterCount() const { return static_cast<std::int32_t>(parameters.size()); }
    // Through the guarded array: a bad index logs and reads the spare record.
    [[nodiscard]] const Parameter& GetParameter(std::int32_t index) const { return parameters[index]; }

    std::int32_t id = -1; // set by the manager that holds the program

protected:
    // value clamped into the record's [min, max]; max wins when both bounds are crossed.
    static void Store(Parameter& parameter, std::int32_t value);
    // One step of the shared generator on parameter 0: 0..32767.
    [[nodiscard]] std::int32_t Step();
    // lo + v x (hi - lo + 1) / 32767, clamped to lo first and hi last; in 64 bits, so no range overflows.
    [[nodiscard]] static std::int32_t MapToRange(std::int32_t v, std::int32_t lo, std::int32_t hi);
    void AddParameter(const char* name, std::int32_t value, std::int32_t min, std::int32_t max);

    RandomVectorAdapter<Parameter> parameters;
};

class RandomProgramStd : public RandomProgramNull
{
public:
    RandomProgramStd();

    // a + v x (b - a + 1) / 32767, clamped: b itself comes out, and a > b gives b.
    [[nodiscard]] std::int32_t GetIntInRange(std::int32_t a, std::int32_t b) override;
    [[nodiscard]] std::int32_t Next() override;
    // a + u x (b - a + 1), clamped to [a, b]: the width includes the added 1, so b comes out for the top
    // 1 / (b - a + 1) of draws. Effects rely on that.
    [[nodiscard]] float GetFloatInRange(float a, float b) override;
    // GetIntInRange(0, 10000) / 10000.
    [[nodiscard]] float GetUnitFloat() override;
};

// The shape Coral and PseudoWeight share: parameters 0 "i_seed", 1 the default of new per-value records,
// 2 "i_min", 3 "i_max", then one record per value of the range [i_min, i_max] (none for an empty range).
// Setting a parameter by index rebuilds the tables.
class RandomRangeTable : public RandomProgramNull
{
public:
    void SetParameterByIndex(std::int32_t index, std::int32_t value) override;

protected:
    static constexpr std::int32_t kFirstValue = 4;

    RandomRangeTable(const char* defaultName, std::int32_t defaultValue, std::int32_t defaultMin);

    virtual void Rebuild() = 0;
    // Sizes the per-value records to the range; new ones take the current default and recordMin, old ones
    // keep their values. Returns the number of values; sum receives the sum of their records.
    std::int64_t ResizeTable(std::int32_t recordMin, const char* className, std::int64_t& sum);
    [[nodiscard]] std::int32_t RangeMin() const { return parameters[2].value; }
    [[nodiscard]] std::int32_t RangeMax() const { return parameters[3].value; }
};

class RandomProgramCoral : public RandomRangeTable
{
public:
    RandomProgramCoral();

    [[nodiscard]] std::int32_t Next() override;

    [[nodiscard]] std::int64_t GetCapsTotal() const { return caps_total; }

private:
    // Use counts sized to the range and cleared; caps appended for new values with the current multiplier.
    void Rebuild() override;

    std::int64_t draw_count = 0; // draws since the use counts were last cleared
    std::int64_t caps_total = 0;
    std::int64_t rangeSize = 0; // values in [i_min, i_max]; 0 for an empty range
    RandomVectorAdapter<std::int32_t> use_counts;
};

class RandomProgramPseudoWeight : public RandomRangeTable
{
public:
    RandomProgramPseudoWeight();

    [[nodiscard]] std::int32_t Next() override;

    [[nodiscard]] std::int32_t GetTotalWeight() const { return total_weight; }

private:
    // Weights appended for new values with the current default weight; total recomputed.
    void Rebuild() override;

    std::int32_t total_weight = 1; // sum of the range's weights, at least 1
};

// "RandomProgramNull", "RandomProgramStd", "RandomProgramCoral" or "RandomProgramPseudoWeight", compared
// exactly. A null name gives null silently; any other name is logged.
[[nodiscard]] std::unique_ptr<RandomProgramNull> CreateRandomProgramByClass(const char* className);

} // namespace RandomQ
