/*
 * Keeps an application's settings as registry-style keys holding typed values, in memory and in a
 * text settings.reg file under ConfigHome. Load parses the file into mKeys once, when the store is
 * made. Each change is applied in memory, then Persist serializes the whole store and writes it
 * atomically; if that write fails, the change is rolled back. A read fault found at load makes
 * every save refuse, so a file that couldn't be read is never replaced. Shared hands out one store
 * per resolved file path, and problems wait in a single Notice until TakeNotice collects it.
 */
#include "platform/fs.hpp"
#include "platform/settings.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

// File format, one entry per line ("; " lines are comments):
//   ["Sub\Key"]               a key ("" is the application key); the values below belong to it
//   "Name"=dword:0000000a     REG_DWORD, hexadecimal
//   "Name"=sz:"text"          REG_SZ; "\\", "\"" and "\xHH" (control bytes) are the only escapes
//   "Name"=hex:01,ff          REG_BINARY; "hex:" alone is an empty block
//   "Name"=hex(7):01,02       any other type number, as bytes

namespace Platform
{
namespace
{

// Only the ASCII letters A to Z are folded; bytes above 0x7f, as in UTF-8 text, compare exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Writes the bytes as quoted text that ParseQuoted reads back to the same bytes. A quote or
// backslash gets a backslash in front, and control bytes and DEL become \xHH, so a tab becomes
// \x09. Bytes 0x80 and above pass through unchanged.
void AppendQuoted(std::string& out, const std::uint8_t* bytes, std::size_t size)
{
    out += '"';
    for (std::size_t i = 0; i < size; ++i)
    {
        const std::uint8_t c = bytes[i];
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            // A backslash, an x, two digits and the terminator take five of the eight bytes.
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
        else
            out += static_cast<char>(c);
    }
    out += '"';
}

void AppendQuoted(std::string& out, std::string_view text)
{
    AppendQuoted(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Gives the value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at pos; pos ends after the closing quote. false on a malformed text.
bool ParseQuoted(std::string_view line, std::size_t& pos, std::string& text)
{
    text.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos)
    {
        const char c = line[pos];
        if (c == '"')
        {
            ++pos;
            return true;
        }
        if (c != '\\')
        {
            text += c;
            continue;
        }
        // A backslash at the very end leaves the text without a closing quote.
        if (++pos >= line.size())
            return false;
        const char e = line[pos];
        if (e == '"' || e == '\\')
            text += e;
        else if (e == 'x' && pos + 2 < line.size() && HexDigit(line[pos + 1]) >= 0 && HexDigit(line[pos + 2]) >= 0)
        {
            // The \x escape needs exactly two hex digits, so "\x0a" gives byte 10. pos skips both
            // digits and the loop's increment steps past the last one. The pos + 2 < size test
            // also leaves room for a closing quote.
            text += static_cast<char>(HexDigit(line[pos + 1]) * 16 + HexDigit(line[pos + 2]));
            pos += 2;
        }
        else
            return false;
    }
    // Running out of line before a closing quote makes the text malformed.
    return false;
}

// Reads comma-separated two-digit hex bytes such as "01,ff". Empty text gives an empty block; a
// lone digit, a missing comma or a trailing comma fails.
bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::size_t pos = 0;
    while (pos < text.size())
    {
        if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1])));
        pos += 2;
        if (pos < text.size())
        {
            if (text[pos] != ',')
                return false;
            ++pos;
            if (pos == text.size())
                return false;
        }
    }
    return true;
}

// The first entry on the way to filePath that stands where a folder should be and is none; empty when every
// folder on the way is one or is missing (and can be made).
std::string NonFolderOnTheWay(const std::string& filePath)
{
    // The search starts at index 1, so the leading slash of an absolute path yields no empty
    // folder name. For "/a/b/settings.reg" it checks "/a", then "/a/b". The first missing folder
    // ends the walk, since nothing below it can exist.
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1))
    {
        const std::string folder = filePath.substr(0, slash);
        if (!Exists(folder))
            return {};
        if (!IsDirectory(folder))
            return folder;
    }
    return {};
}

bool MakeParentFolders(const std::string& filePath)
{
    // Creates each missing folder, outermost first, and returns false at the first one that can't
    // be made.
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1))
    {
        const std::string folder = filePath.substr(0, slash);
        if (!IsDirectory(folder) && !MakeDirectory(folder, true))
            return false;
    }
    return true;
}

} // namespace

// Turns an application key into a path under ConfigHome. It splits on either slash and drops
// empty, "." and ".." parts, so "Tools\Viewer" becomes ConfigHome() +
// "/Tools/Viewer/settings.reg". A key with no usable part gives an empty path, and no file.
std::string SettingsFilePath(std::string_view appKey)
{
    std::string relative;
    std::size_t start = 0;
    // Using <= lets the loop handle the part after the last separator, or the whole key when there
    // is none.
    while (start <= appKey.size())
    {
        std::size_t end = appKey.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = appKey.size();
        const std::string_view part = appKey.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
        {
            relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    if (relative.empty())
        return {};
    return ConfigHome() + relative + "/settings.reg";
}

// Splits at the last backslash, so "A\B\Size" gives key "A\B" and value "Size". With no backslash
// the key path is empty, which is the application key.
void SplitSettingName(std::string_view fullName, std::string& keyPath, std::string& valueName)
{
    const std::size_t slash = fullName.rfind('\\');
    if (slash == std::string_view::npos)
    {
        keyPath.clear();
        valueName = std::string(fullName);
        return;
    }
    keyPath = std::string(fullName.substr(0, slash));
    valueName = std::string(fullName.substr(slash + 1));
}

// Orders names ignoring ASCII case, comparing folded bytes as unsigned. A proper prefix sorts
// first, so "Win" comes before "window".
bool SettingsStore::NoCaseLess::operator()(std::string_view a, std::string_view b) const
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const char ca = LowerAscii(a[i]);
        const char cb = LowerAscii(b[i]);
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    }
    return a.size() < b.size();
}

// An appKey that gives no path leaves the store empty, since Load returns at once.
SettingsStore::SettingsStore(std::string_view appKey) : mFilePath(SettingsFilePath(appKey))
{
    Load();
}

namespace
{
// Guards the shared-store map. The map itself is a function-local static, so it exists before its
// first use.
std::mutex gSharedMutex;
std::map<std::string, std::shared_ptr<SettingsStore>>& SharedStores()
{
    static std::map<std::string, std::shared_ptr<SettingsStore>> stores;
    return stores;
}
} // namespace

// Stores are keyed by file path, not by appKey, so "A/B" and "A\B" share one store. Returns null
// when the key gives no path.
std::shared_ptr<SettingsStore> SettingsStore::Shared(std::string_view appKey)
{
    const std::string path = SettingsFilePath(appKey);
    if (path.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(gSharedMutex);
    std::shared_ptr<SettingsStore>& store = SharedStores()[path];
    if (!store)
        store = std::make_shared<SettingsStore>(appKey);
    return store;
}

// Only the map's references are dropped; stores already handed out live on with their holders. The
// next Shared call loads a new store from the file.
void SettingsStore::ForgetShared()
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    SharedStores().clear();
}

// Loads from the given path directly, without SettingsFilePath and without the shared map.
std::unique_ptr<SettingsStore> SettingsStore::FromFile(const std::string& path)
{
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->mFilePath = path;
    store->Load();
    return store;
}

// Rejoins the non-empty parts with backslashes, so "/A//B\" becomes "A\B". Unlike
// SettingsFilePath, this keeps "." and ".." as names.
std::string SettingsStore::NormalizeKeyPath(std::string_view keyPath)
{
    std::string result;
    std::size_t start = 0;
    while (start <= keyPath.size())
    {
        std::size_t end = keyPath.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = keyPath.size();
        const std::string_view part = keyPath.substr(start, end - start);
        if (!part.empty())
        {
            if (!result.empty())
                result += '\\';
            result += part;
        }
        start = end + 1;
    }
    return result;
}

void SettingsStore::Load()
{
    mKeys.clear();
    mReadFault.clear();
    if (mFilePath.empty())
        return;
    if (const std::string blocker = NonFolderOnTheWay(mFilePath); !blocker.empty())
    {
        // A non-folder standing on the way is recorded as a read fault, so Persist never tries to
        // write there.
        mReadFault = "'" + blocker + "' is no folder";
        mNotice = {"Settings can't be kept: '" + blocker + "' stands where their folder should be and is no folder; " +
                       "settings changed now are lost at the quit",
                   true};
        return;
    }
    std::FILE* file = OpenFile(mFilePath, "rb");
    if (file == nullptr)
    {
        // Missing is a first start; anything else there is someone's file, which defaults must not replace.
        mReadFault = UnreadableReason(mFilePath);
        // An empty reason is taken as a missing file, which leaves the store empty and still able
        // to save.
        if (!mReadFault.empty())
            mNotice = {"The settings file '" + mFilePath + "' can't be read (" + mReadFault +
                           "); it is not saved over, so settings changed now are lost at the quit",
                       false};
        return;
    }
    std::string content;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        content.append(chunk, got);
    const bool readFailed = std::ferror(file) != 0;
    // errno is taken before fclose can change it; EIO is used when the read failed without setting
    // errno.
    const int readError = errno;
    std::fclose(file);
    if (readFailed)
    {
        // Half a file read is no file read: its other values would be lost at the first save.
        mReadFault = std::strerror(readError != 0 ? readError : EIO);
        mNotice = {"The settings file '" + mFilePath + "' can't be read (" + mReadFault +
                       "); it is not saved over, so settings changed now are lost at the quit",
                   false};
        return;
    }

    ValueMap* current = nullptr; // values before any key line are skipped
    std::size_t lineStart = 0;
    while (lineStart < content.size())
    {
        std::size_t lineEnd = content.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = content.size();
        std::string_view line(content.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // A line may end in CR LF; the CR is dropped, so such files still parse.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;

        std::string text;
        std::size_t pos = 0;
        if (line[0] == '[')
        {
            pos = 1;
            // A key line must be exactly a bracket, quoted text and a closing bracket, with
            // nothing after. A malformed key line sets current to null, so its values are skipped
            // rather than added to the previous key.
            if (!ParseQuoted(line, pos, text) || pos + 1 != line.size() || line[pos] != ']')
            {
                current = nullptr;
                continue;
            }
            const std::string path = NormalizeKeyPath(text);
            // Keys above a sub-key exist too, as they do in the registry.
            for (std::size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1))
                mKeys.try_emplace(path.substr(0, slash));
            // The application key "" always exists once any valid key line has been read.
            mKeys.try_emplace(std::string());
            current = &mKeys[path];
            continue;
        }
        // A value line needs a quoted name followed directly by '='. Any other line is ignored,
        // and so is a value before the first valid key line.
        if (current == nullptr || !ParseQuoted(line, pos, text) || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        const std::string_view rest = line.substr(pos);
        // A later line with the same name replaces the earlier value.
        Value value;
        if (rest.substr(0, 6) == "dword:")
        {
            // At most eight hex digits, so the number fits in 32 bits. "0000000a" gives 10, stored
            // low byte first as 0a,00,00,00, the order ReadDword expects.
            const std::string_view digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8)
                continue;
            std::uint32_t number = 0;
            bool ok = true;
            for (char c : digits)
            {
                const int d = HexDigit(c);
                ok = ok && d >= 0;
                // A bad digit adds 0 but clears ok, so the line is dropped after the loop.
                number = number * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (!ok)
                continue;
            value.type = kSettingDword;
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        else if (rest.substr(0, 3) == "sz:")
        {
            std::string body;
            std::size_t bodyPos = 0;
            const std::string_view quoted = rest.substr(3);
            // The quoted text must fill the rest of the line.
            if (!ParseQuoted(quoted, bodyPos, body) || bodyPos != quoted.size())
                continue;
            value.type = kSettingString;
            value.data.assign(body.begin(), body.end());
        }
        else if (rest.substr(0, 4) == "hex:")
        {
            if (!ParseHexBytes(rest.substr(4), value.data))
                continue;
            value.type = kSettingBinary;
        }
        else if (rest.substr(0, 4) == "hex(")
        {
            // The type number sits between "hex(" and "):" and may have at most eight hex digits.
            // "hex(7):01,02" gives type 7 with bytes 01 and 02; close <= 4 rejects an empty
            // number.
            const std::size_t close = rest.find("):");
            if (close == std::string_view::npos || close <= 4)
                continue;
            std::uint32_t type = 0;
            bool ok = close - 4 <= 8;
            for (char c : rest.substr(4, close - 4))
            {
                const int d = HexDigit(c);
                ok = ok && d >= 0;
                type = type * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (!ok || !ParseHexBytes(rest.substr(close + 2), value.data))
                continue;
            value.type = type;
        }
        else
            continue;
        (*current)[text] = std::move(value);
    }
}

// Writes the format Load reads: each key line in map order, followed by its values. A key with no
// values still gets its line, so it survives a reload. A DWORD whose data isn't four bytes is
// written in the hex(type) form, so none of its bytes are lost.
std::string SettingsStore::Serialize() const
{
    std::string out = "; Settings store. Rewritten as a whole by the program whenever a value changes.\n";
    for (const auto& [path, values] : mKeys)
    {
        out += '[';
        AppendQuoted(out, path);
        out += "]\n";
        for (const auto& [name, value] : values)
        {
            AppendQuoted(out, name);
            out += '=';
            if (value.type == kSettingDword && value.data.size() == 4)
            {
                // The bytes are put back together low byte first, matching the order Load stores
                // them in.
                const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) |
                                             (static_cast<std::uint32_t>(value.data[1]) << 8) |
                                             (static_cast<std::uint32_t>(value.data[2]) << 16) |
                                             (static_cast<std::uint32_t>(value.data[3]) << 24);
                char digits[16];
                std::snprintf(digits, sizeof(digits), "dword:%08x", number);
                out += digits;
            }
            else if (value.type == kSettingString)
            {
                out += "sz:";
                AppendQuoted(out, value.data.data(), value.data.size());
            }
            else
            {
                char head[24];
                if (value.type == kSettingBinary)
                    std::snprintf(head, sizeof(head), "hex:");
                else
                    std::snprintf(head, sizeof(head), "hex(%x):", value.type);
                out += head;
                for (std::size_t i = 0; i < value.data.size(); ++i)
                {
                    char byte[4];
                    // Commas go only between bytes; empty data writes the head alone, such as
                    // "hex:".
                    std::snprintf(byte, sizeof(byte), i == 0 ? "%02x" : ",%02x", value.data[i]);
                    out += byte;
                }
            }
            out += '\n';
        }
    }
    return out;
}

// Refuses while a read fault stands, so a file that couldn't be read is never overwritten. The
// failure notice is set only once per store, so repeated failed saves leave one message.
// mPersistCount counts successful writes. Each caller shown holds mMutex during the call.
bool SettingsStore::Persist()
{
    if (!mReadFault.empty())
        return false;
    std::string failure;
    if (!MakeParentFolders(mFilePath))
        failure = std::string("its folder can't be made (") + std::strerror(errno) + ")";
    else
    {
        const std::string text = Serialize();
        if (WriteFileAtomic(mFilePath, text.data(), text.size(), true, &failure))
        {
            ++mPersistCount;
            return true;
        }
    }
    if (!mWriteFailureTold)
    {
        mWriteFailureTold = true;
        mNotice = {"Can't save the settings file '" + mFilePath + "': " + failure, false};
    }
    return false;
}

SettingsStore::Notice SettingsStore::TakeNotice()
{
    // Hands over the pending notice and clears it, so each notice is taken once; when none is
    // pending, the result is an empty Notice.
    std::lock_guard<std::mutex> lock(mMutex);
    Notice notice = std::move(mNotice);
    mNotice = Notice{};
    return notice;
}

std::string SettingsStore::ReadFault() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReadFault;
}

bool SettingsStore::KeyExists(std::string_view keyPath) const
{
    if (!IsUsable())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    // Separators are normalized first, so "A/B" finds the key "A\B".
    return mKeys.find(NormalizeKeyPath(keyPath)) != mKeys.end();
}

bool SettingsStore::CreateKey(std::string_view keyPath)
{
    if (!IsUsable())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string path = NormalizeKeyPath(keyPath);
    if (mKeys.find(path) != mKeys.end())
        return true;
    // The whole key map is copied, so a failed save also removes any parent keys added below. Like
    // Load, this creates the application key and every parent of the new key.
    const KeyMap before = mKeys;
    mKeys.try_emplace(std::string());
    for (std::size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1))
        mKeys.try_emplace(path.substr(0, slash));
    mKeys.try_emplace(path);
    if (Persist())
        return true;
    mKeys = before;
    return false;
}

bool SettingsStore::ReadValue(std::string_view keyPath, std::string_view name, std::uint32_t& type,
                              std::vector<std::uint8_t>& data) const
{
    if (!IsUsable())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto key = mKeys.find(NormalizeKeyPath(keyPath));
    if (key == mKeys.end())
        return false;
    const auto value = key->second.find(name);
    if (value == key->second.end())
        return false;
    type = value->second.type;
    data = value->second.data;
    return true;
}

bool SettingsStore::WriteValue(std::string_view keyPath, std::string_view name, std::uint32_t type, const void* data,
                               std::size_t size)
{
    // Null data is accepted only with size 0, which stores an empty value.
    if (!IsUsable() || (data == nullptr && size > 0))
        return false;
    Value value;
    value.type = type;
    if (size > 0)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        value.data.assign(bytes, bytes + size);
    }
    const std::string path = NormalizeKeyPath(keyPath);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto key = mKeys.find(path);
        if (key != mKeys.end())
        {
            const auto old = key->second.find(name);
            if (old != key->second.end() && old->second == value)
                return true; // unchanged: nothing to write
        }
    }
    // CreateKey may already have saved a new key. If saving the value then fails, only the value
    // is undone and the new key stays.
    if (!CreateKey(path))
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    ValueMap& values = mKeys[path];
    const auto old = values.find(name);
    if (old != values.end())
    {
        const Value previous = old->second;
        old->second = std::move(value);
        if (Persist())
            return true;
        old->second = previous;
        return false;
    }
    const auto added = values.emplace(std::string(name), std::move(value)).first;
    if (Persist())
        return true;
    values.erase(added);
    return false;
}

bool SettingsStore::DeleteValue(std::string_view keyPath, std::string_view name)
{
    if (!IsUsable())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto key = mKeys.find(NormalizeKeyPath(keyPath));
    if (key == mKeys.end())
        return false;
    const auto value = key->second.find(name);
    if (value == key->second.end())
        return false;
    // The stored name and value are copied before the erase, so the exact entry can be put back if
    // the save fails.
    const std::string oldName = value->first;
    const Value previous = value->second;
    key->second.erase(value);
    if (Persist())
        return true;
    key->second.emplace(oldName, previous);
    return false;
}

bool SettingsStore::DeleteKey(std::string_view keyPath)
{
    if (!IsUsable())
        return false;
    const std::string path = NormalizeKeyPath(keyPath);
    // The application key "" can't be deleted.
    if (path.empty())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto key = mKeys.find(path);
    if (key == mKeys.end())
        return false;
    // A key with sub-keys stays, as with the registry's delete.
    for (const auto& entry : mKeys)
        if (entry.first.size() > path.size() && entry.first[path.size()] == '\\' &&
            EqualNoCase(std::string_view(entry.first).substr(0, path.size()), path))
            return false;
    // The key's values are moved out before the erase, so the key can be restored whole if the
    // save fails.
    const std::string oldPath = key->first;
    ValueMap previous = std::move(key->second);
    mKeys.erase(key);
    if (Persist())
        return true;
    mKeys.emplace(oldPath, std::move(previous));
    return false;
}

// Lists only the direct children of keyPath: under "A", the keys "A\B" and "A\B\C" give just "B".
// For the application key, that is every key without a backslash except "" itself. Returns false
// if keyPath doesn't exist.
bool SettingsStore::ListKeys(std::string_view keyPath, std::vector<std::string>& names) const
{
    names.clear();
    if (!IsUsable())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string path = NormalizeKeyPath(keyPath);
    if (mKeys.find(path) == mKeys.end())
        return false;
    const std::size_t prefix = path.empty() ? 0 : path.size() + 1;
    for (const auto& entry : mKeys)
    {
        const std::string& candidate = entry.first;
        // The size test skips the key itself and anything shorter; for the application key, it
        // skips only "".
        if (candidate.size() <= prefix || candidate.empty())
            continue;
        if (!path.empty() &&
            (candidate[path.size()] != '\\' || !EqualNoCase(std::string_view(candidate).substr(0, path.size()), path)))
            continue;
        const std::string_view rest = std::string_view(candidate).substr(prefix);
        if (rest.find('\\') == std::string_view::npos)
            names.emplace_back(rest);
    }
    return true;
}

bool SettingsStore::ReadDword(std::string_view keyPath, std::string_view name, std::uint32_t& value) const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Fails unless the value is of DWORD type with exactly four bytes; the bytes are read low byte
    // first.
    if (!ReadValue(keyPath, name, type, data) || type != kSettingDword || data.size() != 4)
        return false;
    value = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
            (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    return true;
}

bool SettingsStore::WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value)
{
    // Stored low byte first, so 10 becomes 0a,00,00,00.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return WriteValue(keyPath, name, kSettingDword, bytes, sizeof(bytes));
}

bool SettingsStore::ReadString(std::string_view keyPath, std::string_view name, std::string& text) const
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // The type must be a string; the bytes are copied as they are, including any zero bytes.
    if (!ReadValue(keyPath, name, type, data) || type != kSettingString)
        return false;
    text.assign(data.begin(), data.end());
    return true;
}

bool SettingsStore::WriteString(std::string_view keyPath, std::string_view name, std::string_view text)
{
    // text need not end in a zero byte; only its size bytes are stored, with no terminator added.
    return WriteValue(keyPath, name, kSettingString, text.data(), text.size());
}

} // namespace Platform
