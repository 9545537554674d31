/*
 * Implements the incremental reader: Receive appends each piece to a buffer and calls Step until
 * it stops, and Step dispatches on the phase, taking whole lines for the status, headers and chunk
 * sizes and raw bytes for bodies. mPos marks how far the buffer has been parsed, and Receive trims
 * that prefix after each piece. A step returns false when it needs more bytes or has settled the
 * state through Fail or Complete. ReceiveClose settles a response that is still reading when the
 * connection closes.
 */
#include "framework/app/http_response.hpp"

#include "engine/helpers.hpp"

#include <algorithm>
#include <cctype>

namespace Kest
{
namespace
{

// Compares through unsigned char, as tolower requires; a text shorter than the prefix fails, and
// an empty prefix matches any text.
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

} // namespace

bool ParseDecimalLength(const std::string& text, std::size_t limit, std::size_t& value)
{
    if (text.empty())
        return false;
    std::size_t result = 0;
    for (const char c : text)
    {
        // Any non-digit, a sign or a space included, rejects the text; leading zeros are accepted.
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<std::size_t>(c - '0');
        // Checked after every digit, so with limit 65535 the text "65536" fails at its fifth
        // digit; value is left untouched on any failure.
        if (result > limit)
            return false;
    }
    value = result;
    return true;
}

HTTPResponseReader::State HTTPResponseReader::Receive(const char* data, std::size_t size, std::string& body)
{
    if (mState != State::Reading)
        return mState;
    mBuffer.append(data, size);
    // One call may parse the status line, headers, several chunks and their ends, until a step
    // needs more bytes.
    while (Step(body))
    {
    }
    // Dropping the parsed prefix leaves only an unfinished line or unread bytes in the buffer, so
    // mPos starts at 0 for the next piece.
    mBuffer.erase(0, mPos);
    mPos = 0;
    return mState;
}

HTTPResponseReader::State HTTPResponseReader::ReceiveClose()
{
    // Only a body without a length ends with the close; a close in the headers, inside a chunk or
    // before a Content-Length body is complete counts as cut short.
    if (mState == State::Reading)
        mState = mPhase == Phase::BodyUntilClose ? State::Complete : State::BadResponse;
    return mState;
}

bool HTTPResponseReader::Fail(State state)
{
    mState = state;
    return false;
}

bool HTTPResponseReader::TakeLine(std::string& line)
{
    const std::size_t end = mBuffer.find("\r\n", mPos);
    if (end == std::string::npos)
        return false;
    // The line excludes the "\r\n", and mPos moves past it.
    line.assign(mBuffer, mPos, end - mPos);
    mPos = end + 2;
    return true;
}

bool HTTPResponseReader::UnfinishedLineTooLong(std::size_t limit) const
{
    // A carriage return at the end may begin the line end, so it does not count yet: the limit must not
    // depend on where the bytes were cut.
    std::size_t length = mBuffer.size() - mPos;
    if (length > 0 && mBuffer.back() == '\r')
        --length;
    return length > limit;
}

void HTTPResponseReader::TakeBody(std::size_t count, std::string& body)
{
    body.append(mBuffer, mPos, count);
    mPos += count;
    mBodyBytes += count;
}

bool HTTPResponseReader::HeaderLine(const std::string& line)
{
    // The 2 counts the removed "\r\n", so the total measures bytes as received; the status line
    // counts towards it too.
    mHeaderBytes += line.size() + 2;
    if (line.size() > kMaxHeaderLineBytes || mHeaderBytes > kMaxHeaderBytes)
        return Fail(State::BadResponse);
    if (mPhase == Phase::StatusLine)
    {
        // "HTTP/1.x NNN ...": the status is characters 9 to 11.
        if (line.compare(0, 7, "HTTP/1.") != 0 || line.size() < 12 || line[8] != ' ' ||
            !std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
            return Fail(State::BadResponse);
        const std::string status = line.substr(9, 3);
        if (status == "404")
            return Fail(State::NotFound);
        if (status != "200")
            return Fail(State::BadStatus);
        mPhase = Phase::Headers;
    }
    else if (line.empty())
    {
        // The blank line ends the headers. Chunked encoding takes precedence over Content-Length,
        // and a length of 0 completes at once, with no body phase.
        if (mChunked)
            mPhase = Phase::ChunkSize;
        else if (!mHasLength)
            mPhase = Phase::BodyUntilClose;
        else if (mRemaining > 0)
            mPhase = Phase::LengthBody;
        else
            mState = State::Complete;
    }
    else if (StartsWithNoCase(line, "Transfer-Encoding:"))
    {
        // 18 is the length of "Transfer-Encoding:"; any value other than identity, compared
        // without regard to case, switches to chunked reading.
        if (!EqualsNoCase(TrimString(line.substr(18)), "identity"))
            mChunked = true;
    }
    else if (StartsWithNoCase(line, "Content-Length:"))
    {
        // 15 is the length of "Content-Length:". A later Content-Length line replaces the earlier
        // value.
        if (!ParseDecimalLength(TrimString(line.substr(15)), kMaxBodyBytes, mRemaining))
            return Fail(State::BadResponse);
        mHasLength = true;
    }
    // True keeps Step looping; false after a failure, or when a zero-length body has completed.
    return mState == State::Reading;
}

bool HTTPResponseReader::Step(std::string& body)
{
    if (mState != State::Reading)
        return false;
    const std::size_t available = mBuffer.size() - mPos;
    std::string line;
    switch (mPhase)
    {
    case Phase::StatusLine:
    case Phase::Headers:
        // An incomplete line fails only once it already exceeds the limit, so a long header
        // arriving a byte at a time is waited for.
        if (!TakeLine(line))
            return UnfinishedLineTooLong(kMaxHeaderLineBytes) ? Fail(State::BadResponse) : false;
        return HeaderLine(line);
    case Phase::ChunkSize:
    {
        if (!TakeLine(line))
            return UnfinishedLineTooLong(kMaxChunkSizeLineBytes) ? Fail(State::BadResponse) : false;
        int size = 0;
        // 32-bit hex reads as its bit pattern, so a huge size comes back negative.
        if (line.size() > kMaxChunkSizeLineBytes || !StringToInt("0x" + TrimString(line), size) || size < 0 ||
            static_cast<std::size_t>(size) > kMaxBodyBytes - mBodyBytes)
            return Fail(State::BadResponse);
        mRemaining = static_cast<std::size_t>(size);
        // A zero-size chunk ends the body; once the state is Complete, Receive ignores whatever
        // follows it.
        if (mRemaining == 0)
        {
            mState = State::Complete;
            return false;
        }
        mPhase = Phase::ChunkData;
        return true;
    }
    case Phase::ChunkData:
    case Phase::LengthBody:
    {
        // Example: with 300 bytes of the chunk left and 256 buffered, this takes 256 and waits for
        // the other 44.
        const std::size_t count = std::min(available, mRemaining);
        if (count == 0)
            return false;
        TakeBody(count, body);
        mRemaining -= count;
        if (mRemaining == 0)
        {
            if (mPhase == Phase::LengthBody)
            {
                mState = State::Complete;
                return false;
            }
            mPhase = Phase::ChunkEnd;
        }
        return true;
    }
    case Phase::ChunkEnd:
        // Waits for both bytes, so a carriage return alone at the end of a piece is not judged
        // yet.
        if (available < 2)
            return false;
        if (mBuffer.compare(mPos, 2, "\r\n") != 0)
            return Fail(State::BadResponse);
        mPos += 2;
        mPhase = Phase::ChunkSize;
        return true;
    case Phase::BodyUntilClose:
        if (available == 0)
            return false;
        // Everything buffered is body here; comparing against the limit minus the body already
        // kept avoids adding to mBodyBytes before the check.
        if (available > kMaxBodyBytes - mBodyBytes)
            return Fail(State::BadResponse);
        TakeBody(available, body);
        return true;
    }
    return false;
}

} // namespace Kest
