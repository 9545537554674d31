#pragma once
// The application's registry settings: values under the application key in the per-user settings
// store, each access a demo pass-through (recorded while recording, answered from the stream while
// playing, at the same point of the run). An empty key makes every operation fail without touching the
// store or the demo stream. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class SettingsStore;
}

namespace Kest
{

class DemoStream;

// Registry value types as the demo stream records them.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

class AppRegistry
{
public:
    AppRegistry();
    ~AppRegistry();
    AppRegistry(const AppRegistry&) = delete;
    AppRegistry& operator=(const AppRegistry&) = delete;

    // The application key ("Company\Product"); a trailing "\" is dropped.
    void SetKey(const std::string& key);
    [[nodiscard]] const std::string& GetKey() const { return mKey; }
    // The demo stream that records or answers the accesses, and the update count that stamps them; null
    // for none. Both outlive this object.
    void SetDemo(DemoStream* demo, const int* updateCount);

    // Value names may hold "\": the part before the last one is a sub-key of the application key.
    bool WriteRegistryValue(const std::string& name, std::uint32_t type, const std::uint8_t* data, std::uint32_t count);
    bool WriteRegistryString(const std::string& name, const std::string& text);
    bool WriteRegistryInt(const std::string& name, int value);
    bool WriteRegistryBool(const std::string& name, bool value);
    bool WriteRegistryData(const std::string& name, const std::uint8_t* data, std::uint32_t count);

    // count: in, the buffer's capacity; out, the value's size. false when the value is missing or larger
    // than the buffer.
    bool ReadRegistryValue(const std::string& name, std::uint32_t& type, std::uint8_t* buffer, std::uint32_t& count);
    bool ReadRegistryString(const std::string& name, std::string& text);
    bool ReadRegistryInt(const std::string& name, int& value);
    bool ReadRegistryBool(const std::string& name, bool& value);
    bool ReadRegistryData(const std::string& name, std::uint8_t* buffer, std::uint32_t& count);

    bool RegistryDeleteKey(const std::string& keyPath);
    // Not a demo pass-through: it acts on the store even during playback.
    void RegistryDeleteValue(const std::string& name);
    bool RegistryListKeys(const std::string& keyPath, std::vector<std::string>& names);

private:
    Platform::SettingsStore* Store();
    [[nodiscard]] bool Recording() const;
    [[nodiscard]] bool Playing() const;
    [[nodiscard]] int UpdateCount() const { return mUpdateCount != nullptr ? *mUpdateCount : 0; }
    // Playback: the recorded result bit of the next pass-through record; false on a damaged stream.
    bool ReplayResult(bool& result);
    void RecordResult(int code, bool result);

    std::string mKey;
    std::shared_ptr<Platform::SettingsStore> mStore;
    DemoStream* mDemo = nullptr;
    const int* mUpdateCount = nullptr;
};

} // namespace Kest
