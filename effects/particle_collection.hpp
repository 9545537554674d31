#pragma once
// A group of particle systems launched, moved and stopped as one effect. Made only by the manager's
// CreateCollection, which owns it; deleting it takes it off the manager's list.
//
// It holds prototypes (loaded from a ".col" file, or shared from another collection) and, per prototype, one
// slot for the clone last launched from it. A slot is the variable bound to that clone with BindHandle, so it
// turns null by itself when the manager deletes the finished clone. Shared prototypes stay the property of
// the collection that loaded them: a sharing collection never deletes them, and must be cleared before its
// source is (the precached collections live until shutdown).

#include <deque>
#include <string>
#include <vector>

namespace ParticleQ
{

class ParticleManager;
class ParticleSystem;

class ParticleCollection
{
public:
    ParticleCollection(const ParticleCollection&) = delete;
    ParticleCollection& operator=(const ParticleCollection&) = delete;
    // Clears, then leaves the manager's list.
    ~ParticleCollection();

    // Clears, then makes one prototype per "System<i>" entry of the file's "Collection" section. An
    // unreadable file leaves an empty collection, still named after it.
    void LoadFromFile(const char* fileName);
    // One started clone per prototype at the point. Clones of an earlier launch are let go untracked and run
    // out on their own. Nothing while the manager blocks launches.
    void Launch(float x, float y, float z);
    void MoveTo(float x, float y, float z, bool shiftParticles);
    // Stops every tracked clone (with clear, its particles go at once) and lets it go; the manager deletes
    // each once its particles are gone.
    void Stop(bool clear);
    // Stop with clear, then deletes the prototypes this collection owns; leaves it empty and unnamed.
    void Clear();
    [[nodiscard]] int GetSystemCount() const { return static_cast<int>(prototypes.size()); }
    // The prototype at the index; null outside 0..count - 1.
    [[nodiscard]] ParticleSystem* GetSystem(int index) const;
    // Clears the other collection and lends it this one's prototypes (and name); null is ignored.
    void ShareInto(ParticleCollection* other) const;
    // Whether a clone of the last launch is still alive and tracked.
    [[nodiscard]] bool IsPlaying() const;

    [[nodiscard]] ParticleManager* GetOwner() const { return owner; }
    // The ".col" file it was loaded from, or the collection it shares from; FindCollection matches it.
    [[nodiscard]] const std::string& GetName() const { return name; }
    void SetName(std::string text) { name = std::move(text); }

private:
    friend class ParticleManager;
    explicit ParticleCollection(ParticleManager* manager) : owner(manager) {}

    void Append(ParticleSystem* prototype, bool isShared);

    ParticleManager* owner;
    // The three run in step: one entry per prototype.
    std::vector<ParticleSystem*> prototypes;
    // Bound handles: a deque, so that appending never moves a slot a clone still writes through.
    std::deque<ParticleSystem*> instances;
    std::vector<bool> shared; // lent by another collection: not ours to delete
    std::string name;
};

} // namespace ParticleQ
