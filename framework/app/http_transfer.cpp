#include "framework/app/http_transfer.hpp"

#include "engine/helpers.hpp"
#include "platform/clock.hpp"
#include "platform/net.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

namespace Kest
{
namespace
{

constexpr int kWaitRoundMs = 100;
constexpr std::uint32_t kPollSleepMs = 20;
constexpr std::size_t kReceiveBytes = 256;
// A chunk-size line is a hex number with optional spaces; anything longer is not one.
constexpr std::size_t kMaxChunkSizeLineBytes = 1024;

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
    return std::none_of(text.begin(), text.end(),
                        [](char c)
                        {
                            const auto u = static_cast<unsigned char>(c);
                            return u <= 0x20 || u == 0x7F;
                        });
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
    {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool EqualsNoCase(const std::string& text, const char* word)
{
    return StartsWithNoCase(text, word) && text.size() == std::char_traits<char>::length(word);
}

// Decimal digits only, at most limit; false for anything else.
bool ParseDecimalLength(const std::string& text, std::size_t limit, std::size_t& value)
{
    if (text.empty())
        return false;
    std::size_t result = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<std::size_t>(c - '0');
        if (result > limit)
            return false;
    }
    value = result;
    return true;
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

HTTPTransfer::HTTPTransfer() : mTransferId(TakeTransferId()) {}

HTTPTransfer::~HTTPTransfer()
{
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
    mRequest = "GET " + mPath + " HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; tamrel)\r\nHost: " + mHost +
               "\r\nConnection: close\r\n\r\n";
    LaunchWorker();
}

void HTTPTransfer::BuildPostRequest(const std::string& address, const std::string& formText)
{
    PrepareTarget(address);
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
        if (mWorkerRunning.load(std::memory_order_acquire))
        {
            mAbort.store(true, std::memory_order_release);
            mDone.store(true, std::memory_order_release);
        }
        JoinWorker();
        mAbort.store(false, std::memory_order_release);
        mDone.store(false, std::memory_order_release);
    }
    mBusy.store(true, std::memory_order_release);
    if (IsPlayingDemo())
        return; // the demo supplies the result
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
                Finish(kResultSocketFailure);
            }
            // The result is final before the flags drop: whoever sees busy clear sees the end result.
            if (mAbort.load(std::memory_order_acquire))
                Finish(kResultCancelled);
            else
            {
                int running = kResultRunning;
                mResult.compare_exchange_strong(running, kResultFinished, std::memory_order_acq_rel);
            }
            mWorkerRunning.store(false, std::memory_order_release);
            mBusy.store(false, std::memory_order_release);
        });
}

void HTTPTransfer::PrepareTarget(const std::string& address)
{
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
        if (!ParseDecimalLength(mHost.substr(colon + 1), 65535, port) || port == 0)
            mInvalidTargetResult = kResultConnectFailed;
        mPort = static_cast<std::uint16_t>(port);
        mHost.erase(colon);
    }
    if (mHost.empty() || !IsSafeRequestText(mHost))
        mInvalidTargetResult = kResultHostUnknown;
    else if (!IsSafeRequestText(mPath))
        mInvalidTargetResult = kResultSendFailed;
}

void HTTPTransfer::ClearState()
{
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
    mAbort.store(true, std::memory_order_release);
    mDone.store(true, std::memory_order_release);
}

void HTTPTransfer::Finish(int result)
{
    mResult.store(result, std::memory_order_release);
    mDone.store(true, std::memory_order_release);
}

void HTTPTransfer::PollStatus()
{
    HTTPDemoHook* hook = GetDemoHook();
    if (hook == nullptr)
        return;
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
    if (!hook.ReplayResult(mTransferId, result, content))
        return false;
    {
        const std::lock_guard<std::mutex> lock(mContentMutex);
        mContent = std::move(content);
    }
    mResult.store(result, std::memory_order_release);
    mReportedResult = result;
    if (result != kResultRunning && !mWorkerRunning.load(std::memory_order_acquire))
        mBusy.store(false, std::memory_order_release);
    return true;
}

int HTTPTransfer::GetResult()
{
    PollStatus();
    return mResult.load(std::memory_order_acquire);
}

std::string HTTPTransfer::GetResponseBody()
{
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
                hook->OnReplayMissing(mTransferId);
                return;
            }
            continue;
        }
        PollStatus();
        Platform::SleepMs(kPollSleepMs);
    }
}

void HTTPTransfer::JoinWorker()
{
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
    while (!mDone.load(std::memory_order_acquire))
    {
        switch (Platform::WaitSocket(socket, readable, writable, kWaitRoundMs))
        {
        case Platform::WaitResult::kReady:
            return true;
        case Platform::WaitResult::kError:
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
    const SocketGuard guard(socket);

    if (!mDone.load(std::memory_order_acquire))
    {
        std::uint32_t address = 0;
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
    enum class Phase
    {
        kStatusLine,
        kHeaders,
        kChunkSize,
        kChunkData,
        kChunkEnd,
        kLengthBody,
        kBodyUntilClose,
        kComplete,
    };
    Phase phase = Phase::kStatusLine;
    bool chunked = false;
    bool hasLength = false;
    std::size_t remaining = 0; // of the Content-Length body, or of the open chunk
    std::size_t bodyBytes = 0;
    std::size_t headerBytes = 0;
    std::string buffer;
    std::size_t pos = 0; // parse position in buffer
    char piece[kReceiveBytes];

    // Takes the next "\r\n"-terminated line; false when it is not complete yet.
    auto takeLine = [&buffer, &pos](std::string& line)
    {
        const std::size_t end = buffer.find("\r\n", pos);
        if (end == std::string::npos)
            return false;
        line.assign(buffer, pos, end - pos);
        pos = end + 2;
        return true;
    };
    auto appendBody = [this, &buffer, &pos, &bodyBytes](std::size_t count)
    {
        if (count == 0)
            return;
        AppendContent(buffer.data() + pos, count);
        pos += count;
        bodyBytes += count;
    };
    auto fail = [this](int result) { Finish(result); };

    for (;;)
    {
        bool progress = true;
        while (progress && phase != Phase::kComplete && !mDone.load(std::memory_order_acquire))
        {
            progress = false;
            const std::size_t available = buffer.size() - pos;
            std::string line;
            switch (phase)
            {
            case Phase::kStatusLine:
            case Phase::kHeaders:
                if (!takeLine(line))
                {
                    if (available > kMaxHeaderLineBytes)
                        return fail(kResultBadResponse);
                    break;
                }
                headerBytes += line.size() + 2;
                if (line.size() > kMaxHeaderLineBytes || headerBytes > kMaxHeaderBytes)
                    return fail(kResultBadResponse);
                progress = true;
                if (phase == Phase::kStatusLine)
                {
                    // "HTTP/1.x NNN ...": the status is characters 9 to 11.
                    if (line.compare(0, 7, "HTTP/1.") != 0 || line.size() < 12 || line[8] != ' ' ||
                        !std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
                        return fail(kResultBadResponse);
                    const std::string status = line.substr(9, 3);
                    if (status == "404")
                        return fail(kResultNotFound);
                    if (status != "200")
                        return fail(kResultBadStatus);
                    phase = Phase::kHeaders;
                }
                else if (line.empty())
                {
                    if (chunked)
                        phase = Phase::kChunkSize;
                    else if (hasLength)
                        phase = remaining > 0 ? Phase::kLengthBody : Phase::kComplete;
                    else
                        phase = Phase::kBodyUntilClose;
                }
                else if (StartsWithNoCase(line, "Transfer-Encoding:"))
                {
                    if (!EqualsNoCase(TrimString(line.substr(18)), "identity"))
                        chunked = true;
                }
                else if (StartsWithNoCase(line, "Content-Length:"))
                {
                    if (!ParseDecimalLength(TrimString(line.substr(15)), kMaxBodyBytes, remaining))
                        return fail(kResultBadResponse);
                    hasLength = true;
                }
                break;
            case Phase::kChunkSize:
            {
                if (!takeLine(line))
                {
                    if (available > kMaxChunkSizeLineBytes)
                        return fail(kResultBadResponse);
                    break;
                }
                int size = 0;
                // 32-bit hex reads as its bit pattern, so a huge size comes back negative.
                if (!StringToInt("0x" + TrimString(line), size) || size < 0 ||
                    static_cast<std::size_t>(size) > kMaxBodyBytes - bodyBytes)
                    return fail(kResultBadResponse);
                remaining = static_cast<std::size_t>(size);
                phase = remaining == 0 ? Phase::kComplete : Phase::kChunkData;
                progress = true;
                break;
            }
            case Phase::kChunkData:
            {
                const std::size_t count = std::min(available, remaining);
                if (count == 0)
                    break;
                appendBody(count);
                remaining -= count;
                if (remaining == 0)
                    phase = Phase::kChunkEnd;
                progress = true;
                break;
            }
            case Phase::kChunkEnd:
                if (available < 2)
                    break;
                if (buffer.compare(pos, 2, "\r\n") != 0)
                    return fail(kResultBadResponse);
                pos += 2;
                phase = Phase::kChunkSize;
                progress = true;
                break;
            case Phase::kLengthBody:
            {
                const std::size_t count = std::min(available, remaining);
                if (count == 0)
                    break;
                appendBody(count);
                remaining -= count;
                if (remaining == 0)
                    phase = Phase::kComplete;
                progress = true;
                break;
            }
            case Phase::kBodyUntilClose:
                if (available == 0)
                    break;
                if (available > kMaxBodyBytes - bodyBytes)
                    return fail(kResultBadResponse);
                appendBody(available);
                progress = true;
                break;
            case Phase::kComplete:
                break;
            }
        }
        if (phase == Phase::kComplete || mDone.load(std::memory_order_acquire))
            return;
        buffer.erase(0, pos);
        pos = 0;

        if (!WaitSocketReady(socket, true, false) || mDone.load(std::memory_order_acquire))
            return;
        const long got = Platform::ReceiveSome(socket, piece, sizeof(piece));
        if (got == -2)
            continue;
        if (got == 0)
        {
            // A close is the end only of a body without a length; anywhere else the response is cut short.
            if (phase != Phase::kBodyUntilClose)
                Finish(kResultBadResponse);
            return;
        }
        if (got < 0)
        {
            Finish(kResultSocketFailure);
            return;
        }
        buffer.append(piece, static_cast<std::size_t>(got));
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
