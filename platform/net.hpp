#pragma once
// TCP client sockets for the HTTP transfer, IPv4 only. Every socket is non-blocking: callers wait with
// WaitSocket in short rounds so that they can notice a cancel between them. Writing to a connection the
// peer has closed fails with an error; it never raises a signal.
//
// Handles are plain ints owned by the caller, who closes each with CloseSocket.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// A dotted address or a host name to an IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
// Thread-safe; may block for the resolver's own time-out.
[[nodiscard]] bool ResolveHostIPv4(const std::string& host, std::uint32_t& address);

// A non-blocking TCP socket, or kNoSocket.
[[nodiscard]] SocketHandle OpenTcpSocket();

enum class ConnectStart
{
    kConnected,  // done at once (loopback may do that)
    kInProgress, // wait for the socket to become writable
    kFailed,
};
[[nodiscard]] ConnectStart StartConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port);

enum class WaitResult
{
    kReady,   // one of the asked conditions holds (for readable: data, or the peer closed)
    kTimeout, // nothing within the time
    kError,   // the wait failed, or the socket reports an error (a failed connect, a reset)
};
// Waits at most timeoutMs for the socket to become readable and/or writable.
[[nodiscard]] WaitResult WaitSocket(SocketHandle socket, bool readable, bool writable, int timeoutMs);

// Bytes sent (> 0), 0 when the socket cannot take any now, -1 on an error.
[[nodiscard]] long SendSome(SocketHandle socket, const void* data, std::size_t size);
// Bytes received (> 0), 0 when the peer closed the connection, -1 on an error, -2 when nothing is there yet.
[[nodiscard]] long ReceiveSome(SocketHandle socket, void* buffer, std::size_t size);
void CloseSocket(SocketHandle socket);

// Test support: a loopback server for tests of network clients (nothing in the program listens).
// Listens on 127.0.0.1 at the given port, 0 for one the system picks; port receives the port in use.
// backlog: connections the system completes before they are accepted.
[[nodiscard]] SocketHandle ListenLoopbackForTests(std::uint16_t& port, int backlog);
// The next connection on a listener within timeoutMs (non-blocking like every socket here), or kNoSocket.
[[nodiscard]] SocketHandle AcceptForTests(SocketHandle listener, int timeoutMs);

} // namespace Platform
