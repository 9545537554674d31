/*
 * Checks the path-mark particle collection named by the common file's target_fx_ps key. It loads
 * the collection, reads the file names of systems 0 and 1, loads each one and compares the classes
 * of the programs the board sets by index. It also checks the arrow system's matrixTransform_.
 * Each broken rule adds one line to the returned list. An absent or empty key returns an empty
 * list at once.
 */
#include "tests/content/content_validator_npc.hpp"

#include "effects/particle_ini_file.hpp"
#include "engine/config.hpp"

#include <string>

namespace ContentCheck
{
namespace
{

// This full path is also printed in the problem lines, so a message names the exact setting.
constexpr const char* kMarksKey = "root/chain_match/target_fx/target_fx_ps";

// Reads className_ of section ProgramN; for example, program 3 reads Program3/className_. An
// absent section or key gives an empty string, which the caller reports as "missing".
std::string ProgramClass(const ParticleQ::ParticleIniFile& system, int program)
{
    const std::string section = "Program" + std::to_string(program);
    const char* name = system.GetValue(section.c_str(), "className_");
    return name != nullptr ? name : "";
}

} // namespace

std::vector<std::string> CheckPathMarks(const EngineQ::ConfigNull& common, const std::string& file)
{
    std::vector<std::string> lines;
    const char* name = common.GetStringDef(kMarksKey, nullptr);
    if (name == nullptr || *name == '\0')
        return lines;
    const std::string collectionName = name;
    ParticleQ::ParticleIniFile collection;
    collection.Load(collectionName.c_str());
    // The test's missing-collection case expects 0 here for a file that does not load. Any count
    // below 2 ends the check, because systems 0 and 1 are both needed.
    const int count = collection.GetCount("Collection", "Qty");
    if (count < 2)
    {
        lines.push_back(file + ": " + kMarksKey + ": " + collectionName + " holds " + std::to_string(count) +
                        " systems; the path marks set parameters of systems 0 and 1");
        return lines;
    }
    for (const int index : {0, 1})
    {
        const std::string key = "System" + std::to_string(index);
        const char* systemName = collection.GetValue("Collection", key.c_str());
        ParticleQ::ParticleIniFile system;
        if (systemName != nullptr)
            system.Load(systemName);
        // A name whose file yields no sections is treated like an absent name. No program rule
        // runs on it, and the loop moves on to the next system.
        if (systemName == nullptr || system.GetSections().empty())
        {
            lines.push_back(collectionName + ": Collection/" + key + ": " +
                            (systemName != nullptr ? systemName : "(none)") + " is missing or empty");
            continue;
        }
        // Adds one line when Program<program> is absent or of another class. systemName comes from
        // the current loop pass, so each line names its system file.
        const auto need = [&](int program, const char* className)
        {
            const std::string found = ProgramClass(system, program);
            if (found != className)
                lines.push_back(std::string(systemName) + ": Program" + std::to_string(program) + ": " +
                                (found.empty() ? "missing" : found) + ", not " + className +
                                ": the path marks set its parameters by index");
        };
        need(0, "EmitterSingle");
        // Only system 1 carries the arrow, so the rotator and matrixTransform_ rules apply to it
        // alone.
        if (index == 1)
        {
            need(3, "AffectorRotator");
            // A missing key reads as the default 0, so it fails like an explicit 0.
            if (system.GetInt("ParticleSystemCommon", "matrixTransform_", 0) != 1)
                lines.push_back(std::string(systemName) +
                                ": ParticleSystemCommon/matrixTransform_: not 1: the mark's rotator cannot turn it");
        }
    }
    return lines;
}

} // namespace ContentCheck
