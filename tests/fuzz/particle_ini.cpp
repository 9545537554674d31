// A particle or precache file as the INI reader parses it, then every key read back through each typed
// getter and every list length, as the particle loaders read them.

#include "effects/particle_ini_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Ini = ParticleQ::ParticleIniFile;
    Ini ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    // Lookups read the first section of a name, through C strings.
    std::map<std::string, const Ini::Section*> first;
    for (const Ini::Section& section : ini.GetSections())
        first.emplace(section.name, &section);
    for (const Ini::Section& section : ini.GetSections())
        for (const Ini::Pair& pair : section.pairs)
        {
            const char* name = section.name.c_str();
            const char* key = pair.key.c_str();
            const bool askable = first[section.name] == &section && section.name.find('\0') == std::string::npos &&
                                 pair.key.find('\0') == std::string::npos;
            if (askable && ini.GetValue(name, key) == nullptr)
                Fuzz::Fail("a parsed key is not found again");
            (void)ini.GetInt(name, key, 0);
            (void)ini.GetFloat(name, key, 0.0f);
            (void)ini.GetBool(name, key, false);
            if (ini.GetCount(name, key) > Ini::kMaxListCount)
                Fuzz::Fail("a list length past the limit");
        }
    return 0;
}
