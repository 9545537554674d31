/*
 * Routes each registry access of the application either to the per-user settings store or to the
 * demo stream. Outside playback, an access goes to a store fetched lazily for the current key.
 * While recording, a header stamped with the update count and an operation code follows, then the
 * result bit and any data read back. During playback, the same records are read back in the same
 * order instead and the store is left alone, except by RegistryDeleteValue, which is never
 * recorded. The typed readers and writers wrap the value calls, fixing the type and the byte
 * layout.
 */
#include "framework/app/app_registry.hpp"

#include "engine/log.hpp"
#include "framework/app/demo.hpp"
#include "platform/settings.hpp"

#include <cstdio>
#include <cstring>

namespace Kest
{
namespace
{

constexpr std::uint32_t kStringCapacity = 1023; // a further byte of the caller's buffer holds the terminator
constexpr int kMaxReplayedKeys = 1 << 20;       // a damaged count must not allocate without bound

} // namespace

AppRegistry::AppRegistry() = default;
AppRegistry::~AppRegistry() = default;

void AppRegistry::SetKey(const std::string& key)
{
    mKey = key;
    // Every trailing backslash is removed, not just one: "Company\Product\\" becomes
    // "Company\Product".
    while (!mKey.empty() && mKey.back() == '\\')
        mKey.pop_back();
    // Dropping the cached store makes the next Store() call fetch the shared store for the new
    // key; an emptied key leaves it null, so every access fails.
    mStore.reset();
}

void AppRegistry::SetDemo(DemoStream* demo, const int* updateCount)
{
    // mDemo is only dereferenced after Playing() or Recording() has checked it, and UpdateCount()
    // falls back to 0 when no counter is set.
    mDemo = demo;
    mUpdateCount = updateCount;
}

Platform::SettingsStore* AppRegistry::Store()
{
    // The store is fetched once per key and kept; with no key it stays null, which every caller
    // treats as failure.
    if (!mStore && !mKey.empty())
        mStore = Platform::SettingsStore::Shared(mKey);
    // The store can't log; what it has to tell (a file it can't read and never saves over, a failed write) is
    // said here, once, where the program's log is. A folder of settings blocked by a file is said on stderr too:
    // whoever starts the game from a terminal learns why nothing is kept.
    if (mStore)
    {
        const Platform::SettingsStore::Notice notice = mStore->TakeNotice();
        if (!notice.text.empty())
        {
            // A folder that can't be used is reported both on stderr and in the log; other notices
            // go through LogOrStderr.
            if (notice.folderUnusable)
            {
                std::fprintf(stderr, "%s\n", notice.text.c_str());
                Log(notice.text, 1);
            }
            else
                LogOrStderr(notice.text, 1);
        }
    }
    return mStore.get();
}

bool AppRegistry::Recording() const
{
    return mDemo != nullptr && mDemo->IsRecording();
}

bool AppRegistry::Playing() const
{
    return mDemo != nullptr && mDemo->IsPlaying();
}

bool AppRegistry::ReplayResult(bool& result)
{
    result = false;
    // BeginPassThrough is given the current update count; if it or the flag read fails, false
    // comes back with result still false.
    return mDemo->BeginPassThrough(UpdateCount()) && mDemo->ReadFlag(result);
}

void AppRegistry::RecordResult(int code, bool result)
{
    // The header carries the update count and operation code, then one bit holds the result: this
    // is the layout that ReplayResult reads back.
    mDemo->WriteLongHeader(UpdateCount(), code);
    mDemo->GetBuffer().WriteNumBits(result ? 1 : 0, 1);
}

bool AppRegistry::WriteRegistryValue(const std::string& name, std::uint32_t type, const std::uint8_t* data,
                                     std::uint32_t count)
{
    // With no key, this fails before touching the demo or the store, so nothing is recorded
    // either.
    if (mKey.empty())
        return false;
    if (Playing())
    {
        // With no pass-through record to answer, playback counts the write as done without
        // touching the store.
        if (!mDemo->PassThroughActive())
            return true;
        bool result = false;
        // The replay's own success is ignored: a damaged record leaves result false, which then
        // becomes the write's answer.
        ReplayResult(result);
        return result;
    }
    bool result = false;
    if (Platform::SettingsStore* store = Store())
    {
        std::string keyPath;
        std::string valueName;
        Platform::SplitSettingName(name, keyPath, valueName);
        result = store->WriteValue(keyPath, valueName, type, data, count);
    }
    // The result is recorded whether or not the store write succeeded or a store existed, so
    // playback returns the same failures.
    if (Recording())
        RecordResult(kDemoRegistryWrite, result);
    return result;
}

bool AppRegistry::WriteRegistryString(const std::string& name, const std::string& text)
{
    return WriteRegistryValue(name, kRegSz, reinterpret_cast<const std::uint8_t*>(text.data()),
                              static_cast<std::uint32_t>(text.size()));
}

bool AppRegistry::WriteRegistryInt(const std::string& name, int value)
{
    // The value is stored little-endian on any host: -2 becomes the bytes FE FF FF FF.
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    return WriteRegistryValue(name, kRegDword, bytes, 4);
}

bool AppRegistry::WriteRegistryBool(const std::string& name, bool value)
{
    return WriteRegistryInt(name, value ? 1 : 0);
}

bool AppRegistry::WriteRegistryData(const std::string& name, const std::uint8_t* data, std::uint32_t count)
{
    return WriteRegistryValue(name, kRegBinary, data, count);
}

bool AppRegistry::ReadRegistryValue(const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                                    std::uint32_t& count)
{
    if (mKey.empty())
        return false;
    if (Playing())
    {
        // Unlike a write, a read with no pass-through record to answer it fails.
        if (!mDemo->PassThroughActive())
            return false;
        bool result = false;
        if (!ReplayResult(result) || !result)
            return false;
        int recordedType = 0;
        int size = 0;
        if (!mDemo->ReadInt(recordedType))
            return false;
        // The recorded size was at most the capacity of this same call while recording.
        if (!mDemo->ReadCount(size, static_cast<int>(count > 0x7fffffffu ? 0x7fffffffu : count), 8))
            return false;
        // Bytes land in a temporary first, so a stream that breaks partway leaves type, count and
        // the caller's buffer as they were.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
        {
            int byte = 0;
            if (!mDemo->ReadByteValue(byte))
                return false;
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byte);
        }
        type = static_cast<std::uint32_t>(recordedType);
        count = static_cast<std::uint32_t>(size);
        if (size > 0)
            std::memcpy(buffer, bytes.data(), bytes.size());
        return true;
    }
    bool result = false;
    std::uint32_t foundType = 0;
    std::vector<std::uint8_t> data;
    if (Platform::SettingsStore* store = Store())
    {
        std::string keyPath;
        std::string valueName;
        Platform::SplitSettingName(name, keyPath, valueName);
        // A value larger than the capacity fails like a missing one, and count stays at the
        // capacity rather than the needed size: 10 stored bytes read with count 8 return false,
        // with count still 8.
        result = store->ReadValue(keyPath, valueName, foundType, data) && data.size() <= count;
    }
    if (result)
    {
        type = foundType;
        count = static_cast<std::uint32_t>(data.size());
        if (!data.empty())
            std::memcpy(buffer, data.data(), data.size());
    }
    if (Recording())
    {
        // The order written here (result record, type, size, then each byte) is the order playback
        // reads back: ReplayResult, ReadInt, ReadCount, then one ReadByteValue per byte.
        RecordResult(kDemoRegistryRead, result);
        if (result)
        {
            Buffer& stream = mDemo->GetBuffer();
            stream.WriteLong(static_cast<int>(foundType));
            stream.WriteLong(static_cast<int>(data.size()));
            for (std::uint8_t byte : data)
                stream.WriteByte(byte);
        }
    }
    return result;
}

bool AppRegistry::ReadRegistryString(const std::string& name, std::string& text)
{
    // The buffer has one zero-filled byte beyond the 1023 passed as capacity, so the text ends in
    // a terminator even when the value fills the capacity.
    std::uint8_t buffer[kStringCapacity + 1] = {};
    std::uint32_t count = kStringCapacity;
    std::uint32_t type = 0;
    if (!ReadRegistryValue(name, type, buffer, count) || type != kRegSz)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer), count);
    // This cuts at the first NUL, dropping a stored terminator and anything after it: the bytes
    // "abc\0" become "abc".
    text.resize(std::strlen(text.c_str()));
    return true;
}

bool AppRegistry::ReadRegistryInt(const std::string& name, int& value)
{
    std::uint8_t bytes[4] = {};
    std::uint32_t count = 4;
    std::uint32_t type = 0;
    // Exactly four bytes are required: a value tagged kRegDword that holds only two bytes fails.
    if (!ReadRegistryValue(name, type, bytes, count) || type != kRegDword || count != 4)
        return false;
    // This reassembles the little-endian bytes written by WriteRegistryInt, so FE FF FF FF gives
    // -2.
    value =
        static_cast<int>(static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24));
    return true;
}

bool AppRegistry::ReadRegistryBool(const std::string& name, bool& value)
{
    int number = 0;
    if (!ReadRegistryInt(name, number))
        return false;
    value = number != 0;
    return true;
}

bool AppRegistry::ReadRegistryData(const std::string& name, std::uint8_t* buffer, std::uint32_t& count)
{
    std::uint32_t type = 0;
    // Reading into a copy of count means a failed read leaves the caller's count as it was.
    std::uint32_t size = count;
    if (!ReadRegistryValue(name, type, buffer, size) || type != kRegBinary)
        return false;
    count = size;
    return true;
}

bool AppRegistry::RegistryDeleteKey(const std::string& keyPath)
{
    if (mKey.empty())
        return false;
    if (Playing())
    {
        // As with a write, playback with no record to answer counts the delete as done.
        if (!mDemo->PassThroughActive())
            return true;
        bool result = false;
        ReplayResult(result);
        return result;
    }
    Platform::SettingsStore* store = Store();
    const bool result = store != nullptr && store->DeleteKey(keyPath);
    if (Recording())
        RecordResult(kDemoRegistryDeleteKey, result);
    return result;
}

void AppRegistry::RegistryDeleteValue(const std::string& name)
{
    if (mKey.empty())
        return;
    // This acts on the store even while playing, and neither writes to nor reads from the demo
    // stream.
    if (Platform::SettingsStore* store = Store())
    {
        std::string keyPath;
        std::string valueName;
        Platform::SplitSettingName(name, keyPath, valueName);
        store->DeleteValue(keyPath, valueName);
    }
}

bool AppRegistry::RegistryListKeys(const std::string& keyPath, std::vector<std::string>& names)
{
    // The list is cleared first, so every failure path returns an empty list.
    names.clear();
    if (mKey.empty())
        return false;
    if (Playing())
    {
        // With no record to answer, this succeeds with an empty list.
        if (!mDemo->PassThroughActive())
            return true;
        bool result = false;
        if (!ReplayResult(result) || !result)
            return false;
        int count = 0;
        // The count is bounded by kMaxReplayedKeys before any name is read.
        if (!mDemo->ReadCount(count, kMaxReplayedKeys, 16))
            return false;
        for (int i = 0; i < count; ++i)
        {
            std::string name;
            if (!mDemo->ReadText(name))
            {
                // A broken stream yields no names rather than a partial list.
                names.clear();
                return false;
            }
            names.push_back(std::move(name));
        }
        return true;
    }
    Platform::SettingsStore* store = Store();
    const bool result = store != nullptr && store->ListKeys(keyPath, names);
    if (Recording())
    {
        RecordResult(kDemoRegistryList, result);
        if (result)
        {
            // The count goes first, then each name: this is the layout that ReadCount and ReadText
            // read back.
            mDemo->GetBuffer().WriteLong(static_cast<int>(names.size()));
            for (const std::string& name : names)
                mDemo->GetBuffer().WriteString(name);
        }
    }
    return result;
}

} // namespace Kest
