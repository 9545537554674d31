// How long a start takes to read the player file, and how much memory it takes while it does, from 10 KB to 1 GB:
// three players as the game writes them, then empty elements up to the size, read whole (kind 0); the same with
// one broken byte after the empty elements (kind 1: the players then come from the damaged bytes, and the file is
// kept aside as a start keeps it); and whole with the empty elements before the players (kind 2: each player's
// values are looked for past all of them). A file past the largest the game reads (8 MB) is moved aside whole and
// unread: from there on the load costs the same whatever the size (kind 0 only; each round moves it back). The
// time is the profile manager's load alone, the menu's wait; the save at exit is left out, and every round starts
// from the same file with no kept copy beside it.
//
// Counters: MB/s (of the file), peak_heap_MB (the most heap the load held at once, over what was held before it),
// heap_per_byte (that peak over the file's size) and VmHWM_MB (the process's peak resident memory during the load,
// the bench's own included: the file of the round is held in memory up to 8 MB). Read linearly up to the largest
// read, the time per byte and the heap per byte stay flat; past it the heap and the time are those of a file that
// is not there. A log is kept as the game keeps it, so what the load writes there is timed too; log_KB is its
// size after one load.

#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "game/shell/profile_manager.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

// Every heap block is counted on its way in and out, so the load's peak can be read off. The C library's own
// functions do the work; the block's usable size is what is counted, taken and given back alike.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);
extern "C" void __libc_free(void* block);
extern "C" std::size_t malloc_usable_size(void* block) noexcept;

namespace
{

long long gLiveBytes = 0;
long long gPeakBytes = 0;

void* Taken(void* block)
{
    if (block != nullptr)
    {
        gLiveBytes += static_cast<long long>(malloc_usable_size(block));
        gPeakBytes = std::max(gPeakBytes, gLiveBytes);
    }
    return block;
}

void Given(void* block)
{
    if (block != nullptr)
        gLiveBytes -= static_cast<long long>(malloc_usable_size(block));
}

} // namespace

extern "C" void* malloc(std::size_t size)
{
    return Taken(__libc_malloc(size));
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    return Taken(__libc_calloc(count, size));
}

extern "C" void* realloc(void* block, std::size_t size)
{
    Given(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        return Taken(block); // the old block stands
    return Taken(moved);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return Taken(__libc_memalign(alignment, size));
}

extern "C" void* memalign(std::size_t alignment, std::size_t size)
{
    return Taken(__libc_memalign(alignment, size));
}

extern "C" int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    void* taken = __libc_memalign(alignment, size);
    if (taken == nullptr)
        return 12; // ENOMEM
    *block = Taken(taken);
    return 0;
}

extern "C" void free(void* block)
{
    Given(block);
    __libc_free(block);
}

namespace
{

std::filesystem::path gFolder;

std::string SaveFolder()
{
    return (gFolder / "save").string();
}

std::string UserFile()
{
    return SaveFolder() + "/user.xml";
}

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Three players with progress, saved as the game saves them; each bench file starts from it.
const std::string& ThreePlayers()
{
    static const std::string bytes = []
    {
        std::filesystem::create_directories(SaveFolder());
        {
            profile_manager profiles(nullptr, UserFile().c_str(), 1.0f, 1.0f);
            const char* names[] = {"Ann", "Bo", "Cy"};
            for (int i = 0; i < 3; ++i)
            {
                profiles.add_player(names[i], "content/level/level_004.xml");
                player_profile& player = profiles.get_last_player()->value;
                player.score = 1234 * (i + 1);
                for (int level = 0; level <= i + 3; ++level)
                    player.completed_levels->data[level] = true;
            }
        }
        std::string saved = ReadFile(UserFile());
        std::filesystem::remove_all(SaveFolder());
        return saved;
    }();
    return bytes;
}

enum class file_kind
{
    whole,
    damaged,
    elements_first,
};

// The three players, then empty elements inside the root up to size bytes; damaged: a quote of the local
// scores, after the empty elements, broken; elements first: the empty elements before the players.
std::string PlayerFile(std::size_t size, file_kind kind)
{
    std::string bytes = ThreePlayers();
    const std::size_t scores = bytes.find("<local_scores");
    const std::string empty = "\r\n  <e/>";
    const std::size_t count = size > bytes.size() ? (size - bytes.size()) / empty.size() : 0;
    std::string filler;
    filler.reserve(count * empty.size());
    for (std::size_t i = 0; i < count; ++i)
        filler += empty;
    // Before the blanks and line end that lead the element in.
    bytes.insert((kind == file_kind::elements_first ? bytes.find("<user_0") : scores) - 4, filler);
    if (kind == file_kind::damaged)
        bytes[bytes.find("score_3=\"", scores + filler.size()) + 8] = '<';
    return bytes;
}

// A whole file of size bytes written as PlayerFile makes it, without holding it in memory: the empty elements go
// out in chunks.
void WriteLargePlayerFile(const std::string& name, std::size_t size)
{
    const std::string& three = ThreePlayers();
    const std::size_t at = three.find("<local_scores") - 4;
    const std::string empty = "\r\n  <e/>";
    std::size_t count = size > three.size() ? (size - three.size()) / empty.size() : 0;
    std::string chunk;
    for (int i = 0; i < 8192; ++i)
        chunk += empty;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(three.data(), static_cast<std::streamsize>(at));
    for (; count >= 8192; count -= 8192)
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write(chunk.data(), static_cast<std::streamsize>(count * empty.size()));
    out.write(three.data() + at, static_cast<std::streamsize>(three.size() - at));
}

// The process's peak resident memory since the last reset, in bytes (0 where the system does not say).
long long HighWater()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// Starts the peak resident memory again from what is resident now.
void ResetHighWater()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ReadPlayerFile(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const bool set_aside = static_cast<std::int64_t>(size) > profile_manager::largest_file_read;
    std::filesystem::remove_all(SaveFolder());
    std::filesystem::create_directories(SaveFolder());
    std::string bytes;
    if (set_aside)
        WriteLargePlayerFile(UserFile() + ".bad", size);
    else
        bytes = PlayerFile(size, static_cast<file_kind>(state.range(1)));
    const auto file_size =
        static_cast<std::int64_t>(set_aside ? std::filesystem::file_size(UserFile() + ".bad") : bytes.size());
    long long peak = 0;
    long long high_water = 0;
    double log_bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (set_aside)
        {
            // The file moved aside by the last round comes back; what its save wrote goes.
            std::filesystem::remove(UserFile());
            std::filesystem::rename(UserFile() + ".bad", UserFile());
        }
        else
        {
            std::filesystem::remove_all(SaveFolder());
            std::filesystem::create_directories(SaveFolder());
            WriteFile(UserFile(), bytes);
        }
        CreateLog((gFolder / "log").string(), 1, false, 1, false);
        ResetHighWater();
        const long long before = gLiveBytes;
        gPeakBytes = gLiveBytes;
        state.ResumeTiming();

        auto profiles = std::make_unique<profile_manager>(nullptr, UserFile().c_str(), 1.0f, 1.0f);

        state.PauseTiming();
        peak = std::max(peak, gPeakBytes - before);
        high_water = std::max(high_water, HighWater());
        if (profiles->get_player_count() != (set_aside ? 0 : 3))
            state.SkipWithError(set_aside ? "the file was read" : "the three players were not read");
        if (set_aside && std::filesystem::file_size(UserFile() + ".bad") != static_cast<std::uintmax_t>(file_size))
            state.SkipWithError("the file was not moved aside whole");
        profiles.reset(); // its save is not the start's
        DestroyLog();
        log_bytes = static_cast<double>(std::filesystem::file_size(gFolder / "log" / "log_0.html"));
        state.ResumeTiming();
    }
    std::filesystem::remove_all(SaveFolder());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file_size);
    state.counters["file_KB"] = static_cast<double>(file_size) / 1024.0;
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(file_size);
    state.counters["VmHWM_MB"] = static_cast<double>(high_water) / (1024.0 * 1024.0);
    state.counters["log_KB"] = log_bytes / 1024.0;
}

// Sizes up to the largest read in every kind of file: whole (0), damaged (1), whole with the elements first (2);
// past it whole files only, up to 1 GB.
void PlayerFileSizes(benchmark::internal::Benchmark* bench)
{
    for (const std::int64_t size : {10 << 10, 100 << 10, 1 << 20, 4 << 20, (8 << 20) - (64 << 10)})
        for (const std::int64_t kind : {0, 1, 2})
            bench->Args({size, kind});
    for (const std::int64_t size : {10 << 20, 50 << 20, 200 << 20, 1 << 30})
        bench->Args({size, 0});
}

} // namespace

BENCHMARK(ReadPlayerFile)
    ->ArgNames({"bytes", "kind"})
    ->Apply(PlayerFileSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    gFolder =
        std::filesystem::temp_directory_path() / ("pebbly-profile-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(gFolder);
    CreateFileSystem(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyFileSystem();
    std::filesystem::remove_all(gFolder);
    return 0;
}
