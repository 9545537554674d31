#pragma once
// A property sink for tests and fuzz targets that keeps what the parser stores, with the application's
// rules: set replaces, list insertion keeps the first list.

#include "engine/properties_parser.hpp"

#include <map>
#include <string>
#include <vector>

namespace TestSupport
{

class RecordingSink : public Kest::PropertySink
{
public:
    void SetPropertyString(const std::string& id, const WString& value) override { strings[id] = value; }
    void SetPropertyBool(const std::string& id, bool value) override { booleans[id] = value; }
    void SetPropertyInt(const std::string& id, int value) override { integers[id] = value; }
    void SetPropertyDouble(const std::string& id, double value) override { doubles[id] = value; }
    void InsertPropertyStringVector(const std::string& id, const std::vector<std::string>& list) override
    {
        lists.emplace(id, list);
    }
    [[nodiscard]] std::size_t Count() const
    {
        return strings.size() + booleans.size() + integers.size() + doubles.size() + lists.size();
    }

    std::map<std::string, WString> strings;
    std::map<std::string, bool> booleans;
    std::map<std::string, int> integers;
    std::map<std::string, double> doubles;
    std::map<std::string, std::vector<std::string>> lists;
};

} // namespace TestSupport
