#pragma once
// What the game calls of the sound library: the one sound manager, made at start-up and destroyed at
// shutdown, its per-cycle update, sound effects by number and the music. One streamed music sound plays
// at a time in group 31, under ids that run through 1024 to 2048 again and again; a new music hands
// the old one to program 204 (which must end and release it) and gets programs 205 and 206. A playlist
// plays its files one after the other without a gap, back to the first after the last.
//
// Program numbers the configuration file gives roles: 202 effects volume and 203 music volume (their
// parameter 0, set with SoundManager::SetProgramParameter), 204 on the music being left, 205 on a
// music that starts, 206 on every one-shot copy and new music (must release a stopped sound).
// Everything runs on the main thread.

#include <cstdint>
#include <string>

namespace SoundQ
{
class SoundManager;
}

// Makes the manager and reads the sound configuration file into it.
void InitSoundDriver(const std::string& configFile);
void DestroySoundDriver();
// Why the configuration file of InitSoundDriver was not taken in whole (its parse error and where, "the file is
// empty"); empty when it was, when it is missing, and without a driver. What stood before a fault is loaded
// all the same: a caller that must have every sound refuses a file with a reason.
[[nodiscard]] const std::string& GetSoundConfigReadError();
// Null before InitSoundDriver and after DestroySoundDriver.
[[nodiscard]] SoundQ::SoundManager* GetSoundManager();
// Once per game cycle, step in milliseconds: the manager's update, then the playlist's next file is
// queued behind the music when nothing is queued yet.
void UpdateSoundDriver(float step);

// loop: the loaded sound itself plays in a loop and its id comes back, to stop it later. Otherwise a
// copy plays once (at most one copy of a sound per update pass) and is released after it stopped.
// -1 when nothing plays.
std::int32_t PlaySoundById(std::int32_t id, bool loop);
void StopSoundById(std::int32_t id);

// Plays one music file in a loop; the file that plays now goes on undisturbed.
void PlayMusicFile(const std::string& file);
// Reads a playlist (every attribute of every element, in document order, is one file name) and starts
// it from its first entry. One entry plays in a loop; none leaves silence.
void LoadMusicPlaylist(const std::string& file);
// The sound id of the music that plays now, -1 when none.
[[nodiscard]] std::int32_t GetCurrentMusicId();

// Reads the sound configuration file into the driver's manager: programs with their parameters and
// attachments, then sounds. False, with an error line in the log, when the file could not be read or
// declares nothing: the game then runs without sounds. readError, when given, receives why the file was not
// taken in whole (empty when it was or is missing).
bool LoadSoundConfig(const std::string& file, std::string* readError = nullptr);
