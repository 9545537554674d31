// TCP sockets on the POSIX socket API: non-blocking from creation, poll for waits, MSG_NOSIGNAL on every
// send so a closed peer gives EPIPE instead of killing the process.

#include "platform/net.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform
{
namespace
{

// Adds O_NONBLOCK and keeps the other file status flags read through F_GETFL; returns false if
// either fcntl call fails.
bool SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Takes address and port in host byte order and converts both to network order here, so callers
// pass plain numbers such as INADDR_LOOPBACK.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    return addr;
}

// Waits on one descriptor and retries whenever a signal interrupts the wait. Returns poll's count
// (1 ready, 0 timeout, negative error) and hands back revents. Each retry starts the full
// timeoutMs again.
int PollOne(int fd, short events, int timeoutMs, short& revents)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = events;
    int rc;
    do
        rc = poll(&entry, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    revents = entry.revents;
    return rc;
}

} // namespace

// A dotted quad is taken as it stands; any other name goes to the resolver, which is asked for
// IPv4 stream addresses, and the first AF_INET entry is used. The result is in host byte order;
// address stays 0 on every failure.
bool ResolveHostIPv4(const std::string& host, std::uint32_t& address)
{
    address = 0;
    if (host.empty())
        return false;
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1)
    {
        address = ntohl(dotted.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool ok = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
    {
        // The length check keeps memcpy from reading past an ai_addr shorter than sockaddr_in.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in))
        {
            sockaddr_in in{};
            std::memcpy(&in, entry->ai_addr, sizeof(in));
            address = ntohl(in.sin_addr.s_addr);
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

SocketHandle OpenTcpSocket()
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return kNoSocket;
    if (!SetNonBlocking(fd))
    {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// Expects the non-blocking socket made by OpenTcpSocket. kInProgress means the outcome is learned
// later, through WaitSocket with writable set.
ConnectStart StartConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in addr = MakeAddress(address, port);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        return ConnectStart::kConnected;
    // EINTR counts as in progress because an interrupted connect goes on completing in the
    // background.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::kInProgress : ConnectStart::kFailed;
}

// Turns poll's events into three outcomes. Readable data wins over hangup, errors win over
// writability, and a writable socket counts as ready only once SO_ERROR is zero.
WaitResult WaitSocket(SocketHandle socket, bool readable, bool writable, int timeoutMs)
{
    short events = 0;
    if (readable)
        events |= POLLIN;
    if (writable)
        events |= POLLOUT;
    short revents = 0;
    const int rc = PollOne(socket, events, timeoutMs, revents);
    if (rc < 0)
        return WaitResult::kError;
    if (rc == 0)
        return WaitResult::kTimeout;
    // Data that arrived before a reset is still handed out; the receive then reports the error.
    if (readable && (revents & (POLLIN | POLLHUP)) != 0 && (revents & POLLNVAL) == 0)
        return WaitResult::kReady;
    // Checked after readability, so buffered data is still delivered, but before writability, so
    // POLLERR arriving with POLLOUT is not taken as ready.
    if ((revents & (POLLERR | POLLNVAL)) != 0)
        return WaitResult::kError;
    if (writable && (revents & POLLOUT) != 0)
    {
        // A finished non-blocking connect shows as writable; whether it worked is in SO_ERROR.
        int error = 0;
        socklen_t length = sizeof(error);
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return WaitResult::kError;
        return WaitResult::kReady;
    }
    // A hangup when only writability was asked means the peer is gone.
    if ((revents & POLLHUP) != 0)
        return WaitResult::kError;
    // Events that match nothing requested are reported as a timeout.
    return WaitResult::kTimeout;
}

// Returns the bytes sent; 0 when the send buffer is full, so the caller should wait for
// writability; -1 on any other error, such as EPIPE from a closed peer.
long SendSome(SocketHandle socket, const void* data, std::size_t size)
{
    ssize_t sent;
    do
        sent = send(socket, data, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return static_cast<long>(sent);
}

// Returns the bytes read, 0 at an orderly end of stream, -2 when nothing has arrived yet and -1 on
// error; -2 keeps no data apart from end of stream.
long ReceiveSome(SocketHandle socket, void* buffer, std::size_t size)
{
    ssize_t got;
    do
        got = recv(socket, buffer, size, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    return static_cast<long>(got);
}

void CloseSocket(SocketHandle socket)
{
    // Negative handles are ignored.
    if (socket >= 0)
        close(socket);
}

// Port 0 asks the system for a free port; port is then set to the port actually bound, read back
// through getsockname. SO_REUSEADDR lets a test bind again to a port still in TIME_WAIT.
SocketHandle ListenLoopbackForTests(std::uint16_t& port, int backlog)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return kNoSocket;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in addr = MakeAddress(INADDR_LOOPBACK, port);
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || !SetNonBlocking(fd))
    {
        close(fd);
        return kNoSocket;
    }
    port = ntohs(bound.sin_port);
    return fd;
}

// Waits up to timeoutMs for a pending connection, then accepts it as a non-blocking, close-on-exec
// socket. Returns kNoSocket on timeout, on a poll error or when the accept fails.
SocketHandle AcceptForTests(SocketHandle listener, int timeoutMs)
{
    short revents = 0;
    if (PollOne(listener, POLLIN, timeoutMs, revents) <= 0 || (revents & POLLIN) == 0)
        return kNoSocket;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

} // namespace Platform
