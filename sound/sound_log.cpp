/*
 * Writes each sound message to the engine log behind one fixed prefix, at no level, level 0 or
 * level 1; a null text writes nothing.
 */
#include "sound/sound_log.hpp"

#include "engine/log.hpp"

namespace SoundQ
{

namespace
{
constexpr const char* kPrefix = "SoundQ: ";
}

void SoundLogInfo(const char* text)
{
    if (text != nullptr)
        LogPlain(std::string(kPrefix) + text);
}

void SoundLogWarning(const char* text)
{
    if (text != nullptr)
        Log(std::string(kPrefix) + text, 0);
}

void SoundLogError(const char* text)
{
    if (text != nullptr)
        Log(std::string(kPrefix) + text, 1);
}

} // namespace SoundQ
