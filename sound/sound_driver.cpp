#include "sound/sound_driver.hpp"

#include "sound/config_xml.hpp"
#include "sound/sound_log.hpp"
#include "sound/sound_manager.hpp"

#include <set>

namespace
{

using SoundQ::SoundManager;

constexpr std::int32_t kFirstMusicId = 1024;
constexpr std::int32_t kLastMusicId = 2048;
constexpr std::int32_t kMusicGroup = 31;
constexpr std::int32_t kStreamed = 1;
constexpr std::int32_t kPlayItself = 2;
constexpr std::int32_t kPlayOneCopyPerPass = 4;
// Program roles fixed by the configuration file.
constexpr std::int32_t kLeavingMusicProgram = 204;
constexpr std::int32_t kEnteringMusicProgram = 205;
constexpr std::int32_t kReleaseWhenStoppedProgram = 206;

struct DriverState
{
    // Owned; made and destroyed only by InitSoundDriver and DestroySoundDriver, never at process exit,
    // when the audio backend may already be gone.
    SoundManager* manager = nullptr;
    std::int32_t musicIdCounter = kFirstMusicId;
    std::int32_t currentMusicId = -1;
    std::string currentMusicFile; // the file PlayMusicFile started, or the playlist's first entry
    SoundQ::SoundVectorAdapter<std::string> playlist;
    std::int32_t playlistIndex = 0;         // the entry to queue next
    std::string configReadError;            // of the configuration file InitSoundDriver read
    std::set<std::string> damagedPlaylists; // said in the log already
};

DriverState gDriver;

void AdvanceMusicIdCounter()
{
    gDriver.musicIdCounter = gDriver.musicIdCounter >= kLastMusicId ? kFirstMusicId : gDriver.musicIdCounter + 1;
}

// The music that plays now goes to the program that ends it.
void LeaveCurrentMusic()
{
    if (gDriver.currentMusicId >= 0)
        gDriver.manager->AttachProgram(kLeavingMusicProgram, gDriver.currentMusicId, SoundManager::kAttachSound);
    gDriver.currentMusicId = -1;
}

// Loads the file as the next music id and plays it; -1 when it did not load or does not play. The
// counter moves on with every file that loaded. A track whose play is refused (while playing is blocked,
// for one) is unloaded at once: no program would ever release it, and kept tracks would hold the music
// ids until none is left.
std::int32_t StartMusic(const std::string& file, bool loop)
{
    const std::int32_t id = gDriver.musicIdCounter;
    if (!gDriver.manager->LoadSound(file, id, kMusicGroup, kStreamed))
        return -1;
    const std::int32_t playing = gDriver.manager->Play(id, true, loop, kPlayItself);
    AdvanceMusicIdCounter();
    if (playing < 0)
    {
        gDriver.manager->UnloadSound(id);
        return -1;
    }
    gDriver.manager->AttachProgram(kEnteringMusicProgram, playing, SoundManager::kAttachSound);
    gDriver.manager->AttachProgram(kReleaseWhenStoppedProgram, playing, SoundManager::kAttachSound);
    return playing;
}

std::int32_t NextPlaylistIndex(std::int32_t index)
{
    return index + 1 < gDriver.playlist.size() ? index + 1 : 0;
}

// Keeps the playlist going: the next entry that gives data follows the music without a gap. An entry
// that gives none is passed over.
void StepPlaylist()
{
    if (gDriver.playlist.empty() || gDriver.currentMusicId < 0)
        return;
    const SoundQ::SoundInstance* music = gDriver.manager->GetSound(gDriver.currentMusicId);
    if (music != nullptr && music->nextData_ != nullptr)
        return;
    for (std::int64_t tries = 0; tries < gDriver.playlist.size(); ++tries)
    {
        if (gDriver.manager->QueueFollower(gDriver.currentMusicId, gDriver.playlist[gDriver.playlistIndex]))
            break;
        gDriver.playlistIndex = NextPlaylistIndex(gDriver.playlistIndex);
    }
    gDriver.playlistIndex = NextPlaylistIndex(gDriver.playlistIndex);
}

} // namespace

void InitSoundDriver(const std::string& configFile)
{
    SoundQ::SoundLogInfo("Using EngineQ driver...");
    DestroySoundDriver();
    gDriver.manager = new SoundManager();
    LoadSoundConfig(configFile, &gDriver.configReadError);
    gDriver.manager->SetReady();
}

void DestroySoundDriver()
{
    delete gDriver.manager;
    gDriver = DriverState();
}

const std::string& GetSoundConfigReadError()
{
    return gDriver.configReadError;
}

SoundQ::SoundManager* GetSoundManager()
{
    return gDriver.manager;
}

void UpdateSoundDriver(float step)
{
    if (gDriver.manager == nullptr)
        return;
    gDriver.manager->Update(step);
    StepPlaylist();
}

std::int32_t PlaySoundById(std::int32_t id, bool loop)
{
    if (gDriver.manager == nullptr)
        return -1;
    if (loop)
        return gDriver.manager->Play(id, false, true, kPlayItself);
    const std::int32_t copy = gDriver.manager->Play(id, false, false, kPlayOneCopyPerPass);
    if (copy >= 0)
        gDriver.manager->AttachProgram(kReleaseWhenStoppedProgram, copy, SoundManager::kAttachSound);
    return copy;
}

void StopSoundById(std::int32_t id)
{
    if (gDriver.manager != nullptr)
        gDriver.manager->Stop(id);
}

void PlayMusicFile(const std::string& file)
{
    if (gDriver.manager == nullptr || file.empty() || file == gDriver.currentMusicFile)
        return;
    LeaveCurrentMusic();
    gDriver.playlist.clear();
    gDriver.currentMusicId = StartMusic(file, true);
    gDriver.currentMusicFile = gDriver.currentMusicId >= 0 ? file : std::string();
}

void LoadMusicPlaylist(const std::string& file)
{
    if (gDriver.manager == nullptr)
        return;
    LeaveCurrentMusic();
    gDriver.currentMusicFile.clear();
    gDriver.playlist.clear();
    {
        // The reader's own line would say the fault again each time a level loads the list: the one line below
        // says it with what becomes of the list.
        SoundQ::ConfigXML config(file, SoundQ::ConfigXML::Messages::Unsaid);
        // A playlist read only up to a fault is no playlist: its first tracks would loop as if they were all
        // of it. Said once a file, as the levels that share it load it again and again.
        if (!config.GetReadError().empty())
        {
            if (gDriver.damagedPlaylists.insert(file).second)
                SoundQ::SoundLogError("Music playlist " + file + " can't be read (" + config.GetReadError() +
                                      "): it is taken as absent");
            return;
        }
        config.RewindNodes();
        while (config.NextNode())
        {
            while (config.NextAttribute())
                gDriver.playlist.push_back(config.GetAttributeString());
        }
    }
    gDriver.playlistIndex = 0;
    if (gDriver.playlist.empty())
        return;
    if (gDriver.playlist.size() == 1)
    {
        // Plays it in a loop, as a single file.
        const std::string only = gDriver.playlist[0];
        PlayMusicFile(only);
        return;
    }
    gDriver.currentMusicId = StartMusic(gDriver.playlist[0], false);
    if (gDriver.currentMusicId >= 0)
        gDriver.currentMusicFile = gDriver.playlist[0];
    else
        gDriver.playlist.clear(); // the first entry failed: no music, and the playlist never advances
    gDriver.playlistIndex = 1;
}

std::int32_t GetCurrentMusicId()
{
    return gDriver.currentMusicId;
}
