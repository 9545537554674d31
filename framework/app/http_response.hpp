#pragma once
// The reading side of an HTTP/1.x response: status line, headers, then a body sized by Content-Length, sent
// in chunks, or running until the connection closes. Fed with the bytes as they arrive, in pieces of any
// size, so the parse is the same whether a server sends one byte at a time or everything at once.
//
// The response is untrusted: every length is checked (header lines, all headers together, chunk-size
// lines, chunk sizes, Content-Length and the body as a whole) before anything is kept, so a hostile
// server can make the reader fail but never make it hold more than the limits.

#include <cstddef>
#include <string>

namespace Kest
{

// Decimal digits only, at most limit; false for anything else (an empty text too).
bool ParseDecimalLength(const std::string& text, std::size_t limit, std::size_t& value);

class HTTPResponseReader
{
public:
    static constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t kMaxHeaderLineBytes = 8192;
    static constexpr std::size_t kMaxHeaderBytes = 64u * 1024u;
    // A chunk-size line is a hex number with optional spaces; anything longer is not one.
    static constexpr std::size_t kMaxChunkSizeLineBytes = 1024;

    enum class State
    {
        Reading,     // more bytes are needed
        Complete,    // status 200 and the whole body
        NotFound,    // status 404
        BadStatus,   // another status
        BadResponse, // malformed, cut short or over a limit
    };

    // Parses the bytes as far as they go. Body bytes found in them are appended to body. Once the state
    // is no longer Reading, further bytes are ignored.
    State Receive(const char* data, std::size_t size, std::string& body);
    // The peer closed the connection: the end of a body without a length; anywhere else the response was
    // cut short.
    State ReceiveClose();
    [[nodiscard]] State GetState() const { return mState; }

private:
    enum class Phase
    {
        StatusLine,
        Headers,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        LengthBody,
        BodyUntilClose,
    };

    // One parse step on the buffered bytes; false when it needs more bytes or the state was decided.
    bool Step(std::string& body);
    // Takes the next "\r\n"-terminated line; false when it is not complete yet.
    bool TakeLine(std::string& line);
    // The line still without its end is already longer than limit.
    [[nodiscard]] bool UnfinishedLineTooLong(std::size_t limit) const;
    bool HeaderLine(const std::string& line);
    void TakeBody(std::size_t count, std::string& body);
    bool Fail(State state);

    State mState = State::Reading;
    Phase mPhase = Phase::StatusLine;
    bool mChunked = false;
    bool mHasLength = false;
    std::size_t mRemaining = 0; // of the Content-Length body, or of the open chunk
    std::size_t mBodyBytes = 0;
    std::size_t mHeaderBytes = 0;
    std::string mBuffer; // received and not yet parsed, from mPos on
    std::size_t mPos = 0;
};

} // namespace Kest
