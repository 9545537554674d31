#pragma once
// A group of particle systems launched, moved and stopped as one effect. Made only by the manager's
// CreateCollection, which owns it; deleting it takes it off the manager's list.

#include <string>

namespace ParticleQ
{

class ParticleManager;

class ParticleCollection
{
public:
    ParticleCollection(const ParticleCollection&) = delete;
    ParticleCollection& operator=(const ParticleCollection&) = delete;
    ~ParticleCollection();

    [[nodiscard]] ParticleManager* GetOwner() const { return owner; }
    // The ".col" file it was loaded from, or the collection it shares from; FindCollection matches it.
    [[nodiscard]] const std::string& GetName() const { return name; }
    void SetName(std::string text) { name = std::move(text); }

private:
    friend class ParticleManager;
    explicit ParticleCollection(ParticleManager* manager) : owner(manager) {}

    ParticleManager* owner;
    std::string name;
};

} // namespace ParticleQ
