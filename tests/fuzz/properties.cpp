// A properties file as the application's parser reads it, into tables like the application's.

#include "engine/buffer.hpp"
#include "engine/properties_parser.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/support/recording_property_sink.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kest::Buffer buffer;
    buffer.SetData(data, static_cast<int>(size));
    TestSupport::RecordingSink tables;
    Kest::PropertiesParser parser(tables);
    if (!parser.ParseBuffer(buffer) && parser.GetErrorText().empty())
        Fuzz::Fail("a failed parse left no message");
    return 0;
}
