/*
 * Keeps every system in two views at once: the flat `systems` array, used for updates, lookups and
 * the size cap, and one array per layer, used for drawing. Link and Unlink keep both views in
 * step, and every creation, move and deletion goes through them. Update walks the flat array on
 * the shared clock and removes stopped, empty clones during that same walk, so index handling
 * there depends on the swap-removal order.
 */
#include "effects/particle_manager.hpp"

#include "effects/particle_collection.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_ini_file.hpp"
#include "effects/particle_log.hpp"
#include "effects/particle_system.hpp"
#include "framework/graphics/graphics.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace ParticleQ
{
namespace
{

// Removes the entry by moving the last one into its place; false when it is not there.
bool SwapRemove(std::vector<ParticleSystem*>& array, const ParticleSystem* system)
{
    // Constant-time removal after the search, at the cost of order: removing A from [A, B, C]
    // leaves [C, B].
    const auto at = std::find(array.begin(), array.end(), system);
    if (at == array.end())
        return false;
    *at = array.back();
    array.pop_back();
    return true;
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    // Longer than the ending: a bare ".ps" names no file.
    return text.size() > ending.size() && text.substr(text.size() - ending.size()) == ending;
}

} // namespace

ParticleManager::ParticleManager()
{
    // Capacity equal to the cap, so pushes up to maxSystems never reallocate.
    systems.reserve(static_cast<std::size_t>(maxSystems));
    // SetLayerCount also runs DeleteAllSystems, which finds nothing to delete at this point.
    SetLayerCount(32);
}

ParticleManager::~ParticleManager()
{
    if (!collections.empty())
    {
        ParticleLogError("Undeleted particle collections detected!");
        while (!collections.empty())
            delete collections.front(); // takes itself off the list
    }
    DeleteAllSystems();
}

void ParticleManager::Clear()
{
    while (!collections.empty())
        delete collections.front(); // takes itself off the list
    DeleteAllSystems();
}

ParticleSystem* ParticleManager::CreateSystem(int layer)
{
    // The cap counts prototypes and clones alike.
    if (!IsValidLayer(layer) || GetSystemCount() >= maxSystems)
        return nullptr;
    auto* system = new ParticleSystem(this);
    // layer_ must be set before Link, which files the system under that layer.
    system->layer_ = layer;
    Link(system);
    return system;
}

ParticleSystem* ParticleManager::CloneSystem(const ParticleSystem* prototype)
{
    if (prototype == nullptr)
        return nullptr;
    ParticleSystem* clone = CreateSystem(prototype->GetLayer());
    if (clone != nullptr)
        clone->CopyFrom(*prototype);
    return clone;
}

ParticleSystem* ParticleManager::LaunchSystem(const ParticleSystem* prototype, float x, float y, float z)
{
    if (prototype == nullptr || launchBlocked)
        return nullptr;
    ParticleSystem* system = CloneSystem(prototype);
    if (system != nullptr)
    {
        system->MoveTo(x, y, z, true);
        system->Start();
    }
    return system;
}

void ParticleManager::DestroySystem(ParticleSystem* system)
{
    // The pointer is only compared against the live list, so one already deleted by Update is
    // ignored rather than deleted twice.
    if (system == nullptr || !HasSystem(system))
        return;
    Unlink(system);
    delete system;
}

bool ParticleManager::HasSystem(const ParticleSystem* system) const
{
    return system != nullptr && std::find(systems.begin(), systems.end(), system) != systems.end();
}

ParticleCollection* ParticleManager::CreateCollection()
{
    auto* collection = new ParticleCollection(this);
    collections.push_back(collection);
    return collection;
}

ParticleSystem* ParticleManager::FindSystem(const char* fileName) const
{
    if (fileName == nullptr)
        return nullptr;
    for (ParticleSystem* system : systems)
        if (system->IsPrototype() && system->GetFileName() == fileName)
            return system;
    return nullptr;
}

ParticleCollection* ParticleManager::FindCollection(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (ParticleCollection* collection : collections)
        if (collection->GetName() == name)
            return collection;
    return nullptr;
}

void ParticleManager::PrecacheFromFile(const char* fileName)
{
    if (fileName == nullptr)
        return;
    ParticleIniFile file;
    file.Load(fileName);
    // GetCount bounds the loop at kMaxListCount even when Qty is damaged.
    const int count = file.GetCount("PrecacheList", "Qty");
    for (int i = 0; i < count; ++i)
    {
        // Keys are the decimal index: Qty=3 reads the keys "0", "1" and "2"; 16 bytes hold any
        // int.
        char key[16];
        std::snprintf(key, sizeof key, "%i", i);
        const char* entry = file.GetValue("PrecacheList", key);
        if (entry == nullptr)
            continue;
        // The collection is created and kept even when its file then fails to load.
        if (EndsWith(entry, ".col"))
            CreateCollection()->LoadFromFile(entry);
        else if (EndsWith(entry, ".ps"))
        {
            // Every precached prototype goes to layer 0, and once the manager is full the
            // remaining files are skipped silently.
            if (ParticleSystem* system = CreateSystem(0))
                system->LoadFromFile(entry);
        }
    }
    ParticleLog(std::string("Precached particles from: ") + fileName);
}

void ParticleManager::Update(float dt)
{
    // The clock only ever grows by the deltas; every system gets it as its time argument.
    clock += dt;
    std::size_t i = 0;
    while (i < systems.size())
    {
        ParticleSystem* system = systems[i];
        system->Update(clock, dt);
        // Only a clone someone stopped goes: one never stopped stays until its owner destroys it.
        if (!system->IsRunning() && system->GetParticleCount() == 0 && !system->IsPrototype() && system->IsStopped())
        {
            Unlink(system); // the last system moves to index i and is updated next
            delete system;
            continue;
        }
        ++i;
    }
}

void ParticleManager::DrawLayer(int layer)
{
    Kest::Graphics* graphics = GetParticleDriverGraphics();
    if (!IsValidLayer(layer) || graphics == nullptr)
        return;
    // Tinting is switched on once, before any system of the layer draws.
    graphics->SetTintImages(true);
    for (ParticleSystem* system : layers[static_cast<std::size_t>(layer)])
        system->Draw();
}

void ParticleManager::SetMaxSystems(int count)
{
    // A negative count becomes 0, after which CreateSystem always returns null.
    DeleteAllSystems();
    maxSystems = std::max(count, 0);
    // Shrinking first lets a smaller cap give memory back, where reserve alone never lowers
    // capacity; shrink_to_fit is only a request.
    systems.shrink_to_fit();
    systems.reserve(static_cast<std::size_t>(maxSystems));
    for (std::vector<ParticleSystem*>& layer : layers)
    {
        layer.shrink_to_fit();
        layer.reserve(static_cast<std::size_t>(maxSystems));
    }
}

void ParticleManager::SetLayerCount(int count)
{
    DeleteAllSystems();
    // Clearing before the resize makes every layer a fresh empty vector, each then given capacity
    // maxSystems.
    layers.clear();
    layers.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::vector<ParticleSystem*>& layer : layers)
        layer.reserve(static_cast<std::size_t>(maxSystems));
}

int ParticleManager::GetLayerSize(int layer) const
{
    return IsValidLayer(layer) ? static_cast<int>(layers[static_cast<std::size_t>(layer)].size()) : 0;
}

ParticleSystem* ParticleManager::GetLayerSystem(int layer, int index) const
{
    if (index < 0 || index >= GetLayerSize(layer))
        return nullptr;
    return layers[static_cast<std::size_t>(layer)][static_cast<std::size_t>(index)];
}

void ParticleManager::Unlink(ParticleSystem* system)
{
    // The layer is checked before indexing `layers`; the flat array is cleaned either way.
    if (IsValidLayer(system->layer_))
        SwapRemove(layers[static_cast<std::size_t>(system->layer_)], system);
    SwapRemove(systems, system);
}

void ParticleManager::Link(ParticleSystem* system)
{
    systems.push_back(system);
    layers[static_cast<std::size_t>(system->layer_)].push_back(system);
}

void ParticleManager::MoveToLayer(ParticleSystem* system, int layer)
{
    // The system goes to the end of the new layer, so it draws last there.
    Unlink(system);
    system->layer_ = layer;
    Link(system);
}

void ParticleManager::DeleteAllSystems()
{
    // Taking the last entry makes the swap in `systems` a plain pop.
    while (!systems.empty())
    {
        ParticleSystem* system = systems.back();
        Unlink(system);
        delete system;
    }
}

void ParticleManager::ForgetTexture(const Kest::Image* texture, const ParticleSystem* owningSystem)
{
    for (ParticleSystem* system : systems)
        if (system != owningSystem && system->texture == texture)
            system->texture = nullptr;
}

void ParticleManager::Forget(ParticleCollection* collection)
{
    // std::list::remove drops every entry equal to the pointer and does nothing when it is absent.
    collections.remove(collection);
}

} // namespace ParticleQ
