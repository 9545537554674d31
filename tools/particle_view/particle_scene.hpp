#pragma once
// A particle effect file run outside the game, for the viewer and the content checks: textures load as
// plain picture files through the current file system (as the game's content folder holds them), the
// effect launches from its ".ps" or ".col" file, and frames draw through the software renderer.

#include "effects/particle_driver.hpp"

#include <memory>
#include <string>

namespace ParticleQ
{
class ParticleCollection;
class ParticleSystem;
} // namespace ParticleQ

namespace ParticleScene
{

// Loads textures as memory images; a missing or unreadable picture gives none.
class ImageFileTextures : public ParticleQ::ParticleDriverApp
{
public:
    [[nodiscard]] std::unique_ptr<Kest::Image> LoadDisplayImage(const std::string& fileName) override;
};

// An effect file as the game precaches it: a ".ps" file as one prototype, a ".col" file as a collection of
// them. Needs the particle driver started.
class Effect
{
public:
    // Loads by the file name's ending; any other name loads nothing.
    explicit Effect(const std::string& fileName);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Prototypes loaded: 1 for a ".ps" file, the collection's size for a ".col" file.
    [[nodiscard]] int PrototypeCount() const;
    // Prototypes with no program or no texture: such a file shows nothing or never ends.
    [[nodiscard]] int IncompletePrototypes() const;
    // Starts one copy (one per prototype of a collection) at the point.
    void Launch(float x, float y);
    // Stops what the last launch started, particles left to run out.
    void Stop();

private:
    ParticleQ::ParticleSystem* system = nullptr;
    ParticleQ::ParticleCollection* collection = nullptr;
    ParticleQ::ParticleSystem* launched = nullptr; // the ".ps" copy; cleared when the manager deletes it
};

// The folder holding "content/" in a path such as "build/bin/content/particle/x.ps", and the name the game
// uses for the file ("content/particle/x.ps"); an empty folder and the path itself without "content/".
struct ContentPath
{
    std::string folder;
    std::string name;
};
[[nodiscard]] ContentPath SplitContentPath(const std::string& path);

} // namespace ParticleScene
