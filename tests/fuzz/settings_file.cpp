// The per-user settings file: loaded as the store loads it, every key listed, then one value written,
// which rewrites the whole file. The rewritten file must load to the same keys and the new value, since
// a store that dropped what it read would lose the user's settings on the next write.

#include "platform/settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>
#include <vector>

namespace
{

// Every key below keyPath, depth first, as full paths.
void ListAll(const Platform::SettingsStore& store, const std::string& keyPath, int depth, std::vector<std::string>& out)
{
    std::vector<std::string> names;
    if (depth > 64 || !store.ListKeys(keyPath, names))
        return;
    for (const std::string& name : names)
    {
        const std::string path = keyPath.empty() ? name : keyPath + "\\" + name;
        out.push_back(path);
        ListAll(store, path, depth + 1, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteScratchFile("settings.reg", data, size);
    std::vector<std::string> keys;
    {
        auto store = Platform::SettingsStore::FromFile(path);
        ListAll(*store, "", 0, keys);
        std::string text;
        std::uint32_t number = 0;
        for (const std::string& key : keys)
        {
            (void)store->ReadString(key, "", text);
            (void)store->ReadDword(key, "", number);
        }
        if (!store->WriteDword("", "fuzz check", 0x12345678u))
            Fuzz::Fail("the settings file could not be rewritten");
    }
    auto reloaded = Platform::SettingsStore::FromFile(path);
    std::vector<std::string> keysAgain;
    ListAll(*reloaded, "", 0, keysAgain);
    std::uint32_t number = 0;
    if (keysAgain != keys || !reloaded->ReadDword("", "fuzz check", number) || number != 0x12345678u)
        Fuzz::Fail("the rewritten settings file does not read back what was there");
    return 0;
}
