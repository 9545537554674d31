// An HTTP response as the transfer reads it from its socket: the first byte sets the size of the pieces
// the rest arrives in, then the connection closes. The body kept may never pass its limit, and a
// response that completes must give the same body however it was cut into pieces.

#include "framework/app/http_response.hpp"

#include "tests/fuzz/fuzz_support.hpp"

#include <algorithm>
#include <string>

namespace
{

Kest::HTTPResponseReader::State Read(const char* bytes, std::size_t size, std::size_t piece, std::string& body)
{
    Kest::HTTPResponseReader reader;
    for (std::size_t at = 0; at < size && reader.GetState() == Kest::HTTPResponseReader::State::Reading; at += piece)
        reader.Receive(bytes + at, std::min(piece, size - at), body);
    if (body.size() > Kest::HTTPResponseReader::kMaxBodyBytes)
        Fuzz::Fail("the body passed its limit");
    return reader.ReceiveClose();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 64 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    --size;

    std::string body;
    const auto state = Read(bytes, size, piece, body);
    std::string wholeBody;
    const auto wholeState = Read(bytes, size, size + 1, wholeBody);
    if (state != wholeState || (state == Kest::HTTPResponseReader::State::Complete && body != wholeBody))
        Fuzz::Fail("the outcome depends on how the response was cut into pieces");
    return 0;
}
