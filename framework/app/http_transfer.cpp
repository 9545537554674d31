/*
 * Runs one HTTP/1.0 GET or POST per object on a worker thread while the main thread polls its
 * result and body. A start clears the previous transfer, stopping and joining any worker, splits
 * the address into host, port and path, builds the request text and launches the worker. The
 * worker connects, sends and feeds received bytes to HTTPResponseReader, appending body bytes to
 * mContent under mContentMutex. The result and the busy, done and abort flags are atomics shared
 * by both threads, and done makes the worker stop at its next wait round. A process-wide demo hook
 * records each result by transfer id, or during playback supplies results in place of a worker.
 */
#include "framework/app/http_transfer.hpp"

#include "framework/app/http_response.hpp"
#include "platform/clock.hpp"
#include "platform/net.hpp"

#include <algorithm>
#include <exception>

namespace Kest
{
namespace
{

// Each socket wait lasts at most 100 ms, so the worker notices a raised done flag within about
// that time.
constexpr int kWaitRoundMs = 100;
constexpr std::uint32_t kPollSleepMs = 20;
// Bytes read per receive call; the reader parses pieces of any size the same way.
constexpr std::size_t kReceiveBytes = 256;

// Ids start at 1 and are shared by every transfer; relaxed ordering suffices because only
// uniqueness matters.
std::atomic<std::uint32_t> gNextTransferId{1};
std::atomic<HTTPDemoHook*> gDemoHook{nullptr};

std::uint32_t TakeTransferId()
{
    return gNextTransferId.fetch_add(1, std::memory_order_relaxed);
}

bool IsPlayingDemo()
{
    const HTTPDemoHook* hook = gDemoHook.load(std::memory_order_acquire);
    return hook != nullptr && hook->IsPlayingDemo();
}

// Spaces and control characters would let an address add lines or words to the request.
bool IsSafeRequestText(const std::string& text)
{
    // Rejects bytes 0x00 to 0x20 and 0x7F; bytes above 0x7F pass.
    return std::none_of(text.begin(), text.end(),
                        [](char c)
                        {
                            const auto u = static_cast<unsigned char>(c);
                            return u <= 0x20 || u == 0x7F;
                        });
}

// Closes the worker's socket on every way out of the worker, exceptions included.
class SocketGuard
{
public:
    explicit SocketGuard(Platform::SocketHandle socket) : mSocket(socket) {}
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    ~SocketGuard() { Platform::CloseSocket(mSocket); }

private:
    Platform::SocketHandle mSocket;
};

} // namespace

// Each start also takes a fresh id, so the demo hook can tell the results of successive starts
// apart.
HTTPTransfer::HTTPTransfer() : mTransferId(TakeTransferId()) {}

HTTPTransfer::~HTTPTransfer()
{
    // With abort and done raised, the worker leaves at its next check, within a wait round, and
    // the join then returns.
    mAbort.store(true, std::memory_order_release);
    mDone.store(true, std::memory_order_release);
    JoinWorker();
}

void HTTPTransfer::SetDemoHook(HTTPDemoHook* hook)
{
    gDemoHook.store(hook, std::memory_order_release);
}

HTTPDemoHook* HTTPTransfer::GetDemoHook()
{
    return gDemoHook.load(std::memory_order_acquire);
}

void HTTPTransfer::StartGet(const std::string& address)
{
    BuildGetRequest(address);
}

void HTTPTransfer::StartPost(const std::string& address, const std::string& formText)
{
    BuildPostRequest(address, formText);
}

void HTTPTransfer::StartGetRelative(const std::string& base, const std::string& reference)
{
    BuildGetRequest(ResolveUrl(base, reference));
}

void HTTPTransfer::StartPostRelative(const std::string& base, const std::string& reference, const std::string& formText)
{
    BuildPostRequest(ResolveUrl(base, reference), formText);
}

void HTTPTransfer::StartRawRequest(const std::string& host, const std::string& request)
{
    PrepareTarget(host);
    mRequest = request;
    LaunchWorker();
}

void HTTPTransfer::BuildGetRequest(const std::string& address)
{
    PrepareTarget(address);
    // The request uses HTTP/1.0 with "Connection: close", so a response without a length is ended
    // by the server closing the connection. The text is built even for a rejected target, and
    // LaunchWorker then finishes with the rejection result.
    mRequest = "GET " + mPath + " HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; tamrel)\r\nHost: " + mHost +
               "\r\nConnection: close\r\n\r\n";
    LaunchWorker();
}

void HTTPTransfer::BuildPostRequest(const std::string& address, const std::string& formText)
{
    PrepareTarget(address);
    // Content-Length is the byte count of formText, which follows the blank line unchanged.
    mRequest = "POST " + mPath +
               " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "User-Agent: Mozilla/4.0 (compatible; tamrel)\r\nHost: " +
               mHost + "\r\nContent-Length: " + std::to_string(formText.size()) + "\r\nConnection: close\r\n\r\n" +
               formText;
    LaunchWorker();
}

void HTTPTransfer::LaunchWorker()
{
    // A worker of an earlier start that nobody reset must not share the fields with a new one.
    if (mWorker.joinable())
    {
        // Only a worker that is still running is told to stop; a finished one is just joined. The
        // flags are cleared again so the new worker does not stop at once.
        if (mWorkerRunning.load(std::memory_order_acquire))
        {
            mAbort.store(true, std::memory_order_release);
            mDone.store(true, std::memory_order_release);
        }
        JoinWorker();
        mAbort.store(false, std::memory_order_release);
        mDone.store(false, std::memory_order_release);
    }
    // Busy is raised before the playback check, so during playback it stays set until
    // ReplayFromDemo delivers a final result.
    mBusy.store(true, std::memory_order_release);
    if (IsPlayingDemo())
        return; // the demo supplies the result
    // A target that PrepareTarget rejected finishes at once with the result chosen there, and no
    // thread is started.
    if (mInvalidTargetResult != 0)
    {
        Finish(mInvalidTargetResult);
        mBusy.store(false, std::memory_order_release);
        return;
    }
    mWorkerRunning.store(true, std::memory_order_release);
    mWorker = std::thread(
        [this]
        {
            try
            {
                RunTransfer();
            }
            catch (const std::exception&)
            {
                // An exception from RunTransfer ends as a socket failure; the guard has already
                // closed the socket during unwinding.
                Finish(kResultSocketFailure);
            }
            // The result is final before the flags drop: whoever sees busy clear sees the end result.
            if (mAbort.load(std::memory_order_acquire))
                Finish(kResultCancelled);
            else
            {
                // Finished is written only while the result is still Running, so a result an
                // earlier Finish set, such as NotFound, stays in place; only a cancel replaces it.
                int running = kResultRunning;
                mResult.compare_exchange_strong(running, kResultFinished, std::memory_order_acq_rel);
            }
            mWorkerRunning.store(false, std::memory_order_release);
            mBusy.store(false, std::memory_order_release);
        });
}

void HTTPTransfer::PrepareTarget(const std::string& address)
{
    // Stops and joins any earlier worker before the fields it reads are overwritten.
    ClearState();
    mTransferId = TakeTransferId();
    mAddress = address;
    mDone.store(false, std::memory_order_release);
    mAbort.store(false, std::memory_order_release);
    mResult.store(kResultRunning, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock(mContentMutex);
        mContent.clear();
    }
    mPort = kDefaultPort;
    mInvalidTargetResult = 0;

    std::string rest = address;
    const std::size_t scheme = rest.find("//");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 2);
    const std::size_t slash = rest.find('/');
    mHost = rest.substr(0, slash);
    mPath = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = mHost.find(':');
    if (colon != std::string::npos)
    {
        std::size_t port = 0;
        // The port must be decimal digits between 1 and 65535; anything else finishes the transfer
        // as a failed connection.
        if (!ParseDecimalLength(mHost.substr(colon + 1), 65535, port) || port == 0)
            mInvalidTargetResult = kResultConnectFailed;
        mPort = static_cast<std::uint16_t>(port);
        mHost.erase(colon);
    }
    // These checks come last, so an empty or unsafe host replaces a port error with HostUnknown;
    // an unsafe path gives SendFailed.
    if (mHost.empty() || !IsSafeRequestText(mHost))
        mInvalidTargetResult = kResultHostUnknown;
    else if (!IsSafeRequestText(mPath))
        mInvalidTargetResult = kResultSendFailed;
}

void HTTPTransfer::ClearState()
{
    // A running worker is stopped and waited for, and the join below also reaps a worker that had
    // already finished.
    if (mWorkerRunning.load(std::memory_order_acquire))
    {
        mAbort.store(true, std::memory_order_release);
        mDone.store(true, std::memory_order_release);
        WaitUntilDone();
    }
    JoinWorker();
    // During demo playback no worker clears busy; nothing is running after a reset either way.
    mBusy.store(false, std::memory_order_release);
    mTransferId = TakeTransferId();
    mResult.store(kResultIdle, std::memory_order_release);
    mReportedResult = kResultIdle;
    {
        const std::lock_guard<std::mutex> lock(mContentMutex);
        mContent.clear();
    }
    mAddress.clear();
    mRequest.clear();
    mPath.clear();
    mInvalidTargetResult = 0;
    mDone.store(false, std::memory_order_release);
    mAbort.store(false, std::memory_order_release);
}

void HTTPTransfer::Cancel()
{
    // Only raises the flags: the worker reports Cancelled when it ends, and busy stays set until
    // then. Nothing is joined here.
    mAbort.store(true, std::memory_order_release);
    mDone.store(true, std::memory_order_release);
}

void HTTPTransfer::Finish(int result)
{
    // The result is stored before done is raised, and the worker's loops stop at their next check
    // of done.
    mResult.store(result, std::memory_order_release);
    mDone.store(true, std::memory_order_release);
}

void HTTPTransfer::PollStatus()
{
    HTTPDemoHook* hook = GetDemoHook();
    if (hook == nullptr)
        return;
    // During playback results come only from the hook. While recording, each change of the result
    // is passed on once, compared with the last reported one.
    if (hook->IsPlayingDemo())
    {
        (void)ReplayFromDemo(*hook);
    }
    else if (hook->IsRecordingDemo())
    {
        const int result = mResult.load(std::memory_order_acquire);
        if (result == mReportedResult)
            return;
        std::string content;
        // The body goes into the record only with a final result; while running, an empty text is
        // recorded.
        if (result != kResultRunning)
        {
            const std::lock_guard<std::mutex> lock(mContentMutex);
            // The demo's text holds at most this much: the recording run goes on with what playback will
            // see.
            if (mContent.size() > kMaxDemoContentBytes)
                mContent.resize(kMaxDemoContentBytes);
            content = mContent;
        }
        hook->RecordResult(mTransferId, result, content);
        mReportedResult = result;
    }
}

bool HTTPTransfer::ReplayFromDemo(HTTPDemoHook& hook)
{
    int result = kResultRunning;
    std::string content;
    // When nothing is due for this id, the result and the content are left untouched.
    if (!hook.ReplayResult(mTransferId, result, content))
        return false;
    {
        const std::lock_guard<std::mutex> lock(mContentMutex);
        mContent = std::move(content);
    }
    mResult.store(result, std::memory_order_release);
    mReportedResult = result;
    // Busy is cleared only for a final result with no worker running; a running worker clears busy
    // itself when it ends.
    if (result != kResultRunning && !mWorkerRunning.load(std::memory_order_acquire))
        mBusy.store(false, std::memory_order_release);
    return true;
}

int HTTPTransfer::GetResult()
{
    // Polling first lets recording and playback see every read of the result.
    PollStatus();
    return mResult.load(std::memory_order_acquire);
}

std::string HTTPTransfer::GetResponseBody()
{
    // While running, the body is empty and nothing is polled, so partly received bytes are never
    // returned.
    if (mResult.load(std::memory_order_acquire) == kResultRunning)
        return {};
    PollStatus();
    const std::lock_guard<std::mutex> lock(mContentMutex);
    return mContent;
}

void HTTPTransfer::WaitUntilDone()
{
    while (mBusy.load(std::memory_order_acquire))
    {
        HTTPDemoHook* hook = GetDemoHook();
        // In playback the results this wait saw were recorded at this same update, and the update count
        // does not move while it waits: when none is due now, none will come.
        if (hook != nullptr && hook->IsPlayingDemo() && !mWorkerRunning.load(std::memory_order_acquire))
        {
            if (!ReplayFromDemo(*hook))
            {
                // The hook is told that no result is due, and the wait returns with busy still
                // set.
                hook->OnReplayMissing(mTransferId);
                return;
            }
            continue;
        }
        PollStatus();
        // Outside playback, the wait checks busy every 20 ms, polling the hook each time.
        Platform::SleepMs(kPollSleepMs);
    }
}

void HTTPTransfer::JoinWorker()
{
    // Joining from the worker thread itself is skipped, since std::thread::join throws when a
    // thread joins itself.
    if (mWorker.joinable() && mWorker.get_id() != std::this_thread::get_id())
        mWorker.join();
}

void HTTPTransfer::AppendContent(const char* data, std::size_t size)
{
    const std::lock_guard<std::mutex> lock(mContentMutex);
    mContent.append(data, size);
}

bool HTTPTransfer::WaitSocketReady(int socket, bool readable, bool writable)
{
    // Waits in rounds while done is clear. It returns true also when done has been raised, so
    // callers test done again after it.
    while (!mDone.load(std::memory_order_acquire))
    {
        switch (Platform::WaitSocket(socket, readable, writable, kWaitRoundMs))
        {
        case Platform::WaitResult::kReady:
            return true;
        case Platform::WaitResult::kError:
            // Callers may replace this result: a failed connect wait finishes with ConnectFailed
            // instead.
            Finish(kResultSocketFailure);
            return false;
        case Platform::WaitResult::kTimeout:
            break;
        }
    }
    return true;
}

void HTTPTransfer::RunTransfer()
{
    const Platform::SocketHandle socket = Platform::OpenTcpSocket();
    if (socket == Platform::kNoSocket)
    {
        Finish(kResultSocketFailure);
        return;
    }
    // The guard is made only after the check, so kNoSocket is never passed to CloseSocket.
    const SocketGuard guard(socket);

    // A cancel before this point skips the lookup and the connect; the send loop and the receive
    // also test done, so nothing is sent.
    if (!mDone.load(std::memory_order_acquire))
    {
        std::uint32_t address = 0;
        // Only an IPv4 address is looked up.
        if (!Platform::ResolveHostIPv4(mHost, address))
        {
            Finish(kResultHostUnknown);
            return;
        }
        const Platform::ConnectStart start = Platform::StartConnect(socket, address, mPort);
        if (start == Platform::ConnectStart::kFailed ||
            (start == Platform::ConnectStart::kInProgress && !WaitSocketReady(socket, false, true)))
        {
            Finish(kResultConnectFailed);
            return;
        }
    }

    // Sends may be partial: the sent prefix is erased and the loop repeats until the request is
    // empty or done is raised.
    while (!mRequest.empty() && !mDone.load(std::memory_order_acquire))
    {
        if (!WaitSocketReady(socket, false, true) || mDone.load(std::memory_order_acquire))
            break;
        const long sent = Platform::SendSome(socket, mRequest.data(), mRequest.size());
        if (sent < 0)
        {
            Finish(kResultSendFailed);
            return;
        }
        mRequest.erase(0, static_cast<std::size_t>(sent));
    }

    if (!mDone.load(std::memory_order_acquire))
        ReceiveResponse(socket);
}

void HTTPTransfer::ReceiveResponse(int socket)
{
    HTTPResponseReader reader;
    std::string body;
    char piece[kReceiveBytes];
    for (;;)
    {
        if (!WaitSocketReady(socket, true, false) || mDone.load(std::memory_order_acquire))
            return;
        const long got = Platform::ReceiveSome(socket, piece, sizeof(piece));
        // A return of -2 goes back to waiting without a result; any other negative value fails the
        // transfer.
        if (got == -2)
            continue;
        if (got < 0)
        {
            Finish(kResultSocketFailure);
            return;
        }
        // Cleared on each pass, so the shared content grows only by this piece's body bytes.
        body.clear();
        const HTTPResponseReader::State state =
            got == 0 ? reader.ReceiveClose() : reader.Receive(piece, static_cast<std::size_t>(got), body);
        AppendContent(body.data(), body.size());
        switch (state)
        {
        case HTTPResponseReader::State::Reading:
            break;
        // Complete returns without calling Finish; the worker's lambda then sets Finished unless
        // the transfer was aborted.
        case HTTPResponseReader::State::Complete:
            return;
        case HTTPResponseReader::State::NotFound:
            Finish(kResultNotFound);
            return;
        case HTTPResponseReader::State::BadStatus:
            Finish(kResultBadStatus);
            return;
        case HTTPResponseReader::State::BadResponse:
            Finish(kResultBadResponse);
            return;
        }
    }
}

std::string ResolveUrl(const std::string& base, const std::string& reference)
{
    if (reference.compare(0, 7, "http://") == 0)
        return reference;
    if (!reference.empty() && reference[0] == '/')
    {
        const std::size_t hostEnd = base.find('/', 7);
        return (hostEnd == std::string::npos ? base : base.substr(0, hostEnd)) + reference;
    }
    const std::size_t last = base.rfind('/');
    if (last != std::string::npos && last > 6)
        return base.substr(0, last + 1) + reference;
    return base + "/" + reference;
}

} // namespace Kest
