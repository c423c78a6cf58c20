// FXBase construction and GL set-up: the parameters a host sees, the
// switches SetupFX derives from the effect, and that every assembled shader
// text compiles on a real driver.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/gl_fxbase_support.h"

namespace {

using testgl::TestFX;
using testgl::TestFXOptions;

std::vector<std::string> parameterNames(const TestFX& fx) {
  std::vector<std::string> names;
  for (const auto& p : fx.parameters()) names.push_back(p->getName());
  return names;
}

TEST(FXBaseSetup, EffectParametersComeFirstThenTheCommonOnesWithDisplayNames) {
  TestFXOptions options;
  options.ownMotionSens = true;
  options.maskDefault = 2;
  const TestFX fx(options);

  const std::vector<std::string> expected = {"Motion_Sens", "Studio_3D",   "Debris",      "Collide",
                                             "Ground",      "Material",    "Edge_Smooth", "Inertia",
                                             "Scope",       "Mask_Source", "Luma_Key",    "Render_Scale"};
  EXPECT_EQ(parameterNames(fx), expected);
  ASSERT_EQ(fx.parameterCount(), expected.size());
  for (std::uint32_t i = 0; i < fx.parameterCount(); ++i) {
    std::string shown = expected[i];
    std::replace(shown.begin(), shown.end(), '_', ' ');
    EXPECT_EQ(fx.descriptor(i)->displayName, shown);
    // Display names are set quietly, at construction.
    EXPECT_EQ(fx.descriptor(i)->eventFlags, 0u) << expected[i];
  }
  // maskDefault 2: "Full Frame" with "Alpha (VyxAlpha)".
  EXPECT_EQ(fx.descriptor(8)->defaultValue, 0.0f);
  EXPECT_EQ(fx.descriptor(9)->defaultValue, 0.0f);
  EXPECT_EQ(fx.descriptor(9)->elements.at(0).name, "Alpha (VyxAlpha)");
  EXPECT_EQ(fx.descriptor(4)->maximum, 1.0f);
  EXPECT_EQ(fx.descriptor(7)->maximum, 2.0f);  // "Inertia" 0..2
  EXPECT_FALSE(fx.setup().motionReveal);
  EXPECT_FALSE(fx.setup().motionFieldWanted);
}

TEST(FXBaseSetup, WithoutItsOwnMotionSensTheEffectGetsTheMotionGroupAndField) {
  TestFXOptions options;
  options.make3D = false;
  options.defaultMaterial = 12;
  const TestFX fx(options);
  const std::vector<std::string> names = parameterNames(fx);
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Debris"}));
  EXPECT_EQ(fx.descriptor(0)->displayName, "Motion Mode");
  EXPECT_TRUE(fx.setup().motionReveal);
  EXPECT_TRUE(fx.setup().motionFieldWanted);
  EXPECT_EQ(fx.setup().defaultMaterial, 9);
  EXPECT_NE(fx.fragmentCode.find("#define FX_MAKE_3D 0"), std::string::npos);
  EXPECT_NE(fx.fragmentCode.find("#define FX_MOTION_REVEAL 1"), std::string::npos);
}

// The pipeline reads every framework parameter through one bound view whose
// fallback, for a value that is not finite, is the parameter's registered
// default: the same value its uniform gets. An effect's own "Motion_Sens"
// brings its own default; a parameter the effect lacks falls back to the
// common table's.
TEST(FXBaseSetup, FrameworkParametersFallBackToTheirRegisteredDefaults) {
  struct Case {
    const char* what;
    bool ownMotionSens;
    int maskDefault;
  };
  for (const Case& c : {Case{"motion group registered by FXBase", false, 0},
                        Case{"the effect's own Motion_Sens, Full Frame by default", true, 2}}) {
    SCOPED_TRACE(c.what);
    TestFXOptions options;
    options.ownMotionSens = c.ownMotionSens;
    options.maskDefault = c.maskDefault;
    TestFX fx(options);
    EXPECT_EQ(fx.frameworkParameters().subject() == fxbase::Subject::FullFrame, c.maskDefault == 2);
    // Options take a NaN as their first label; ranges keep it.
    for (const auto& param : fx.parameters()) fx.set(param->getName(), std::nanf(""));

    const fxbase::FrameworkParameters& p = fx.frameworkParameters();
    using P = fxbase::FrameworkParameter;
    EXPECT_FLOAT_EQ(p.value(P::MotionSens), c.ownMotionSens ? 0.5f : 0.6f);
    EXPECT_FLOAT_EQ(p.value(P::MotionDecay), 0.92f);
    EXPECT_EQ(p.exists(P::MotionDecay), !c.ownMotionSens);
    EXPECT_FLOAT_EQ(p.value(P::Debris), 0.35f);
    EXPECT_FLOAT_EQ(p.value(P::EdgeSmooth), 0.8f);
    EXPECT_FLOAT_EQ(p.value(P::Inertia), 1.0f);
    EXPECT_FLOAT_EQ(p.value(P::LumaKey), 0.12f);

    fx.set("Debris", 0.7f);
    EXPECT_FLOAT_EQ(p.value(P::Debris), 0.7f) << "values are read live";
  }
}

// The frame takes the choices from these decodes only: "Scope" "Full Frame"
// overrides "Mask_Source", and the motion reveal needs "Motion_Mode" at
// "Motion" with "Motion" above off, or the effect's own motion for neither.
TEST(FXBaseSetup, FrameworkParametersDecodeScopeMaskSourceAndMotion) {
  using fxbase::MaskCoverage;
  struct Case {
    const char* what;
    bool ownMotionSens;
    float scope, maskSource, motionMode, motion;
    MaskCoverage coverage;
    bool motionOn;
  };
  for (const Case& c : {
           Case{"person by alpha, no motion", false, 1.0f, 0.0f, 0.0f, 1.0f, MaskCoverage::Alpha, false},
           Case{"person by luma key, motion", false, 1.0f, 1.0f, 1.0f, 1.0f, MaskCoverage::LumaKey, true},
           Case{"full frame over luma key, motion at zero", false, 0.0f, 1.0f, 1.0f, 0.0f, MaskCoverage::WholePicture,
                false},
           Case{"the effect's own motion: no motion group", true, 1.0f, 1.0f, 1.0f, 1.0f, MaskCoverage::LumaKey, false},
       }) {
    SCOPED_TRACE(c.what);
    TestFXOptions options;
    options.ownMotionSens = c.ownMotionSens;
    TestFX fx(options);
    fx.set("Scope", c.scope);
    fx.set("Mask_Source", c.maskSource);
    if (!c.ownMotionSens) {
      fx.set("Motion_Mode", c.motionMode);
      fx.set("Motion", c.motion);
    }
    EXPECT_EQ(fx.frameworkParameters().maskCoverage(), c.coverage);
    EXPECT_EQ(fx.frameworkParameters().motionOn(), c.motionOn);
  }
}

TEST(FXBaseSetup, ParametersAreFoundByExactNameAndKind) {
  const TestFX fx;
  EXPECT_NE(fx.findOptionParameter("Material"), nullptr);
  EXPECT_EQ(fx.findOptionParameter("Debris"), nullptr) << "a range is no option";
  EXPECT_EQ(fx.findOptionParameter("material"), nullptr);
  EXPECT_EQ(fx.findTextParameter("Material"), nullptr);
  EXPECT_NE(fx.findParameter("Debris"), nullptr);
}

TEST(FXBaseSetup, NullSourceFailsConstruction) {
  struct NullSourceFX : FXBase {
    NullSourceFX() { SetupFX(nullptr, true, 0, 0); }
  };
  EXPECT_THROW(NullSourceFX(), std::invalid_argument);
}

// Every combination of the switches that change the main text.
struct MainTextCase {
  const char* name;
  bool make3D;
  bool mentionsInertia;
  bool ownMotionSens;
};

class FXBaseCompile : public testgl::GLTest, public ::testing::WithParamInterface<MainTextCase> {};

TEST_P(FXBaseCompile, MainTextAndProgramFamilyCompile) {
  const MainTextCase& c = GetParam();
  TestFXOptions options;
  options.make3D = c.make3D;
  options.ownMotionSens = c.ownMotionSens;
  if (c.mentionsInertia)
    options.source = R"(
void main()
{
	vec2 uv = i_uv / maxUV;
	fragColor = srcPM( uv + inertiaD( uv ) );
}
)";
  TestFX fx(options);
  EXPECT_EQ(fx.setup().genericInertia, !c.mentionsInertia);
  testgl::FXHost host(fx, 160, 90);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  // One frame exercises every uniform the switches declare.
  EXPECT_EQ(host.frame(testgl::solidImage(160, 90, 90, 120, 30, 255)), ffgl::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, FXBaseCompile,
    ::testing::Values(MainTextCase{"Plain", false, false, false}, MainTextCase{"Relief", true, false, false},
                      MainTextCase{"ReliefOwnInertia", true, true, false},
                      MainTextCase{"OwnInertia", false, true, false}, MainTextCase{"OwnMotion", false, false, true},
                      MainTextCase{"ReliefOwnMotion", true, false, true}, MainTextCase{"AllOwn", true, true, true},
                      MainTextCase{"OwnInertiaOwnMotion", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

const char* const kPreStateSource = R"(
vec4 fxPre( vec2 uv )
{
	return vec4( uv, pow( uv.x, 2.0 ), 1.0 );
}
vec4 fxState( vec2 uv )
{
	return texture( stateTex, uv ) * 0.5 + vec4( uv, 0.0, 1.0 );
}
void main()
{
	fragColor = texture( preTex, i_uv / maxUV ) + texture( stateTex, i_uv / maxUV );
}
)";

using FXBaseGLSetup = testgl::GLTest;

TEST_F(FXBaseGLSetup, PreAndStateTextsCompileWithTheirPrograms) {
  TestFXOptions options;
  options.source = kPreStateSource;
  options.pre = true;
  options.state = true;
  options.history = 2;
  TestFX fx(options);
  EXPECT_NE(fx.preText().find("#define FX_PRE 1"), std::string::npos);
  EXPECT_NE(fx.stateText().find("#define FX_STATE 1"), std::string::npos);
  testgl::FXHost host(fx, 160, 90);
  EXPECT_EQ(host.init(), ffgl::kSuccess);
}

// A failure anywhere in the family fails GL set-up and leaves nothing behind:
// the main text (compiled by the effect base) and the pre text (compiled in
// the middle of FXBase's table).
TEST_F(FXBaseGLSetup, ACompileFailureFailsSetUpAndLeavesNoGLObject) {
  struct Case {
    const char* what;
    const char* source;
    bool pre;
  };
  const Case cases[] = {
      {"main", "void main()\n{\n\tfragColor = undefinedThing;\n}\n", false},
      // Asks for a pre pass but defines no fxPre: only the pre text fails.
      {"pre", testgl::kPassThroughSource, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFXOptions options;
    options.source = c.source;
    options.pre = c.pre;
    TestFX fx(options);
    hostkit::HostFramebuffer framebuffer;
    ASSERT_TRUE(framebuffer.create(16, 16));
    const testgl::LiveGLObjects before = testgl::countLiveGLObjects();
    const ffgl::ViewportRecord viewport{0, 0, 160, 90};
    EXPECT_EQ(fx.initGL(&viewport), ffgl::kFail);
    EXPECT_EQ(testgl::countLiveGLObjects(), before);
    framebuffer.release();
  }
}

}  // namespace
