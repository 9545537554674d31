#pragma once
// The single owner of every particle system and collection: it advances them once per game cycle,
// deletes finished clones and draws them layer by layer. Systems and layers live in arrays sized once at
// start-up; a removal moves the array's last entry into the gap, so draw order changes as systems go.
// Main thread only.

#include <list>
#include <memory>
#include <vector>

namespace Kest
{
class Image;
}

namespace ParticleQ
{

class ParticleCollection;
class ParticleSystem;

class ParticleManager
{
public:
    ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;
    // Collections still held are an error of their owners: logged, then deleted with every system.
    ~ParticleManager();

    // Null, silently, for a layer outside 0..layerCount - 1 or when maxSystems systems live.
    [[nodiscard]] ParticleSystem* CreateSystem(int layer);
    // A copy of the prototype in its layer, neither moved nor started; null for a null prototype.
    [[nodiscard]] ParticleSystem* CloneSystem(const ParticleSystem* prototype);
    // A started copy at the position (live particles shifted along); null while launches are blocked.
    ParticleSystem* LaunchSystem(const ParticleSystem* prototype, float x, float y, float z);
    // Null, and systems this manager does not hold, are ignored.
    void DestroySystem(ParticleSystem* system);
    // Whether the pointer is one of the live systems: the manager deletes finished clones by itself.
    [[nodiscard]] bool HasSystem(const ParticleSystem* system) const;
    [[nodiscard]] ParticleCollection* CreateCollection();
    // The first prototype loaded from exactly this file; clones never match. Null for a null name.
    [[nodiscard]] ParticleSystem* FindSystem(const char* fileName) const;
    [[nodiscard]] ParticleCollection* FindCollection(const char* name) const;
    // Loads every ".ps" (as a prototype) and ".col" (as a collection) file the "PrecacheList" section names
    // under the keys "0", "1", ... below its "Qty"; other names and missing keys are skipped. Logs
    // "Precached particles from: " also when the list cannot be read. Nothing for a null name.
    void PrecacheFromFile(const char* fileName);
    // Advances the clock by dt seconds and every system by one update; a clone that was stopped and is
    // idle and empty is deleted in the same pass.
    void Update(float dt);
    // Every system of the layer in draw order, images tinted; nothing for a bad layer.
    void DrawLayer(int layer);
    void SetLaunchBlocked(bool flag) { launchBlocked = flag; }
    [[nodiscard]] bool IsLaunchBlocked() const { return launchBlocked; }
    // Deletes every collection and every system, prototypes included: the end of what was precached,
    // for whoever loaded it (and whose images the textures are) before it goes away.
    void Clear();
    // Both delete every system, prototypes included, then size the arrays anew.
    void SetMaxSystems(int count);
    void SetLayerCount(int count);

    [[nodiscard]] float GetClock() const { return clock; }
    [[nodiscard]] int GetMaxSystems() const { return maxSystems; }
    [[nodiscard]] int GetSystemCount() const { return static_cast<int>(systems.size()); }
    [[nodiscard]] int GetLayerCount() const { return static_cast<int>(layers.size()); }
    [[nodiscard]] int GetLayerSize(int layer) const;
    // The system at a position of the layer's draw order; null outside it.
    [[nodiscard]] ParticleSystem* GetLayerSystem(int layer, int index) const;
    [[nodiscard]] int GetCollectionCount() const { return static_cast<int>(collections.size()); }

private:
    friend class ParticleSystem;
    friend class ParticleCollection;

    [[nodiscard]] bool IsValidLayer(int layer) const { return layer >= 0 && layer < GetLayerCount(); }
    // Takes the system out of `systems` and its layer by swapping the last entries into its places.
    void Unlink(ParticleSystem* system);
    void Link(ParticleSystem* system);
    void MoveToLayer(ParticleSystem* system, int layer);
    void DeleteAllSystems();
    // Clears the texture of every other system that shares this one: its owner is about to delete it.
    void ForgetTexture(const Kest::Image* texture, const ParticleSystem* owningSystem);
    void Forget(ParticleCollection* collection);

    int maxSystems = 256;
    std::vector<ParticleSystem*> systems;             // owned; capacity maxSystems
    std::vector<std::vector<ParticleSystem*>> layers; // each holds its systems in draw order
    float clock = 0.0f;                               // seconds: the sum of all Update deltas
    std::list<ParticleCollection*> collections;       // owned; creation order
    bool launchBlocked = false;
};

} // namespace ParticleQ
