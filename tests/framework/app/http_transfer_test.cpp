#include "framework/app/http_transfer.hpp"
#include "platform/clock.hpp"
#include "platform/net.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Kest::HTTPTransfer;

namespace
{

// Bounds the server's reads and sends and WaitForResult; a transfer still running after this many
// milliseconds comes back as kResultRunning and fails its assertion.
constexpr std::uint32_t kTestTimeoutMs = 5000;

// What the loopback server does on one connection.
struct Exchange
{
    std::string response;  // sent once the request is in
    bool holdOpen = false; // keep the connection open after the response until the server stops
};

// A one-thread HTTP server on 127.0.0.1 that serves a fixed list of exchanges in order and records the
// requests it received.
class LoopbackServer
{
public:
    // ListenLoopbackForTests fills mPort. The thread starts only when listening worked and there
    // is at least one exchange, so an empty list leaves incoming connections unaccepted in the
    // backlog.
    explicit LoopbackServer(std::vector<Exchange> exchanges, int backlog = 4) : mExchanges(std::move(exchanges))
    {
        mListener = Platform::ListenLoopbackForTests(mPort, backlog);
        if (mListener != Platform::kNoSocket && !mExchanges.empty())
            mThread = std::thread([this] { Serve(); });
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    // mStop is set first so every loop in Serve, ReadRequest and SendAll ends, the join returns,
    // and only then is the listener closed under no running accept.
    ~LoopbackServer()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
        Platform::CloseSocket(mListener);
    }

    // False when listening failed; tests assert it before using Port or Url.
    [[nodiscard]] bool Ok() const { return mListener != Platform::kNoSocket; }
    [[nodiscard]] std::uint16_t Port() const { return mPort; }
    [[nodiscard]] std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }
    // Returns a copy taken under mMutex, because Serve appends from its own thread.
    [[nodiscard]] std::vector<std::string> Requests()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }
    // Atomic, so it can be read without the lock; tests use it to show that no connection reached
    // the server.
    [[nodiscard]] int Accepted() const { return mAccepted.load(); }
    [[nodiscard]] Platform::SocketHandle Listener() const { return mListener; }

private:
    // One connection per exchange, in list order. If mStop is set before a client arrives, Serve
    // returns and the remaining exchanges are never served.
    void Serve()
    {
        for (const Exchange& exchange : mExchanges)
        {
            Platform::SocketHandle client = Platform::kNoSocket;
            while (!mStop.load() && client == Platform::kNoSocket)
                client = Platform::AcceptForTests(mListener, 10);
            if (client == Platform::kNoSocket)
                return;
            // Counted on accept, before any request bytes are read.
            ++mAccepted;
            const std::string request = ReadRequest(client);
            {
                const std::lock_guard<std::mutex> lock(mMutex);
                // The request is stored before the response is sent, so a test that sees a
                // non-empty Requests knows the request was fully read.
                mRequests.push_back(request);
            }
            SendAll(client, exchange.response);
            // holdOpen keeps the socket open until the destructor sets mStop, so the client cannot
            // use the close to mark the end of the body.
            while (exchange.holdOpen && !mStop.load())
                Platform::SleepMs(2);
            Platform::CloseSocket(client);
        }
    }

    // Headers up to the blank line, then a body of the Content-Length they announce.
    std::string ReadRequest(Platform::SocketHandle client)
    {
        std::string request;
        // npos means the blank line has not been seen yet.
        std::size_t wanted = std::string::npos;
        const std::uint32_t start = Platform::TickMs();
        while (!mStop.load() && Platform::TickMs() - start < kTestTimeoutMs)
        {
            const std::size_t headerEnd = request.find("\r\n\r\n");
            // Computed once, on the first pass that finds the blank line. Example: a blank line
            // starting at 36 gives 40, and "Content-Length: 9" makes it 49. The match is
            // case-sensitive and must start before headerEnd, so body text is never read as the
            // header; 16 is the length of "Content-Length: ".
            if (headerEnd != std::string::npos && wanted == std::string::npos)
            {
                wanted = headerEnd + 4;
                const std::size_t length = request.find("Content-Length: ");
                if (length != std::string::npos && length < headerEnd)
                    wanted += std::stoul(request.substr(length + 16));
            }
            // Bytes past wanted that arrived in the same receive stay in the recorded request.
            if (wanted != std::string::npos && request.size() >= wanted)
                break;
            // Not ready only loops again, so mStop and the timeout are checked again.
            if (Platform::WaitSocket(client, true, false, 10) != Platform::WaitResult::kReady)
                continue;
            char piece[512];
            const long got = Platform::ReceiveSome(client, piece, sizeof(piece));
            // 0 and -1 end the read; any other negative result appends nothing and the loop
            // retries.
            if (got == 0 || got == -1)
                break;
            if (got > 0)
                request.append(piece, static_cast<std::size_t>(got));
        }
        return request;
    }

    // Writes the remainder each time the socket is writable; a negative send abandons the rest,
    // and mStop or the timeout cut it short.
    void SendAll(Platform::SocketHandle client, const std::string& data)
    {
        std::size_t sent = 0;
        const std::uint32_t start = Platform::TickMs();
        while (sent < data.size() && !mStop.load() && Platform::TickMs() - start < kTestTimeoutMs)
        {
            if (Platform::WaitSocket(client, false, true, 10) != Platform::WaitResult::kReady)
                continue;
            const long n = Platform::SendSome(client, data.data() + sent, data.size() - sent);
            if (n < 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // Read only by the server thread once the constructor has started it.
    std::vector<Exchange> mExchanges;
    Platform::SocketHandle mListener = Platform::kNoSocket;
    std::uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mAccepted{0};
    // Guards mRequests only.
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

// Polls like the crash window does, but in short steps; the result once it left "running".
int WaitForResult(HTTPTransfer& transfer)
{
    const std::uint32_t start = Platform::TickMs();
    // The first read comes before any sleep, so a transfer that has already ended returns at once.
    int result = transfer.GetResult();
    while (result == HTTPTransfer::kResultRunning && Platform::TickMs() - start < kTestTimeoutMs)
    {
        Platform::SleepMs(2);
        result = transfer.GetResult();
    }
    return result;
}

// These are the exact bytes HTTPTransfer sends for a GET (HTTP/1.0, Host without the port,
// Connection: close), and tests compare whole requests against them.
std::string GetRequestFor(const std::string& path)
{
    return "GET " + path +
           " HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; tamrel)\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

} // namespace

TEST(HttpTransfer, StartsIdle)
{
    HTTPTransfer transfer;
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultIdle);
    EXPECT_EQ(transfer.GetResponseBody(), "");
}

// PrepareTarget only parses and makes no connection. The cases show that the scheme is optional,
// "//" is accepted, the port defaults to 80, the path defaults to "/" and the query stays in the
// path. Each call also makes a new transfer id and sets the result to running, and ClearState puts
// it back to idle. One object is reused, so the id check compares against the previous case.
TEST(HttpTransfer, AddressSplitsIntoHostPortAndPath)
{
    struct Case
    {
        const char* address;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.com", "example.com", 80, "/"},
        {"http://example.com/a/b.html?x=1", "example.com", 80, "/a/b.html?x=1"},
        {"example.com:8080/x", "example.com", 8080, "/x"},
        {"http://h.example:8080", "h.example", 8080, "/"},
        {"//10.0.0.1/p", "10.0.0.1", 80, "/p"},
    };
    HTTPTransfer transfer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        const std::uint32_t before = transfer.GetTransferId();
        transfer.PrepareTarget(c.address);
        EXPECT_EQ(transfer.GetHost(), c.host);
        EXPECT_EQ(transfer.GetPort(), c.port);
        EXPECT_EQ(transfer.GetPath(), c.path);
        EXPECT_EQ(transfer.GetAddress(), c.address);
        EXPECT_NE(transfer.GetTransferId(), before);
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultRunning);
        transfer.ClearState();
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultIdle);
    }
}

// A bare name replaces the last path segment ("b.html" becomes "c.html"), a leading "/" replaces
// the whole path, an absolute URL replaces everything, and a base without a path acts as "/".
TEST(HttpTransfer, ResolveUrlJoinsReferences)
{
    struct Case
    {
        const char* base;
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"http://host/a/b.html", "c.html", "http://host/a/c.html"},
        {"http://host/a/b.html", "/x", "http://host/x"},
        {"http://host/a/b.html", "http://other/y", "http://other/y"},
        {"http://host", "/x", "http://host/x"},
        {"http://host", "c.html", "http://host/c.html"},
        {"http://host/", "c.html", "http://host/c.html"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(Kest::ResolveUrl(c.base, c.reference), c.expected);
    }
}

// The server listens on a port the platform picks, so the request goes to a non-default port.
TEST(HttpTransfer, GetWithLengthOnNonDefaultPort)
{
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/path?q=1"));
    // Nothing while running: a body seen this early means the transfer had already ended (a loaded machine
    // can answer before the next line runs).
    if (!transfer.GetResponseBody().empty())
    {
        EXPECT_NE(transfer.GetResult(), HTTPTransfer::kResultRunning);
    }
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "hello");
    // Exactly one connection was made, and its bytes must match the GET template.
    ASSERT_EQ(server.Requests().size(), 1u);
    // The Host header names the host without the port.
    EXPECT_EQ(server.Requests()[0], GetRequestFor("/path?q=1"));
}

// No scheme and no path. The HTTP/1.0 response has no length, so the body ends when the server
// closes.
TEST(HttpTransfer, AddressWithoutPathRequestsRoot)
{
    LoopbackServer server({{"HTTP/1.0 200 OK\r\n\r\nuntil close"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet("127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "until close");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], GetRequestFor("/"));
}

TEST(HttpTransfer, LengthStopsReadingEvenWhenMoreArrives)
{
    // The connection stays open: the transfer must end on the length alone.
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789EXTRA BYTES", true}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/"));
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "0123456789");
}

// Hex 258 is 600, the size of big. The header name is matched in any case. With Transfer-Encoding
// identity, the raw bytes up to the close are the body. Content-Length 0 finishes with an empty
// body.
TEST(HttpTransfer, ChunkedBodyIsJoined)
{
    const std::string big(600, 'x'); // spans several 256-byte receives
    struct Case
    {
        const char* name;
        std::string response;
        std::string body;
    };
    const Case cases[] = {
        {"two chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {"large chunk, size in hex with spaces",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n 258 \r\n" + big + "\r\n1\r\n!\r\n0\r\n\r\n", big + "!"},
        {"lower-case header", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc"},
        {"identity is not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n3\r\nabc", "3\r\nabc"},
        {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackServer server({{c.response}});
        ASSERT_TRUE(server.Ok());
        HTTPTransfer transfer;
        transfer.StartGet(server.Url("/c"));
        ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
        EXPECT_EQ(transfer.GetResponseBody(), c.body);
    }
}

// 404 maps to kResultNotFound, and any other non-200, including a redirect with Location, maps to
// kResultBadStatus. The body stays empty even when the server sends one.
TEST(HttpTransfer, StatusOtherThan200EndsWithItsResult)
{
    struct Case
    {
        const char* response;
        int result;
    };
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", HTTPTransfer::kResultNotFound},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/elsewhere\r\nContent-Length: 5\r\n\r\nmoved",
         HTTPTransfer::kResultBadStatus},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", HTTPTransfer::kResultBadStatus},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.response);
        LoopbackServer server({{c.response}});
        ASSERT_TRUE(server.Ok());
        HTTPTransfer transfer;
        transfer.StartGet(server.Url("/missing"));
        EXPECT_EQ(WaitForResult(transfer), c.result);
        EXPECT_EQ(transfer.GetResponseBody(), "");
    }
}

// Each server closes right after its response, so a truncation shows up at the close. In "too many
// header bytes", every line is under 100 bytes, but the 1000 lines together come to 95,890 bytes.
TEST(HttpTransfer, MalformedResponsesEndWithAnError)
{
    struct Case
    {
        const char* name;
        std::string response;
    };
    const Case cases[] = {
        {"nothing at all", ""},
        {"no status line", "hello\r\n\r\nbody"},
        {"status too short", "HTTP/1.1 20\r\n\r\n"},
        {"status not digits", "HTTP/1.1 2x0 OK\r\n\r\n"},
        {"closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
        {"header line without end", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(9000, 'a')},
        {"too many header bytes", "HTTP/1.1 200 OK\r\n" +
                                      []
                                      {
                                          std::string lines;
                                          for (int i = 0; i < 1000; ++i)
                                              lines += "X-Header-" + std::to_string(i) + ": " + std::string(80, 'v') +
                                                       "\r\n";
                                          return lines;
                                      }() +
                                      "\r\n"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc"},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\nabc"},
        {"length past 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc"},
        {"length over the body cap", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\nabc"},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"chunk size negative as int", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nabc"},
        {"chunk size over the body cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFF\r\nabc"},
        {"chunk size past 32 bits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\nabc"},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n"},
        {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
        {"chunk size line without end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(2000, '0')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackServer server({{c.response}});
        ASSERT_TRUE(server.Ok());
        HTTPTransfer transfer;
        transfer.StartGet(server.Url("/"));
        EXPECT_EQ(WaitForResult(transfer), HTTPTransfer::kResultBadResponse);
    }
}

// "submit.php" is resolved against the page URL into /dir/submit.php. Content-Length 9 is the
// length of "a=1&b=two". The headers must appear in this exact order.
TEST(HttpTransfer, PostSendsFormWithLength)
{
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartPostRelative(server.Url("/dir/page.html"), "submit.php", "a=1&b=two");
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              "POST /dir/submit.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "User-Agent: Mozilla/4.0 (compatible; tamrel)\r\nHost: 127.0.0.1\r\n"
              "Content-Length: 9\r\nConnection: close\r\n\r\na=1&b=two");
}

// The caller's bytes go out as given, including their own HTTP/1.1 line and Host, to an address
// without a scheme.
TEST(HttpTransfer, RawRequestIsSentUnchanged)
{
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    ASSERT_TRUE(server.Ok());
    const std::string request = "POST /plumex_error.php HTTP/1.1\r\nHost: reports\r\nContent-Length: 3\r\n\r\nabc";
    HTTPTransfer transfer;
    transfer.StartRawRequest("127.0.0.1:" + std::to_string(server.Port()), request);
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], request);
}

// A space or CRLF in the path fails the send, CRLF in the host or an empty host fails the lookup,
// and an out-of-range or non-numeric port fails the connect. IsBusy must be false once each has
// ended.
TEST(HttpTransfer, UnsafeAddressesSendNothing)
{
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    ASSERT_TRUE(server.Ok());
    const std::string port = std::to_string(server.Port());
    struct Case
    {
        std::string address;
        int result;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/a b", HTTPTransfer::kResultSendFailed},
        {"http://127.0.0.1:" + port + "/a\r\nX-Injected: 1", HTTPTransfer::kResultSendFailed},
        {"http://127.0.0.1\r\nX: y:" + port + "/", HTTPTransfer::kResultHostUnknown},
        {"http://:" + port + "/", HTTPTransfer::kResultHostUnknown},
        {"http://127.0.0.1:99999/", HTTPTransfer::kResultConnectFailed},
        {"http://127.0.0.1:port/", HTTPTransfer::kResultConnectFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        HTTPTransfer transfer;
        transfer.StartGet(c.address);
        EXPECT_EQ(WaitForResult(transfer), c.result);
        EXPECT_FALSE(transfer.IsBusy());
    }
    // A short pause lets any stray connection reach accept before the count is checked.
    Platform::SleepMs(5);
    EXPECT_EQ(server.Accepted(), 0);
}

// Listening and then closing yields a port where nothing listens, so the connect is refused.
TEST(HttpTransfer, RefusedConnectionFails)
{
    std::uint16_t port = 0;
    const Platform::SocketHandle closed = Platform::ListenLoopbackForTests(port, 1);
    ASSERT_NE(closed, Platform::kNoSocket);
    Platform::CloseSocket(closed); // nothing listens there any more
    HTTPTransfer transfer;
    transfer.StartGet("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(WaitForResult(transfer), HTTPTransfer::kResultConnectFailed);
}

TEST(HttpTransfer, CancelWhileWaitingForTheBody)
{
    // Only 4 of the announced 100 bytes arrive and the connection stays open, so the transfer
    // stays running until cancelled.
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", true}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/slow"));
    const std::uint32_t start = Platform::TickMs();
    while (server.Requests().empty() && Platform::TickMs() - start < kTestTimeoutMs)
        Platform::SleepMs(1);
    // The request has been recorded, so the worker is now waiting on the body.
    ASSERT_EQ(transfer.GetResult(), HTTPTransfer::kResultRunning);
    transfer.Cancel();
    EXPECT_EQ(WaitForResult(transfer), HTTPTransfer::kResultCancelled);
    // After WaitUntilDone returns, the transfer must no longer report busy.
    transfer.WaitUntilDone();
    EXPECT_FALSE(transfer.IsBusy());
}

TEST(HttpTransfer, CancelWhileConnecting)
{
    // A listener that accepts nothing, its queue filled: further connection attempts hang in the handshake.
    LoopbackServer server({}, 0);
    ASSERT_TRUE(server.Ok());
    std::vector<Platform::SocketHandle> fillers;
    // Three pending connects fill the queue. Their results are ignored, since only their presence
    // matters.
    for (int i = 0; i < 3; ++i)
    {
        const Platform::SocketHandle s = Platform::OpenTcpSocket();
        ASSERT_NE(s, Platform::kNoSocket);
        (void)Platform::StartConnect(s, 0x7F000001u, server.Port());
        fillers.push_back(s);
    }
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/"));
    // Gives the worker time to start its own connect before Cancel.
    Platform::SleepMs(5);
    transfer.Cancel();
    EXPECT_EQ(WaitForResult(transfer), HTTPTransfer::kResultCancelled);
    // The fillers are closed only after the transfer has ended.
    for (const Platform::SocketHandle s : fillers)
        Platform::CloseSocket(s);
}

TEST(HttpTransfer, ResetAndDestructionStopARunningWorker)
{
    // Two held-open exchanges, since both starts may connect.
    LoopbackServer server({{"HTTP/1.1 200 OK\r\n\r\nstreaming", true}, {"HTTP/1.1 200 OK\r\n\r\nstreaming", true}});
    ASSERT_TRUE(server.Ok());
    {
        HTTPTransfer transfer;
        transfer.StartGet(server.Url("/"));
        const std::uint32_t id = transfer.GetTransferId();
        // ClearState during a run must return to idle with a new id and no busy worker before the
        // next start.
        transfer.ClearState();
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultIdle);
        EXPECT_NE(transfer.GetTransferId(), id);
        EXPECT_FALSE(transfer.IsBusy());
        transfer.StartGet(server.Url("/"));
        Platform::SleepMs(5);
    } // the destructor ends the worker of the second start
    // The test passes by ending without a hang or crash.
    SUCCEED();
}

// The same object is reused after it finishes; "2" resolves against "/1" into "/2", which the
// server answers with its second exchange.
TEST(HttpTransfer, SecondTransferAfterFirstFinishes)
{
    LoopbackServer server(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"}, {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/1"));
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "one");
    transfer.StartGetRelative(server.Url("/1"), "2");
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "two");
}

namespace
{

// A demo stand-in: records what a recording would write, answers playback from a list.
class FakeDemo : public Kest::HTTPDemoHook
{
public:
    struct Record
    {
        std::uint32_t id;
        int result;
        std::string content;
    };

    bool IsPlayingDemo() const override { return playing; }
    bool IsRecordingDemo() const override { return recording; }
    // Only the next record in order is offered, and only when its id matches; otherwise nothing is
    // consumed and next stays put.
    bool ReplayResult(std::uint32_t transferId, int& result, std::string& content) override
    {
        if (next >= records.size() || records[next].id != transferId)
            return false;
        result = records[next].result;
        content = records[next].content;
        ++next;
        return true;
    }
    void RecordResult(std::uint32_t transferId, int result, const std::string& content) override
    {
        records.push_back({transferId, result, content});
    }

    bool playing = false;
    bool recording = false;
    std::vector<Record> records;
    std::size_t next = 0;
};

// The hook is installed before each test and removed afterwards, so tests outside this fixture run
// without a demo; mDemo lives as long as the test object.
class HttpTransferDemo : public testing::Test
{
protected:
    void SetUp() override { HTTPTransfer::SetDemoHook(&mDemo); }
    void TearDown() override { HTTPTransfer::SetDemoHook(nullptr); }
    FakeDemo mDemo;
};

} // namespace

// Every record but the last must be running with empty content. A duplicate finished record from
// the extra GetResult would break that loop.
TEST_F(HttpTransferDemo, RecordingWritesEachResultChange)
{
    mDemo.recording = true;
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/"));
    const std::uint32_t id = transfer.GetTransferId();
    ASSERT_EQ(WaitForResult(transfer), HTTPTransfer::kResultFinished);
    (void)transfer.GetResult(); // no change: nothing more is written
    ASSERT_GE(mDemo.records.size(), 1u);
    const FakeDemo::Record& last = mDemo.records.back();
    EXPECT_EQ(last.id, id);
    EXPECT_EQ(last.result, HTTPTransfer::kResultFinished);
    EXPECT_EQ(last.content, "body");
    for (std::size_t i = 0; i + 1 < mDemo.records.size(); ++i)
    {
        EXPECT_EQ(mDemo.records[i].result, HTTPTransfer::kResultRunning);
        EXPECT_EQ(mDemo.records[i].content, "");
    }
}

// A due record for another id leaves the result running and next at 0. The matching record then
// ends the transfer with the recorded body. WaitUntilDone returning, together with Accepted
// staying 0, shows that playback made no connection.
TEST_F(HttpTransferDemo, PlaybackReplaysWithoutTheNetwork)
{
    mDemo.playing = true;
    LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlive"}});
    ASSERT_TRUE(server.Ok());
    HTTPTransfer transfer;
    transfer.StartGet(server.Url("/"));
    const std::uint32_t id = transfer.GetTransferId();
    // A due record of another transfer stays pending.
    mDemo.records.push_back({id + 1000, HTTPTransfer::kResultFinished, "other"});
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultRunning);
    EXPECT_EQ(mDemo.next, 0u);
    mDemo.records.clear();
    mDemo.records.push_back({id, HTTPTransfer::kResultFinished, "recorded"});
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "recorded");
    transfer.WaitUntilDone(); // returns: the replayed end clears busy
    EXPECT_EQ(server.Accepted(), 0);
}
