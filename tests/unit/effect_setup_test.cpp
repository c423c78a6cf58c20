// The framework's rules that complete an effect's setup, and the bar clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fxbase/bar_clock.h"
#include "fxbase/effect_setup.h"

namespace {

using fxbase::EffectSetup;

// Wraps completeEffectSetup with a lookup that answers whether the effect declares a parameter of
// that name, taken from the given set.
EffectSetup completed(EffectSetup setup, std::set<std::string> effectParameters = {}) {
  return fxbase::completeEffectSetup(
      std::move(setup), [&](std::string_view name) { return effectParameters.count(std::string(name)) > 0; });
}

TEST(EffectSetup, InertiaIsTheFrameworksUnlessTheSourceHandlesTheBodyMotion) {
  struct Case {
    const char* source;
    bool genericInertia;
  };
  // A mention of bodyVelocity, or of inertia in a comment, leaves the motion to the source. The
  // identifier Inertia2 does not.
  for (const Case& c : {Case{"void main() { fragColor = texture(inputTexture, i_uv); }", true},
                        Case{"void main() { vec2 bodyVelocity = texture(physField, i_uv).xy; }", false},
                        Case{"// follows the inertia itself\nvoid main() {}", false},
                        Case{"void main() { float Inertia2 = 1.0; }", true}}) {
    SCOPED_TRACE(c.source);
    EffectSetup setup;
    setup.source = c.source;
    EXPECT_EQ(completed(setup).genericInertia, c.genericInertia);
  }
}

TEST(EffectSetup, AnOwnMotionSensMeansNoMotionGroupNoRevealAndTheEffectsOwnWish) {
  EffectSetup setup;
  const EffectSetup framework = completed(setup);
  EXPECT_FALSE(framework.ownMotionParameters);
  EXPECT_TRUE(framework.motionReveal);
  EXPECT_TRUE(framework.motionFieldWanted);

  // Declaring Motion_Sens removes the framework's motion parameters and reveal. It also clears the
  // wish for a motion field unless the effect set it, as the next lines show.
  const EffectSetup own = completed(setup, {"Motion_Sens"});
  EXPECT_TRUE(own.ownMotionParameters);
  EXPECT_FALSE(own.motionReveal);
  EXPECT_FALSE(own.motionFieldWanted);
  setup.motionFieldWanted = true;
  EXPECT_TRUE(completed(setup, {"Motion_Sens"}).motionFieldWanted);
}

TEST(EffectSetup, ClampsCountsFindsDelayAndListsTheSwitches) {
  EffectSetup setup;
  setup.source = "void main() { fragColor = vec4(0.0); }";
  setup.historyFrames = 9;
  setup.defaultMaterial = 12;
  setup.make3D = true;
  setup.switchParameters = {"Volume_3D"};
  const EffectSetup done = completed(setup, {"Delay"});
  // 9 history frames exceed the maximum and are clamped, material 12 clamps to row 9, and a Delay
  // parameter sets historyDelay.
  EXPECT_EQ(done.historyFrames, fxbase::kMaxHistoryFrames);
  EXPECT_EQ(done.defaultMaterial, 9);
  EXPECT_TRUE(done.historyDelay);
  // The effect's switches come first, then Studio_3D (only when making 3D), then Inertia, then
  // Motion_Mode (only without an own Motion_Sens).
  EXPECT_EQ(done.mainSwitches, (std::vector<std::string>{"Volume_3D", "Studio_3D", "Inertia", "Motion_Mode"}));

  setup.historyFrames = -1;
  setup.make3D = false;
  const EffectSetup own = completed(setup, {"Motion_Sens"});
  // -1 history frames clamp to 0.
  EXPECT_EQ(own.historyFrames, 0);
  EXPECT_FALSE(own.historyDelay);
  EXPECT_EQ(own.mainSwitches, (std::vector<std::string>{"Volume_3D", "Inertia"}));
}

TEST(BarClock, APhaseFallingBackByMoreThanHalfABarStartsTheNextBar) {
  fxbase::BarClock clock;
  struct Step {
    float phase;
    float before;
    float after;
  };
  // advance adds a bar when the phase falls by more than half: 0.9 to 0.1 gives 1.1, while 0.6 to
  // 0.2 falls by only 0.4 and gives 1.2. before(0.1) still answers 0.1 where advance answers 1.1.
  for (const Step& s : {Step{0.2f, 0.2f, 0.2f}, Step{0.9f, 0.9f, 0.9f}, Step{0.1f, 0.1f, 1.1f}, Step{0.0f, 1.0f, 1.0f},
                        Step{0.6f, 1.6f, 1.6f}, Step{0.2f, 1.2f, 1.2f}}) {
    SCOPED_TRACE(s.phase);
    EXPECT_FLOAT_EQ(clock.before(s.phase), s.before);
    EXPECT_FLOAT_EQ(clock.advance(s.phase), s.after);
  }
}

}  // namespace
