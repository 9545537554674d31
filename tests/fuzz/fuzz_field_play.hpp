#pragma once
// What the targets that build and play a whole field share besides the file parts (fuzz_field_support.hpp):
// the process's set-up, one input's files opened as the level switch opens them, and the screen they draw
// into.

#include "game/shell/config_handle.hpp"
#include "tests/fuzz/fuzz_field_support.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kest
{
class MemoryImage;
}

namespace Fuzz
{

// Once per process: the content files' file system, the random driver with generator 0, the particle
// driver, and the scratch folder as the current folder.
void PrepareFieldTarget();

// One input's files: parts[first] written as "fuzz_level.xml", the next as "fuzz_common.xml", the rest as named
// files; the pictures among them registered on demand with a resource manager that the host reads, and the
// level and the common file open. Build the fields after it and drop them before it.
class FieldInput
{
public:
    FieldInput(const std::vector<std::string_view>& parts, std::size_t first);
    FieldInput(const FieldInput&) = delete;
    FieldInput& operator=(const FieldInput&) = delete;

    // Writes one more file of this input (removed with the others).
    void WriteText(const std::string& name, std::string_view bytes) { mFiles.WriteText(name, bytes); }

private:
    InputFiles mFiles;
    std::unique_ptr<res_manager> mResources;

public:
    FieldHost host;
    config_handle level;
    config_handle common;
    // The texts of the level and the common file as the input gave them.
    std::string_view level_text;
    std::string_view common_text;
};

// A 1024 x 768 opaque black picture, made once; fields draw into it.
[[nodiscard]] Kest::MemoryImage& Screen();

} // namespace Fuzz
