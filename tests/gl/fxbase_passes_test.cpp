// The optional history, pre and state passes through whole frames: small
// effects read echoAt, preAt and stateAt in their main pass and write what
// they saw into the output, driven by the host time.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "support/gl_fxbase_support.h"

namespace {

using namespace testgl::fxtest;

// A test effect that also reaches the pass sizes an effect may change.
class PassFX : public TestFX {
 public:
  using FXBase::passSizes;
  using TestFX::TestFX;
};

// "Scope" starts at "Full Frame": the stabiliser stays off, so the passes see
// each frame's input as it is, and the mask is 1 everywhere.
TestFXOptions passOptions(const char* source) {
  TestFXOptions options;
  options.source = source;
  options.maskDefault = 2;
  return options;
}

Image redImage(std::uint8_t red) { return testgl::solidImage(kW, kH, red, 0, 0, 255); }

// Checks one output pixel against expected 8-bit values, within one step.
void expectPixel(const Image& image, std::uint32_t x, std::uint32_t y, std::array<double, 4> expected,
                 double tolerance = 1.0) {
  const std::uint8_t* p = image.at(x, y);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(p[c], expected[static_cast<std::size_t>(c)], tolerance) << "channel " << c << " at " << x << ", " << y;
}

using FXBasePasses = FXTest;

// Each channel shows one echo's red: echoTex0 to echoTex3.
const char* const kEchoSource = R"(
void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 0, p ).r, echoAt( 1, p ).r, echoAt( 2, p ).r, echoAt( 3, p ).r );
}
)";

TEST_F(FXBasePasses, HistoryKeepsPastFramesNewestFirst) {
  TestFXOptions options = passOptions(kEchoSource);
  options.history = 3;
  TestFX fx(options);
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);

  // Without "Delay" the history captures every 0.1 s.
  struct Step {
    const char* name;
    double time;
    std::uint8_t red;
    std::array<double, 4> echoes;
  };
  const Step steps[] = {
      {"first frame: reset capture", 10.0, 10, {10, 10, 10, 10}},
      {"capture", 10.2, 20, {20, 10, 10, 10}},
      {"capture", 10.4, 30, {30, 20, 10, 10}},
      {"under the interval", 10.45, 40, {30, 20, 10, 10}},
      {"time standing still", 10.45, 50, {30, 20, 10, 10}},
      {"capture replaces the oldest", 10.6, 60, {60, 30, 20, 20}},
      {"gap over 1.5 s: reset", 12.2, 70, {70, 70, 70, 70}},
      {"capture", 12.4, 80, {80, 70, 70, 70}},
      {"step back: reset", 12.0, 90, {90, 90, 90, 90}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    fx.hostTime = step.time;
    ASSERT_EQ(host.frame(redImage(step.red)), ffgl::kSuccess);
    expectPixel(host.output(), kW / 2, kH / 2, step.echoes);
  }
}

TEST_F(FXBasePasses, DelayParameterSetsTheCaptureIntervalWithAFloor) {
  // Red: the newest echo; green and blue: the ages of echoTex0 and echoTex1
  // (two seconds to full scale).
  TestFXOptions options = passOptions(R"(
void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 0, p ).r, echoAge.x * 0.5, echoAge.y * 0.5, 1.0 );
}
)");
  options.history = 2;
  struct Case {
    const char* name;
    std::optional<float> delay;
    double early;  // seconds after the reset capture: no capture yet
    double late;   // seconds after it: captured
  };
  const Case cases[] = {
      {"no Delay: 0.1 s", std::nullopt, 0.05, 0.12},
      {"Delay 0: 0.02 s", 0.0f, 0.01, 0.025},
      {"Delay 0.8", 0.8f, 0.5, 0.85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFXOptions withDelay = options;
    withDelay.delay = c.delay;
    PassFX fx(withDelay);
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    const double start = 10.0;
    fx.hostTime = start;
    ASSERT_EQ(host.frame(redImage(50)), ffgl::kSuccess);
    fx.hostTime = start + c.early;
    ASSERT_EQ(host.frame(redImage(100)), ffgl::kSuccess);
    const double early = c.early * 0.5 * 255.0;
    expectPixel(host.output(), kW / 2, kH / 2, {50, early, early, 255});
    fx.hostTime = start + c.late;
    ASSERT_EQ(host.frame(redImage(200)), ffgl::kSuccess);
    expectPixel(host.output(), kW / 2, kH / 2, {200, 0, c.late * 0.5 * 255.0, 255});
  }
}

TEST_F(FXBasePasses, StateCarriesMemoryAcrossFramesAndResetsAfterGaps) {
  // The state counts frames in eighths (red), stores the step it saw (green,
  // 1/15 s at full scale), the input's red and its resolution's width.
  // Bottom half of the output: count, the main pass's step, the state pass's
  // step; top half: input red and width as the state pass saw them.
  TestFXOptions options = passOptions(R"(
vec4 fxState( vec2 p )
{
	return vec4( stateAt( p ).r + 0.125, stateDt * 15.0, srcPM( p ).r, resolution.x / 255.0 );
}

void main()
{
	vec2 p = i_uv / maxUV;
	vec4 s = stateAt( p );
	if ( p.y < 0.5 )
		fragColor = vec4( s.r, stateDt * 15.0, s.g, 1.0 );
	else
		fragColor = vec4( s.b, s.a, 0.0, 1.0 );
}
)");
  options.state = true;
  TestFX fx(options);
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  // The main pass draws at 80 x 45; the state keeps the viewport's size.
  fx.set("Render_Scale", 3.0f);

  struct Step {
    const char* name;
    double time;
    int count;
    double dtScaled;  // stateDt x 15
  };
  const Step steps[] = {
      {"first frame: cleared", 10.0, 1, 0.25},   {"50 ms later", 10.05, 2, 0.75},
      {"time standing still", 10.05, 3, 0.0625}, {"long step clamped to 1/15 s", 10.5, 4, 1.0},
      {"gap over 1 s: cleared", 11.6, 1, 0.25},  {"50 ms later", 11.65, 2, 0.75},
      {"step back: cleared", 11.0, 1, 0.25},
  };
  std::uint8_t red = 30;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    fx.hostTime = step.time;
    red = static_cast<std::uint8_t>(red + 20);
    ASSERT_EQ(host.frame(redImage(red)), ffgl::kSuccess);
    const Image out = host.output();
    const double dt = step.dtScaled * 255.0;
    expectPixel(out, kW / 2, kH / 4, {step.count * 0.125 * 255.0, dt, dt, 255});
    expectPixel(out, kW / 2, 3 * kH / 4, {static_cast<double>(red), kW, 0, 255});
  }
}

TEST_F(FXBasePasses, StateIterationsRunInOrderAndTheMainPassSeesTheLast) {
  // Iteration 0 writes red, 1 derives green from it, 2 blue from green; alpha
  // says which iteration drew last.
  TestFXOptions options = passOptions(R"(
vec4 fxState( vec2 p )
{
	vec4 s = stateAt( p );
	if ( stateIter == 0 ) s.r = 0.2;
	else if ( stateIter == 1 ) s.g = s.r + 0.2;
	else if ( stateIter == 2 ) s.b = s.g + 0.2;
	s.a = float( stateIter + 1 ) * 0.25;
	return s;
}

void main()
{
	fragColor = stateAt( i_uv / maxUV );
}
)");
  options.state = true;
  PassFX fx(options);
  fx.passSizes().stateIterations = 3;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.hostTime = 10.0;
  ASSERT_EQ(host.frame(redImage(0)), ffgl::kSuccess);
  expectPixel(host.output(), kW / 2, kH / 2, {0.2 * 255, 0.4 * 255, 0.6 * 255, 0.75 * 255});
}

TEST_F(FXBasePasses, PreResultReachesTheMainPassAsFloats) {
  // Bottom half of the pre target: values far outside 0..1 (clamped to
  // +-65000 by the pre text), the pass's resolution width and "Luma_Key".
  // Top half: 1 + 2^-14, which only a 32-bit float keeps, and the mask.
  // The main pass scales them into the output, the top half together with
  // the pre size from preTexel.
  TestFXOptions options = passOptions(R"(
vec4 fxPre( vec2 p )
{
	if ( p.y < 0.5 ) return vec4( 1000000.0, -1000000.0, resolution.x, Luma_Key );
	return vec4( 1.0 + 1.0 / 16384.0, texture( maskField, p ).r, 0.0, 0.0 );
}

void main()
{
	vec2 p = i_uv / maxUV;
	vec4 pre = preAt( p );
	if ( p.y < 0.5 )
		fragColor = vec4( pre.r / 100000.0, -pre.g / 100000.0, pre.b / 255.0, pre.a );
	else
		fragColor = vec4( ( pre.r - 1.0 ) * 16384.0, pre.g, 1.0 / preTexel.x / 255.0, 1.0 / preTexel.y / 255.0 );
}
)");
  options.pre = true;
  struct Case {
    const char* name;
    float renderScale;
    int fixedWidth, fixedHeight;
    double resolutionWidth;  // the internal width
    double preWidth, preHeight;
    double fine;  // 255 when the pre target holds 32-bit floats
  };
  const Case cases[] = {
      {"full scale", 1.0f, 0, 0, 160, 160, 90, 0},
      {"render scale 50%", 3.0f, 0, 0, 80, 80, 45, 0},
      {"fixed 64 x 32", 1.0f, 64, 32, 160, 64, 32, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassFX fx(options);
    fx.passSizes().pre.fixedWidth = c.fixedWidth;
    fx.passSizes().pre.fixedHeight = c.fixedHeight;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Render_Scale", c.renderScale);
    fx.set("Luma_Key", 0.25f);
    fx.hostTime = 10.0;
    ASSERT_EQ(host.frame(redImage(0)), ffgl::kSuccess);
    const Image out = host.output();
    expectPixel(out, kW / 2, kH / 4, {0.65 * 255, 0.65 * 255, c.resolutionWidth, 0.25 * 255});
    expectPixel(out, kW / 2, 3 * kH / 4, {c.fine, 255, c.preWidth, c.preHeight});
  }
}

// A pre size that cannot be made skips the pass and its binding in the main
// pass without a GL error; the next frame tries again.
TEST_F(FXBasePasses, PreTargetThatCannotBeMadeIsSkippedAndRetried) {
  TestFXOptions options = passOptions(R"(
vec4 fxPre( vec2 p ) { return vec4( 0.5 ); }

void main()
{
	fragColor = vec4( preAt( i_uv / maxUV ).r, 0.0, 0.0, 1.0 );
}
)");
  options.pre = true;
  PassFX fx(options);
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.passSizes().pre.fixedWidth = 100000;
  fx.passSizes().pre.fixedHeight = 8;
  fx.hostTime = 10.0;
  ASSERT_EQ(host.frame(redImage(0)), ffgl::kSuccess);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(host.output().at(kW / 2, kH / 2)[0], 0);

  fx.passSizes().pre.fixedWidth = 0;
  fx.hostTime = 10.1;
  ASSERT_EQ(host.frame(redImage(0)), ffgl::kSuccess);
  EXPECT_NEAR(host.output().at(kW / 2, kH / 2)[0], 128, 1);
}

// All three passes, drawn for a host viewport with an origin: the state
// iterations run in order and the picture lands in the host's viewport.
TEST_F(FXBasePasses, PassesRunForAHostViewportWithAnOrigin) {
  TestFXOptions options = passOptions(R"(
vec4 fxPre( vec2 p ) { return vec4( 0.5 ); }
vec4 fxState( vec2 p ) { return stateAt( p ) + preAt( p ) * 0.0625; }

void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 1, p ).r, stateAt( p ).r, preAt( p ).r, 1.0 );
}
)");
  options.pre = true;
  options.state = true;
  options.history = 2;
  PassFX fx(options);
  fx.passSizes().stateIterations = 2;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  hostkit::HostTexture input;
  const Image picture = redImage(100);
  input.create(kW, kH, picture.rgba.data());

  for (int frame = 0; frame < 3; ++frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer().name());
    glViewport(5, 7, 150, 80);
    fx.hostTime = 10.0 + 0.2 * frame;
    ASSERT_EQ(host.frameWith(input.record()), ffgl::kSuccess);
  }
  // Two state iterations of 0.5 / 16 each per frame, three frames.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  expectPixel(host.output(), 80, 47, {100, 0.1875 * 255, 0.5 * 255, 255});
  input.release();
}

// releaseGL deletes the history targets, the pre target and the state pair;
// the next set-up and frame make them again and start from a reset.
TEST_F(FXBasePasses, ReleaseDeletesThePassTargetsAndTheNextFrameRebuilds) {
  TestFXOptions options = passOptions(R"(
vec4 fxPre( vec2 p ) { return vec4( 0.5 ); }
vec4 fxState( vec2 p ) { return stateAt( p ) + vec4( 0.125 ); }

void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 1, p ).r, stateAt( p ).r, preAt( p ).r, 1.0 );
}
)");
  options.pre = true;
  options.state = true;
  options.history = 2;
  TestFX fx(options);
  FXHost host(fx, kW, kH);
  // One full cycle first, so that the host's own objects exist when counting.
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  ASSERT_EQ(host.frame(redImage(0)), ffgl::kSuccess);
  fx.deinitGL();
  const testgl::LiveGLObjects before = testgl::countLiveGLObjects();

  // The host time runs on across the release: only the release can restart
  // the history and the state.
  double time = 10.0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.hostTime = time;
    ASSERT_EQ(host.frame(redImage(40)), ffgl::kSuccess);
    expectPixel(host.output(), kW / 2, kH / 2, {40, 0.125 * 255, 0.5 * 255, 255});
    fx.hostTime = time + 0.2;
    ASSERT_EQ(host.frame(redImage(80)), ffgl::kSuccess);
    expectPixel(host.output(), kW / 2, kH / 2, {40, 0.25 * 255, 0.5 * 255, 255});
    time += 0.3;

    EXPECT_EQ(fx.deinitGL(), ffgl::kSuccess);
    EXPECT_EQ(testgl::countLiveGLObjects(), before);
  }
}

}  // namespace
