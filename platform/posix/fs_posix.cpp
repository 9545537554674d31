// POSIX files and folders. Case-insensitive lookups walk the path one component at a time, so a
// content name like "Content\Images\X.PNG" finds "content/images/x.png".

#include "platform/fs.hpp"
#include "platform/posix/open_regular_local.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

std::uint64_t ToFileTime(const struct timespec& ts)
{
    return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

bool IsReadMode(const char* mode)
{
    return mode && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "rt") == 0);
}

// Finds an entry of folder whose name equals name without case; empty when none.
std::string MatchEntryNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* entry = readdir(dir))
    {
        if (strcasecmp(entry->d_name, name.c_str()) == 0)
        {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

void SplitPattern(const std::string& nativePattern, std::string& folder, std::string& filePattern)
{
    const auto slash = nativePattern.rfind('/');
    if (slash == std::string::npos)
    {
        folder = ".";
        filePattern = nativePattern;
    }
    else
    {
        folder = nativePattern.substr(0, slash);
        if (folder.empty())
            folder = "/";
        filePattern = nativePattern.substr(slash + 1);
    }
}

struct Search
{
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
};

bool PatternMatches(const std::string& pattern, const char* name)
{
    // Windows treats "*.*" as "every name", also names without a dot.
    if (pattern == "*.*" || pattern == "*")
        return true;
    return fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}

bool FillFindData(const Search& search, const char* name, FindData& data)
{
    std::string full = search.folder == "/" ? "/" + std::string(name) : search.folder + "/" + name;
    struct stat st
    {
    };
    if (lstat(full.c_str(), &st) != 0)
        return false;
    data = FindData{};
    data.name = name;
    if (S_ISDIR(st.st_mode))
        data.attributes = kAttributeDirectory;
    else
        data.attributes = kAttributeNormal;
    if (access(full.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        data.attributes = (data.attributes & ~kAttributeNormal) | kAttributeReadOnly;
    data.creationTime = ToFileTime(st.st_ctim);
    data.accessTime = ToFileTime(st.st_atim);
    data.writeTime = ToFileTime(st.st_mtim);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    data.sizeLow = static_cast<std::uint32_t>(size);
    data.sizeHigh = static_cast<std::uint32_t>(size >> 32);
    return true;
}

bool NextMatch(Search& search, FindData& data)
{
    while (dirent* entry = readdir(search.dir))
    {
        if (PatternMatches(search.pattern, entry->d_name) && FillFindData(search, entry->d_name, data))
            return true;
    }
    return false;
}

// The open(2) flags of a std::fopen mode ("r", "w+b", "ab", "w+bx"); false for a mode fopen refuses.
bool OpenFlags(const char* mode, int& flags)
{
    if (!mode)
        return false;
    int access = 0;
    switch (mode[0])
    {
    case 'r':
        access = O_RDONLY;
        flags = 0;
        break;
    case 'w':
        access = O_WRONLY;
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        access = O_WRONLY;
        flags = O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    for (const char* c = mode + 1; *c != '\0' && *c != ','; ++c)
    {
        if (*c == '+')
            access = O_RDWR;
        else if (*c == 'x')
            flags |= O_EXCL;
    }
    flags |= access;
    return true;
}

// What a non-file entry is, for a reason given to a person; null for a regular file.
const char* EntryKind(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "no regular file";
}

// How many links a chain may hold before it counts as a loop: the kernel's own limit.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& native)
{
    const auto slash = native.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
}

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

std::FILE* OpenStream(const std::string& native, const char* mode)
{
    int flags = 0;
    if (!OpenFlags(mode, flags))
    {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = OpenRegular(native, flags, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, mode);
    if (!file)
    {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

std::string HomeFolder()
{
    std::string home = GetEnv("HOME");
    return home.empty() ? std::string("/tmp") : home;
}

} // namespace

// Opens native as a regular file and nothing else, without ever waiting. A plain open of a named pipe waits
// until the other end opens it, and a signal's handler returning restarts that wait, so nothing would ever end
// it: O_NONBLOCK returns at once instead (opened for reading, or ENXIO for writing without a reader). Whatever
// is not a regular file is then closed and refused, and O_NONBLOCK cleared again on a file, so that reads and
// writes go as usual. -1 with errno set on failure.
int OpenRegular(const std::string& native, int flags, mode_t mode)
{
    int fd = -1;
    do
        fd = open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else
    {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0)
    {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string NativePath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string FindPathNoCase(std::string_view path)
{
    std::string native = NativePath(path);
    struct stat st
    {
    };
    if (native.empty() || stat(native.c_str(), &st) == 0)
        return native;

    // Walk from the first component, keeping each one that exists as it is and matching the others.
    std::string built;
    std::size_t pos = 0;
    if (native[0] == '/')
    {
        built = "/";
        pos = 1;
    }
    while (pos <= native.size())
    {
        std::size_t next = native.find('/', pos);
        if (next == std::string::npos)
            next = native.size();
        std::string part = native.substr(pos, next - pos);
        if (!part.empty())
        {
            std::string candidate = built + part;
            if (part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0)
            {
                std::string match = MatchEntryNoCase(built.empty() ? "." : built, part);
                if (match.empty())
                    return native;
                candidate = built + match;
            }
            built = candidate;
            if (next < native.size())
                built += '/';
        }
        pos = next + 1;
    }
    return built;
}

std::FILE* OpenFile(std::string_view path, const char* mode)
{
    std::string native = NativePath(path);
    std::FILE* file = OpenStream(native, mode);
    if (!file && IsReadMode(mode) && errno == ENOENT)
    {
        std::string match = FindPathNoCase(native);
        if (match != native)
            file = OpenStream(match, mode);
    }
    return file;
}

std::string UnreadableReason(std::string_view path)
{
    const std::string native = FindPathNoCase(path);
    struct stat st
    {
    };
    if (stat(native.c_str(), &st) != 0)
    {
        const int error = errno;
        // A link to nothing is there all the same: the file it names is away (a disk not mounted), not new.
        std::string target;
        std::string reason;
        if (lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !FindSaveTarget(native, target, reason))
            return reason;
        // Nothing there: a missing name, one under something that is no folder, one too long for any file to have.
        return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? std::string() : SystemReason(error);
    }
    if (const char* kind = EntryKind(st.st_mode))
        return std::string("it is ") + kind + ", not a file";
    const int fd = OpenRegular(native, O_RDONLY, 0);
    if (fd < 0)
        return std::generic_category().message(errno);
    close(fd);
    return {};
}

bool Exists(std::string_view path)
{
    struct stat st
    {
    };
    return stat(NativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path)
{
    struct stat st
    {
    };
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CanWrite(std::string_view path)
{
    return access(NativePath(path).c_str(), W_OK) == 0;
}

bool MakeDirectory(std::string_view path, bool privateFolder)
{
    return mkdir(NativePath(path).c_str(), privateFolder ? 0700 : 0755) == 0;
}

bool RemoveFile(std::string_view path)
{
    return unlink(NativePath(path).c_str()) == 0;
}

bool RemoveDirectory(std::string_view path)
{
    return rmdir(NativePath(path).c_str()) == 0;
}

std::int64_t ModTimeSeconds(std::string_view path)
{
    struct stat st
    {
    };
    if (stat(NativePath(path).c_str(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::int64_t FileSize(std::string_view path)
{
    struct stat st
    {
    };
    if (stat(NativePath(path).c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::string CurrentDirectory()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return {};
    return buffer;
}

bool ChangeDirectory(std::string_view path)
{
    return chdir(NativePath(path).c_str()) == 0;
}

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string DataHome()
{
    std::string dir = GetEnv("XDG_DATA_HOME");
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return HomeFolder() + "/.local/share";
}

std::string ConfigHome()
{
    std::string dir = GetEnv("XDG_CONFIG_HOME");
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return HomeFolder() + "/.config";
}

std::string RuntimeDir()
{
    std::string dir = GetEnv("XDG_RUNTIME_DIR");
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return DataHome();
}

bool FindSaveTarget(std::string_view path, std::string& target, std::string& reason)
{
    target.clear();
    reason.clear();
    std::string current = NativePath(path);
    for (int links = 0;; ++links)
    {
        struct stat st
        {
        };
        if (lstat(current.c_str(), &st) != 0)
        {
            const int error = errno;
            if (links == 0 && error == ENOENT)
            {
                target = current; // a new file
                return true;
            }
            reason = links > 0 && (error == ENOENT || error == ENOTDIR)
                         ? "it is a link to '" + current + "', which is not there"
                         : SystemReason(error);
            return false;
        }
        if (S_ISLNK(st.st_mode))
        {
            if (links == kMostLinks)
            {
                reason = SystemReason(ELOOP);
                return false;
            }
            std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
            if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
            {
                reason = SystemReason(n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            const std::string next(buffer.data(), static_cast<std::size_t>(n));
            // A relative link names a place from the link's own folder.
            current = next.empty() || next[0] == '/' ? next : FolderOf(current) + "/" + next;
            continue;
        }
        if (const char* kind = EntryKind(st.st_mode))
        {
            reason = links == 0 ? std::string("it is ") + kind + ", not a file"
                                : "it is a link to '" + current + "', which is " + kind + ", not a file";
            return false;
        }
        target = current;
        return true;
    }
}

bool WriteFileAtomic(std::string_view path, const void* data, std::size_t size, bool privateFile, std::string* failure)
{
    std::string target;
    std::string refusal;
    if (!FindSaveTarget(path, target, refusal))
    {
        if (failure)
            *failure = refusal;
        errno = EINVAL;
        return false;
    }
    const auto fail = [failure](int error)
    {
        if (failure)
            *failure = SystemReason(error != 0 ? error : EIO);
        errno = error;
        return false;
    };
    // A file reached through a link is someone's own (a dotfiles folder): it keeps its mode.
    mode_t mode = privateFile ? 0600 : 0644;
    struct stat linked
    {
    };
    const bool throughLink = target != NativePath(path);
    if (throughLink && stat(target.c_str(), &linked) == 0)
        mode = linked.st_mode & 0777;
    const std::string temp = target + ".tmp";
    // The temporary is always created fresh: a leftover from a crash would keep its owner and mode, and the
    // rename would hand both to the target. A leftover plain file is removed; anything else (a planted link,
    // a folder) is not ours to remove, and the save fails.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(temp.c_str(), flags, mode);
    struct stat old
    {
    };
    if (fd < 0 && errno == EEXIST && lstat(temp.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), flags, mode);
    if (fd < 0)
        return fail(errno);
    // The umask narrows what open made; a kept mode is the file's own, whatever the umask says.
    if (throughLink)
        fchmod(fd, mode);
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    int error = 0;
    while (done < size)
    {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        unlink(temp.c_str());
        return fail(error);
    }
    // Make the rename itself durable.
    const int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool SyncFile(std::FILE* file)
{
    if (!file || std::fflush(file) != 0)
        return false;
    return fsync(fileno(file)) == 0;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

FindHandle FindFirst(std::string_view pattern, FindData& data)
{
    auto search = std::make_unique<Search>();
    std::string native = NativePath(pattern);
    SplitPattern(native, search->folder, search->pattern);
    search->folder = FindPathNoCase(search->folder);
    search->dir = opendir(search->folder.c_str());
    if (!search->dir)
        return nullptr;
    if (!NextMatch(*search, data))
    {
        closedir(search->dir);
        return nullptr;
    }
    return search.release();
}

bool FindNext(FindHandle handle, FindData& data)
{
    if (!handle)
        return false;
    return NextMatch(*static_cast<Search*>(handle), data);
}

void FindClose(FindHandle handle)
{
    if (!handle)
        return;
    auto* search = static_cast<Search*>(handle);
    closedir(search->dir);
    delete search;
}

MappedFile MapFile(std::string_view path)
{
    MappedFile result;
    const std::string native = FindPathNoCase(path);
    const int fd = OpenRegular(native, O_RDONLY, 0);
    if (fd < 0)
        return result;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0)
    {
        close(fd);
        return result;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0)
    {
        static const std::uint8_t kEmpty = 0;
        close(fd);
        result.data = &kEmpty;
        return result;
    }
    // A mapping of the file itself would raise SIGBUS on the next read once someone truncates the file (an
    // updater replacing a pack in place). The bytes are copied into private pages instead, so the view stays
    // whole whatever happens to the file; a file that changes size while it is read gives no view.
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (view == MAP_FAILED)
    {
        close(fd);
        return result;
    }
    auto* bytes = static_cast<char*>(view);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (done != size || mprotect(view, size, PROT_READ) != 0)
    {
        munmap(view, size);
        return result;
    }
    result.data = static_cast<const std::uint8_t*>(view);
    result.size = size;
    return result;
}

void UnmapFile(MappedFile& file)
{
    if (file.data && file.size > 0)
        munmap(const_cast<std::uint8_t*>(file.data), file.size);
    file = MappedFile{};
}

std::string GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool SetEnv(const char* name, const std::string& value)
{
    return setenv(name, value.c_str(), 1) == 0;
}

int ProcessId()
{
    return static_cast<int>(getpid());
}

} // namespace Platform
