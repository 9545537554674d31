#pragma once
// The content check's well-formedness rule: every shipped XML file must be a document any strict reader
// (an editor, a tool, a later parser) takes in, not only one the game's own reader lets pass. The game's
// reader drops text that stands outside the document element and keeps unknown references as text; a merge
// that leaves half a comment behind passes there and nowhere else.

#include <string>
#include <vector>

namespace ContentCheck
{

struct XmlFault
{
    int line = 0; // 1-based line of the file where the fault stands
    std::string what;
};

// What keeps the bytes of one file from being a well-formed XML 1.0 document, in the order found: pugixml's
// strict parse error (which ends the check), then text outside the document element, a second document
// element or none, a declaration after the start, "--" inside a comment, a duplicate attribute, "<" in an
// attribute value, an "&" that starts no reference, bytes that are not UTF-8, and control characters.
// Empty for a well-formed document.
[[nodiscard]] std::vector<XmlFault> XmlWellFormednessFaults(const std::string& bytes);

} // namespace ContentCheck
