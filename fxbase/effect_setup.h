// How an effect configures FXBase: one value the effect fills in its
// constructor and hands to SetupFX, which completes it by the framework's
// rules (completeEffectSetup) and makes the frame's stages from it. Nothing
// else configures the framework: an effect never sets fields of FXBase.
//
// The framework's rules, all applied in completeEffectSetup:
//   - inertia: an effect whose source mentions "bodyVel" or "inertia"
//     anywhere handles the body motion itself; every other effect gets the
//     framework's generic inertia in its main wrapper;
//   - motion: an effect that registers its own "Motion_Sens" drives the
//     motion field itself; it gets no motion group among the framework's
//     parameters and no motion reveal, and its motion field is always made.
//     Every other effect gets the motion group, the motion reveal and the
//     motion field;
//   - history: an effect's own "Delay" parameter, when it has one, sets the
//     capture interval of its history (history.interval otherwise);
//   - the frame counts and the material row are clamped to their ranges;
//   - the main program's switches: the effect's own, then "Studio_3D" with
//     make3D, "Inertia" with the generic inertia, "Motion_Mode" with the
//     motion reveal (fxbase/main_variant.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fxbase/common_parameters.h"
#include "fxbase/pass_sizing.h"

namespace fxbase {

class FrameComponent;

// The most past frames the history keeps.
inline constexpr int kMaxHistoryFrames = 4;

// Sizes and timing of the optional passes. The one part of the setup an
// effect may still change while it runs (FXBase::passSizes()): the stages
// read it every frame.
struct PassSizes {
  float historyScale = 0.5f;
  float historyInterval = 0.1f;  // seconds between captures without "Delay"
  PreSizing pre;
  float stateScale = 1.0f;
  int stateIterations = 1;
};

struct EffectSetup {
  // Filled by the effect.
  std::string source;  // the one fragment source
  // Registers "Studio_3D" and turns the 3D relief on.
  bool make3D = false;
  // The material row used while "Material" is "None" or "Auto" (0..9).
  int defaultMaterial = 0;
  MaskDefault maskDefault = MaskDefault::PersonAlpha;
  // The effect's parameters whose value 0 switches a costly part of its
  // shader off: while they are at 0, the main pass draws with a program that
  // has the part compiled out.
  std::vector<std::string> switchParameters;
  // The effect reads the motion field (an effect without its own motion
  // parameters gets one anyway).
  bool motionFieldWanted = false;
  // The effect brands its main pass (FXBase's bindBrand and unbindBrand).
  bool brandEnabled = false;
  // The part of the effect FXBase's hooks reach (fxbase/frame_component.h),
  // owned by the effect; none by default.
  FrameComponent* component = nullptr;
  // The optional passes: past frames kept for the main pass (0: no
  // history), the pre pass and the state pass.
  int historyFrames = 0;
  bool preEnabled = false;
  bool stateEnabled = false;
  PassSizes passSizes;

  // Completed by the framework.
  bool ownMotionParameters = false;  // the effect registered "Motion_Sens"
  bool motionReveal = false;
  bool genericInertia = false;
  bool historyDelay = false;  // the effect has a "Delay" parameter
  // The effect's switches followed by the framework's.
  std::vector<std::string> mainSwitches;
};

using ParameterLookup = std::function<bool(std::string_view name)>;

// `setup` completed by the rules above; `effectHas` answers whether the
// effect registered a parameter of that exact name.
EffectSetup completeEffectSetup(EffectSetup setup, const ParameterLookup& effectHas);

}  // namespace fxbase
