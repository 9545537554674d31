// Engine hot paths. The pack reader must open a record with one map lookup and read it as a copy out of
// the mapped view with the per-byte decoding, close to memcpy speed.

#include "engine/pak_interface.hpp"
#include "engine/pak_wrappers.hpp"
#include "platform/fs.hpp"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Number of small 64-byte records, spread over 50 name sets.
constexpr int kRecordCount = 5000;
// 1 MiB record.
constexpr std::size_t kLargeRecord = 1 << 20;
// 64 KiB target for the text record.
constexpr std::size_t kTextRecord = 64 << 10;

// Writes the low `bytes` bytes, least significant first; for example, 0x01020304 with 4 bytes
// gives 04 03 02 01.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A pack of kRecordCount small records plus a large binary one and a text one, mapped once per run.
class BenchPack
{
public:
    BenchPack()
    {
        // The process id in the name keeps concurrent runs from sharing one file.
        mPath = (std::filesystem::temp_directory_path() /
                 ("pebbly-bench-" + std::to_string(Platform::ProcessId()) + ".pak"))
                    .string();
        std::vector<std::pair<std::string, std::string>> records;
        for (int i = 0; i < kRecordCount; ++i)
        {
            std::string name =
                "content\\images\\set" + std::to_string(i % 50) + "\\sprite" + std::to_string(i) + ".png";
            // Each small record is 64 copies of i's low byte.
            records.emplace_back(name, std::string(64, static_cast<char>(i)));
            mRequests.push_back(name);
        }
        std::string large(kLargeRecord, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>(i * 31);
        records.emplace_back("content\\large.bin", large);
        std::string text;
        // Appends 20-byte lines until the text reaches 65,536 bytes; 3,277 lines make 65,540
        // bytes.
        while (text.size() < kTextRecord)
            text += "line of level text\r\n";
        records.emplace_back("content\\text.txt", text);

        // Layout: magic and version, then for each record a zero byte, a one-byte name length, the
        // name, a 4-byte size and 8 zero bytes, then the end marker. The data follows in the same
        // record order.
        std::string table;
        std::string data;
        PutLittleEndian(table, kPakMagic, 4);
        PutLittleEndian(table, kPakVersion, 4);
        for (const auto& [name, bytes] : records)
        {
            table += '\0';
            // The length is stored in a single byte, so names must stay under 256 characters.
            table += static_cast<char>(name.size());
            table += name;
            PutLittleEndian(table, bytes.size(), 4);
            PutLittleEndian(table, 0, 8);
            data += bytes;
        }
        table += static_cast<char>(kPakTableEnd);
        std::string packed = table + data;
        for (char& c : packed)
            c = static_cast<char>(PakTransformInverse(static_cast<std::uint8_t>(c)));
        mWritten = Platform::WriteFileAtomic(mPath, packed.data(), packed.size(), true);
        // The pack is opened only if the file was written.
        mOpened = mWritten && mReader.OpenPack(mPath);
    }

    ~BenchPack()
    {
        // The file is removed only if this object wrote it.
        if (mWritten)
            Platform::RemoveFile(mPath);
    }

    // Copying is deleted because each copy would remove the same file in its destructor.
    BenchPack(const BenchPack&) = delete;
    BenchPack& operator=(const BenchPack&) = delete;

    [[nodiscard]] bool Ready() const { return mOpened; }
    PakInterface& Reader() { return mReader; }
    [[nodiscard]] const std::vector<std::string>& Requests() const { return mRequests; }

private:
    std::string mPath;
    PakInterface mReader;
    std::vector<std::string> mRequests;
    bool mWritten = false;
    bool mOpened = false;
};

BenchPack& Pack()
{
    // Built on the first benchmark that needs it and shared by all the pak benchmarks.
    static BenchPack pack;
    return pack;
}

void BM_PakOpenRecord(benchmark::State& state)
{
    BenchPack& pack = Pack();
    if (!pack.Ready())
    {
        state.SkipWithError("cannot write the bench pack");
        return;
    }
    const auto& requests = pack.Requests();
    std::size_t i = 0;
    for (auto _ : state)
    {
        PakFileHandle* file = pack.Reader().FOpen(requests[i].c_str(), "rb");
        benchmark::DoNotOptimize(file);
        pack.Reader().FClose(file);
        // 7919 is prime and shares no factor with 5000, so the index visits all 5,000 names before
        // repeating (0, 2919, 838, ...).
        i = (i + 7919) % requests.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PakOpenRecord);

// Selects the wrapper PakFRead or the reader's own FRead, sets the coding flag for the run, and
// resets it to false afterwards.
void ReadLarge(benchmark::State& state, bool throughWrappers, bool codingFlag)
{
    BenchPack& pack = Pack();
    if (!pack.Ready())
    {
        state.SkipWithError("cannot write the bench pack");
        return;
    }
    SetCodingFlag(codingFlag);
    std::vector<char> buffer(kLargeRecord);
    PakFileHandle* file = pack.Reader().FOpen("content\\large.bin", "rb");
    for (auto _ : state)
    {
        // Rewinding on each iteration makes every read a full 1 MiB.
        pack.Reader().FSeek(file, 0, SEEK_SET);
        const std::size_t n = throughWrappers
                                  ? PakFRead(buffer.data(), 1, static_cast<int>(buffer.size()), file)
                                  : pack.Reader().FRead(buffer.data(), 1, static_cast<int>(buffer.size()), file);
        benchmark::DoNotOptimize(n);
        // Forces the buffer writes to be treated as observable.
        benchmark::ClobberMemory();
    }
    pack.Reader().FClose(file);
    SetCodingFlag(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeRecord));
}

void BM_PakReadRecord(benchmark::State& state)
{
    // Reads directly through the reader with the coding flag on.
    ReadLarge(state, false, true);
}
BENCHMARK(BM_PakReadRecord);

void BM_PakFReadCoded(benchmark::State& state)
{
    // Reads through the wrapper with the coding flag off.
    ReadLarge(state, true, false);
}
BENCHMARK(BM_PakFReadCoded);

void BM_PakFGetCText(benchmark::State& state)
{
    BenchPack& pack = Pack();
    if (!pack.Ready())
    {
        state.SkipWithError("cannot write the bench pack");
        return;
    }
    SetCodingFlag(true);
    PakFileHandle* file = pack.Reader().FOpen("content\\text.txt", "rb");
    for (auto _ : state)
    {
        pack.Reader().FSeek(file, 0, SEEK_SET);
        int sum = 0;
        // Reads byte by byte until EOF; each pass reads 65,540 bytes, but 65,536 are counted
        // below.
        for (int c = PakFGetC(file); c != EOF; c = PakFGetC(file))
            sum += c;
        benchmark::DoNotOptimize(sum);
    }
    pack.Reader().FClose(file);
    SetCodingFlag(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextRecord));
}
BENCHMARK(BM_PakFGetCText);

// The floor the decoding copy is measured against.
void BM_MemcpyBaseline(benchmark::State& state)
{
    // Same 1 MiB size as the large record.
    std::vector<char> from(kLargeRecord, 'x');
    std::vector<char> to(kLargeRecord);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeRecord));
}
BENCHMARK(BM_MemcpyBaseline);

} // namespace
