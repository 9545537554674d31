#include "sound/config_xml.hpp"

#include "engine/file_system.hpp"
#include "sound/sound_log.hpp"

namespace SoundQ
{

namespace
{
void ReportToSoundLog(const std::string& message)
{
    SoundLogError(message);
}
} // namespace

ConfigXML::ConfigXML(std::string fileName)
    : EngineQ::ConfigXML(std::move(fileName), GetFileSystem(), Dialect{ReportToSoundLog, false})
{
}

} // namespace SoundQ
