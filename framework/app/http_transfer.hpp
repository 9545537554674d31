#pragma once
// One HTTP request at a time on a worker thread, polled by the main thread. The request is HTTP/1.0 with
// "Connection: close" (or a request text the caller built); the response body is read by the length the
// server gives, chunk by chunk, or until the connection closes.
//
// Threads: the main thread starts, cancels and polls; the worker writes the result, the body and the
// flags. All shared flags and the result are atomic; the body is complete and published before the
// result leaves "running", so a caller that sees another result reads the whole body.
//
// Untrusted input: addresses with spaces or control characters are refused before anything is sent, and
// the response is read by HTTPResponseReader, which checks every length in it; a response that breaks its
// rules ends with kResultBadResponse.
//
// Demo pass-through: while a demo records, every change of the result is written to it (a body longer
// than the demo's 65535-byte text is cut there for the recording run too); while one plays, no socket is
// touched and results come from the demo (HTTPDemoHook).

#include "framework/app/http_response.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Kest
{

// The demo side of a transfer, installed by the application; it tells whether a demo records or plays.
// Called on the main thread from HTTPTransfer::PollStatus and WaitUntilDone.
class HTTPDemoHook
{
public:
    virtual ~HTTPDemoHook() = default;

    [[nodiscard]] virtual bool IsPlayingDemo() const = 0;
    [[nodiscard]] virtual bool IsRecordingDemo() const = 0;
    // Playback: true, with the recorded result and content, when the next due record is the HTTP result
    // of this transfer id; a due record for another id stays pending.
    virtual bool ReplayResult(std::uint32_t transferId, int& result, std::string& content) = 0;
    // Recording: appends the HTTP result record (content empty while the result is running).
    virtual void RecordResult(std::uint32_t transferId, int result, const std::string& content) = 0;
    // Playback: WaitUntilDone found no result of this transfer to replay, so the demo does not hold
    // what this run waits for.
    virtual void OnReplayMissing(std::uint32_t /*transferId*/) {}
};

class HTTPTransfer
{
public:
    static constexpr int kResultFinished = 0; // the connection closed after a successful exchange
    static constexpr int kResultIdle = 1;     // no request since the last reset
    static constexpr int kResultRunning = 2;
    static constexpr int kResultNotFound = 3;  // status 404
    static constexpr int kResultBadStatus = 4; // a status other than 200 and 404
    static constexpr int kResultCancelled = 5;
    static constexpr int kResultSocketFailure = 6;
    static constexpr int kResultHostUnknown = 7; // the host could not be resolved (or is not a valid name)
    static constexpr int kResultConnectFailed = 8;
    static constexpr int kResultSendFailed = 9;   // also: a path that cannot be sent safely
    static constexpr int kResultBadResponse = 10; // malformed, truncated or oversized response

    static constexpr std::uint16_t kDefaultPort = 80;
    static constexpr std::size_t kMaxBodyBytes = HTTPResponseReader::kMaxBodyBytes;
    static constexpr std::size_t kMaxHeaderLineBytes = HTTPResponseReader::kMaxHeaderLineBytes;
    static constexpr std::size_t kMaxHeaderBytes = HTTPResponseReader::kMaxHeaderBytes;
    // A demo records the content as a text with a 16-bit length; a recording run keeps no more.
    static constexpr std::size_t kMaxDemoContentBytes = 65535;

    HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;
    // Cancels a running request and waits for its worker.
    virtual ~HTTPTransfer();

    void StartGet(const std::string& address);
    void StartPost(const std::string& address, const std::string& formText);
    void StartGetRelative(const std::string& base, const std::string& reference);
    void StartPostRelative(const std::string& base, const std::string& reference, const std::string& formText);
    // Sends the request text unchanged to host (which may carry ":port").
    void StartRawRequest(const std::string& host, const std::string& request);

    // Target, request, start.
    void BuildGetRequest(const std::string& address);
    // formText: application/x-www-form-urlencoded, sent as it is.
    void BuildPostRequest(const std::string& address, const std::string& formText);
    // Marks the transfer busy and starts the worker, unless a demo is playing.
    void LaunchWorker();
    // Resets, takes a new id, result running, and splits the address into host, port and path.
    void PrepareTarget(const std::string& address);
    // Stops a running worker (waiting for it) and returns to idle with a new id.
    void ClearState();
    void Cancel();
    void Finish(int result);

    // The demo step; the getters call it.
    void PollStatus();
    [[nodiscard]] int GetResult();
    // Empty while running.
    [[nodiscard]] std::string GetResponseBody();
    // Polls every 20 ms until the worker is no longer busy. In demo playback it takes the due results
    // instead, and gives up (telling the demo) when none of this transfer is due.
    void WaitUntilDone();

    [[nodiscard]] std::uint32_t GetTransferId() const { return mTransferId; }
    [[nodiscard]] const std::string& GetAddress() const { return mAddress; }
    [[nodiscard]] const std::string& GetHost() const { return mHost; }
    [[nodiscard]] std::uint16_t GetPort() const { return mPort; }
    [[nodiscard]] const std::string& GetPath() const { return mPath; }
    [[nodiscard]] bool IsBusy() const { return mBusy.load(std::memory_order_acquire); }

    // The process's demo side; null (the default) until an application installs one.
    static void SetDemoHook(HTTPDemoHook* hook);
    [[nodiscard]] static HTTPDemoHook* GetDemoHook();

private:
    // The worker thread's body.
    void RunTransfer();
    void ReceiveResponse(int socket);
    // Waits in 100 ms rounds until the socket is ready or done is set (then true at once).
    bool WaitSocketReady(int socket, bool readable, bool writable);
    void AppendContent(const char* data, std::size_t size);
    void JoinWorker();
    // Playback: takes a due demo result of this transfer; whether there was one.
    bool ReplayFromDemo(HTTPDemoHook& hook);

    std::uint32_t mTransferId = 0;
    std::string mRequest; // what is still to send; the worker's while it runs
    std::string mAddress;
    std::string mHost;
    std::uint16_t mPort = kDefaultPort;
    std::string mPath;
    // Set by PrepareTarget when the address cannot be sent safely: the result the start ends with.
    int mInvalidTargetResult = 0;

    mutable std::mutex mContentMutex; // guards mContent: the worker appends while the main thread may read
    std::string mContent;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mWorkerRunning{false};
    std::atomic<bool> mDone{false};
    std::atomic<bool> mAbort{false};
    std::atomic<int> mResult{kResultIdle};
    int mReportedResult = kResultIdle; // main thread only
    std::thread mWorker;
};

// Joins a reference to the address of the page that holds it (only "http://" counts as absolute).
[[nodiscard]] std::string ResolveUrl(const std::string& base, const std::string& reference);

} // namespace Kest
