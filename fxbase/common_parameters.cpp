/*
 * Builds the table of framework parameters as plain records, using one helper for each parameter
 * kind. It also maps the integer mask default to its enum and turns names into the form the host
 * shows.
 */
#include "fxbase/common_parameters.h"

#include <algorithm>
#include <utility>

namespace fxbase {
namespace {

using P = FrameworkParameter;

// A range has no labels; its bounds and default are used as given.
CommonParameter range(P id, std::string_view name, float defaultValue, float minimum, float maximum) {
  return {id, name, ParameterKind::Range, defaultValue, minimum, maximum, {}};
}

// The default label's index is stored as a float in defaultValue. Minimum and maximum stay 0,
// because the labels alone bound an option.
CommonParameter option(P id, std::string_view name, int defaultIndex, std::vector<std::string_view> labels) {
  return {id, name, ParameterKind::Option, static_cast<float>(defaultIndex), 0.0f, 0.0f, std::move(labels)};
}

}  // namespace

// Any value other than 1 or 2 falls to the default case; for example, 0, 3 and -1 all give
// PersonAlpha.
MaskDefault maskDefaultFromIndex(int maskDefault) {
  switch (maskDefault) {
    case 1:
      return MaskDefault::PersonLumaKey;
    case 2:
      return MaskDefault::FullFrameAlpha;
    default:
      return MaskDefault::PersonAlpha;
  }
}

std::vector<CommonParameter> commonParameters(bool make3D, bool effectHasMotionSens, MaskDefault maskDefault) {
  std::vector<CommonParameter> parameters;
  // An effect with its own "Motion_Sens" gets none of the four motion entries, so its table is
  // four entries shorter.
  if (!effectHasMotionSens) {
    parameters.push_back(option(P::MotionMode, "Motion_Mode", 0, {"No Motion", "Motion"}));
    parameters.push_back(range(P::Motion, "Motion", 1.0f, 0.0f, 1.0f));
    parameters.push_back(range(P::MotionSens, kMotionSensName, 0.6f, 0.0f, 1.0f));
    parameters.push_back(range(P::MotionDecay, "Motion_Decay", 0.92f, 0.0f, 0.99f));
  }
  if (make3D) parameters.push_back(range(P::Studio3D, "Studio_3D", 0.0f, 0.0f, 1.0f));
  parameters.push_back(range(P::Debris, "Debris", 0.35f, 0.0f, 1.0f));
  parameters.push_back(range(P::Collide, "Collide", 1.0f, 0.0f, 1.0f));
  parameters.push_back(range(P::Ground, "Ground", 1.0f, 0.0f, 1.0f));
  parameters.push_back(option(P::Material, "Material", 0,
                              {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
                               "Light", "Sparks", "Sand Dust", "Digital"}));
  parameters.push_back(range(P::EdgeSmooth, "Edge_Smooth", 0.8f, 0.0f, 1.0f));
  parameters.push_back(range(P::Inertia, "Inertia", 1.0f, 0.0f, 2.0f));
  // FullFrameAlpha starts on label 0, "Full Frame". PersonAlpha and PersonLumaKey start on label
  // 1, "Person".
  parameters.push_back(
      option(P::Scope, "Scope", maskDefault == MaskDefault::FullFrameAlpha ? 0 : 1, {"Full Frame", "Person"}));
  // Only PersonLumaKey starts on "Luma Key" (1); the other two defaults start on the alpha label
  // (0).
  parameters.push_back(option(P::MaskSource, "Mask_Source", maskDefault == MaskDefault::PersonLumaKey ? 1 : 0,
                              {"Alpha (VyxAlpha)", "Luma Key"}));
  parameters.push_back(range(P::LumaKey, "Luma_Key", 0.12f, 0.0f, 1.0f));
  parameters.push_back(option(P::RenderScale, "Render_Scale", 0, {"Auto", "Full", "75%", "50%"}));
  return parameters;
}

// Example: "Motion_Decay" is shown as "Motion Decay". The stored name keeps its underscores,
// because shaders and lookups use it.
std::string displayName(std::string_view name) {
  std::string shown(name);
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

}  // namespace fxbase
