/*
 * Tests HTTPResponseReader, which takes response bytes through Receive in any split, appends body
 * bytes to a caller-owned string and reports a State; ReceiveClose gives the final state once the
 * peer has closed. The table test feeds each case in several piece sizes and expects the same
 * state and body every time. The second test checks that bytes after a complete response change
 * neither state nor body.
 */
#include "framework/app/http_response.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

using Kest::HTTPResponseReader;
using State = HTTPResponseReader::State;

// Feeds the response in pieces of the given size, then closes the connection.
State Read(const std::string& response, std::size_t piece, std::string& body)
{
    // Only ReceiveClose's state is returned, so each case is judged after the close. Receive's own
    // return values are dropped.
    HTTPResponseReader reader;
    // The last piece may be shorter, e.g. a 10-byte response in pieces of 7 goes in as 7 then 3.
    for (std::size_t at = 0; at < response.size(); at += piece)
        reader.Receive(response.data() + at, std::min(piece, response.size() - at), body);
    return reader.ReceiveClose();
}

// "until close" has no length, so it can only complete at the close. "cut short" still leaves the
// 3 bytes that arrived in body. In the limit cases, "X: " plus kMaxHeaderLineBytes - 3 letters
// makes a header line of exactly kMaxHeaderLineBytes before its CRLF, and -2 is one byte over.
// Likewise kMaxChunkSizeLineBytes - 1 spaces plus "1" is exactly the limit, and a full
// kMaxChunkSizeLineBytes spaces is one over.
TEST(HttpResponseReader, OutcomeDoesNotDependOnHowTheBytesArrive)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* name;
        std::string response;
        State state;
        std::string body;
    };
    const Case cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhelloEXTRA", State::Complete, "hello"},
        {"until close", ok + "\r\nall of it", State::Complete, "all of it"},
        {"chunks", chunked + "4\r\nWiki\r\n 5 \r\npedia\r\n0\r\n\r\n", State::Complete, "Wikipedia"},
        {"not found", "HTTP/1.1 404 Not Found\r\n\r\n", State::NotFound, ""},
        {"cut short", ok + "Content-Length: 5\r\n\r\nhel", State::BadResponse, "hel"},
        // The longest header line and chunk-size line allowed, with their line ends arriving apart.
        {"longest header line",
         ok + "X: " + std::string(HTTPResponseReader::kMaxHeaderLineBytes - 3, 'a') + "\r\nContent-Length: 1\r\n\r\nz",
         State::Complete, "z"},
        {"header line one too long",
         ok + "X: " + std::string(HTTPResponseReader::kMaxHeaderLineBytes - 2, 'a') + "\r\n\r\n", State::BadResponse,
         ""},
        {"longest chunk-size line",
         chunked + std::string(HTTPResponseReader::kMaxChunkSizeLineBytes - 1, ' ') + "1\r\nz\r\n0\r\n\r\n",
         State::Complete, "z"},
        {"chunk-size line one too long",
         chunked + std::string(HTTPResponseReader::kMaxChunkSizeLineBytes, ' ') + "1\r\nz\r\n0\r\n\r\n",
         State::BadResponse, ""},
    };
    for (const Case& c : cases)
    {
        // A piece of 1 splits every CRLF across calls, and the whole size gives a single Receive.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{256}, c.response.size()})
        {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            std::string body;
            EXPECT_EQ(Read(c.response, piece, body), c.state);
            EXPECT_EQ(body, c.body);
        }
    }
}

// Content-Length 2 is met inside the first Receive, so it already returns Complete; "more" and the
// close leave both the state and "ab" as they were.
TEST(HttpResponseReader, BytesAfterTheEndAreIgnored)
{
    HTTPResponseReader reader;
    std::string body;
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab";
    EXPECT_EQ(reader.Receive(response.data(), response.size(), body), State::Complete);
    EXPECT_EQ(reader.Receive("more", 4, body), State::Complete);
    EXPECT_EQ(reader.ReceiveClose(), State::Complete);
    EXPECT_EQ(body, "ab");
}

} // namespace
