#include "fxbase/framework_parameters.h"

#include <string>
#include <vector>

namespace fxbase {

void FrameworkParameters::bind(const ffglqs::Plugin& effect, MaskDefault maskDefault) {
  // Every group of the table, whatever the effect registered.
  const std::vector<CommonParameter> table = commonParameters(true, false, maskDefault);
  const auto bound = [&](std::string_view name) {
    float tableDefault = 0.0f;
    for (const CommonParameter& p : table)
      if (p.name == name) tableDefault = p.defaultValue;
    return effect.bindParameter(std::string(name), tableDefault);
  };
  motionMode = bound("Motion_Mode");
  motion = bound("Motion");
  motionSens = bound(kMotionSensName);
  motionDecay = bound("Motion_Decay");
  studio3D = bound("Studio_3D");
  debris = bound("Debris");
  collide = bound("Collide");
  ground = bound("Ground");
  material = bound("Material");
  edgeSmooth = bound("Edge_Smooth");
  inertia = bound("Inertia");
  scope = bound("Scope");
  maskSource = bound("Mask_Source");
  lumaKey = bound("Luma_Key");
  renderScale = bound("Render_Scale");
}

}  // namespace fxbase
