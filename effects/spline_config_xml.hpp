#pragma once
// The spline library's reader of one spline file, alive only while a spline is made from it. It finds the
// type at "spline_editor/spline/spline_params" (attribute "type") and otherwise looks at no names: the
// points are read by walking the elements in document order and taking attribute values by position.
//
// A file is loaded only when it is at least 21 bytes long and starts with the declaration
// <?xml version="1.0" at byte 0 or after three bytes (a UTF-8 byte-order mark). An unreadable or too short
// file is logged as an error; one that does not start so is not loaded, silently. A file that is not whole
// (EngineQ::ParseWholeDocument) is logged and counts as loaded with an empty document, so its type is not found.

#include <memory>
#include <string>

namespace pugi
{
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
} // namespace pugi

namespace SplineQ
{

class ConfigXML
{
public:
    // Reads and parses the file through the current file system.
    explicit ConfigXML(const char* fileName);
    ~ConfigXML();
    ConfigXML(const ConfigXML&) = delete;
    ConfigXML& operator=(const ConfigXML&) = delete;

    [[nodiscard]] bool IsLoaded() const { return loaded; }
    // The type attribute's text ("" when it has no value); null when not loaded or the element or the
    // attribute is missing. Valid while the reader lives.
    [[nodiscard]] const char* GetSplineType() const;
    // Why a file that was there was not taken whole; empty when it was, or was missing, short or undeclared.
    [[nodiscard]] const std::string& GetReadError() const { return readError; }
    // The next NextElement starts over at the root element.
    void RestartWalk();
    // Moves to the next element in document order (children before following siblings) and restarts the
    // attribute cursor; false at the end or when not loaded.
    bool NextElement();
    // The next attribute of the current element read as atof does; 0 once past the last attribute, on no
    // element or when not loaded.
    float NextAttributeValue();

private:
    bool loaded = false;
    std::string readError;
    std::unique_ptr<pugi::xml_document> document;
    bool walkRestart = true;
    pugi::xml_node_struct* element = nullptr; // inside document; null before the walk or past its end
    bool attributeRestart = true;
    pugi::xml_attribute_struct* attribute = nullptr; // the current attribute of element, or null
};

} // namespace SplineQ
