// The single-instance lock: flock on "<folder>/<name>.lock" (never following a link, a plain file only, mode
// 0600; a link, pipe, device node or empty folder planted under the name is removed and the lock made there), and a
// Unix datagram socket "<folder>/<name>.sock" on which the holder hears later starts. flock belongs to the open file,
// so the lock ends with the process however it ends, a stale file is simply reused, and two processes meet on the file
// itself whatever path each reached its folder by. A socket path too long for an address is reached through an open
// descriptor of its folder ("/proc/self/fd/N/...").
// A child forked without exec (a library's helper, such as the copy of the program that shows a message box) would
// share the open file and with it the lock, and keep it for as long as it lives: every descriptor that holds a lock
// is closed in such a child as it starts. The same hold, on a file written by one process at a time, keeps a start
// that finds another copy running off that copy's log.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "platform/posix/open_regular_local.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform
{
namespace
{

// Descriptors that hold a lock, each stored plus one (0: a free slot), closed in every child forked without exec.
// Lock-free: the child's handler reads them with nothing else running.
constexpr int kHeldSlots = 32;
std::atomic<int> gHeld[kHeldSlots];
static_assert(std::atomic<int>::is_always_lock_free);
std::once_flag gForkHandlerOnce;
std::atomic<InstanceLockSeam> gRemovalSeam{nullptr};

// Closing the child's copy drops only the child's share of the open file; the lock stays the parent's. (flock
// with LOCK_UN would release it for both.)
void CloseHeldInChild()
{
    for (auto& slot : gHeld)
    {
        const int stored = slot.load(std::memory_order_relaxed);
        if (stored > 0)
            ::close(stored - 1);
    }
}

void Hold(int fd)
{
    std::call_once(gForkHandlerOnce, [] { ::pthread_atfork(nullptr, nullptr, &CloseHeldInChild); });
    for (auto& slot : gHeld)
    {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, fd + 1))
            return;
    }
}

// Before the descriptor is closed, so that a child never closes a number the process has given to another file.
void Unhold(int fd)
{
    for (auto& slot : gHeld)
    {
        int expected = fd + 1;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

std::string SafeName(const std::string& name)
{
    std::string out;
    for (char c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || c == '/' || c == '\\' || u == 0x7F) ? '_' : c;
    }
    return out.empty() ? std::string("instance") : out;
}

// Absolute, so that the holder's socket is removed at its end wherever the working folder went meanwhile.
std::string AbsoluteFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(NativePath(folder), error);
    return error ? NativePath(folder) : absolute.lexically_normal().string();
}

// The address of the socket file in folder, for one call of bind or sendto.
class SocketAddress
{
public:
    SocketAddress(const std::string& folder, const std::string& file)
    {
        std::string path = folder + "/" + file;
        if (path.size() >= sizeof(mAddress.sun_path))
        {
            mFolderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (mFolderFd < 0)
                return;
            path = "/proc/self/fd/" + std::to_string(mFolderFd) + "/" + file;
            if (path.size() >= sizeof(mAddress.sun_path))
                return;
        }
        mAddress.sun_family = AF_UNIX;
        std::memcpy(mAddress.sun_path, path.c_str(), path.size() + 1);
        mValid = true;
    }
    ~SocketAddress()
    {
        if (mFolderFd >= 0)
            ::close(mFolderFd);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // False when the path fits no address.
    [[nodiscard]] bool IsValid() const { return mValid; }
    [[nodiscard]] const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&mAddress); }
    [[nodiscard]] socklen_t Size() const { return sizeof(mAddress); }

private:
    sockaddr_un mAddress{};
    int mFolderFd = -1; // open while the address reaches the folder through it
    bool mValid = false;
};

class PosixInstanceLock final : public InstanceLock
{
public:
    PosixInstanceLock(int lockFd, int socketFd, std::string socketPath)
        : mLockFd(lockFd), mSocketFd(socketFd), mSocketPath(std::move(socketPath))
    {
        Hold(mLockFd);
        if (mSocketFd >= 0)
            Hold(mSocketFd); // a child keeping it would hear the wake-ups meant for the holder
    }

    ~PosixInstanceLock() override
    {
        if (mSocketFd >= 0)
        {
            Unhold(mSocketFd);
            ::close(mSocketFd);
            ::unlink(mSocketPath.c_str());
        }
        Unhold(mLockFd);
        ::close(mLockFd); // releases the lock; the file stays for the next start
    }

    PosixInstanceLock(const PosixInstanceLock&) = delete;
    PosixInstanceLock& operator=(const PosixInstanceLock&) = delete;

    bool TakeNotification() override
    {
        if (mSocketFd < 0)
            return false;
        bool any = false;
        char byte = 0;
        while (::recv(mSocketFd, &byte, 1, MSG_DONTWAIT) >= 0)
            any = true;
        return any;
    }

private:
    int mLockFd;
    int mSocketFd;
    std::string mSocketPath;
};

constexpr int kNotPlain = -2;

// The lock file opened for reading and writing, made when missing (mode 0600); kNotPlain when something other
// than a plain file stands under the name (a link, a folder, a pipe, a device), -1 when none can be made.
// O_NOFOLLOW: a link is never followed, so the lock never lands on (or truncates, or locks) a file elsewhere.
// O_NONBLOCK: opening a pipe must not wait for a writer.
int OpenPlainLock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno == ELOOP || errno == EISDIR || errno == ENXIO ? kNotPlain : -1;
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
    {
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode))
    {
        ::close(fd);
        return kNotPlain;
    }
    return fd;
}

// Puts a file moved aside back under its name, unless something new stands there now; false when it stays aside.
bool PutBack(const std::string& aside, const std::string& path)
{
    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace move: a second link, which never replaces either.
    if (::link(aside.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(aside.c_str());
    return true;
}

// Removes what stands under the lock's name when it is not a plain file: a link itself (never what it points at),
// a pipe or a device node; a folder only when it is empty, as what it holds may be someone's files, and a start
// has no business deleting them. Another start may act between the look and the removal: an entry gone meanwhile
// counts as removed, and a plain file made there meanwhile (that start's lock, maybe held already) is never
// removed. So the entry is not unlinked by its name, which may name that file by then: it is first moved to a name
// of this start's own, and what was moved is removed only when it is no plain file (a plain file goes back).
// False when the entry stays (a folder that holds files).
bool RemoveNotPlain(const std::string& folder, const std::string& file, const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    if (S_ISREG(status.st_mode))
        return true; // already replaced by a plain file
    if (const InstanceLockSeam seam = gRemovalSeam.load())
        seam();
    if (S_ISDIR(status.st_mode))
    {
        // rmdir takes nothing but an empty folder, whatever stands under the name by now.
        if (::rmdir(path.c_str()) == 0)
            return true;
        return errno == ENOENT || errno == ENOTDIR;
    }
    static std::atomic<unsigned> moves{0};
    const std::string aside =
        folder + "/." + file + ".gone." + std::to_string(::getpid()) + "." + std::to_string(moves.fetch_add(1));
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return errno == ENOENT;
    if (::lstat(aside.c_str(), &status) != 0)
        return true;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
    {
        ::unlink(aside.c_str());
        return true;
    }
    if (PutBack(aside, path))
        return true;
    // Something new stands under the name, so the start that made this file took it away again (it found it was
    // no longer at the name and let it go): then nobody holds it and it goes. One still held stays where it is.
    if (S_ISREG(status.st_mode))
    {
        const int fd = ::open(aside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlink(aside.c_str());
            ::close(fd);
        }
    }
    return true;
}

// Whether the open file is the one the path names now.
bool SameFile(int fd, const std::string& path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace

InstanceResult AcquireInstanceLock(const std::string& folder, const std::string& name,
                                   std::unique_ptr<InstanceLock>& out)
{
    out.reset();
    const std::string base = AbsoluteFolder(folder);
    const std::string file = SafeName(name);
    // A runtime or data folder may not exist yet on a new account.
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    const std::string lockPath = base + "/" + file + ".lock";
    int lockFd = -1;
    // Open (or make), lock, and keep the lock only when the file locked is the one at the name: another start may
    // have moved or replaced it between this one's open and its lock, and the file at the name is the one every
    // later start meets. A planted entry is removed and the round begins again. Bounded: entries planted again and
    // again, or a name that never settles, end in kFailed.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds && lockFd < 0; ++round)
    {
        const int fd = OpenPlainLock(lockPath);
        if (fd == kNotPlain)
        {
            if (!RemoveNotPlain(base, file + ".lock", lockPath))
                return InstanceResult::kFailed;
            continue;
        }
        if (fd < 0)
            return InstanceResult::kFailed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? InstanceResult::kAlreadyRunning : InstanceResult::kFailed;
        }
        if (SameFile(fd, lockPath))
            lockFd = fd;
        else
            ::close(fd);
    }
    if (lockFd < 0)
        return InstanceResult::kFailed;

    // Only the lock holder reaches here, so a socket file left by a crashed holder can go.
    const std::string socketFile = file + ".sock";
    const std::string socketPath = base + "/" + socketFile;
    int socketFd = -1;
    const SocketAddress address(base, socketFile);
    if (address.IsValid())
    {
        ::unlink(socketPath.c_str());
        socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socketFd >= 0 && ::bind(socketFd, address.Get(), address.Size()) != 0)
        {
            ::close(socketFd);
            socketFd = -1;
        }
        if (socketFd >= 0)
            ::chmod(socketPath.c_str(), 0600);
    }
    out = std::make_unique<PosixInstanceLock>(lockFd, socketFd, socketPath);
    return InstanceResult::kAcquired;
}

bool NotifyInstance(const std::string& folder, const std::string& name)
{
    const SocketAddress address(AbsoluteFolder(folder), SafeName(name) + ".sock");
    if (!address.IsValid())
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const char byte = 1;
    const bool sent = ::sendto(fd, &byte, 1, MSG_DONTWAIT, address.Get(), address.Size()) == 1;
    ::close(fd);
    return sent;
}

void SetInstanceLockRemovalSeam(InstanceLockSeam seam)
{
    gRemovalSeam.store(seam);
}

OwnedFileResult OpenOwnedFile(const std::string& path, std::FILE*& out)
{
    out = nullptr;
    // Not emptied at the open: only once the file is this process's; a pipe under the name is refused at once.
    const int fd = OpenRegular(NativePath(path), O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return OwnedFileResult::kFailed;
    // A file system that takes no locks still gets its file written, unguarded.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        ::close(fd);
        return OwnedFileResult::kInUse;
    }
    if (::ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        return OwnedFileResult::kFailed;
    }
    out = ::fdopen(fd, "wb");
    if (out == nullptr)
    {
        ::close(fd);
        return OwnedFileResult::kFailed;
    }
    Hold(fd);
    return OwnedFileResult::kOpened;
}

void CloseOwnedFile(std::FILE* file)
{
    if (file == nullptr)
        return;
    Unhold(::fileno(file));
    std::fclose(file);
}

} // namespace Platform
