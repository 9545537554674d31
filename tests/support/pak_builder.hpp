#pragma once
// Builds pack files in memory for tests: add named records, then take the encoded bytes or write them.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{

class PakBuilder
{
public:
    // name as stored ("content\images\x.png"); flags is the record's flags byte (bit 0x80 would end the table).
    PakBuilder& Add(const std::string& name, const std::string& data, std::uint64_t fileTime = 0,
                    std::uint8_t flags = 0);
    // The pack bytes as stored on disk (every byte through the pack transform's inverse).
    [[nodiscard]] std::string Bytes(std::uint32_t magic = 0xBAC04AC0, std::uint32_t version = 0) const;
    // The same bytes before the transform, for tests that damage a field.
    [[nodiscard]] std::string PlainBytes(std::uint32_t magic = 0xBAC04AC0, std::uint32_t version = 0) const;
    void WriteTo(const std::string& path) const;

    // Encodes plain pack bytes for the disk.
    [[nodiscard]] static std::string Encode(const std::string& plain);

private:
    struct Entry
    {
        std::string name;
        std::string data;
        std::uint64_t fileTime;
        std::uint8_t flags;
    };
    std::vector<Entry> mEntries;
};

} // namespace TestSupport
