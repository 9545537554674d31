// The sound configuration file: a walk over its elements in document order. An element named "program"
// opens the program section, one named "sound" the sound section. Values are found by position: element
// and attribute names mean nothing but the two section names and the first letter (i, f, b) of a
// program's parameter attributes. Each value is read by the key "<element path>/<attribute name>", so
// the first element of a path is the one read: element paths must be unique in the file.

#include "sound/config_xml.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_log.hpp"
#include "sound/sound_manager.hpp"

namespace
{

using SoundQ::ConfigXML;
using SoundQ::SoundManager;

// The key of the attribute under the attribute walk.
std::string Key(ConfigXML& config)
{
    return std::string(config.GetNodePath()) + "/" + config.GetAttributeName();
}

// The element under the walk declares one program; the three elements after it are its attachment
// lists (all groups, groups, sounds), whatever their names. False when the walk ended inside them.
// declared counts the programs met with their class and id.
bool ReadProgram(ConfigXML& config, SoundManager& manager, int& declared)
{
    const std::string name = config.GetNodeName();
    if (!config.NextAttribute())
        return true;
    const std::string className = config.GetStringDef(Key(config), "");
    if (!config.NextAttribute())
        return true;
    const std::int32_t id = config.GetInt(Key(config));
    manager.CreateProgram(id, className);
    ++declared;
    // An id taken by an earlier program: its parameters and attachments go to that program.
    for (std::int32_t k = 0; config.NextAttribute(); ++k)
    {
        SoundQ::SoundProgramNull* program = manager.GetProgram(id);
        if (program == nullptr)
            continue;
        const std::string key = Key(config);
        switch (config.GetAttributeName()[0])
        {
        case 'i':
            program->SetParameterByIndex(k, config.GetInt(key));
            break;
        case 'f':
            program->SetParameterReal(k, config.GetFloat(key));
            break;
        case 'b':
            program->SetParameterBool(k, config.GetBool(key));
            break;
        default:
            break; // counts as a position all the same
        }
    }
    SoundQ::SoundLogInfo("Loaded sound program named \"" + name + "\" of class: " + className);

    if (!config.NextNode())
        return false;
    if (config.NextAttribute() && config.GetBool(Key(config)))
        manager.AttachProgram(id, 0, SoundManager::kAttachAll);
    if (!config.NextNode())
        return false;
    while (config.NextAttribute())
        manager.AttachProgram(id, config.GetInt(Key(config)), SoundManager::kAttachGroup);
    if (!config.NextNode())
        return false;
    while (config.NextAttribute())
        manager.AttachProgram(id, config.GetInt(Key(config)), SoundManager::kAttachSound);
    return true;
}

// The element under the walk declares one sound: file, id, group and type; fewer attributes skip it
// (false).
bool ReadSound(ConfigXML& config, SoundManager& manager)
{
    std::string keys[4];
    for (std::string& key : keys)
    {
        if (!config.NextAttribute())
            return false;
        key = Key(config);
    }
    const std::string file = config.GetStringDef(keys[0], "");
    manager.LoadSound(file, config.GetInt(keys[1]), config.GetInt(keys[2]), config.GetInt(keys[3]));
    SoundQ::SoundLogInfo("Loaded sound named \"" + std::string(config.GetNodeName()) + "\" from file: " + file);
    return true;
}

} // namespace

bool LoadSoundConfig(const std::string& file, std::string* readError)
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    bool loaded = false;
    int declarations = 0;
    {
        ConfigXML config(file);
        SoundQ::SoundLogInfo("Loading sound config: " + file);
        loaded = config.IsLoaded();
        if (readError != nullptr)
            *readError = config.GetReadError();
        bool programs = false;
        bool sounds = false;
        config.RewindNodes();
        bool more = config.NextNode();
        while (more)
        {
            const std::string name = config.GetNodeName();
            if (name == "program")
            {
                programs = true;
                sounds = false;
            }
            else if (name == "sound")
            {
                sounds = true;
                programs = false;
            }
            else if (programs && !ReadProgram(config, *manager, declarations))
                break;
            else if (sounds && ReadSound(config, *manager))
                ++declarations;
            more = config.NextNode();
        }
        // Attachments to sounds declared after their program, and to groups, reach those sounds now.
        manager->ReapplyAttachments();
    }
    // The game runs on without sounds either way, but a player hearing nothing should find why in the log.
    if (!loaded)
        SoundQ::SoundLogError("Sound config " + file + " can't be read: it is missing, unreadable or not an XML " +
                              "file starting with its declaration; the game has no sounds");
    else if (declarations == 0)
        SoundQ::SoundLogError("Sound config " + file + " declares no programs and no sounds (damaged?); " +
                              "the game has no sounds");
    SoundQ::SoundLogInfo("\n");
    SoundQ::SoundLogInfo("\n");
    return loaded && declarations > 0;
}
