// The single-instance lock: flock on "<folder>/<name>.lock" (never following a link, a plain file only, mode
// 0600), and a Unix datagram socket "<folder>/<name>.sock" on which the holder hears later starts. flock
// belongs to the open file, so the lock ends with the process however it ends, a stale file is simply
// reused, and two processes meet on the file itself whatever path each reached its folder by. A socket path
// too long for an address is reached through an open descriptor of its folder ("/proc/self/fd/N/...").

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
    // O_NONBLOCK: a pipe planted under the name must not hold the start; it is refused below.
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (lockFd < 0)
        return InstanceResult::kFailed;
    struct stat status
    {
    };
    if (::fstat(lockFd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(lockFd);
        return InstanceResult::kFailed;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(lockFd);
        return error == EWOULDBLOCK ? InstanceResult::kAlreadyRunning : InstanceResult::kFailed;
    }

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
