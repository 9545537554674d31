#include "effects/particle_collection.hpp"

#include "effects/particle_manager.hpp"

namespace ParticleQ
{

ParticleCollection::~ParticleCollection()
{
    if (owner != nullptr)
        owner->Forget(this);
}

} // namespace ParticleQ
