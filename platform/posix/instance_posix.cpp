// The single-instance lock: flock on "<folder>/<name>.lock" (never following a link, a plain file only, mode
// 0600; a link, pipe, socket, device node or empty folder planted under the name is removed and the lock made
// there), and a Unix datagram socket "<folder>/<name>.sock" on which the holder hears later starts. flock belongs to
// the open file, so the lock ends with the process however it ends, a stale file is simply reused, and two processes
// meet on the file itself whatever path each reached its folder by. A socket path too long for an address is
// reached through an open descriptor of its folder ("/proc/self/fd/N/...").
// Why starts that meet give one holder, however their steps interleave: what stands under the lock's name changes
// in two ways only. A start makes a plain file where nothing stands (open with O_CREAT, which never replaces), and
// a start removes an entry that is not a plain file. No start moves or removes a plain file under the name, as it
// may be another start's lock. Removals take turns, on an flock of the folder itself, and a start looks at the
// entry only once its turn has come: nothing is made where something stands and nobody else removes meanwhile, so
// the entry it removes is the one it saw, never a plain file made in between. Hence once a plain file stands under
// the name it stays there, every start that opens the name from then on opens that file, and flock lets one of them
// hold it. A holder still looks, once locked, that its file is the one under the name (someone outside the game
// may have replaced it), and lets go and begins again otherwise. Nothing is ever moved aside, so no start, even one
// killed midway, leaves a hidden entry behind.
// A child forked without exec (a library's helper, such as the copy of the program that shows a message box) would
// share the open file and with it the lock, and keep it for as long as it lives: every descriptor that holds a lock
// is closed in such a child as it starts. The same hold, on a file written by one process at a time, keeps a start
// that finds another copy running off that copy's log.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "platform/posix/open_regular_local.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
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
#include <thread>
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
std::atomic<InstanceLockSeam> gSeam{nullptr};

void Seam(InstanceLockStep step)
{
    if (const InstanceLockSeam seam = gSeam.load())
        seam(step);
}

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
// than a plain file stands under the name (a link, a folder, a pipe, a socket, a device), -1 when none can be made.
// O_NOFOLLOW: a link is never followed, so the lock never lands on (or truncates, or locks) a file elsewhere.
// O_NONBLOCK: opening a pipe must not wait for a writer. O_NOCTTY: a terminal device never becomes ours.
int OpenPlainLock(int folderFd, const std::string& file)
{
    const int fd =
        ::openat(folderFd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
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

// The folder's take-over turn: an exclusive flock on the folder itself, held only while a start looks at and
// removes what stands under the lock's name. Another start holds it for no longer than a look and a removal, and
// gives it up when it dies, so a turn that does not come within seconds means the folder takes no lock at all
// (some network file systems lock no folder) or something outside the game holds it; then nothing is removed.
class TakeOverTurn
{
public:
    explicit TakeOverTurn(int folderFd)
    {
        Seam(InstanceLockStep::kTakeOver);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (::flock(folderFd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > giveUp)
                return;
            // A test's seam runs the other starts in place of the pause.
            if (const InstanceLockSeam seam = gSeam.load())
                seam(InstanceLockStep::kTakeOverBusy);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        mFolderFd = folderFd;
    }
    ~TakeOverTurn()
    {
        if (mFolderFd >= 0)
            ::flock(mFolderFd, LOCK_UN);
    }
    TakeOverTurn(const TakeOverTurn&) = delete;
    TakeOverTurn& operator=(const TakeOverTurn&) = delete;

    [[nodiscard]] bool IsHeld() const { return mFolderFd >= 0; }

private:
    int mFolderFd = -1;
};

// Removes what stands under the lock's name when it is not a plain file: a link itself (never what it points at),
// a pipe, a socket or a device node; a folder only when it is empty, as what it holds may be someone's files, and a
// start has no business deleting them. Looked at and removed in this start's turn (see the top of the file), so the
// entry removed is the one looked at: gone already, or a plain file by now, it is left as it is and counts as done.
// False when the entry stays (a folder that holds files, or no turn to be had).
bool RemoveNotPlain(int folderFd, const std::string& file)
{
    const TakeOverTurn turn(folderFd);
    if (!turn.IsHeld())
        return false;
    struct stat status
    {
    };
    bool removed = true;
    if (::fstatat(folderFd, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        removed = errno == ENOENT;
    }
    else if (!S_ISREG(status.st_mode))
    {
        Seam(InstanceLockStep::kRemove);
        // As rmdir, it takes nothing but an empty folder.
        const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
        removed = ::unlinkat(folderFd, file.c_str(), flags) == 0 || errno == ENOENT;
    }
    Seam(InstanceLockStep::kRemoved);
    return removed;
}

// Whether the open file is the one the name in the folder stands for now.
bool SameFile(int fd, int folderFd, const std::string& file)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::fstatat(folderFd, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
    const std::string lockFile = file + ".lock";
    // Every step names the lock file within this one folder, whatever happens to the path meanwhile. Read access
    // gives the take-over turn; a folder that can only be searched still takes a lock file already there.
    int folderFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        folderFd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return InstanceResult::kFailed;
    // A child forked meanwhile must not keep the folder's take-over turn.
    Hold(folderFd);
    int lockFd = -1;
    InstanceResult result = InstanceResult::kFailed;
    // Open (or make), lock, and keep the lock only when the file locked is the one at the name. An entry that is
    // no plain file is removed and the round begins again. Bounded: entries planted again and again, or a name that
    // never settles, end in kFailed.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds && lockFd < 0; ++round)
    {
        Seam(InstanceLockStep::kOpen);
        const int fd = OpenPlainLock(folderFd, lockFile);
        if (fd == kNotPlain)
        {
            if (!RemoveNotPlain(folderFd, lockFile))
                break;
            continue;
        }
        if (fd < 0)
            break;
        Seam(InstanceLockStep::kLock);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EWOULDBLOCK)
                result = InstanceResult::kAlreadyRunning;
            ::close(fd);
            break;
        }
        Seam(InstanceLockStep::kCheck);
        if (SameFile(fd, folderFd, lockFile))
            lockFd = fd;
        else
            ::close(fd); // lets go of a file no later start would meet
    }
    Unhold(folderFd);
    ::close(folderFd);
    if (lockFd < 0)
        return result;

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

void SetInstanceLockSeam(InstanceLockSeam seam)
{
    gSeam.store(seam);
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
