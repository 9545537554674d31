/*
 * Keeps texts as key/text pairs in file order and finds them by linear search. Each Load appends
 * through LoadWithFileSystem, which records that file's read error and, when the file loaded,
 * walks every node after the first. GetText falls back to an empty member string when no key
 * matches. Clear drops the entries but keeps the last load error.
 */
#include "engine/text_registry.hpp"

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"

TextRegistry::TextRegistry() = default;

TextRegistry::~TextRegistry() = default;

void TextRegistry::Load(const std::string& fileName)
{
    LoadWithFileSystem(fileName, GetFileSystem());
}

void TextRegistry::LoadWithFileSystem(const std::string& fileName, EngineQ::FileSystemNull* fileSystem)
{
    const std::unique_ptr<EngineQ::ConfigNull> config = CreateConfigWithFileSystem(fileName, fileSystem);
    // Overwritten by every load, so it reflects only the latest file.
    mLoadError = config->GetReadError();
    if (!config->IsLoaded())
        return;
    LogPlain("Loading text registry from: " + fileName);

    // The first element is the top element, whatever its name; every element below it is a text.
    config->RewindNodes();
    config->NextNode();
    while (config->NextNode())
    {
        const char* key = config->GetNodeName();
        if (!key || key[0] == 0)
            continue;
        const std::string path = std::string(config->GetNodePath()) + "/text";
        const char* text = config->GetString(path);
        // A missing attribute stores "" rather than skipping the key, so the key still shadows any
        // later duplicate.
        mEntries.push_back({key, text ? text : ""});
    }
    // Never modified, so dropping it writes nothing.
}

const char* TextRegistry::GetText(const std::string& key) const
{
    const TextEntry* entry = FindTextEntry(key);
    return entry ? entry->text.c_str() : mFallbackText.c_str();
}

void TextRegistry::Clear()
{
    mEntries.clear();
}

const TextRegistry::TextEntry* TextRegistry::FindTextEntry(const std::string& key) const
{
    for (const TextEntry& entry : mEntries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}
