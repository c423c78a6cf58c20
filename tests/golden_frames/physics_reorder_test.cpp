// A reordering change (the rule in the README): the physics solve reads the
// optical flow's terms from a prep pass instead of from the fields directly,
// the same maths in another order, so only float rounding may differ. It is
// measured on the mask fields of the built-in scene against the solve that
// reads the fields directly, on the half floats the field targets store:
//   one step: given the same stored inputs, every texel within 2 ulp and at
//     most 1 % of texels differing by 1 ulp or more;
//   drift: each fed its own results for 30 frames, within 4 ulp for all but
//     0.1 % of texels and within 32 ulp for every one.
// An ulp is the spacing of half floats at a value's magnitude, but at least
// at 1/32, the flow's noise gate (0.03 field units per second): a smaller
// value is the remainder of terms that cancel, and its last bits change
// with any order of the maths. The solve feeds back through gates
// (smoothstep of the flow, the neighbours' velocities), so a few texels
// drift further than one step moves them. The bounds are those another
// rounding of the same maths keeps: the direct solve against itself, with
// its window positions taken from the pixel's corner instead of its
// interpolated coordinate, differs in one step by up to 85 ulp counted
// without the floor and 2 with it, and drifts by up to 18 ulp, 0.01 % of
// texels beyond 4.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/physics_passes.h"
#include "fxbase_glsl.h"
#include "golden_frames/scene_input.h"
#include "golden_test_glsl.h"
#include "support/gl_fixture.h"
#include "support/gl_fxbase_support.h"

namespace {

constexpr int kFrames = 30;
constexpr float kDt = 1.0f / static_cast<float>(goldentest::kFrameRate);
constexpr int kOneStepUlps = 2;
constexpr double kOneStepDiffering = 0.01;
constexpr double kDriftUlps = 4.0;
constexpr double kDriftBeyond = 0.001;
constexpr double kDriftLargest = 32.0;

// A field target's texels as it stores them: four half floats each.
using HalfTexels = std::vector<std::uint16_t>;

struct PhysicsState {
  HalfTexels spring;
  HalfTexels velocity;
};

float halfToFloat(std::uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1f;
  const int mantissa = bits & 0x3ff;
  const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                        : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return bits & 0x8000 ? -magnitude : magnitude;
}

constexpr float kUlpFloor = 1.0f / 32.0f;

// The distance of two stored values in ulps of the larger magnitude (at
// least kUlpFloor's).
double ulpDistance(std::uint16_t a, std::uint16_t b) {
  const float x = halfToFloat(a), y = halfToFloat(b);
  int exponent = 0;
  std::frexp(std::max({std::fabs(x), std::fabs(y), kUlpFloor}), &exponent);
  // Half floats carry 10 bits below the leading one.
  return std::fabs(static_cast<double>(x) - y) / std::ldexp(1.0, exponent - 11);
}

// Over the texels of fields, each counted by its channel furthest apart.
struct UlpDistance {
  double largest = 0.0;
  std::size_t texels = 0;
  std::size_t differing = 0;    // by 1 ulp or more
  std::size_t beyondDrift = 0;  // by more than kDriftUlps
  double share(std::size_t count) const { return texels ? static_cast<double>(count) / texels : 0.0; }
  void add(const HalfTexels& a, const HalfTexels& b) {
    for (std::size_t i = 0; i < a.size(); i += 4) {
      double worst = 0.0;
      for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, ulpDistance(a[i + c], b[i + c]));
      largest = std::max(largest, worst);
      differing += worst >= 1.0 ? 1 : 0;
      beyondDrift += worst > kDriftUlps ? 1 : 0;
      ++texels;
    }
  }
};

UlpDistance distance(const PhysicsState& a, const PhysicsState& b) {
  UlpDistance d;
  d.add(a.spring, b.spring);
  d.add(a.velocity, b.velocity);
  return d;
}

HalfTexels readHalves(const ffglex::RenderTarget& target) {
  HalfTexels texels(static_cast<std::size_t>(target.width()) * target.height() * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
  glReadPixels(0, 0, static_cast<GLsizei>(target.width()), static_cast<GLsizei>(target.height()), GL_RGBA,
               GL_HALF_FLOAT, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return texels;
}

void uploadHalves(const ffglex::RenderTarget& target, const HalfTexels& texels) {
  glBindTexture(GL_TEXTURE_2D, target.texture());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(target.width()), static_cast<GLsizei>(target.height()),
                  GL_RGBA, GL_HALF_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The two solves on half-float field targets like the field stage's.
class PhysicsRig {
 public:
  PhysicsRig(std::uint32_t width, std::uint32_t height) {
    for (ffglex::RenderTarget* target : {&mask_, &velocity_, &spring_, &springOut_, &velocityOut_})
      EXPECT_TRUE(target->create(width, height, GL_RGBA16F));
    EXPECT_TRUE(out_.create({&springOut_, &velocityOut_}));
    EXPECT_TRUE(quad_.init(false));
    const std::string reference =
        std::string(fxbase_glsl::kPhysicsFs) + std::string(golden_test_glsl::kDirectFlowTermsFs);
    EXPECT_TRUE(fxbase::compileAuxiliary(reference_, reference));
    EXPECT_TRUE(candidate_.compile());
    EXPECT_TRUE(candidate_.makeTarget(width, height));
  }
  ~PhysicsRig() {
    candidate_.release();
    reference_.release();
    quad_.release();
    out_.release();
    for (ffglex::RenderTarget* target : {&mask_, &velocity_, &spring_, &springOut_, &velocityOut_}) target->release();
  }
  PhysicsRig(const PhysicsRig&) = delete;
  PhysicsRig& operator=(const PhysicsRig&) = delete;

  // One step of the candidate (prep pass and solve, as the field stage runs
  // them) or of the reference (the solve reading the fields directly).
  PhysicsState step(bool candidate, const HalfTexels& mask, const PhysicsState& last, float warm) {
    uploadHalves(mask_, mask);
    uploadHalves(velocity_, last.velocity);
    uploadHalves(spring_, last.spring);
    const float texelX = 1.0f / static_cast<float>(mask_.width());
    const float texelY = 1.0f / static_cast<float>(mask_.height());
    if (candidate) {
      fxbase::PhysicsPasses::Inputs inputs;
      inputs.maskField = fxbase::TextureName{mask_.texture()};
      inputs.physField = fxbase::TextureName{velocity_.texture()};
      inputs.spring = fxbase::TextureName{spring_.texture()};
      inputs.texelX = texelX;
      inputs.texelY = texelY;
      inputs.dt = kDt;
      inputs.warm = warm;
      inputs.inertia = 1.0f;
      candidate_.run(inputs, out_, quad_);
    } else {
      fxbase::PassScope pass(out_, reference_);
      fxbase::BoundTextures textures;
      textures.bindNext(reference_, "fieldTex", fxbase::TextureName{mask_.texture()});
      textures.bindNext(reference_, "physTex", fxbase::TextureName{velocity_.texture()});
      textures.bindNext(reference_, "physVTex", fxbase::TextureName{spring_.texture()});
      reference_.setVec2("fieldTexel", texelX, texelY);
      reference_.setFloat("dt", kDt);
      reference_.setFloat("warm", warm);
      reference_.setFloat("inertia", 1.0f);
      quad_.draw();
    }
    return {readHalves(springOut_), readHalves(velocityOut_)};
  }

 private:
  ffglex::RenderTarget mask_, velocity_, spring_, springOut_, velocityOut_;
  ffglex::MultiTargetFramebuffer out_;
  ffglex::ScreenQuad quad_;
  ffglex::ShaderProgram reference_;
  fxbase::PhysicsPasses candidate_;
};

class PhysicsReorder : public testgl::GLTest {
 protected:
  // The scene's mask fields, frame by frame, as the field stage makes them
  // with "Scope" at "Person": the figures' soft silhouettes and brightness.
  void SetUp() override {
    testgl::GLTest::SetUp();
    const vyxrender::BuiltinScene scene(320, 180);
    testgl::TestFX fx;
    testgl::FXHost host(fx, 320, 180);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", 1.0f);
    for (int frame = 1; frame <= kFrames; ++frame) {
      fx.setTime(goldentest::frameSeconds(frame));
      ASSERT_EQ(host.frame(goldentest::sceneFrame(scene, frame)), ffgl::kSuccess);
      masks.push_back(readHalves(fx.fields().mask()));
    }
    width = fx.fields().width();
    height = fx.fields().height();
  }

  // As the field stage warms up: the first two steps ignore the history.
  static float warmAt(int frame) { return frame <= 2 ? 0.0f : 1.0f; }

  PhysicsState still() const {
    const HalfTexels zero(static_cast<std::size_t>(width) * height * 4, 0);
    return {zero, zero};
  }

  std::vector<HalfTexels> masks;
  int width = 0;
  int height = 0;
};

TEST_F(PhysicsReorder, OneStepFromTheSameInputs) {
  PhysicsRig rig(width, height);
  PhysicsState reference = still();
  double largest = 0.0;
  double largestShare = 0.0;
  float fastest = 0.0f;
  for (int frame = 1; frame <= kFrames; ++frame) {
    const HalfTexels& mask = masks[static_cast<std::size_t>(frame - 1)];
    const PhysicsState candidate = rig.step(true, mask, reference, warmAt(frame));
    reference = rig.step(false, mask, reference, warmAt(frame));
    const UlpDistance step = distance(candidate, reference);
    largest = std::max(largest, step.largest);
    largestShare = std::max(largestShare, step.share(step.differing));
    EXPECT_LE(step.largest, kOneStepUlps) << "frame " << frame;
    EXPECT_LE(step.share(step.differing), kOneStepDiffering) << "frame " << frame;
    for (std::size_t i = 0; i < reference.velocity.size(); i += 4)
      fastest = std::max(
          {fastest, std::fabs(halfToFloat(reference.velocity[i])), std::fabs(halfToFloat(reference.velocity[i + 1]))});
  }
  std::cout << "one step: at most " << largest << " ulp, at most " << 100.0 * largestShare
            << " % of texels differing in a frame\n";
  // The scene moves: the fields compared are not still.
  EXPECT_GT(fastest, 0.1f);
}

TEST_F(PhysicsReorder, DriftOverThirtyFrames) {
  PhysicsRig rig(width, height);
  PhysicsState reference = still();
  PhysicsState candidate = still();
  double largest = 0.0;
  double largestShare = 0.0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    const HalfTexels& mask = masks[static_cast<std::size_t>(frame - 1)];
    candidate = rig.step(true, mask, candidate, warmAt(frame));
    reference = rig.step(false, mask, reference, warmAt(frame));
    const UlpDistance step = distance(candidate, reference);
    largest = std::max(largest, step.largest);
    largestShare = std::max(largestShare, step.share(step.beyondDrift));
    EXPECT_LE(step.share(step.beyondDrift), kDriftBeyond) << "frame " << frame;
    EXPECT_LE(step.largest, kDriftLargest) << "frame " << frame;
  }
  std::cout << "drift over " << kFrames << " frames: at most " << largest << " ulp, at most " << 100.0 * largestShare
            << " % of texels beyond " << kDriftUlps << "\n";
}

}  // namespace
