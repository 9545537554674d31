/*
 * Implements the parameter table: each Bind call appends a name, a kind and the address of a
 * member, and every other operation indexes that table and casts the address back according to the
 * kind. Text leaves through a per-program buffer and arrives through the C library's conversions,
 * with floats sanitised on the way in. Copies between two programs walk their tables side by side,
 * which relies on the same class binding the same members in the same order.
 */
#include "effects/particle_parameter_program.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace ParticleQ
{
namespace
{

constexpr float kLowerBound = 0.000001f;

} // namespace

int ParameterProgram::GetParameterCount() const
{
    return static_cast<int>(parameters.size());
}

const char* ParameterProgram::GetParameterName(int index)
{
    if (index < 0 || index >= GetParameterCount())
        return nullptr;
    return parameters[static_cast<std::size_t>(index)].name;
}

const char* ParameterProgram::GetParameterText(int index)
{
    if (index < 0 || index >= GetParameterCount())
        return nullptr;
    const Parameter& parameter = parameters[static_cast<std::size_t>(index)];
    // The longest float, 3.4e38 with nine decimals, takes 50 characters.
    char buffer[64];
    switch (parameter.kind)
    {
    case Kind::Float:
    case Kind::FloatLowerBound:
        // Widened to double for the variadic call; 0.5 prints as "0.500000000".
        std::snprintf(buffer, sizeof buffer, "%0.9f", static_cast<double>(*static_cast<float*>(parameter.value)));
        break;
    case Kind::Int:
        std::snprintf(buffer, sizeof buffer, "%i", *static_cast<int*>(parameter.value));
        break;
    case Kind::Bool:
        std::snprintf(buffer, sizeof buffer, "%i", *static_cast<bool*>(parameter.value) ? 1 : 0);
        break;
    }
    // Copied into the member because the local buffer dies with this call; the next call
    // overwrites it.
    text = buffer;
    return text.c_str();
}

void ParameterProgram::SetParameterText(int index, const char* valueText)
{
    if (valueText == nullptr || index < 0 || index >= GetParameterCount())
        return;
    const Parameter& parameter = parameters[static_cast<std::size_t>(index)];
    switch (parameter.kind)
    {
    case Kind::Float:
    case Kind::FloatLowerBound:
    {
        // Text such as "inf" or "nan" parses to a value that is not finite and is stored as 0.
        float value = static_cast<float>(std::strtod(valueText, nullptr));
        if (!std::isfinite(value))
            value = 0.0f;
        // The sign is lost as well: -0.0000001 becomes +0.000001, while -0.5 stays as it is.
        if (parameter.kind == Kind::FloatLowerBound && std::fabs(value) < kLowerBound)
            value = kLowerBound;
        *static_cast<float*>(parameter.value) = value;
        break;
    }
    case Kind::Int:
    {
        // Clamped by hand: with a 64-bit long, "5000000000" stores INT_MAX.
        const long value = std::strtol(valueText, nullptr, 10);
        *static_cast<int*>(parameter.value) =
            static_cast<int>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value));
        break;
    }
    case Kind::Bool:
        *static_cast<bool*>(parameter.value) = std::strtol(valueText, nullptr, 10) != 0;
        break;
    }
}

void ParameterProgram::CopyParametersTo(Program* other) const
{
    // typeid compares the dynamic types, so a subclass and its base never copy into each other.
    if (other == nullptr || other == this || typeid(*other) != typeid(*this))
        return;
    // The same class bound the same members in the same order.
    const auto& target = static_cast<ParameterProgram*>(other)->parameters;
    // Both bounds are checked, so a shorter target table simply receives fewer values.
    for (std::size_t i = 0; i < parameters.size() && i < target.size(); ++i)
    {
        switch (parameters[i].kind)
        {
        case Kind::Float:
        case Kind::FloatLowerBound:
            *static_cast<float*>(target[i].value) = *static_cast<const float*>(parameters[i].value);
            break;
        case Kind::Int:
            *static_cast<int*>(target[i].value) = *static_cast<const int*>(parameters[i].value);
            break;
        case Kind::Bool:
            *static_cast<bool*>(target[i].value) = *static_cast<const bool*>(parameters[i].value);
            break;
        }
    }
}

void ParameterProgram::Bind(const char* name, float& value)
{
    // The address is stored, not the value: later text sets write straight into the member.
    parameters.push_back(Parameter{name, Kind::Float, &value});
}

void ParameterProgram::BindLowerBound(const char* name, float& value)
{
    parameters.push_back(Parameter{name, Kind::FloatLowerBound, &value});
}

void ParameterProgram::Bind(const char* name, int& value)
{
    parameters.push_back(Parameter{name, Kind::Int, &value});
}

void ParameterProgram::Bind(const char* name, bool& value)
{
    parameters.push_back(Parameter{name, Kind::Bool, &value});
}

} // namespace ParticleQ
