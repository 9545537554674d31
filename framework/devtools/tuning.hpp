#pragma once
// Run-time tuning of constants, a developer tool. A literal written as M(5), M(0.25f) or M("text") (M1 to
// M9 work the same) becomes a tunable value: a site records its source file (__FILE__), line and a number
// that rises through the file, and registers itself during static initialisation. When the developer edits
// the source and asks for a reload (Alt+R), TuningReloadValues re-reads every file whose tunables were
// used, parses each tunable's literal anew and from then on the getters return the new value.
//
// Only developer builds (PW_DEVELOPER) compile the sites; elsewhere M(x) is the plain constant x.
// The short names come from "framework/devtools/tunables.hpp", included last and only where tunables are
// written (a macro named M would break any later header that uses M as a name).
//
// The reload reports through message boxes without an owner, never through the game's log. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// A tunable's value as the last reload parsed it.
struct TuningRecord
{
    bool valid = false; // false until a reload parsed the site
    int intValue = 0;
    double doubleValue = 0.0;
    const char* textValue = ""; // stays readable for the life of the process
};

// One tunable in the source. Registers itself under (path, id) on construction and leaves on
// destruction. Tests make sites of their own for source files they write.
class TuningSite
{
public:
    // path: the source file as the compiler named it (relative names are taken from the build folder);
    // id: rises with the line within one file, and orders several sites on one line.
    TuningSite(const char* path, int line, int id);
    TuningSite(const TuningSite&) = delete;
    TuningSite& operator=(const TuningSite&) = delete;
    ~TuningSite();

    const char* const path;
    const int line;
    const int id;
    bool firstUsePending = true;          // cleared when the record is attached
    std::unique_ptr<TuningRecord> record; // made at first use, or by the reload that parses the site
};

// The getters return the reloaded value when the record is valid, else the compiled default.
[[nodiscard]] int TuningGetInt(TuningSite& site, int defaultValue);
[[nodiscard]] double TuningGetDouble(TuningSite& site, double defaultValue);
[[nodiscard]] float TuningGetFloat(TuningSite& site, float defaultValue);
[[nodiscard]] const char* TuningGetString(TuningSite& site, const char* defaultValue);

// Marks the site's file as watched and attaches its record.
void TuningFirstUse(TuningSite& site);
TuningRecord& TuningAttachRecord(TuningSite& site);
// An identifier a tunable may name instead of an integer literal.
void TuningDefineConstant(const std::string& name, int value);
// Re-reads and re-parses every watched file. True when one of them changed since the previous reload (or
// since the program was built); otherwise, or on an error, a message box and false. Values parsed before
// an error stay in effect.
bool TuningReloadValues();
// Returns every site to its compiled state (no record, file not watched) and forgets the named constants
// and the time of the last reload. For tests.
void TuningResetState();

// The typed getter for each kind of literal.
inline int TuningValue(TuningSite& site, int value)
{
    return TuningGetInt(site, value);
}
inline double TuningValue(TuningSite& site, double value)
{
    return TuningGetDouble(site, value);
}
inline float TuningValue(TuningSite& site, float value)
{
    return TuningGetFloat(site, value);
}
inline const char* TuningValue(TuningSite& site, const char* value)
{
    return TuningGetString(site, value);
}
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, int>) T TuningValue(TuningSite& site, T value)
{
    return static_cast<T>(TuningGetInt(site, static_cast<int>(value)));
}

// A source file name usable as a template argument, so that each site is a distinct static object.
template <std::size_t N> struct TuningSourceName
{
    constexpr TuningSourceName(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    char chars[N];
};

// The static site of one tunable: built, and so registered, during static initialisation.
template <TuningSourceName File, int Line, int Id> struct TuningStaticSite
{
    static inline TuningSite site{File.chars, Line, Id};
};

#if defined(PW_DEVELOPER)
#define KEST_TUNABLE(value) (::TuningValue(::TuningStaticSite<__FILE__, __LINE__, __COUNTER__>::site, (value)))
#else
#define KEST_TUNABLE(value) (value)
#endif
