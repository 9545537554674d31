// A properties file as the application's parser reads it, into tables like the application's.

#include "engine/buffer.hpp"
#include "engine/properties_parser.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <map>
#include <string>
#include <vector>

namespace
{

class Tables : public Kest::PropertySink
{
public:
    void SetPropertyString(const std::string& id, const WString& value) override { strings[id] = value; }
    void SetPropertyBool(const std::string& id, bool value) override { bools[id] = value; }
    void SetPropertyInt(const std::string& id, int value) override { ints[id] = value; }
    void SetPropertyDouble(const std::string& id, double value) override { doubles[id] = value; }
    void InsertPropertyStringVector(const std::string& id, const std::vector<std::string>& list) override
    {
        lists.emplace(id, list);
    }

    std::map<std::string, WString> strings;
    std::map<std::string, bool> bools;
    std::map<std::string, int> ints;
    std::map<std::string, double> doubles;
    std::map<std::string, std::vector<std::string>> lists;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kest::Buffer buffer;
    buffer.SetData(data, static_cast<int>(size));
    Tables tables;
    Kest::PropertiesParser parser(tables);
    if (!parser.ParseBuffer(buffer) && parser.GetErrorText().empty())
        Fuzz::Fail("a failed parse left no message");
    return 0;
}
