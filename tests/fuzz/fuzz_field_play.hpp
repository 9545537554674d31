#pragma once
// What the targets that build and play a whole field share besides their files (fuzz_field_support.hpp):
// the process's set-up and the screen they draw into.

namespace Kest
{
class MemoryImage;
}

namespace Fuzz
{

// Once per process: the content files' file system, the random driver with generator 0, the particle
// driver, and the scratch folder as the current folder.
void PrepareFieldTarget();

// A 1024 x 768 opaque black picture, made once; fields draw into it.
[[nodiscard]] Kest::MemoryImage& Screen();

} // namespace Fuzz
