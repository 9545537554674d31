/*
 * Runs particle effect files outside the game through the engine's particle manager.
 * ImageFileTextures feeds the manager pictures read from plain files. Effect picks a collection or
 * a single prototype by the file ending. It deletes a collection it made, but leaves single
 * systems to the manager. SplitContentPath splits a path into the folder to change into and the
 * name the game uses for the file.
 */
#include "tools/particle_view/particle_scene.hpp"

#include "effects/particle_collection.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"

namespace ParticleScene
{

namespace
{

bool EndsWith(const std::string& text, const std::string& end)
{
    // The text must be strictly longer than the ending, so a bare ".ps" matches nothing, while
    // "x.ps" (4 > 3) does.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Incomplete(const ParticleQ::ParticleSystem* prototype)
{
    // A null prototype counts as incomplete, so a collection slot that failed to load is reported
    // too.
    return prototype == nullptr || prototype->GetProgramCount() == 0 || prototype->GetTexture() == nullptr;
}

} // namespace

std::unique_ptr<Kest::Image> ImageFileTextures::LoadDisplayImage(const std::string& fileName)
{
    std::unique_ptr<ImageLib::Image> picture = ImageLib::LoadImage(fileName, false);
    if (picture == nullptr)
        return nullptr;
    auto image = std::make_unique<Kest::MemoryImage>(nullptr);
    image->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    image->mName = fileName;
    return image;
}

Effect::Effect(const std::string& fileName)
{
    ParticleQ::ParticleManager* manager = ParticleQ::GetParticleManager();
    if (manager == nullptr)
        return;
    if (EndsWith(fileName, ".col"))
    {
        collection = manager->CreateCollection();
        collection->LoadFromFile(fileName.c_str());
    }
    else if (EndsWith(fileName, ".ps"))
    {
        system = manager->CreateSystem(0);
        if (system != nullptr)
            system->LoadFromFile(fileName.c_str());
    }
}

Effect::~Effect()
{
    // The collection is ours to delete (it takes its prototypes along); systems stay with the manager.
    delete collection;
    // Unbinding stops the manager from later clearing this member once the Effect is gone.
    if (launched != nullptr)
        launched->BindHandle(nullptr);
}

int Effect::PrototypeCount() const
{
    if (collection != nullptr)
        return collection->GetSystemCount();
    return system != nullptr ? 1 : 0;
}

int Effect::IncompletePrototypes() const
{
    if (system != nullptr)
        return Incomplete(system) ? 1 : 0;
    int count = 0;
    for (int i = 0; collection != nullptr && i < collection->GetSystemCount(); ++i)
        count += Incomplete(collection->GetSystem(i)) ? 1 : 0;
    return count;
}

void Effect::Launch(float x, float y)
{
    if (collection != nullptr)
        collection->Launch(x, y, 0.0f);
    ParticleQ::ParticleManager* manager = ParticleQ::GetParticleManager();
    if (system != nullptr && manager != nullptr)
    {
        // The old copy is unbound before the pointer is replaced, so it no longer refers to this
        // member.
        if (launched != nullptr)
            launched->BindHandle(nullptr);
        launched = manager->LaunchSystem(system, x, y, 0.0f);
        // Binding the member's address lets the manager null it when it deletes the copy.
        if (launched != nullptr)
            launched->BindHandle(&launched);
    }
}

void Effect::Stop()
{
    if (collection != nullptr)
        collection->Stop(false);
    if (launched != nullptr)
    {
        launched->Stop(false);
        launched->BindHandle(nullptr);
    }
}

ContentPath SplitContentPath(const std::string& path)
{
    const std::string marker = "content/";
    // For "build/bin/content/particle/x.ps" this finds the last "/content/", giving the folder
    // "build/bin" and the name "content/particle/x.ps".
    std::string::size_type at = path.rfind("/" + marker);
    if (at != std::string::npos)
        return {path.substr(0, at), path.substr(at + 1)};
    // A relative path that already starts with "content/" stays in the current folder.
    if (path.compare(0, marker.size(), marker) == 0)
        return {".", path};
    return {"", path};
}

} // namespace ParticleScene
