#pragma once
// The pack reader. All content can ship in one pack file ("main.pak"); a name that no pack holds is read
// from disk. Packs are mapped once and stay mapped while the reader lives; records are found by their
// upper-case stored name ("CONTENT\IMAGES\X.PNG"). Every byte of a pack is stored through the pack
// transform, and data read through the wrappers passes the coding transform while the coding flag is
// clear. Both transforms only obscure the data; they protect nothing.
//
// Pack layout (every byte stored through the pack transform; numbers little-endian): magic, version 0,
// a table of records {flags, name length, name, int32 size, FILETIME} ended by a flags byte with bit 0x80,
// then the data of every record in table order. A damaged pack (outside input) is refused whole.

#include "platform/fs.hpp"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <string_view>

// Per-byte transforms, each its own inverse.
constexpr std::uint8_t kPakTransformKey = 0x5A;
constexpr std::uint8_t kCodingTransformKey = 0xC3;
[[nodiscard]] constexpr std::uint8_t PakTransform(std::uint8_t b)
{
    return b ^ kPakTransformKey;
}
[[nodiscard]] constexpr std::uint8_t PakTransformInverse(std::uint8_t b)
{
    return b ^ kPakTransformKey;
}
[[nodiscard]] constexpr std::uint8_t CodingTransform(std::uint8_t b)
{
    return b ^ kCodingTransformKey;
}
[[nodiscard]] constexpr std::uint8_t CodingTransformInverse(std::uint8_t b)
{
    return b ^ kCodingTransformKey;
}

// Both transforms are XOR with a key: this applies one to a run of bytes a word at a time (from and to
// may be the same buffer), since every content byte passes through it.
void XorBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t n, std::uint8_t key);

constexpr std::uint32_t kPakMagic = 0xBAC04AC0;
constexpr std::uint32_t kPakVersion = 0;
constexpr std::uint8_t kPakTableEnd = 0x80; // flags bit that ends the record table
// Longest normalised request that is looked up in the packs; longer ones go to disk only.
constexpr std::size_t kPakMaxKeyLength = 255;

// Process-wide; clear at start. Read on every wrapper call.
[[nodiscard]] bool GetCodingFlag();
void SetCodingFlag(bool flag);

// One mapped pack. Lives in the reader's pack list, whose nodes never move, so records point at it.
struct PakCollection
{
    std::string fileName;      // as passed to OpenPack
    Platform::MappedFile view; // the whole file, read-only
};

struct PakRecord
{
    PakCollection* pack{};
    std::string name;           // stored name in its stored case
    std::uint64_t fileTime = 0; // FILETIME: 100 ns since 1601
    // Offset of the data within pack->view; start + size never passes the view. Only the record that
    // covers a pack file itself (keyed by the name given to OpenPack) has start 0.
    int start = 0;
    int size = 0; // bytes, never negative
};

// An open file: a pack record (record set, no stream) or a loose file (stream set, no record).
struct PakFileHandle
{
    const PakRecord* record{};
    int position = 0; // from the start of the record's data; unused for a loose file
    std::FILE* stream{};
};

// A search: pack records in key order first, then the matches on disk.
struct PakFindHandle
{
    Platform::FindHandle systemHandle{}; // null while records are being searched
    std::string lastMatch;               // key of the last record returned; empty before the first
    std::string pattern;                 // normalised
};

using PakFindData = Platform::FindData;
using PakFindResult = PakFindHandle*; // null is INVALID_HANDLE_VALUE

// Upper-case key form of a request: separators become one "\", ".." steps back over the last segment,
// and an absolute path under the working folder loses that prefix ("/cwd/content/x.png" -> "CONTENT\X.PNG").
// A "." segment stays, so such a request finds no record.
[[nodiscard]] std::string NormalizePakPath(std::string_view path);

class PakInterfaceBase
{
public:
    virtual ~PakInterfaceBase() = default;
};

class PakInterface : public PakInterfaceBase
{
public:
    // The first reader constructed in a process publishes itself (GetPakInterface); destroying the
    // published reader withdraws it.
    PakInterface();
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps a pack and adds its records; later packs override earlier records of the same name. False for
    // a missing file (silently) or a damaged one (logged); the records added before stay.
    bool OpenPack(const std::string& name);

    virtual int Dummy(int, int);
    // Read modes ("r", "rb", "rt", any case) prefer a pack record; everything else opens the loose file.
    virtual PakFileHandle* FOpen(const char* name, const char* mode);
    virtual int FClose(PakFileHandle* file);
    // Records: origin 0 start, 1 current, 2 end; the position is clamped to the record; returns 0.
    virtual int FSeek(PakFileHandle* file, long offset, int origin);
    virtual int FTell(PakFileHandle* file);
    // Whole elements read; records are decoded by the pack transform on the way out.
    virtual std::size_t FRead(void* buffer, int elementSize, int count, PakFileHandle* file);
    // Records skip carriage returns.
    virtual int FGetC(PakFileHandle* file);
    // Records only step back; the character is not stored.
    virtual int UnGetC(int character, PakFileHandle* file);
    virtual wchar_t* FGetWS(wchar_t* buffer, int length, PakFileHandle* file); // reads nothing
    // Records drop carriage returns and keep the line feed; null at the end with nothing stored.
    virtual char* FGetS(char* buffer, int length, PakFileHandle* file);
    virtual bool FEof(PakFileHandle* file);
    // Pattern with "*": matching records in key order, then the disk's matches. Null when nothing matched.
    virtual PakFindResult FindFirst(const char* pattern, PakFindData* data);
    virtual bool FindNext(PakFindResult handle, PakFindData* data);
    virtual bool FindClose(PakFindResult handle);

    // Developer mode: read modes open a loose file of the name when one exists and fall back to the pack
    // only without one, so files saved by the level editor win over the pack's copies.
    void SetLooseFilesFirst(bool first) { mLooseFilesFirst = first; }
    [[nodiscard]] bool AreLooseFilesFirst() const { return mLooseFilesFirst; }

    // The record table by key, for tools that list or extract packs.
    [[nodiscard]] const std::map<std::string, PakRecord>& GetRecords() const { return mRecords; }

private:
    // The record search step of FindFirst/FindNext: the next matching record after handle.lastMatch.
    bool PakWildcardMatch(PakFindHandle& handle, PakFindData& data) const;
    bool StartSystemSearch(PakFindHandle& handle, PakFindData& data) const;

    std::list<PakCollection> mPacks;
    std::map<std::string, PakRecord> mRecords; // key: stored name in upper case
    bool mLooseFilesFirst = false;
};

// The published reader, or null.
[[nodiscard]] PakInterface* GetPakInterface();
// Publishes reader (null withdraws it). For tests that need their own reader for their lifetime.
void SetPakInterface(PakInterface* reader);
