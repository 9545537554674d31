/*
 * Tests the hidden-object check on a level written from a map of element paths to attributes. A
 * good base level must give no line. Each case changes a few attributes and expects some returned
 * line to contain the case's text. Two 9 x 9 pictures are written first, one opaque and one whose
 * centre alpha is 128. The level is then turned into nested XML by walking the map's keys in
 * order.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_hidden_object.hpp"
#include "tests/support/test_files.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// A 9 x 9 picture: opaque everywhere, or transparent at its centre pixel only.
void WritePicture(const std::string& name, bool opaqueCentre)
{
    auto image = ImageLib::Image::Create(9, 9);
    // 0xFF808080u has 0xFF in its top byte, the alpha, which is above the check's 128.
    for (int i = 0; i < 81; ++i)
        image->GetBits()[i] = 0xFF808080u;
    if (!opaqueCentre)
        image->GetBits()[4 * 9 + 4] = 0x80808080u;
    // ASSERT_TRUE can only end this void helper, so Check goes on even after a failed write.
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// A level of two types, two objects and an overlay away from them; a case replaces attributes by
// "element path|attribute" before the check.
std::vector<std::string> Check(const std::map<std::string, std::string>& changes)
{
    CreateFileSystem(1);
    WritePicture("solid.png", true);
    WritePicture("hollow.png", false);
    // The base objects stand at 100,100 and 300,100 and the overlay at 500,500, so no object is
    // hidden or off the screen.
    std::map<std::string, std::map<std::string, std::string>> tree = {
        {"chain_match/npc", {{"qty", "1"}}},
        {"hidden_object/types", {{"qty", "2"}}},
        {"hidden_object/types/ht_0", {{"image_place", "p.png"}, {"image_complete", "c.png"}}},
        {"hidden_object/types/ht_1", {{"image_place", "p.png"}, {"image_complete", "c.png"}}},
        {"hidden_object/objects", {{"qty", "2"}}},
        {"hidden_object/objects/hobj_0", {{"type", "0"}, {"image", "solid.png"}, {"x", "100"}, {"y", "100"}}},
        {"hidden_object/objects/hobj_1", {{"type", "1"}, {"image", "solid.png"}, {"x", "300"}, {"y", "100"}}},
        {"enviro_overlay", {{"qty", "1"}}},
        {"enviro_overlay/ov_0", {{"image_0", "solid.png"}, {"x", "500"}, {"y", "500"}, {"under_layer", "0"}}},
    };
    for (const auto& [where, value] : changes)
    {
        // Each key is split at its first '|' into element path and attribute. A change adds the
        // attribute when the element lacks it, and an empty value becomes an empty attribute,
        // which the check reads as missing.
        const auto bar = where.find('|');
        tree[where.substr(0, bar)][where.substr(bar + 1)] = value;
    }
    // Nested elements written from their paths, parents first (the map keeps them in path order).
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>";
    std::vector<std::string> open;
    for (const auto& [path, attributes] : tree)
    {
        // Open elements that are not ancestors of the next path are closed innermost first. For
        // example, reaching enviro_overlay after chain_match/npc closes npc and then chain_match.
        while (!open.empty() && path.rfind(open.back() + "/", 0) != 0)
        {
            const std::string& closing = open.back();
            xml += "</" + closing.substr(closing.rfind('/') + 1) + ">";
            open.pop_back();
        }
        // This is the part of the path below the innermost open element. Any parent not yet
        // written, such as hidden_object before hidden_object/objects, is opened bare by the loop
        // below.
        std::string rest = open.empty() ? path : path.substr(open.back().size() + 1);
        for (auto slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/'))
        {
            const std::string parent = (open.empty() ? "" : open.back() + "/") + rest.substr(0, slash);
            xml += "<" + rest.substr(0, slash) + ">";
            open.push_back(parent);
            rest = rest.substr(slash + 1);
        }
        xml += "<" + rest;
        for (const auto& [name, value] : attributes)
            xml += " " + name + "=\"" + value + "\"";
        // Elements are opened rather than self-closed because later paths may be their children;
        // the loops close them.
        xml += ">";
        open.push_back(path);
    }
    // Whatever is still open at the end is closed innermost first, before root.
    while (!open.empty())
    {
        xml += "</" + open.back().substr(open.back().rfind('/') + 1) + ">";
        open.pop_back();
    }
    xml += "</root>\n";
    TestSupport::WriteFile("ho_level.xml", xml);
    const auto level = CreateConfig("ho_level.xml");
    return ContentCheck::CheckHiddenObjectLevel(*level, "ho_level.xml");
}

TEST(HiddenObjectContentCheck, AGoodLevelPassesAndEachBrokenRuleGivesItsLine)
{
    EXPECT_EQ(Check({}), std::vector<std::string>{});
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> changes;
        std::string line;
    };
    // Expected texts are parts of a line, without the file prefix. Emptying ht_1's image_place
    // makes type 1 unusable, so hobj_1 fails on its type. Moving the overlay to 302,98 puts an
    // opaque pixel over hobj_1's centre at 300,100. An x of 1030 is past the 1024-wide screen.
    const Case cases[] = {
        {"no NPC", {{"chain_match/npc|qty", "0"}}, "root/chain_match/npc/qty: no NPC record"},
        {"no object", {{"hidden_object/objects|qty", "0"}}, "root/hidden_object/objects/qty: no object"},
        {"type without its complete picture",
         {{"hidden_object/types/ht_1|image_complete", ""}},
         "root/hidden_object/types/ht_1/image_complete: missing"},
        {"object of a left-out type",
         {{"hidden_object/types/ht_1|image_place", ""}},
         "root/hidden_object/objects/hobj_1/type: 1 is not a type of the level"},
        {"type beyond the types", {{"hidden_object/objects/hobj_0|type", "2"}}, "hobj_0/type: 2 is not a type"},
        {"negative type", {{"hidden_object/objects/hobj_0|type", "-1"}}, "hobj_0/type: -1 is not a type"},
        {"transparent centre",
         {{"hidden_object/objects/hobj_1|image", "hollow.png"}},
         "hobj_1/image: hollow.png is not opaque at its centre (alpha 128)"},
        {"no picture", {{"hidden_object/objects/hobj_0|image", ""}}, "hobj_0/image: missing"},
        {"under the overlay",
         {{"enviro_overlay/ov_0|x", "302"}, {"enviro_overlay/ov_0|y", "98"}},
         "hobj_1/x: the centre lies under an overlay"},
        {"off the screen", {{"hidden_object/objects/hobj_0|x", "1030"}}, "hobj_0/x: the centre is off the screen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Check(c.changes);
        // On failure the first returned line, or "no line", is printed.
        EXPECT_TRUE(ContentFixture::HasLineWith(lines, c.line)) << (lines.empty() ? "no line" : lines.front());
    }
    // An overlay of the under layer is drawn beneath the objects: it hides nothing.
    EXPECT_EQ(Check({{"enviro_overlay/ov_0|x", "302"},
                     {"enviro_overlay/ov_0|y", "98"},
                     {"enviro_overlay/ov_0|under_layer", "1"}}),
              std::vector<std::string>{});
}

} // namespace
