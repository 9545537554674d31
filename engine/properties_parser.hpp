#pragma once
// Kest::PropertiesParser reads a properties file (XML of named values) into the application's property
// tables:
//
//   <Properties>
//     <String id="TITLE">Pebbly</String>
//     <StringArray id="NAMES"><String>a</String><String>b</String></StringArray>
//     <Boolean id="FLAG">yes</Boolean>        1 YES ON TRUE / 0 NO OFF FALSE, any letter case
//     <Integer id="COUNT">0x1F</Integer>      decimal, or hexadecimal after "0x"
//     <Double id="SCALE">-1.5</Double>
//   </Properties>
//
// Only the first failure is kept, with " on Line %d" and " in File '%s'" appended when known; values
// stored before it stay stored.

#include "engine/helpers.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Kest
{

class Buffer;
class XMLParser;

// Where parsed values go: the application's property tables.
class PropertySink
{
public:
    virtual ~PropertySink() = default;
    // Insert, or replace the value stored under the id.
    virtual void SetPropertyString(const std::string& id, const WString& value) = 0;
    virtual void SetPropertyBool(const std::string& id, bool value) = 0;
    virtual void SetPropertyInt(const std::string& id, int value) = 0;
    virtual void SetPropertyDouble(const std::string& id, double value) = 0;
    // Insert only: an id that already has a list keeps its first one.
    virtual void InsertPropertyStringVector(const std::string& id, const std::vector<std::string>& list) = 0;
};

class PropertiesParser
{
public:
    // The sink is not owned and must outlive the parser.
    explicit PropertiesParser(PropertySink& application);
    virtual ~PropertiesParser();
    PropertiesParser(const PropertiesParser&) = delete;
    PropertiesParser& operator=(const PropertiesParser&) = delete;

    // The buffer's bytes are read as UTF-8. True when no failure has been recorded on this parser, so
    // a parser that failed once keeps answering false with its first message.
    bool ParseBuffer(const Buffer& buffer);
    bool ParseFile(const std::string& fileName);
    [[nodiscard]] std::string GetErrorText() const { return mErrorText; }

private:
    bool DoParse();
    bool ParsePropertiesElement();
    bool ParseSingleElement(std::string& text);
    bool ParseStringArray(std::vector<std::string>& list);
    // Records the message unless a failure was recorded before; adds the tokenizer's line and file.
    void Fail(const std::string& message);

    PropertySink& mApplication;
    std::unique_ptr<XMLParser> mXMLParser; // exists only during a parse call
    std::string mErrorText;
    bool mHasFailed = false;
};

} // namespace Kest
