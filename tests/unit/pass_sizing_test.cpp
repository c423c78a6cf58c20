// Sizes and clocks of the history, pre and state passes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "fxbase/pass_sizing.h"

namespace {

using fxbase::HistoryCapture;
using fxbase::PassSize;

// Each side is scaled and rounded half away from zero: 25 x 0.5 = 12.5 becomes 13. Each side is
// then raised to at least 8: 4.5 becomes 5, then 8. Above 1920 x 1080 pixels both sides shrink by
// sqrt(2073600 / area). For 4000 x 2250 that factor is 0.48, exactly 1920 x 1080. For 1000000 x 4
// at 0.5, the size 500000 x 8 has 4,000,000 pixels; the factor 0.72 gives 360000 x 5.76, and the
// short side is held at 8.
TEST(ViewportPassSize, ScalesRoundsAndCapsAtFullHD) {
  struct Case {
    int width, height;
    float scale;
    PassSize expected;
  };
  const Case cases[] = {
      {160, 90, 0.5f, {80, 45}},        {25, 9, 0.5f, {13, 8}},  // 12.5 rounds away from zero; 4.5 is raised to 8
      {1920, 1080, 1.0f, {1920, 1080}},                          // exactly the cap: kept
      {3840, 2160, 1.0f, {1920, 1080}}, {4000, 2250, 1.0f, {1920, 1080}},  // shrink factor 0.48, no truncation loss
      {2000, 1125, 1.0f, {1920, 1080}}, {1000000, 4, 0.5f, {360000, 8}},   // capped, and the short side kept at 8
  };
  for (const Case& c : cases) {
    const PassSize size = fxbase::viewportPassSize(c.width, c.height, c.scale);
    EXPECT_EQ(size.width, c.expected.width) << c.width << " x " << c.height << " at " << c.scale;
    EXPECT_EQ(size.height, c.expected.height) << c.width << " x " << c.height << " at " << c.scale;
  }
}

TEST(PrePassSize, KeepsAtLeast720RowsThenAppliesTheBudget) {
  struct Case {
    fxbase::InternalSize internal;
    float scale;
    double budget;
    PassSize expected;
  };
  const Case cases[] = {
      // 720 rows or fewer: the whole internal size, unless the scale asks for more.
      {{160, 90, 90}, 0.5f, 1036800.0, {160, 90}},
      {{1280, 720, 720}, 0.5f, 1036800.0, {1280, 720}},
      {{160, 90, 90}, 2.0f, 1036800.0, {320, 180}},
      {{16, 16, 3}, 0.5f, 1036800.0, {16, 16}},
      // More than 720 rows: at least 720.
      {{1282, 721, 721}, 0.5f, 1036800.0, {1280, 720}},
      {{1920, 1080, 1080}, 0.5f, 1036800.0, {1280, 720}},
      {{2560, 1440, 1440}, 0.5f, 1036800.0, {1280, 720}},
      // 1920 x 1080 is over the budget of 1440 x 720 pixels.
      {{3840, 2160, 2160}, 0.5f, 1036800.0, {1357, 763}},
      // The budget is never below 4096 pixels; the sides stay at least 8.
      {{160, 90, 90}, 0.5f, 0.0, {85, 48}},
      {{160, 90, 90}, 0.5f, std::nan(""), {85, 48}},
      {{5000, 16, 16}, 0.5f, 100.0, {1131, 8}},
  };
  for (const Case& c : cases) {
    fxbase::PreSizing sizing;
    sizing.scale = c.scale;
    sizing.pixelBudget = c.budget;
    const PassSize size = fxbase::prePassSize(c.internal, sizing);
    EXPECT_EQ(size.width, c.expected.width) << c.internal.width << " x " << c.internal.height << " at " << c.scale;
    EXPECT_EQ(size.height, c.expected.height) << c.internal.width << " x " << c.internal.height << " at " << c.scale;
    // Without a fixed size the pre pass never uses full float.
    EXPECT_FALSE(fxbase::preUsesFullFloat(sizing));
  }
}

// A fixed size replaces the 720-row floor, the budget (here 0) and the scale, even when it is
// larger than the internal picture.
TEST(PrePassSize, FixedSizeOverridesEveryRuleAndUsesFullFloat) {
  fxbase::PreSizing sizing;
  sizing.pixelBudget = 0.0;
  sizing.fixedWidth = 3000;
  sizing.fixedHeight = 2000;
  const PassSize size = fxbase::prePassSize({3840, 2160, 2160}, sizing);
  EXPECT_EQ(size.width, 3000);
  EXPECT_EQ(size.height, 2000);
  EXPECT_TRUE(fxbase::preUsesFullFloat(sizing));
}

// With no delay the given default is used. Otherwise the delay is the interval, floored at 0.02 s,
// so zero, negative and NaN delays all give 0.02.
TEST(HistoryCapture, IntervalComesFromDelayWithAFloor) {
  EXPECT_DOUBLE_EQ(fxbase::historyCaptureInterval(std::nullopt, 0.25f), 0.25);
  EXPECT_DOUBLE_EQ(fxbase::historyCaptureInterval(0.0f, 0.25f), 0.02);
  EXPECT_DOUBLE_EQ(fxbase::historyCaptureInterval(-1.0f, 0.25f), 0.02);
  EXPECT_DOUBLE_EQ(fxbase::historyCaptureInterval(std::nanf(""), 0.25f), 0.02);
  EXPECT_DOUBLE_EQ(fxbase::historyCaptureInterval(0.5f, 0.25f), 0.5);
}

// Reset covers a first capture (last negative), targets just made, time going back, or a gap over
// 1.5 s; exactly 1.5 s is Normal. Normal needs at least one interval; less, or no time passing,
// gives None. The times are binary fractions, so the edges compare exactly.
TEST(HistoryCapture, ResetsOnFirstCaptureNewTargetsGapsAndStepsBack) {
  struct Case {
    const char* name;
    double now, last;
    bool justMade;
    HistoryCapture expected;
  };
  const double interval = 0.125;
  const Case cases[] = {
      {"first capture", 10.0, -1.0, false, HistoryCapture::Reset},
      {"targets just made", 10.5, 10.0, true, HistoryCapture::Reset},
      {"step back", 9.0, 10.0, false, HistoryCapture::Reset},
      {"gap over 1.5 s", 11.625, 10.0, false, HistoryCapture::Reset},
      {"gap of exactly 1.5 s", 11.5, 10.0, false, HistoryCapture::Normal},
      {"exactly the interval", 10.125, 10.0, false, HistoryCapture::Normal},
      {"under the interval", 10.0625, 10.0, false, HistoryCapture::None},
      {"time standing still", 10.0, 10.0, false, HistoryCapture::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fxbase::historyCaptureDue(c.now, c.last, c.justMade, interval), c.expected) << c.name;
}

// A reset gives dt 1/60. Otherwise dt is the elapsed time held within 1/240 and 1/15: a 1 s gap
// gives 1/15, standing still gives 1/240, and 0.03125 is kept. Only gaps over 1 s reset.
TEST(StateStep, ResetsAfterGapsAndClampsTheStep) {
  struct Case {
    const char* name;
    double now, last;
    bool justMade;
    bool reset;
    double dt;
  };
  const Case cases[] = {
      {"first frame", 10.0, -1.0, false, true, 1.0 / 60.0},
      {"pair just made", 10.03125, 10.0, true, true, 1.0 / 60.0},
      {"step back", 9.5, 10.0, false, true, 1.0 / 60.0},
      {"gap over 1 s", 11.0625, 10.0, false, true, 1.0 / 60.0},
      {"gap of exactly 1 s", 11.0, 10.0, false, false, 1.0 / 15.0},
      {"time standing still", 10.0, 10.0, false, false, 1.0 / 240.0},
      {"a normal step", 10.03125, 10.0, false, false, 0.03125},
  };
  for (const Case& c : cases) {
    const fxbase::StateStep step = fxbase::stateStep(c.now, c.last, c.justMade);
    EXPECT_EQ(step.reset, c.reset) << c.name;
    EXPECT_FLOAT_EQ(step.dt, static_cast<float>(c.dt)) << c.name;
  }
}

}  // namespace
