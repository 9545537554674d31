#pragma once
// The per-user settings store that stands in for the Windows registry key of an application.
// One text file per application key: <config home>/<key, "\" as folders>/settings.reg, mode 0600.
// The file is read once when the store is made; every change is applied in memory and, only when a value
// really changed, the whole file is rewritten atomically (temporary file, flush, rename). Writing the same
// value again never touches the disk, so a caller may set a value on every frame.
//
// Keys are addressed by a path of sub-key names separated by "\" below the application key ("" is the
// application key itself). Key and value names ignore ASCII case, as registry names do, and keep the case
// they were first written with. A store made with an empty application key fails every operation.
//
// A settings file that is there but can't be read (no permission, a named pipe, a link to a device or to a disk
// not mounted) is not taken as missing: it is never saved over for the life of the store, and every write fails,
// since the file's own values would be lost. The same goes for a store whose folder can't exist because a file
// stands where one of its folders should be. A file behind a link is read and written through the link.
// Neither is this layer's to tell a person: TakeNotice hands the words over once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

// Value types; the numbers are the registry's, since demo streams carry them.
constexpr std::uint32_t kSettingString = 1; // REG_SZ: bytes of a narrow text, stored without terminator
constexpr std::uint32_t kSettingBinary = 3; // REG_BINARY
constexpr std::uint32_t kSettingDword = 4;  // REG_DWORD: 4 bytes, little-endian

// The file that holds the settings of an application key; empty for an empty key. Empty, "." and ".."
// parts of the key are dropped, so a key can never name a file outside the config folder.
[[nodiscard]] std::string SettingsFilePath(std::string_view appKey);

// Splits a registry-style value name "Sub\Key\Value" at its last "\" into key path and value name.
void SplitSettingName(std::string_view fullName, std::string& keyPath, std::string& valueName);

class SettingsStore
{
public:
    // Loads the file of the key now (a missing file is an empty store; unreadable lines are skipped).
    explicit SettingsStore(std::string_view appKey);
    // The one store of the process for a key: every user of a key (settings, the 3-D tester, the demo
    // dialogs) must share it, since each store rewrites the whole file from its own copy. Made and loaded
    // on first use; null for an empty key.
    static std::shared_ptr<SettingsStore> Shared(std::string_view appKey);
    // Drops the shared stores, so the next Shared() reads the files again (a restart, in tests).
    static void ForgetShared();
    // Loads from an explicit file (tests, tools).
    static std::unique_ptr<SettingsStore> FromFile(const std::string& path);

    [[nodiscard]] bool IsUsable() const { return !mFilePath.empty(); }
    [[nodiscard]] const std::string& FilePath() const { return mFilePath; }

    // Whether the key exists (the application key exists once anything was written to it).
    [[nodiscard]] bool KeyExists(std::string_view keyPath) const;
    // Creates the key and the keys above it; true when it exists afterwards and the file was written.
    bool CreateKey(std::string_view keyPath);

    // false when the key or the value is missing.
    bool ReadValue(std::string_view keyPath, std::string_view name, std::uint32_t& type,
                   std::vector<std::uint8_t>& data) const;
    // Creates the key when missing. The result is the real outcome: false when the file could not be
    // written, in which case the store keeps its previous contents.
    bool WriteValue(std::string_view keyPath, std::string_view name, std::uint32_t type, const void* data,
                    std::size_t size);
    // false when the key or the value is missing or the file could not be written.
    bool DeleteValue(std::string_view keyPath, std::string_view name);
    // Deletes a key that has no sub-keys (as the registry's delete does); never the application key itself.
    bool DeleteKey(std::string_view keyPath);
    // The names of the direct sub-keys, in name order; false when the key is missing.
    bool ListKeys(std::string_view keyPath, std::vector<std::string>& names) const;

    // Typed helpers over ReadValue/WriteValue.
    bool ReadDword(std::string_view keyPath, std::string_view name, std::uint32_t& value) const;
    bool WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value);
    bool ReadString(std::string_view keyPath, std::string_view name, std::string& text) const;
    bool WriteString(std::string_view keyPath, std::string_view name, std::string_view text);

    // How many times the file was rewritten since the store was made (tests check that no-op writes stay
    // in memory).
    [[nodiscard]] int PersistCount() const { return mPersistCount; }

    // What a person should be told about the file, once: it can't be read and is not saved over, its folder
    // can't be made, or (the first time only) a write failed and why. Empty when there is nothing new to tell.
    struct Notice
    {
        std::string text;
        bool folderUnusable = false; // a file stands where a folder of the store should be
    };
    [[nodiscard]] Notice TakeNotice();
    // Why the file is never saved over this session; empty when it may be.
    [[nodiscard]] std::string ReadFault() const;

private:
    struct NoCaseLess
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct Value
    {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        bool operator==(const Value&) const = default;
    };
    using ValueMap = std::map<std::string, Value, NoCaseLess>;
    // Key path ("" for the application key, "A\B" for sub-keys) -> its values.
    using KeyMap = std::map<std::string, ValueMap, NoCaseLess>;

    SettingsStore() = default;
    void Load();
    bool Persist(); // writes mKeys; false on any failure
    [[nodiscard]] std::string Serialize() const;
    static std::string NormalizeKeyPath(std::string_view keyPath);

    std::string mFilePath;
    KeyMap mKeys;
    int mPersistCount = 0;
    std::string mReadFault; // set by Load: the file is never written while it holds a reason
    Notice mNotice;         // not yet taken
    bool mWriteFailureTold = false;
    mutable std::mutex mMutex;
};

} // namespace Platform
