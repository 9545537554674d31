/*
 * Lays out a pack image as a little-endian magic and version, then one table record per Add call,
 * then kPakTableEnd, then every record's data in the same order. Each record holds its flags byte,
 * name length byte, name, 32-bit data size and 64-bit file time. Bytes encodes the finished image
 * byte by byte through PakTransformInverse, and PlainBytes returns it unencoded.
 */
#include "tests/support/pak_builder.hpp"

#include "engine/pak_interface.hpp"
#include "tests/support/test_files.hpp"

namespace TestSupport
{
namespace
{

// The lowest byte comes first, so 0x0102 written over 4 bytes gives 02 01 00 00.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

PakBuilder& PakBuilder::Add(const std::string& name, const std::string& data, std::uint64_t fileTime,
                            std::uint8_t flags)
{
    mEntries.push_back(Entry{name, data, fileTime, flags});
    return *this;
}

std::string PakBuilder::PlainBytes(std::uint32_t magic, std::uint32_t version) const
{
    std::string out;
    PutLittleEndian(out, magic, 4);
    PutLittleEndian(out, version, 4);
    for (const Entry& entry : mEntries)
    {
        out += static_cast<char>(entry.flags);
        out += static_cast<char>(entry.name.size() & 0xFF);
        out += entry.name.substr(0, 255);
        // The size field is 32 bits, so the data length is cut to 32 bits here.
        PutLittleEndian(out, static_cast<std::uint32_t>(entry.data.size()), 4);
        PutLittleEndian(out, entry.fileTime, 8);
    }
    out += static_cast<char>(kPakTableEnd);
    // The bodies are joined with no padding or separator, in table order.
    for (const Entry& entry : mEntries)
        out += entry.data;
    return out;
}

std::string PakBuilder::Bytes(std::uint32_t magic, std::uint32_t version) const
{
    return Encode(PlainBytes(magic, version));
}

void PakBuilder::WriteTo(const std::string& path) const
{
    // This uses the default magic and version.
    WriteFile(path, Bytes());
}

// Each byte is mapped on its own, so PlainBytes output can be edited at any field and then
// encoded.
std::string PakBuilder::Encode(const std::string& plain)
{
    std::string out(plain);
    for (char& c : out)
        c = static_cast<char>(PakTransformInverse(static_cast<std::uint8_t>(c)));
    return out;
}

} // namespace TestSupport
