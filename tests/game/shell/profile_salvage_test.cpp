// Reading the elements of a damaged player file one start tag at a time: which attributes come through a
// broken byte, where the reading picks up again, and what is noted as damage.

#include "game/shell/profile_salvage.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using attributes = std::vector<std::pair<std::string, std::string>>;

// One element the salvage is expected to give back, in file order: its tag name, the attributes
// read from it in the order they appear, and whether any damage was noted for it.
struct expected_element
{
    std::string name;
    attributes values;
    // Only compared against whether the element's damage list is non-empty, so the wording and
    // number of damage notes are never checked here.
    bool damaged;
};

TEST(ProfileSalvage, EveryWellFormedAttributeAroundABrokenByteIsRead)
{
    const struct
    {
        const char* label;
        // A std::string rather than a char pointer, so the NUL case can carry embedded zero bytes;
        // that case builds it with an explicit length of 25, because a plain literal would stop at
        // the first NUL.
        std::string bytes;
        std::vector<expected_element> elements;
    } cases[] = {
        {"whole",
         "<?xml version=\"1.0\"?>\r\n<root a=\"1\">\r\n  <user_0 name=\"Ann\" b='2' c = \"3\"/>\r\n</root>",
         {{"root", {{"a", "1"}}, false}, {"user_0", {{"name", "Ann"}, {"b", "2"}, {"c", "3"}}, false}}},
        {"references and line ends resolved as the parser does",
         "<user_0 name=\"A&amp;B&#65;&#x42;\r\nx\tq\"/>",
         {{"user_0", {{"name", "A&BAB x q"}}, false}}},
        {"a broken opening quote",
         "<user_0 a=\"1\" scores=<1234\" c=\"3\"/>",
         {{"user_0", {{"a", "1"}, {"c", "3"}}, true}}},
        {"a broken closing quote",
         "<user_0 name=\"Ann! a=\"1\" b=\"2\"/>",
         {{"user_0", {{"a", "1"}, {"b", "2"}}, true}}},
        {"a broken '='", "<user_0 a:\"1\" b=\"2\"/>", {{"user_0", {{"b", "2"}}, true}}},
        {"a bad reference", "<user_0 a=\"x&bogus;\" b=\"2\"/>", {{"user_0", {{"b", "2"}}, true}}},
        {"a broken '/>' runs into the next record",
         "<user_0 a=\"1\" b=\"2\"x>\r\n<user_1 c=\"3\"/>",
         {{"user_0", {{"a", "1"}}, true}, {"user_1", {{"c", "3"}}, false}}},
        {"a broken '<' before a record",
         "<user_0 a=\"1\"/>\r\n  xuser_1 c=\"3\"/>",
         {{"user_0", {{"a", "1"}}, false}, {"user_1", {{"c", "3"}}, false}}},
        {"cut inside a value", "<user_0 a=\"1\" b=\"2", {{"user_0", {{"a", "1"}}, true}}},
        {"NUL bytes inside a record",
         std::string("<user_0 a=\"1\" \0\0\0 b=\"2\"/>", 25),
         {{"user_0", {{"a", "1"}, {"b", "2"}}, true}}},
        {"comments, instructions and end tags are stepped over",
         "<!-- <user_9 a=\"1\"/> --><?pi <user_8?></root><user_0 a=\"1\"/>",
         {{"user_0", {{"a", "1"}}, false}}},
        {"a second document",
         "<root a=\"1\"/><?xml version=\"1.0\"?><root a=\"2\"/>",
         {{"root", {{"a", "1"}}, false}, {"root", {{"a", "2"}}, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<salvaged_element> elements = salvage_elements(c.bytes);
        // ASSERT rather than EXPECT, so a wrong element count ends the case before the index loop
        // reads past the end of the shorter expected list.
        ASSERT_EQ(elements.size(), c.elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(elements[i].name, c.elements[i].name);
            EXPECT_EQ(elements[i].attributes, c.elements[i].values);
            // A damaged element is still returned with the attributes that came through; only the
            // flag tells it apart from a whole one.
            EXPECT_EQ(!elements[i].damage.empty(), c.elements[i].damaged);
            // The offset is where the element's name starts in the input bytes, one past its '<'
            // when there is one; in the broken '<' case user_1 has no '<', so the offset lands on
            // the 'u' of its name.
            EXPECT_EQ(c.bytes.compare(elements[i].offset, elements[i].name.size(), elements[i].name), 0);
        }
    }
}

} // namespace
