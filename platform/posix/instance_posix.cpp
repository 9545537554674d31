// The single-instance lock: flock on "<folder>/<name>.lock" (never following a link, a plain file only, mode
// 0600; a link, pipe, device node or empty folder planted under the name is removed and the lock made there), and a
// Unix datagram socket "<folder>/<name>.sock" on which the holder hears later starts. flock belongs to the open file,
// so the lock ends with the process however it ends, a stale file is simply reused, and two processes meet on the file
// itself whatever path each reached its folder by. A socket path too long for an address is reached through an open
// descriptor of its folder ("/proc/self/fd/N/...").

#include "platform/fs.hpp"
#include "platform/instance.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform
{
namespace
{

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
    }

    ~PosixInstanceLock() override
    {
        if (mSocketFd >= 0)
        {
            ::close(mSocketFd);
            ::unlink(mSocketPath.c_str());
        }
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

// Removes what stands under the lock's name when it is not a plain file: unlink takes a link itself (never
// what it points at), a pipe or a device node; a folder goes only when it is empty, as what it holds may be
// someone's files, and a start has no business deleting them. False when it stays.
bool RemoveNotPlain(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    if (S_ISREG(status.st_mode))
        return true; // already replaced by a plain file
    if (S_ISDIR(status.st_mode))
        return ::rmdir(path.c_str()) == 0;
    return ::unlink(path.c_str()) == 0;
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
    // Two tries: a non-plain entry planted under the lock's name is removed once and the lock made in its place.
    // A third try goes only to a lock whose file another start replaced under us (see SameFile).
    for (int attempt = 0; attempt < 3 && lockFd < 0; ++attempt)
    {
        lockFd = OpenPlainLock(lockPath);
        if (lockFd == kNotPlain)
        {
            lockFd = -1;
            if (attempt > 0 || !RemoveNotPlain(lockPath))
                return InstanceResult::kFailed;
            continue;
        }
        if (lockFd < 0)
            return InstanceResult::kFailed;
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            ::close(lockFd);
            return error == EWOULDBLOCK ? InstanceResult::kAlreadyRunning : InstanceResult::kFailed;
        }
        // Another start that found the planted entry too may have removed the file this one made and locked
        // (its removal and this one's creation raced): the lock that counts is the file at the name.
        if (!SameFile(lockFd, lockPath))
        {
            ::close(lockFd);
            lockFd = -1;
        }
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

} // namespace Platform
