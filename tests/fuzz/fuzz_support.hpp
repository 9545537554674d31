#pragma once
// Shared by the fuzz targets: the set-up every target runs once, and a scratch folder for the readers
// that take a file name. Each target is a libFuzzer entry point (LLVMFuzzerTestOneInput); in the normal
// build a small driver (fuzz_driver_main.cpp) runs it over its corpus and its saved crashers instead.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Fuzz
{

// Once per process, before the first input: a fresh scratch folder is made (removed at exit), and a
// failed assertion aborts, since no input may reach one (assertions are for the callers'
// mistakes, never for bad data). The log is never created, so the readers' messages cost nothing.
void SetUp();

// The scratch folder, absolute, without a trailing "/".
[[nodiscard]] const std::string& ScratchDir();

// Writes the bytes to name inside the scratch folder (replacing it) and returns its absolute path.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Makes the pack-aware file system current, reading plain files as the content ships, on the first call;
// later calls do nothing.
void UseContentFiles();

// Stops the run with a message naming what broke: a finding, like a sanitizer report.
[[noreturn]] void Fail(const std::string& what);

} // namespace Fuzz
