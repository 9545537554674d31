// The streaming XML tokenizer: the first byte picks the source (a narrow text, a wide text, or a file read
// with a chosen encoding or by its byte-order mark); every record is read until the end or an error.

#include "engine/xml_parser.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int source = data[0] % 8;
    ++data;
    --size;

    Kest::XMLParser parser;
    if (source == 0)
        parser.SetSourceText(std::string(reinterpret_cast<const char*>(data), size));
    else if (source == 1)
    {
        WString text;
        for (std::size_t i = 0; i + 1 < size; i += 2)
            text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
        parser.SetSourceWide(text);
    }
    else
    {
        const std::string path = Fuzz::WriteScratchFile("input.xml", data, size);
        if (source != 7)
            parser.SetEncoding(source - 2);
        if (!parser.OpenFile(path))
            Fuzz::Fail("the scratch file does not open");
    }

    Kest::XMLElement element;
    while (parser.ReadNextElement(element))
    {
    }
    (void)parser.GetErrorMessage();
    return 0;
}
