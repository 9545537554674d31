// A sound file as the sound library reads it; the build names the kind (PW_FUZZ_SOUND_KIND, with its
// extension PW_FUZZ_SOUND_EXTENSION), so WAV and Ogg are targets of their own. The data is delivered whole,
// then streamed chunk by chunk (with a loop, a clone and a rewind), into buffers that read every byte
// they are given.

#include "sound/sound_data.hpp"

#include "engine/file_system.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_data_ogg.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <memory>
#include <string>

namespace
{

class ReadingBackend final : public SoundQ::SoundBackend
{
public:
    bool IsBuffer(std::uint32_t buffer) override { return buffer == 1; }
    void BufferData(std::uint32_t, int, const void* samples, int size, int frequency) override
    {
        if (size < 0 || (size > 0 && samples == nullptr) || frequency <= 0)
            Fuzz::Fail("a buffer was given a bad size, block or rate");
        const auto* bytes = static_cast<const unsigned char*>(samples);
        unsigned sum = 0;
        for (int i = 0; i < size; ++i)
            sum += bytes[i];
        volatile unsigned keep = sum;
        (void)keep;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReadingBackend backend;
    static const bool ready = []
    {
        SoundQ::SetSoundBackend(&backend);
        CreateFileSystem(1);
        return true;
    }();
    (void)ready;

    const std::string path = Fuzz::WriteScratchFile(std::string("input") + PW_FUZZ_SOUND_EXTENSION, data, size);
    for (const bool streamed : {false, true})
    {
        PW_FUZZ_SOUND_KIND sound(path, streamed);
        (void)sound.HasData();
        (void)sound.FillBuffer(1);
        for (int chunk = 0; chunk < 64 && !sound.endOfData_; ++chunk)
            (void)sound.StreamChunk(1, chunk == 3);
        std::unique_ptr<SoundQ::SoundDataNull> clone(sound.Clone());
        if (clone)
            (void)clone->StreamChunk(1, false);
        sound.Rewind();
        (void)sound.StreamChunk(1, false);
    }
    return 0;
}
