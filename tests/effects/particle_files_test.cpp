// Loading effects from files: ".ps" systems, ".col" collections and the precache list, with their log lines.

#include "effects/particle_collection.hpp"
#include "tests/effects/particle_fixture.hpp"

#include <gtest/gtest.h>

using ParticleQ::ParticleCollection;
using ParticleQ::ParticleSystem;
using ParticleTest::ParameterProgram;

namespace
{

// Adds one helper to the file fixture. That fixture registers the "TestParameters" program class
// and writes plain files into the test folder.
class ParticleFilesTest : public ParticleTest::ParticleFilesFixture
{
protected:
    ParameterProgram* ParametersOf(ParticleSystem* system, int index)
    {
        // The result is null when the program at that index is not a ParameterProgram, so callers
        // assert on it before use.
        return dynamic_cast<ParameterProgram*>(system->GetProgram(index));
    }
};

// Uses CRLF line ends, so the reader has to accept "\r\n". It sets every common key and declares
// two programs: Program0 is the registered test class with only delay_ given, and Program1 is the
// plain base class.
const char* const kFullSystem = "[ParticleSystemCommon]\r\n"
                                "maxParticles_=64\r\n"
                                "textureFileName_=spark.png\r\n"
                                "layer_=3\r\n"
                                "blendFunc_=1\r\n"
                                "updateSpeed_=0.250000000\r\n"
                                "matrixTransform_=1\r\n"
                                "program_.size()=2\r\n"
                                "[Program0]\r\n"
                                "className_=TestParameters\r\n"
                                "delay_=0.500000000\r\n"
                                "[Program1]\r\n"
                                "className_=Program\r\n";

TEST_F(ParticleFilesTest, SystemFileSetsEveryCommonKeyAndHandsParametersByName)
{
    Write("full.ps", kFullSystem);
    ParticleSystem* system = manager->CreateSystem(0);
    ASSERT_TRUE(system->LoadFromFile("full.ps"));

    EXPECT_TRUE(system->IsPrototype());
    EXPECT_EQ(system->GetFileName(), "full.ps");
    EXPECT_EQ(system->GetMaxParticles(), 64);
    EXPECT_EQ(system->GetTextureFileName(), "spark.png");
    ASSERT_NE(system->GetTexture(), nullptr);
    EXPECT_EQ(system->GetLayer(), 3);
    // Loading layer_=3 moves the system out of layer 0, where CreateSystem placed it, so layer 0
    // ends up empty.
    EXPECT_EQ(manager->GetLayerSystem(3, 0), system);
    EXPECT_EQ(manager->GetLayerSize(0), 0);
    EXPECT_EQ(system->blendFunc_, 1);
    EXPECT_FLOAT_EQ(system->updateSpeed_, 0.25f);
    EXPECT_TRUE(system->matrixTransform_);
    ASSERT_EQ(system->GetProgramCount(), 2);
    ParameterProgram* program = ParametersOf(system, 0);
    ASSERT_NE(program, nullptr);
    // The "delay_" text is handed over exactly as written in the file, with no float formatting
    // applied.
    EXPECT_EQ(program->texts[0], "0.500000000");
    EXPECT_EQ(program->texts[1], "unset") << "a missing key leaves the default";
    EXPECT_EQ(system->GetProgram(1)->GetClassName(), "Program");
    EXPECT_EQ(manager->FindSystem("full.ps"), system);
    // Exactly one load line is expected per successful load.
    EXPECT_EQ(CountLogged("ParticleQ: Loaded system from: full.ps"), 1);
    EXPECT_FALSE(Logged("ERROR")) << LogText();
}

TEST_F(ParticleFilesTest, ReloadingReplacesProgramsAndRunState)
{
    Write("full.ps", kFullSystem);
    ParticleSystem* system = manager->CreateSystem(0);
    // A moved, running system with one particle shows that a reload resets position, run state and
    // particles.
    system->MoveTo(5.0f, 6.0f, 0.0f, false);
    system->Start();
    system->EmitParticle();
    ASSERT_TRUE(system->LoadFromFile("full.ps"));
    ASSERT_TRUE(system->LoadFromFile("full.ps"));
    EXPECT_EQ(system->GetProgramCount(), 2);
    EXPECT_EQ(system->GetParticleCount(), 0);
    EXPECT_FALSE(system->IsRunning());
    EXPECT_EQ(system->GetPosition().x, 0.0f);
    // spark.png was loaded once per reload. A live count of 1 means the first texture was released
    // when the second load replaced it.
    EXPECT_EQ(app.live, 1) << "the first texture went with the reload";
    // A null file name returns false and leaves the loaded programs in place.
    EXPECT_FALSE(system->LoadFromFile(nullptr));
    EXPECT_EQ(system->GetProgramCount(), 2) << "a null name changes nothing";
}

TEST_F(ParticleFilesTest, SystemFileEdgeCases)
{
    struct Case
    {
        const char* what;
        const char* text;
        int capacity;
        int programs;
        const char* error; // the one error line expected, or null for none
    };
    // Capacities of 0 or below keep the default of 128. A value above the 4096 limit is clamped to
    // the limit and logs a line, while 4096 itself is accepted. A missing [ProgramN] section or a
    // missing className_ just adds no program, but an unknown or wrongly cased class name is
    // logged.
    const Case cases[] = {
        {"maxParticles_ 0 keeps 128", "[ParticleSystemCommon]\nmaxParticles_=0\n", 128, 0, nullptr},
        {"a negative capacity is ignored too", "[ParticleSystemCommon]\nmaxParticles_=-5\n", 128, 0, nullptr},
        {"two programs announced, one section",
         "[ParticleSystemCommon]\nprogram_.size()=2\n[Program0]\nclassName_=Program\n", 128, 1, nullptr},
        {"a section without className_ adds nothing",
         "[ParticleSystemCommon]\nprogram_.size()=2\n[Program0]\ndelay_=1\n[Program1]\nclassName_=Program\n", 128, 1,
         nullptr},
        {"an unknown class is logged and the rest loads",
         "[ParticleSystemCommon]\nprogram_.size()=2\n[Program0]\nclassName_=Sparkles\n[Program1]\nclassName_=Program\n",
         128, 1, "ParticleQ: Factory can't create requested object with ID Sparkles"},
        {"the class name is case-sensitive",
         "[ParticleSystemCommon]\nprogram_.size()=1\n[Program0]\nclassName_=program\n", 128, 0,
         "ParticleQ: Factory can't create requested object with ID program"},
        {"a last line without its line end", "[ParticleSystemCommon]\nmaxParticles_=32", 128, 0, nullptr},
        {"a capacity past the limit takes the limit", "[ParticleSystemCommon]\nmaxParticles_=2000000000\n",
         ParticleSystem::kMaxFileParticles, 0, "is above 4096; the system holds 4096"},
        {"the limit itself is taken as it is", "[ParticleSystemCommon]\nmaxParticles_=4096\n", 4096, 0, nullptr},
    };
    // The counter gives each case its own file, case0.ps, case1.ps and so on.
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(file++) + ".ps";
        Write(name, c.text);
        ParticleSystem* system = manager->CreateSystem(0);
        // Every case loads successfully, including those that log an error.
        ASSERT_TRUE(system->LoadFromFile(name.c_str()));
        EXPECT_EQ(system->GetMaxParticles(), c.capacity);
        EXPECT_EQ(system->GetProgramCount(), c.programs);
        if (c.error != nullptr)
        {
            // Each expected error line has to appear exactly once.
            EXPECT_EQ(CountLogged(c.error), 1) << LogText();
        }
        // Each case's system is destroyed before the next case runs.
        manager->DestroySystem(system);
    }
    // Three cases expect an error: Sparkles, lower-case program and the too-large capacity. Each
    // adds one line containing "ERROR", which gives 3.
    EXPECT_EQ(CountLogged("ERROR"), 3) << LogText();
}

TEST_F(ParticleFilesTest, UnreadableSystemFileGivesADefaultPrototype)
{
    ParticleSystem* system = manager->CreateSystem(0);
    // A non-default blend value set before loading shows that an unreadable file resets it to 0.
    system->blendFunc_ = 1;
    // A missing file still returns true and leaves a default, textureless prototype.
    ASSERT_TRUE(system->LoadFromFile("nowhere.ps"));
    EXPECT_TRUE(system->IsPrototype());
    EXPECT_EQ(system->GetProgramCount(), 0);
    EXPECT_EQ(system->GetMaxParticles(), 128);
    EXPECT_EQ(system->blendFunc_, 0);
    EXPECT_EQ(system->GetTexture(), nullptr);
    EXPECT_EQ(CountLogged("ParticleQ: Loaded system from: nowhere.ps"), 1);
    EXPECT_FALSE(Logged("ERROR")) << "a missing file is not an error of the reader";

    // One past the size cap exists but is refused whole, with a line of its own.
    Write("huge.ps", std::string("[ParticleSystemCommon]\nmaxParticles_=7\n") + std::string(16 * 1024 * 1024, '\n'));
    ParticleSystem* huge = manager->CreateSystem(0);
    ASSERT_TRUE(huge->LoadFromFile("huge.ps"));
    // The result is 128, not the file's 7, so nothing from the oversized file was applied.
    EXPECT_EQ(huge->GetMaxParticles(), 128);
    EXPECT_EQ(CountLogged("ParticleQ: Can't read particle file: huge.ps"), 1) << LogText();
}

TEST_F(ParticleFilesTest, CollectionFileMakesOnePrototypePerSystemKey)
{
    Write("glow.ps", "[ParticleSystemCommon]\nlayer_=2\ntextureFileName_=glow.png\n");
    Write("smoke.ps", "[ParticleSystemCommon]\nmaxParticles_=10\n");
    // Qty 4: System1 is missing, System3 names a file that is not there.
    Write("spell.col", "[Collection]\nQty=4\nSystem0=glow.ps\nSystem2=smoke.ps\nSystem3=gone.ps\n");
    ParticleCollection* collection = manager->CreateCollection();
    collection->LoadFromFile("spell.col");

    // Qty=4 reads keys 0 to 3. Missing System1 adds nothing, and gone.ps still gives a default
    // prototype, so keys 0, 2 and 3 make three systems in order.
    ASSERT_EQ(collection->GetSystemCount(), 3);
    EXPECT_EQ(collection->GetSystem(0)->GetFileName(), "glow.ps");
    EXPECT_EQ(collection->GetSystem(0)->GetLayer(), 2);
    EXPECT_EQ(collection->GetSystem(1)->GetFileName(), "smoke.ps");
    EXPECT_EQ(collection->GetSystem(2)->GetFileName(), "gone.ps");
    EXPECT_EQ(collection->GetSystem(3), nullptr);
    // Indexes past the end or below zero return null rather than failing.
    EXPECT_EQ(collection->GetSystem(-1), nullptr);
    EXPECT_EQ(manager->GetSystemCount(), 3) << "the system made for the missing key is gone";
    EXPECT_EQ(collection->GetName(), "spell.col");
    EXPECT_EQ(manager->FindCollection("spell.col"), collection);
    EXPECT_EQ(CountLogged("ParticleQ: Loading particle collection from: spell.col"), 1);
    // One load line per prototype: glow, smoke and gone, so 3.
    EXPECT_EQ(CountLogged("ParticleQ: Loaded system from: "), 3);

    // Loading again replaces the prototypes rather than adding to them.
    collection->LoadFromFile("spell.col");
    EXPECT_EQ(collection->GetSystemCount(), 3);
    // The manager count stays at 3, so the old prototypes were deleted when the new ones were
    // loaded.
    EXPECT_EQ(manager->GetSystemCount(), 3);
    delete collection;
    // Deleting the collection that owns the prototypes removes all three from the manager.
    EXPECT_EQ(manager->GetSystemCount(), 0);
}

TEST_F(ParticleFilesTest, UnreadableCollectionFileGivesAnEmptyNamedCollection)
{
    ParticleCollection* collection = manager->CreateCollection();
    collection->LoadFromFile("none.col");
    EXPECT_EQ(collection->GetSystemCount(), 0);
    // The name is kept even though the file could not be read.
    EXPECT_EQ(collection->GetName(), "none.col");
    EXPECT_EQ(manager->GetSystemCount(), 0);
    delete collection;
}

TEST_F(ParticleFilesTest, PrecacheLoadsSystemsAndCollectionsByTheirEnding)
{
    Write("dust.ps", "[ParticleSystemCommon]\nlayer_=1\n");
    Write("burst.col", "[Collection]\nQty=1\nSystem0=dust.ps\n");
    // Qty 6 with key 1 missing; a text file, a bare ".ps" and an upper-case ending are skipped.
    Write("precache.ini",
          "[PrecacheList]\nQty=6\n0=dust.ps\n2=burst.col\n3=notes.txt\n4=.ps\n5=DUST.PS\n6=beyond.ps\n");
    // Qty=6 reads keys 0 to 5. Key 1 is missing, key 6 is past Qty, and keys 3, 4 and 5 are
    // skipped by their ending, so only dust.ps and burst.col load.
    manager->PrecacheFromFile("precache.ini");

    ParticleSystem* dust = manager->FindSystem("dust.ps");
    ASSERT_NE(dust, nullptr);
    EXPECT_TRUE(dust->IsPrototype());
    EXPECT_EQ(dust->GetLayer(), 1);
    ParticleCollection* burst = manager->FindCollection("burst.col");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->GetSystemCount(), 1);
    EXPECT_EQ(manager->GetCollectionCount(), 1);
    // dust.ps is loaded once directly and once more as burst's prototype, which makes two systems
    // and two load lines.
    EXPECT_EQ(manager->GetSystemCount(), 2);
    EXPECT_EQ(manager->FindSystem("beyond.ps"), nullptr) << "past Qty";
    EXPECT_EQ(CountLogged("ParticleQ: Precached particles from: precache.ini"), 1);
    EXPECT_EQ(CountLogged("ParticleQ: Loaded system from: "), 2);
    EXPECT_FALSE(Logged("ERROR")) << LogText();
    delete burst;
}

TEST_F(ParticleFilesTest, PrecacheEdgeCases)
{
    // A missing list still logs its precache line and creates no systems.
    manager->PrecacheFromFile("missing.ini");
    EXPECT_EQ(manager->GetSystemCount(), 0);
    EXPECT_EQ(CountLogged("ParticleQ: Precached particles from: missing.ini"), 1);

    manager->PrecacheFromFile(nullptr);
    EXPECT_EQ(CountLogged("Precached particles from: "), 1);

    // A count no list can have is cut with an error instead of looping for minutes.
    Write("huge.ini", "[PrecacheList]\nQty=2000000000\n0=a.ps\n");
    Write("a.ps", "[ParticleSystemCommon]\n");
    manager->PrecacheFromFile("huge.ini");
    EXPECT_EQ(manager->GetSystemCount(), 1);
    EXPECT_EQ(CountLogged("Count Qty=2000000000 of section PrecacheList is cut to 4096"), 1) << LogText();
}

} // namespace
