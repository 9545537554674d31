#pragma once
// The parameter protocol shared by every concrete particle program. A program binds its parameter members
// once, in its constructor, in index order; the text operations, the lookup by name and the copy between
// programs of one class then work on that table. Text forms: "%i" for ints and booleans (0 or 1), "%0.9f"
// for floats.

#include "effects/particle_program.hpp"

#include <string>
#include <vector>

namespace ParticleQ
{

class ParameterProgram : public Program
{
public:
    [[nodiscard]] int GetParameterCount() const override;
    [[nodiscard]] const char* GetParameterName(int index) override;
    [[nodiscard]] const char* GetParameterText(int index) override;
    // Floats: text-to-float, no digits give 0 and a value that is not finite gives 0. Ints: text-to-long,
    // clamped to the int range. Booleans: true when the long is not 0.
    void SetParameterText(int index, const char* text) override;
    // Only into a program of exactly this class; run state stays behind.
    void CopyParametersTo(Program* other) const override;

protected:
    explicit ParameterProgram(std::string name) : Program(std::move(name)) {}

    // The bound members must live as long as the program (they are its own members).
    void Bind(const char* name, float& value);
    // A value set from text whose magnitude is below 0.000001 becomes 0.000001: a duration divided by.
    void BindLowerBound(const char* name, float& value);
    void Bind(const char* name, int& value);
    void Bind(const char* name, bool& value);

private:
    enum class Kind
    {
        Float,
        FloatLowerBound,
        Int,
        Bool,
    };
    struct Parameter
    {
        const char* name; // a literal
        Kind kind;
        void* value;
    };

    std::vector<Parameter> parameters;
    std::string text; // the last answer of GetParameterText
};

} // namespace ParticleQ
