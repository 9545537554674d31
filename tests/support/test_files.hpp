#pragma once
// Small file helpers for tests. Every test runs in a fresh temporary folder (TestDir()) that is also its
// working folder and holds its XDG folders (in ".xdg/"); it is removed after the test.

#include <string>
#include <vector>

namespace TestSupport
{

// The current test's temporary folder, absolute, without a trailing "/".
[[nodiscard]] const std::string& TestDir();
// Whole-file helpers on native paths; ReadFile gives an empty string for a missing file.
[[nodiscard]] std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
[[nodiscard]] bool FileExists(const std::string& path);
// Every "content/....png" a content file's text names that exists from the working folder, sorted, once each
// (for registering a shipped level's pictures with a test's resource manager).
[[nodiscard]] std::vector<std::string> NamedPictures(const std::string& text);
// Makes target a copy of the content folder source made of links: every entry linked, except that the level
// folder (and every folder under it) is a real folder of copies, so that one level file, common.xml, or a file
// at the top can give way to a changed copy without touching the built content, and a level file stays inside
// the content folder (the game refuses a level whose file links out of it).
void MirrorContent(const std::string& source, const std::string& target);

// What a test plants under a file's name instead of a file: the entries every reader must refuse at once (a
// plain open waits for ever at a named pipe that nobody writes to).
enum class NotAFile
{
    named_pipe,
    socket,
    folder,
};
inline constexpr NotAFile kNotAFileKinds[] = {NotAFile::named_pipe, NotAFile::socket, NotAFile::folder};
// "a named pipe", "a socket", "a folder": as a reason given to the player names it.
[[nodiscard]] const char* NotAFileName(NotAFile kind);
// Makes one under path, whose folder exists and where nothing stands yet; false when it could not be made.
[[nodiscard]] bool PlantNotAFile(const std::string& path, NotAFile kind);
// Whether that entry still stands under path.
[[nodiscard]] bool IsPlanted(const std::string& path, NotAFile kind);

} // namespace TestSupport
