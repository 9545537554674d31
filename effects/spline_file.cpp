/*
 * Builds splines from XML files, writes them back, and passes the library's log lines on to the
 * engine log. Reading goes through ConfigXML. CreateSplineFromFile asks it for the type, and then
 * one of the two point readers restarts its element walk, steps over the four leading elements and
 * pulls attribute values three at a time into a flat float vector. Writing builds a pugixml
 * document in memory, saves it into a string and hands that string to the engine file system in
 * one write.
 */
#include "effects/spline_file.hpp"

#include "effects/spline.hpp"
#include "effects/spline_config_xml.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"

#include <cstring>
#include <pugixml.hpp>
#include <vector>

namespace SplineQ
{
namespace
{

constexpr const char* kPrefix = "SplineQ: ";
// The reader checks no element names, so whatever element stands fourth in document order is taken
// as the container, and every element after it is taken as point data.
constexpr int kPassedOverElements = 4; // spline_editor, spline, spline_params, the points' container

// Leaves the walk on the container; false when the file ends before it.
bool SkipToPoints(ConfigXML& reader)
{
    // Restarting first means the walk always begins at the document, whatever the cursor held
    // before.
    reader.RestartWalk();
    for (int i = 0; i < kPassedOverElements; ++i)
        if (!reader.NextElement())
            return false;
    return true;
}

// Always appends exactly count values. Attributes that are missing come back as 0, so <p x="1"/>
// adds 1, 0, 0. Attributes beyond count are never read, because the next NextElement resets the
// attribute cursor.
void ReadAttributes(ConfigXML& reader, std::vector<float>& values, int count)
{
    for (int i = 0; i < count; ++i)
        values.push_back(reader.NextAttributeValue());
}

// Every element after the container becomes one point, nested ones included. An empty container,
// or a file that ends before it, gives an empty vector.
std::vector<float> ReadLinearPoints(ConfigXML& reader)
{
    std::vector<float> values;
    if (SkipToPoints(reader))
        while (reader.NextElement())
            ReadAttributes(reader, values, 3);
    return values;
}

std::vector<float> ReadBezierPoints(ConfigXML& reader)
{
    std::vector<float> values;
    if (!SkipToPoints(reader))
        return values;
    // Each pass takes one group: the point, its control point, and a third element that is stepped
    // over unread. The vector grows by six values per complete group.
    while (reader.NextElement())
    {
        ReadAttributes(reader, values, 3);
        const bool hasControl = reader.NextElement();
        if (hasControl)
            ReadAttributes(reader, values, 3);
        else
            values.insert(values.end(), 3, 0.0f);
        // A group cut after its point has had zeros padded in, so the six-value stride still
        // holds. A group cut after its control keeps both, and the loop stops there.
        if (!hasControl || !reader.NextElement()) // the group's third element is passed over
            break;
    }
    return values;
}

pugi::xml_node AddPointElement(pugi::xml_node parent, const char* name, const float* xyz)
{
    // The reader takes values by position, so writing x, y, z in this order is what lets a written
    // file read back as the same point.
    pugi::xml_node element = parent.append_child(name);
    element.append_attribute("x").set_value(xyz[0]);
    element.append_attribute("y").set_value(xyz[1]);
    element.append_attribute("z").set_value(xyz[2]);
    return element;
}

// Gathers everything document.save emits into one string, so the size is known before the file is
// opened and the file gets a single write.
class StringWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

} // namespace

void InitSplineDriver()
{
    LogPlain(std::string(kPrefix) + "Using EngineQ driver...");
}

void SplineLogError(const char* text)
{
    if (text != nullptr)
        Log(kPrefix + std::string(text), 1);
}

std::unique_ptr<SplineNull> CreateSplineFromFile(const char* fileName)
{
    if (fileName == nullptr)
        return std::make_unique<SplineNull>();
    ConfigXML reader(fileName);
    // The type text lives in the reader's document, so it is compared here while the reader is
    // still alive.
    const char* type = reader.GetSplineType();
    if (type != nullptr && std::strcmp(type, "points_array") == 0)
        return std::make_unique<SplineLinear>(ReadLinearPoints(reader));
    if (type != nullptr && std::strcmp(type, "bezier") == 0)
        return std::make_unique<SplineBezier>(ReadBezierPoints(reader));
    return std::make_unique<SplineNull>();
}

bool WriteSplineFile(const std::string& fileName, const SplineNull& spline)
{
    // The linear cast is tested first everywhere below, so the Bezier branch runs only when that
    // cast failed.
    const auto* linear = dynamic_cast<const SplineLinear*>(&spline);
    const auto* bezier = dynamic_cast<const SplineBezier*>(&spline);
    if (linear == nullptr && bezier == nullptr)
    {
        SplineLogError(("Can't write an empty spline to file: " + fileName).c_str());
        return false;
    }

    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node splineElement = document.append_child("spline_editor").append_child("spline");
    splineElement.append_child("spline_params").append_attribute("type") = linear ? "points_array" : "bezier";
    pugi::xml_node points = splineElement.append_child("points");
    if (linear != nullptr)
    {
        const std::vector<float>& values = linear->GetValues();
        // Trailing values short of a full triple are not written: seven values give two <p>
        // elements.
        for (std::size_t i = 0; i + 3 <= values.size(); i += 3)
            AddPointElement(points, "p", &values[i]);
    }
    else
    {
        const std::vector<float>& values = bezier->GetValues();
        for (std::size_t i = 0; i + 6 <= values.size(); i += 6)
        {
            const float* point = &values[i];
            const float* control = point + 3;
            // The incoming handle is the control point mirrored through the point. For example,
            // point (1, 0, 0) with control (3, 0, 0) gives in (-1, 0, 0).
            const float incoming[3] = {2.0f * point[0] - control[0], 2.0f * point[1] - control[1],
                                       2.0f * point[2] - control[2]};
            pugi::xml_node pointElement = AddPointElement(points, "point", point);
            AddPointElement(pointElement, "out", control);
            AddPointElement(pointElement, "in", incoming);
        }
    }

    StringWriter writer;
    document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    EngineQ::FileSystemHandle* file = FileOpen(fileName, true);
    const int size = static_cast<int>(writer.text.size());
    const bool written = file != nullptr && FileWrite(file, writer.text.data(), size) == size;
    // FileClose runs whenever the open succeeded, even after a short write. True needs both the
    // full write and the close to succeed.
    const bool closed = file != nullptr && FileClose(file);
    if (!written || !closed)
    {
        SplineLogError(("Can't write spline file: " + fileName).c_str());
        return false;
    }
    return true;
}

} // namespace SplineQ
