// A pack file as the engine's reader opens it: the record table, then every record read through the
// reader's calls (whole, by lines, by characters, after seeks) and a search over the records.

#include "engine/pak_interface.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteScratchFile("input.pak", data, size);
    PakInterface reader;
    if (!reader.OpenPack(path))
        return 0;

    for (const auto& [key, record] : reader.GetRecords())
    {
        if (record.pack == nullptr || record.start < 0 || record.size < 0 ||
            static_cast<std::size_t>(record.start) + static_cast<std::size_t>(record.size) > record.pack->view.size)
            Fuzz::Fail("record " + key + " lies outside its pack");

        PakFileHandle handle{&record, 0, nullptr};
        std::vector<char> bytes(static_cast<std::size_t>(record.size) + 1);
        if (reader.FRead(bytes.data(), 1, record.size + 1, &handle) != static_cast<std::size_t>(record.size))
            Fuzz::Fail("record " + key + " does not read back whole");
        reader.FSeek(&handle, -3, 1);
        reader.UnGetC(0, &handle);
        char line[64];
        while (reader.FGetS(line, sizeof line, &handle) != nullptr)
        {
        }
        reader.FSeek(&handle, record.size / 2, 0);
        while (reader.FGetC(&handle) != -1)
        {
        }
        if (!reader.FEof(&handle))
            Fuzz::Fail("record " + key + " not at its end after reading everything");
    }

    PakFindData found;
    if (PakFindResult search = reader.FindFirst("*", &found))
    {
        while (reader.FindNext(search, &found))
        {
        }
        reader.FindClose(search);
    }
    return 0;
}
