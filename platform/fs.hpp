#pragma once
// Files, folders and paths as the engine sees them. Content names use "\" and ignore case (they were made
// on Windows); every function here accepts "\" or "/" and turns them into "/" before the system sees them.
// A leading "/" is an absolute path; so is a drive form "X:..." which Linux never has, so it simply misses.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Platform
{

// "\" → "/", nothing else changed.
[[nodiscard]] std::string NativePath(std::string_view path);

// The native path of an existing file or folder whose name may differ in case from what is on disk
// (Windows ignores case, so content data does too). Returns the exact native path when it exists, the
// case-insensitive match otherwise, and the plain native path when neither exists.
[[nodiscard]] std::string FindPathNoCase(std::string_view path);

// std::fopen with "\" turned into "/"; read-only modes ("r", "rb", "rt") fall back to a case-insensitive
// match of the name. Written files are created readable by the user and group only as the umask allows.
// It never waits and opens only a regular file: a named pipe, a socket, a device or a folder under the name is
// refused at once (errno EISDIR for a folder, EINVAL for the others), where the C library's open would wait
// for ever at a pipe nobody writes to or reads from. Every reader of a file goes through this (or MapFile).
[[nodiscard]] std::FILE* OpenFile(std::string_view path, const char* mode);

// Why the file under path can't be opened to be read, in words a box or the log can use after the name:
// "it is a named pipe, not a file" (a socket, a device, a folder likewise), the system's reason ("Permission
// denied") or, for a link to nothing, FindSaveTarget's. Empty when nothing is there (a missing file is no fault
// of its own) or when it opens.
[[nodiscard]] std::string UnreadableReason(std::string_view path);

[[nodiscard]] bool Exists(std::string_view path);      // a file or a folder (a dangling link does not count)
[[nodiscard]] bool IsDirectory(std::string_view path); // follows links
// Whether this user may write the existing file, or create and remove files in the existing folder, as the
// system says after its permissions, a read-only disk and a file or folder locked against change.
[[nodiscard]] bool CanWrite(std::string_view path);
// Creates one folder level. privateFolder: mode 0700 (user data, logs, saves), else 0755.
bool MakeDirectory(std::string_view path, bool privateFolder = true);
bool RemoveFile(std::string_view path);      // a file or a symbolic link itself, never its target
bool RemoveDirectory(std::string_view path); // an empty folder
// Last write time in seconds since 1970 (UTC); 0 when the path is not there.
[[nodiscard]] std::int64_t ModTimeSeconds(std::string_view path);
// Size in bytes; -1 when the path is not there.
[[nodiscard]] std::int64_t FileSize(std::string_view path);

[[nodiscard]] std::string CurrentDirectory(); // empty when it cannot be read
bool ChangeDirectory(std::string_view path);
[[nodiscard]] std::string ProgramPath(); // absolute path of the running program

// Per-user folders of the freedesktop base-directory rules, without a trailing "/".
[[nodiscard]] std::string DataHome();   // $XDG_DATA_HOME or ~/.local/share
[[nodiscard]] std::string ConfigHome(); // $XDG_CONFIG_HOME or ~/.config
[[nodiscard]] std::string RuntimeDir(); // $XDG_RUNTIME_DIR, or DataHome() when it is not set

// The file a save of path replaces. A plain file, or nothing yet: path itself. A symbolic link (a dotfiles
// set-up makes them): the file at the end of its chain, followed for at most 40 links as the kernel does, so that
// the save replaces that file in its own folder and the link stays. false, with why in words that follow the
// name, when nothing may be saved there: what is no file ("it is a named pipe, not a file"), a link to no file
// ("it is a link to '/dev/zero', which is a device, not a file") or to nothing ("it is a link to
// '/media/disk/settings.reg', which is not there": a disk not mounted must not get a new file in its mount
// folder), a loop of links.
[[nodiscard]] bool FindSaveTarget(std::string_view path, std::string& target, std::string& reason);

// Writes a whole file so that a crash mid-write never leaves it short: a temporary file beside the target
// is written, flushed to disk and renamed over it. The target is FindSaveTarget's: a link is written through
// and kept, and the file it names keeps its mode; what it refuses is left as it is and the write fails.
// privateFile: mode 0600, else 0644, for a file that is not reached through a link. failure, when given, gets
// why a failed write failed.
bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool privateFile = true,
                     std::string* failure = nullptr);
// Flushes a stream and its file to the disk (fflush and fsync).
bool SyncFile(std::FILE* file);
// Renames over an existing target in one step.
bool RenameFile(std::string_view from, std::string_view to);

// Directory listing in the shape the engine's Windows-born code expects. Times are FILETIME values
// (100 ns since 1601); attributes use the Windows bits (0x10 folder, 0x01 read-only, 0x80 normal).
struct FindData
{
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t accessTime = 0;
    std::uint64_t writeTime = 0;
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
    std::string name; // the entry's name alone, without its folder
};
constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeNormal = 0x80;

using FindHandle = void*; // null is "no search" (INVALID_HANDLE_VALUE)

// pattern: a folder and a file-name pattern with "*" and "?", matched without case ("content\*.png",
// "log/base*.dmo"; "*.*" matches every name). Symbolic links are reported as files, never as folders,
// so nothing that walks a tree through this follows them. "." and ".." are listed like Windows does.
[[nodiscard]] FindHandle FindFirst(std::string_view pattern, FindData& data);
bool FindNext(FindHandle handle, FindData& data);
void FindClose(FindHandle handle);

// A read-only view of a whole file, kept until UnmapFile (the pack reader keeps its views for the life
// of the process). The view is a private copy taken at the call: later changes to the file, truncation
// included, never reach it. data is null on failure (also for anything but a regular file, refused at once as
// OpenFile refuses it); an empty file maps to a non-null pointer with size 0.
struct MappedFile
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
[[nodiscard]] MappedFile MapFile(std::string_view path);
void UnmapFile(MappedFile& file);

[[nodiscard]] std::string GetEnv(const char* name); // empty when not set
bool SetEnv(const char* name, const std::string& value);
[[nodiscard]] int ProcessId();

} // namespace Platform
