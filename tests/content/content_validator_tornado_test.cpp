/*
 * Each case writes a small tornado level to tornado.xml, reads it back through CreateConfig and
 * compares the check's lines with an expected list. Two spline files are written first: swing.xml
 * with a real length, and dot.xml whose two points coincide. The level is rewritten for every
 * case, so the cases share only the spline files.
 */
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_tornado.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The attributes go inside the opening tornado tag and the paths between its tags. The class type
// defaults to the tornado type, 6.
std::vector<std::string> Check(const std::string& tornado_attributes, const std::string& paths, int class_type = 6)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"" +
                             std::to_string(class_type) + "\"><tornado" + tornado_attributes + ">" + paths +
                             "</tornado></root>\n";
    TestSupport::WriteFile("tornado.xml", text);
    const auto level = CreateConfig("tornado.xml");
    return ContentCheck::CheckTornadoLevel(*level, "tornado.xml");
}

TEST(TornadoContentCheck, PathsNeedALengthAndTheRadiusMustCatch)
{
    // Files must be writable before the spline and level files are written into the folder the
    // check reads from.
    CreateFileSystem(1);
    FileSystemSetWritable(true);
    ASSERT_TRUE(SplineQ::WriteSplineFile("swing.xml", SplineQ::SplineLinear({-100, 0, 0, 100, 50, 0})));
    // Both points are (10, 10, 0), so this path has no length.
    ASSERT_TRUE(SplineQ::WriteSplineFile("dot.xml", SplineQ::SplineLinear({10, 10, 0, 10, 10, 0})));
    const std::string good = "<spline qty=\"1\"><spline_0 filename=\"swing.xml\" gen_qty=\"2\"/></spline>";
    // With gen_qty 0 no tornado is generated, so the radius is never checked.
    const std::string empty = "<spline qty=\"1\"><spline_0 filename=\"swing.xml\" gen_qty=\"0\"/></spline>";
    struct Case
    {
        std::string attributes;
        std::string paths;
        std::vector<std::string> lines;
    };
    // A missing radius attribute fails like radius 0. In the last case only spline_1 and spline_2
    // fail. spline_2 has no filename, so its message starts with the empty name (two spaces). No
    // spline has gen_qty there, so there is no radius line.
    const Case cases[] = {
        {" tornado_catch_radius=\"60\"", good, {}},
        {" tornado_catch_radius=\"0\"",
         good,
         {"tornado.xml: root/tornado/tornado_catch_radius: not above 0: no tornado can be caught"}},
        {"", good, {"tornado.xml: root/tornado/tornado_catch_radius: not above 0: no tornado can be caught"}},
        {"", empty, {}}, // nothing to catch: won at once
        {"", "", {}},
        {" tornado_catch_radius=\"60\"",
         "<spline qty=\"3\"><spline_0 filename=\"swing.xml\"/><spline_1 filename=\"dot.xml\"/><spline_2/>"
         "</spline>",
         {"tornado.xml: root/tornado/spline/spline_1/filename: dot.xml has no length (a missing file or fewer than "
          "two different points)",
          "tornado.xml: root/tornado/spline/spline_2/filename:  has no length (a missing file or fewer than two "
          "different points)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.attributes, c.paths), c.lines) << c.attributes << c.paths;
    // Class type 5 stops the check before any key is read.
    EXPECT_TRUE(Check("", "", 5).empty()) << "other modes have no tornadoes";
}

} // namespace
