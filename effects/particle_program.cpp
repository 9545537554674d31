#include "effects/particle_program.hpp"

#include "effects/particle_log.hpp"
#include "effects/particle_program_registry.hpp"

#include <cstring>

namespace ParticleQ
{

void Program::Update(float, float) {}

int Program::GetParameterCount() const
{
    return 0;
}

const char* Program::GetParameterName(int)
{
    return nullptr;
}

const char* Program::GetParameterText(int)
{
    return nullptr;
}

void Program::SetParameterText(int, const char*) {}

void Program::CopyParametersTo(Program*) const {}

void Program::SetParameterByName(const char* name, const char* text)
{
    if (name == nullptr || text == nullptr)
        return;
    const int count = GetParameterCount();
    for (int i = 0; i < count; ++i)
    {
        const char* candidate = GetParameterName(i);
        if (candidate != nullptr && std::strcmp(candidate, name) == 0)
        {
            SetParameterText(i, text);
            return;
        }
    }
}

std::unique_ptr<Program> CreateParticleProgram(const char* className)
{
    if (className == nullptr)
        return nullptr;
    if (std::strcmp(className, "Program") == 0)
        return std::make_unique<Program>();
    if (std::unique_ptr<Program> registered = CreateRegisteredParticleProgram(className))
        return registered;
    ParticleLogError(std::string("Factory can't create requested object with ID ") + className);
    return nullptr;
}

} // namespace ParticleQ
