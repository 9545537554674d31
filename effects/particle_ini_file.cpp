/*
 * Reads the particle library's INI-like files into an ordered list of sections, each an ordered
 * list of key/value pairs, and answers typed lookups on them. Load fetches the whole file and
 * hands its bytes to Parse, a single pass that switches on each byte and grows one token. The
 * typed getters all go through GetValue, which takes the first section of a name and its first
 * matching key, and then through the two text-to-number helpers at the end.
 */
#include "effects/particle_ini_file.hpp"

#include "effects/effects_file_local.hpp"
#include "effects/particle_log.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ParticleQ
{
namespace
{

// Of these states only InValue is ever tested: it decides whether a line end closes a value or is
// dropped.
enum class ParseState
{
    Outside,
    InHeader,
    AfterHeader,
    InValue
};

} // namespace

void ParticleIniFile::Load(const std::string& fileName)
{
    // Cleared here as well as in Parse, because an unreadable or empty file never reaches Parse
    // and must not leave the previous file's sections behind.
    sections.clear();
    const EffectsFile::WholeFile file = EffectsFile::ReadWholeFile(fileName);
    if (file.status == EffectsFile::ReadStatus::Unreadable)
        ParticleLogError("Can't read particle file: " + fileName);
    if (file.status == EffectsFile::ReadStatus::Ok)
        Parse(file.bytes);
}

void ParticleIniFile::Parse(const std::string& text)
{
    sections.clear();
    std::string token;
    ParseState state = ParseState::Outside;
    for (const char byte : text)
    {
        switch (byte)
        {
        // Whatever token was pending is thrown away, so text before a header never reaches any
        // name.
        case '[':
            token.clear();
            state = ParseState::InHeader;
            break;
        // A section is closed even without an opening '['; a repeated name makes a second section
        // that lookups never reach.
        case ']':
            sections.push_back(Section{token, {}});
            token.clear();
            state = ParseState::AfterHeader;
            break;
        case '=':
            // A pair before any header has nowhere to go; its value is still consumed below.
            if (!sections.empty())
                sections.back().pairs.push_back(Pair{token, {}});
            token.clear();
            state = ParseState::InValue;
            break;
        case '\r':
        case '\n':
            // Outside a value a line end is dropped and the token kept: that is what makes text without
            // "=" the front of the next key. The second byte of "\r\n" lands here.
            if (state == ParseState::InValue)
            {
                // A value whose pair was never made is discarded: "x=1\n[A]\nk=2\n" yields only
                // section A with k = "2".
                if (!sections.empty() && !sections.back().pairs.empty())
                    sections.back().pairs.back().value = token;
                token.clear();
                state = ParseState::AfterHeader;
            }
            break;
        default:
            token.push_back(byte);
            break;
        }
    }
}

const char* ParticleIniFile::GetValue(const char* section, const char* key) const
{
    if (section == nullptr || key == nullptr)
        return nullptr;
    // Linear scans, so each lookup costs up to one comparison per section plus one per key of the
    // found section.
    const auto found =
        std::find_if(sections.begin(), sections.end(), [section](const Section& s) { return s.name == section; });
    if (found == sections.end())
        return nullptr;
    for (const Pair& pair : found->pairs)
        if (pair.key == key)
            return pair.value.c_str();
    return nullptr;
}

int ParticleIniFile::GetInt(const char* section, const char* key, int defaultValue) const
{
    const char* value = GetValue(section, key);
    return value != nullptr ? ParticleTextToInt(value) : defaultValue;
}

float ParticleIniFile::GetFloat(const char* section, const char* key, float defaultValue) const
{
    const char* value = GetValue(section, key);
    return value != nullptr ? ParticleTextToFloat(value) : defaultValue;
}

bool ParticleIniFile::GetBool(const char* section, const char* key, bool defaultValue) const
{
    const char* value = GetValue(section, key);
    // "true" has no digits and so reads as false; "2" reads as true.
    return value != nullptr ? ParticleTextToInt(value) != 0 : defaultValue;
}

int ParticleIniFile::GetCount(const char* section, const char* key) const
{
    // Qty=5000 is logged and gives 4096; Qty=-3 gives 0 without a log line.
    const int count = GetInt(section, key, 0);
    if (count > kMaxListCount)
    {
        ParticleLogError(std::string("Count ") + key + "=" + std::to_string(count) + " of section " + section +
                         " is cut to " + std::to_string(kMaxListCount));
        return kMaxListCount;
    }
    return std::max(count, 0);
}

int ParticleTextToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // Base 10 only: "010" reads as 10 and "0x1F" as 0; with a 64-bit long, "3000000000" is clamped
    // to INT_MAX.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

float ParticleTextToFloat(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // Beyond the float range the conversion is undefined: such a value saturates.
    const double value = std::strtod(text, nullptr);
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

} // namespace ParticleQ
