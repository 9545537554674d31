#pragma once
// Fixture for the water and butterfly tests: the field fixture's recording host and real resource manager,
// generator 0 of the random library seeded, a hand-driven effect clock, and pictures registered with their
// cel grids and animation settings. Plus a destination image that records the triangle and image draws.

#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/image.hpp"
#include "framework/raster/visible_spans.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <cstdint>
#include <string>
#include <vector>

// A picture file and how the resource list describes it.
struct TestPicture
{
    std::string name;
    int width = 8;
    int height = 8;
    std::uint32_t color = 0xFFFFFFFFu;
    int cols = 1;
    int anim_type = 0;
    float anim_speed = 0.0f;
};

class DecorationTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        RandomQ::InitRandomDriver();
        ASSERT_TRUE(RandomQ::CreateRandomProgram("RandomProgramStd", 0));
        RandomQ::SetRandomSeed(0, 12345);
        EngineQ::SeedRand15(777);
    }
    void TearDown() override
    {
        RandomQ::DestroyRandomDriver();
        FieldTest::TearDown();
    }

    // Writes each picture (one colour) and registers all of them on demand under their file names.
    void AddPictures(const std::vector<TestPicture>& pictures)
    {
        std::string group = "<od resource_qty=\"" + std::to_string(pictures.size()) + "\">";
        for (std::size_t i = 0; i < pictures.size(); ++i)
        {
            const TestPicture& p = pictures[i];
            WritePng(p.name, p.width, p.height, p.color);
            group += "<r" + std::to_string(i) + " name=\"" + p.name + "\" type=\"1\" cols=\"" + std::to_string(p.cols) +
                     "\" anim_type=\"" + std::to_string(p.anim_type) + "\" anim_speed=\"" +
                     std::to_string(p.anim_speed) + "\"/>";
        }
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root>" + group + "</od></root>\n");
        mResources = std::make_unique<res_manager>(&mResourceHost, "resources.xml");
        mResources->register_on_demand("root/od");
        mHost.res = mResources.get();
    }
    // One reference of the named picture; the test gives it back or hands it on.
    res_handle Get(const std::string& name) { return mResources->get(name.c_str()); }

    effect_clock Clock()
    {
        return [this] { return mNow; };
    }

    float mNow = 1000.0f; // effect clock, hundredths of a second
};

// Draws nothing; keeps every textured-triangle batch and every plain float image draw.
class DrawRecorder : public Kest::Image
{
public:
    DrawRecorder()
    {
        mWidth = 1024;
        mHeight = 768;
    }
    void BlitTexturedTriangles(Kest::Image*, const Kest::TriangleVertex* vertices, int triangleCount, const Kest::Rect&,
                               const Kest::Color& color, int, float, float, bool,
                               const Kest::VisibleSpans* shown) override
    {
        triangles.insert(triangles.end(), vertices, vertices + 3 * triangleCount);
        colors.push_back(color);
        visible = shown != nullptr ? *shown : Kest::VisibleSpans{};
        has_visible = shown != nullptr;
    }
    void BlitImageFloat(Kest::Image*, float x, float y, const Kest::Rect&, const Kest::Rect& clip, const Kest::Color&,
                        int) override
    {
        floats.emplace_back(x, y);
        float_clips.push_back(clip);
    }

    std::vector<Kest::TriangleVertex> triangles; // three a triangle
    std::vector<Kest::Color> colors;             // one a batch
    std::vector<std::pair<float, float>> floats;
    std::vector<Kest::Rect> float_clips;
    // The last batch's visible spans (their rows point into the drawer's own list).
    Kest::VisibleSpans visible;
    bool has_visible = false;
};
