// Collections: launching one clone per prototype, letting clones go, and prototypes lent between
// collections.

#include "effects/particle_collection.hpp"
#include "tests/effects/particle_fixture.hpp"

#include <gtest/gtest.h>

using ParticleQ::ParticleCollection;
using ParticleQ::ParticleSystem;

namespace
{

// Each test starts from the two-prototype collection "spell": index 0 is glow.ps, which sets layer
// 1, and index 1 is sparks.ps, which leaves the layer unset.
class ParticleCollectionTest : public ParticleTest::ParticleFilesFixture
{
protected:
    void SetUp() override
    {
        ParticleFilesFixture::SetUp();
        Write("glow.ps", "[ParticleSystemCommon]\nlayer_=1\ntextureFileName_=glow.png\n");
        Write("sparks.ps", "[ParticleSystemCommon]\ntextureFileName_=spark.png\n");
        Write("spell.col", "[Collection]\nQty=2\nSystem0=glow.ps\nSystem1=sparks.ps\n");
        spell = manager->CreateCollection();
        spell->LoadFromFile("spell.col");
    }
    void TearDown() override
    {
        // The collection is deleted before the base TearDown, which shuts the driver down and then
        // expects no live textures.
        delete spell;
        ParticleFilesFixture::TearDown();
    }

    // The clones alive now, in manager order.
    std::vector<ParticleSystem*> Clones() const
    {
        std::vector<ParticleSystem*> clones;
        // Prototypes sit in the manager's layers next to their clones, so they are filtered out.
        // The result runs layer by layer from layer 0 upward.
        for (int layer = 0; layer < manager->GetLayerCount(); ++layer)
            for (int i = 0; i < manager->GetLayerSize(layer); ++i)
                if (!manager->GetLayerSystem(layer, i)->IsPrototype())
                    clones.push_back(manager->GetLayerSystem(layer, i));
        return clones;
    }

    // Owned by the test and deleted in TearDown.
    ParticleCollection* spell = nullptr;
};

TEST_F(ParticleCollectionTest, LaunchStartsOneCloneOfEachPrototypeAtThePoint)
{
    ASSERT_EQ(spell->GetSystemCount(), 2);
    EXPECT_FALSE(spell->IsPlaying());
    spell->Launch(100.0f, 50.0f, 0.0f);
    const std::vector<ParticleSystem*> clones = Clones();
    // One clone per prototype: two prototypes give two clones.
    ASSERT_EQ(clones.size(), 2u);
    for (ParticleSystem* clone : clones)
    {
        EXPECT_TRUE(clone->IsRunning());
        EXPECT_EQ(clone->GetPosition().x, 100.0f);
        EXPECT_EQ(clone->GetPosition().y, 50.0f);
    }
    // Layer 1 holds the glow prototype and its clone, so its size is 2.
    EXPECT_EQ(manager->GetLayerSize(1), 2) << "the glow clone runs in its prototype's layer";
    // The glow clone sits in layer 1, so clones[0] is the sparks clone and is compared with
    // prototype 1, sparks.
    EXPECT_EQ(clones[0]->GetTexture(), spell->GetSystem(1)->GetTexture()) << "the texture is shared";
    EXPECT_TRUE(spell->IsPlaying());

    // MoveTo reaches every tracked clone, so each one's x becomes 7.
    spell->MoveTo(7.0f, 8.0f, 0.0f, false);
    for (ParticleSystem* clone : Clones())
        EXPECT_EQ(clone->GetPosition().x, 7.0f);
}

TEST_F(ParticleCollectionTest, DoubleLaunchLeavesTheFirstClonesRunningUntracked)
{
    spell->Launch(0.0f, 0.0f, 0.0f);
    const std::vector<ParticleSystem*> first = Clones();
    spell->Launch(10.0f, 0.0f, 0.0f);
    // Two launches of two prototypes give four clones. Only the second pair is tracked by the
    // collection.
    ASSERT_EQ(Clones().size(), 4u);

    spell->Stop(false);
    EXPECT_FALSE(spell->IsPlaying()) << "only the second launch was tracked";
    manager->Update(0.01f); // the stopped, empty second clones go
    const std::vector<ParticleSystem*> left = Clones();
    ASSERT_EQ(left.size(), 2u);
    for (ParticleSystem* clone : first)
    {
        // Stopping the collection did not touch the first pair, so the manager still holds them
        // and they keep running.
        ASSERT_TRUE(manager->HasSystem(clone));
        EXPECT_TRUE(clone->IsRunning()) << "untracked clones run on";
    }
    // Only the untracked first pair is left, and it is destroyed here through the manager.
    for (ParticleSystem* clone : left)
        manager->DestroySystem(clone);
}

TEST_F(ParticleCollectionTest, StopLetsGoAtOnceWhileTheParticlesFade)
{
    spell->Launch(0.0f, 0.0f, 0.0f);
    // One particle each keeps the clones alive after a Stop without clear.
    for (ParticleSystem* clone : Clones())
        clone->EmitParticle();
    spell->Stop(false);
    EXPECT_FALSE(spell->IsPlaying());
    manager->Update(0.01f);
    ASSERT_EQ(Clones().size(), 2u) << "stopped clones stay while they still show particles";
    for (ParticleSystem* clone : Clones())
    {
        EXPECT_TRUE(clone->IsStopped());
        EXPECT_EQ(clone->GetParticleCount(), 1);
        // With the count at zero, the next Update removes the stopped clones.
        clone->SetParticleCount(0);
    }
    manager->Update(0.01f);
    EXPECT_TRUE(Clones().empty());

    spell->Launch(0.0f, 0.0f, 0.0f);
    for (ParticleSystem* clone : Clones())
        clone->EmitParticle();
    // Stop(true) clears the particles, so the next Update removes clones that had just emitted.
    spell->Stop(true);
    manager->Update(0.01f);
    EXPECT_TRUE(Clones().empty()) << "with clear the particles go at once";
}

TEST_F(ParticleCollectionTest, ACloneTheManagerDeletesEmptiesItsSlot)
{
    spell->Launch(0.0f, 0.0f, 0.0f);
    // Stopping with clear and updating makes the manager delete this clone. The collection then
    // sees that slot as empty.
    Clones()[0]->Stop(true);
    manager->Update(0.01f);
    EXPECT_TRUE(spell->IsPlaying()) << "one clone is still there";
    // After the first removal, index 0 is the one clone still left.
    Clones()[0]->Stop(true);
    manager->Update(0.01f);
    EXPECT_FALSE(spell->IsPlaying());
}

TEST_F(ParticleCollectionTest, BlockedLaunchesMakeNothing)
{
    // While launches are blocked, Launch creates no clones and tracks nothing.
    manager->SetLaunchBlocked(true);
    spell->Launch(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Clones().empty());
    EXPECT_FALSE(spell->IsPlaying());
}

TEST_F(ParticleCollectionTest, SharingNeverDeletesTheOwnersPrototypes)
{
    ParticleCollection* field = manager->CreateCollection();
    // Sharing copies the prototype pointers and the name, so both collections point to the same
    // systems.
    spell->ShareInto(field);
    ASSERT_EQ(field->GetSystemCount(), 2);
    EXPECT_EQ(field->GetSystem(0), spell->GetSystem(0));
    EXPECT_EQ(field->GetName(), "spell.col");

    field->Launch(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(field->IsPlaying());
    EXPECT_FALSE(spell->IsPlaying()) << "each collection tracks its own clones";
    // Clear on a sharer drops only the borrowed pointers. The name becomes empty, and the manager
    // keeps the owner's prototypes.
    field->Clear();
    EXPECT_EQ(field->GetSystemCount(), 0);
    EXPECT_EQ(field->GetName(), "");
    EXPECT_TRUE(manager->HasSystem(spell->GetSystem(0)));
    EXPECT_TRUE(manager->HasSystem(spell->GetSystem(1)));

    spell->ShareInto(field);
    // Deleting a sharer leaves the lent prototypes in the manager.
    delete field;
    manager->Update(0.01f); // the clones field's Clear stopped go
    EXPECT_TRUE(manager->HasSystem(spell->GetSystem(0)));
    EXPECT_TRUE(manager->HasSystem(spell->GetSystem(1)));
    spell->Launch(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Clones().size(), 2u);

    // The owner deletes its prototypes; textures go with them.
    const ParticleSystem* prototype = spell->GetSystem(0);
    // Clear on the owner deletes its prototypes from the manager.
    spell->Clear();
    EXPECT_FALSE(manager->HasSystem(prototype));
    EXPECT_EQ(spell->GetSystemCount(), 0);
    manager->Update(0.01f);
    EXPECT_TRUE(Clones().empty()) << "Clear stopped the clones with clear";
}

TEST_F(ParticleCollectionTest, ASharerOutlivingTheOwnerLaunchesNothing)
{
    ParticleCollection* field = manager->CreateCollection();
    spell->ShareInto(field);
    spell->Clear();
    // After the owner's Clear, the sharer has nothing it can launch, so no clone appears and it is
    // not playing.
    field->Launch(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Clones().empty());
    EXPECT_FALSE(field->IsPlaying());
    field->ShareInto(nullptr);
    delete field;
}

} // namespace
