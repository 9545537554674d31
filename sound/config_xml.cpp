/*
 * Builds the sound library's XML configuration on the engine's one, read through the process file
 * system, with its messages sent to the sound log as errors or dropped.
 */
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
void LeaveUnsaid(const std::string& /*message*/) {}
} // namespace

ConfigXML::ConfigXML(std::string fileName, Messages messages)
    : EngineQ::ConfigXML(std::move(fileName), GetFileSystem(),
                         Dialect{messages == Messages::Logged ? ReportToSoundLog : LeaveUnsaid, false})
{
}

} // namespace SoundQ
