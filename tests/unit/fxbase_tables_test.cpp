/*
 * Checks the framework's pure sizing and table functions without GL. It covers the render scale
 * and the internal size it yields, the inertia prefilter threshold, and the field height. It also
 * covers the material choice and preset rows, and the common parameters with their order,
 * defaults, ranges and labels. Most tests run a table of cases through one function and echo the
 * inputs on failure. RenderScale is a value-parameterised suite that checks chooseRenderScale and
 * internalSize together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fxbase/common_parameters.h"
#include "fxbase/materials.h"
#include "fxbase/sizing.h"

namespace {

using fxbase::ParameterKind;

// --- Render scale and internal size ---------------------------------------

struct RenderScaleCase {
  // Value of the Render_Scale option, or nullopt when the parameter is missing.
  std::optional<float> option;
  int width, height;
  float scale;
  int internalWidth, internalHeight;
};

class RenderScale : public testing::TestWithParam<RenderScaleCase> {};

TEST_P(RenderScale, GivesScaleAndInternalSize) {
  const RenderScaleCase& c = GetParam();
  // The chosen scale feeds internalSize, so each case checks both steps in sequence.
  const float scale = fxbase::chooseRenderScale(c.option, c.width, c.height);
  // A tolerance is needed because automatic scales come from a square root.
  EXPECT_NEAR(scale, c.scale, 1e-5f);
  const fxbase::InternalSize size = fxbase::internalSize(c.width, c.height, scale);
  EXPECT_EQ(size.width, c.internalWidth);
  EXPECT_EQ(size.height, c.internalHeight);
}

// The automatic scale is the square root of 3840 × 2160 over the pixel count. For 4096 × 2400 that
// is 0.918559, and 4096 × 0.918559 = 3762.3 gives 3762 while 2400 × 0.918559 = 2204.5 rounds up to
// 2205. 4096 × 2160 would give 0.968, too small a cut, so it stays full. Options 1.5 and 2.49 both
// round to 2, i.e. 75%. Sizes never drop below 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderScale,
    testing::Values(
        // Automatic: no reduction up to 3840 x 2160, nor below 8 %.
        RenderScaleCase{0.0f, 1920, 1080, 1.0f, 1920, 1080}, RenderScaleCase{0.0f, 3840, 2160, 1.0f, 3840, 2160},
        RenderScaleCase{0.0f, 4096, 2160, 1.0f, 4096, 2160}, RenderScaleCase{0.0f, 3840, 2400, 1.0f, 3840, 2400},
        RenderScaleCase{0.0f, 4096, 2400, 0.918559f, 3762, 2205},
        RenderScaleCase{0.0f, 4200, 2400, 0.90711f, 3810, 2177}, RenderScaleCase{0.0f, 7680, 4320, 0.5f, 3840, 2160},
        // A missing parameter, an unknown option and NaN are automatic too.
        RenderScaleCase{std::nullopt, 7680, 4320, 0.5f, 3840, 2160},
        RenderScaleCase{7.0f, 7680, 4320, 0.5f, 3840, 2160}, RenderScaleCase{std::nullopt, 0, 0, 1.0f, 16, 16},
        // Fixed options, rounded halves away from zero.
        RenderScaleCase{1.0f, 7680, 4320, 1.0f, 7680, 4320}, RenderScaleCase{1.5f, 1920, 1080, 0.75f, 1440, 810},
        RenderScaleCase{2.49f, 1920, 1080, 0.75f, 1440, 810}, RenderScaleCase{3.0f, 1920, 1080, 0.5f, 960, 540},
        RenderScaleCase{3.0f, 20, 20, 0.5f, 16, 16}));

TEST(RenderScale, NaNOptionFallsBackToAutomatic) {
  // The exact 0.5 shows that NaN takes the automatic path, which halves 7680 × 4320.
  EXPECT_EQ(fxbase::chooseRenderScale(std::nanf(""), 7680, 4320), 0.5f);
}

TEST(InternalSize, KeepsTheRawHeightBeforeTheMinimum) {
  // 0.5 x 1001 = 500.5 and 0.5 x 15 = 7.5: halves round away from zero.
  const fxbase::InternalSize size = fxbase::internalSize(1001, 15, 0.5f);
  EXPECT_EQ(size.width, 501);
  EXPECT_EQ(size.height, 16);
  // rawHeight keeps the rounded 8 from before the 16-pixel minimum lifts height to 16.
  EXPECT_EQ(size.rawHeight, 8);
}

TEST(InertiaPrefilter, OnlyAboveFourMillionPixelsWithGenericInertia) {
  // 4000 × 1001 = 4,004,000 is above four million. 4000 × 1000 is exactly four million and is not
  // chosen.
  EXPECT_TRUE(fxbase::inertiaPrefilterChosen(true, {4000, 1001, 1001}));
  EXPECT_FALSE(fxbase::inertiaPrefilterChosen(true, {4000, 1000, 1000}));
  EXPECT_FALSE(fxbase::inertiaPrefilterChosen(false, {3840, 2160, 2160}));
  // The product is taken in double: it would overflow an int.
  EXPECT_TRUE(fxbase::inertiaPrefilterChosen(true, {65536, 65536, 65536}));
}

// --- Field size ------------------------------------------------------------

TEST(FieldHeight, KeepsTheHostViewportAspectUpToTwiceTheWidth) {
  struct Case {
    int width, height, fieldHeight;
  };
  // The field is 480 wide and its height is 480 × height / width rounded, kept between 16 and 960.
  // So 1920 × 1080 gives 270, 1080 × 1920 gives 853.3 → 853, and 640 × 481 gives 360.75 → 361. A
  // zero width gives 480, a zero height 16, and the largest int height stops at 960.
  const Case cases[] = {
      {1920, 1080, 270},
      {1080, 1920, 853},
      {10000, 100, 16},
      {0, 0, 480},
      {480, 0, 16},
      {640, 481, 361},
      {960, 33, 17},  // 16.5 rounds up
      // Tall, narrow outputs (LED strips) stop at twice the width.
      {1080, 2160, 960},
      {1080, 2161, 960},
      {32, 2160, 960},
      {1, 2147483647, 960},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fxbase::fieldHeight(c.width, c.height), c.fieldHeight) << c.width << " x " << c.height;
}

// --- Materials ---------------------------------------------------------------

TEST(Material, ChoosesTheRowFromTheOption) {
  struct Case {
    float value;
    int defaultMaterial;
    bool debrisOn;
    int row;
  };
  // Option values round half away from zero. 0 is None: debris off, default row kept. 1 is Auto,
  // using the default row clamped to 0..9. 2 to 11 pick rows 0 to 9, and larger values clamp to
  // row 9.
  const Case cases[] = {
      {0.0f, 3, false, 3},                       // None
      {0.4f, 3, false, 3},                       // rounds to None
      {1.0f, 0, true, 0},                        // Auto with the default Fragment row
      {1.0f, 5, true, 5},                        // Auto
      {0.5f, 5, true, 5},                        // halves round away from zero: Auto
      {1.5f, 5, true, 0},                        // rounds up to Fragment
      {2.0f, 5, true, 0},                        // Fragment
      {11.0f, 0, true, 9},                       // Digital
      {40.0f, 0, true, 9},                       // clamped
      {1.0f, 12, true, 9},                       // default material clamped
      {1.0f, -4, true, 0}, {-1.0f, 4, true, 4},  // neither None nor a row: the default
  };
  for (const Case& c : cases) {
    const fxbase::MaterialChoice choice = fxbase::chooseMaterial(c.value, c.defaultMaterial);
    EXPECT_EQ(choice.debrisOn, c.debrisOn) << c.value << " / " << c.defaultMaterial;
    EXPECT_EQ(choice.row, c.row) << c.value << " / " << c.defaultMaterial;
  }
}

TEST(Material, ClampsTheDefaultMaterial) {
  // Indices clamp into 0..9.
  EXPECT_EQ(fxbase::clampMaterialIndex(12), 9);
  EXPECT_EQ(fxbase::clampMaterialIndex(-1), 0);
  EXPECT_EQ(fxbase::clampMaterialIndex(4), 4);
}

TEST(Material, TableHoldsThePresetValues) {
  // Spot checks compare floats exactly, so changing a preset value means changing this test as
  // well.
  const fxbase::MaterialRow& fragment = fxbase::kMaterials[0];
  EXPECT_EQ(fragment.mG, 0.03f);
  EXPECT_EQ(fragment.mInherit, 2.0f);
  EXPECT_EQ(fragment.mShape, 0);
  EXPECT_EQ(fragment.mCollide, 1.0f);

  const fxbase::MaterialRow& leaf = fxbase::kMaterials[2];
  EXPECT_EQ(leaf.mFlutA, 0.28f);
  EXPECT_EQ(leaf.mFlutW, 5.0f);
  EXPECT_EQ(leaf.mTau, 0.09f);

  const fxbase::MaterialRow& gasFire = fxbase::kMaterials[5];
  EXPECT_EQ(gasFire.mG, -0.9f);
  EXPECT_EQ(gasFire.mExpand, 2.2f);
  EXPECT_EQ(gasFire.mTurb, 0.25f);
  EXPECT_EQ(gasFire.mSizeMax, 0.045f);

  const fxbase::MaterialRow& light = fxbase::kMaterials[6];
  EXPECT_EQ(light.mCollide, 0.0f);
  EXPECT_EQ(light.mAdditive, 1.0f);

  const fxbase::MaterialRow& digital = fxbase::kMaterials[9];
  EXPECT_EQ(digital.mQuant, 1.0f);
  EXPECT_EQ(digital.mSizeBy, 0.5f);
  EXPECT_EQ(digital.mFric, 0.3f);

  // Shapes run 0..8 with Water and Viscous sharing the drop.
  const int shapes[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int row = 0; row < fxbase::kMaterialCount; ++row)
    EXPECT_EQ(fxbase::kMaterials[row].mShape, shapes[row]) << "row " << row;
}

// --- Common parameters -------------------------------------------------------

std::vector<std::string> namesOf(const std::vector<fxbase::CommonParameter>& parameters) {
  std::vector<std::string> names;
  for (const auto& parameter : parameters) names.emplace_back(parameter.name);
  return names;
}

const fxbase::CommonParameter& byName(const std::vector<fxbase::CommonParameter>& parameters, std::string_view name) {
  for (const auto& parameter : parameters)
    if (parameter.name == name) return parameter;
  // Records the failure but carries on, returning the first parameter so the caller still gets a
  // reference.
  ADD_FAILURE() << "no parameter " << name;
  return parameters.front();
}

TEST(CommonParameters, RegistrationOrder) {
  const std::vector<std::string> tail = {"Debris",  "Collide", "Ground",      "Material", "Edge_Smooth",
                                         "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};
  const std::vector<std::string> motion = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
  struct Case {
    bool make3D;
    bool effectHasMotionSens;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    std::vector<std::string> expected;
    // The motion group leads only when the effect lacks its own Motion_Sens. Studio_3D follows
    // only with make3D. The ten-name tail always closes the list.
    if (!c.effectHasMotionSens) expected = motion;
    if (c.make3D) expected.push_back("Studio_3D");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(namesOf(fxbase::commonParameters(c.make3D, c.effectHasMotionSens, fxbase::MaskDefault::PersonAlpha)),
              expected)
        << "make3D " << c.make3D << ", effect Motion_Sens " << c.effectHasMotionSens;
  }
}

TEST(CommonParameters, MaskDefaultChoosesScopeAndSource) {
  struct Case {
    int maskDefault;
    float scope, maskSource;
  };
  // Index 1 selects mask source 1 and index 2 scope 0. Indices 3 and -1 give the same defaults as
  // 0.
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}, {-1, 1, 0}};
  for (const Case& c : cases) {
    const auto parameters = fxbase::commonParameters(true, false, fxbase::maskDefaultFromIndex(c.maskDefault));
    EXPECT_EQ(byName(parameters, "Scope").defaultValue, c.scope) << c.maskDefault;
    EXPECT_EQ(byName(parameters, "Mask_Source").defaultValue, c.maskSource) << c.maskDefault;
  }
}

TEST(CommonParameters, KindsRangesAndLabels) {
  const auto parameters = fxbase::commonParameters(true, false, fxbase::MaskDefault::PersonAlpha);

  const auto& decay = byName(parameters, "Motion_Decay");
  EXPECT_EQ(decay.kind, ParameterKind::Range);
  EXPECT_EQ(decay.defaultValue, 0.92f);
  EXPECT_EQ(decay.maximum, 0.99f);

  const auto& inertia = byName(parameters, "Inertia");
  EXPECT_EQ(inertia.kind, ParameterKind::Range);
  EXPECT_EQ(inertia.defaultValue, 1.0f);
  EXPECT_EQ(inertia.minimum, 0.0f);
  EXPECT_EQ(inertia.maximum, 2.0f);

  EXPECT_EQ(byName(parameters, "Debris").defaultValue, 0.35f);
  EXPECT_EQ(byName(parameters, "Luma_Key").defaultValue, 0.12f);

  const auto& material = byName(parameters, "Material");
  EXPECT_EQ(material.kind, ParameterKind::Option);
  // Labels sit two ahead of material rows: label 2 is row 0, Fragment, and label 11 is row 9,
  // Digital, matching chooseMaterial's option values.
  ASSERT_EQ(material.labels.size(), 12u);
  EXPECT_EQ(material.labels[1], "Auto");
  EXPECT_EQ(material.labels[2], "Fragment");
  EXPECT_EQ(material.labels[11], "Digital");

  const std::vector<std::string_view> scales = {"Auto", "Full", "75%", "50%"};
  EXPECT_EQ(byName(parameters, "Render_Scale").labels, scales);
  const std::vector<std::string_view> sources = {"Alpha (VyxAlpha)", "Luma Key"};
  EXPECT_EQ(byName(parameters, "Mask_Source").labels, sources);

  // Every option default must index a label, and every other parameter has no labels and a default
  // inside its range.
  for (const auto& parameter : parameters) {
    if (parameter.kind == ParameterKind::Option) {
      EXPECT_LT(parameter.defaultValue, static_cast<float>(parameter.labels.size())) << parameter.name;
    } else {
      EXPECT_TRUE(parameter.labels.empty()) << parameter.name;
      EXPECT_LE(parameter.minimum, parameter.defaultValue) << parameter.name;
      EXPECT_LE(parameter.defaultValue, parameter.maximum) << parameter.name;
    }
  }
}

TEST(CommonParameters, DisplayNameReplacesEveryUnderscore) {
  EXPECT_EQ(fxbase::displayName("Motion_Decay"), "Motion Decay");
  // Each underscore becomes one space, so doubled and trailing ones survive as spaces.
  EXPECT_EQ(fxbase::displayName("A_B__C_"), "A B  C ");
  EXPECT_EQ(fxbase::displayName("Debris"), "Debris");
}

}  // namespace
