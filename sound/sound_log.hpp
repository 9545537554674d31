#pragma once
// Every sound message goes to the engine log with the "SoundQ: " prefix. Sound failures never stop the
// game: callers log and carry on in silence.

#include <string>

namespace SoundQ
{

// A null text writes nothing.
void SoundLogInfo(const char* text);    // no level
void SoundLogWarning(const char* text); // level 0
void SoundLogError(const char* text);   // level 1

inline void SoundLogInfo(const std::string& text)
{
    SoundLogInfo(text.c_str());
}
inline void SoundLogWarning(const std::string& text)
{
    SoundLogWarning(text.c_str());
}
inline void SoundLogError(const std::string& text)
{
    SoundLogError(text.c_str());
}

} // namespace SoundQ
