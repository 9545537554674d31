// A particle or precache file as the INI reader parses it, then every key read back through each typed
// getter and every list length, as the particle loaders read them.

#include "effects/particle_ini_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ParticleQ::ParticleIniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    for (const ParticleQ::ParticleIniFile::Section& section : ini.GetSections())
        for (const ParticleQ::ParticleIniFile::Pair& pair : section.pairs)
        {
            const char* value = ini.GetValue(section.name.c_str(), pair.key.c_str());
            if (value == nullptr)
                Fuzz::Fail("a parsed key is not found again");
            (void)ini.GetInt(section.name.c_str(), pair.key.c_str(), 0);
            (void)ini.GetFloat(section.name.c_str(), pair.key.c_str(), 0.0f);
            (void)ini.GetBool(section.name.c_str(), pair.key.c_str(), false);
            if (ini.GetCount(section.name.c_str(), pair.key.c_str()) > ParticleQ::ParticleIniFile::kMaxListCount)
                Fuzz::Fail("a list length past the limit");
        }
    return 0;
}
