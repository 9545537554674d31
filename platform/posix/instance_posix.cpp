// The single-instance lock: flock on "<runtime>/<name>.lock" (never following a link, mode 0600), and a
// Unix datagram socket "<runtime>/<name>.sock" on which the holder hears later starts. flock belongs to
// the open file, so the lock ends with the process however it ends, and a stale file is simply reused.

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

std::string BasePath(const std::string& name)
{
    return RuntimeDir() + "/" + SafeName(name);
}

// False when the path does not fit a socket address.
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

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

InstanceResult AcquireInstanceLock(const std::string& name, std::unique_ptr<InstanceLock>& out)
{
    out.reset();
    const std::string base = BasePath(name);
    // The fall-back folder (the data folder) may not exist yet on a new account.
    std::error_code ignored;
    std::filesystem::create_directories(RuntimeDir(), ignored);
    const std::string lockPath = base + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return InstanceResult::kFailed;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(lockFd);
        return error == EWOULDBLOCK ? InstanceResult::kAlreadyRunning : InstanceResult::kFailed;
    }

    // Only the lock holder reaches here, so a socket file left by a crashed holder can go.
    const std::string socketPath = base + ".sock";
    int socketFd = -1;
    sockaddr_un address;
    if (MakeAddress(socketPath, address))
    {
        ::unlink(socketPath.c_str());
        socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socketFd >= 0 && ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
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

bool NotifyInstance(const std::string& name)
{
    sockaddr_un address;
    if (!MakeAddress(BasePath(name) + ".sock", address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const char byte = 1;
    const bool sent = ::sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 1;
    ::close(fd);
    return sent;
}

} // namespace Platform
