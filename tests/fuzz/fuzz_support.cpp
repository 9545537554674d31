/*
 * Sets up the state that every fuzz target shares. SetUp runs once from LLVMFuzzerInitialize: it
 * picks the scratch folder, arranges for the folder to be removed at exit and installs an
 * assertion handler that aborts. ScratchDir and WriteScratchFile both use the folder name SetUp
 * stored, so they must be called after it. Fail and the assertion handler both print to stderr and
 * then abort, which the fuzzing engine reports as a crash.
 */
#include "tests/fuzz/fuzz_support.hpp"

#include "engine/assert.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace Fuzz
{
namespace
{

// Stays empty until SetUp stores a folder, so SetUp also uses it as its done-once flag.
std::string gScratchDir;

void RemoveScratch()
{
    // The error_code overload keeps remove_all from throwing while the process exits. A folder
    // that is already gone is simply left alone.
    std::error_code ec;
    std::filesystem::remove_all(gScratchDir, ec);
}

void AbortOnAssert(const char* condition, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "assertion reached by input: %s (%s) at %s:%d\n", condition, message, file, line);
    std::abort();
}

} // namespace

void SetUp()
{
    if (!gScratchDir.empty())
        return;
    // Memory-backed when the machine has it: many targets write every input to a file.
    std::random_device random;
    // The random number in the name makes it unlikely that two fuzzing processes pick the same
    // folder.
    const std::string name = "pebbly-fuzz-" + std::to_string(random());
    std::filesystem::path dir = std::filesystem::path("/dev/shm") / name;
    std::error_code ec;
    // create_directory returns false both when /dev/shm is missing and when the folder already
    // exists, and either case falls back to the system temp folder. create_directories throws if
    // that also fails.
    if (!std::filesystem::create_directory(dir, ec))
    {
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(dir);
    }
    gScratchDir = dir.string();
    // The exit handler is registered only after the name is stored, so it removes the folder that
    // was actually chosen.
    std::atexit(RemoveScratch);
    Kest::SetAssertHandler(&AbortOnAssert);
}

const std::string& ScratchDir()
{
    return gScratchDir;
}

std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = gScratchDir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // The stream is checked after close, so a failed flush also counts as a failed write.
    if (!out)
        Fail("cannot write the scratch file " + path);
    return path;
}

void UseContentFiles()
{
    // The initializer of this local static runs only on the first call, however many inputs later
    // call this function.
    static const bool ready = []
    {
        CreateFileSystem(2);
        SetCodingFlag(true);
        return true;
    }();
    (void)ready;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz target check failed: %s\n", what.c_str());
    std::abort();
}

} // namespace Fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::SetUp();
    return 0;
}
