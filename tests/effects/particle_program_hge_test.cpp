/*
 * Checks ProgramHGE, the program that both creates and moves particles, by launching a clone from
 * a one-program prototype and stepping the manager clock. Launch builds the prototype with room
 * for 512 particles and ten-second, motionless particles. It lays the caller's parameters over
 * those defaults, launches at (x, y) and destroys the prototype, so each test works on the clone
 * alone. The tests cover the particles born per step, the end of emission at fLifetime, new
 * particles spread along a move, and the three accelerations. Aging toward end values, zero life,
 * matrix mode and aiming complete the set.
 */
#include "effects/particle_program_hge.hpp"
#include "tests/effects/particle_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>

using ParticleQ::Particle;
using ParticleQ::ParticleSystem;
using ParticleQ::ProgramHGE;
using ParticleTest::Parameters;

namespace
{

class ProgramHgeTest : public ParticleTest::ParticleFixture
{
protected:
    // A launched system with one tuned ProgramHGE; slow, long-lived particles unless told otherwise.
    ParticleSystem* Launch(const Parameters& parameters, float x = 0.0f, float y = 0.0f)
    {
        ParticleSystem* prototype = manager->CreateSystem(0);
        prototype->SetMaxParticles(512);
        prototype->SetPrototype(true);
        EXPECT_TRUE(prototype->AddProgram("ProgramHGE"));
        // Defaults come first and the caller's list is appended, so a parameter named in both is
        // set twice and the caller's text, set last, wins.
        Parameters all = {{"fParticleLifeMin", "10"}, {"fParticleLifeMax", "10"}, {"fSpeedMax", "0"}};
        all.insert(all.end(), parameters.begin(), parameters.end());
        for (const auto& [name, text] : all)
            prototype->GetProgram(0)->SetParameterByName(name, text);
        ParticleSystem* system = manager->LaunchSystem(prototype, x, y, 0.0f);
        // The prototype is destroyed right after the launch; every test below relies on the clone
        // going on without it.
        manager->DestroySystem(prototype);
        return system;
    }
};

TEST_F(ProgramHgeTest, SixASecondInQuarterSecondStepsEmitsOneTwoOneTwo)
{
    // 6 a second over 0.25 s steps is 1.5 per step. The expected counts fit a carried fraction:
    // 1.5 gives 1 with 0.5 left, 0.5 + 1.5 gives 2 with nothing left, and so on.
    ParticleSystem* system = Launch({{"nEmission", "6"}});
    std::vector<int> added;
    int before = 0;
    for (int i = 0; i < 6; ++i)
    {
        manager->Update(0.25f);
        added.push_back(system->GetParticleCount() - before);
        before = system->GetParticleCount();
    }
    EXPECT_EQ(added, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST_F(ProgramHgeTest, LifetimeEndsTheEmissionAndTheManagerDeletesTheSystem)
{
    for (const bool dontStop : {false, true})
    {
        SCOPED_TRACE(dontStop ? "dontStop_" : "stops");
        // 4 a second over 0.25 s steps births one particle per step, and a 0.5 s life lets each
        // survive two steps, so the counts run 1, 2, 2 over the first three steps.
        ParticleSystem* system = Launch({{"nEmission", "4"},
                                         {"fLifetime", "1"},
                                         {"fParticleLifeMin", "0.5"},
                                         {"fParticleLifeMax", "0.5"},
                                         {"dontStop_", dontStop ? "1" : "0"}});
        for (int i = 0; i < 3; ++i)
            manager->Update(0.25f);
        EXPECT_TRUE(system->IsRunning());
        const int before = system->GetParticleCount();
        manager->Update(0.25f); // 1 s since the start: stops, and still emits this step's particle
        EXPECT_FALSE(system->IsRunning());
        // With dontStop_ the emission still ends at fLifetime, but the system is not marked
        // stopped, which is why the manager keeps it even once empty.
        EXPECT_EQ(system->IsStopped(), !dontStop);
        EXPECT_EQ(system->GetParticleCount(), before); // one born, one (from 0.5 s) died
        manager->Update(0.25f);
        ASSERT_TRUE(manager->HasSystem(system));
        // Nothing is born after the stop: one particle dies and the last one born remains.
        EXPECT_EQ(system->GetParticleCount(), 1);
        manager->Update(0.25f);
        // The last particle dies here, and the stopped, empty system is deleted in this same
        // update, while the dontStop_ one stays and is destroyed by hand.
        EXPECT_EQ(manager->HasSystem(system), dontStop);
        if (dontStop)
        {
            EXPECT_EQ(system->GetParticleCount(), 0);
            manager->Update(5.0f);
            EXPECT_TRUE(manager->HasSystem(system));
            manager->DestroySystem(system);
        }
    }
}

TEST_F(ProgramHgeTest, AMoveSpreadsNewParticlesAlongIt)
{
    // 400 a second over one 0.25 s step makes 100 particles, all born during the move from x 0 to
    // x 100.
    ParticleSystem* system = Launch({{"nEmission", "400"}});
    system->MoveTo(100.0f, 0.0f, 0.0f, false);
    manager->Update(0.25f);
    ASSERT_EQ(system->GetParticleCount(), 100);
    float lowest = 1000.0f;
    float highest = -1000.0f;
    for (int i = 0; i < system->GetParticleCount(); ++i)
    {
        const Particle& particle = *system->GetParticle(i);
        // Each new particle lies on the path within 2 units; the checks on lowest and highest show
        // the births are spread along it, not bunched at one end.
        EXPECT_GE(particle.position.x, -2.0f);
        EXPECT_LE(particle.position.x, 102.0f);
        EXPECT_LE(std::fabs(particle.position.y), 2.0f);
        lowest = std::min(lowest, particle.position.x);
        highest = std::max(highest, particle.position.x);
    }
    EXPECT_LT(lowest, 20.0f);
    EXPECT_GT(highest, 80.0f);
}

// One particle placed by hand: at (10, 0) from the system, at rest, with the given accelerations.
TEST_F(ProgramHgeTest, AccelerationsActAlongAndAcrossTheDirectionFromTheSystem)
{
    struct Case
    {
        const char* what;
        float offsetX;
        float radial;
        float tangential;
        float gravity;
        float velocityX;
        float velocityY;
    };
    // Each acceleration acts for 0.25 s. Radial 4 along the direction from the system, here +x,
    // gives an x velocity of 1, and tangential 4 across it gives a y velocity of 1. Gravity 8
    // gives a y velocity of 2. At the system position there is no direction, so radial and
    // tangential add nothing.
    const Case cases[] = {
        {"radial", 10.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"tangential", 10.0f, 0.0f, 4.0f, 0.0f, 0.0f, 1.0f},
        {"gravity", 10.0f, 0.0f, 0.0f, 8.0f, 0.0f, 2.0f},
        {"at the system position", 0.0f, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // nEmission 4 gives exactly one particle in the first 0.25 s step, and Stop(false) keeps
        // it while no more are born.
        ParticleSystem* system = Launch({{"nEmission", "4"}}, 50.0f, 50.0f);
        manager->Update(0.25f);
        system->Stop(false);
        ASSERT_EQ(system->GetParticleCount(), 1);
        // motion points into the particle's own state, so these writes feed the next update, and
        // the same array holds its results afterwards.
        float* motion = system->GetParticle(0)->motion;
        motion[ProgramHGE::kLocationX] = 50.0f + c.offsetX;
        motion[ProgramHGE::kLocationY] = 50.0f;
        motion[ProgramHGE::kVelocityX] = 0.0f;
        motion[ProgramHGE::kVelocityY] = 0.0f;
        motion[ProgramHGE::kRadialAccel] = c.radial;
        motion[ProgramHGE::kTangentialAccel] = c.tangential;
        motion[ProgramHGE::kGravity] = c.gravity;
        manager->Update(0.25f);
        // The fast normalisation is within a fraction of a percent.
        EXPECT_NEAR(motion[ProgramHGE::kVelocityX], c.velocityX, 0.005f);
        EXPECT_NEAR(motion[ProgramHGE::kVelocityY], c.velocityY, 0.005f);
        // Speeds are per step: the velocity is added once.
        EXPECT_NEAR(system->GetParticle(0)->position.x, 50.0f + c.offsetX + c.velocityX, 0.005f);
        EXPECT_NEAR(system->GetParticle(0)->position.y, 50.0f + c.velocityY, 0.005f);
        manager->DestroySystem(system);
    }
}

TEST_F(ProgramHgeTest, ParticlesAgeTowardTheirEndValues)
{
    ParticleSystem* system = Launch({{"nEmission", "4"},
                                     {"fParticleLifeMin", "1"},
                                     {"fParticleLifeMax", "1"},
                                     {"fSizeStart", "2"},
                                     {"fSizeEnd", "4"},
                                     {"fSizeVar", "0"},
                                     {"fSpinStart", "10"},
                                     {"fSpinEnd", "30"},
                                     {"colColorStart.r", "200"},
                                     {"colColorEnd.r", "100"},
                                     {"colColorStart.a", "255"},
                                     {"colColorEnd.a", "55"}});
    // nEmission 4 yields one particle in this step; Stop(false) keeps it and prevents more.
    manager->Update(0.25f);
    system->Stop(false);
    const Particle& particle = *system->GetParticle(0);
    // Right after birth the particle holds the start values exactly.
    EXPECT_EQ(particle.scaleX, 2.0f);
    EXPECT_EQ(particle.angle, 0.0f);
    EXPECT_EQ(particle.color[0], 200);
    // Half of its 1 s life later each value is midway: size 2 to 4 gives 3, red 200 to 100 gives
    // 150, and alpha 255 to 55 gives 155.
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(particle.scaleX, 3.0f);
    EXPECT_FLOAT_EQ(particle.scaleY, 3.0f);
    EXPECT_FLOAT_EQ(particle.angle, 0.5f * 20.0f); // age x spin
    EXPECT_EQ(particle.color[0], 150);
    EXPECT_EQ(particle.color[3], 155);
    manager->Update(0.5f);
    // At age 1 the particle dies, and the stopped, empty system is deleted in the same update.
    EXPECT_FALSE(manager->HasSystem(system));
}

TEST_F(ProgramHgeTest, ZeroLifetimeHasNoRatesAndDiesInTheFirstUpdate)
{
    // 8 a second over 0.25 s gives two particles.
    ParticleSystem* system = Launch({{"nEmission", "8"}, {"fParticleLifeMin", "0"}, {"fParticleLifeMax", "0"}});
    manager->Update(0.25f);
    ASSERT_EQ(system->GetParticleCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const float* motion = system->GetParticle(i)->motion;
        // No rate comes from a zero life: size, spin and all four colour rates stay 0.
        EXPECT_EQ(motion[ProgramHGE::kSizeDelta], 0.0f);
        EXPECT_EQ(motion[ProgramHGE::kSpinDelta], 0.0f);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(motion[ProgramHGE::kColorDelta + channel], 0.0f);
    }
    system->Stop(false);
    // Zero-life particles are gone after the next update, and the stopped system goes with them.
    manager->Update(0.25f);
    EXPECT_FALSE(manager->HasSystem(system));
}

TEST_F(ProgramHgeTest, MatrixModeNeitherEmitsNorMoves)
{
    // With speed 5 the particles would move each step; matrix mode keeps both the count and the
    // positions as they were.
    ParticleSystem* system = Launch({{"nEmission", "8"}, {"fSpeedMin", "5"}, {"fSpeedMax", "5"}});
    manager->Update(0.25f);
    ASSERT_EQ(system->GetParticleCount(), 2);
    const float x = system->GetParticle(0)->position.x;
    system->matrixTransform_ = true;
    manager->Update(0.25f);
    EXPECT_EQ(system->GetParticleCount(), 2);
    EXPECT_EQ(system->GetParticle(0)->position.x, x);
}

TEST_F(ProgramHgeTest, DirectionAndSpreadAimTheEmission)
{
    // Direction 0 points to -y; a spread of 0 leaves exactly that direction.
    ParticleSystem* system = Launch({{"nEmission", "40"}, {"fSpread", "0"}, {"fSpeedMin", "3"}, {"fSpeedMax", "3"}});
    // 40 a second over 0.25 s gives 10 particles, each with velocity (0, -3) to within rounding.
    manager->Update(0.25f);
    ASSERT_EQ(system->GetParticleCount(), 10);
    for (int i = 0; i < system->GetParticleCount(); ++i)
    {
        const float* motion = system->GetParticle(i)->motion;
        EXPECT_NEAR(motion[ProgramHGE::kVelocityX], 0.0f, 1e-5f);
        EXPECT_NEAR(motion[ProgramHGE::kVelocityY], -3.0f, 1e-5f);
    }
}

} // namespace
