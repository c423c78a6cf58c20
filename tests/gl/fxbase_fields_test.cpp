// The analysis fields in a real frame: what the mask field holds for each
// mask mode, that the smoothing passes let the picture through while cold,
// and that motion shows up in the motion field and the body motion (physField).
#include <gtest/gtest.h>

#include <cmath>

#include "support/gl_fxbase_support.h"

namespace {

using namespace testgl::fxtest;

using FXBaseFields = FXTest;

// Three vertical bands, premultiplied: transparent, opaque dark grey
// (luma 0.05, under the key) and opaque light grey (luma 0.78).
Image threeBands() {
  return testgl::makeImage(kW, kH, [](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 4> {
    if (x < kW / 3) return {0, 0, 0, 0};
    if (x < 2 * kW / 3) return {13, 13, 13, 255};
    return {200, 200, 200, 255};
  });
}

TEST_F(FXBaseFields, MaskFieldFollowsTheMaskMode) {
  struct Case {
    const char* name;
    float scope;        // 0 Full Frame, 1 Person
    float maskSource;   // 0 alpha, 1 luma key
    float expected[3];  // coverage in the three bands
  };
  const Case cases[] = {
      {"alpha", 1, 0, {0, 1, 1}},
      {"luma key", 1, 1, {0, 0, 1}},
      {"full frame", 0, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFX fx;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", c.scope);
    fx.set("Mask_Source", c.maskSource);
    fx.set("Luma_Key", 0.12f);
    ASSERT_EQ(host.frame(threeBands()), ffgl::kSuccess);
    ASSERT_EQ(fx.fields().width(), 480);
    ASSERT_EQ(fx.fields().height(), 270);
    const FieldImage mask = testgl::readTarget(fx.fields().mask());
    ASSERT_EQ(mask.width, 480);
    for (int band = 0; band < 3; ++band) {
      const float u = (static_cast<float>(band) + 0.5f) / 3.0f;
      EXPECT_NEAR(mask.atUV(u, 0.5f)[0], c.expected[band], 0.01f) << "band " << band;
    }
    // Alpha: premultiplied luminance, whatever the mode.
    EXPECT_NEAR(mask.atUV(0.83f, 0.5f)[3], 200.0f / 255.0f, 0.01f);
    EXPECT_NEAR(mask.atUV(0.17f, 0.5f)[3], 0.0f, 0.01f);
    // Across the rising edge the soft mask (g) ramps over a few texels and
    // the wide mask (b) reaches much further out.
    if (c.expected[0] != c.expected[2]) {
      const int y = mask.height / 2;
      int edge = 0;
      while (edge < mask.width - 1 && mask.at(edge, y)[0] < 0.5f) ++edge;
      EXPECT_LT(mask.at(edge - 3, y)[1], mask.at(edge, y)[1]);
      EXPECT_LT(mask.at(edge, y)[1], mask.at(edge + 3, y)[1]);
      EXPECT_LT(mask.at(edge - 10, y)[1], 0.01f);
      EXPECT_GT(mask.at(edge - 10, y)[2], 0.05f);
    }
  }
}

// Frames 1 and 2 after the targets are made are cold: the stabiliser and
// the mask-field smoothing pass the picture through; frame 3 smooths.
TEST_F(FXBaseFields, StabiliserAndMaskSmoothingPassThroughWhileCold) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Scope", 1.0f);  // Person, alpha mask
  fx.set("Edge_Smooth", 0.8f);
  fx.set("Mask_Source", 0.0f);

  // Small steps of the coverage, premultiplied white: well under the
  // thresholds at which the passes follow at once.
  const std::uint8_t alphas[] = {255, 245, 235};
  float maskCoverage[3] = {};
  std::uint8_t outputAlpha[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t a = alphas[i];
    ASSERT_EQ(host.frame(testgl::solidImage(kW, kH, a, a, a, a)), ffgl::kSuccess);
    maskCoverage[i] = testgl::readTarget(fx.fields().mask()).atUV(0.5f, 0.5f)[0];
    outputAlpha[i] = host.output().at(kW / 2, kH / 2)[3];
  }
  EXPECT_NEAR(outputAlpha[0], 255, 1);
  EXPECT_NEAR(outputAlpha[1], 245, 1);
  EXPECT_NEAR(maskCoverage[1], 245.0f / 255.0f, 0.003f);

  // Warm at 60 Hz with "Edge_Smooth" 0.8: each follows at rate 0.28.
  const float stabilised = (245.0f + 0.28f * (235.0f - 245.0f)) / 255.0f;
  EXPECT_NEAR(outputAlpha[2], std::lround(stabilised * 255.0f), 1);
  const float smoothed = maskCoverage[1] + 0.28f * (std::round(stabilised * 255.0f) / 255.0f - maskCoverage[1]);
  EXPECT_NEAR(maskCoverage[2], smoothed, 0.004f);
}

// A light square on black, optionally moving right by `step` pixels per
// frame at 60 frames per second of host time.
struct MotionRun {
  FieldImage motion;
  FieldImage body;
};

Image squareAt(int left) {
  return testgl::makeImage(kW, kH, [&](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
    const bool inside = static_cast<int>(x) >= left && static_cast<int>(x) < left + 40 && y >= 25 && y < 65;
    const std::uint8_t v = inside ? 230 : 0;
    return {v, v, v, 255};
  });
}

// Frames of the square starting at x = 40, at 60 frames per second of host time.
void runSquareFrames(TestFX& fx, FXHost& host, int step, int frames) {
  for (int i = 0; i < frames; ++i) {
    fx.hostTime = 10.0 + i / 60.0;
    EXPECT_EQ(host.frame(squareAt(40 + step * i)), ffgl::kSuccess);
  }
}

MotionRun runSquare(int step, int frames) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  EXPECT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Scope", 0.0f);  // full frame: the body signal is the picture's brightness
  fx.set("Motion_Sens", 1.0f);
  runSquareFrames(fx, host, step, frames);
  EXPECT_NEAR(fx.frameDt(), 1.0 / 60.0, 1e-9);
  return {testgl::readTarget(fx.fields().motion()), testgl::readTarget(fx.fields().physField())};
}

float maxChannel(const FieldImage& image, int channel) {
  float best = 0.0f;
  for (std::size_t i = static_cast<std::size_t>(channel); i < image.rgba.size(); i += 4)
    best = std::max(best, image.rgba[i]);
  return best;
}

TEST_F(FXBaseFields, StillPictureHasNoMotionAndNoBodyVelocity) {
  const MotionRun run = runSquare(0, 5);
  EXPECT_EQ(maxChannel(run.motion, 1), 0.0f);
  float speed = 0.0f;
  for (std::size_t i = 0; i < run.body.rgba.size(); i += 4)
    speed = std::max(speed, std::hypot(run.body.rgba[i], run.body.rgba[i + 1]));
  EXPECT_LT(speed, 1e-3f);
}

TEST_F(FXBaseFields, MovingEdgeGivesMotionAndBodyVelocityAlongItsTravel) {
  const MotionRun run = runSquare(3, 6);
  EXPECT_GT(maxChannel(run.motion, 1), 0.5f);
  // Summed over the field the velocity points right: x positive and well
  // above the sideways component.
  double sumX = 0.0;
  double sumAbsY = 0.0;
  for (std::size_t i = 0; i < run.body.rgba.size(); i += 4) {
    sumX += run.body.rgba[i];
    sumAbsY += std::fabs(run.body.rgba[i + 1]);
  }
  EXPECT_GT(sumX, 0.0);
  EXPECT_GT(sumX, 2.0 * sumAbsY);
}

// With "Motion_Mode" on, still parts show the untouched input and moving
// parts the effect (here: the main pass's resolution in red).
TEST_F(FXBaseFields, MotionRevealShowsTheEffectOnlyWhereThePictureMoves) {
  TestFXOptions options;
  options.source = testgl::kResolutionSource;
  TestFX fx(options);
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Motion_Mode", 1.0f);
  fx.set("Motion", 1.0f);
  runSquareFrames(fx, host, 3, 6);
  const Image out = host.output();
  // The last step changed x 52..54 and 92..94: the effect, (160, 90, 0).
  for (std::uint32_t x : {53u, 93u}) {
    EXPECT_NEAR(out.at(x, 45)[0], 160, 3) << x;
    EXPECT_NEAR(out.at(x, 45)[1], 90, 3) << x;
    EXPECT_LT(out.at(x, 45)[2], 5) << x;
  }
  // Never changed: the input, black outside and light inside the square.
  EXPECT_EQ(out.at(20, 45)[0], 0);
  EXPECT_EQ(out.at(75, 45)[2], 230);
}

// The reveal's programs are built over an instance's first frames, at most
// one program a frame (from the second frame on), so that the frame that
// switches "Motion_Mode" on builds none; the reveal then shows as it does
// when it is on from the start.
TEST_F(FXBaseFields, MotionRevealSwitchedOnLaterBuildsNoProgramInItsFrame) {
  TestFXOptions options;
  options.source = testgl::kResolutionSource;
  TestFX fx(options);
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Motion", 1.0f);
  int programs = testgl::countLiveGLObjects().programs;
  constexpr int kWarmUpFrames = 24;
  for (int frame = 1; frame <= kWarmUpFrames; ++frame) {
    ASSERT_EQ(host.frame(squareAt(40)), ffgl::kSuccess);
    const int now = testgl::countLiveGLObjects().programs;
    if (frame > 1) {
      EXPECT_LE(now - programs, 1) << "frame " << frame;
    }
    programs = now;
  }

  fx.set("Motion_Mode", 1.0f);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(host.frame(squareAt(40 + 3 * i)), ffgl::kSuccess);
    EXPECT_EQ(testgl::countLiveGLObjects().programs, programs) << "frame " << i << " after the switch";
  }
  const Image out = host.output();
  EXPECT_NEAR(out.at(53, 45)[0], 160, 3);
  EXPECT_EQ(out.at(20, 45)[0], 0);
}

}  // namespace
