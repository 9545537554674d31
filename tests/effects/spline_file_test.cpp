// Spline files: which files the reader takes, how the walk turns elements into points, and the writer.

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/file_system.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <typeinfo>

using SplineQ::SplineBezier;
using SplineQ::SplineLinear;
using SplineQ::SplineNull;

namespace
{

// These are the byte-order mark bytes; one case puts them before a valid file to show that the
// reader skips them.
const std::string kBom = "\xEF\xBB\xBF";
// The double-quoted declaration. The cases show that a blank line before it, or single quotes
// around 1.0, make the reader give SplineNull. It is 39 bytes long.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// Three points, (-300,0,0), (0,120,0) and (300,0,0), under type points_array: nine values, ending
// at x 300. The body is 174 bytes, so with the declaration the root closes at offset 213.
const std::string kLinearBody = "<spline_editor><spline><spline_params type=\"points_array\"/>"
                                "<points><p x=\"-300\" y=\"0\" z=\"0\"/><p x=\"0\" y=\"120\" z=\"0\"/>"
                                "<p x=\"300\" y=\"0\" z=\"0\"/></points></spline></spline_editor>";

// Wraps the given elements in a complete file with the given spline_params type, so cases differ
// only in type and points.
std::string Typed(const std::string& type, const std::string& points)
{
    return kDeclaration + "<spline_editor><spline><spline_params type=\"" + type + "\"/><points>" + points +
           "</points></spline></spline_editor>";
}

// The writable file system lets WriteFile and WriteSplineFile put files where CreateSplineFromFile
// reads them.
class SplineFileTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        CreateFileSystem(1);
        FileSystemSetWritable(true);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    // Every call overwrites the same s.xml before reading it.
    static std::unique_ptr<SplineNull> Load(const std::string& bytes)
    {
        TestSupport::WriteFile("s.xml", bytes);
        return SplineQ::CreateSplineFromFile("s.xml");
    }
};

TEST_F(SplineFileTest, WhichFilesTheReaderTakes)
{
    enum class Kind
    {
        Null,
        Linear,
        Bezier
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        Kind kind;
        // When null, the case may add no ERROR line; otherwise it must add exactly this one line.
        const char* logged; // the error line, or null when nothing may be logged
    };
    // The 20-byte case is refused as too small, while the empty file fails as unreadable.
    // substr(0, 60) cuts the body just after the '<' that opens points, so the file ends inside a
    // tag.
    const Case cases[] = {
        {"the documented example", kDeclaration + kLinearBody, Kind::Linear, nullptr},
        {"after a byte-order mark", kBom + kDeclaration + kLinearBody, Kind::Linear, nullptr},
        {"a bezier type", Typed("bezier", "<p/><c/><s/><p x=\"1\"/><c/>"), Kind::Bezier, nullptr},
        {"20 bytes", "<?xml version=\"1.0\"\n", Kind::Null,
         "SplineQ: ConfigXML::ConfigXML Too low size of file: s.xml"},
        {"an empty file", "", Kind::Null, "SplineQ: ConfigXML::ConfigXML Can't read file: s.xml"},
        {"a blank line before the declaration", "\n" + kDeclaration + kLinearBody, Kind::Null, nullptr},
        {"single quotes around 1.0", "<?xml version='1.0'?>\n" + kLinearBody, Kind::Null, nullptr},
        {"a type differing in case", Typed("Bezier", "<p/><p/>"), Kind::Null, nullptr},
        {"an unknown type", Typed("circle", "<p/><p/>"), Kind::Null, nullptr},
        {"an empty type", Typed("", "<p/><p/>"), Kind::Null, nullptr},
        {"no type path", kDeclaration + "<spline_editor><spline/></spline_editor>", Kind::Null, nullptr},
        // Only a whole file is a path: one taken in part would be a different one.
        {"badly formed after the declaration", kDeclaration + kLinearBody.substr(0, 60), Kind::Null,
         "SplineQ: ConfigXML::ConfigXML Parse error in file: s.xml: "},
        {"a second file appended", kDeclaration + kLinearBody + "\n" + kDeclaration + kLinearBody, Kind::Null,
         "SplineQ: ConfigXML::ConfigXML Parse error in file: s.xml: a second document element <spline_editor>"},
        {"NUL bytes after the root", kDeclaration + kLinearBody + std::string(16, '\0'), Kind::Null,
         "SplineQ: ConfigXML::ConfigXML Parse error in file: s.xml: a NUL byte at offset 213"},
        {"a comment and blanks after the root", kDeclaration + kLinearBody + "\n<!-- edited -->\n\n", Kind::Linear,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int errorsBefore = CountLogged("ERROR");
        const std::unique_ptr<SplineNull> spline = Load(c.bytes);
        // Refused files still give an object, a SplineNull, never a null pointer.
        ASSERT_NE(spline, nullptr);
        const std::type_info& type = typeid(*spline);
        EXPECT_EQ(type == typeid(SplineNull), c.kind == Kind::Null);
        EXPECT_EQ(type == typeid(SplineLinear), c.kind == Kind::Linear);
        EXPECT_EQ(type == typeid(SplineBezier), c.kind == Kind::Bezier);
        if (c.logged != nullptr)
        {
            EXPECT_EQ(CountLogged(c.logged), 1) << LogText();
        }
        // Exactly one ERROR line is added for logged cases and none otherwise. So a blank line,
        // single quotes or a differently cased type are turned down silently.
        EXPECT_EQ(CountLogged("ERROR"), errorsBefore + (c.logged != nullptr ? 1 : 0)) << LogText();
    }

    // The file system notes the missing file; the reader adds nothing.
    const int errorsBefore = CountLogged("ERROR");
    const std::unique_ptr<SplineNull> missing = SplineQ::CreateSplineFromFile("missing.xml");
    // A null file name also gives SplineNull without adding an ERROR line.
    const std::unique_ptr<SplineNull> unnamed = SplineQ::CreateSplineFromFile(nullptr);
    EXPECT_EQ(typeid(*missing), typeid(SplineNull));
    EXPECT_EQ(typeid(*unnamed), typeid(SplineNull));
    EXPECT_EQ(CountLogged("ERROR"), errorsBefore) << LogText();
}

TEST_F(SplineFileTest, LinearPointsArePositionalAttributesOfEveryLaterElement)
{
    const std::unique_ptr<SplineNull> example = Load(kDeclaration + kLinearBody);
    EXPECT_EQ(example->GetValueCount(), 9);
    float x = 0, y = 0, z = 0;
    // Asking at the full length lands on the last point, x 300.
    example->GetPointAt(x, y, z, example->GetLength());
    EXPECT_EQ(x, 300.0f);

    // Names do not matter; a missing attribute reads 0, a fourth is ignored, text is stepped over, and
    // nested elements count in document order.
    const std::unique_ptr<SplineNull> spline =
        Load(Typed("points_array", "<a u=\"10\" v=\"20\"/><b q=\"1\" r=\"2\" s=\"3\" t=\"4\">text<c k=\"5e1\" "
                                   "l=\"-2.5x\" m=\"nope\"/></b>"));
    // Each element's first three attributes become x, y and z. a gives 10, 20 and 0 for its
    // missing third. b gives 1, 2, 3, and t is dropped. The nested c reads 5e1 as 50, -2.5x as
    // -2.5 and nope as 0.
    const auto& values = dynamic_cast<const SplineLinear&>(*spline).GetValues();
    EXPECT_EQ(values, (std::vector<float>{10, 20, 0, 1, 2, 3, 50, -2.5f, 0}));
}

TEST_F(SplineFileTest, BezierPointsComeInGroupsOfThree)
{
    // Elements are taken three at a time as point, control and a skipped third, so skip with x 99
    // adds nothing. The last group holds only a point.
    const std::unique_ptr<SplineNull> spline = Load(Typed(
        "bezier", "<p x=\"0\" y=\"0\" z=\"0\"/><c x=\"0\" y=\"5\" z=\"0\"/><skip x=\"99\"/>"
                  "<p x=\"10\" y=\"0\" z=\"0\"/><c x=\"10\" y=\"5\" z=\"0\"/><skip/><p x=\"20\" y=\"1\" z=\"2\"/>"));
    const auto& bezier = dynamic_cast<const SplineBezier&>(*spline);
    EXPECT_EQ(bezier.GetValues(), (std::vector<float>{0, 0, 0, 0, 5, 0, 10, 0, 0, 10, 5, 0, 20, 1, 2, 0, 0, 0}))
        << "the last group has only its point: the control point is the origin";
    // The default is 16 samples per segment; the three points make two segments, hence 32 step
    // lengths.
    EXPECT_EQ(bezier.GetSegmentSamples(), 16);
    EXPECT_EQ(bezier.GetStepLengths().size(), 32u);
}

TEST_F(SplineFileTest, TooFewElementsGiveAnEmptyPath)
{
    // One element gives one point, x 5 with two zeros. A lone point has no step, so the length is
    // 0.
    const std::unique_ptr<SplineNull> spline = Load(Typed("points_array", "<p x=\"5\"/>"));
    EXPECT_EQ(typeid(*spline), typeid(SplineLinear));
    EXPECT_EQ(spline->GetValueCount(), 3);
    EXPECT_EQ(spline->GetLength(), 0.0f);
    const std::unique_ptr<SplineNull> bare =
        Load(kDeclaration + "<spline_editor><spline><spline_params type=\"bezier\"/></spline></spline_editor>");
    EXPECT_EQ(bare->GetValueCount(), 0);
}

TEST_F(SplineFileTest, WrittenSplinesReadBackAsTheyWere)
{
    // The fractional and tiny values check that the writer keeps floats exactly, since read-back
    // is compared with equality.
    const SplineLinear linear({-300.5f, 0.125f, 0, 0, 120, 1e-7f, 300, 0, 0});
    ASSERT_TRUE(SplineQ::WriteSplineFile("path.xml", linear));
    const std::unique_ptr<SplineNull> linearBack = SplineQ::CreateSplineFromFile("path.xml");
    ASSERT_EQ(typeid(*linearBack), typeid(SplineLinear));
    EXPECT_EQ(dynamic_cast<const SplineLinear&>(*linearBack).GetValues(), linear.GetValues());
    EXPECT_EQ(linearBack->GetLength(), linear.GetLength());

    // Three point and control pairs. The points alone span 100 + sqrt(100² + 10²) ≈ 200.5, so any
    // read-back length must exceed 200.
    const SplineBezier bezier({0, 0, 0, 0, 40, 0, 100, 0, 0, 100, -40, 0, 200, 10, 0, 210, 10, 0});
    ASSERT_TRUE(SplineQ::WriteSplineFile("curve.xml", bezier));
    const std::unique_ptr<SplineNull> bezierBack = SplineQ::CreateSplineFromFile("curve.xml");
    ASSERT_EQ(typeid(*bezierBack), typeid(SplineBezier));
    EXPECT_EQ(dynamic_cast<const SplineBezier&>(*bezierBack).GetValues(), bezier.GetValues());
    EXPECT_GT(bezierBack->GetLength(), 200.0f);

    // A spline with no values is refused: false is returned, no file is made, and one line is
    // logged.
    EXPECT_FALSE(SplineQ::WriteSplineFile("none.xml", SplineNull()));
    EXPECT_FALSE(TestSupport::FileExists("none.xml"));
    EXPECT_EQ(CountLogged("SplineQ: Can't write an empty spline to file: none.xml"), 1);
}

TEST_F(SplineFileTest, DriverStartLine)
{
    SplineQ::InitSplineDriver();
    // A null message writes nothing, so the log holds just the one start line and no ERROR.
    SplineQ::SplineLogError(nullptr);
    EXPECT_EQ(CountLogged("SplineQ: Using EngineQ driver..."), 1);
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace
