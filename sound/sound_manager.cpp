/*
 * Owns the audio device, a pool of backend sources, the loaded sounds and the programs that shape
 * them. LoadSound and CreateCopy put a SoundInstance into the id table, the play order and its
 * group. Play only marks a start request; Update later gives the sound a source, lets its attached
 * programs compute gain, pitch and place, and feeds plain or streamed data to the backend. Plain
 * data is shared through a reference-counted cache, while streamed data is cloned for each copy.
 * Attachment records let group and all-sound programs reach sounds loaded later, once the manager
 * is ready.
 */
#include "sound/sound_manager.hpp"

#include "sound/sound_backend.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_data_ogg.hpp"

#include <algorithm>

namespace SoundQ
{

namespace
{
// Stands for no source, both in a sound's source_ and in what AcquireSource gives back when it
// fails.
constexpr std::uint32_t kNoSource = 0xffffffffu;
}

SoundManager::SoundManager()
{
    SoundBackend& al = GetSoundBackend();
    SoundLogInfo("Initializing sound...");
    std::vector<std::string> names;
    // Stays null unless a device named "Generic Software" is listed, so OpenDevice gets that name
    // or null.
    const char* wanted = nullptr;
    if (al.EnumerateDevices(names))
    {
        std::string line = "Detected devices: ";
        for (const std::string& name : names)
        {
            line += name + "; ";
            if (name == "Generic Software")
                wanted = "Generic Software";
        }
        SoundLogInfo(line);
    }
    // Without a device the manager stays empty: no sources, no tables and no groups, and every
    // lookup through Find or GetProgram returns null because deviceOpen_ stays false.
    if (!al.OpenDevice(wanted))
    {
        SoundLogWarning("no audio device, sound disabled");
        return;
    }
    deviceOpen_ = true;
    SoundLogInfo("Using device....: " + al.DeviceName());
    SoundLogInfo("Using renderer..: " + al.GetDeviceText(DeviceText::Renderer) + " OpenAL " +
                 al.GetDeviceText(DeviceText::Version) + " " + al.GetDeviceText(DeviceText::Vendor));
    SoundLogInfo("AL extensions...: " + al.GetDeviceText(DeviceText::Extensions));
    SoundLogInfo("ALC extensions..: " + al.GetDeviceText(DeviceText::DeviceExtensions));

    // Makes up to kMaxSources sources and stops at the first one the backend refuses, so sources_
    // may hold fewer; sourceBusy_ runs parallel to it, index for index.
    for (int i = 0; i < kMaxSources; ++i)
    {
        std::uint32_t source = 0;
        if (!al.GenSource(source))
            break;
        sources_.push_back(source);
        sourceBusy_.push_back(0);
    }
    SoundLogInfo("Created " + std::to_string(sources_.size()) + " sources...");

    // Both tables are indexed by id from 0 to kMaxSounds - 1, so sounds and programs have id
    // ranges of the same size.
    soundTable_.resize(kMaxSounds, nullptr);
    programTable_.resize(kMaxSounds, nullptr);
    for (int g = 0; g < kGroupCount; ++g)
        groups_.push_back(new std::list<SoundInstance*>());
    al.ResetListener();
    SoundLogInfo("\n");
    SoundLogInfo("\n");
}

SoundManager::~SoundManager()
{
    // Programs go first, which takes them off every sound; then each sound is stopped and loses
    // its buffers and data references.
    ReleaseAllPrograms();
    ReleaseAllSounds();
    for (std::list<SoundInstance*>* group : groups_)
        delete group;
    groups_.clear();
    // Each pass drops one reference from the front entry; an entry that is still referenced stays
    // at the front and is hit again until its count reaches zero and it leaves the list.
    while (!dataCache_.empty())
    {
        SoundDataNull* data = dataCache_.front();
        ReleaseSoundData(data);
    }
    SoundBackend& al = GetSoundBackend();
    for (const std::uint32_t source : sources_)
        al.DeleteSource(source);
    sources_.clear();
    if (deviceOpen_)
        al.CloseDevice();
}

SoundInstance* SoundManager::Find(std::int32_t id) const
{
    // The device check makes every id-based call a no-op when no device opened.
    if (!deviceOpen_ || id < 0 || id >= kMaxSounds)
        return nullptr;
    return soundTable_[id];
}

const SoundInstance* SoundManager::GetSound(std::int32_t id) const
{
    return Find(id);
}

SoundDataNull* SoundManager::CreateSoundData(const std::string& file, bool streamed)
{
    // Plain data for a file already loaded gains a reference instead of a second decode; a
    // streamed request never reuses a cache entry.
    if (!streamed)
    {
        for (SoundDataNull* data : dataCache_)
        {
            if (!data->streamed_ && data->fileName_ == file)
            {
                ++data->refCount_;
                return data;
            }
        }
    }
    // The name needs a dot four characters from its end and at least one character before it:
    // "a.ogg" has size 5 and its dot at index 1. The extension match is case-sensitive.
    if (file.size() < 5 || file[file.size() - 4] != '.')
        return nullptr;
    const std::string extension = file.substr(file.size() - 3);
    SoundDataNull* data = nullptr;
    if (extension == "ogg")
        data = new SoundDataOgg(file, streamed);
    else if (extension == "wav")
        data = new SoundDataWav(file, streamed);
    else
        return nullptr;
    // The data enters the cache before the check, so that ReleaseSoundData, which removes it from
    // the list, can dispose of a file that gave no data.
    dataCache_.push_back(data);
    if (data->HasData())
        return data;
    ReleaseSoundData(data);
    return nullptr;
}

// Deletes the data only when its last reference goes. Null is ignored, so callers can release an
// absent nextData_ without checking first.
void SoundManager::ReleaseSoundData(SoundDataNull* data)
{
    if (data == nullptr)
        return;
    --data->refCount_;
    if (data->refCount_ <= 0)
    {
        dataCache_.remove(data);
        delete data;
    }
}

bool SoundManager::LoadSound(const std::string& file, std::int32_t id, std::int32_t group, std::int32_t type)
{
    if (!deviceOpen_)
        return false;
    const std::string what = "Trying LoadSound " + file;
    // The unsigned cast makes a negative id fail the same bound as one that is too large.
    if (static_cast<std::uint32_t>(id) >= static_cast<std::uint32_t>(kMaxSounds))
    {
        SoundLogError(what + " with invalid id");
        return false;
    }
    // Type 0 is plain and type 1 is streamed; CreateSoundData receives the streamed flag from
    // this.
    if (type != 0 && type != 1)
    {
        SoundLogError(what + " with invalid type");
        return false;
    }
    if (soundTable_[id] != nullptr)
    {
        SoundLogError(what + " with id already used by another sound");
        return false;
    }
    if (group < 0 || group >= groups_.size())
    {
        SoundLogError(what + " with invalid group number");
        return false;
    }
    // Claims this exact id in the allocator; the claim is given back when no data loads.
    if (!soundIds_.BusyID(id))
    {
        SoundLogError("Can't retreive ID in LoadSound " + file);
        return false;
    }
    SoundDataNull* data = CreateSoundData(file, type == 1);
    if (data == nullptr)
    {
        soundIds_.ReleaseID(id);
        return false;
    }
    auto* sound = new SoundInstance();
    // Sized to the state records of every program created so far; CreateProgram grows the existing
    // sounds when it adds more.
    sound->states_.resize(static_cast<std::size_t>(stateRecordCount_));
    sound->type_ = type;
    sound->id_ = id;
    sound->group_ = group;
    sound->data_ = data;
    AddInstance(sound);
    // Once the manager is ready, group and all-sound attachments recorded earlier reach the new
    // sound at once.
    if (ready_)
        ReapplyAttachments();
    return true;
}

// Buffers as a fresh sound needs them, then into the table, the play order and the group.
void SoundManager::AddInstance(SoundInstance* sound)
{
    // A plain sound takes one buffer, filled here once with its whole data; a streamed sound takes
    // kStreamBuffers buffers, which UpdateStreamed fills chunk by chunk.
    SoundBackend& al = GetSoundBackend();
    for (const std::uint32_t buffer : al.GenBuffers(sound->type_ == 0 ? 1 : kStreamBuffers))
        sound->buffers_.push_back(buffer);
    if (sound->type_ == 0)
    {
        // Rewinds first so the fill starts at the beginning of the data, whatever position the
        // shared data was left at.
        sound->data_->Rewind();
        sound->data_->FillBuffer(sound->buffers_[0]);
    }
    sounds_.push_back(sound);
    soundTable_[sound->id_] = sound;
    groups_[sound->group_]->push_back(sound);
}

// Searches round-robin from sourceCursor_ for a source that is neither marked busy nor playing,
// and moves the cursor past the one it picks. With 4 sources and the cursor at 3, k runs 3, 0, 1,
// 2.
bool SoundManager::AcquireSource(std::uint32_t& source, std::int32_t& index)
{
    SoundBackend& al = GetSoundBackend();
    const std::int32_t count = static_cast<std::int32_t>(sources_.size());
    if (sourceCursor_ < 0 || sourceCursor_ >= count)
        sourceCursor_ = 0;
    for (std::int32_t n = 0; n < count; ++n)
    {
        const std::int32_t k = (sourceCursor_ + n) % count;
        if (sourceBusy_[k] != 0 || al.GetSourceState(sources_[k]) == SourceState::Playing)
            continue;
        sourceCursor_ = k + 1;
        // A fresh source: nothing a former sound set on it survives.
        al.DeleteSource(sources_[k]);
        std::uint32_t fresh = 0;
        if (!al.GenSource(fresh))
            break;
        sources_[k] = fresh;
        source = fresh;
        index = k;
        return true;
    }
    // On failure the cursor goes back to 0 and the outputs get the no-source marker and index -1.
    source = kNoSource;
    index = -1;
    sourceCursor_ = 0;
    return false;
}

std::int32_t SoundManager::Play(std::int32_t id, bool waitForSource, bool loop, std::int32_t mode)
{
    if (playBlock_ > 0)
        return -1;
    SoundInstance* sound = Find(id);
    // A sound that is already playing or waiting to start refuses, also as the parent of a copy.
    if (sound == nullptr || sound->playing_ || sound->startRequested_ || sound->data_ == nullptr)
        return -1;
    // Modes 3 and 4 play a fresh copy instead of the sound and return the copy's id. Mode 4 allows
    // one copy per sound per Update pass through copiedThisStep_, which Update clears. Any other
    // mode starts the sound itself.
    if (mode == 3 || mode == 4)
    {
        if (mode == 4)
        {
            if (sound->copiedThisStep_)
                return -1;
        }
        const std::int32_t copy = CreateCopy(id);
        if (copy < 0)
            return -1;
        if (mode == 4)
            sound->copiedThisStep_ = true;
        sound = soundTable_[copy];
    }
    // This only queues the start; Update takes a source and begins output, so a playing_ check
    // stays false until then.
    sound->startRequested_ = true;
    sound->waitForSource_ = waitForSource;
    sound->loop_ = loop;
    sound->playing_ = false;
    sound->streamStarted_ = false;
    sound->queuedBuffers_ = 0;
    sound->data_->Rewind();
    return sound->id_;
}

// Plain copies share the parent's data and follower by reference count; streamed copies get clones
// so that each keeps its own read position. The copy inherits the parent's programs and state
// records.
std::int32_t SoundManager::CreateCopy(std::int32_t id)
{
    SoundInstance* parent = Find(id);
    if (parent == nullptr)
        return -1;
    const std::int32_t copyId = soundIds_.RequestID();
    if (copyId < 0)
        return -1;
    SoundDataNull* data = nullptr;
    SoundDataNull* next = nullptr;
    if (parent->data_ != nullptr && parent->type_ == 0)
    {
        data = parent->data_;
        ++data->refCount_;
        next = parent->nextData_;
        if (next != nullptr)
            ++next->refCount_;
    }
    else if (parent->data_ != nullptr && parent->type_ == 1)
    {
        data = parent->data_->Clone();
        next = parent->nextData_ != nullptr ? parent->nextData_->Clone() : nullptr;
    }
    // Reached when the parent has no data or a clone failed. A follower clone that was already
    // made is deleted and the id is given back.
    if (data == nullptr)
    {
        delete next;
        soundIds_.ReleaseID(copyId);
        return -1;
    }
    auto* sound = new SoundInstance();
    sound->type_ = parent->type_;
    sound->id_ = copyId;
    sound->group_ = parent->group_;
    sound->data_ = data;
    sound->nextData_ = next;
    sound->programs_ = parent->programs_;
    sound->states_ = parent->states_;
    AddInstance(sound);
    return copyId;
}

bool SoundManager::IsPlaying(std::int32_t id) const
{
    const SoundInstance* sound = Find(id);
    // A requested start that has not yet got a source counts as playing.
    return sound != nullptr && (sound->playing_ || sound->startRequested_);
}

void SoundManager::Stop(std::int32_t id)
{
    // Returns the sound to idle and frees its source slot for AcquireSource, but keeps the
    // instance loaded. The data is rewound for the next Play, and stopped_ is set but not cleared
    // here.
    SoundInstance* sound = Find(id);
    if (sound == nullptr)
        return;
    SoundBackend& al = GetSoundBackend();
    if (sound->source_ != kNoSource && al.IsSource(sound->source_))
    {
        al.SetLooping(sound->source_, false);
        al.Stop(sound->source_);
        // Detaching the buffer also empties the queue; a buffer left attached could never be deleted.
        al.SetBuffer(sound->source_, 0);
    }
    if (sound->sourceIndex_ >= 0 && sound->sourceIndex_ < sourceBusy_.size())
        sourceBusy_[sound->sourceIndex_] = 0;
    sound->loop_ = false;
    sound->source_ = kNoSource;
    sound->sourceIndex_ = -1;
    sound->startRequested_ = false;
    sound->waitForSource_ = false;
    sound->playing_ = false;
    sound->streamStarted_ = false;
    sound->queuedBuffers_ = 0;
    sound->stopped_ = true;
    if (sound->data_ != nullptr)
        sound->data_->Rewind();
}

void SoundManager::ReleaseSound(std::int32_t id)
{
    SoundInstance* sound = Find(id);
    if (sound == nullptr)
        return;
    // Stopping first detaches the buffer from the source, so the buffers can be deleted below.
    Stop(id);
    // The sound's own records go with it; group and all-group records stay for later sounds.
    EraseAttachments([id](const Attachment& a) { return a.kind == kAttachSound && a.target == id; });
    sounds_.remove(sound);
    groups_[sound->group_]->remove(sound);
    // A failed buffer deletion is logged and the release carries on.
    const std::vector<std::uint32_t> buffers(sound->buffers_.begin(), sound->buffers_.end());
    if (!GetSoundBackend().DeleteBuffers(buffers))
        SoundLogError("Can't delete the buffers of sound " + std::to_string(id));
    ReleaseSoundData(sound->data_);
    ReleaseSoundData(sound->nextData_);
    delete sound;
    // The table slot and the id are freed last, so the id can be loaded again.
    soundTable_[id] = nullptr;
    soundIds_.ReleaseID(id);
}

void SoundManager::ReleaseAllSounds()
{
    // Each release removes the front entry, so the loop ends when the list is empty.
    while (!sounds_.empty())
        ReleaseSound(sounds_.front()->id_);
}

void SoundManager::SetPaused(bool paused)
{
    // A repeated call changes nothing. Only playing sources are paused and only paused ones
    // resume. While paused, Update returns at once, so streams neither advance nor refill.
    if (paused_ == paused)
        return;
    paused_ = paused;
    SoundBackend& al = GetSoundBackend();
    for (const std::uint32_t source : sources_)
    {
        const SourceState state = al.GetSourceState(source);
        if (paused && state == SourceState::Playing)
            al.Pause(source);
        else if (!paused && state == SourceState::Paused)
            al.Play(source);
    }
}

void SoundManager::BlockPlay(bool block)
{
    // A counter: nested blocks need matching unblocks, and Play refuses while it is above zero.
    playBlock_ += block ? 1 : -1;
}

void SoundManager::ReloadAll()
{
    // Reloads every cached data, then restarts each sound that was playing, from its start with
    // its own loop flag, as itself and waiting for a source.
    for (SoundDataNull* data : dataCache_)
        data->Reload();
    const std::list<SoundInstance*> all = sounds_;
    for (SoundInstance* sound : all)
    {
        if (!sound->playing_)
            continue;
        const bool loop = sound->loop_;
        // While play is blocked the restart is refused and the sound stays stopped.
        Stop(sound->id_);
        (void)Play(sound->id_, true, loop, 2);
    }
}

void SoundManager::ComputeValues(SoundInstance& sound)
{
    // Each pass starts from unit gain and pitch, at the origin with no velocity; then every
    // attached program, in attachment order, changes the sound with the running time and the last
    // step.
    sound.gain_ = 1.0f;
    sound.pitch_ = 1.0f;
    std::fill(std::begin(sound.position_), std::end(sound.position_), 0.0f);
    std::fill(std::begin(sound.velocity_), std::end(sound.velocity_), 0.0f);
    for (SoundProgramNull* program : sound.programs_)
    {
        if (program != nullptr)
            program->Update(&sound, time_, lastStep_);
    }
}

SoundProgramNull* SoundManager::GetProgram(std::int32_t id) const
{
    if (!deviceOpen_ || id < 0 || id >= kMaxSounds)
        return nullptr;
    return programTable_[id];
}

// Each program reserves stateCount_ consecutive records in every sound's states_, starting at its
// stateOffset_. Offsets only grow, so records of released programs are never reused: a program
// with 2 records, created when 3 exist, gets offset 3 and the total becomes 5.
bool SoundManager::CreateProgram(std::int32_t id, const std::string& className)
{
    if (!deviceOpen_)
        return false;
    if (static_cast<std::uint32_t>(id) >= static_cast<std::uint32_t>(kMaxSounds))
    {
        SoundLogError("Trying CreateProgram " + className + " with invalid id");
        return false;
    }
    if (programTable_[id] != nullptr)
    {
        SoundLogError("Trying CreateProgram " + className + " with id already used by another sound");
        return false;
    }
    if (!programIds_.BusyID(id))
    {
        SoundLogError("Can't retreive ID in CreateProgram " + className);
        return false;
    }
    SoundProgramNull* program = CreateSoundProgram(className.c_str());
    if (program == nullptr)
    {
        programIds_.ReleaseID(id);
        return false;
    }
    programList_.push_back(program);
    programTable_[id] = program;
    program->manager_ = this;
    program->programId_ = id;
    program->stateOffset_ = stateRecordCount_;
    stateRecordCount_ += program->stateCount_;
    for (SoundInstance* sound : sounds_)
    {
        sound->states_.resize(static_cast<std::size_t>(stateRecordCount_));
        for (std::int32_t i = 0; i < program->stateCount_; ++i)
            sound->states_[program->stateOffset_ + i] = Parameter();
    }
    program->Update(nullptr, 1.0f, 1.0f);
    return true;
}

// Resolves a target to sounds: one id, every sound in one group, or every sound in every group. An
// unknown kind or a bad target gives none.
std::vector<SoundInstance*> SoundManager::Targets(std::int32_t target, std::int32_t kind) const
{
    std::vector<SoundInstance*> out;
    if (kind == kAttachSound)
    {
        if (SoundInstance* sound = Find(target))
            out.push_back(sound);
    }
    else if (kind == kAttachGroup)
    {
        if (target >= 0 && target < groups_.size())
            out.assign(groups_[target]->begin(), groups_[target]->end());
    }
    else if (kind == kAttachAll)
    {
        for (const std::list<SoundInstance*>* group : groups_)
            out.insert(out.end(), group->begin(), group->end());
    }
    return out;
}

void SoundManager::AttachToSound(SoundProgramNull* program, SoundInstance& sound)
{
    // A second attachment to the same sound is ignored, so replaying records leaves that sound's
    // state alone.
    if (std::find(sound.programs_.begin(), sound.programs_.end(), program) != sound.programs_.end())
        return;
    sound.programs_.push_back(program);
    // Each sound starts the program from fresh state.
    for (std::int32_t i = 0; i < program->stateCount_; ++i)
        sound.states_[program->stateOffset_ + i] = Parameter();
}

void SoundManager::AttachProgram(std::int32_t programId, std::int32_t target, std::int32_t kind)
{
    SoundProgramNull* program = GetProgram(programId);
    if (program == nullptr)
        return;
    // The record is kept once, even when it is requested again, and is stored even when no sound
    // matches yet; ReapplyAttachments later extends it to new sounds.
    const Attachment record{programId, target, kind};
    if (std::find(attachments_.begin(), attachments_.end(), record) == attachments_.end())
        attachments_.push_back(record);
    for (SoundInstance* sound : Targets(target, kind))
        AttachToSound(program, *sound);
}

void SoundManager::DetachProgram(std::int32_t programId, std::int32_t target, std::int32_t kind)
{
    SoundProgramNull* program = GetProgram(programId);
    const Attachment record{programId, target, kind};
    // Only an exact record of program, target and kind detaches. Removing a group record also
    // takes the program off a member that has its own sound record, though that record stays.
    if (program == nullptr || std::find(attachments_.begin(), attachments_.end(), record) == attachments_.end())
        return;
    EraseAttachments([&record](const Attachment& a) { return a == record; });
    // The state records keep their values: a later attachment resets them.
    for (SoundInstance* sound : Targets(target, kind))
        sound->programs_.remove(program);
}

void SoundManager::SetProgramParameter(std::int32_t programId, std::int32_t index, float value)
{
    // An unknown program id is ignored.
    if (SoundProgramNull* program = GetProgram(programId))
        program->SetParameterReal(index, value);
}

void SoundManager::ReapplyAttachments()
{
    // A copy: attaching never adds records here, but the list must not move under the walk.
    const std::vector<Attachment> records(attachments_.begin(), attachments_.end());
    // Each record reaches only sounds it does not already reach, since AttachToSound ignores
    // repeats and AttachProgram does not duplicate records.
    for (const Attachment& record : records)
        AttachProgram(record.programId, record.target, record.kind);
}

void SoundManager::ReleaseProgram(std::int32_t id)
{
    SoundProgramNull* program = GetProgram(id);
    if (program == nullptr)
        return;
    // The program leaves every sound and every record before deletion, so no sound keeps a pointer
    // to it; its state records stay allocated in every sound.
    for (SoundInstance* sound : sounds_)
        sound->programs_.remove(program);
    EraseAttachments([id](const Attachment& a) { return a.programId == id; });
    programList_.remove(program);
    delete program;
    programTable_[id] = nullptr;
    programIds_.ReleaseID(id);
}

void SoundManager::ReleaseAllPrograms()
{
    // Every listed program is in the table under its id: CreateProgram is the only way in.
    while (!programList_.empty())
        ReleaseProgram(programList_.front()->programId_);
}

bool SoundManager::QueueFollower(std::int32_t id, const std::string& file)
{
    // Only a streamed sound takes a follower. An earlier follower is released first, and a file
    // that gives no data leaves none and returns false.
    SoundInstance* sound = Find(id);
    if (sound == nullptr || sound->type_ != 1)
        return false;
    ReleaseSoundData(sound->nextData_);
    sound->nextData_ = CreateSoundData(file, true);
    return sound->nextData_ != nullptr;
}

void SoundManager::PushValues(const SoundInstance& sound)
{
    SoundBackend& al = GetSoundBackend();
    al.SetGainAndPitch(sound.source_, sound.gain_, sound.pitch_);
    al.SetPlace(sound.source_, sound.position_, sound.velocity_);
}

void SoundManager::Update(float step)
{
    // Each pass collects release requests, carries out stop requests, clears the copy flag,
    // computes values, pushes them to a source that plays, then advances plain or streamed
    // playback; the releases wait until after the walk.
    if (paused_)
        return;
    time_ += step;
    lastStep_ = step;
    std::vector<std::int32_t> toRelease;
    // A sound may be stopped but never released inside the pass, so the list stays valid.
    for (SoundInstance* sound : sounds_)
    {
        if (sound->releaseRequested_)
            toRelease.push_back(sound->id_);
        if (sound->stopRequested_)
        {
            Stop(sound->id_);
            sound->stopRequested_ = false;
        }
        sound->copiedThisStep_ = false;
        ComputeValues(*sound);
        // Values reach only sounds that already play; a sound that gets its source in this pass
        // pushes its own values when it starts.
        if (sound->playing_)
            PushValues(*sound);
        if (sound->type_ == 0)
            UpdatePlain(*sound);
        else
            UpdateStreamed(*sound);
    }
    for (const std::int32_t id : toRelease)
        ReleaseSound(id);
}

// Turns a start request into a playing sound with a busy source. The busy mark keeps AcquireSource
// from handing the source to another sound, even while it sits idle between stream refills.
bool SoundManager::TakeSource(SoundInstance& sound)
{
    if (!sound.startRequested_)
        return false;
    if (!AcquireSource(sound.source_, sound.sourceIndex_))
    {
        // A request without the wait flag is dropped; a waiting one is tried again next pass.
        if (!sound.waitForSource_)
            sound.startRequested_ = false;
        return false;
    }
    sourceBusy_[sound.sourceIndex_] = 1;
    sound.startRequested_ = false;
    sound.waitForSource_ = false;
    sound.playing_ = true;
    return true;
}

// A plain sound plays its one buffer and loops in the backend when loop_ is set. Once the source
// stops playing, Stop frees its slot, so a one-shot ends by itself.
void SoundManager::UpdatePlain(SoundInstance& sound)
{
    SoundBackend& al = GetSoundBackend();
    if (TakeSource(sound))
    {
        al.SetLooping(sound.source_, sound.loop_);
        ComputeValues(sound);
        PushValues(sound);
        al.SetBuffer(sound.source_, sound.buffers_[0]);
        al.Play(sound.source_);
    }
    if (sound.playing_ && al.GetSourceState(sound.source_) != SourceState::Playing)
        Stop(sound.id_);
}

void SoundManager::UpdateStreamed(SoundInstance& sound)
{
    SoundBackend& al = GetSoundBackend();
    (void)TakeSource(sound); // a stream starts its source only once its first buffers are queued
    if (!sound.playing_)
        return;
    if (!sound.streamStarted_)
    {
        // The first fill: at most four chunks a pass, so a long stream starts in its ninth pass.
        std::int32_t i = sound.queuedBuffers_;
        bool start = false;
        for (int tries = 0; i < kStreamBuffers; ++i)
        {
            if (sound.data_->StreamChunk(sound.buffers_[i], sound.loop_))
            {
                al.Queue(sound.source_, sound.buffers_[i]);
                sound.queuedBuffers_ = i + 1;
            }
            // Data that ends starts playback at once with however many buffers were queued, even
            // fewer than kStreamBuffers.
            if (sound.data_->endOfData_)
            {
                start = true;
                break;
            }
            if (++tries >= kFirstFillChunksPerPass)
                break;
        }
        if (i >= kStreamBuffers)
            start = true;
        if (start)
        {
            ComputeValues(sound);
            PushValues(sound);
            // The backend never loops a stream; the loop flag goes to StreamChunk and to the
            // rewind below instead.
            al.SetLooping(sound.source_, false);
            al.Play(sound.source_);
            sound.streamStarted_ = true;
        }
        return;
    }
    // Each processed buffer is refilled and queued again. When the current data has ended and a
    // follower waits, the follower takes over first, so its first chunk fills the buffer just
    // freed and playback runs on without a gap.
    for (int processed = al.ProcessedCount(sound.source_); processed > 0; --processed)
    {
        const std::uint32_t buffer = al.UnqueueOne(sound.source_);
        if (buffer == 0)
            break;
        if (sound.data_->endOfData_ && sound.nextData_ != nullptr)
        {
            ReleaseSoundData(sound.data_);
            sound.data_ = sound.nextData_;
            sound.nextData_ = nullptr;
        }
        // Ended data with no follower queues nothing, so the queue drains.
        if (!sound.data_->endOfData_ && sound.data_->StreamChunk(buffer, sound.loop_))
            al.Queue(sound.source_, buffer);
    }
    const int queued = al.QueuedCount(sound.source_);
    // A source that ran dry before its refill stops by itself: start it again on the refilled queue.
    if (queued > 0 && al.GetSourceState(sound.source_) == SourceState::Stopped)
        al.Play(sound.source_);
    // Once fully drained, a looping stream rewinds and runs the first fill again on the next pass,
    // still holding its source; otherwise the sound stops and frees its source.
    if (sound.data_->endOfData_ && queued == 0)
    {
        if (sound.loop_)
        {
            sound.streamStarted_ = false;
            sound.queuedBuffers_ = 0;
            sound.data_->Rewind();
        }
        else
        {
            Stop(sound.id_);
        }
    }
}

} // namespace SoundQ
