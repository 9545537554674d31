/*
 * Builds the collection's life cycle on the manager. Loading creates prototypes through the
 * manager. Launching clones each prototype the manager still holds and binds each clone to its
 * slot in instances. Stopping and clearing let the clones go before the owned prototypes are
 * destroyed. prototypes, instances and shared grow together in Append and are emptied together in
 * Clear.
 */
#include "effects/particle_collection.hpp"

#include "effects/particle_ini_file.hpp"
#include "effects/particle_log.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"

#include <cstdio>

namespace ParticleQ
{

ParticleCollection::~ParticleCollection()
{
    // Clear runs before Forget, while owner is still there to destroy the prototypes this
    // collection owns.
    Clear();
    if (owner != nullptr)
        owner->Forget(this);
}

void ParticleCollection::LoadFromFile(const char* fileName)
{
    Clear();
    if (fileName == nullptr)
        return;
    ParticleLog(std::string("Loading particle collection from: ") + fileName);
    ParticleIniFile file;
    file.Load(fileName);
    // Without a manager nothing can be created, so the loop is skipped and only the name is set.
    const int count = owner != nullptr ? file.GetCount("Collection", "Qty") : 0;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem* system = owner->CreateSystem(0);
        if (system == nullptr)
            continue;
        char key[32];
        std::snprintf(key, sizeof key, "System%i", i);
        const char* systemFile = file.GetValue("Collection", key);
        if (systemFile == nullptr)
        {
            // Left alone it would idle in the manager's pool until shutdown.
            owner->DestroySystem(system);
            continue;
        }
        system->LoadFromFile(systemFile);
        // Only a system that loaded as a prototype joins, as one this collection owns.
        if (system->IsPrototype())
            Append(system, false);
    }
    name = fileName;
}

void ParticleCollection::Launch(float x, float y, float z)
{
    if (owner == nullptr || owner->IsLaunchBlocked())
        return;
    for (std::size_t i = 0; i < prototypes.size(); ++i)
    {
        // Unbinding the earlier clone leaves it running but frees the slot for the new clone.
        if (instances[i] != nullptr)
            instances[i]->BindHandle(nullptr); // runs on untracked
        // A lent prototype is gone when its collection was cleared first; never clone a dead pointer.
        if (prototypes[i] == nullptr || !owner->HasSystem(prototypes[i]))
            continue;
        ParticleSystem* clone = owner->CloneSystem(prototypes[i]);
        if (clone == nullptr)
            continue;
        clone->BindHandle(&instances[i]);
        clone->MoveTo(x, y, z, true);
        clone->Start();
    }
}

void ParticleCollection::MoveTo(float x, float y, float z, bool shiftParticles)
{
    for (ParticleSystem* clone : instances)
        if (clone != nullptr)
            clone->MoveTo(x, y, z, shiftParticles);
}

void ParticleCollection::Stop(bool clear)
{
    for (ParticleSystem* clone : instances)
    {
        if (clone == nullptr)
            continue;
        clone->Stop(clear);
        clone->BindHandle(nullptr); // clears the slot
    }
}

void ParticleCollection::Clear()
{
    // Clones go first, with their particles, while the prototypes they came from still exist.
    Stop(true);
    if (owner != nullptr)
        for (std::size_t i = 0; i < prototypes.size(); ++i)
            if (!shared[i])
                owner->DestroySystem(prototypes[i]);
    prototypes.clear();
    instances.clear();
    shared.clear();
    name.clear();
}

ParticleSystem* ParticleCollection::GetSystem(int index) const
{
    if (index < 0 || index >= GetSystemCount())
        return nullptr;
    return prototypes[static_cast<std::size_t>(index)];
}

void ParticleCollection::ShareInto(ParticleCollection* other) const
{
    if (other == nullptr || other == this)
        return;
    other->Clear();
    // Only entries still marked as prototypes are lent. Each is appended as shared, so Clear on
    // the other collection never destroys it.
    for (ParticleSystem* prototype : prototypes)
        if (prototype != nullptr && prototype->IsPrototype())
            other->Append(prototype, true);
    other->name = name;
}

bool ParticleCollection::IsPlaying() const
{
    // A slot is non-null only while its clone lives and stays bound.
    for (const ParticleSystem* clone : instances)
        if (clone != nullptr)
            return true;
    return false;
}

void ParticleCollection::Append(ParticleSystem* prototype, bool isShared)
{
    prototypes.push_back(prototype);
    instances.push_back(nullptr);
    shared.push_back(isShared);
}

} // namespace ParticleQ
