#include "tests/content/content_validator_xml.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <pugixml.hpp>
#include <set>
#include <vector>

namespace ContentCheck
{
namespace
{

int LineAt(const std::string& bytes, std::ptrdiff_t offset)
{
    const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(bytes.size()));
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + end, '\n'));
}

int LineOf(const std::string& bytes, const pugi::xml_node& node)
{
    return LineAt(bytes, node.offset_debug());
}

// The line where a text node's first visible character stands (its value begins with the line end before it).
int LineOfText(const std::string& bytes, const pugi::xml_node& node)
{
    const std::size_t from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
    const std::size_t visible = bytes.find_first_not_of(" \t\r\n", from);
    return LineAt(bytes, static_cast<std::ptrdiff_t>(visible == std::string::npos ? from : visible));
}

bool AllOf(const std::string& text, int (*test)(int))
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// The first "&" of raw text that begins neither one of the five predefined entities nor a character
// reference; empty when every one does. (Shipped files declare no entities of their own.)
std::string BadReference(const std::string& text)
{
    static const std::set<std::string> predefined = {"lt", "gt", "amp", "apos", "quot"};
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1))
    {
        const std::size_t end = text.find(';', at);
        const std::string name = end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
        if (predefined.count(name) != 0)
            continue;
        if (name.size() > 2 && name[0] == '#' && name[1] == 'x' && AllOf(name.substr(2), std::isxdigit))
            continue;
        if (name.size() > 1 && name[0] == '#' && AllOf(name.substr(1), std::isdigit))
            continue;
        return text.substr(at, std::min<std::size_t>(12, text.size() - at));
    }
    return {};
}

// The byte rules: UTF-8 throughout and no control characters but tab, line feed and carriage return. The first
// fault of each kind is enough to point at a damaged file.
void CheckBytes(const std::string& bytes, std::vector<XmlFault>& faults)
{
    bool control = false;
    bool encoding = false;
    for (std::size_t i = 0; i < bytes.size() && !(control && encoding);)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        {
            if (!control)
            {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02X", c);
                faults.push_back({LineAt(bytes, static_cast<std::ptrdiff_t>(i)),
                                  std::string("control character ") + code + ", which XML does not allow"});
            }
            control = true;
            ++i;
            continue;
        }
        const std::size_t length = c < 0x80                   ? 1
                                   : (c >= 0xC2 && c <= 0xDF) ? 2
                                   : (c >= 0xE0 && c <= 0xEF) ? 3
                                   : (c >= 0xF0 && c <= 0xF4) ? 4
                                                              : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (!valid)
        {
            if (!encoding)
                faults.push_back({LineAt(bytes, static_cast<std::ptrdiff_t>(i)), "bytes that are not UTF-8"});
            encoding = true;
            ++i;
            continue;
        }
        i += length;
    }
}

// The rules pugixml leaves to its caller, on one node and everything under it, in document order.
void CheckNode(const std::string& bytes, const pugi::xml_node& node, std::vector<XmlFault>& faults)
{
    const int line = LineOf(bytes, node);
    if (node.type() == pugi::node_comment)
    {
        const std::string text = node.value();
        if (text.find("--") != std::string::npos || (!text.empty() && text.back() == '-'))
            faults.push_back({line, "\"--\" inside a comment"});
    }
    if (node.type() == pugi::node_pcdata)
    {
        if (const std::string bad = BadReference(node.value()); !bad.empty())
            faults.push_back({LineOfText(bytes, node), "text with an \"&\" that starts no reference: " + bad});
    }
    if (node.type() != pugi::node_element)
        return;
    std::set<std::string> names;
    for (const pugi::xml_attribute attribute : node.attributes())
    {
        const std::string name = attribute.name();
        const std::string value = attribute.value();
        const std::string where = std::string("<") + node.name() + "> attribute " + name;
        if (!names.insert(name).second)
            faults.push_back({line, where + " is given twice"});
        if (value.find('<') != std::string::npos)
            faults.push_back({line, where + " holds a \"<\""});
        if (const std::string bad = BadReference(value); !bad.empty())
            faults.push_back({line, where + " has an \"&\" that starts no reference: " + bad});
    }
    // The game's reader refuses documents nested deeper than a few hundred levels, so the recursion stays shallow.
    for (const pugi::xml_node child : node.children())
        CheckNode(bytes, child, faults);
}

// What may stand beside the document element, and that there is exactly one.
void CheckDocument(const std::string& bytes, const pugi::xml_document& document, std::vector<XmlFault>& faults)
{
    const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    int elements = 0;
    for (const pugi::xml_node node : document.children())
    {
        switch (node.type())
        {
        case pugi::node_element:
            if (++elements == 2)
                faults.push_back({LineOf(bytes, node), std::string("a second document element <") + node.name() + ">"});
            CheckNode(bytes, node, faults);
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            faults.push_back({LineOfText(bytes, node), "text outside the document element"});
            break;
        case pugi::node_declaration:
            if (node != document.first_child() || bytes.compare(start, 5, "<?xml") != 0)
                faults.push_back({LineOf(bytes, node), "the XML declaration does not stand at the file's start"});
            break;
        default:
            CheckNode(bytes, node, faults);
            break;
        }
    }
    if (elements == 0)
        faults.push_back({LineAt(bytes, static_cast<std::ptrdiff_t>(bytes.size())), "no document element"});
}

} // namespace

std::vector<XmlFault> XmlWellFormednessFaults(const std::string& bytes)
{
    std::vector<XmlFault> faults;
    CheckBytes(bytes, faults);
    // The escapes stay as written, so that the references can be checked; comments and the declaration are
    // kept, so that they can be checked too. As a fragment, the document keeps the text that stands outside its
    // element (a whole document's parse drops it unsaid) and takes any number of elements, so that both are
    // found below.
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_declaration |
                             pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype | pugi::parse_fragment;
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size(), options);
    if (!result)
    {
        faults.push_back({LineAt(bytes, result.offset), result.description()});
        return faults;
    }
    CheckDocument(bytes, document, faults);
    return faults;
}

} // namespace ContentCheck
