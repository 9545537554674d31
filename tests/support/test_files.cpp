/*
 * Implements the test file helpers: whole-file reading and writing, an existence check, a scan of
 * content text for picture paths, a mirror of the content folder built mostly from links, and the
 * planting and checking of entries that stand where a file would. MirrorContent starts a recursion
 * in MirrorFolder that links entries at the top but turns into real copies from the "level" folder
 * down. PlantNotAFile and IsPlanted work as a pair: the socket case confirms its own result
 * through IsPlanted, and tests call IsPlanted later to see that the entry still stands. The
 * helpers share no state beyond the file system and the working folder.
 */
#include "tests/support/test_files.hpp"

#include "platform/instance.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>

namespace TestSupport
{

namespace
{

// deep is false only on the top call. There a folder named "level" is rebuilt as a real folder and
// everything under it is copied with deep set; every other top entry becomes a link. For example,
// source/level/level_001.xml is copied, while source/font stays a link to the built folder.
void MirrorFolder(const std::filesystem::path& source, const std::filesystem::path& target, bool deep)
{
    // create_directory returns false without throwing when target is already a folder, so
    // mirroring into an existing folder still works.
    std::filesystem::create_directory(target);
    for (const auto& entry : std::filesystem::directory_iterator(source))
    {
        const std::filesystem::path to = target / entry.path().filename();
        if (entry.is_directory() && (deep || entry.path().filename() == "level"))
            MirrorFolder(entry.path(), to, true);
        else if (entry.is_directory())
            std::filesystem::create_directory_symlink(entry.path(), to);
        else if (deep)
            std::filesystem::copy_file(entry.path(), to);
        else
            std::filesystem::create_symlink(entry.path(), to);
    }
}

} // namespace

void MirrorContent(const std::string& source, const std::string& target)
{
    // The top call is shallow, so only the level folder gets real copies.
    MirrorFolder(source, target, false);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, the two iterators compare equal, and the result is
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path p(path);
    // A bare name such as "level.xml" has no parent path, so create_directories (which would
    // reject an empty path) is skipped.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    // trunc replaces any earlier content, so a shorter write leaves no tail from the old file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing.
    return std::filesystem::exists(path, ec);
}

std::vector<std::string> NamedPictures(const std::string& text)
{
    std::set<std::string> names;
    // Only a quoted path that starts with content/ and ends in .png matches; group 1 holds it
    // without the quotes.
    const std::regex picture("\"(content/[^\"]+\\.png)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), picture); it != std::sregex_iterator(); ++it)
    {
        // Existence is checked relative to the working folder; the set sorts the names and keeps
        // each one once.
        if (std::filesystem::exists((*it)[1].str()))
            names.insert((*it)[1].str());
    }
    return {names.begin(), names.end()};
}

const char* NotAFileName(NotAFile kind)
{
    switch (kind)
    {
    case NotAFile::named_pipe:
        return "a named pipe";
    case NotAFile::socket:
        return "a socket";
    default:
        // Every other kind, that is a folder, falls here.
        return "a folder";
    }
}

bool PlantNotAFile(const std::string& path, NotAFile kind)
{
    namespace fs = std::filesystem;
    std::error_code error;
    switch (kind)
    {
    case NotAFile::named_pipe:
        // The tests' folders hold no quote, so the name passes the shell as it is.
        return path.find('\'') == std::string::npos && std::system(("mkfifo '" + path + "'").c_str()) == 0;
    case NotAFile::socket:
    {
        // The instance lock binds a Unix socket beside its lock file: made in a folder of its own and moved under
        // the name, the socket file stays there after the lock is gone.
        const std::string maker = path + ".socket-maker";
        // A failure here is ignored: the lock then cannot be acquired and moved stays false.
        fs::create_directory(maker, error);
        bool moved = false;
        {
            // The inner braces end the lock before remove_all runs, so the lock is released before
            // its folder is removed.
            std::unique_ptr<Platform::InstanceLock> lock;
            if (Platform::AcquireInstanceLock(maker, "Maker", lock) == Platform::InstanceResult::kAcquired)
                for (const auto& entry : fs::directory_iterator(maker, error))
                    if (entry.is_socket(error))
                    {
                        // The first socket found is moved; moved is true only when rename reports
                        // no error.
                        fs::rename(entry.path(), path, error);
                        moved = !error;
                        break;
                    }
        }
        // Clears the helper folder and whatever else the lock left in it, whether or not the move
        // worked.
        fs::remove_all(maker, error);
        // The result is checked again on disk, so true means a socket really stands under path.
        return moved && IsPlanted(path, kind);
    }
    default:
        // create_directory returns false when something already stands at path, which matches the
        // precondition that nothing does.
        return fs::create_directory(path, error);
    }
}

bool IsPlanted(const std::string& path, NotAFile kind)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status does not follow links, so a link to a pipe or socket does not count as
    // planted. On an error the status reports no file, and every check below returns false.
    const fs::file_status status = fs::symlink_status(path, error);
    switch (kind)
    {
    case NotAFile::named_pipe:
        return fs::is_fifo(status);
    case NotAFile::socket:
        return fs::is_socket(status);
    default:
        // A folder counts only while it is still empty.
        return fs::is_directory(status) && fs::is_empty(path, error);
    }
}

} // namespace TestSupport
