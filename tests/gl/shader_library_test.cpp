// Functions of the common shader library evaluated on the GPU and compared
// with CPU references. Each case table is drawn in one pass: texel i of the
// target evaluates the function on the arguments stored in texel i of three
// argument textures.

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fxbase_glsl.h"
#include "support/gl_fixture.h"
#include "support/gl_shader_probe.h"
#include "tests/support/glsl_library_source.h"

namespace {

using glm::vec2;
using glm::vec3;
using glm::vec4;

// Each check packs its argument sets into one-row float textures with evaluate, draws the
// expression once per set, and compares the read-back texels with a CPU value. ShaderLibraryTest
// runs every FunctionCase through near, with the case's own tolerance. SimplexNoiseTest does the
// same for seeded random points against glm::simplex. LibraryAccessTest evaluates one position per
// case against a fixed four-texel picture, a mask field, two ramps, four echo textures and the
// maxUV and fieldTexel uniforms, and expects fixed values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One argument set. Every member starts at zero, so a case that lists only a gets zero for b and
// c, and c alone stays zero when a and b are given.
struct Args {
  vec4 a{0.0f};
  vec4 b{0.0f};
  vec4 c{0.0f};
};

// One table of calls to one library function; name doubles as the test-name suffix and the printed
// parameter.
struct FunctionCase {
  const char* name;
  // A GLSL vec4 expression of the arguments a, b and c.
  const char* expression;
  // Computes the expected vec4 for one Args on the CPU; it is called once per argument set, after
  // the GPU pass.
  std::function<vec4(const Args&)> reference;
  std::vector<Args> args;
  // Allowed difference, relative to the reference where it is above 1.
  float tolerance = 1e-5f;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

// Texel i of the result holds the expression evaluated on texel i of a, b, c.
std::string probeCode(const std::string& expression) {
  // The draw is count by 1 texels, so fragment i has gl_FragCoord (i + 0.5, 0.5) and truncates to
  // texel (i, 0), the one holding argument set i.
  return "uniform sampler2D argA;\n"
         "uniform sampler2D argB;\n"
         "uniform sampler2D argC;\n"
         "void main() {\n"
         "  ivec2 at = ivec2(gl_FragCoord.xy);\n"
         "  vec4 a = texelFetch(argA, at, 0);\n"
         "  vec4 b = texelFetch(argB, at, 0);\n"
         "  vec4 c = texelFetch(argC, at, 0);\n"
         "  fragColor = " +
         expression + ";\n}\n";
}

struct NamedImage {
  std::string sampler;
  testgl::FloatImage image;
};

// Evaluates the expression on the GPU, one texel per argument set, with the
// given uniforms and further textures (inputTexture, maskField, ...) bound.
std::vector<vec4> evaluate(const std::string& expression, const std::vector<Args>& args,
                           const std::vector<testgl::Uniform>& uniforms = {},
                           const std::vector<NamedImage>& textures = {}) {
  const int count = static_cast<int>(args.size());
  testgl::FloatImage a = testgl::FloatImage::filled(count, 1, vec4(0.0f));
  // b and c copy a's zero-filled row, so all three argument textures have the same width as the
  // result.
  testgl::FloatImage b = a;
  testgl::FloatImage c = a;
  for (int i = 0; i < count; ++i) {
    a.set(i, 0, args[static_cast<std::size_t>(i)].a);
    b.set(i, 0, args[static_cast<std::size_t>(i)].b);
    c.set(i, 0, args[static_cast<std::size_t>(i)].c);
  }
  testgl::FloatTexture textureA(a), textureB(b), textureC(c);
  std::vector<testgl::SamplerInput> samplers = {
      {"argA", textureA.id()}, {"argB", textureB.id()}, {"argC", textureC.id()}};
  // Holds the extra textures alive until the draw, since samplers records only their ids.
  std::vector<std::unique_ptr<testgl::FloatTexture>> extra;
  for (const NamedImage& texture : textures) {
    extra.push_back(std::make_unique<testgl::FloatTexture>(texture.image));
    samplers.push_back({texture.sampler, extra.back()->id()});
  }
  testgl::ShaderProbe probe(fxbase_glsl::kPlainVs, testglsl::libraryShader(probeCode(expression)));
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a failed
  // compile is reported and the draw still runs.
  EXPECT_TRUE(probe.ok()) << probe.log();
  testgl::FloatImage result = probe.draw(count, 1, samplers, uniforms);
  std::vector<vec4> values;
  // Results come back in argument order, so values[i] belongs to args[i].
  for (int i = 0; i < count; ++i) values.push_back(result.at(i, 0));
  return values;
}

bool near(float actual, float expected, float tolerance) {
  if (std::isnan(expected)) return std::isnan(actual);
  return std::abs(actual - expected) <= tolerance * std::max(1.0f, std::abs(expected));
}

// ---- CPU references, written from the library's documented formulas

float smoothstepRef(float a, float b, float x) {
  // Edges closer than 1e-20 become a step at a: (0.5, 0.5, 0.4) gives 0 and (0.5, 0.5, 0.5) gives
  // 1. Reversed edges still work: (1, 0, 0.25) has d = -1, t = 0.75 and gives 0.84375.
  float d = b - a;
  float t = std::abs(d) < 1e-20f ? (x < a ? 0.0f : 1.0f) : glm::clamp((x - a) / d, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

template <typename V>
V normalizeRef(V v, V fallback) {
  // At or below length 1e-20 the fallback is returned, which covers the zero vector of kVectors.
  // (3, 4, 12, 84) has lengths 5, 13 and 85 as vec2, vec3 and vec4, so the vec3 case gives (3/13,
  // 4/13, 12/13).
  float l = glm::length(v);
  return l > 1e-20f ? v / l : fallback;
}

vec4 safePMRef(vec4 c) {
  for (int i = 0; i < 4; ++i)
    if (std::isnan(c[i]) || std::isinf(c[i])) return vec4(0.0f);
  c = glm::clamp(c, 0.0f, 1.0f);
  return vec4(glm::min(vec3(c), vec3(c.a)), c.a);
}

// The weights sum to 1, so white gives 1 and each pure primary gives its own weight.
float luma(vec3 c) { return glm::dot(c, vec3(0.299f, 0.587f, 0.114f)); }

float hash11Ref(float p) {
  p = glm::fract(p * 0.1031f);
  p *= p + 33.33f;
  p *= p + p;
  return glm::fract(p);
}

float hash21Ref(vec2 p) {
  vec3 q = glm::fract(vec3(p.x, p.y, p.x) * 0.1031f);
  q += glm::dot(q, vec3(q.y, q.z, q.x) + 33.33f);
  return glm::fract((q.x + q.y) * q.z);
}

// Shared first step of hash22Ref and hash32Ref; the two differ only in the swizzle of the dot and
// of the final product.
vec3 hash22Seed(vec2 p) { return glm::fract(vec3(p.x, p.y, p.x) * vec3(0.1031f, 0.1030f, 0.0973f)); }

vec2 hash22Ref(vec2 p) {
  vec3 q = hash22Seed(p);
  q += glm::dot(q, vec3(q.y, q.z, q.x) + 33.33f);
  return glm::fract((vec2(q.x, q.x) + vec2(q.y, q.z)) * vec2(q.z, q.y));
}

vec3 hash32Ref(vec2 p) {
  vec3 q = hash22Seed(p);
  q += glm::dot(q, vec3(q.y, q.x, q.z) + 33.33f);
  return glm::fract((vec3(q.x, q.x, q.y) + vec3(q.y, q.z, q.z)) * vec3(q.z, q.y, q.x));
}

// t is clamped to 0..1 and split into three equal segments: 0.5 becomes 1.5 and gives mix(b, c,
// 0.5); 1 and above give d; negatives give a.
vec3 grad4Ref(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
  t = glm::clamp(t, 0.0f, 1.0f) * 3.0f;
  if (t < 1.0f) return glm::mix(a, b, t);
  if (t < 2.0f) return glm::mix(b, c, t - 1.0f);
  return glm::mix(c, d, t - 2.0f);
}

// Zero, negative, fractional and large coordinates; only x and y are read.
const std::vector<Args> kHashPoints = {
    {vec4(0.0f)},
    {vec4(1.5f, 2.25f, 0, 0)},
    {vec4(17.3f, -4.1f, 0, 0)},
    {vec4(-9.8f, 3.3f, 0, 0)},
    {vec4(123.4f, 56.7f, 0, 0)},
    {vec4(0.001f, 250.0f, 0, 0)},
};

// The zero vector exercises the fallback; the 1e-3 vector is tiny but well above the 1e-20 cutoff,
// so it is still normalised.
const std::vector<Args> kVectors = {
    {vec4(0.0f)},
    {vec4(3.0f, 4.0f, 12.0f, 84.0f)},
    {vec4(-2.0f, 0.0f, 0.0f, 0.0f)},
    {vec4(1e-3f, -1e-3f, 1e-3f, 0.0f)},
};

// Names become test-name suffixes, so gtest requires them to be unique and made of letters, digits
// and underscores.
const FunctionCase kFunctionCases[] = {
    {"safePM",
     "safePM(a)",
     [](const Args& x) { return safePMRef(x.a); },
     {{vec4(2.0f, 0.5f, kNaN, 1.0f)},
      {vec4(0.9f, 0.2f, 0.1f, 0.5f)},
      {vec4(kInf, 0.0f, 0.0f, 1.0f)},
      {vec4(0.1f, 0.1f, 0.1f, -kInf)},
      {vec4(-0.5f, 0.3f, 1.5f, 0.8f)},
      {vec4(0.2f, 0.2f, 0.2f, -1.0f)}}},
    {"fxNormalizeVec2", "vec4(fxNormalize(a.xy), 0.0, 0.0)",
     [](const Args& x) { return vec4(normalizeRef(vec2(x.a), vec2(0.0f)), 0.0f, 0.0f); }, kVectors},
    {"fxNormalizeVec3", "vec4(fxNormalize(a.xyz), 0.0)",
     [](const Args& x) { return vec4(normalizeRef(vec3(x.a), vec3(0.0f, 0.0f, 1.0f)), 0.0f); }, kVectors},
    {"fxNormalizeVec4", "fxNormalize(a)", [](const Args& x) { return normalizeRef(x.a, vec4(0.0f)); }, kVectors},
    {"fxSmoothstepFloat",
     "vec4(fxSmoothstep(a.x, a.y, a.z))",
     [](const Args& x) { return vec4(smoothstepRef(x.a.x, x.a.y, x.a.z)); },
     {{vec4(0.5f, 0.5f, 0.4f, 0)},
      {vec4(0.5f, 0.5f, 0.5f, 0)},
      {vec4(0.5f, 0.5f, 0.6f, 0)},
      {vec4(0.0f, 1.0f, 0.25f, 0)},
      {vec4(1.0f, 0.0f, 0.25f, 0)},
      {vec4(0.2f, 0.4f, 7.0f, 0)},
      {vec4(0.2f, 0.4f, -7.0f, 0)}}},
    {"fxSmoothstepFloatEdges",
     "fxSmoothstep(a.x, a.y, b)",
     [](const Args& x) {
       vec4 r;
       for (int i = 0; i < 4; ++i) r[i] = smoothstepRef(x.a.x, x.a.y, x.b[i]);
       return r;
     },
     {{vec4(0.0f, 1.0f, 0, 0), vec4(-1.0f, 0.25f, 0.5f, 2.0f)},
      {vec4(0.3f, 0.3f, 0, 0), vec4(0.2f, 0.3f, 0.4f, 0.0f)}}},
    {"fxSmoothstepVectorEdges",
     "fxSmoothstep(a, b, c)",
     [](const Args& x) {
       vec4 r;
       for (int i = 0; i < 4; ++i) r[i] = smoothstepRef(x.a[i], x.b[i], x.c[i]);
       return r;
     },
     {{vec4(0.0f, 1.0f, 0.5f, 0.2f), vec4(1.0f, 0.0f, 0.5f, 0.6f), vec4(0.25f, 0.25f, 0.5f, 0.3f)}}},
    {"fxPow",
     "vec4(fxPow(a.x, a.y), fxPow(a.zw, b.zw), 0.0)",
     [](const Args& x) {
       // The base is raised to at least 1e-30 before pow: -1 to the 0.5 gives 1e-15, and 0 to the
       // 0 gives 1.
       return vec4(std::pow(std::max(x.a.x, 1e-30f), x.a.y), std::pow(std::max(x.a.z, 1e-30f), x.b.z),
                   std::pow(std::max(x.a.w, 1e-30f), x.b.w), 0.0f);
     },
     {{vec4(-1.0f, 0.5f, 2.0f, 4.0f), vec4(0, 0, 3.0f, 0.5f)},
      {vec4(0.0f, 0.0f, -8.0f, 0.0f), vec4(0, 0, 1.0f / 3.0f, 2.0f)},
      {vec4(0.5f, 40.0f, 10.0f, 1.0f), vec4(0, 0, -2.0f, 1e6f)}},
     1e-4f},
    {"fxSqrt",
     "vec4(fxSqrt(a.x), fxSqrt(a.yzw))",
     [](const Args& x) {
       // Negative inputs, including -1e-8, give 0; -0 gives 0 either way.
       return vec4(std::sqrt(std::max(x.a.x, 0.0f)), glm::sqrt(glm::max(vec3(x.a.y, x.a.z, x.a.w), vec3(0.0f))));
     },
     {{vec4(-4.0f, 4.0f, 0.0f, -0.0f)}, {vec4(2.0f, 1e-8f, -1e-8f, 81.0f)}},
     1e-5f},
    {"fxLogAndLog2",
     "vec4(fxLog(a.x), fxLog2(a.y), fxLog(a.zzz).x, fxLog2(a.www).x)",
     [](const Args& x) {
       // Zero and negative arguments clamp to 1e-30, so fxLog(0) is about -69.08 and fxLog2(-5)
       // about -99.66; near's relative tolerance scales with these values.
       return vec4(std::log(std::max(x.a.x, 1e-30f)), std::log2(std::max(x.a.y, 1e-30f)),
                   std::log(std::max(x.a.z, 1e-30f)), std::log2(std::max(x.a.w, 1e-30f)));
     },
     {{vec4(0.0f, 0.0f, -1.0f, -5.0f)}, {vec4(2.718281828f, 8.0f, 1.0f, 0.25f)}},
     1e-4f},
    {"fxAtan",
     "vec4(fxAtan(a.x, a.y), fxAtan(a.z), 0.0, 0.0)",
     [](const Args& x) {
       // Both arguments near zero give 0 instead of atan2's signed zero or pi. The first argument
       // is the numerator: (1, 1) gives pi/4, (0, -1) gives pi, (-1, 0) gives -pi/2.
       float twoArgs = (std::abs(x.a.y) < 1e-20f && std::abs(x.a.x) < 1e-20f) ? 0.0f : std::atan2(x.a.x, x.a.y);
       return vec4(twoArgs, std::atan(x.a.z), 0.0f, 0.0f);
     },
     {{vec4(0.0f, 0.0f, 1.0f, 0)},
      {vec4(1.0f, 1.0f, -1.0f, 0)},
      {vec4(0.0f, -1.0f, 0.0f, 0)},
      {vec4(-1.0f, 0.0f, 1e3f, 0)}},
     1e-4f},
    {"hash11", "vec4(hash11(a.x))", [](const Args& x) { return vec4(hash11Ref(x.a.x)); }, kHashPoints, 1e-3f},
    {"hash21", "vec4(hash21(a.xy))", [](const Args& x) { return vec4(hash21Ref(vec2(x.a))); }, kHashPoints, 1e-3f},
    {"hash22", "vec4(hash22(a.xy), 0.0, 0.0)", [](const Args& x) { return vec4(hash22Ref(vec2(x.a)), 0.0f, 0.0f); },
     kHashPoints, 1e-3f},
    {"hash32", "vec4(hash32(a.xy), 0.0)", [](const Args& x) { return vec4(hash32Ref(vec2(x.a)), 0.0f); }, kHashPoints,
     1e-3f},
    {"luma",
     "vec4(luma(a.rgb))",
     [](const Args& x) { return vec4(luma(vec3(x.a))); },
     {{vec4(1.0f, 0.0f, 0.0f, 0)},
      {vec4(0.0f, 1.0f, 0.0f, 0)},
      {vec4(0.0f, 0.0f, 1.0f, 0)},
      {vec4(0.2f, 0.5f, 0.9f, 0)}}},
    {"grad4",
     "vec4(grad4(a.x, vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(1.0)), 0.0)",
     [](const Args& x) { return vec4(grad4Ref(x.a.x, vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(1.0f)), 0.0f); },
     {{vec4(-0.5f)}, {vec4(0.0f)}, {vec4(0.2f)}, {vec4(0.5f)}, {vec4(0.9f)}, {vec4(1.0f)}, {vec4(1.5f)}}},
    {"hex",
     "vec4(hex(int(a.x)), 0.0)",
     [](const Args& x) {
       // The bytes of a 24-bit value, each over 255: 0xFF8000 gives (1, 128/255, 0). All table
       // values are below 2^24, so the float argument holds them exactly.
       int h = static_cast<int>(x.a.x);
       return vec4(vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0f, 0.0f);
     },
     {{vec4(0.0f)}, {vec4(float(0xFF8000))}, {vec4(float(0x123456))}, {vec4(float(0xFFFFFF))}}},
    {"outPM",
     "outPM(a.rgb, a.a)",
     [](const Args& x) {
       // Colour and alpha are clamped before premultiplying: (2, 0.5, -1, 0.5) gives (0.5, 0.25,
       // 0, 0.5).
       float a = glm::clamp(x.a.a, 0.0f, 1.0f);
       return vec4(glm::clamp(vec3(x.a), 0.0f, 1.0f) * a, a);
     },
     {{vec4(2.0f, 0.5f, -1.0f, 0.5f)}, {vec4(0.3f, 0.6f, 0.9f, 1.5f)}, {vec4(0.3f, 0.6f, 0.9f, -0.5f)}}},
    {"over",
     "over(a, b)",
     [](const Args& x) { return x.a + x.b * (1.0f - x.a.a); },
     {{vec4(0.2f, 0.1f, 0.0f, 0.4f), vec4(0.5f, 0.5f, 0.5f, 1.0f)},
      {vec4(0.0f), vec4(0.3f, 0.2f, 0.1f, 0.6f)},
      {vec4(0.7f, 0.6f, 0.5f, 1.0f), vec4(1.0f)}}},
};

class ShaderLibraryTest : public testgl::GLTest, public testing::WithParamInterface<FunctionCase> {};

TEST_P(ShaderLibraryTest, MatchesCpuReference) {
  const FunctionCase& function = GetParam();
  // All argument sets of one case are drawn in a single pass.
  std::vector<vec4> actual = evaluate(function.expression, function.args);
  ASSERT_EQ(actual.size(), function.args.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    vec4 expected = function.reference(function.args[i]);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(near(actual[i][k], expected[k], function.tolerance))
          << function.name << " case " << i << " component " << k << ": GPU " << actual[i][k] << ", CPU "
          << expected[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Functions, ShaderLibraryTest, testing::ValuesIn(kFunctionCases),
                         [](const testing::TestParamInfo<FunctionCase>& info) { return std::string(info.param.name); });

class SimplexNoiseTest : public testgl::GLTest {};

// The library's snoise is the widely published 3D simplex noise, which glm
// also implements: both must agree everywhere, also far from the origin.
TEST_F(SimplexNoiseTest, MatchesGlmSimplex) {
  // A fixed seed gives the same 300 points on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
  std::vector<Args> points(300);
  for (Args& p : points) p.a = vec4(coordinate(random), coordinate(random), coordinate(random), 0.0f);

  std::vector<vec4> actual = evaluate("vec4(snoise(a.xyz))", points);
  ASSERT_EQ(actual.size(), points.size());
  float largest = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    float expected = glm::simplex(vec3(points[i].a));
    largest = std::max(largest, std::abs(expected));
    EXPECT_NEAR(actual[i].x, expected, 1e-3f)
        << "at " << points[i].a.x << ", " << points[i].a.y << ", " << points[i].a.z;
  }
  // Without this, points clustered where the noise is near zero would pass the 1e-3 check with no
  // real agreement.
  EXPECT_GT(largest, 0.5f) << "the points should cover a useful range of the noise";
}

// ---- input and field access

// The visible picture is the left half of a four-texel allocation (maxUV 0.5):
// premultiplied colour, then transparent; the padding is opaque white.
const vec4 kLeftTexel(0.2f, 0.1f, 0.05f, 0.5f);
// Picture coordinates of the two visible texels; scaled by maxUV 0.5 they land at 0.125 and 0.375,
// the centres of texels 0 and 1 of the four-texel row. So srcRGB at kLeft is 0.2/0.5, 0.1/0.5,
// 0.05/0.5 = (0.4, 0.2, 0.1).
const vec2 kLeft(0.25f, 0.5f);
const vec2 kRight(0.75f, 0.5f);

// One read of the library at one position, with the case's extra uniforms and the exact vec4
// expected.
struct AccessCase {
  const char* name;
  const char* expression;  // of the position a.xy
  vec2 position;
  std::vector<testgl::Uniform> uniforms;
  vec4 expected;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

std::vector<testgl::Uniform> maskParameters(float scope, float maskSource, float lumaKey = 0.12f) {
  return {{"Scope", scope}, {"Mask_Source", maskSource}, {"Luma_Key", lumaKey}};
}

// echoAt indexes echoTex0 to echoTex3, whose alphas are 0, 0.25, 0.5 and 0.75, so index 7 reading
// 0.75 means it stops at the fourth, oldest texture.
const AccessCase kAccessCases[] = {
    {"srcPMOutsideReadsTheEdge", "srcPM(a.xy)", vec2(-3.0f, 0.5f), {}, kLeftTexel},
    {"srcRGBUnpremultiplies", "vec4(srcRGB(a.xy), 0.0)", kLeft, {}, vec4(0.4f, 0.2f, 0.1f, 0.0f)},
    {"srcRGBOfTransparentIsBlack", "vec4(srcRGB(a.xy), 0.0)", kRight, {}, vec4(0.0f)},
    {"maskFullFrameCoversTransparentInput", "vec4(maskAt(a.xy))", kRight, maskParameters(0.0f, 0.0f), vec4(1.0f)},
    {"maskAlpha", "vec4(maskAt(a.xy))", kLeft, maskParameters(1.0f, 0.0f), vec4(0.5f)},
    {"maskOtherSourcesMeanAlpha", "vec4(maskAt(a.xy))", kLeft, maskParameters(1.0f, 3.0f), vec4(0.5f)},
    {"maskSourceTwoIsWholeFrame", "vec4(maskAt(a.xy))", kRight, maskParameters(1.0f, 2.0f), vec4(1.0f)},
    // Straight luminance of the left texel is 0.2484.
    {"maskLumaKeyAbove", "vec4(maskAt(a.xy))", kLeft, maskParameters(1.0f, 1.0f, 0.12f), vec4(1.0f)},
    {"maskLumaKeyBelow", "vec4(maskAt(a.xy))", kLeft, maskParameters(1.0f, 1.0f, 0.5f), vec4(0.0f)},
    {"maskLumaKeyTransparent", "vec4(maskAt(a.xy))", kRight, maskParameters(1.0f, 1.0f, -1.0f), vec4(0.0f)},
    // A flat, saturated field is a full-frame mask: the relief keeps the look.
    {"vol3DKeepsFlatFullFrame",
     "vec4(vol3D(vec3(0.3, 0.6, 0.9), a.xy, 1.0), 0.0)",
     kLeft,
     {},
     vec4(0.3f, 0.6f, 0.9f, 0.0f)},
    {"echoAtPastTheLastReadsTheOldest", "echoAt(7, a.xy)", kLeft, {}, vec4(0.0f, 0.0f, 0.0f, 0.75f)},
    {"echoAtNewest", "echoAt(0, a.xy)", kLeft, {}, vec4(0.0f, 0.0f, 0.0f, 0.0f)},
    // stateTex and preTex hold a four-texel ramp; the cell reads are unfiltered.
    {"stateCellReadsTheTexelUnder", "stateCell(a.xy)", vec2(0.6f, 0.5f), {}, vec4(0.5f, 0.0f, 0.0f, 1.0f)},
    {"preCellClampsToTheLastTexel", "preCell(a.xy)", vec2(1.5f, 0.5f), {}, vec4(0.75f, 0.0f, 0.0f, 1.0f)},
};

class LibraryAccessTest : public testgl::GLTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(LibraryAccessTest, ReadsTheRightTexels) {
  const AccessCase& c = GetParam();
  // Texel 0 holds the premultiplied colour, texel 1 is transparent, and texels 2 and 3 keep the
  // opaque white fill as padding.
  testgl::FloatImage picture = testgl::FloatImage::filled(4, 1, vec4(1.0f));
  picture.set(0, 0, kLeftTexel);
  picture.set(1, 0, vec4(0.0f));
  std::vector<testgl::Uniform> uniforms = c.uniforms;
  // Appended after the case's uniforms, so every case gets the same picture extent and field texel
  // size.
  uniforms.push_back({"maxUV", vec2(0.5f, 1.0f)});
  uniforms.push_back({"fieldTexel", vec2(0.5f, 1.0f)});
  std::vector<NamedImage> textures = {{"inputTexture", picture},
                                      {"maskField", testgl::FloatImage::filled(2, 1, vec4(1.0f))}};
  testgl::FloatImage ramp = testgl::FloatImage::filled(4, 1, vec4(0.0f));
  // Red runs 0, 0.25, 0.5, 0.75. Position 0.6 covers texel 2.4 and reads 0.5, and 1.5 clamps to
  // texel 3, which reads 0.75.
  for (int i = 0; i < 4; ++i) ramp.set(i, 0, vec4(0.25f * float(i), 0.0f, 0.0f, 1.0f));
  textures.push_back({"stateTex", ramp});
  textures.push_back({"preTex", ramp});
  for (int i = 0; i < 4; ++i)
    textures.push_back(
        {"echoTex" + std::to_string(i), testgl::FloatImage::filled(1, 1, vec4(0.0f, 0.0f, 0.0f, 0.25f * float(i)))});

  // A single argument set carrying the position in a.xy; at(0) throws rather than reading past an
  // empty result.
  vec4 actual = evaluate(c.expression, {{vec4(c.position, 0.0f, 0.0f)}}, uniforms, textures).at(0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(actual[k], c.expected[k], 1e-4f) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Accessors, LibraryAccessTest, testing::ValuesIn(kAccessCases),
                         [](const testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

}  // namespace
