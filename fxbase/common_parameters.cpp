#include "fxbase/common_parameters.h"

#include <algorithm>
#include <utility>

namespace fxbase {
namespace {

CommonParameter range(std::string_view name, float defaultValue, float minimum, float maximum) {
  return {name, ParameterKind::Range, defaultValue, minimum, maximum, {}};
}

CommonParameter option(std::string_view name, int defaultIndex, std::vector<std::string_view> labels) {
  return {name, ParameterKind::Option, static_cast<float>(defaultIndex), 0.0f, 0.0f, std::move(labels)};
}

}  // namespace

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
  if (!effectHasMotionSens) {
    parameters.push_back(option("Motion_Mode", 0, {"No Motion", "Motion"}));
    parameters.push_back(range("Motion", 1.0f, 0.0f, 1.0f));
    parameters.push_back(range(kMotionSensName, 0.6f, 0.0f, 1.0f));
    parameters.push_back(range("Motion_Decay", 0.92f, 0.0f, 0.99f));
  }
  if (make3D) parameters.push_back(range("Studio_3D", 0.0f, 0.0f, 1.0f));
  parameters.push_back(range("Debris", 0.35f, 0.0f, 1.0f));
  parameters.push_back(range("Collide", 1.0f, 0.0f, 1.0f));
  parameters.push_back(range("Ground", 1.0f, 0.0f, 1.0f));
  parameters.push_back(option("Material", 0,
                              {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
                               "Light", "Sparks", "Sand Dust", "Digital"}));
  parameters.push_back(range("Edge_Smooth", 0.8f, 0.0f, 1.0f));
  parameters.push_back(range("Inertia", 1.0f, 0.0f, 2.0f));
  parameters.push_back(option("Scope", maskDefault == MaskDefault::FullFrameAlpha ? 0 : 1, {"Full Frame", "Person"}));
  parameters.push_back(
      option("Mask_Source", maskDefault == MaskDefault::PersonLumaKey ? 1 : 0, {"Alpha (VyxAlpha)", "Luma Key"}));
  parameters.push_back(range("Luma_Key", 0.12f, 0.0f, 1.0f));
  parameters.push_back(option("Render_Scale", 0, {"Auto", "Full", "75%", "50%"}));
  return parameters;
}

std::string displayName(std::string_view name) {
  std::string shown(name);
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

}  // namespace fxbase
