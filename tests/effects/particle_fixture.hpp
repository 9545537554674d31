#pragma once
// The particle tests' world: the driver started, a drawing context on a destination that records every
// image draw, an application whose textures count themselves, a program that records its steps and, for the
// file tests, plain files in the test folder and a program class with two named parameters.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_program.hpp"
#include "effects/particle_program_registry.hpp"
#include "effects/particle_system.hpp"
#include "engine/file_system.hpp"
#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ParticleTest
{

// Program parameters by name, as text.
using Parameters = std::vector<std::pair<const char*, const char*>>;

// A texture that keeps the count of live textures up to date.
class CountedImage : public Kest::Image
{
public:
    CountedImage(const std::string& name, int* live) : mLive(live)
    {
        mWidth = 8;
        mHeight = 4;
        mName = name;
        ++*mLive;
    }
    ~CountedImage() override { --*mLive; }

private:
    int* mLive;
};

// Loads any name but "missing.png".
class TextureApp : public ParticleQ::ParticleDriverApp
{
public:
    std::unique_ptr<Kest::Image> LoadDisplayImage(const std::string& fileName) override
    {
        if (fileName == "missing.png")
            return nullptr;
        return std::make_unique<CountedImage>(fileName, &live);
    }

    int live = 0;
};

// One image draw as it reached the destination.
struct Draw
{
    std::string kind; // "matrix", "rotated", "float", "stretched"
    std::string texture;
    float x = 0.0f;
    float y = 0.0f;
    Kest::Color color;
    int drawMode = -1;
    Matrix3 matrix;
};

// Draws nothing; records each image draw. A texture it is handed must still be alive: reading its name
// and size after it was deleted is what the sanitizer build catches.
class RecordingImage : public Kest::Image
{
public:
    RecordingImage()
    {
        mWidth = 640;
        mHeight = 480;
    }

    void BlitImageFloat(Kest::Image* source, float x, float y, const Kest::Rect&, const Kest::Rect&,
                        const Kest::Color& color, int drawMode) override
    {
        Record("float", source, x, y, color, drawMode, Matrix3());
    }
    void BlitImageRotated(Kest::Image* source, float x, float y, const Kest::Rect&, const Kest::Rect&,
                          const Kest::Color& color, int drawMode, double, float, float) override
    {
        Record("rotated", source, x, y, color, drawMode, Matrix3());
    }
    void BlitImageStretched(Kest::Image* source, const Kest::Rect& destRect, const Kest::Rect&, const Kest::Rect&,
                            const Kest::Color& color, int drawMode, bool) override
    {
        Record("stretched", source, static_cast<float>(destRect.mX), static_cast<float>(destRect.mY), color, drawMode,
               Matrix3());
    }
    void BlitImageMatrix(Kest::Image* source, float x, float y, const Matrix3& matrix, const Kest::Rect&,
                         const Kest::Color& color, int drawMode, const Kest::Rect&, bool) override
    {
        Record("matrix", source, x, y, color, drawMode, matrix);
    }

    std::vector<Draw> draws;

private:
    void Record(const char* kind, Kest::Image* source, float x, float y, const Kest::Color& color, int drawMode,
                const Matrix3& matrix)
    {
        draws.push_back(
            Draw{kind, source->mName + "@" + std::to_string(source->GetWidth()), x, y, color, drawMode, matrix});
    }
};

// Counts its steps and keeps each step's dt.
class StepRecorder : public ParticleQ::Program
{
public:
    void Update(float, float dt) override { steps.push_back(dt); }

    std::vector<float> steps;
};

class ParticleFixture : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        ParticleQ::InitParticleDriver();
        manager = ParticleQ::GetParticleManager();
        ParticleQ::SetParticleDriverApp(&app);
        ParticleQ::SetParticleDriverGraphics(&graphics);
    }
    void TearDown() override
    {
        ParticleQ::DestroyParticleDriver();
        ParticleQ::SetParticleDriverApp(nullptr);
        ParticleQ::SetParticleDriverGraphics(nullptr);
        EXPECT_EQ(app.live, 0) << "textures left behind";
        LogFileTest::TearDown();
    }

    // A prototype as the file loader leaves one: textured, in its layer, named by its file.
    ParticleQ::ParticleSystem* MakePrototype(const char* fileName, const char* texture, int layer = 0)
    {
        ParticleQ::ParticleSystem* system = manager->CreateSystem(layer);
        system->SetTexture(texture);
        system->SetFileName(fileName);
        system->SetPrototype(true);
        return system;
    }

    // A running clone with one particle at (x, y).
    ParticleQ::ParticleSystem* LaunchWithParticle(ParticleQ::ParticleSystem* prototype, float x, float y)
    {
        ParticleQ::ParticleSystem* system = manager->LaunchSystem(prototype, x, y, 0.0f);
        if (system != nullptr)
            system->EmitParticle();
        return system;
    }

    StepRecorder* AddRecorder(ParticleQ::ParticleSystem* system)
    {
        auto recorder = std::make_unique<StepRecorder>();
        StepRecorder* kept = recorder.get();
        system->AddProgram(std::move(recorder));
        return kept;
    }

    std::vector<std::string> DrawnTextures() const
    {
        std::vector<std::string> names;
        for (const Draw& draw : target.draws)
            names.push_back(draw.texture);
        return names;
    }

    TextureApp app;
    RecordingImage target;
    Kest::Graphics graphics{&target};
    ParticleQ::ParticleManager* manager = nullptr;
};

// Class "TestParameters": parameters "delay_" and "count_", kept as the texts they were given.
class ParameterProgram : public ParticleQ::Program
{
public:
    ParameterProgram() : Program("TestParameters") {}

    int GetParameterCount() const override { return 2; }
    const char* GetParameterName(int index) override { return index == 0 ? "delay_" : index == 1 ? "count_" : nullptr; }
    const char* GetParameterText(int index) override
    {
        return index == 0 || index == 1 ? texts[index].c_str() : nullptr;
    }
    void SetParameterText(int index, const char* text) override
    {
        if (text != nullptr && (index == 0 || index == 1))
            texts[index] = text;
    }
    void CopyParametersTo(Program* other) const override
    {
        if (auto* copy = dynamic_cast<ParameterProgram*>(other))
            std::copy(std::begin(texts), std::end(texts), std::begin(copy->texts));
    }

    std::string texts[2] = {"unset", "unset"};
};

// Files are plain files in the test's own folder, read through the process-wide file system.
class ParticleFilesFixture : public ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        CreateFileSystem(1);
        ParticleQ::RegisterParticleProgramClass("TestParameters",
                                                []() -> std::unique_ptr<ParticleQ::Program>
                                                { return std::make_unique<ParameterProgram>(); });
    }
    void TearDown() override
    {
        ParticleQ::RegisterParticleProgramClass("TestParameters", nullptr);
        DestroyFileSystem();
        ParticleFixture::TearDown();
    }

    static void Write(const std::string& name, const std::string& text) { TestSupport::WriteFile(name, text); }
};

} // namespace ParticleTest
