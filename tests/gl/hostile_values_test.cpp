// Values a host may send that no real picture has: times and parameters that
// are not finite, viewports of no size or of extreme shape. None of them may
// reach the state the plugin carries from frame to frame, and none may cost
// more than the frame it arrives in.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fxbase/debris.h"
#include "support/gl_fxbase_support.h"
#include "support/scoped_env.h"

namespace {

using namespace testgl::fxtest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Image squareAt(int left) { return testgl::maskedSquare(left); }

// Texels of a float target that are not finite.
int nonFiniteTexels(const ffglex::RenderTarget& target) {
  const FieldImage image = testgl::readTarget(target);
  int count = 0;
  for (float v : image.rgba) count += std::isfinite(v) ? 0 : 1;
  return count;
}

// Every fed-back pass on: stabiliser, motion reveal, motion field, physics
// and inertia, history and a state pass. The state pass marks itself when
// any value it reads is not finite (a clamp in the pass would hide a NaN on
// some drivers); the main pass shows in red where the state is marked or not
// finite and in green where the reveal field is not finite.
TestFXOptions feedbackOptions() {
  TestFXOptions options;
  options.source = R"(
bool bad( float x ) { return isnan( x ) || isinf( x ); }
bool bad( vec4 v ) { return any( isnan( v ) ) || any( isinf( v ) ); }

vec4 fxState( vec2 p )
{
	if ( bad( Luma_Key ) || bad( Inertia ) || bad( beatClock ) || bad( bpm ) || bad( phase ) || bad( time ) || bad( deltaTime ) )
		return vec4( 1000.0 );
	return stateAt( p ) * 0.5 + vec4( Luma_Key, fract( beatClock ), bpm / 240.0, fract( time ) );
}

void main()
{
	vec2 p = i_uv / maxUV;
	vec4 s = stateAt( p );
	fragColor = vec4( bad( s ) || s.r > 100.0 ? 1.0 : 0.0, bad( texture( revealField, i_uv ) ) ? 1.0 : 0.0, 0.0, 1.0 );
}
)";
  options.state = true;
  options.history = 2;
  options.wantsMotionField = true;
  return options;
}

struct BadValue {
  const char* name;
  std::function<void(TestFX&)> send;
};

void setEveryParameter(TestFX& fx, float value) {
  for (std::size_t i = 0; i < fx.parameters().size(); ++i) fx.setFloatParameter(static_cast<std::uint32_t>(i), value);
}

const BadValue kBadValues[] = {
    {"host time NaN", [](TestFX& fx) { fx.setTime(std::nan("")); }},
    {"host time +infinity", [](TestFX& fx) { fx.setTime(std::numeric_limits<double>::infinity()); }},
    {"host time -infinity", [](TestFX& fx) { fx.setTime(-std::numeric_limits<double>::infinity()); }},
    {"beat NaN", [](TestFX& fx) { fx.setBeatInfo(kNaN, kNaN); }},
    {"every parameter NaN", [](TestFX& fx) { setEveryParameter(fx, kNaN); }},
    {"every parameter +infinity", [](TestFX& fx) { setEveryParameter(fx, kInf); }},
    {"every parameter -infinity", [](TestFX& fx) { setEveryParameter(fx, -kInf); }},
};

// Sends `bad` for one frame, then puts every parameter back as it was.
std::uint32_t frameWithBadValue(TestFX& fx, FXHost& host, const BadValue& bad, const Image& input) {
  std::vector<float> values;
  for (const auto& param : fx.parameters()) values.push_back(param->get());
  bad.send(fx);
  const std::uint32_t answer = host.frame(input);
  for (std::size_t i = 0; i < values.size(); ++i) fx.setFloatParameter(static_cast<std::uint32_t>(i), values[i]);
  return answer;
}

using HostileValues = FXTest;

// One frame with the bad value, then normal frames: every fed-back target
// holds only finite values.
TEST_F(HostileValues, BadValuesNeverReachFedBackState) {
  const testenv::ScopedEnv demoClock("FX_DEMO_CLOCK", "1");
  for (const BadValue& bad : kBadValues) {
    SCOPED_TRACE(bad.name);
    TestFX fx(feedbackOptions());
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", 1.0f);
    fx.set("Motion_Mode", 1.0f);
    // The reveal runs but hardly mixes the input in: the output is the flags.
    fx.set("Motion", 0.002f);
    int frame = 0;
    const auto run = [&] {
      fx.setTime(10.0 + frame / 30.0);
      ASSERT_EQ(host.frame(squareAt(20 + 6 * frame)), ffgl::kSuccess);
      ++frame;
    };
    for (int i = 0; i < 3; ++i) run();
    ASSERT_EQ(frameWithBadValue(fx, host, bad, squareAt(20 + 6 * frame++)), ffgl::kSuccess);
    for (int i = 0; i < 3; ++i) run();

    EXPECT_EQ(nonFiniteTexels(fx.fields().mask()), 0);
    EXPECT_EQ(nonFiniteTexels(fx.fields().motion()), 0);
    EXPECT_EQ(nonFiniteTexels(fx.fields().physField()), 0);
    EXPECT_TRUE(std::isfinite(fx.frameDt()));
    const Image out = host.output();
    int badState = 0;
    int badReveal = 0;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        badState += out.at(x, y)[0] > 127 ? 1 : 0;
        badReveal += out.at(x, y)[1] > 127 ? 1 : 0;
      }
    EXPECT_EQ(badState, 0);
    EXPECT_EQ(badReveal, 0);
  }
}

// The debris simulation and its clock, after the same bad values.
TEST_F(HostileValues, BadValuesNeverReachTheDebris) {
  for (const BadValue& bad : kBadValues) {
    SCOPED_TRACE(bad.name);
    TestFX fx;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", 1.0f);
    fx.set("Material", 2.0f);  // "Fragment"
    fx.set("Debris", 1.0f);
    int frame = 0;
    const auto run = [&] {
      fx.setTime(10.0 + frame / 60.0);
      ASSERT_EQ(host.frame(squareAt(20 + 6 * frame)), ffgl::kSuccess);
      ++frame;
    };
    for (int i = 0; i < 3; ++i) run();
    ASSERT_EQ(frameWithBadValue(fx, host, bad, squareAt(20 + 6 * frame++)), ffgl::kSuccess);
    for (int i = 0; i < 3; ++i) run();

    ASSERT_TRUE(fx.debris().targetsReady());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(nonFiniteTexels(fx.debris().state(k)), 0) << "state " << k;
    EXPECT_TRUE(std::isfinite(fx.debris().ptime()));
  }
}

// A spring that once held NaN would keep the still picture displaced for
// good: after one frame of "Inertia" NaN and a few frames of a still
// picture, the output is that of a run that never saw the NaN.
TEST_F(HostileValues, StillPictureSettlesAfterANaNInertia) {
  const testenv::ScopedEnv demoClock("FX_DEMO_CLOCK", "1");
  const auto settledOutput = [](float inertiaAtTheMove) {
    testgl::PluginHost host(VYX_PLUGIN_PATH);
    EXPECT_TRUE(host.instantiate(kW, kH));
    host.setParameter("Scope", 1.0f);
    double time = 10.0;
    for (int i = 0; i < 8; ++i) {
      host.setTime(time += 1.0 / 30.0);
      EXPECT_EQ(host.renderFrame(squareAt(20 + 6 * i)), ffgl::kSuccess);
    }
    host.setParameter("Inertia", inertiaAtTheMove);
    host.setTime(time += 1.0 / 30.0);
    EXPECT_EQ(host.renderFrame(squareAt(68)), ffgl::kSuccess);
    host.setParameter("Inertia", 1.0f);
    for (int i = 0; i < 5; ++i) {
      host.setTime(time += 1.0 / 30.0);
      EXPECT_EQ(host.renderFrame(squareAt(68)), ffgl::kSuccess);
    }
    return host.output();
  };
  EXPECT_EQ(settledOutput(kNaN).rgba, settledOutput(1.0f).rgba);
}

// Width and height of the widest and the tallest live 2D texture.
std::pair<GLint, GLint> largestLiveTexture() {
  std::pair<GLint, GLint> largest{0, 0};
  for (GLuint name = 1; name <= 4096; ++name) {
    if (!glIsTexture(name)) continue;
    glBindTexture(GL_TEXTURE_2D, name);
    if (glGetError() != GL_NO_ERROR) continue;  // not a 2D texture
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    largest = {std::max(largest.first, width), std::max(largest.second, height)};
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return largest;
}

// An input whose record claims a larger allocation than its texture has (a
// 160 x 90 texture stated as 4096 x 4096, or beyond the driver's limit)
// cannot be stabilised: no target the size of the claim is made (4096 x 4096
// took 128 MiB, a claim of 16384 x 16384 two gigabytes), the stabiliser and
// the motion reveal are skipped without a GL error, and the wrapper does not
// mix by whatever the host left on the reveal's unit (here a black texture,
// "nothing moves"): the effect shows everywhere.
TEST_F(HostileValues, InputClaimingMoreThanItsTextureHoldsSkipsTheStabiliserAndTheReveal) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  for (const std::uint32_t claim : {4096u, static_cast<std::uint32_t>(limit) + 1}) {
    SCOPED_TRACE(claim);
    TestFXOptions options;
    options.source = testgl::kResolutionSource;
    TestFX fx(options);
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", 1.0f);
    fx.set("Motion_Mode", 1.0f);
    fx.set("Motion", 1.0f);
    hostkit::HostTexture input;
    const Image picture = squareAt(20);
    input.create(kW, kH, picture.rgba.data());
    ffgl::TextureRecord record = input.record();
    record.hardwareWidth = record.hardwareHeight = claim;
    GLuint black = 0;
    glGenTextures(1, &black);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, black);
    const std::uint8_t nothing[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nothing);
    glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < 3; ++i) {
      const float clear[4] = {0, 0, 0, 0};
      host.framebuffer().bindForFrame(clear);
      fx.setTime(10.0 + i / 30.0);
      ASSERT_EQ(host.frameWith(record), ffgl::kSuccess);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    const auto [widest, tallest] = largestLiveTexture();
    EXPECT_LT(widest, 1024);
    EXPECT_LT(tallest, 1024);
    const Image out = host.output();
    for (const auto& [x, y] : {std::pair{5u, 5u}, {40u, 45u}, {150u, 80u}}) {
      EXPECT_EQ(out.at(x, y)[0], 160) << x << ", " << y;
      EXPECT_EQ(out.at(x, y)[1], 90) << x << ", " << y;
    }
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &black);
    input.release();
  }
}

// An LED-strip output of 32 x 2160 pixels still gets a picture.
TEST_F(HostileValues, TallNarrowOutputGetsAPicture) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  ASSERT_TRUE(host.instantiate(32, 2160));
  host.setTime(1.0);
  ASSERT_EQ(host.renderFrame(testgl::solidImage(32, 2160, 200, 100, 50, 255)), ffgl::kSuccess);
  EXPECT_GT(host.output().at(16, 1000)[0], 0);
}

}  // namespace
