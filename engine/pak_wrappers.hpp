#pragma once
// stdio-like access to content files: through the published pack reader when there is one (a pack record
// first, the loose file otherwise), else straight to the disk. While the coding flag is clear, reads through
// a published reader pass the coding transform (without one they come back as stored), and writes always
// pass its inverse.

#include "engine/pak_interface.hpp"

[[nodiscard]] PakFileHandle* PakFOpen(const char* name, const char* mode);
int PakFClose(PakFileHandle* file);
int PakFSeek(PakFileHandle* file, long offset, int origin);
int PakFTell(PakFileHandle* file);
std::size_t PakFRead(void* buffer, int elementSize, int count, PakFileHandle* file);
// Flag clear: one byte through PakFRead (carriage returns included); flag set: the reader's FGetC.
int PakFGetC(PakFileHandle* file);
// The byte as PakFGetC gave it: it is read again the same way.
int PakUnGetC(int character, PakFileHandle* file);
bool PakFEof(PakFileHandle* file);
// Loose files only; a pack record takes no writes (0).
std::size_t PakFWrite(const void* bytes, int elementSize, int count, PakFileHandle* file);
// Flushes a loose file's writes to the disk; false for a pack record or when the flush failed.
bool PakFSync(PakFileHandle* file);
