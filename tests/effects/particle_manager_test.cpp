/*
 * Checks the particle manager's bookkeeping as the fixture sets it up: the capacity and layer
 * table it starts with, and creations that fail without logging an error. It also covers the order
 * of systems inside a layer, when Update deletes finished clones, and lookup of prototypes and
 * collections by name. Drawing, layer moves and the teardown done by resizing, Clear and driver
 * destruction follow. The fixture provides the manager, a log it can query, a draw target that
 * keeps its draws and the driver graphics. MakePrototype builds prototypes, and LaunchWithParticle
 * launches running clones that hold a particle.
 */
#include "effects/particle_collection.hpp"
#include "tests/effects/particle_fixture.hpp"

#include <gtest/gtest.h>

using ParticleQ::ParticleSystem;
using ParticleTest::StepRecorder;

namespace
{

class ParticleManagerTest : public ParticleTest::ParticleFixture
{
};

TEST_F(ParticleManagerTest, DriverStartsWith512SystemsAnd8Layers)
{
    // The count of 0 shows the driver makes no system of its own.
    EXPECT_EQ(manager->GetMaxSystems(), 512);
    EXPECT_EQ(manager->GetLayerCount(), 8);
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_TRUE(Logged("ParticleQ: Using EngineQ driver..."));
    // A manager constructed on its own, outside the driver, starts with 256 systems and 32 layers
    // instead.
    ParticleQ::ParticleManager fresh;
    EXPECT_EQ(fresh.GetMaxSystems(), 256);
    EXPECT_EQ(fresh.GetLayerCount(), 32);
}

TEST_F(ParticleManagerTest, LaunchesFailSilentlyWhenFullOrBlocked)
{
    ParticleSystem* prototype = MakePrototype("content/particle/spark.ps", "spark.png");
    // While launches are blocked, LaunchSystem returns null, yet CloneSystem still makes a system
    // whose Start leaves it not running.
    manager->SetLaunchBlocked(true);
    EXPECT_EQ(manager->LaunchSystem(prototype, 1.0f, 2.0f, 0.0f), nullptr);
    // The count of 1 is the prototype alone: the blocked launch added nothing.
    EXPECT_EQ(manager->GetSystemCount(), 1);
    ParticleSystem* idle = manager->CloneSystem(prototype);
    ASSERT_NE(idle, nullptr);
    idle->Start();
    EXPECT_FALSE(idle->IsRunning());
    manager->SetLaunchBlocked(false);
    manager->DestroySystem(idle);

    // The prototype counts toward the 512, so 511 launches fill the table.
    while (manager->GetSystemCount() < 512)
        ASSERT_NE(manager->LaunchSystem(prototype, 0.0f, 0.0f, 0.0f), nullptr);
    // At capacity every way of making a system returns null, as do null prototypes, and none of
    // these failures logs an error.
    EXPECT_EQ(manager->LaunchSystem(prototype, 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(manager->CloneSystem(prototype), nullptr);
    EXPECT_EQ(manager->CreateSystem(0), nullptr);
    EXPECT_EQ(manager->GetSystemCount(), 512);
    EXPECT_EQ(manager->LaunchSystem(nullptr, 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(manager->CloneSystem(nullptr), nullptr);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(ParticleManagerTest, BadLayersMakeNoSystem)
{
    // With 8 layers the valid range is 0..7; 8 and 1000 lie past the end and -1 below it.
    for (const int layer : {-1, 8, 1000})
        EXPECT_EQ(manager->CreateSystem(layer), nullptr) << layer;
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_FALSE(Logged("ERROR"));
}

// Removal moves the layer's last system into the gap, so it now draws earlier.
TEST_F(ParticleManagerTest, RemovalMovesTheLayersLastSystemIntoTheGap)
{
    // The third argument puts each prototype and its clone in layer 2, which then holds, for a, b,
    // c and d in turn, the prototype followed by its clone.
    std::vector<ParticleSystem*> clones;
    for (const char* name : {"a", "b", "c", "d"})
        clones.push_back(LaunchWithParticle(MakePrototype(name, name, 2), 0.0f, 0.0f));
    // Removing b's clone at index 3 moves the layer's last entry, d's clone, into that slot, so
    // the three clones draw in the order a, d, c.
    manager->DestroySystem(clones[1]);
    EXPECT_FALSE(manager->HasSystem(clones[1]));
    ASSERT_EQ(manager->GetLayerSize(2), 7); // four prototypes and three clones
    manager->DrawLayer(2);
    EXPECT_EQ(DrawnTextures(), (std::vector<std::string>{"a@8", "d@8", "c@8"}));
}

TEST_F(ParticleManagerTest, OnlyStoppedIdleEmptyClonesGoInTheUpdateThatFindsThem)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    ParticleSystem* neverStopped = manager->CloneSystem(prototype); // idle and empty, never stopped
    ParticleSystem* first = LaunchWithParticle(prototype, 0.0f, 0.0f);
    ParticleSystem* second = LaunchWithParticle(prototype, 0.0f, 0.0f);
    ParticleSystem* withParticles = LaunchWithParticle(prototype, 0.0f, 0.0f);
    ParticleSystem* last = manager->LaunchSystem(prototype, 0.0f, 0.0f, 0.0f);
    StepRecorder* lastSteps = AddRecorder(last);
    ParticleSystem* watched = first;
    // BindHandle registers watched so that deleting first writes null into it, which is how the
    // check after the update sees first go.
    first->BindHandle(&watched);
    // Stop(true) leaves first and second empty, so they qualify in the next update, while
    // withParticles, stopped with false, keeps its particle.
    first->Stop(true);
    second->Stop(true);
    withParticles->Stop(false);

    manager->Update(0.01f);
    // first and second went in this pass, though each gap was filled by a system not yet updated.
    EXPECT_EQ(watched, nullptr);
    EXPECT_FALSE(manager->HasSystem(second));
    EXPECT_TRUE(manager->HasSystem(neverStopped));
    EXPECT_TRUE(manager->HasSystem(withParticles));
    EXPECT_TRUE(manager->HasSystem(prototype));
    // The recorder shows last was stepped exactly once in that pass.
    EXPECT_EQ(lastSteps->steps.size(), 1u);
    // Left are the prototype, neverStopped, withParticles and last.
    EXPECT_EQ(manager->GetSystemCount(), 4);

    // Emptying withParticles by hand makes it a stopped, idle, empty clone, so the next update
    // removes it.
    withParticles->SetParticleCount(0);
    manager->Update(0.01f);
    EXPECT_FALSE(manager->HasSystem(withParticles));
    // neverStopped stays through five more seconds because it was never stopped, though it is idle
    // and empty.
    for (int i = 0; i < 5; ++i)
        manager->Update(1.0f);
    EXPECT_TRUE(manager->HasSystem(neverStopped));
    EXPECT_TRUE(manager->HasSystem(last));
    // The clock sums every step: 0.01 + 0.01 + 5 × 1.0 = 5.02.
    EXPECT_FLOAT_EQ(manager->GetClock(), 5.02f);
}

TEST_F(ParticleManagerTest, FindSystemReturnsPrototypesOnly)
{
    ParticleSystem* prototype = MakePrototype("content/particle/spark.ps", "spark.png");
    ParticleSystem* clone = manager->LaunchSystem(prototype, 0.0f, 0.0f, 0.0f);
    clone->SetFileName("content/particle/spark.ps"); // even a clone carrying the name never matches
    ParticleSystem* other = MakePrototype("content/particle/glow.ps", "glow.png");
    // A destroyed prototype is no longer found by name.
    manager->DestroySystem(other);
    manager->CreateSystem(0)->SetFileName("content/particle/smoke.ps"); // not a prototype

    struct Case
    {
        const char* name;
        ParticleSystem* found;
    };
    // Lookup is an exact, case-sensitive match against prototypes only: other case, a missing
    // extension, a destroyed prototype, a non-prototype and null all give null.
    for (const Case c : {Case{"content/particle/spark.ps", prototype}, Case{"content/particle/SPARK.ps", nullptr},
                         Case{"content/particle/spark", nullptr}, Case{"content/particle/glow.ps", nullptr},
                         Case{"content/particle/smoke.ps", nullptr}, Case{nullptr, nullptr}})
        EXPECT_EQ(manager->FindSystem(c.name), c.found) << (c.name != nullptr ? c.name : "null");
}

TEST_F(ParticleManagerTest, LayersOutsideTheTableDrawNothing)
{
    // The third argument puts the prototype and its clone in layer 7, so layer 0 is valid yet
    // empty and draws nothing.
    ParticleSystem* prototype = MakePrototype("p", "p.png", 7);
    LaunchWithParticle(prototype, 10.0f, 20.0f);
    for (const int layer : {8, -1, 0})
    {
        manager->DrawLayer(layer);
        EXPECT_TRUE(target.draws.empty()) << layer;
    }
    // Clearing the flag first shows that drawing layer 7 turns image tinting back on.
    graphics.SetTintImages(false);
    manager->DrawLayer(7);
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_TRUE(graphics.GetTintImages());
    // Without driver graphics DrawLayer draws nothing, so the draw count stays at 1.
    ParticleQ::SetParticleDriverGraphics(nullptr);
    manager->DrawLayer(7);
    EXPECT_EQ(target.draws.size(), 1u);
}

TEST_F(ParticleManagerTest, SetLayerRefusesLayersOutsideTheTable)
{
    // Both start in layer 1, with a at index 0.
    ParticleSystem* a = manager->CreateSystem(1);
    ParticleSystem* b = manager->CreateSystem(1);
    for (const int layer : {8, -1})
    {
        a->SetLayer(layer);
        EXPECT_EQ(a->GetLayer(), 1) << layer;
        EXPECT_EQ(manager->GetLayerSystem(1, 0), a) << layer;
    }
    EXPECT_TRUE(Logged("ParticleQ: Layer 8 is outside 0..7; the system stays in layer 1"));
    EXPECT_TRUE(Logged("ParticleQ: Layer -1 is outside 0..7; the system stays in layer 1"));
    a->SetLayer(3);
    EXPECT_EQ(a->GetLayer(), 3);
    // Leaving layer 1 moves b from index 1 into a's old slot.
    EXPECT_EQ(manager->GetLayerSize(1), 1);
    EXPECT_EQ(manager->GetLayerSystem(1, 0), b);
    EXPECT_EQ(manager->GetLayerSystem(3, 0), a);
    b->SetLayer(3); // moves to the end of the draw order
    EXPECT_EQ(manager->GetLayerSystem(3, 1), b);
    // Layer moves only change layers; the system count stays at 2.
    EXPECT_EQ(manager->GetSystemCount(), 2);
}

TEST_F(ParticleManagerTest, ResizingDeletesEverySystem)
{
    ParticleSystem* prototype = MakePrototype("p", "p.png");
    ParticleSystem* handle = nullptr;
    manager->LaunchSystem(prototype, 0.0f, 0.0f, 0.0f)->BindHandle(&handle);
    // Changing the layer count deletes every system, the prototype included, nulls bound handles
    // and brings the fixture's live counter to 0; afterwards only layers 0..3 are valid.
    manager->SetLayerCount(4);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_EQ(app.live, 0);
    EXPECT_EQ(manager->CreateSystem(4), nullptr);
    ASSERT_NE(manager->CreateSystem(3), nullptr);
    // SetMaxSystems likewise deletes the system just made and caps the table at 2, so the third
    // creation fails.
    manager->SetMaxSystems(2);
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_NE(manager->CreateSystem(0), nullptr);
    EXPECT_NE(manager->CreateSystem(0), nullptr);
    EXPECT_EQ(manager->CreateSystem(0), nullptr);
}

TEST_F(ParticleManagerTest, CollectionsLeftAtDestructionAreLoggedAndDeleted)
{
    ParticleQ::ParticleCollection* kept = manager->CreateCollection();
    kept->SetName("content/particle/burst.col");
    ParticleQ::ParticleCollection* other = manager->CreateCollection();
    other->SetName("content/particle/burst.col");
    // With two collections of the same name, the one created first is found; names match
    // case-sensitively and null finds nothing.
    EXPECT_EQ(manager->FindCollection("content/particle/burst.col"), kept);
    EXPECT_EQ(manager->FindCollection("content/particle/Burst.col"), nullptr);
    EXPECT_EQ(manager->FindCollection(nullptr), nullptr);
    // Deleting a collection directly takes it out of the manager, so the count drops to 1 and the
    // other one becomes the match.
    delete kept;
    EXPECT_EQ(manager->GetCollectionCount(), 1);
    EXPECT_EQ(manager->FindCollection("content/particle/burst.col"), other);

    // Destroying the driver with a collection still registered deletes the manager and logs the
    // warning once.
    ParticleQ::DestroyParticleDriver();
    EXPECT_EQ(ParticleQ::GetParticleManager(), nullptr);
    EXPECT_EQ(CountLogged("ParticleQ: Undeleted particle collections detected!"), 1);
}

TEST_F(ParticleManagerTest, ClearEndsCollectionsAndSystemsWithoutComplaint)
{
    manager->CreateCollection()->SetName("content/particle/burst.col");
    ASSERT_NE(manager->CreateSystem(0), nullptr);
    // Clear removes collections and systems alike, and with nothing left the later driver teardown
    // has no warning to log.
    manager->Clear();
    EXPECT_EQ(manager->GetCollectionCount(), 0);
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_EQ(manager->FindCollection("content/particle/burst.col"), nullptr);
    // Still usable afterwards.
    EXPECT_NE(manager->CreateSystem(0), nullptr);
    ParticleQ::DestroyParticleDriver();
    EXPECT_FALSE(Logged("Undeleted particle collections"));
}

TEST_F(ParticleManagerTest, NoCollectionsNoComplaint)
{
    // A collection deleted before teardown leaves nothing to report.
    delete manager->CreateCollection();
    ParticleQ::DestroyParticleDriver();
    EXPECT_FALSE(Logged("Undeleted particle collections"));
}

} // namespace
