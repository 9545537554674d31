/*
 * Tests for ParticleQ::ParticleSystem, driven through the fixture's manager, which clones,
 * launches, updates, draws and destroys systems. A StepRecorder attached to a system records the
 * dt of each step its programs receive, and the fixture's target records each draw call, so timing
 * and drawing can be checked without real rendering. The fixture also counts live loaded textures
 * in app.live and captures log lines. Prototypes made with MakePrototype act as templates: clones
 * copy their settings and share their texture, and several tests pin down who owns and deletes
 * that texture as systems are retextured or destroyed.
 */
#include "tests/effects/particle_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>

using ParticleQ::Particle;
using ParticleQ::ParticleSystem;
using ParticleTest::StepRecorder;

namespace
{

class ParticleSystemTest : public ParticleTest::ParticleFixture
{
};

// A fixed step runs at most once per manager update and drops the surplus whole steps.
TEST_F(ParticleSystemTest, FixedStepRunsOncePerUpdateAndDropsTheSurplus)
{
    // One table row: the dt of each update, the step dts the recorder must see, and what must stay
    // in the step accumulator afterwards.
    struct Case
    {
        const char* what;
        std::vector<float> updates;
        std::vector<float> steps;
        float kept;
    };
    // With a 0.25 step, "eighths" reaches 0.25 on the 2nd and 4th update and keeps 0.125 after the
    // 5th. "one slow frame" steps once on 0.875, then drops the two surplus whole steps and keeps
    // 0.125.
    const Case cases[] = {
        {"eighths", {0.125f, 0.125f, 0.125f, 0.125f, 0.125f}, {0.25f, 0.25f}, 0.125f},
        {"one slow frame", {0.875f}, {0.25f}, 0.125f},
        {"exactly one step", {0.25f}, {0.25f}, 0.0f},
        {"below one step", {0.125f}, {}, 0.125f},
    };
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    for (const Case& c : cases)
    {
        // A fresh clone per case, so no accumulator carries over between rows; it is destroyed at
        // the end of the loop.
        ParticleSystem* system = manager->CloneSystem(prototype);
        // A nonzero updateSpeed_ turns on the fixed step: programs then always receive 0.25, never
        // the update's dt.
        system->updateSpeed_ = 0.25f;
        StepRecorder* recorder = AddRecorder(system);
        for (const float dt : c.updates)
            system->Update(manager->GetClock(), dt);
        EXPECT_EQ(recorder->steps, c.steps) << c.what;
        EXPECT_FLOAT_EQ(system->GetStepAccumulator(), c.kept) << c.what;
        manager->DestroySystem(system);
    }

    // Without a fixed step every update steps with its own dt.
    ParticleSystem* free = manager->CloneSystem(prototype);
    StepRecorder* recorder = AddRecorder(free);
    // The prototype is also in the manager but never steps, so only the recorder on the clone sees
    // these updates.
    manager->Update(0.125f);
    manager->Update(0.5f);
    EXPECT_EQ(recorder->steps, (std::vector<float>{0.125f, 0.5f}));
}

TEST_F(ParticleSystemTest, EighthSecondUpdatesStepEverySecondUpdate)
{
    // Same 0.25 step driven through the manager: the accumulator hits 0.25 after every second
    // 0.125 update.
    ParticleSystem* system = manager->CloneSystem(MakePrototype("p", "p.png"));
    system->updateSpeed_ = 0.25f;
    StepRecorder* recorder = AddRecorder(system);
    std::vector<std::size_t> counts;
    for (int i = 0; i < 6; ++i)
    {
        manager->Update(0.125f);
        counts.push_back(recorder->steps.size());
    }
    // The step count after each of the six updates, rising on updates 2, 4 and 6.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3}));
}

TEST_F(ParticleSystemTest, PrototypesNeverRunNorDraw)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    StepRecorder* recorder = AddRecorder(prototype);
    // None of these calls has any effect on a prototype: it has no steps, no draws, and it stays
    // registered with the manager.
    prototype->Start();
    prototype->EmitParticle();
    manager->Update(0.5f);
    prototype->Update(0.0f, 0.5f);
    manager->DrawLayer(0);
    prototype->Draw();
    EXPECT_TRUE(recorder->steps.empty());
    EXPECT_TRUE(target.draws.empty());
    EXPECT_TRUE(manager->HasSystem(prototype));
}

TEST_F(ParticleSystemTest, ProgramsRunWhateverTheRunStateSays)
{
    ParticleSystem* system = manager->CloneSystem(MakePrototype("p", "p.png"));
    StepRecorder* recorder = AddRecorder(system);
    // With no shift, a system that is not running takes the new position as its previous position
    // too.
    system->MoveTo(3.0f, 4.0f, 0.0f, false);
    // Programs still step even though Start was never called; the running state does not gate the
    // update.
    manager->Update(0.1f); // never started
    EXPECT_EQ(recorder->steps.size(), 1u);
    // After the update the previous position matches the current one, (3, 4).
    EXPECT_FLOAT_EQ(system->GetPreviousPosition().x, 3.0f);
}

TEST_F(ParticleSystemTest, MoveToShiftsParticlesOnlyWhenAsked)
{
    // The x values are for a move from (10, 20) to (15, 27), so a shift adds 5 to x and 7 to y.
    struct Case
    {
        const char* what;
        bool shift;
        bool running;
        float particleX; // after the move from (10, 20) to (15, 27)
        float previousX;
        // A shifted move sets the accumulator to 1000 so that the next update steps at once; other
        // moves leave it at 0.
        float kept; // step accumulator
    };
    // Shifted: the particle's position, origin and both motion values move by (5, 7), and the
    // previous position follows to 15. Not shifted and running: the particle and the previous
    // position stay at 10. Not shifted and idle: the particle stays, but the previous position
    // jumps to 15.
    const Case cases[] = {
        {"shifted", true, true, 15.0f, 15.0f, 1000.0f},
        {"not shifted, running", false, true, 10.0f, 10.0f, 0.0f},
        {"not shifted, idle", false, false, 10.0f, 15.0f, 0.0f},
    };
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    for (const Case& c : cases)
    {
        ParticleSystem* system = manager->CloneSystem(prototype);
        system->MoveTo(10.0f, 20.0f, 1.0f, false);
        if (c.running)
            system->Start();
        ASSERT_TRUE(system->EmitParticle());
        Particle* particle = system->GetParticle(0);
        // The extra 2 on x checks that position moves by the same offset as origin rather than
        // being reset to it.
        particle->position.x += 2.0f; // drifted away from its origin
        particle->motion[0] = 100.0f;
        particle->motion[1] = 200.0f;
        system->MoveTo(15.0f, 27.0f, 1.0f, c.shift);
        EXPECT_FLOAT_EQ(particle->position.x, c.particleX + 2.0f) << c.what;
        EXPECT_FLOAT_EQ(particle->origin.x, c.particleX) << c.what;
        EXPECT_FLOAT_EQ(particle->origin.y, c.shift ? 27.0f : 20.0f) << c.what;
        EXPECT_FLOAT_EQ(particle->motion[0], c.shift ? 105.0f : 100.0f) << c.what;
        EXPECT_FLOAT_EQ(particle->motion[1], c.shift ? 207.0f : 200.0f) << c.what;
        EXPECT_FLOAT_EQ(system->GetPreviousPosition().x, c.previousX) << c.what;
        EXPECT_FLOAT_EQ(system->GetPosition().y, 27.0f) << c.what;
        EXPECT_FLOAT_EQ(system->GetStepAccumulator(), c.kept) << c.what;
        manager->DestroySystem(system);
    }
}

// A shifted move makes a fixed-step system step in its very next update.
TEST_F(ParticleSystemTest, ShiftedMoveStepsAtOnce)
{
    // LaunchSystem starts the clone, unlike the plain CloneSystem calls above.
    ParticleSystem* system = manager->LaunchSystem(MakePrototype("p", "p.png"), 0.0f, 0.0f, 0.0f);
    system->updateSpeed_ = 0.25f;
    StepRecorder* recorder = AddRecorder(system);
    system->MoveTo(5.0f, 5.0f, 0.0f, true);
    manager->Update(0.01f);
    // The 1000 left by the shifted move yields exactly one step, not many, because the surplus
    // whole steps are dropped.
    EXPECT_EQ(recorder->steps, (std::vector<float>{0.25f}));
    // What remains after dropping whole steps is below one step and never negative.
    EXPECT_LT(system->GetStepAccumulator(), 0.25f);
    EXPECT_GE(system->GetStepAccumulator(), 0.0f);
}

TEST_F(ParticleSystemTest, StopWithClearEmptiesAtOnceAndTheManagerDeletesIt)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    // Each launched system carries one particle, so the stop variants can be told apart by
    // particle count.
    ParticleSystem* cleared = LaunchWithParticle(prototype, 0.0f, 0.0f);
    ParticleSystem* kept = LaunchWithParticle(prototype, 0.0f, 0.0f);
    cleared->Stop(true);
    kept->Stop(false);
    // Stop(true) empties the system at once; Stop(false) lets the existing particles live on.
    EXPECT_EQ(cleared->GetParticleCount(), 0);
    EXPECT_EQ(kept->GetParticleCount(), 1);
    EXPECT_FALSE(cleared->IsRunning());
    EXPECT_TRUE(cleared->IsStopped());
    // The manager deletes a system in its update once it is stopped and empty; the kept system
    // still holds a particle and stays.
    manager->Update(0.01f);
    EXPECT_FALSE(manager->HasSystem(cleared));
    EXPECT_TRUE(manager->HasSystem(kept));
    // A restart keeps the stop request: the system still goes once it is idle and empty.
    kept->Start();
    EXPECT_TRUE(kept->IsStopped());
}

TEST_F(ParticleSystemTest, EmittedParticlesStartFromTheSystem)
{
    ParticleSystem* system = manager->LaunchSystem(MakePrototype("p", "p.png"), 4.0f, 5.0f, 6.0f);
    // The update advances the manager clock to 1.5, which becomes the birth time of particles
    // emitted afterwards.
    manager->Update(1.5f);
    // GetParticle(0) returns the pool entry before anything is emitted, so stale values can be
    // planted in it.
    system->SetMaxParticles(2);
    Particle* entry = system->GetParticle(0);
    entry->matrix.Translate(9.0f, 9.0f, 9.0f); // what an earlier particle left in the entry
    entry->color[3] = 3;
    entry->angle = 45.0f;
    ASSERT_TRUE(system->EmitParticle());
    ASSERT_TRUE(system->EmitParticle());
    // The third emit fails at the cap of 2, leaving the count at 2.
    EXPECT_FALSE(system->EmitParticle());
    EXPECT_EQ(system->GetParticleCount(), 2);
    // Emitting resets the planted values: position and origin come from the system's (4, 5, 6),
    // angle is 0, scale is 1, alpha is 255, and the matrix is back to identity with no
    // translation.
    EXPECT_FLOAT_EQ(entry->position.z, 6.0f);
    EXPECT_FLOAT_EQ(entry->origin.x, 4.0f);
    EXPECT_FLOAT_EQ(entry->angle, 0.0f);
    EXPECT_FLOAT_EQ(entry->scaleX, 1.0f);
    EXPECT_EQ(entry->color[3], 255);
    EXPECT_FLOAT_EQ(entry->birthTime, 1.5f);
    EXPECT_FLOAT_EQ(entry->matrix.m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(entry->matrix.m[2][2], 1.0f);
    // Indices outside 0 to count-1 return null, for negatives too.
    EXPECT_EQ(system->GetParticle(2), nullptr);
    EXPECT_EQ(system->GetParticle(-1), nullptr);
}

TEST_F(ParticleSystemTest, BlendOneIsAdditiveAndEveryOtherValueNormal)
{
    struct Case
    {
        int blend;
        int drawMode;
    };
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    // Only 1 selects draw mode 1 (additive); 0, 2 and -1 all draw in mode 0.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{-1, 0}})
    {
        target.draws.clear();
        // Set on the prototype so that each clone launched after it picks up the value.
        prototype->blendFunc_ = c.blend;
        ParticleSystem* system = LaunchWithParticle(prototype, 0.0f, 0.0f);
        manager->DrawLayer(0);
        ASSERT_EQ(target.draws.size(), 1u) << c.blend;
        EXPECT_EQ(target.draws[0].drawMode, c.drawMode) << c.blend;
        manager->DestroySystem(system);
    }
}

// Plain drawing turns the texture by the particle's angle, scales it and centres it on its position,
// tinted by its colour.
TEST_F(ParticleSystemTest, PlainDrawUsesPositionAngleScaleAndColour)
{
    ParticleSystem* system = LaunchWithParticle(MakePrototype("p", "p.png"), 0.0f, 0.0f);
    Particle* particle = system->GetParticle(0);
    // The origin differs from the position to show that plain drawing centres on the position
    // alone.
    particle->position = Vector3f{100.0f, 50.0f, 7.0f};
    particle->origin = Vector3f{1.0f, 1.0f, 0.0f};
    particle->angle = 90.0f;
    particle->scaleX = 2.0f;
    particle->scaleY = 3.0f;
    particle->color[0] = 10;
    particle->color[1] = 20;
    particle->color[2] = 30;
    particle->color[3] = 40;
    manager->DrawLayer(0);
    ASSERT_EQ(target.draws.size(), 1u);
    const ParticleTest::Draw& draw = target.draws[0];
    EXPECT_EQ(draw.texture, "p.png@8");
    // Packed as alpha, red, green, blue: 40, 10, 20, 30 give 0x28, 0x0A, 0x14, 0x1E.
    EXPECT_EQ(draw.color.ToInt(), 0x280A141Eu);
    EXPECT_EQ(draw.kind, "matrix");
    EXPECT_FLOAT_EQ(draw.x, 100.0f);
    EXPECT_FLOAT_EQ(draw.y, 50.0f);
    // A quarter turn moves each axis onto the other, scaled by 2 and 3.
    EXPECT_NEAR(draw.matrix.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(draw.matrix.m[1][1], 0.0f, 1e-5f);
    // The signs depend on the rotation direction, so only the magnitudes are checked: scaleX 2 and
    // scaleY 3.
    EXPECT_FLOAT_EQ(std::fabs(draw.matrix.m[0][1]), 2.0f);
    EXPECT_FLOAT_EQ(std::fabs(draw.matrix.m[1][0]), 3.0f);
}

// Matrix mode draws at the origin through rows and columns 0, 1 and 3 of the particle's 4 x 4 matrix.
TEST_F(ParticleSystemTest, MatrixDrawUsesRowsAndColumnsZeroOneAndThree)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    prototype->matrixTransform_ = true;
    ParticleSystem* system = LaunchWithParticle(prototype, 0.0f, 0.0f);
    Particle* particle = system->GetParticle(0);
    particle->origin = Vector3f{30.0f, 40.0f, 5.0f};
    // In matrix mode the position is ignored; the draw goes to the origin plus the graphics
    // translation.
    particle->position = Vector3f{-100.0f, -100.0f, 0.0f};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            particle->matrix.m[row][column] = static_cast<float>(10 * row + column + 1);
    graphics.Translate(2, 3);
    manager->DrawLayer(0);
    ASSERT_EQ(target.draws.size(), 1u);
    const ParticleTest::Draw& draw = target.draws[0];
    EXPECT_EQ(draw.kind, "matrix");
    // Origin (30, 40) plus the graphics translation (2, 3).
    EXPECT_FLOAT_EQ(draw.x, 32.0f);
    EXPECT_FLOAT_EQ(draw.y, 43.0f);
    // Rows 0, 1 and 3, each taking columns 0, 1 and 3, e.g. row 3 gives 31, 32, 34; row 2 and
    // column 2 are skipped.
    const float expected[3][3] = {{1, 2, 4}, {11, 12, 14}, {31, 32, 34}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_FLOAT_EQ(draw.matrix.m[row][column], expected[row][column]) << row << "," << column;
}

TEST_F(ParticleSystemTest, CopyFromTakesOnlyFromPrototypes)
{
    ParticleSystem* source = manager->CreateSystem(0);
    source->SetTexture("s.png");
    source->SetMaxParticles(7);
    source->blendFunc_ = 1;
    source->updateSpeed_ = 0.5f;
    source->matrixTransform_ = true;
    ASSERT_TRUE(source->AddProgram("Program"));
    // An unknown program name fails and is logged; an empty program pointer also fails; only
    // "Program" is added.
    EXPECT_FALSE(source->AddProgram("NoSuchProgram"));
    EXPECT_TRUE(Logged("ParticleQ: Factory can't create requested object with ID NoSuchProgram"));
    EXPECT_FALSE(source->AddProgram(std::unique_ptr<ParticleQ::Program>()));

    ParticleSystem* copy = manager->CreateSystem(3);
    // The source is not yet a prototype, so the copy keeps its defaults: no texture, 128
    // particles, no programs.
    copy->CopyFrom(*source); // not a prototype: nothing
    EXPECT_EQ(copy->GetTexture(), nullptr);
    EXPECT_EQ(copy->GetMaxParticles(), 128);
    EXPECT_EQ(copy->GetProgramCount(), 0);

    source->SetPrototype(true);
    source->MoveTo(5.0f, 5.0f, 0.0f, false);
    // Now the copy shares the source's texture without owning it and gets its own program, whose
    // owner is the copy. It keeps its own layer 3, does not take the source's position, and does
    // not become a prototype.
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->GetTexture(), source->GetTexture());
    EXPECT_FALSE(copy->OwnsTexture());
    EXPECT_EQ(copy->GetMaxParticles(), 7);
    EXPECT_EQ(copy->blendFunc_, 1);
    EXPECT_FLOAT_EQ(copy->updateSpeed_, 0.5f);
    EXPECT_TRUE(copy->matrixTransform_);
    ASSERT_EQ(copy->GetProgramCount(), 1);
    EXPECT_EQ(copy->GetProgram(0)->GetClassName(), "Program");
    EXPECT_EQ(copy->GetProgram(0)->GetOwner(), copy);
    EXPECT_EQ(copy->GetProgram(1), nullptr);
    EXPECT_EQ(copy->GetLayer(), 3);
    EXPECT_FLOAT_EQ(copy->GetPosition().x, 0.0f);
    EXPECT_FALSE(copy->IsPrototype());
}

TEST_F(ParticleSystemTest, FailedTextureLoadLeavesNoTextureAndDrawsNothing)
{
    // A failed load is logged, leaves the texture null, and still records the file name.
    ParticleSystem* prototype = MakePrototype("p", "missing.png");
    EXPECT_TRUE(Logged("ParticleQ: Can't load texture named: missing.png"));
    EXPECT_EQ(prototype->GetTexture(), nullptr);
    EXPECT_EQ(prototype->GetTextureFileName(), "missing.png");
    ParticleSystem* system = LaunchWithParticle(prototype, 0.0f, 0.0f);
    StepRecorder* recorder = AddRecorder(system);
    manager->Update(0.1f);
    manager->DrawLayer(0);
    // Programs still step without a texture, but nothing is drawn.
    EXPECT_EQ(recorder->steps.size(), 1u);
    EXPECT_TRUE(target.draws.empty());
    // A null name is ignored and the file name reads back empty.
    system->SetTexture(nullptr); // nothing
    EXPECT_EQ(system->GetTextureFileName(), "");
}

// A clone shares its prototype's texture and never deletes it, also when it is retextured without the
// SetTextureImage(null) step. Under the sanitizer build a deleted texture drawn here would be reported.
TEST_F(ParticleSystemTest, RetexturedCloneLeavesThePrototypesTextureDrawable)
{
    ParticleSystem* prototype = MakePrototype("content/particle/spark.ps", "spark.png");
    ParticleSystem* clone = LaunchWithParticle(prototype, 0.0f, 0.0f);
    // The clone loads its own texture, raising the live count to 2, and deletes only that texture
    // when it is destroyed.
    clone->SetTexture("other.png");
    EXPECT_EQ(app.live, 2);
    manager->DrawLayer(0);
    manager->DestroySystem(clone);
    EXPECT_EQ(app.live, 1);

    LaunchWithParticle(prototype, 0.0f, 0.0f);
    manager->DrawLayer(0);
    // Draws accumulate across both DrawLayer calls: the clone's other.png first, then the new
    // clone's spark.png.
    EXPECT_EQ(DrawnTextures(), (std::vector<std::string>{"other.png@8", "spark.png@8"}));
    EXPECT_EQ(prototype->GetTexture()->mName, "spark.png");
}

// The game's way to make a new prototype from an old one: clone, SetPrototype, SetTextureImage(null),
// SetTexture. Each prototype then owns and deletes its own texture.
TEST_F(ParticleSystemTest, ClonedPrototypeWithItsOwnTexture)
{
    ParticleSystem* prototype = MakePrototype("content/particle/spark.ps", "spark.png");
    ParticleSystem* variant = manager->CloneSystem(prototype);
    variant->SetPrototype(true);
    // Dropping the shared pointer first means the following SetTexture loads a texture the variant
    // owns, instead of replacing the prototype's.
    variant->SetTextureImage(nullptr);
    variant->SetTexture("blue.png");
    EXPECT_TRUE(variant->OwnsTexture());
    EXPECT_EQ(app.live, 2);
    LaunchWithParticle(variant, 0.0f, 0.0f);
    LaunchWithParticle(prototype, 0.0f, 0.0f);
    manager->DrawLayer(0);
    EXPECT_EQ(DrawnTextures(), (std::vector<std::string>{"blue.png@8", "spark.png@8"}));

    // Deleting a prototype while its clone still runs takes the texture from the clone: it draws nothing
    // rather than a deleted picture.
    manager->DestroySystem(variant);
    // Destroying the variant deletes blue.png; the clone launched from it keeps running but draws
    // nothing.
    EXPECT_EQ(app.live, 1);
    target.draws.clear();
    LaunchWithParticle(prototype, 0.0f, 0.0f);
    manager->DrawLayer(0);
    // The two spark.png draws come from the clones of the original prototype, launched before and
    // after the destruction.
    EXPECT_EQ(DrawnTextures(), (std::vector<std::string>{"spark.png@8", "spark.png@8"}));
}

// Retexturing a prototype that owns its texture leaves its running clones without one.
TEST_F(ParticleSystemTest, RetexturedPrototypeTakesTheOldTextureFromItsClones)
{
    ParticleSystem* prototype = MakePrototype("content/particle/spark.ps", "spark.png");
    ParticleSystem* clone = LaunchWithParticle(prototype, 0.0f, 0.0f);
    // The prototype deletes spark.png and loads new.png, so the live count stays 1 and the running
    // clone's texture becomes null.
    prototype->SetTexture("new.png");
    EXPECT_EQ(app.live, 1);
    EXPECT_EQ(clone->GetTexture(), nullptr);
    LaunchWithParticle(prototype, 0.0f, 0.0f);
    manager->DrawLayer(0);
    EXPECT_EQ(DrawnTextures(), (std::vector<std::string>{"new.png@8"}));
}

// An image handed in stays the caller's; a texture the system loaded goes when it is replaced.
TEST_F(ParticleSystemTest, TextureImagesHandedInAreNeverDeleted)
{
    int outside = 0;
    // The outside counter reads 1 while the image exists, so it staying at 1 shows the image was
    // never deleted.
    ParticleTest::CountedImage image("mine", &outside);
    ParticleSystem* system = manager->CreateSystem(0);
    system->SetTexture("loaded.png");
    // Handing in an image deletes the texture the system had loaded (live count 0), and the system
    // does not own the image.
    system->SetTextureImage(&image);
    EXPECT_EQ(app.live, 0);
    EXPECT_FALSE(system->OwnsTexture());
    // Replacing the handed-in image loads again.png without touching the image; only the loaded
    // texture counts as live.
    system->SetTexture("again.png");
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(app.live, 1);
    system->SetTextureImage(&image);
    manager->DestroySystem(system);
    EXPECT_EQ(outside, 1);
}

TEST_F(ParticleSystemTest, BoundHandlesFollowTheSystem)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    ParticleSystem* first = nullptr;
    ParticleSystem* second = nullptr;
    ParticleSystem* system = manager->CloneSystem(prototype);
    system->BindHandle(&first);
    EXPECT_EQ(first, system);
    // Binding a second handle clears the first, so only one handle points at the system at a time.
    system->BindHandle(&second);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, system);
    // Destroying the system nulls its bound handle; destroying null has no effect.
    manager->DestroySystem(system);
    EXPECT_EQ(second, nullptr);
    manager->DestroySystem(nullptr);
}

} // namespace
