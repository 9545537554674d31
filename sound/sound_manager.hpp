#pragma once
// The one object of the sound library: the audio device, a fixed pool of sources, the table of up to
// 8192 loaded sounds in 32 groups, and the cache of sound data shared by sounds loaded from one file.
// Sounds are loaded once under a chosen number and played by number, themselves or as copies made on the
// fly. Everything runs on the main thread. Without an audio device the manager stays silent: loads
// and program creation fail and plays answer -1, with one warning at start.

#include "engine/id_manager.hpp"
#include "sound/sound_program.hpp"
#include "sound/sound_vector_adapter.hpp"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace SoundQ
{

class SoundDataNull;

// One loaded sound: loaded from a file, or a copy of such a sound made by Play. Owned by the manager.
struct SoundInstance
{
    std::int32_t type_ = 0; // 0 plain: one buffer holds everything; 1 streamed: 32 buffers fed in chunks
    std::int32_t id_ = -1;
    std::int32_t group_ = 0;
    SoundVectorAdapter<std::uint32_t> buffers_;
    SoundDataNull* data_ = nullptr;     // holds one reference
    SoundDataNull* nextData_ = nullptr; // streamed data to follow data_ without a gap; holds one reference
    bool startRequested_ = false;
    bool waitForSource_ = false; // keep the start request while no source is free
    bool playing_ = false;
    bool stopped_ = false;
    bool streamStarted_ = false;
    std::int32_t queuedBuffers_ = 0; // buffers queued so far by the first fill of a stream
    std::uint32_t source_ = 0xffffffffu;
    std::int32_t sourceIndex_ = -1;
    bool loop_ = false;
    bool copiedThisStep_ = false;
    std::list<SoundProgramNull*> programs_; // not owned: the manager's program table owns them
    SoundVectorAdapter<Parameter> states_;  // the state records of every program, by its stateOffset_
    float gain_ = 1.0f;
    float pitch_ = 1.0f;
    bool releaseRequested_ = false;
    bool stopRequested_ = false;
    float position_[3] = {0.0f, 0.0f, 0.0f};
    float velocity_[3] = {0.0f, 0.0f, 0.0f};
};

class SoundManager
{
public:
    static constexpr std::int32_t kMaxSounds = 8192;
    static constexpr std::int32_t kGroupCount = 32;
    static constexpr int kMaxSources = 255;
    static constexpr int kStreamBuffers = 32;
    static constexpr int kFirstFillChunksPerPass = 4;

    SoundManager();
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // type 0 plain, 1 streamed; the id must be free and the group below 32.
    bool LoadSound(const std::string& file, std::int32_t id, std::int32_t group, std::int32_t type);
    // mode 3 plays a copy, mode 4 a copy at most once per update pass, others the sound itself. The id of
    // the sound that will play, or -1.
    [[nodiscard]] std::int32_t Play(std::int32_t id, bool waitForSource, bool loop, std::int32_t mode);
    [[nodiscard]] bool IsPlaying(std::int32_t id) const;
    void Stop(std::int32_t id);
    void SetPaused(bool paused);
    // Counts: every true needs its false before Play works again.
    void BlockPlay(bool block);
    // Stops the sound and frees its id, buffers and data; nothing for an id that holds no sound.
    void UnloadSound(std::int32_t id) { ReleaseSound(id); }
    void ReloadAll();
    // Once per game cycle; step in milliseconds.
    void Update(float step);

    // Programs, numbered like sounds and made by class name (see CreateSoundProgram). Each reserves its
    // state records in every sound. false with an error line for an id out of range or taken, or a class
    // name the factory does not know (the id stays free).
    bool CreateProgram(std::int32_t id, const std::string& className);
    // Attachment kinds: the target is a sound id, a group number, or ignored.
    static constexpr std::int32_t kAttachSound = 5;
    static constexpr std::int32_t kAttachGroup = 6;
    static constexpr std::int32_t kAttachAll = 7;
    // Records the attachment once and attaches the program to every sound it names now; sounds loaded
    // later get it from the record once the manager is ready. A sound that has the program keeps it and
    // its state; a sound that gets it starts from empty state records.
    void AttachProgram(std::int32_t programId, std::int32_t target, std::int32_t kind);
    // Erases the record and takes the program off every sound it names, also where another record put it.
    void DetachProgram(std::int32_t programId, std::int32_t target, std::int32_t kind);
    // Parameter number index of the program, held inside its limits. The effects and music volumes are
    // parameter 0 of the programs the configuration file gives those roles.
    void SetProgramParameter(std::int32_t programId, std::int32_t index, float value);
    // Applies every record again, in the order they were first made.
    void ReapplyAttachments();
    // Set once the configuration file has been read: from then on every sound loaded gets the recorded
    // attachments at once.
    void SetReady() { ready_ = true; }
    [[nodiscard]] bool IsReady() const { return ready_; }

    struct Attachment
    {
        std::int32_t programId = -1;
        std::int32_t target = 0;
        std::int32_t kind = 0;
        bool operator==(const Attachment&) const = default;
    };
    [[nodiscard]] const SoundVectorAdapter<Attachment>& GetAttachments() const { return attachments_; }
    [[nodiscard]] SoundProgramNull* GetProgram(std::int32_t id) const;
    [[nodiscard]] std::int32_t GetStateRecordCount() const { return stateRecordCount_; }

    // Streamed data of the file to follow the data of the streamed sound id without a gap, in place of
    // any follower queued before; false when id holds no streamed sound or the file gives no data.
    bool QueueFollower(std::int32_t id, const std::string& file);

    [[nodiscard]] bool HasDevice() const { return deviceOpen_; }
    [[nodiscard]] int SourceCount() const { return static_cast<int>(sources_.size()); }
    [[nodiscard]] const SoundInstance* GetSound(std::int32_t id) const;
    [[nodiscard]] float GetTime() const { return time_; }

private:
    [[nodiscard]] SoundDataNull* CreateSoundData(const std::string& file, bool streamed);
    void ReleaseSoundData(SoundDataNull* data);
    bool AcquireSource(std::uint32_t& source, std::int32_t& index);
    [[nodiscard]] std::int32_t CreateCopy(std::int32_t id);
    void ReleaseSound(std::int32_t id);
    void ReleaseAllSounds();
    void ReleaseProgram(std::int32_t id);
    void ReleaseAllPrograms();
    void AttachToSound(SoundProgramNull* program, SoundInstance& sound);
    template <typename Match> void EraseAttachments(Match match)
    {
        for (std::int64_t i = attachments_.size() - 1; i >= 0; --i)
        {
            if (match(attachments_[i]))
                attachments_.erase(i);
        }
    }
    // The sounds an attachment names: one sound, one group's, or every group's.
    [[nodiscard]] std::vector<SoundInstance*> Targets(std::int32_t target, std::int32_t kind) const;
    void AddInstance(SoundInstance* sound);
    void ComputeValues(SoundInstance& sound);
    void PushValues(const SoundInstance& sound);
    // Gives a sound that asked to start a free source; true when it got one now.
    bool TakeSource(SoundInstance& sound);
    void UpdatePlain(SoundInstance& sound);
    void UpdateStreamed(SoundInstance& sound);
    [[nodiscard]] SoundInstance* Find(std::int32_t id) const;

    float time_ = 0.0f;
    float lastStep_ = 0.0f; // handed to the programs beside the clock
    bool paused_ = false;
    EngineQ::IDManager soundIds_{&SoundLogError};
    EngineQ::IDManager programIds_{&SoundLogError};
    bool deviceOpen_ = false;
    SoundVectorAdapter<std::uint32_t> sources_;
    SoundVectorAdapter<std::int32_t> sourceBusy_;
    std::list<SoundDataNull*> dataCache_;
    std::list<SoundInstance*> sounds_;
    SoundVectorAdapter<SoundInstance*> soundTable_;
    std::int32_t sourceCursor_ = 0;
    SoundVectorAdapter<std::list<SoundInstance*>*> groups_;
    std::list<SoundProgramNull*> programList_;
    SoundVectorAdapter<SoundProgramNull*> programTable_;
    std::int32_t stateRecordCount_ = 0;
    SoundVectorAdapter<Attachment> attachments_;
    bool ready_ = false;
    std::int32_t playBlock_ = 0;
};

} // namespace SoundQ
