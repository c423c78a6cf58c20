// Debris particles: when the pipeline runs them, what one simulation step
// does to seeded state (drag and gravity, floor, walls, ageing, spawning),
// how the drawing composites pieces with the picture, and their GL life
// cycle inside FXBase (release, rebuild, failed compile).
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/gl/scoped_bindings.h"
#include "fxbase/debris.h"
#include "fxbase/materials.h"
#include "fxbase/target_pool.h"
#include "fxbase_glsl.h"
#include "support/gl_fxbase_support.h"
#include "support/gl_shader_probe.h"

namespace {

using namespace testgl::fxtest;
using fxbase::DebrisSystem;
using fxbase::kDebrisPieces;
using fxbase::MaterialRow;

constexpr float kAspect = static_cast<float>(kW) / static_cast<float>(kH);
constexpr float kDt = 1.0f / 60.0f;

// "Material" option values and table rows.
constexpr float kOptionNone = 0.0f;
constexpr float kOptionAuto = 1.0f;
constexpr float kOptionFragment = 2.0f;
enum Row { kFragment = 0, kWater = 3, kGasFire = 5, kLight = 6, kSparks = 7, kDigital = 9 };

// ---------------------------------------------------------------------------
// Pictures and frames through FXBase.

Image squareAt(int left) { return testgl::maskedSquare(left); }

// Frames of the square from x = 20, moving `step` pixels per frame at 60
// frames per second of host time. Answers the last input.
Image runSquare(TestFX& fx, FXHost& host, int step, int frames) {
  Image input;
  for (int i = 0; i < frames; ++i) {
    fx.hostTime = 10.0 + i / 60.0;
    input = squareAt(20 + step * i);
    EXPECT_EQ(host.frame(input), ffgl::kSuccess);
  }
  return input;
}

void chooseDebris(TestFX& fx, float material, float amount) {
  fx.set("Scope", 1.0f);  // Person: the alpha mask is the body
  fx.set("Mask_Source", 0.0f);
  fx.set("Motion_Sens", 1.0f);
  fx.set("Material", material);
  fx.set("Debris", amount);
}

std::vector<int> livingPieces(const DebrisSystem& debris) {
  const FieldImage s1 = testgl::readTarget(debris.state(1));
  std::vector<int> living;
  for (int i = 0; i < kDebrisPieces; ++i)
    if (s1.at(i, 0)[0] > 0.0f) living.push_back(i);
  return living;
}

bool validPremultiplied(const Image& image, std::string* where) {
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) {
        *where = "pixel " + std::to_string(x) + ", " + std::to_string(y);
        return false;
      }
    }
  return true;
}

using FXBaseDebris = FXTest;

TEST_F(FXBaseDebris, RunsOnlyWithAMaterialAndAnAmountAbove0001) {
  struct Case {
    const char* name;
    float material;
    float amount;
    bool runs;
  };
  const Case cases[] = {
      {"None at full amount", kOptionNone, 1.0f, false},
      {"Fragment at 0.001", kOptionFragment, 0.001f, false},
      {"Fragment just above 0.001", kOptionFragment, 0.002f, true},
      {"Auto", kOptionAuto, 0.35f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFX fx;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    chooseDebris(fx, c.material, c.amount);
    const Image input = runSquare(fx, host, 0, 2);
    EXPECT_EQ(fx.debris().frameCount(), c.runs ? 2u : 0u);
    EXPECT_EQ(fx.debris().programsReady(kFragment), c.runs);
    EXPECT_EQ(fx.debris().targetsReady(), c.runs);
    // A still body sheds nothing, so both ways the frame is the picture.
    EXPECT_EQ(host.output().rgba, input.rgba);
  }
}

// The moving square sheds pieces cut from its own picture; the frame stays
// valid premultiplied and shows the picture unchanged away from the pieces.
TEST_F(FXBaseDebris, MovingBodySpawnsPiecesAndStillBodyNone) {
  struct Case {
    const char* name;
    int step;
  };
  for (const Case& c : {Case{"still", 0}, Case{"moving", 6}}) {
    SCOPED_TRACE(c.name);
    TestFX fx;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    chooseDebris(fx, kOptionFragment, 0.5f);
    runSquare(fx, host, c.step, 6);
    const std::vector<int> living = livingPieces(fx.debris());
    if (c.step == 0) {
      EXPECT_TRUE(living.empty());
      continue;
    }
    ASSERT_FALSE(living.empty());
    // The same frames without debris give the main pass's picture.
    Image picture;
    {
      TestFX twin;
      FXHost twinHost(twin, kW, kH);
      ASSERT_EQ(twinHost.init(), ffgl::kSuccess);
      chooseDebris(twin, kOptionNone, 0.5f);
      runSquare(twin, twinHost, c.step, 6);
      picture = twinHost.output();
    }

    // Each living piece's atlas cell holds the opaque picture it was cut
    // from: pieces break off where the effect is visible.
    const FieldImage atlas = testgl::readTarget(fx.debris().atlas());
    const FieldImage s0 = testgl::readTarget(fx.debris().state(0));
    const FieldImage s2 = testgl::readTarget(fx.debris().state(2));
    const FieldImage s3 = testgl::readTarget(fx.debris().state(3));
    for (int i : living) {
      const float* centre = atlas.at((i % 12) * 32 + 16, (i / 12) * 32 + 16);
      EXPECT_GT(centre[3], 0.5f) << "piece " << i;
    }

    const Image out = host.output();
    std::string where;
    EXPECT_TRUE(validPremultiplied(out, &where)) << where;

    // Pixels out of every living piece's reach (the drawing's own bound
    // for a material without stretch, expansion or flutter, plus a pixel)
    // and above the floor band are the main pass's picture.
    int checked = 0;
    for (std::uint32_t y = 8; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        const glm::vec2 p((x + 0.5f) / kH, (y + 0.5f) / kH);  // aspect space
        bool reached = false;
        for (int i : living) {
          const float z = s3.at(i, 0)[0];
          const float persp = 2.0f / std::max(2.0f + z, 0.35f);
          const glm::vec2 centre(kAspect / 2, 0.5f);
          const glm::vec2 cp = centre + (glm::vec2(s0.at(i, 0)[0] * kAspect, s0.at(i, 0)[1]) - centre) * persp;
          const float speed = glm::length(glm::vec2(s0.at(i, 0)[2] * kAspect, s0.at(i, 0)[3])) * persp;
          const float reach = 1.7f * s2.at(i, 0)[0] * persp + 1.5f * speed * kDt;
          reached = reached || glm::length(p - cp) < reach + 1.0f / kH;
        }
        if (reached) continue;
        ++checked;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(out.at(x, y)[k], picture.at(x, y)[k]) << "pixel " << x << ", " << y;
      }
    EXPECT_GT(checked, static_cast<int>(kW * kH / 3)) << living.size() << " pieces";
  }
}

TEST_F(FXBaseDebris, ReleaseGLFreesEveryDebrisObjectAndTheNextFrameRebuilds) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  chooseDebris(fx, kOptionFragment, 1.0f);
  runSquare(fx, host, 6, 3);
  ASSERT_TRUE(fx.debris().targetsReady());
  ASSERT_EQ(fxbase::sharedTargetCount(), 1u);  // the debris target

  DebrisSystem& debris = fx.debris();
  std::vector<GLuint> textures;
  std::vector<GLuint> framebuffers;
  for (int k = 0; k < fxbase::kDebrisStateTextures; ++k)
    for (int member = 0; member < 2; ++member) {
      textures.push_back(debris.stateMember(k, member).texture());
      framebuffers.push_back(debris.stateMember(k, member).framebuffer());
    }
  textures.push_back(debris.atlas().texture());
  framebuffers.push_back(debris.atlas().framebuffer());
  textures.push_back(debris.pieceLists().texture());
  framebuffers.push_back(debris.pieceLists().framebuffer());
  textures.push_back(debris.reach().texture());
  framebuffers.push_back(debris.reach().framebuffer());
  const GLuint programs[] = {debris.simulationProgram().programName(), debris.atlasProgram().programName(),
                             debris.drawingProgram(kFragment).programName(), debris.listsProgram().programName(),
                             debris.reachProgram().programName()};
  const int index = debris.index();
  const double ptime = debris.ptime();

  fx.deinitGL();
  for (GLuint name : textures) EXPECT_FALSE(glIsTexture(name)) << name;
  for (GLuint name : framebuffers) EXPECT_FALSE(glIsFramebuffer(name)) << name;
  for (GLuint name : programs) EXPECT_FALSE(glIsProgram(name)) << name;
  EXPECT_EQ(fxbase::sharedTargetCount(), 0u);
  EXPECT_FALSE(debris.programsReady(kFragment));
  EXPECT_FALSE(debris.targetsReady());
  // The clocks and the index carry on.
  EXPECT_EQ(debris.frameCount(), 3u);
  EXPECT_EQ(debris.index(), index);
  EXPECT_EQ(debris.ptime(), ptime);

  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.hostTime = 20.0;
  ASSERT_EQ(host.frame(squareAt(40)), ffgl::kSuccess);
  EXPECT_TRUE(debris.programsReady(kFragment));
  EXPECT_TRUE(debris.targetsReady());
  EXPECT_EQ(debris.frameCount(), 4u);
  EXPECT_EQ(debris.index(), index ^ 1);
  EXPECT_NEAR(debris.ptime(), ptime + 1.0 / 60.0, 1e-9);
  EXPECT_TRUE(livingPieces(debris).empty());  // the state starts over
}

// A debris program that does not compile sends frames to the plain
// destinations until releaseGL, even once the text is good again.
TEST_F(FXBaseDebris, FailedCompileFallsBackToThePlainDestinationsUntilReleaseGL) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  chooseDebris(fx, kOptionFragment, 1.0f);
  fx.set("Render_Scale", 3.0f);  // 50%: the fallback is the intermediate target
  const Image input = testgl::solidImage(kW, kH, 200, 100, 50, 255);
  fx.set("Material", kOptionNone);
  ASSERT_EQ(host.frame(input), ffgl::kSuccess);
  const testgl::LiveGLObjects before = testgl::countLiveGLObjects();
  fx.set("Material", kOptionFragment);
  DebrisSystem::ProgramTexts texts{std::string(fxbase_glsl::kDebrisSimFs), std::string(fxbase_glsl::kDebrisAtlasFs),
                                   "#version 410 core\nvoid main() { broken }\n",
                                   std::string(fxbase_glsl::kDebrisListsFs), std::string(fxbase_glsl::kDebrisReachFs)};
  fx.debris().setProgramTexts(texts);

  ASSERT_EQ(host.frame(input), ffgl::kSuccess);
  EXPECT_FALSE(fx.debris().programsReady(kFragment));
  EXPECT_EQ(fx.debris().frameCount(), 0u);
  EXPECT_EQ(fx.mainStage().intermediateWidth(), 80);
  EXPECT_EQ(host.output().at(kW / 2, kH / 2)[0], 200);
  // The programs that did compile were released again, and no debris
  // target was made. (The frame's warm-up may have built another part's
  // program.)
  for (int k = 0; k < fxbase::kDebrisPrograms; ++k) EXPECT_FALSE(fx.debris().programReady(k)) << k;
  testgl::LiveGLObjects live = testgl::countLiveGLObjects();
  live.programs = before.programs;
  EXPECT_EQ(live, before);

  texts.drawing = std::string(fxbase_glsl::kDebrisDrawFs);
  fx.debris().setProgramTexts(texts);
  ASSERT_EQ(host.frame(input), ffgl::kSuccess);
  EXPECT_EQ(fx.debris().frameCount(), 0u);

  fx.deinitGL();
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  ASSERT_EQ(host.frame(input), ffgl::kSuccess);
  EXPECT_EQ(fx.debris().frameCount(), 1u);
  EXPECT_EQ(host.output().at(kW / 2, kH / 2)[0], 200);
}

// ---------------------------------------------------------------------------
// The debris system on seeded state and fields, without the pipeline.

struct PieceState {
  glm::vec4 s0{0.0f};  // position, velocity
  glm::vec4 s1{0.0f};  // life, gravity, angle, spin
  glm::vec4 s2{0.0f};  // size, seed, spawned, life scale
  glm::vec4 s3{0.0f};  // depth, depth velocity, tilt, tilt speed
};

class DebrisSystemGL : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(quad_.init(false));
    ASSERT_TRUE(debris_.compilePrograms(kFragment));
    ASSERT_TRUE(debris_.makeTargets());
  }
  void TearDown() override {
    debris_.release();
    quad_.release();
    GLTest::TearDown();
  }

  // Writes the pieces into the current members; pieces beyond the list are free.
  void seed(const std::vector<PieceState>& pieces) {
    std::array<std::vector<glm::vec4>, 4> texels;
    for (auto& t : texels) t.assign(kDebrisPieces, glm::vec4(0.0f));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      texels[0][i] = pieces[i].s0;
      texels[1][i] = pieces[i].s1;
      texels[2][i] = pieces[i].s2;
      texels[3][i] = pieces[i].s3;
    }
    for (int k = 0; k < 4; ++k) {
      ffglex::Scoped2DTextureBinding bind(debris_.stateMember(k, debris_.index()).texture());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT,
                      texels[static_cast<std::size_t>(k)].data());
    }
  }

  // The current members, one entry per piece.
  std::vector<PieceState> readState() const {
    std::array<FieldImage, 4> s;
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] = testgl::readTarget(debris_.state(k));
    std::vector<PieceState> pieces(kDebrisPieces);
    for (int i = 0; i < kDebrisPieces; ++i) {
      glm::vec4* slots[4] = {&pieces[i].s0, &pieces[i].s1, &pieces[i].s2, &pieces[i].s3};
      for (int k = 0; k < 4; ++k) {
        const float* t = s[static_cast<std::size_t>(k)].at(i, 0);
        *slots[k] = glm::vec4(t[0], t[1], t[2], t[3]);
      }
    }
    return pieces;
  }

  // One step, the atlas cut and the flip.
  void step(const fxbase::DebrisStep& inputs) {
    debris_.simulate(quad_, inputs);
    debris_.cutAtlas(quad_, inputs.picture, inputs.aspect);
    debris_.flip();
  }

  ffglex::ScreenQuad quad_;
  DebrisSystem debris_;
};

// A 4 x 4 float field of one value, or of a value rising upwards.
testgl::FloatImage field(glm::vec4 bottom, glm::vec4 top) {
  testgl::FloatImage image = testgl::FloatImage::filled(4, 4, bottom);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.set(x, y, bottom + (top - bottom) * (static_cast<float>(y) / 3.0f));
  return image;
}

// A test row: no turbulence, plain numbers.
MaterialRow testRow() {
  MaterialRow row = fxbase::kMaterials[kFragment];
  row.mTau = 0.5f;
  row.mTurb = 0.0f;
  row.mSizeMin = 0.01f;
  row.mSizeMax = 0.03f;  // middle 0.02
  row.mLife = 2.0f;
  row.mRest = 0.5f;
  row.mFric = 0.4f;
  row.mCollide = 1.0f;
  return row;
}

// Linear drag towards the terminal velocity (0, -g tau), solved in closed form.
struct Motion {
  glm::vec2 pos;
  glm::vec2 vel;
};
Motion dragged(glm::vec2 pos, glm::vec2 vel, float grav, float tau, float t) {
  const glm::vec2 terminal(0.0f, -grav * tau);
  const float k = std::exp(-t / tau);
  return {pos + terminal * t + (vel - terminal) * tau * (1.0f - k), terminal + (vel - terminal) * k};
}

void expectNear(glm::vec4 actual, glm::vec4 expected, float tolerance, const char* what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

TEST_F(DebrisSystemGL, OneStepFollowsTheMotionRules) {
  const MaterialRow row = testRow();
  const float tau = row.mTau;  // pieces of the middle size
  const float tauHeavy = row.mTau * 2.8f;

  // Each piece shows one rule; all run in one step.
  struct Case {
    const char* name;
    PieceState before;
    PieceState after;
  };
  std::vector<Case> cases;
  {
    // In the air: exact drag and gravity, rotation and depth, ageing with
    // the piece's own life scale.
    PieceState p;
    p.s0 = {0.5f, 0.7f, 0.3f, 0.2f};
    p.s1 = {0.8f, 4.9f, 0.1f, 2.0f};
    p.s2 = {0.02f, 12.0f, 0.0f, 1.25f};
    p.s3 = {0.1f, 0.5f, 0.3f, 1.0f};
    const Motion m = dragged({0.5f, 0.7f}, {0.3f, 0.2f}, 4.9f, tau, kDt);
    const float k = std::exp(-kDt / tau);
    PieceState q;
    q.s0 = {m.pos, m.vel};
    q.s1 = {0.8f - kDt / (2.0f * 1.25f), 4.9f, 0.1f + 2.0f * kDt, 2.0f * std::exp(-kDt / 1.5f)};
    q.s2 = {0.02f, 12.0f, 0.0f, 1.25f};
    q.s3 = {0.1f + 0.5f * k * kDt, 0.5f * k, 0.3f + kDt, std::exp(-kDt / 2.0f)};
    cases.push_back({"in the air", p, q});
  }
  {
    // Three times the middle size: the drag time is capped at 2.8 times.
    PieceState p;
    p.s0 = {0.3f, 0.8f, -0.2f, 0.0f};
    p.s1 = {0.5f, 3.0f, 0.0f, 0.0f};
    p.s2 = {0.06f, 1.0f, 0.0f, 0.0f};  // life scale 0 counts as 1
    const Motion m = dragged({0.3f, 0.8f}, {-0.2f, 0.0f}, 3.0f, tauHeavy, kDt);
    PieceState q = p;
    q.s0 = {m.pos, m.vel};
    q.s1.x = 0.5f - kDt / 2.0f;
    q.s2.w = 1.0f;
    cases.push_back({"heavy", p, q});
  }
  {
    // Falling onto the floor: lifted to its height, bounced with the
    // restitution, slowed, spin and tilt speed cut, tilt towards flat.
    PieceState p;
    p.s0 = {0.4f, 0.04f, 0.2f, -1.0f};
    p.s1 = {0.9f, 4.9f, 0.0f, 3.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    p.s3 = {0.0f, 0.0f, 0.5f, 2.0f};
    const Motion m = dragged({0.4f, 0.04f}, {0.2f, -1.0f}, 4.9f, tau, kDt);
    ASSERT_LT(m.pos.y, 0.04f);
    const float vx = m.vel.x * (1.0f - 0.7f * row.mFric) * std::exp(-kDt * 6.0f * row.mFric);
    const float tilt = 0.5f + 0.25f * (0.0f - 0.5f);  // a quarter of the way to flat (0)
    const float tspd = 2.0f * 0.3f;
    PieceState q;
    q.s0 = {m.pos.x, 0.03f + 0.5f * 0.02f, vx, -m.vel.y * row.mRest};
    q.s1 = {0.9f - kDt / 2.0f, 4.9f, 3.0f * 0.4f * kDt, 3.0f * 0.4f * std::exp(-kDt / 1.5f)};
    q.s2 = p.s2;
    q.s3 = {0.0f, 0.0f, tilt + tspd * kDt, tspd * std::exp(-kDt / 2.0f)};
    cases.push_back({"floor bounce", p, q});
  }
  {
    // Resting on the floor: gravity's pull bounces back below 0.06 and
    // becomes 0, so it stays at rest.
    PieceState p;
    p.s0 = {0.6f, 0.04f, 0.0f, 0.0f};
    p.s1 = {0.9f, 4.9f, 0.0f, 0.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    PieceState q = p;
    q.s0 = {0.6f, 0.04f, 0.0f, 0.0f};
    q.s1.x = 0.9f - kDt / 2.0f;
    cases.push_back({"rests", p, q});
  }
  {
    // Through the left wall: put back on it, bounced.
    PieceState p;
    p.s0 = {0.001f, 0.5f, -1.2f, 0.0f};
    p.s1 = {0.9f, 0.0f, 0.0f, 0.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    const Motion m = dragged({0.001f, 0.5f}, {-1.2f, 0.0f}, 0.0f, tau, kDt);
    ASSERT_LT(m.pos.x, 0.0f);
    PieceState q = p;
    q.s0 = {0.0f, m.pos.y, -m.vel.x * row.mRest, m.vel.y};
    q.s1.x = 0.9f - kDt / 2.0f;
    cases.push_back({"left wall", p, q});
  }
  {
    // Light (gravity at most 0.05): no floor, it falls out and dies.
    PieceState p;
    p.s0 = {0.5f, -0.199f, 0.0f, -0.5f};
    p.s1 = {0.9f, 0.04f, 0.0f, 0.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    const Motion m = dragged({0.5f, -0.199f}, {0.0f, -0.5f}, 0.04f, tau, kDt);
    PieceState q = p;
    q.s0 = {m.pos, m.vel};
    q.s1.x = 0.0f;
    cases.push_back({"falls out", p, q});
  }
  {
    // The last of its life: life stops at 0, the piece is free again.
    PieceState p;
    p.s0 = {0.5f, 0.5f, 0.0f, 0.0f};
    p.s1 = {0.001f, 0.0f, 0.0f, 0.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    PieceState q = p;
    q.s1.x = 0.0f;
    cases.push_back({"life runs out", p, q});
  }
  {
    // A free piece with nothing to spawn keeps its values.
    PieceState p;
    p.s0 = {0.2f, 0.3f, 0.4f, 0.5f};
    p.s1 = {0.0f, 1.0f, 2.0f, 3.0f};
    p.s2 = {0.02f, 7.0f, 1.0f, 0.8f};
    p.s3 = {0.5f, 0.1f, 0.2f, 0.3f};
    PieceState q = p;
    q.s2.z = 0.0f;  // spawned only in the frame of birth
    cases.push_back({"free", p, q});
  }

  std::vector<PieceState> pieces;
  for (const Case& c : cases) pieces.push_back(c.before);
  seed(pieces);
  const testgl::FloatTexture empty(testgl::FloatImage::filled(4, 4, glm::vec4(0.0f)));
  fxbase::DebrisStep inputs;
  inputs.picture = fxbase::TextureName{empty.id()};
  inputs.physField = fxbase::TextureName{empty.id()};
  inputs.maskField = fxbase::TextureName{empty.id()};
  inputs.motionField = fxbase::TextureName{empty.id()};
  inputs.dt = kDt;
  inputs.amount = 0.0f;
  inputs.aspect = kAspect;
  inputs.material = row;
  step(inputs);

  const std::vector<PieceState> after = readState();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expectNear(after[i].s0, cases[i].after.s0, 2e-5f, "s0");
    expectNear(after[i].s1, cases[i].after.s1, 2e-5f, "s1");
    expectNear(after[i].s2, cases[i].after.s2, 2e-5f, "s2");
    expectNear(after[i].s3, cases[i].after.s3, 2e-5f, "s3");
  }
}

// Inside the body (coverage 1, wide mask rising to the right, so the outward
// normal points left) a piece of the body's depth, old enough to have left
// its edge, bounces off when it moves in and is pushed out either way.
TEST_F(DebrisSystemGL, PiecesBounceOffTheBodyAtItsDepth) {
  const MaterialRow row = testRow();
  testgl::FloatImage maskImage = testgl::FloatImage::filled(4, 4, glm::vec4(0.0f));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) maskImage.set(x, y, {1.0f, 1.0f, 0.3f + 0.1f * static_cast<float>(x), 0.0f});
  const testgl::FloatTexture mask(maskImage);
  const testgl::FloatTexture still(testgl::FloatImage::filled(4, 4, glm::vec4(0.0f)));

  struct Case {
    const char* name;
    float vx;    // into the body when positive
    float life;  // 0.99: 0.02 s old, too young to collide
    float z;
    bool collides;
  };
  const Case cases[] = {
      {"moving in", 0.4f, 0.9f, 0.0f, true},
      {"moving out", -0.4f, 0.9f, 0.0f, true},
      {"just born", 0.4f, 0.99f, 0.0f, false},
      {"off the body's depth", 0.4f, 0.9f, 0.5f, false},
  };
  std::vector<PieceState> pieces;
  for (const Case& c : cases) {
    PieceState p;
    p.s0 = {0.5f, 0.5f, c.vx, 0.1f};
    p.s1 = {c.life, 0.0f, 0.0f, 0.0f};
    p.s2 = {0.02f, 5.0f, 0.0f, 1.0f};
    p.s3 = {c.z, 0.0f, 0.0f, 0.0f};
    pieces.push_back(p);
  }
  seed(pieces);
  fxbase::DebrisStep inputs;
  inputs.picture = inputs.physField = inputs.motionField = fxbase::TextureName{still.id()};
  inputs.maskField = fxbase::TextureName{mask.id()};
  inputs.dt = kDt;
  inputs.aspect = kAspect;
  inputs.material = row;
  step(inputs);
  const std::vector<PieceState> after = readState();

  const float tau = row.mTau;
  const float fr = row.mFric;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Motion m = dragged({0.5f, 0.5f}, {c.vx, 0.1f}, 0.0f, tau, kDt);
    glm::vec2 pos = m.pos;
    glm::vec2 vel = m.vel;
    float spin = 0.0f;
    float tspd = 0.0f;
    if (c.collides) {
      if (c.vx > 0.0f) {
        // Normal speed reflected with the restitution, the grazing speed
        // slowed by the friction, which also sets the piece tumbling.
        vel = {-row.mRest * m.vel.x, m.vel.y * (1.0f - fr)};
        spin = m.vel.y * 40.0f * fr;
        tspd = m.vel.x * kAspect * 6.0f * fr;
      }
      pos.x -= (0.5f * 0.03f + 0.004f) / kAspect;  // soft mask 1: the deepest push
    }
    expectNear(after[i].s0, glm::vec4(pos, vel), 2e-5f, "s0");
    EXPECT_NEAR(after[i].s1.z, spin * kDt, 2e-5f);
    EXPECT_NEAR(after[i].s1.w, spin * std::exp(-kDt / 1.5f), 2e-5f);
    EXPECT_NEAR(after[i].s3.z, tspd * kDt, 2e-5f);
    EXPECT_NEAR(after[i].s3.w, tspd * std::exp(-kDt / 2.0f), 2e-5f);
  }
}

// The drag and gravity step is exact: two half frames land where one whole
// frame does.
TEST_F(DebrisSystemGL, DragAndGravityDoNotDependOnTheFrameRate) {
  PieceState p;
  p.s0 = {0.3f, 0.9f, 0.8f, 0.6f};
  p.s1 = {1.0f, 4.9f, 0.0f, 0.0f};
  p.s2 = {0.012f, 1.0f, 0.0f, 1.0f};
  const testgl::FloatTexture empty(testgl::FloatImage::filled(4, 4, glm::vec4(0.0f)));
  fxbase::DebrisStep inputs;
  inputs.picture = inputs.physField = inputs.maskField = inputs.motionField = fxbase::TextureName{empty.id()};
  inputs.aspect = kAspect;
  inputs.material = testRow();

  inputs.dt = 1.0f / 30.0f;
  seed({p});
  step(inputs);
  const glm::vec4 whole = readState()[0].s0;

  inputs.dt = 1.0f / 60.0f;
  seed({p});
  step(inputs);
  step(inputs);
  const glm::vec4 halves = readState()[0].s0;
  expectNear(halves, whole, 1e-5f, "position and velocity");
  EXPECT_LT(whole.w, 0.6f);  // gravity acted
}

// Spawning on hand-made fields: the body's edge everywhere (wide mask one
// half), an opaque picture, a chosen body velocity and edge direction.
TEST_F(DebrisSystemGL, PiecesSpawnOnlyWhereTheBodyMovesOrDrips) {
  struct Case {
    const char* name;
    int row;
    glm::vec2 bodyVelocity;
    float maskSlope;  // wide mask rise from bottom to top: >0 the edge faces down
    bool spawns;
    bool drips;
  };
  const Case cases[] = {
      {"moving body", kFragment, {0.5f, 0.0f}, 0.0f, true, false},
      {"still body", kFragment, {0.0f, 0.0f}, 0.0f, false, false},
      {"still body, dripping material, edge facing down", kWater, {0.0f, 0.0f}, 0.2f, true, true},
      {"still body, dripping material, edge facing up", kWater, {0.0f, 0.0f}, -0.2f, false, false},
  };
  // A picture whose red and green are the position: patches show where
  // they were cut.
  const Image pictureImage = testgl::makeImage(kW, kH, [](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 255 / (kW - 1)),
                                       static_cast<std::uint8_t>(y * 255 / (kH - 1)), 0, 255};
  });
  hostkit::HostTexture picture;
  picture.create(kW, kH, pictureImage.rgba.data());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MaterialRow& row = fxbase::kMaterials[static_cast<std::size_t>(c.row)];
    const testgl::FloatTexture body(field({c.bodyVelocity, 0.0f, 0.0f}, {c.bodyVelocity, 0.0f, 0.0f}));
    const float slope = c.maskSlope / 2.0f;
    const testgl::FloatTexture mask(field({1.0f, 1.0f, 0.5f - slope, 0.0f}, {1.0f, 1.0f, 0.5f + slope, 0.0f}));
    ASSERT_TRUE(debris_.makeTargets());  // every piece free, the atlas empty
    fxbase::DebrisStep inputs;
    inputs.picture = fxbase::TextureName{picture.name()};
    inputs.physField = fxbase::TextureName{body.id()};
    inputs.maskField = inputs.motionField = fxbase::TextureName{mask.id()};
    inputs.useMotion = false;
    inputs.amount = 1.0f;
    inputs.seed = 7.3f;
    inputs.aspect = kAspect;
    inputs.material = row;
    step(inputs);

    const std::vector<PieceState> after = readState();
    const FieldImage atlas = testgl::readTarget(debris_.atlas());
    int spawned = 0;
    for (int i = 0; i < kDebrisPieces; ++i) {
      const PieceState& p = after[static_cast<std::size_t>(i)];
      const float* cell = atlas.at((i % 12) * 32 + 16, (i / 12) * 32 + 16);
      if (p.s1.x <= 0.0f) {
        EXPECT_EQ(p.s2.z, 0.0f) << i;
        EXPECT_EQ(cell[3], 0.0f) << i;  // the cell keeps its (empty) picture
        continue;
      }
      ++spawned;
      EXPECT_EQ(p.s1.x, 1.0f) << i;
      EXPECT_EQ(p.s2.z, 1.0f) << i;
      EXPECT_GE(p.s2.x, 0.4f * row.mSizeMin) << i;
      EXPECT_LE(p.s2.x, 2.0f * row.mSizeMax) << i;
      EXPECT_GE(p.s2.w, 0.6f) << i;
      EXPECT_LE(p.s2.w, 1.4f) << i;
      EXPECT_EQ(p.s3.x, 0.0f) << i;
      if (c.drips) {
        expectNear(glm::vec4(glm::vec2(p.s0.z, p.s0.w), p.s3.y, 0.0f), glm::vec4(0.0f, -0.05f, 0.0f, 0.0f), 1e-6f,
                   "drip velocity");
      } else {
        // Thrown along with the body, rightwards.
        EXPECT_GT(p.s0.z, 0.0f) << i;
      }
      // The cell holds the picture around the spawn point.
      EXPECT_NEAR(cell[0], p.s0.x, 0.02f) << i;
      EXPECT_NEAR(cell[1], p.s0.y, 0.03f) << i;
      EXPECT_EQ(cell[3], 1.0f) << i;
    }
    if (c.spawns)
      EXPECT_GT(spawned, c.drips ? 3 : 20);
    else
      EXPECT_EQ(spawned, 0);
  }
  picture.release();
}

// ---------------------------------------------------------------------------
// Drawing seeded pieces over a picture.

class DebrisDrawing : public DebrisSystemGL {
 protected:
  // Fills the atlas with one premultiplied colour.
  void fillAtlas(glm::vec4 colour) {
    ffglex::ScopedFramebufferBinding bind(debris_.atlas().framebuffer());
    glViewport(0, 0, fxbase::kDebrisAtlasWidth, fxbase::kDebrisAtlasHeight);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  }

  // Compiles every program the drawing of a material may use, each
  // material's drawing with its row's values as constants or, without
  // `constants`, all with the values as uniforms.
  void compileEveryDrawing(bool constants) {
    debris_.releasePrograms();
    debris_.setMaterialConstants(constants);
    for (int k = 0; k < fxbase::kDebrisPrograms; ++k) ASSERT_TRUE(debris_.compileProgram(k)) << k;
  }

  // Lists the pieces per tile and draws with material row `row`; without
  // `listed` no lists are made, and a system that never made any visits
  // every piece per pixel. The drawing goes to a viewport of kW x kH whose
  // corner is `corner` pixels into a framebuffer as much larger; answers
  // the viewport's pixels.
  Image draw(const Image& pictureImage, int row, bool listed = true, glm::ivec2 corner = {0, 0}) {
    hostkit::HostTexture picture;
    picture.create(kW, kH, pictureImage.rgba.data());
    hostkit::HostFramebuffer out;
    const auto outWidth = static_cast<std::uint32_t>(static_cast<int>(kW) + corner.x);
    EXPECT_TRUE(out.create(outWidth, static_cast<std::uint32_t>(static_cast<int>(kH) + corner.y)));
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    fxbase::DebrisDraw frame;
    frame.picture = fxbase::TextureName{picture.name()};
    frame.x = corner.x;
    frame.y = corner.y;
    frame.width = kW;
    frame.height = kH;
    frame.aspect = kAspect;
    frame.ptime = 1.0f;
    frame.materialRow = row;
    if (listed) debris_.listPieces(quad_, frame);
    out.bindForFrame(clear);
    glViewport(corner.x, corner.y, static_cast<GLsizei>(kW), static_cast<GLsizei>(kH));
    debris_.draw(quad_, frame);
    const std::vector<std::uint8_t> all = out.read();
    Image image{kW, kH, {}};
    for (std::uint32_t y = 0; y < kH; ++y) {
      const auto row0 = all.begin() + ((y + static_cast<std::uint32_t>(corner.y)) * outWidth + corner.x) * 4;
      image.rgba.insert(image.rgba.end(), row0, row0 + kW * 4);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    out.release();
    picture.release();
    return image;
  }
};

PieceState pieceAt(glm::vec2 pos, float z, float size) {
  PieceState p;
  p.s0 = {pos, 0.0f, 0.0f};
  p.s1 = {1.0f, 4.9f, 0.0f, 0.0f};
  p.s2 = {size, 40.0f, 0.0f, 1.0f};
  p.s3 = {z, 0.0f, 0.0f, 0.0f};
  return p;
}

// Flying at the camera a piece covers the picture; at the body's depth or
// beyond it is hidden behind an opaque picture.
TEST_F(DebrisDrawing, PiecesInFrontCoverThePictureAndPiecesBehindAreHidden) {
  const Image grey = testgl::solidImage(kW, kH, 100, 100, 100, 255);
  fillAtlas({1.0f, 0.0f, 0.0f, 1.0f});
  for (float z : {-0.5f, 0.0f, 1.0f}) {
    SCOPED_TRACE(z);
    seed({pieceAt({0.5f, 0.5f}, z, 0.05f)});
    const Image out = draw(grey, kFragment);
    const std::uint8_t* centre = out.at(kW / 2, kH / 2);
    if (z < -0.05f) {
      EXPECT_GT(centre[0], centre[1] + 40);  // the red piece, lit
      EXPECT_EQ(centre[3], 255);
    } else {
      EXPECT_EQ(out.rgba, grey.rgba);
    }
    // Far from the piece the picture is untouched in every case.
    EXPECT_EQ(out.at(10, 80)[0], 100);
    EXPECT_EQ(out.at(150, 20)[0], 100);
  }
}

// Behind a transparent picture the pieces show through, and so does a
// contact shadow on the floor under a piece lying there.
TEST_F(DebrisDrawing, BehindATransparentPictureShowsPiecesAndTheirFloorShadow) {
  const Image clear = testgl::solidImage(kW, kH, 0, 0, 0, 0);
  fillAtlas({0.0f, 0.0f, 1.0f, 1.0f});
  seed({pieceAt({0.5f, 0.05f}, 0.0f, 0.02f), pieceAt({0.25f, 0.6f}, 0.0f, 0.03f)});
  const Image out = draw(clear, kFragment);
  EXPECT_GT(out.at(kW / 4, static_cast<std::uint32_t>(0.6f * kH))[2], 40);
  // Just under the low piece, in the floor band: shadow, alpha without colour.
  const std::uint8_t* shadow = out.at(kW / 2 + 1, 2);
  EXPECT_GT(shadow[3], 40);
  EXPECT_EQ(shadow[2], 0);
  // No shadow under the high piece.
  EXPECT_EQ(out.at(kW / 4, 1)[3], 0);
}

// A pixel visits only the pieces listed for its tile, turns away those out
// of reach after one read, and draws with its material's own program; a
// tile that lists none is drawn with the program of the picture alone.
// Pieces all over the picture and beyond it, in front and behind, fast and
// slow, dying, free, and low enough to cast floor shadows; then a few in
// one corner, which leave most tiles empty. For every material the frame is
// the same to the byte as when every pixel visits all 96 pieces with the one
// program that takes the material as uniforms, also drawn into a viewport
// away from the framebuffer's corner.
TEST_F(DebrisDrawing, ListedPiecesAndMaterialProgramsDrawExactlyWhatTheGenericDrawingOfAllPiecesDraws) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<PieceState> everywhere;
  for (int i = 0; i < kDebrisPieces; ++i) {
    PieceState p;
    const float y = i % 4 == 0 ? 0.03f + 0.2f * unit(random) : unit(random);
    p.s0 = {1.3f * unit(random) - 0.15f, y, 3.0f * (unit(random) - 0.5f), 3.0f * (unit(random) - 0.5f)};
    p.s1 = {i % 9 == 0 ? 0.0f : unit(random), 4.9f, 6.0f * unit(random), unit(random)};
    p.s2 = {0.004f + 0.06f * unit(random), 97.0f * unit(random), 0.0f, 1.0f};
    p.s3 = {2.0f * (unit(random) - 0.5f), 0.0f, 6.0f * unit(random), 0.0f};
    everywhere.push_back(p);
  }
  std::vector<PieceState> inOneCorner;
  for (int i = 0; i < 6; ++i) {
    PieceState p = everywhere[static_cast<std::size_t>(i) + 1];
    p.s0.x = 0.8f + 0.03f * static_cast<float>(i);
    p.s0.y = i % 2 ? 0.05f : 0.85f;
    inOneCorner.push_back(p);
  }
  const Image picture = testgl::makeImage(kW, kH, [](std::uint32_t x, std::uint32_t y) {
    const auto a = static_cast<std::uint8_t>(x < kW / 2 ? 255 : 90);
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * a / kW), static_cast<std::uint8_t>(y * a / kH),
                                       static_cast<std::uint8_t>(a / 3), a};
  });
  for (const std::vector<PieceState>* pieces : {&everywhere, &inOneCorner}) {
    SCOPED_TRACE(pieces->size());
    // Fresh targets: no lists until the listed drawings make them.
    ASSERT_TRUE(debris_.makeTargets());
    fillAtlas({0.6f, 0.3f, 0.2f, 0.8f});
    seed(*pieces);
    ASSERT_NO_FATAL_FAILURE(compileEveryDrawing(false));
    std::vector<Image> everyPiece;
    for (int row = 0; row < fxbase::kMaterialCount; ++row) everyPiece.push_back(draw(picture, row, false));
    ASSERT_NO_FATAL_FAILURE(compileEveryDrawing(true));
    for (int row = 0; row < fxbase::kMaterialCount; ++row) {
      SCOPED_TRACE(row);
      const Image& expected = everyPiece[static_cast<std::size_t>(row)];
      EXPECT_NE(expected.rgba, picture.rgba);
      EXPECT_EQ(draw(picture, row).rgba, expected.rgba);
      EXPECT_EQ(draw(picture, row, true, {37, 21}).rgba, expected.rgba);
    }
  }
}

// Glowing materials add light beyond 1; the frame is still valid
// premultiplied RGBA, and the pieces do show.
TEST_F(DebrisDrawing, OutputIsValidPremultipliedEvenWithGlowBeyondOne) {
  const Image halfClear = testgl::solidImage(kW, kH, 60, 30, 10, 128);
  fillAtlas({1.0f, 0.9f, 0.8f, 1.0f});
  std::vector<PieceState> pieces;
  for (int i = 0; i < kDebrisPieces; ++i)
    pieces.push_back(pieceAt({0.45f + 0.001f * static_cast<float>(i % 10), 0.5f}, i % 2 ? -0.3f : 0.3f, 0.03f));
  seed(pieces);
  ASSERT_NO_FATAL_FAILURE(compileEveryDrawing(true));
  for (int row : {kGasFire, kLight, kSparks, kWater, kDigital}) {
    SCOPED_TRACE(row);
    const Image out = draw(halfClear, row);
    std::string where;
    EXPECT_TRUE(validPremultiplied(out, &where)) << where;
    const std::uint8_t* centre = out.at(static_cast<std::uint32_t>(0.45f * kW + 1), kH / 2);
    EXPECT_GT(centre[3], 128);
    EXPECT_EQ(out.at(5, kH - 5)[3], 128);
  }
}

}  // namespace
