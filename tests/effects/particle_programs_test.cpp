/*
 * Checks the particle programs: the factory, the parameter texts every program exposes, copying
 * parameters from prototype to clone, and the shared random sequence. It then checks each class's
 * effect on systems and particles. NewSystem makes plain, idle systems at a given place, and Add
 * appends a program by class name and sets its parameters in the order given. Emit creates one
 * particle whose x marks which particle it is. Each test then steps the manager clock and reads
 * back counts, positions, colours and matrices.
 */
#include "tests/effects/particle_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>

using ParticleQ::Particle;
using ParticleQ::ParticleSystem;
using ParticleQ::Program;
using ParticleTest::Parameters;

namespace
{

class ParticleProgramTest : public ParticleTest::ParticleFixture
{
protected:
    // A fresh clone-like system (not a prototype, idle) at (x, y).
    ParticleSystem* NewSystem(float x = 0.0f, float y = 0.0f)
    {
        // CreateSystem(0) puts the system in layer 0, not a prototype and not started; the timed
        // release test shows programs still act on its particles without a Start.
        ParticleSystem* system = manager->CreateSystem(0);
        system->MoveTo(x, y, 0.0f, false);
        return system;
    }

    static Program* Add(ParticleSystem* system, const char* className, const Parameters& parameters = {})
    {
        EXPECT_TRUE(system->AddProgram(className)) << className;
        // The program just added sits at the last index.
        Program* program = system->GetProgram(system->GetProgramCount() - 1);
        // Parameters are set in list order, so a name given twice keeps the later text.
        for (const auto& [name, text] : parameters)
            program->SetParameterByName(name, text);
        return program;
    }

    // A particle emitted now, marked by its x.
    static Particle& Emit(ParticleSystem* system, float markX)
    {
        // The new particle takes the system position, so moving the system to markX first tags the
        // particle by its x. Restoring the position afterwards leaves later emissions and
        // position-based programs seeing the system where the test put it.
        const Vector3f at = system->GetPosition();
        system->MoveTo(markX, at.y, at.z, false);
        EXPECT_TRUE(system->EmitParticle());
        system->MoveTo(at.x, at.y, at.z, false);
        // The newest particle is the last one in the list.
        return *system->GetParticle(system->GetParticleCount() - 1);
    }
};

TEST_F(ParticleProgramTest, FactoryMakesEveryClassByItsExactName)
{
    // Each class with its parameter count; the plain Program base has none.
    const std::pair<const char*, int> classes[] = {
        {"Program", 0},
        {"EmitterSingle", 3},
        {"AffectorScale", 3},
        {"AffectorTimedRelease", 1},
        {"AffectorReset", 0},
        {"ProgramHGE", 32},
        {"AffectorRotator", 4},
        {"AffectorColorFader", 13},
        {"AffectorAlphaSawFader", 5},
        {"ProgramSTShines", 5},
        {"EmitterDelayStop", 2},
        {"AffectorTranslatorLinear", 10},
        {"AffectorRestart", 6},
    };
    for (const auto& [name, count] : classes)
    {
        const std::unique_ptr<Program> program = ParticleQ::CreateParticleProgram(name);
        ASSERT_NE(program, nullptr) << name;
        // GetClassName gives back exactly the name that created the program.
        EXPECT_EQ(program->GetClassName(), name);
        EXPECT_EQ(program->GetParameterCount(), count) << name;
        // One past the last name and a negative index both give null instead of a parameter.
        EXPECT_EQ(program->GetParameterName(count), nullptr) << name;
        EXPECT_EQ(program->GetParameterText(-1), nullptr) << name;
    }
    // Making every class logs no error.
    EXPECT_FALSE(Logged("ERROR"));

    // Only the exact, case-sensitive name without the namespace works. A failed request logs the
    // name it was given, and null makes nothing.
    EXPECT_EQ(ParticleQ::CreateParticleProgram("emitterSingle"), nullptr);
    EXPECT_TRUE(Logged("ParticleQ: Factory can't create requested object with ID emitterSingle"));
    EXPECT_EQ(ParticleQ::CreateParticleProgram("ParticleQ::ProgramHGE"), nullptr);
    EXPECT_EQ(ParticleQ::CreateParticleProgram(nullptr), nullptr);
}

// What the parameter texts read back after a default, or after setting a text.
TEST_F(ParticleProgramTest, ParameterTextsConvertAndReadBack)
{
    struct Case
    {
        const char* className;
        const char* name;
        const char* set; // null: the default
        const char* expected;
    };
    // Float parameters read back with nine decimals. The two time parameters turn 0 and -0.0000001
    // into 0.000001 but keep -2.5 as given, and delay_ reads the out-of-range "1e39" and a text
    // without digits as 0. Integer parameters stop at the first non-digit and clamp at INT_MAX.
    // Flags read "5" as 1 and "0.9", whose integer part is 0, as 0. ProgramHGE colours print as
    // floats.
    const Case cases[] = {
        {"EmitterSingle", "forceStop_", nullptr, "1"},
        {"EmitterSingle", "emitUniquie_", nullptr, "0"},
        {"AffectorTranslatorLinear", "translationTime_", nullptr, "1.000000000"},
        {"AffectorTranslatorLinear", "translationTime_", "0", "0.000001000"},
        {"AffectorTranslatorLinear", "translationTime_", "-0.0000001", "0.000001000"},
        {"AffectorTranslatorLinear", "translationTime_", "-2.5", "-2.500000000"},
        {"AffectorColorFader", "fadeTime_", "0", "0.000001000"},
        {"AffectorColorFader", "startG_", nullptr, "255"},
        {"EmitterSingle", "delay_", "0", "0.000000000"},
        {"EmitterSingle", "delay_", "no digits", "0.000000000"},
        {"EmitterSingle", "delay_", "1e39", "0.000000000"},
        {"AffectorRestart", "restartMode_", "2abc", "2"},
        {"AffectorRestart", "restartMode_", "99999999999", "2147483647"},
        {"AffectorRestart", "clear_", "5", "1"},
        {"AffectorRestart", "clear_", "0.9", "0"},
        {"ProgramHGE", "nEmission", nullptr, "120"},
        {"ProgramHGE", "fSpread", nullptr, "360.000000000"},
        {"ProgramHGE", "colColorStart.g", nullptr, "173.000000000"},
        {"ProgramHGE", "colColorEnd.a", nullptr, "0.000000000"},
        {"ProgramHGE", "dontStop_", "1", "1"},
        {"ProgramHGE", "fLifetime", "1", "1.000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + " " + c.name);
        const std::unique_ptr<Program> program = ParticleQ::CreateParticleProgram(c.className);
        // A null text changes nothing, so the rows without a set text read the default.
        program->SetParameterByName(c.name, c.set);
        int index = 0;
        // The index is found by scanning names, so each row must name a parameter the class has.
        while (std::string(program->GetParameterName(index)) != c.name)
            ++index;
        EXPECT_STREQ(program->GetParameterText(index), c.expected);
    }
}

TEST_F(ParticleProgramTest, UnknownNamesAndNullTextsChangeNothing)
{
    const std::unique_ptr<Program> program = ParticleQ::CreateParticleProgram("AffectorScale");
    // "scaleTime" lacks the trailing underscore, so it matches no parameter.
    program->SetParameterByName("scaleTime", "5");
    program->SetParameterByName("scaleTime_", nullptr);
    program->SetParameterByName(nullptr, "5");
    // Index 3 is one past AffectorScale's last parameter and is ignored.
    program->SetParameterText(3, "5");
    // scaleTime_ at index 2 still holds its default after all four calls.
    EXPECT_STREQ(program->GetParameterText(2), "100.000000000");
    EXPECT_STREQ(program->GetParameterName(2), "scaleTime_");
}

TEST_F(ParticleProgramTest, ParametersCopyOnlyIntoTheSameClass)
{
    ParticleSystem* prototype = MakePrototype("p.ps", "p.png");
    // The values differ from the defaults, so an equal text on the clone shows a copy rather than
    // a default.
    Add(prototype, "AffectorColorFader", {{"fadeTime_", "2.5"}, {"endG_", "7"}, {"perParticle_", "0"}});
    Add(prototype, "ProgramHGE", {{"nEmission", "6"}, {"colColorEnd.b", "12"}});
    ParticleSystem* clone = manager->CloneSystem(prototype);
    ASSERT_EQ(clone->GetProgramCount(), 2);
    // Every parameter text of both programs matches between prototype and clone, in the same
    // program order.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < prototype->GetProgram(p)->GetParameterCount(); ++i)
        {
            const std::string expected = prototype->GetProgram(p)->GetParameterText(i);
            EXPECT_EQ(clone->GetProgram(p)->GetParameterText(i), expected) << p << " " << i;
        }

    const std::unique_ptr<Program> scale = ParticleQ::CreateParticleProgram("AffectorScale");
    // Copying from a colour fader into a scale program, or into null, changes nothing, so the
    // scale's first parameter keeps its default.
    prototype->GetProgram(0)->CopyParametersTo(scale.get());
    prototype->GetProgram(0)->CopyParametersTo(nullptr);
    EXPECT_STREQ(scale->GetParameterText(0), "0.000000000");
}

TEST_F(ParticleProgramTest, RandomSequenceIsFixedAndTheUpperBoundIsOverRepresented)
{
    // With seed 0 the first six values come out as listed.
    ParticleQ::SeedParticleRandom(0);
    std::vector<int> first;
    for (int i = 0; i < 6; ++i)
        first.push_back(ParticleQ::ParticleRandom());
    EXPECT_EQ(first, (std::vector<int>{0, 6552, 3048, 6750, 1067, 5166}));

    // Over 10000 draws between 0 and 1 every value stays in range, but about half, within 300 of
    // 5000, are exactly 1.0.
    int ones = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const float value = ParticleQ::ParticleRandomFloat(0.0f, 1.0f);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        ones += value == 1.0f ? 1 : 0;
    }
    EXPECT_NEAR(ones, 5000, 300);
    // With the bounds reversed the result is the second argument, 2.
    EXPECT_EQ(ParticleQ::ParticleRandomFloat(5.0f, 2.0f), 2.0f);
}

// Started at clock 10, so the program first sees a start that differs from the one it knew.
TEST_F(ParticleProgramTest, EmitterSingleEmitsOnceInTheSecondStepAfterTheStart)
{
    struct Case
    {
        const char* what;
        Parameters parameters;
        std::vector<int> counts; // live particles after each 0.25 s step
        bool stopped;
    };
    // The counts show the single particle appearing 0.5 s after the start by default and 0.75 s
    // after it with delay_ 0.75. With forceStop_ on, the system is stopped by the last step.
    const Case cases[] = {
        {"default", {}, {0, 1, 1, 1}, true},
        {"delay 0.75", {{"delay_", "0.75"}}, {0, 0, 1, 1}, true},
        {"no force stop", {{"forceStop_", "0"}}, {0, 1, 1, 1}, false},
    };
    // One shared 10 s advance comes before the first case; each later case starts where the
    // previous one left the clock.
    manager->Update(10.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem* system = NewSystem();
        Add(system, "EmitterSingle", c.parameters);
        system->Start();
        std::vector<int> counts;
        for (std::size_t i = 0; i < c.counts.size(); ++i)
        {
            manager->Update(0.25f);
            counts.push_back(system->GetParticleCount());
        }
        EXPECT_EQ(counts, c.counts);
        // Stopped and running are opposites in every case here.
        EXPECT_EQ(system->IsStopped(), c.stopped);
        EXPECT_EQ(system->IsRunning(), !c.stopped);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, EmitterSingleEmitsAgainAfterARestartUnlessUnique)
{
    for (const bool unique : {false, true})
    {
        ParticleSystem* system = NewSystem();
        // forceStop_ 0 keeps the system running so that Start can be called again.
        Add(system, "EmitterSingle", {{"forceStop_", "0"}, {"emitUniquie_", unique ? "1" : "0"}});
        // Advancing the clock first gives the start a time the program has not seen.
        manager->Update(1.0f);
        system->Start();
        manager->Update(0.25f);
        manager->Update(0.25f);
        ASSERT_EQ(system->GetParticleCount(), 1);
        // A second Start begins a new run: two steps later a non-unique emitter has emitted again
        // and a unique one has not.
        system->Start();
        manager->Update(0.25f);
        manager->Update(0.25f);
        EXPECT_EQ(system->GetParticleCount(), unique ? 1 : 2) << unique;
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, SingleShotWithTimedReleaseIsDeletedByTheManager)
{
    ParticleSystem* system = NewSystem();
    Add(system, "EmitterSingle");
    Add(system, "AffectorTimedRelease", {{"delay_", "0.5"}});
    // Started at clock 10, the particle appears in the second step, is 0.25 s old after the third
    // and reaches delay_ 0.5 in the fourth, where it is released. The force-stopped system is then
    // empty, and the manager deletes it in that same update.
    manager->Update(10.0f);
    system->Start();
    manager->Update(0.25f);
    manager->Update(0.25f);
    ASSERT_EQ(system->GetParticleCount(), 1);
    manager->Update(0.25f);
    EXPECT_TRUE(manager->HasSystem(system));
    manager->Update(0.25f);
    EXPECT_FALSE(manager->HasSystem(system));
}

TEST_F(ParticleProgramTest, TimedReleaseRemovesAtTheAgeAndMovesTheLastIntoPlace)
{
    ParticleSystem* system = NewSystem();
    Add(system, "AffectorTimedRelease", {{"delay_", "1"}});
    // Particles are born at clock 0, 0.5 and 0.75 with x marks 1, 2 and 3.
    Emit(system, 1.0f);
    manager->Update(0.5f);
    Emit(system, 2.0f);
    manager->Update(0.25f);
    Emit(system, 3.0f);
    manager->Update(0.125f);
    ASSERT_EQ(system->GetParticleCount(), 3);
    manager->Update(0.125f); // the first reaches 1 s exactly
    // Releasing the oldest at index 0 moves the last particle, x 3, into its place, so the order
    // becomes 3, 2.
    ASSERT_EQ(system->GetParticleCount(), 2);
    EXPECT_EQ(system->GetParticle(0)->position.x, 3.0f);
    EXPECT_EQ(system->GetParticle(1)->position.x, 2.0f);
}

TEST_F(ParticleProgramTest, TranslatorMovesAlongTheLine)
{
    struct Case
    {
        const char* what;
        Parameters parameters;
        std::vector<float> x; // after each 0.25 s step
    };
    // A horizontal line from (20, 4) to (100, 4). translationTime_ keeps its default of 1 s, so
    // straight motion covers 80 units a second: 40, 60, 80, 100, then it holds at 100.
    const Parameters line = {{"startX_", "20"}, {"endX_", "100"}, {"startY_", "4"}, {"endY_", "4"}};
    auto with = [&line](Parameters extra)
    {
        extra.insert(extra.begin(), line.begin(), line.end());
        return extra;
    };
    // Pingpong goes out in half the time and back in the other half, at 160 units a second: 60 at
    // 0.25 s and 100 at 0.5 s. The delay holds the system at 20 for 0.5 s, then runs the straight
    // sequence half a second late. A zero time is stored as 0.000001, so the first step already
    // reaches 100.
    const Case cases[] = {
        {"straight", with({}), {40, 60, 80, 100, 100}},
        {"pingpong: half out at 0.25, the end at 0.5, back at 1", with({{"pingpong_", "1"}}), {60, 100, 60, 20, 20}},
        {"delayed", with({{"translationDelay_", "0.5"}}), {20, 20, 40, 60, 80}},
        {"zero time stores the lower bound", with({{"translationTime_", "0"}}), {100, 100, 100, 100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The system starts on the line's start point, so y stays at 4 throughout.
        ParticleSystem* system = NewSystem(20.0f, 4.0f);
        Add(system, "AffectorTranslatorLinear", c.parameters);
        system->Start();
        std::vector<float> x;
        for (std::size_t i = 0; i < c.x.size(); ++i)
        {
            manager->Update(0.25f);
            x.push_back(system->GetPosition().x);
            EXPECT_EQ(system->GetPosition().y, 4.0f);
        }
        EXPECT_EQ(x, c.x);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, TranslatorCarriesParticlesOnlyWhenAsked)
{
    for (const bool carry : {false, true})
    {
        ParticleSystem* system = NewSystem();
        // endX_ 10 over the default 1 s puts the system at x 5 after 0.5 s. With moveParticles_
        // the particle emitted at x 0 is shifted by the same 5; without it, the particle stays.
        Add(system, "AffectorTranslatorLinear", {{"endX_", "10"}, {"moveParticles_", carry ? "1" : "0"}});
        system->Start();
        Emit(system, 0.0f);
        manager->Update(0.5f);
        EXPECT_EQ(system->GetParticle(0)->position.x, carry ? 5.0f : 0.0f) << carry;
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, RestartFollowsItsMode)
{
    struct Case
    {
        const char* what;
        Parameters parameters;
        bool stopFirst;
        int particles;
        bool restarted; // running again, with a new start time
        int left;       // particles after the step; -1: the manager deleted the system
    };
    // With delay_ 1 the restart point falls at the end of the second 0.5 s step. Mode 0 restarts
    // even a stopped system. Mode 1 restarts a stopped system only while it still has particles,
    // and a running one even when empty. Mode 2 never restarts a stopped system, and
    // clearAtCantRestart_ then empties it so the manager deletes it. clear_ empties the particles
    // at each restart.
    const Case cases[] = {
        {"mode 0 restarts a stopped system", {{"restartMode_", "0"}}, true, 1, true, 1},
        {"mode 1 restarts a stopped system with particles", {{"restartMode_", "1"}}, true, 1, true, 1},
        {"mode 1 leaves a finished system", {{"restartMode_", "1"}}, true, 0, false, -1},
        {"mode 1 restarts a running one", {{"restartMode_", "1"}}, false, 0, true, 0},
        {"mode 2 never restarts a stopped one", {{"restartMode_", "2"}}, true, 1, false, 1},
        {"mode 2 clears when it cannot restart",
         {{"restartMode_", "2"}, {"clearAtCantRestart_", "1"}},
         true,
         2,
         false,
         -1},
        {"clear at every restart", {{"clear_", "1"}}, false, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem* system = NewSystem();
        Parameters parameters = c.parameters;
        // Appended after the case's own parameters, so every case reaches its restart point at 1
        // s.
        parameters.emplace_back("delay_", "1");
        Add(system, "AffectorRestart", parameters);
        system->Start();
        const float firstStart = system->GetStartTime();
        for (int i = 0; i < c.particles; ++i)
            Emit(system, 0.0f);
        manager->Update(0.5f);
        // Halfway to the delay nothing has restarted yet.
        EXPECT_EQ(system->GetStartTime(), firstStart);
        if (c.stopFirst)
            system->Stop(false);
        manager->Update(0.5f);
        // The stopped, now empty system was deleted during the second update.
        if (c.left < 0)
        {
            EXPECT_FALSE(manager->HasSystem(system));
            continue;
        }
        ASSERT_TRUE(manager->HasSystem(system));
        EXPECT_EQ(system->IsRunning(), c.restarted);
        EXPECT_EQ(system->GetStartTime() != firstStart, c.restarted);
        EXPECT_EQ(system->GetParticleCount(), c.left);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, RestartFadesParticlesOutAfterAStop)
{
    struct Case
    {
        const char* what;
        const char* maxTime;
        std::vector<int> alpha; // after each 0.5 s step from the stop
    };
    // With a 1 s fade the alpha reads 255, 127 and 0 at 0.5, 1.0 and 1.5 s after the stop; with 0
    // it is already 0 at the first step.
    const Case cases[] = {
        {"over one second", "1", {255, 127, 0}},
        {"a zero fade time fades at once", "0", {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem* system = NewSystem();
        // delay_ 4 keeps any restart out of the test's 2 s, and mode 2 would not restart a stopped
        // system anyway.
        Add(system, "AffectorRestart",
            {{"delay_", "4"}, {"restartMode_", "2"}, {"fadeoutAtStop_", "1"}, {"fadeoutMaxTime_", c.maxTime}});
        system->Start();
        Emit(system, 0.0f);
        manager->Update(0.5f);
        system->Stop(false);
        std::vector<int> alpha;
        for (std::size_t i = 0; i < c.alpha.size(); ++i)
        {
            manager->Update(0.5f);
            alpha.push_back(system->GetParticle(0)->color[3]);
        }
        EXPECT_EQ(alpha, c.alpha);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, ColorFaderPerParticleAndGlobal)
{
    struct Case
    {
        const char* what;
        Parameters parameters;
        int older;   // red of the particle born at 0, at elapsed 0.5
        int younger; // red of the particle born at 0.25 (colour 200 before the fader)
    };
    // The numbers fit a 1 s fade of red from 255 to 0, or from startR_ to endR_. Per particle uses
    // each particle's age, so 0.5 gives 127 and 0.25 gives 191. Global uses the system's elapsed
    // 0.5 for both, and after fadeDelay_ 0.5 both are at the start, 255. Per particle, fadeDelay_
    // puts the older one at 255 and leaves the younger, still delayed, at 200. activationDelay_ 1
    // leaves both alone. multiplyColors_ scales the existing red: 33 × 0.5 gives 16, 200 × 0.75
    // gives 150.
    const Case cases[] = {
        {"per particle", {}, 127, 191},
        {"global", {{"perParticle_", "0"}}, 127, 127},
        {"per particle after a delay", {{"fadeDelay_", "0.5"}}, 255, 200},
        {"global after a delay", {{"perParticle_", "0"}, {"fadeDelay_", "0.5"}}, 255, 255},
        {"not yet active", {{"activationDelay_", "1"}}, 33, 200},
        {"multiplied", {{"multiplyColors_", "1"}}, 16, 150},
        {"towards a colour", {{"endR_", "55"}, {"startR_", "155"}}, 105, 130},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem* system = NewSystem();
        system->Start();
        // The first particle is born before the fader is added, so only the second step acts on
        // it.
        Emit(system, 0.0f).color[0] = 33;
        manager->Update(0.25f);
        Add(system, "AffectorColorFader", c.parameters);
        Emit(system, 1.0f).color[0] = 200;
        manager->Update(0.25f);
        EXPECT_EQ(system->GetParticle(0)->color[0], c.older);
        EXPECT_EQ(system->GetParticle(1)->color[0], c.younger);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, AlphaSawRisesThenFalls)
{
    struct Case
    {
        Parameters parameters;
        float age;
        int alpha;
    };
    // With fadeTime_ 1 the alpha rises from 0 to 255 up to the peak and falls back to 0 at the
    // end, and the default peak is at half the time. afterMultiplier_ scales the result and stops
    // at 255: 127 × 3 gives 255. sepPerc_ 0 puts the peak at the start and 1 at the end. With a
    // zero fadeTime_ and sepPerc_ 1 the particle is already at the peak.
    const Case cases[] = {
        {{{"fadeTime_", "1"}}, 0.0f, 0},
        {{{"fadeTime_", "1"}}, 0.25f, 127},
        {{{"fadeTime_", "1"}}, 0.5f, 255},
        {{{"fadeTime_", "1"}}, 0.75f, 127},
        {{{"fadeTime_", "1"}}, 1.0f, 0},
        {{{"fadeTime_", "1"}, {"afterMultiplier_", "0.5"}}, 0.5f, 127},
        {{{"fadeTime_", "1"}, {"afterMultiplier_", "3"}}, 0.25f, 255},
        {{{"fadeTime_", "1"}, {"sepPerc_", "0"}}, 0.0f, 255},
        {{{"fadeTime_", "1"}, {"sepPerc_", "0"}}, 0.5f, 127},
        {{{"fadeTime_", "1"}, {"sepPerc_", "1"}}, 0.5f, 127},
        {{{"fadeTime_", "1"}, {"sepPerc_", "1"}}, 1.0f, 255},
        {{{"fadeTime_", "0"}}, 0.0f, 0},
        {{{"fadeTime_", "0"}, {"sepPerc_", "1"}}, 0.25f, 255},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewSystem();
        Add(system, "AffectorAlphaSawFader", c.parameters);
        Emit(system, 0.0f);
        manager->Update(c.age);
        // On failure the message shows the fader's parameter texts 0 and 3 beside the age.
        EXPECT_EQ(system->GetParticle(0)->color[3], c.alpha)
            << "age " << c.age << " " << system->GetProgram(0)->GetParameterText(0) << " "
            << system->GetProgram(0)->GetParameterText(3);
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, ResetThenScaleInBothModes)
{
    for (const bool matrixMode : {false, true})
    {
        SCOPED_TRACE(matrixMode ? "matrix" : "plain");
        ParticleSystem* system = NewSystem(5.0f, 6.0f);
        // matrixTransform_ decides whether the scale goes into the particle's scale fields or into
        // its matrix.
        system->matrixTransform_ = matrixMode;
        Add(system, "AffectorReset");
        Add(system, "AffectorScale", {{"scaleTime_", "2"}, {"startScale_", "1"}, {"endScale_", "3"}});
        Particle& particle = Emit(system, 5.0f);
        // The particle is displaced, turned, recoloured and translated so the reset has something
        // to undo.
        particle.position = Vector3f{50.0f, 60.0f, 0.0f};
        particle.angle = 30.0f;
        particle.color[1] = 9;
        particle.matrix.Translate(7.0f, 0.0f, 0.0f);
        // Halfway through scaleTime_ 2, the scale from 1 to 3 reads 2.
        manager->Update(1.0f);
        EXPECT_EQ(particle.position.x, 5.0f);
        EXPECT_EQ(particle.position.y, 6.0f);
        EXPECT_EQ(particle.angle, 0.0f);
        EXPECT_EQ(particle.color[1], 255);
        // In matrix mode the scale lands on the matrix diagonal and scaleX stays 1, and the
        // translation of 7 is gone. In plain mode the matrix is left as it was, translation
        // included.
        if (matrixMode)
        {
            EXPECT_EQ(particle.scaleX, 1.0f);
            EXPECT_EQ(particle.matrix.m[0][0], 2.0f);
            EXPECT_EQ(particle.matrix.m[1][1], 2.0f);
            EXPECT_EQ(particle.matrix.m[0][3], 0.0f);
        }
        else
        {
            EXPECT_EQ(particle.scaleX, 2.0f);
            EXPECT_EQ(particle.scaleY, 2.0f);
            EXPECT_EQ(particle.matrix.m[0][3], 7.0f);
        }
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, ZeroDurationsGiveTheEndValue)
{
    ParticleSystem* system = NewSystem();
    system->matrixTransform_ = true;
    Add(system, "AffectorReset");
    Add(system, "AffectorScale", {{"scaleTime_", "0"}, {"startScale_", "1"}, {"endScale_", "3"}});
    Add(system, "AffectorRotator", {{"rotationTime_", "0"}, {"endAngle_", "90"}});
    Emit(system, 0.0f);
    // A zero-second update is enough, because zero durations give the end values at once.
    manager->Update(0.0f);
    const Particle& particle = *system->GetParticle(0);
    // Radius 0 and the end angle, then the end scale: rotation by 90 degrees scaled by 3.
    EXPECT_NEAR(particle.matrix.m[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(particle.matrix.m[0][1], -3.0f, 1e-5f);
    EXPECT_NEAR(particle.matrix.m[1][0], 3.0f, 1e-5f);
    EXPECT_EQ(particle.matrix.m[0][3], 0.0f);
}

TEST_F(ParticleProgramTest, RotatorCirclesTheOriginInMatrixModeOnly)
{
    for (const bool matrixMode : {false, true})
    {
        ParticleSystem* system = NewSystem();
        system->matrixTransform_ = matrixMode;
        Add(system, "AffectorReset");
        Add(system, "AffectorRotator", {{"endAngle_", "90"}, {"rotationTime_", "1"}});
        Emit(system, 0.0f);
        // Half of rotationTime_ 1 gives 45 degrees.
        manager->Update(0.5f);
        const Particle& particle = *system->GetParticle(0);
        // Half the radius out, then turned by 45 degrees.
        EXPECT_NEAR(particle.matrix.m[0][3], matrixMode ? 35.3553f : 0.0f, 1e-3f) << matrixMode;
        // 35.3553 is 50 × cos 45°, so half the radius is 50 here; in plain mode the matrix gets no
        // translation at all.
        EXPECT_NEAR(particle.matrix.m[1][3], matrixMode ? 35.3553f : 0.0f, 1e-3f) << matrixMode;
        manager->DestroySystem(system);
    }
}

TEST_F(ParticleProgramTest, ShinesScatterAroundTheSystemAndGrowUntilRemoved)
{
    // Seed 7 makes the scattered positions and the gaps between births the same on every run.
    ParticleQ::SeedParticleRandom(7);
    ParticleSystem* system = NewSystem(100.0f, 100.0f);
    Add(system, "ProgramSTShines", {{"genDelay_", "0.25"}, {"genRadius_", "10"}, {"scaleTime_", "1"}});
    system->Start();
    // The first shine is born in the first 0.125 s step within genRadius_ 10 of the system at
    // (100, 100). Its origin is set to the system position, and its scale is 0.
    manager->Update(0.125f);
    ASSERT_EQ(system->GetParticleCount(), 1);
    const Particle first = *system->GetParticle(0);
    EXPECT_EQ(first.origin.x, 100.0f);
    const float dx = first.position.x - 100.0f;
    const float dy = first.position.y - 100.0f;
    // The small margin over 10 allows for float rounding of the distance.
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), 10.001f);
    EXPECT_EQ(first.scaleX, 0.0f);

    // The next one comes 0.25 to 0.5 s later; each lives 1 s.
    int most = 0;
    for (int i = 0; i < 16; ++i)
    {
        manager->Update(0.125f);
        most = std::max(most, system->GetParticleCount());
        for (int p = 0; p < system->GetParticleCount(); ++p)
            ASSERT_LE(system->GetParticle(p)->scaleX, 0.5f);
    }
    // Births every 0.25 to 0.5 s, each shine living 1 s, keep between 2 and 5 alive at the most
    // crowded step.
    EXPECT_GE(most, 2);
    EXPECT_LE(most, 5);
    system->Stop(false);
    // After Stop no more are born; 1.25 s outlives every shine, so the empty, stopped system is
    // deleted.
    manager->Update(1.25f);
    EXPECT_FALSE(manager->HasSystem(system));

    ParticleSystem* matrixSystem = NewSystem();
    matrixSystem->matrixTransform_ = true;
    Add(matrixSystem, "ProgramSTShines");
    matrixSystem->Start();
    manager->Update(0.125f);
    // In matrix mode the program creates no shine.
    EXPECT_EQ(matrixSystem->GetParticleCount(), 0);
}

TEST_F(ParticleProgramTest, DelayStopHoldsBackThenRunsForItsTime)
{
    ParticleSystem* system = NewSystem();
    // startDelay_ 1.5 holds the system back, emptying its particles at every step until then. It
    // then restarts with start time 1.5 and stops 2 s later, at 3.5.
    Add(system, "EmitterDelayStop", {{"startDelay_", "1.5"}, {"stopDelay_", "2"}});
    system->Start();
    struct Expect
    {
        bool running;
        bool stopped;
        float startTime;
        int particles; // one is emitted before every step until the stop
    };
    const Expect steps[] = {
        {false, false, 0.0f, 0}, // 0.5: held back and emptied
        {false, false, 0.0f, 0}, // 1.0: still emptied
        {true, false, 1.5f, 1},  // 1.5: restarted
        {true, false, 1.5f, 2},  {true, false, 1.5f, 3},
        {true, false, 1.5f, 4},  {false, true, 1.5f, 5}, // 3.5: 2 s after the restart
        {false, true, 1.5f, 5},
    };
    for (const Expect& e : steps)
    {
        // Emission ends once the system is stopped, so the count holds at 5 after 3.5.
        if (!system->IsStopped())
            Emit(system, 0.0f);
        manager->Update(0.5f);
        // The trace is set after the update so it names the clock time the checks below belong to.
        SCOPED_TRACE(manager->GetClock());
        ASSERT_TRUE(manager->HasSystem(system));
        EXPECT_EQ(system->IsRunning(), e.running);
        EXPECT_EQ(system->IsStopped(), e.stopped);
        EXPECT_EQ(system->GetStartTime(), e.startTime);
        EXPECT_EQ(system->GetParticleCount(), e.particles);
    }
}

} // namespace
