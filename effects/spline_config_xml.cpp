#include "effects/spline_config_xml.hpp"

#include "effects/effects_file_local.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>

namespace SplineQ
{
namespace
{

constexpr char kDeclarationStart[] = "<?xml version=\"1.0\"";
constexpr std::size_t kDeclarationLength = sizeof(kDeclarationStart) - 1; // 19
constexpr std::size_t kByteOrderMarkLength = 3;
constexpr std::size_t kMinimumFileSize = 21;
constexpr char kTypeElement[] = "spline_editor/spline/spline_params";
constexpr char kTypeAttribute[] = "type";

bool StartsWithDeclaration(const std::string& bytes, std::size_t offset)
{
    return bytes.size() >= offset + kDeclarationLength &&
           std::memcmp(bytes.data() + offset, kDeclarationStart, kDeclarationLength) == 0;
}

// The next node in document order, or null once the climb reaches the document.
pugi::xml_node NextInDocumentOrder(pugi::xml_node node)
{
    if (pugi::xml_node child = node.first_child())
        return child;
    while (node && node.type() != pugi::node_document)
    {
        if (pugi::xml_node sibling = node.next_sibling())
            return sibling;
        node = node.parent();
    }
    return pugi::xml_node();
}

} // namespace

ConfigXML::ConfigXML(const char* fileName) : document(std::make_unique<pugi::xml_document>())
{
    if (fileName == nullptr)
        return;
    const EffectsFile::WholeFile file = EffectsFile::ReadWholeFile(fileName);
    if (file.status == EffectsFile::ReadStatus::Missing)
        return; // nothing to say about a file that is not there
    if (file.status != EffectsFile::ReadStatus::Ok)
    {
        SplineLogError((std::string("ConfigXML::ConfigXML Can't read file: ") + fileName).c_str());
        return;
    }
    if (file.bytes.size() < kMinimumFileSize)
    {
        SplineLogError((std::string("ConfigXML::ConfigXML Too low size of file: ") + fileName).c_str());
        return;
    }
    if (!StartsWithDeclaration(file.bytes, 0) && !StartsWithDeclaration(file.bytes, kByteOrderMarkLength))
        return;
    // Taken only whole, by the rule every XML reader shares: a spline read in part would be a different path.
    readError = EngineQ::ParseWholeDocument(*document, file.bytes.data(), file.bytes.size());
    if (!readError.empty())
    {
        SplineLogError(
            (std::string("ConfigXML::ConfigXML Parse error in file: ") + fileName + ": " + readError).c_str());
        document->reset(); // what was parsed before the fault does not count
    }
    loaded = true;
}

ConfigXML::~ConfigXML() = default;

const char* ConfigXML::GetSplineType() const
{
    if (!loaded)
        return nullptr;
    // first_element_by_path backtracks over equally named elements to the first one with a full match.
    const pugi::xml_node params = document->first_element_by_path(kTypeElement, '/');
    if (!params)
        return nullptr;
    const pugi::xml_attribute type = params.attribute(kTypeAttribute);
    return type ? type.value() : nullptr;
}

void ConfigXML::RestartWalk()
{
    walkRestart = true;
    element = nullptr;
    attributeRestart = true;
    attribute = nullptr;
}

bool ConfigXML::NextElement()
{
    if (!loaded)
        return false;
    pugi::xml_node node = walkRestart ? pugi::xml_node(document->internal_object()) : pugi::xml_node(element);
    if (!node)
        return false; // the walk has ended
    walkRestart = false;
    // Only elements count; text inside an element is stepped over.
    do
        node = NextInDocumentOrder(node);
    while (node && node.type() != pugi::node_element);
    element = node.internal_object();
    attributeRestart = true;
    attribute = nullptr;
    return element != nullptr;
}

float ConfigXML::NextAttributeValue()
{
    if (!loaded)
        return 0.0f;
    if (attributeRestart)
    {
        attributeRestart = false;
        attribute = pugi::xml_node(element).first_attribute().internal_object();
    }
    else if (attribute != nullptr)
        attribute = pugi::xml_attribute(attribute).next_attribute().internal_object();
    if (attribute == nullptr)
        return 0.0f;
    // atof's reading; a value past the float range saturates instead of overflowing the conversion.
    const double value = std::atof(pugi::xml_attribute(attribute).value());
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

} // namespace SplineQ
