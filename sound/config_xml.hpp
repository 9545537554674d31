#pragma once
// The sound library's configuration object: the engine's XML configuration object read and written
// through the process-wide file system, with its messages in the sound log as errors and its saved form
// with "\n" line ends. The sound configuration file and the music playlists are read through its node
// and attribute walks. Saving replaces the file only once the whole text is written (see FileClose).

#include "engine/config.hpp"

#include <string>

namespace SoundQ
{

class ConfigXML final : public EngineQ::ConfigXML
{
public:
    // Whether the object's own messages reach the log; a reader that says in its own words why a file was not
    // taken whole (GetReadError) asks for them unsaid, so that the log tells a fault once.
    enum class Messages
    {
        Logged,
        Unsaid,
    };
    // Reads the file at once through the current file system.
    explicit ConfigXML(std::string fileName, Messages messages = Messages::Logged);
};

} // namespace SoundQ
