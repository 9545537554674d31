// The pack reader: takes a private view of each pack once (later changes to the file never reach it),
// checks its table against the view's size before it trusts any record, and serves reads straight out of
// the view with the per-byte pack decoding (no system calls per read). Anything that is not a record of a pack, or not
// opened for reading, goes to the loose file.

#include "engine/pak_interface.hpp"

#include "engine/assert.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Only GetCodingFlag and SetCodingFlag touch it, with relaxed order, so it orders no other memory.
std::atomic<bool> gCodingFlag{false};
// The reader every wrapper finds; written before the entry function (or by tests), read by the main and
// loading threads.
std::atomic<PakInterface*> gPublished{nullptr};

constexpr int kEof = -1;
// FGetC and FGetS drop this byte from records, so a CR LF line end reads as a single LF.
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

char Upper(char c)
{
    // std::toupper needs a value that fits in unsigned char, so a char above 127 is widened
    // through unsigned char first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Upper(c);
    return out;
}

// "r", "rb", "rt" in any case: the modes that may be served from a pack.
bool IsReadMode(std::string_view mode)
{
    // Any other mode, such as "w" or "rb+", sends FOpen to the loose file.
    const std::string m = UpperCase(mode);
    return m == "R" || m == "RB" || m == "RT";
}

// Same text when separators are taken as equal and case is ignored.
bool SamePathPrefix(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // A separator of either kind matches any separator; every other character is compared
        // upper-cased.
        if (IsSeparator(a[i]) && IsSeparator(b[i]))
            continue;
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    }
    return true;
}

const std::uint8_t* RecordData(const PakRecord& record)
{
    // start counts from the beginning of the mapped pack, not from its data area; the record for
    // the whole pack has start 0.
    return record.pack->view.data + record.start;
}

// Checked over all 256 byte values at compile time, so the static_assert proves that XorBytes with
// the key gives the same bytes as the per-byte transform.
constexpr bool TransformIsXorWith(std::uint8_t (*transform)(std::uint8_t), std::uint8_t key)
{
    for (int b = 0; b < 256; ++b)
        if (transform(static_cast<std::uint8_t>(b)) != (b ^ key))
            return false;
    return true;
}
static_assert(TransformIsXorWith(PakTransform, kPakTransformKey) &&
                  TransformIsXorWith(CodingTransform, kCodingTransformKey),
              "XorBytes serves both transforms");

} // namespace

void XorBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t n, std::uint8_t key)
{
    // Multiplying by the repeated 0x01 bytes puts key in each of the eight bytes, so byte order
    // does not matter. n 13 takes one word of 8 bytes and then 5 single bytes; memcpy keeps the
    // word reads free of alignment needs.
    const std::uint64_t wordKey = 0x0101010101010101ULL * key;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        word ^= wordKey;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < n; ++i)
        to[i] = static_cast<std::uint8_t>(from[i] ^ key);
}

namespace
{

// Bounded, decoding reader over a mapped pack: every read is checked against the view's size.
class ViewReader
{
public:
    explicit ViewReader(const Platform::MappedFile& view) : mView(view) {}

    bool Byte(std::uint8_t& out)
    {
        // At the end nothing is read and mPos does not move.
        if (mPos >= mView.size)
            return false;
        out = PakTransform(mView.data[mPos++]);
        return true;
    }

    bool UInt(std::uint64_t& out, int bytes)
    {
        // Written as a difference so that mPos + bytes cannot overflow; mPos never exceeds the
        // size, so the difference cannot wrap. Bytes are little-endian: decoded 0x01 then 0x02
        // read as 0x0201.
        if (mView.size - mPos < static_cast<std::size_t>(bytes))
            return false;
        out = 0;
        for (int i = 0; i < bytes; ++i)
            out |= static_cast<std::uint64_t>(PakTransform(mView.data[mPos++])) << (8 * i);
        return true;
    }

    bool Text(std::size_t length, std::string& out)
    {
        if (mView.size - mPos < length)
            return false;
        out.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>(PakTransform(mView.data[mPos++]));
        return true;
    }

    [[nodiscard]] std::size_t Position() const { return mPos; }

private:
    const Platform::MappedFile& mView;
    std::size_t mPos = 0;
};

struct TableEntry
{
    std::string name;
    int size;
    std::uint64_t fileTime;
    // Record data follows the table in table order, so offset is the sum of the sizes of the
    // records before this one.
    std::int64_t offset; // from the data start
};

// Reads and checks the header and the table; empty text on success, else what is wrong.
std::string ReadTable(const Platform::MappedFile& view, std::vector<TableEntry>& entries, std::size_t& dataStart)
{
    ViewReader reader(view);
    std::uint64_t magic = 0;
    std::uint64_t version = 0;
    if (!reader.UInt(magic, 4) || magic != kPakMagic)
        return "bad magic";
    if (!reader.UInt(version, 4) || version != kPakVersion)
        return "unknown version";
    // Summed in 64 bits, so many large sizes cannot overflow before the final check.
    std::int64_t running = 0;
    for (;;)
    {
        std::uint8_t flags = 0;
        // A table that reaches the end of the file exactly ends there.
        if (!reader.Byte(flags) || (flags & kPakTableEnd))
            break;
        std::uint8_t length = 0;
        TableEntry entry{};
        std::uint64_t size = 0;
        // After its flags byte, each entry is a length byte, that many name bytes (0 to 255), a
        // 4-byte size and an 8-byte file time.
        if (!reader.Byte(length) || !reader.Text(length, entry.name) || !reader.UInt(size, 4) ||
            !reader.UInt(entry.fileTime, 8))
            return "table runs past the end of the file";
        // The 4-byte size is read as a signed 32-bit value, so 0x80000000 and above are rejected;
        // 0xFFFFFFFF, for example, gives -1.
        entry.size = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
        if (entry.size < 0)
            return "negative record size";
        entry.offset = running;
        running += entry.size;
        entries.push_back(std::move(entry));
    }
    // The data area starts right after the end flag byte, or at the end of the file when the table
    // ran up to it.
    dataStart = reader.Position();
    // After this check every record lies inside the view. Because the view is at most INT_MAX
    // bytes, each start and size fits in an int.
    if (static_cast<std::int64_t>(dataStart) + running > static_cast<std::int64_t>(view.size))
        return "record data runs past the end of the file";
    return {};
}

void FillFindData(const PakRecord& record, bool directory, PakFindData& data)
{
    // The caller chooses the directory flag. Only the low half of the size is set, and the name
    // keeps just the part after the last backslash.
    data = PakFindData{};
    data.attributes = directory ? Platform::kAttributeDirectory : 0;
    data.creationTime = record.fileTime;
    data.accessTime = record.fileTime;
    data.writeTime = record.fileTime;
    data.sizeLow = static_cast<std::uint32_t>(record.size);
    const auto slash = record.name.rfind('\\');
    data.name = slash == std::string::npos ? record.name : record.name.substr(slash + 1);
}

} // namespace

bool GetCodingFlag()
{
    return gCodingFlag.load(std::memory_order_relaxed);
}

void SetCodingFlag(bool flag)
{
    gCodingFlag.store(flag, std::memory_order_relaxed);
}

PakInterface* GetPakInterface()
{
    // Acquire pairs with the release in SetPakInterface and with the exchanges in the constructor
    // and destructor.
    return gPublished.load(std::memory_order_acquire);
}

void SetPakInterface(PakInterface* reader)
{
    gPublished.store(reader, std::memory_order_release);
}

// "C:\Game\data\..\Images/a.png" with working folder "C:\Game" loses the prefix "C:\Game\", the
// ".." undoes "DATA\", and the result is "IMAGES\A.PNG". Runs of separators become one "\",
// letters are upper-cased, and a ".." with nothing before it is kept as text.
std::string NormalizePakPath(std::string_view path)
{
    // An absolute path under the working folder becomes relative to it, so it finds the same record.
    const bool absolute = (path.size() > 1 && path[1] == ':') || (!path.empty() && IsSeparator(path[0]));
    if (absolute)
    {
        std::string prefix = Platform::CurrentDirectory();
        if (!prefix.empty())
        {
            if (!IsSeparator(prefix.back()))
                prefix += '\\';
            // The prefix is compared without regard to case or separator kind. An absolute path
            // outside the working folder keeps its leading part and is normalized whole.
            if (path.size() >= prefix.size() && SamePathPrefix(path.substr(0, prefix.size()), prefix))
                path.remove_prefix(prefix.size());
        }
    }

    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    const auto skipSeparators = [&]
    {
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
    };
    while (i < path.size())
    {
        const char c = path[i];
        if (IsSeparator(c))
        {
            out += '\\';
            ++i;
            skipSeparators();
            continue;
        }
        const bool parentSegment =
            c == '.' && i + 1 < path.size() && path[i + 1] == '.' && (i + 2 == path.size() || IsSeparator(path[i + 2]));
        if (parentSegment && !out.empty() && out.back() == '\\')
        {
            // Step back over the separator, then over the segment before it; a leading "\" stays.
            if (out.size() > 1)
            {
                out.pop_back();
                const auto slash = out.rfind('\\');
                out.resize(slash == std::string::npos ? 0 : slash + 1);
            }
            i += 2;
            skipSeparators();
            continue;
        }
        out += Upper(c);
        ++i;
    }
    return out;
}

PakInterface::PakInterface()
{
    PakInterface* none = nullptr;
    // Publishes this reader only when none is published yet, so constructing a later reader leaves
    // the first one in place.
    gPublished.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface()
{
    // Withdraw a published address so no wrapper calls a dead reader.
    PakInterface* self = this;
    // Clears the published pointer only when it points to this reader, and leaves any other
    // published reader alone.
    gPublished.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Records hold pointers to packs, so they are cleared before the views are unmapped.
    mRecords.clear();
    for (PakCollection& pack : mPacks)
        Platform::UnmapFile(pack.view);
}

bool PakInterface::OpenPack(const std::string& name)
{
    Platform::MappedFile view = Platform::MapFile(name);
    if (!view.data)
        return false;
    // Record offsets and sizes are ints.
    if (view.size > static_cast<std::size_t>(INT_MAX))
    {
        Log("PakInterface::OpenPack Damaged pack file: " + name + " (too large)", -1);
        Platform::UnmapFile(view);
        return false;
    }

    PakCollection& pack = mPacks.emplace_back();
    pack.fileName = name;
    pack.view = view;
    // The whole pack becomes a record under its upper-cased name as given. It is added before the
    // table is read, so it stays even when the table proves damaged.
    mRecords[UpperCase(name)] = PakRecord{&pack, name, 0, 0, static_cast<int>(view.size)};

    // Nothing of a damaged table is taken: all records are checked before the first is added.
    std::vector<TableEntry> entries;
    std::size_t dataStart = 0;
    const std::string damage = ReadTable(pack.view, entries, dataStart);
    if (!damage.empty())
    {
        Log("PakInterface::OpenPack Damaged pack file: " + name + " (" + damage + ")", -1);
        return false;
    }
    for (TableEntry& entry : entries)
    {
        // Name lengths run from 0: a record without a name keeps its place in the data but is left out of
        // the table, since no request could name it (an empty request must not open it).
        if (entry.name.empty())
            continue;
        // operator[] replaces an existing key, so a later record with the same name, in this pack
        // or a later one, hides the earlier record.
        PakRecord& record = mRecords[UpperCase(entry.name)];
        record.pack = &pack;
        record.name = std::move(entry.name);
        record.fileTime = entry.fileTime;
        record.start = static_cast<int>(static_cast<std::int64_t>(dataStart) + entry.offset);
        record.size = entry.size;
    }
    return true;
}

int PakInterface::Dummy(int, int)
{
    return 0;
}

PakFileHandle* PakInterface::FOpen(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    if (IsReadMode(mode))
    {
        // With mLooseFilesFirst, a loose file of the same name wins; the pack is searched only
        // when that file cannot be opened.
        if (mLooseFilesFirst)
            if (PakFileHandle* loose = EngineQ::LooseFileOpen(name, mode))
                return loose;
        const std::string key = NormalizePakPath(name);
        // Keys longer than kPakMaxKeyLength are not looked up and go to the loose file.
        if (key.size() <= kPakMaxKeyLength)
        {
            const auto it = mRecords.find(key);
            if (it != mRecords.end())
            {
                // The caller owns the handle and returns it through FClose; it reads from the view
                // through record.
                auto file = std::make_unique<PakFileHandle>();
                file->record = &it->second;
                return file.release();
            }
        }
    }
    return EngineQ::LooseFileOpen(name, mode);
}

int PakInterface::FClose(PakFileHandle* file)
{
    if (!file)
        return kEof;
    EngineQ::LooseFileClose(file); // also frees a record's handle, which has no stream
    return 0;
}

int PakInterface::FSeek(PakFileHandle* file, long offset, int origin)
{
    if (!file)
        return -1;
    if (!file->record)
        return EngineQ::LooseFileSeek(file, offset, origin);
    const std::int64_t size = file->record->size;
    std::int64_t position = file->position;
    switch (origin)
    {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position += offset;
        break;
    case SEEK_END:
        position = size + offset;
        break;
    default:
        break;
    }
    // The position is clamped instead of failing. With size 100, SEEK_END with offset 10 leaves
    // 100 and SEEK_SET with -5 leaves 0; an unknown origin keeps the position, and the call always
    // returns 0.
    file->position = static_cast<int>(std::clamp<std::int64_t>(position, 0, size));
    return 0;
}

int PakInterface::FTell(PakFileHandle* file)
{
    if (!file)
        return -1;
    if (!file->record)
        return EngineQ::LooseFileTell(file);
    return file->position;
}

std::size_t PakInterface::FRead(void* buffer, int elementSize, int count, PakFileHandle* file)
{
    if (file && !file->record)
        return EngineQ::LooseFileRead(buffer, elementSize, count, file);
    KEST_ASSERT(buffer || count <= 0, "PakInterface::FRead: no buffer behind a positive count");
    if (!file || !buffer || count <= 0)
        return 0;
    elementSize = std::max(elementSize, 1);
    const PakRecord& record = *file->record;
    // The sizes are multiplied in 64 bits, so a large count cannot overflow, and the copy stops at
    // the record's end. With elementSize 4, count 10 and 30 bytes left, all 30 bytes are copied
    // and the position advances by 30, but 7 is returned.
    const std::int64_t wanted = static_cast<std::int64_t>(elementSize) * count;
    const int n = static_cast<int>(std::min<std::int64_t>(wanted, record.size - file->position));
    XorBytes(RecordData(record) + file->position, static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(n),
             kPakTransformKey);
    file->position += n;
    return static_cast<std::size_t>(n / elementSize);
}

int PakInterface::FGetC(PakFileHandle* file)
{
    if (!file)
        return kEof;
    if (!file->record)
        return EngineQ::LooseFileGetC(file);
    const PakRecord& record = *file->record;
    const std::uint8_t* data = RecordData(record);
    // Carriage returns are skipped, so the result is a byte other than 13 in 0..255, or kEof at
    // the end.
    while (file->position < record.size)
    {
        const std::uint8_t b = PakTransform(data[file->position++]);
        if (b != kCarriageReturn)
            return b;
    }
    return kEof;
}

int PakInterface::UnGetC(int character, PakFileHandle* file)
{
    if (!file)
        return kEof;
    if (!file->record)
        return EngineQ::LooseFileUnGetC(character, file);
    // Steps back one byte without writing character into the record. The next read gives the byte
    // stored in the record, not the one passed; at position 0 the position stays put.
    file->position = std::max(file->position - 1, 0);
    return character;
}

wchar_t* PakInterface::FGetWS(wchar_t* buffer, int, PakFileHandle*)
{
    // Reads nothing and returns buffer unchanged, for pack records and loose files alike.
    return buffer;
}

char* PakInterface::FGetS(char* buffer, int length, PakFileHandle* file)
{
    if (!file || !buffer || length <= 0)
        return nullptr;
    if (!file->record)
        return EngineQ::LooseFileGetS(buffer, length, file);
    const PakRecord& record = *file->record;
    const std::uint8_t* data = RecordData(record);
    int stored = 0;
    // Stops after a line feed, which is stored, or once length - 1 bytes are stored; carriage
    // returns are dropped and do not count.
    while (stored < length - 1 && file->position < record.size)
    {
        const std::uint8_t b = PakTransform(data[file->position++]);
        if (b == kCarriageReturn)
            continue;
        buffer[stored++] = static_cast<char>(b);
        if (b == kLineFeed)
            break;
    }
    // Null only when nothing was stored and the record has ended. With length 1 the loop never
    // runs, so a record that has not ended gives an empty string.
    if (stored == 0 && file->position >= record.size)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

bool PakInterface::FEof(PakFileHandle* file)
{
    if (!file)
        return true;
    if (!file->record)
        return EngineQ::LooseFileEof(file);
    return file->position >= file->record->size;
}

PakFindResult PakInterface::FindFirst(const char* pattern, PakFindData* data)
{
    if (!pattern || !data)
        return nullptr;
    auto handle = std::make_unique<PakFindHandle>();
    handle->pattern = NormalizePakPath(pattern);
    // The pack tables are searched first. When the pattern has no "*" or no record matches, the
    // system search starts instead.
    if (!PakWildcardMatch(*handle, *data) && !StartSystemSearch(*handle, *data))
        return nullptr;
    return handle.release();
}

bool PakInterface::FindNext(PakFindResult handle, PakFindData* data)
{
    if (!handle || !data)
        return false;
    // Once the system search has started, every later call goes to it, so a search lists pack
    // records first and then system matches.
    if (handle->systemHandle)
        return Platform::FindNext(handle->systemHandle, *data);
    return PakWildcardMatch(*handle, *data) || StartSystemSearch(*handle, *data);
}

bool PakInterface::FindClose(PakFindResult handle)
{
    if (!handle)
        return false;
    // Owning the handle frees it on return, after any system search has been closed.
    std::unique_ptr<PakFindHandle> owned(handle);
    if (owned->systemHandle)
        Platform::FindClose(owned->systemHandle);
    return true;
}

bool PakInterface::StartSystemSearch(PakFindHandle& handle, PakFindData& data) const
{
    handle.systemHandle = Platform::FindFirst(handle.pattern, data);
    return handle.systemHandle != nullptr;
}

bool PakInterface::PakWildcardMatch(PakFindHandle& handle, PakFindData& data) const
{
    const std::string& pattern = handle.pattern;
    // Only the first "*" splits the pattern: "IMAGES\*.PNG" gives prefix "IMAGES\" and tail
    // ".PNG". The pattern was normalized, so it compares directly with the upper-cased keys.
    const auto star = pattern.find('*');
    if (star == std::string::npos)
        return false;
    const std::string_view prefix = std::string_view(pattern).substr(0, star);
    const std::string_view tail = std::string_view(pattern).substr(star + 1);

    auto it = mRecords.lower_bound(std::string(prefix));
    // A continuing search resumes after the last key it returned; if that key is gone, the pack
    // search ends.
    if (!handle.lastMatch.empty())
    {
        it = mRecords.find(handle.lastMatch);
        if (it == mRecords.end())
            return false;
        ++it;
    }
    // Keys sharing the prefix are consecutive in the ordered table.
    for (; it != mRecords.end() && std::string_view(it->first).substr(0, prefix.size()) == prefix; ++it)
    {
        const std::string& key = it->first;
        const bool tailMatches =
            tail.empty() || tail == ".*" ||
            (key.size() >= tail.size() && std::string_view(key).substr(key.size() - tail.size()) == tail);
        if (!tailMatches)
            continue;
        // A match counts as a directory when the tail contains a backslash.
        FillFindData(it->second, tail.find('\\') != std::string_view::npos, data);
        handle.lastMatch = key;
        return true;
    }
    return false;
}
