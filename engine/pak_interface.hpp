#pragma once
// The pack reader. All content can ship in one pack file ("main.pak"); a name that no pack holds is read
// from disk. Packs are mapped once and stay mapped for the life of the process; records are found by
// their upper-case stored name ("CONTENT\IMAGES\X.PNG"). Every byte of a pack is stored through the pack
// transform, and data read through the wrappers passes the coding transform while the coding flag is
// clear. Both transforms only obscure the data; they protect nothing.

#include "platform/fs.hpp"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>

// Per-byte transforms, each its own inverse.
constexpr std::uint8_t kPakTransformKey = 0x5A;
constexpr std::uint8_t kCodingTransformKey = 0xC3;
[[nodiscard]] constexpr std::uint8_t PakTransform(std::uint8_t b) { return b ^ kPakTransformKey; }
[[nodiscard]] constexpr std::uint8_t PakTransformInverse(std::uint8_t b) { return b ^ kPakTransformKey; }
[[nodiscard]] constexpr std::uint8_t CodingTransform(std::uint8_t b) { return b ^ kCodingTransformKey; }
[[nodiscard]] constexpr std::uint8_t CodingTransformInverse(std::uint8_t b) { return b ^ kCodingTransformKey; }

constexpr std::uint32_t kPakMagic = 0xBAC04AC0;
constexpr std::uint32_t kPakVersion = 0;

[[nodiscard]] bool GetCodingFlag();
void SetCodingFlag(bool flag);

struct PakCollection;
struct PakRecord;
struct PakFileHandle;
struct PakFindHandle;

using PakFindData = Platform::FindData;
using PakFindResult = PakFindHandle*; // null is INVALID_HANDLE_VALUE

class PakInterfaceBase
{
public:
    virtual ~PakInterfaceBase() = default;
};

class PakInterface : public PakInterfaceBase
{
public:
    // The first reader constructed in a process publishes itself (GetPakInterface).
    PakInterface();
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps a pack and adds its records; later packs override earlier records of the same name.
    bool OpenPack(const std::string& name);

    virtual int Dummy(int, int);
    virtual PakFileHandle* FOpen(const char* name, const char* mode);
    virtual int FClose(PakFileHandle* file);
    virtual int FSeek(PakFileHandle* file, long offset, int origin);
    virtual int FTell(PakFileHandle* file);
    virtual std::size_t FRead(void* buffer, int elementSize, int count, PakFileHandle* file);
    virtual int FGetC(PakFileHandle* file);
    virtual int UnGetC(int character, PakFileHandle* file);
    virtual wchar_t* FGetWS(wchar_t* buffer, int length, PakFileHandle* file);
    virtual char* FGetS(char* buffer, int length, PakFileHandle* file);
    virtual bool FEof(PakFileHandle* file);
    virtual PakFindResult FindFirst(const char* pattern, PakFindData* data);
    virtual bool FindNext(PakFindResult handle, PakFindData* data);
    virtual bool FindClose(PakFindResult handle);
    // (the implementation adds its private members here)
};

// The published reader, or null.
[[nodiscard]] PakInterface* GetPakInterface();
