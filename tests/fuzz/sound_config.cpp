// A sound configuration file ("content/sound.xml") as the sound driver reads it at start-up, on the
// silent backend, then the same bytes as a music playlist, a few updates, and the sounds and programs it
// may have declared played by the ids the game uses.

#include "engine/file_system.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_driver.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No device: every call does nothing, every query answers "none".
    static SoundQ::SoundBackend silent;
    static const bool ready = []
    {
        SoundQ::SetSoundBackend(&silent);
        CreateFileSystem(1);
        return true;
    }();
    (void)ready;
    const std::string path = Fuzz::WriteScratchFile("sound.xml", data, size);
    InitSoundDriver(path);
    LoadMusicPlaylist(path);
    for (int step = 0; step < 4; ++step)
    {
        for (const std::int32_t id : {0, 1, 7, 100})
            StopSoundById(PlaySoundById(id, step % 2 == 1));
        UpdateSoundDriver(16.0f);
    }
    DestroySoundDriver();
    return 0;
}
