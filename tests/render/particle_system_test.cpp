#include "particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime_rand.h"

namespace {

std::vector<float> BirthTimes(const CParticleSystem& ps) {
  std::vector<float> times;
  for (const Particle* p = ps.liveList; p; p = p->next) times.push_back(p->birthTime);
  return times;
}

TEST(RuntimeRand, FollowsTheSeedOneSequence) {
  // Only this test draws from the generator before the particle tests below need it fresh.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(RuntimeRand(), value);
}

TEST(ParticleSystem, EmitsOncePerIntervalStrictlyAfterIt) {
  CParticleSystem ps;
  ps.maxParticles = 100;
  ps.emitCount = 1;
  ps.emitInterval = 0.05f;
  ps.lifetime = 10.0f;
  ps.spread = 0.0f;
  ps.Update(0.04f);
  EXPECT_EQ(ps.liveCount, 0u);
  ps.Update(0.04f);  // 0.08 - 0 > 0.05
  ASSERT_EQ(ps.liveCount, 1u);
  EXPECT_FLOAT_EQ(ps.liveList->birthTime, 0.08f);
  ps.Update(0.04f);  // 0.12 - 0.08 is not more than 0.05
  EXPECT_EQ(ps.liveCount, 1u);
  ps.Update(0.04f);
  EXPECT_EQ(ps.liveCount, 2u);
  EXPECT_FLOAT_EQ(ps.liveList->birthTime, 0.16f);
  ps.Release();
}

TEST(ParticleSystem, LargeStepEmitsOnlyOnceAndNewbornsDoNotMove) {
  CParticleSystem ps;
  ps.maxParticles = 100;
  ps.emitCount = 3;
  ps.emitInterval = 0.05f;
  ps.lifetime = 10.0f;
  ps.spread = 0.0f;
  ps.emitterPos = D3DXVECTOR3(1, 2, 3);
  ps.emitVelocity = D3DXVECTOR3(0, 10, 0);
  ps.relax = false;
  ps.Update(1.0f);
  EXPECT_EQ(ps.liveCount, 3u);
  for (const Particle* p = ps.liveList; p; p = p->next) {
    EXPECT_EQ(p->position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(p->velocity, D3DXVECTOR3(0, 10, 0));
  }
  ps.Update(0.5f);  // the first three move 0.5 s at 10 units/s; three more are born still
  ASSERT_EQ(ps.liveCount, 6u);
  std::vector<float> heights;
  for (const Particle* p = ps.liveList; p; p = p->next) heights.push_back(p->position.y);
  EXPECT_EQ(heights, (std::vector<float>{2, 2, 2, 7, 7, 7}));
  ps.Release();
}

TEST(ParticleSystem, VelocityAcceleratesThenRelaxesTowardTheTarget) {
  CParticleSystem ps;
  ps.maxParticles = 1;
  ps.emitInterval = 0.0f;
  ps.lifetime = 100.0f;
  ps.spread = 0.0f;
  ps.targetVelocity = D3DXVECTOR3(0, 0, -40);
  ps.Update(0.04f);  // born with zero velocity
  ps.Update(0.04f);
  EXPECT_FLOAT_EQ(ps.liveList->velocity.z, -1.6f);  // 4 % of the way to -40
  EXPECT_FLOAT_EQ(ps.liveList->position.z, -1.6f * 0.04f);

  ps.acceleration = D3DXVECTOR3(10, 0, 0);
  ps.relax = false;
  ps.Update(0.5f);
  EXPECT_FLOAT_EQ(ps.liveList->velocity.x, 5.0f);
  EXPECT_FLOAT_EQ(ps.liveList->velocity.z, -1.6f);
  ps.Release();
}

TEST(ParticleSystem, CapsLiveParticlesAndRecyclesDeadRecords) {
  CParticleSystem ps;
  ps.maxParticles = 4;
  ps.emitCount = 2;
  ps.emitInterval = 0.0f;
  ps.lifetime = 0.25f;
  ps.spread = 0.0f;
  for (int i = 0; i < 3; ++i) ps.Update(0.1f);  // births at 0.1, 0.2, 0.3 (capped)
  EXPECT_EQ(ps.liveCount, 4u);
  EXPECT_EQ(BirthTimes(ps), (std::vector<float>{0.2f, 0.2f, 0.1f, 0.1f}));

  const Particle* firstRecords[2] = {ps.liveList->next->next, ps.liveList->next->next->next};
  ps.Update(0.1f);  // 0.4: the two born at 0.1 die (age 0.3), two are born into their records
  EXPECT_EQ(ps.liveCount, 4u);
  EXPECT_TRUE(ps.liveList == firstRecords[0] || ps.liveList == firstRecords[1]);
  EXPECT_EQ(ps.freeList, nullptr);
  ps.Release();
  EXPECT_EQ(ps.liveList, nullptr);
  EXPECT_EQ(ps.liveCount, 0u);
}

TEST(ParticleSystem, SpreadAddsARandomUnitVectorScaled) {
  CParticleSystem ps;
  ps.maxParticles = 8;
  ps.emitCount = 8;
  ps.emitInterval = 0.0f;
  ps.lifetime = 10.0f;
  ps.spread = 3.0f;
  ps.emitVelocity = D3DXVECTOR3(0, 50, 0);
  ps.Update(0.1f);
  ASSERT_EQ(ps.liveCount, 8u);
  bool allSame = true;
  for (const Particle* p = ps.liveList; p; p = p->next) {
    D3DXVECTOR3 offset = p->velocity - ps.emitVelocity;
    EXPECT_NEAR(D3DXVec3Length(&offset), 3.0f, 1e-4f);
    allSame = allSame && offset == ps.liveList->velocity - ps.emitVelocity;
  }
  EXPECT_FALSE(allSame);
  ps.Release();
}

TEST(ParticleSystem, RandomUnitVectorHasUnitLength) {
  for (int i = 0; i < 100; ++i) {
    D3DXVECTOR3 v;
    RandomUnitVector(&v);
    EXPECT_NEAR(D3DXVec3Length(&v), 1.0f, 1e-5f);
    EXPECT_LE(std::fabs(v.z), 1.0f);
  }
}

// Hand-worked steps, exact in binary fractions: each update first adds dt x acceleration, then
// relaxes the new velocity by dt x (target - velocity), then moves by dt x the velocity after both.
TEST(ParticleSystem, AcceleratesThenRelaxesThenMovesByTheNewVelocity) {
  CParticleSystem ps;
  ps.maxParticles = 1;
  ps.emitInterval = 0.0f;
  ps.lifetime = 100.0f;
  ps.spread = 0.0f;
  ps.emitterPos = D3DXVECTOR3(1, 2, 3);
  ps.emitVelocity = D3DXVECTOR3(2, 0, 0);
  ps.acceleration = D3DXVECTOR3(10, 0, 0);
  ps.targetVelocity = D3DXVECTOR3(0, 0, -40);
  ps.Update(0.25f);  // born at 0.25, unmoved
  ASSERT_EQ(ps.liveCount, 1u);
  const struct {
    float dt;
    D3DXVECTOR3 velocity, position;
  } steps[] = {
      // (2, 0, 0) + 0.25 (10, 0, 0) = (4.5, 0, 0); + 0.25 ((0, 0, -40) - (4.5, 0, 0))
      {0.25f, {3.375f, 0, -10}, {1.84375f, 2, 0.5f}},
      // (3.375, 0, -10) + 0.5 (10, 0, 0) = (8.375, 0, -10); + 0.5 ((0, 0, -40) - that)
      {0.5f, {4.1875f, 0, -25}, {3.9375f, 2, -12}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.dt);
    ps.Update(step.dt);
    EXPECT_EQ(ps.liveList->velocity, step.velocity);
    EXPECT_EQ(ps.liveList->position, step.position);
  }
  ps.Release();
}

// An emission needs strictly more than the interval since the last one; a particle dies in the
// first update at which its age reaches its lifetime.
TEST(ParticleSystem, EmitsAfterMoreThanTheIntervalAndDiesAtItsLifetime) {
  CParticleSystem ps;
  ps.maxParticles = 10;
  ps.emitInterval = 0.25f;
  ps.lifetime = 0.5f;
  ps.spread = 0.0f;
  const struct {
    float time;  // systemTime after the update
    std::vector<float> births;
  } steps[] = {
      {0.125f, {}},
      {0.25f, {}},  // 0.25 since the start is not more than the interval
      {0.375f, {0.375f}},
      {0.5f, {0.375f}},
      {0.625f, {0.375f}},  // 0.25 since the last emission
      {0.75f, {0.75f, 0.375f}},
      {0.875f, {0.75f}},  // the first is 0.5 old: it dies
      {1.0f, {0.75f}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.time);
    ps.Update(0.125f);
    EXPECT_EQ(ps.systemTime, step.time);
    EXPECT_EQ(BirthTimes(ps), step.births);
    EXPECT_EQ(ps.liveCount, step.births.size());
  }
  ASSERT_NE(ps.freeList, nullptr);
  EXPECT_EQ(ps.freeList->birthTime, 0.375f);
  ps.Release();
}

}  // namespace
