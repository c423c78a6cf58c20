/*
 * Checks the parameter helpers the effect's shader and clock rely on. Uniform declarations are
 * written from a parameter list, with colour groups merged only when their members are complete
 * and in order. An option parameter turns a float into a choice, and hsvToRgb converts colours
 * across all hue sectors. FrameClock counts frames and measures time either from host time or from
 * a nanosecond wall clock, with different clamping rules for each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/frame_clock.h"
#include "framework/params.h"

namespace {

using namespace ffglqs;

// Every parameter gets default 0, so only its name, type and position affect the declarations.
std::shared_ptr<Param> typed(const std::string& name, std::uint32_t type) {
  return std::make_shared<Param>(name, type, 0.0f);
}

// Red followed by green then blue becomes one vec3 named after the red member. Hue, saturation,
// brightness and alpha together become a vec4. Out-of-order or truncated groups fall back to one
// float each. A buffer gets no declaration, boolean and event become bool, and text, option and
// integer become float.
TEST(UniformDeclarations, GroupsColoursOnlyWhenTheirMembersFollowInOrder) {
  struct Case {
    const char* what;
    ParamList params;
    const char* expected;
  };
  const Case cases[] = {
      {"rgb group then float",
       {typed("A", ffgl::kTypeRed), typed("A_green", ffgl::kTypeGreen), typed("A_blue", ffgl::kTypeBlue),
        typed("B", ffgl::kTypeStandard)},
       "uniform vec3 A;\nuniform float B;\n"},
      {"red without green and blue",
       {typed("R", ffgl::kTypeRed), typed("B", ffgl::kTypeBlue), typed("G", ffgl::kTypeGreen)},
       "uniform float R;\nuniform float B;\nuniform float G;\n"},
      {"hsba group",
       {typed("H", ffgl::kTypeHue), typed("S", ffgl::kTypeSaturation), typed("V", ffgl::kTypeBrightness),
        typed("A", ffgl::kTypeAlpha)},
       "uniform vec4 H;\n"},
      {"truncated hsba group",
       {typed("H", ffgl::kTypeHue), typed("S", ffgl::kTypeSaturation), typed("V", ffgl::kTypeBrightness)},
       "uniform float H;\nuniform float S;\nuniform float V;\n"},
      {"bool, event, buffer, text, option, integer",
       {typed("On", ffgl::kTypeBoolean), typed("Go", ffgl::kTypeEvent), typed("Fft", ffgl::kTypeBuffer),
        typed("T", ffgl::kTypeText), typed("O", ffgl::kTypeOption), typed("I", ffgl::kTypeInteger)},
       "uniform bool On;\nuniform bool Go;\nuniform float T;\nuniform float O;\nuniform float I;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniformDeclarations(c.params), c.expected) << c.what;
}

TEST(ParamOption, SetChoosesByTruncationAndFallsBackToTheFirstOption) {
  ParamOption option("Mode", {{"A", 10.0f}, {"B", 20.0f}, {"C", 30.0f}}, 1);
  EXPECT_EQ(option.get(), 1.0f);
  EXPECT_EQ(option.currentLabel(), "B");
  struct Case {
    float set;
    float value;
    const char* label;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{2.0f, 2.0f, "C"},   {2.7f, 2.7f, "C"},  {7.0f, 0.0f, "A"}, {3.0f, 0.0f, "A"},
                        {-0.5f, -0.5f, "A"}, {-1.0f, 0.0f, "A"}, {nan, 0.0f, "A"},  {1e30f, 0.0f, "A"}};
  for (const Case& c : cases) {
    option.set(c.set);
    EXPECT_EQ(option.get(), c.value) << c.set;
    EXPECT_EQ(option.currentLabel(), c.label) << c.set;
  }
  option.set(1.0f);
  EXPECT_EQ(option.currentOptionValue(), 20.0f);
  EXPECT_EQ(ParamOption("Chosen", {{"A"}, {"B"}}, 5).get(), 0.0f);
}

// Hue runs 0..1 across six sectors: primaries at 0, 1/3 and 2/3, yellow at 1/6, cyan at 0.5 and
// magenta at 5/6. The magenta case uses v 0.5, which halves each channel. Saturation 0 gives grey
// at v for any hue.
TEST(HsvToRgb, CoversEverySectorAndGrey) {
  struct Case {
    float h, s, v;
    Rgb rgb;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, {1, 0, 0}},          {1.0f / 3.0f, 1.0f, 1.0f, {0, 1, 0}},
      {2.0f / 3.0f, 1.0f, 1.0f, {0, 0, 1}},   {0.5f, 1.0f, 1.0f, {0, 1, 1}},
      {1.0f / 6.0f, 1.0f, 1.0f, {1, 1, 0}},   {5.0f / 6.0f, 1.0f, 0.5f, {0.5f, 0, 0.5f}},
      {0.3f, 0.0f, 0.7f, {0.7f, 0.7f, 0.7f}},
  };
  for (const Case& c : cases) {
    const Rgb out = hsvToRgb(c.h, c.s, c.v);
    EXPECT_NEAR(out.r, c.rgb.r, 1e-5f) << c.h;
    EXPECT_NEAR(out.g, c.rgb.g, 1e-5f) << c.h;
    EXPECT_NEAR(out.b, c.rgb.b, 1e-5f) << c.h;
  }
}

// In host mode, host time 5000 reads as 904, which is 4096 less, and 5000.5 reads as 904.5. Steps
// are capped at 0.25 s, and backward or NaN steps give 0. Each advance counts one frame, so six
// calls leave frame 6.
TEST(FrameClock, DemoClockFollowsTheHostTimeWithClampedSteps) {
  FrameClock clock(0);
  clock.advance(true, 0.0, 0);
  EXPECT_EQ(clock.frame, 1);
  EXPECT_EQ(clock.time, 0.0f);
  EXPECT_EQ(clock.deltaTime, 0.0f);  // no host time sent yet

  clock.advance(true, 4096.0 + 904.0, 0);
  EXPECT_EQ(clock.time, 904.0f);
  EXPECT_EQ(clock.deltaTime, 0.25f);  // a big step is clamped
  clock.advance(true, 5000.5, 0);
  EXPECT_EQ(clock.time, 904.5f);
  EXPECT_EQ(clock.deltaTime, 0.25f);  // 0.5 clamped
  clock.advance(true, 5000.6, 0);
  EXPECT_NEAR(clock.deltaTime, 0.1f, 1e-4f);
  clock.advance(true, 5000.0, 0);
  EXPECT_EQ(clock.deltaTime, 0.0f);  // backwards
  clock.advance(true, std::nan(""), 0);
  EXPECT_EQ(clock.deltaTime, 0.0f);
  EXPECT_EQ(clock.frame, 6);
}

// In wall mode the host time is ignored. Time is nanoseconds since construction: 3.5e9 minus 1e9
// gives 2.5 s. The step is neither capped at 0.25 nor floored, so the clock going back yields
// -1.5.
TEST(FrameClock, WallClockRunsFromConstructionAndIsNotClamped) {
  FrameClock clock(1'000'000'000);
  clock.advance(false, 123.0, 3'500'000'000);
  EXPECT_EQ(clock.frame, 1);
  EXPECT_FLOAT_EQ(clock.time, 2.5f);
  EXPECT_FLOAT_EQ(clock.deltaTime, 2.5f);  // first frame: time since construction
  clock.advance(false, 123.0, 2'000'000'000);
  EXPECT_FLOAT_EQ(clock.deltaTime, -1.5f);  // the system clock stepped back
}

// After the largest int32 the frame number goes back to 0 instead of overflowing.
TEST(FrameClock, CounterStartsAgainAtZeroAfterTheLargestCount) {
  FrameClock clock(0);
  clock.frame = std::numeric_limits<std::int32_t>::max() - 1;
  clock.advance(true, 1.0, 0);
  EXPECT_EQ(clock.frame, std::numeric_limits<std::int32_t>::max());
  clock.advance(true, 2.0, 0);
  EXPECT_EQ(clock.frame, 0);
}

}  // namespace
