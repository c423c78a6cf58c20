// The analysis-field programs run on tiny known inputs and compared with CPU
// references of their formulas.

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fxbase/physics_passes.h"
#include "fxbase_glsl.h"
#include "support/gl_fixture.h"
#include "support/gl_shader_probe.h"

namespace {

using glm::vec2;
using glm::vec3;
using glm::vec4;
using testgl::FloatImage;
using testgl::Uniform;

// One texture input: the sampler uniform name and the image uploaded for it.
struct Input {
  std::string sampler;
  FloatImage image;
};

// Draws one field program over a width x height target; one image per
// output of the program.
std::vector<FloatImage> runOutputs(std::string_view fragment, int width, int height, int outputs,
                                   const std::vector<Input>& inputs, const std::vector<Uniform>& uniforms) {
  // Each FloatTexture is held through unique_ptr, so the object stays where it is while the vector
  // grows, and all textures live until drawOutputs has finished.
  std::vector<std::unique_ptr<testgl::FloatTexture>> textures;
  std::vector<testgl::SamplerInput> samplers;
  for (const Input& input : inputs) {
    textures.push_back(std::make_unique<testgl::FloatTexture>(input.image));
    samplers.push_back({input.sampler, textures.back()->id()});
  }
  testgl::ShaderProbe probe(fxbase_glsl::kPlainVs, fragment);
  // EXPECT and not ASSERT, because the helper returns a value; a failed compile is recorded and
  // drawing still goes ahead.
  EXPECT_TRUE(probe.ok()) << probe.log();
  return probe.drawOutputs(width, height, outputs, samplers, uniforms);
}

FloatImage run(std::string_view fragment, int width, int height, const std::vector<Input>& inputs,
               const std::vector<Uniform>& uniforms) {
  // A single-output program: front() is its only image.
  return runOutputs(fragment, width, height, 1, inputs, uniforms).front();
}

FloatImage solid(vec4 value, int width = 2, int height = 2) { return FloatImage::filled(width, height, value); }

// An ASSERT inside a void helper returns only from the helper, so the first wrong texel ends the
// scan and the calling test goes on to its next case.
void expectEveryTexel(const FloatImage& image, vec4 expected, float tolerance = 1e-4f) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_NEAR(image.at(x, y)[k], expected[k], tolerance) << "texel " << x << ", " << y << " channel " << k;
}

// Rec. 601 luma weights, applied to whatever colour is passed, premultiplied or not.
float luma(vec4 c) { return glm::dot(vec3(c), vec3(0.299f, 0.587f, 0.114f)); }

// CPU copy of the GLSL smoothstep with t clamped to 0 to 1; for example, (0.06, 0.35, 0.205) gives
// t = 0.5 and 0.5.
float smoothstep(float a, float b, float x) {
  float t = glm::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

class FieldProgramTest : public testgl::GLTest {};

// ---- mask

struct MaskCase {
  const char* name;
  // Mode as the case names show it: 0 takes alpha as coverage, 1 keys on luma, 2 covers the whole
  // frame.
  float maskMode;
  vec4 input;  // premultiplied
  // Expected coverage, which the program writes to red.
  float coverage;
};

// Lets gtest print a case by its name.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// With lumaKey 0.12, grey 0.08 is out, 0.12 gives half and 0.16 is in. "LumaKeyUsesStraightColour"
// has premultiplied 0.1 at alpha 0.2, straight 0.5, so it keys as in.
const MaskCase kMaskCases[] = {
    {"AlphaIsCoverage", 0.0f, vec4(0.3f, 0.2f, 0.1f, 0.5f), 0.5f},
    {"LumaKeyDarkIsOut", 1.0f, vec4(0.08f, 0.08f, 0.08f, 1.0f), 0.0f},
    {"LumaKeyMidIsHalf", 1.0f, vec4(0.12f, 0.12f, 0.12f, 1.0f), 0.5f},
    {"LumaKeyBrightIsIn", 1.0f, vec4(0.16f, 0.16f, 0.16f, 1.0f), 1.0f},
    {"LumaKeyUsesStraightColour", 1.0f, vec4(0.1f, 0.1f, 0.1f, 0.2f), 1.0f},
    {"LumaKeyTransparentIsOut", 1.0f, vec4(1e-4f, 1e-4f, 1e-4f, 1e-4f), 0.0f},
    {"LumaKeyNearlyTransparentIsOut", 1.0f, vec4(5e-5f, 5e-5f, 5e-5f, 5e-5f), 0.0f},
    {"FullFrameCoversTransparentInput", 2.0f, vec4(0.0f), 1.0f},
};

class MaskProgramTest : public FieldProgramTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(MaskProgramTest, CoverageAndLuminance) {
  const MaskCase& c = GetParam();
  // A 4 x 4 input drawn into a 2 x 2 field with fieldTexel 0.5.
  FloatImage out =
      run(fxbase_glsl::kMaskFs, 2, 2, {{"inputTexture", solid(c.input, 4, 4)}},
          {{"maxUV", vec2(1.0f)}, {"fieldTexel", vec2(0.5f)}, {"maskMode", c.maskMode}, {"lumaKey", 0.12f}});
  // The expected alpha is straight luma times alpha, the premultiplied luma, and 0 at or below
  // alpha 1e-4. For "AlphaIsCoverage" it is 0.3*0.299 + 0.2*0.587 + 0.1*0.114 = 0.2185.
  float straightLuma = c.input.a > 1e-4f ? luma(c.input) / c.input.a : 0.0f;
  expectEveryTexel(out, vec4(c.coverage, 0.0f, 0.0f, straightLuma * c.input.a), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Modes, MaskProgramTest, testing::ValuesIn(kMaskCases),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// The field covers only the visible part of a padded input allocation.
TEST_F(FieldProgramTest, MaskReadsOnlyTheVisiblePicture) {
  // The allocation is 8 x 2 with the left 4 columns opaque white; maxUV 0.5 keeps reads in that
  // half, so the single texel gets coverage 1 and luma 1.
  FloatImage input = solid(vec4(0.0f), 8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) input.set(x, y, vec4(1.0f));
  FloatImage out =
      run(fxbase_glsl::kMaskFs, 1, 1, {{"inputTexture", input}},
          {{"maxUV", vec2(0.5f, 1.0f)}, {"fieldTexel", vec2(1.0f)}, {"maskMode", 0.0f}, {"lumaKey", 0.12f}});
  expectEveryTexel(out, vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

// ---- separable blur

struct BlurCase {
  const char* name;
  int width, height;
  float passIndex;
  int softChannel, wideChannel;  // the channels each blur reads
};

void PrintTo(const BlurCase& c, std::ostream* os) { *os << c.name; }

// The horizontal pass reads red for both blurs; the vertical pass reads green for the soft blur
// and blue for the wide one.
const BlurCase kBlurCases[] = {
    {"Horizontal", 40, 1, 0.0f, 0, 0},
    {"Vertical", 1, 40, 1.0f, 1, 2},
};

class BlurProgramTest : public FieldProgramTest, public testing::WithParamInterface<BlurCase> {};

// Normalised Gaussian over taps i = -reach..reach, `spacing` texels apart,
// edge texels repeated beyond the ends.
float gaussianAt(const std::vector<float>& line, int at, int reach, float twoSigmaSq, int spacing) {
  float sum = 0.0f, weights = 0.0f;
  for (int i = -reach; i <= reach; ++i) {
    float w = std::exp(-float(i * i) / twoSigmaSq);
    int index = glm::clamp(at + spacing * i, 0, static_cast<int>(line.size()) - 1);
    sum += w * line[static_cast<std::size_t>(index)];
    weights += w;
  }
  return sum / weights;
}

TEST_P(BlurProgramTest, MatchesCpuGaussians) {
  const BlurCase& c = GetParam();
  // One of the two dimensions is 1, so the image is a single line of this length.
  const int length = c.width * c.height;
  // A fixed seed makes the random picture the same on every run.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  FloatImage src = solid(vec4(0.0f), c.width, c.height);
  for (float& value : src.rgba) value = unit(random);
  auto texel = [&](int i) { return c.width > 1 ? src.at(i, 0) : src.at(0, i); };

  std::vector<float> softLine, wideLine;
  for (int i = 0; i < length; ++i) {
    softLine.push_back(texel(i)[c.softChannel]);
    wideLine.push_back(texel(i)[c.wideChannel]);
  }
  // dir is one texel step along the line in texture coordinates.
  vec2 dir = c.width > 1 ? vec2(1.0f / float(c.width), 0.0f) : vec2(0.0f, 1.0f / float(c.height));
  FloatImage out =
      run(fxbase_glsl::kBlurFs, c.width, c.height, {{"src", src}}, {{"dir", dir}, {"passIndex", c.passIndex}});

  for (int i = 0; i < length; ++i) {
    vec4 actual = c.width > 1 ? out.at(i, 0) : out.at(0, i);
    // Expected texel: red and alpha pass through, green is the soft blur of softChannel and blue
    // is the wide blur of wideChannel.
    vec4 expected(texel(i).r, gaussianAt(softLine, i, 4, 8.0f, 1), gaussianAt(wideLine, i, 7, 32.0f, 3), texel(i).a);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-4f) << "texel " << i << " channel " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, BlurProgramTest, testing::ValuesIn(kBlurCases),
                         [](const testing::TestParamInfo<BlurCase>& info) { return std::string(info.param.name); });

// Where the coverage is 1 everywhere, the one-read program gives exactly what
// the blur gives, in both passes.
TEST_F(FieldProgramTest, FullFrameBlurIsTheBlurOfFullCoverage) {
  const int width = 24, height = 12;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Red, green and blue are 1 everywhere and only alpha varies randomly.
  FloatImage src = solid(vec4(1.0f), width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) src.set(x, y, vec4(1.0f, 1.0f, 1.0f, unit(random)));
  for (const BlurCase& c : kBlurCases) {
    const vec2 dir = c.width > 1 ? vec2(1.0f / float(width), 0.0f) : vec2(0.0f, 1.0f / float(height));
    const std::vector<testgl::Uniform> uniforms = {{"dir", dir}, {"passIndex", c.passIndex}};
    const FloatImage blurred = run(fxbase_glsl::kBlurFs, width, height, {{"src", src}}, uniforms);
    const FloatImage fullFrame = run(fxbase_glsl::kBlurFullFrameFs, width, height, {{"src", src}}, uniforms);
    // The whole pixel vectors are compared exactly, with no tolerance, in both passes.
    EXPECT_EQ(blurred.rgba, fullFrame.rgba) << c.name;
  }
}

// ---- temporal smoothing and stabiliser: history blending

struct BlendCase {
  const char* name;
  vec4 current;
  vec4 previous;
  // Lowest blend factor taken toward the current value.
  float amin;
  // Above 0.5 the history is blended; at or below it the current input is used as it is.
  float warm;
};

// Each channel blends by its own factor. For the small-change case the red difference 0.02 gives
// smoothstep 0 and factor 0.28, so 0.5 + 0.28 * 0.02 = 0.5056; a difference of 1 gives factor 1
// and takes the current value.
vec4 temporalReference(const BlendCase& c) {
  if (c.warm <= 0.5f) return c.current;
  vec4 r;
  for (int k = 0; k < 4; ++k) {
    float a = glm::clamp(c.amin + smoothstep(0.06f, 0.35f, std::abs(c.current[k] - c.previous[k])), 0.0f, 1.0f);
    r[k] = glm::mix(c.previous[k], c.current[k], a);
  }
  return r;
}

TEST_F(FieldProgramTest, TemporalSmoothing) {
  const BlendCase cases[] = {
      {"cold passes the current field", vec4(0.9f, 0.1f, 0.5f, 0.3f), vec4(0.1f, 0.9f, 0.2f, 0.7f), 0.28f, 0.0f},
      {"small changes follow at amin", vec4(0.52f, 0.3f, 0.6f, 0.2f), vec4(0.5f, 0.33f, 0.6f, 0.22f), 0.28f, 1.0f},
      {"large changes are taken at once", vec4(1.0f, 0.0f, 0.7f, 0.5f), vec4(0.0f, 0.5f, 0.5f, 0.5f), 0.28f, 1.0f},
  };
  for (const BlendCase& c : cases) {
    FloatImage out = run(fxbase_glsl::kTemporalFs, 2, 2, {{"curTex", solid(c.current)}, {"prevTex", solid(c.previous)}},
                         {{"amin", c.amin}, {"warm", c.warm}});
    SCOPED_TRACE(c.name);
    expectEveryTexel(out, temporalReference(c));
  }
}

vec4 stabiliserReference(const BlendCase& c) {
  float k = glm::clamp(c.amin + smoothstep(0.1f, 0.45f, std::abs(c.current.a - c.previous.a)), 0.0f, 1.0f);
  float coverage = c.warm > 0.5f ? glm::mix(c.previous.a, c.current.a, k) : c.current.a;
  vec3 straight(0.0f);
  if (c.current.a > 0.02f)
    straight = vec3(c.current) / c.current.a;
  else if (c.previous.a > 0.001f)
    straight = vec3(c.previous) / c.previous.a;
  return vec4(straight * coverage, coverage);
}

TEST_F(FieldProgramTest, Stabiliser) {
  const BlendCase cases[] = {
      {"cold passes the input", vec4(0.4f, 0.2f, 0.1f, 0.8f), vec4(0.1f, 0.1f, 0.1f, 0.1f), 0.28f, 0.0f},
      {"cold keeps the last colour where the input is transparent", vec4(0.0f, 0.0f, 0.0f, 0.01f),
       vec4(0.5f, 0.25f, 0.0f, 0.5f), 0.28f, 0.0f},
      {"warm smooths the coverage only", vec4(0.45f, 0.3f, 0.15f, 0.6f), vec4(0.1f, 0.1f, 0.1f, 0.5f), 0.28f, 1.0f},
      {"both nearly transparent give black", vec4(0.01f, 0.01f, 0.0f, 0.015f), vec4(0.0005f, 0.0f, 0.0f, 0.0008f),
       0.28f, 1.0f},
  };
  for (const BlendCase& c : cases) {
    FloatImage out =
        run(fxbase_glsl::kStabiliserFs, 2, 2, {{"inputTexture", solid(c.current)}, {"prevTex", solid(c.previous)}},
            {{"amin", c.amin}, {"warm", c.warm}});
    SCOPED_TRACE(c.name);
    expectEveryTexel(out, stabiliserReference(c));
  }
}

// ---- motion

struct MotionCase {
  const char* name;
  vec4 input;     // uniform picture
  // Red holds the trail and blue the last frame's luma, as the reference below reads them.
  vec4 previous;  // uniform previous motion field
  float sens, decay, warm;
};

TEST_F(FieldProgramTest, Motion) {
  // The luma the previous frame stored in blue for the step cases.
  const float grey02 = 0.2f;
  const MotionCase cases[] = {
      {"still picture: no raw motion, the trail fades", vec4(0.5f, 0.4f, 0.3f, 1.0f),
       vec4(0.5f, 0.0f, luma(vec4(0.5f, 0.4f, 0.3f, 1.0f)), 1.0f), 0.5f, 0.9f, 1.0f},
      {"brightness step is motion", vec4(0.6f, 0.6f, 0.6f, 1.0f), vec4(0.0f, 0.0f, grey02, 1.0f), 0.5f, 0.9f, 1.0f},
      {"cold frames report no motion", vec4(0.6f, 0.6f, 0.6f, 1.0f), vec4(0.0f, 0.0f, grey02, 1.0f), 0.5f, 0.9f, 0.0f},
      {"full sensitivity: a step of 0.05 counts fully", vec4(0.25f, 0.25f, 0.25f, 1.0f), vec4(0.0f, 0.0f, grey02, 1.0f),
       1.0f, 0.9f, 1.0f},
      {"low sensitivity: a small step counts partly", vec4(0.4f, 0.4f, 0.4f, 1.0f), vec4(0.0f, 0.0f, grey02, 1.0f),
       0.0f, 0.9f, 1.0f},
  };
  // The motion image is taken from the two-output draw as element [1].
  for (const MotionCase& c : cases) {
    // The motion field is the mask pass's second output.
    FloatImage out = runOutputs(fxbase_glsl::kMaskFs, 2, 2, 2,
                                {{"inputTexture", solid(c.input, 4, 4)}, {"prevTex", solid(c.previous)}},
                                {{"maxUV", vec2(1.0f)},
                                 {"fieldTexel", vec2(0.5f)},
                                 {"writeMotion", 1},
                                 {"sens", c.sens},
                                 {"decay", c.decay},
                                 {"warm", c.warm}})[1];
    float lc = luma(c.input);
    // Sensitivity moves the threshold from 0.14 (sens 0) to 0.012 (sens 1).
    float thr = glm::mix(0.14f, 0.012f, c.sens);
    // Full sensitivity: a step of 0.25 - 0.2 = 0.05 meets the upper edge 2.5 * 0.012 + 0.02 =
    // 0.05, so raw is 1. Low sensitivity: a step of 0.2 between 0.14 and 0.37 gives about 0.169.
    float raw = smoothstep(thr, 2.5f * thr + 0.02f, std::abs(lc - c.previous.b)) * c.warm;
    SCOPED_TRACE(c.name);
    // Red is the larger of raw motion and the decayed trail (still picture: 0.5 * 0.9 = 0.45),
    // green raw motion, blue this frame's luma for the next frame.
    expectEveryTexel(out, vec4(std::max(raw, c.previous.r * c.decay), raw, lc, 1.0f));
  }
}

// ---- physics

struct PhysicsInputs {
  FloatImage field, velocity, spring;
};

// Binds each field to the sampler name the physics programs read it from.
std::vector<Input> physicsInputs(const PhysicsInputs& in) {
  return {{"fieldTex", in.field}, {"physTex", in.velocity}, {"physVTex", in.spring}};
}

// The physics' two results: the spring field and the body motion (physField).
struct PhysicsOutputs {
  FloatImage spring, velocity;
};

// The prep pass into the padded terms' target, then the solve reading it,
// as the field stage runs them.
PhysicsOutputs runPhysics(const PhysicsInputs& in, float warm, float dt, vec2 fieldTexel) {
  const int pad = fxbase::kFlowTermsPadding;
  const FloatImage terms =
      run(fxbase_glsl::kPhysicsPrepFs, in.field.width + 2 * pad, in.field.height + 2 * pad,
          {{"fieldTex", in.field}, {"physVTex", in.spring}}, {{"fieldTexel", fieldTexel}, {"dt", dt}, {"pad", pad}});
  std::vector<Input> inputs = physicsInputs(in);
  inputs.push_back({"gradTex", terms});
  // The solve program is the physics source followed by the flow-terms source, compiled as one
  // fragment program.
  const std::string solve = std::string(fxbase_glsl::kPhysicsFs) + std::string(fxbase_glsl::kPhysicsFlowTermsFs);
  std::vector<FloatImage> out =
      runOutputs(solve, in.field.width, in.field.height, 2, inputs,
                 {{"fieldTexel", fieldTexel}, {"dt", dt}, {"warm", warm}, {"inertia", 1.0f}, {"pad", pad}});
  // Output 0 is the spring field and output 1 the body motion.
  return {out[0], out[1]};
}

// While cold, non-zero velocity and spring inputs are discarded: spring keeps only the field's g
// and a, and velocity is zero.
TEST_F(FieldProgramTest, PhysicsColdStoresOnlyTheMask) {
  const vec4 field(0.7f, 0.6f, 0.4f, 0.3f);
  PhysicsInputs in{solid(field), solid(vec4(0.2f, -0.1f, 0.03f, -0.02f)), solid(vec4(0.5f, 0.5f, 0.1f, 0.2f))};
  const PhysicsOutputs out = runPhysics(in, 0.0f, 1.0f / 60.0f, vec2(0.5f));
  expectEveryTexel(out.spring, vec4(0.0f, 0.0f, field.g, field.a));
  expectEveryTexel(out.velocity, vec4(0.0f));
}

// A still, structureless picture: the velocity decays and the spring pulls
// the displacement back, driven by the body's deceleration.
TEST_F(FieldProgramTest, PhysicsStillPictureDecaysThroughTheSpring) {
  const float dt = 1.0f / 60.0f;
  const vec4 field(0.8f, 0.5f, 0.4f, 0.2f);
  const vec4 last(0.3f, -0.2f, 0.05f, -0.03f);       // velocity xy, displacement xy
  const vec4 spring(0.4f, -0.1f, field.g, field.a);  // spring velocity xy, last mask g, a
  PhysicsInputs in{solid(field), solid(last), solid(spring)};

  // field.g 0.5 gives inside 0.5, so the decay rate is 2.75 and keep = exp(-2.75 / 60), about
  // 0.9552.
  float inside = smoothstep(0.3f, 0.7f, field.g);
  float keep = std::exp(-dt * glm::mix(4.0f, 1.5f, inside));
  vec2 vel = vec2(last) * keep;
  // vel is about (0.2866, -0.1910), so acc is about (-0.81, 0.54), inside the clamp of 6.
  vec2 acc = glm::clamp((vel - vec2(last)) / dt, -6.0f, 6.0f);
  // damping = 0.7 * sqrt(101), about 7.03.
  const float k = 101.0f, damping = 2.0f * 0.35f * std::sqrt(k);
  vec2 sv = vec2(spring) + (-k * vec2(last.b, last.a) - damping * vec2(spring) - 3.0f * acc) * dt;
  // The displacement is clamped to plus or minus 0.08.
  vec2 d = glm::clamp(vec2(last.b, last.a) + sv * dt, -0.08f, 0.08f);

  const PhysicsOutputs out = runPhysics(in, 1.0f, dt, vec2(0.5f));
  expectEveryTexel(out.spring, vec4(sv, field.g, field.a));
  expectEveryTexel(out.velocity, vec4(vel, d));
}

// A steep horizontal ramp of the tracked signal that moved right since the
// last frame: the optical flow reports a rightward velocity of the size the
// regularised Lucas-Kanade solve gives.
TEST_F(FieldProgramTest, PhysicsFlowFollowsAMovingRamp) {
  const int width = 64, height = 8;
  const float dt = 1.0f / 60.0f, slope = 10.0f, shift = 0.01f;
  PhysicsInputs in{solid(vec4(0.0f), width, height), solid(vec4(0.0f), width, height),
                   solid(vec4(0.0f), width, height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float u = (float(x) + 0.5f) / float(width);
      in.field.set(x, y, vec4(1.0f, slope * u, 1.0f, 0.0f));
      // The spring field's blue holds the previous signal, slope * (u + shift); the same position
      // now reads lower, so the ramp moved right.
      in.spring.set(x, y, vec4(0.0f, 0.0f, slope * (u + shift), 0.0f));
    }

  // Signal 0.75 * green: gradient gx = 0.75 * slope everywhere, temporal
  // derivative -gx * shift / dt; the 5 x 5 window weights sum to W.
  float window = 0.0f;
  // Sum of the 5 x 5 window weights exp(-(i*i + j*j) / 4).
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) window += std::exp(-float(i * i + j * j) * 0.25f);
  float gx = 0.75f * slope;
  float sxx = gx * gx * window;
  float sxt = gx * (-gx * shift / dt) * window;
  float lambda = 0.02f * sxx + 0.001f;
  // Since shift / dt = 0.6, flow is 0.6 * gx*gx*W / (1.02 * gx*gx*W + 0.001), about 0.588, and the
  // expected velocity is about 0.353.
  float flow = -sxt / (sxx + lambda);
  float expected = 0.6f * flow;  // full confidence, no previous velocity

  FloatImage out = runPhysics(in, 1.0f, dt, vec2(1.0f / float(width), 1.0f / float(height))).velocity;
  // The centre texel keeps the 5 x 5 window away from the image edges.
  vec4 centre = out.at(width / 2, height / 2);
  EXPECT_NEAR(centre.x, expected, 0.02f * expected);
  EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
}

}  // namespace
