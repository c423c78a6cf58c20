/*
 * Applies the framework's rules to an effect's setup value. It derives the framework's fields from
 * the fragment source and from the parameters the effect registered, clamps the counts, and builds
 * the main program's switch list.
 */
#include "fxbase/effect_setup.h"

#include <algorithm>
#include <utility>

#include "fxbase/materials.h"
#include "fxbase/shader_assembly.h"

namespace fxbase {

EffectSetup completeEffectSetup(EffectSetup setup, const ParameterLookup& effectHas) {
  setup.genericInertia = !mentionsInertia(setup.source);
  setup.ownMotionParameters = effectHas(kMotionSensName);
  setup.motionReveal = !setup.ownMotionParameters;
  if (!setup.ownMotionParameters) setup.motionFieldWanted = true;
  setup.historyDelay = effectHas("Delay");
  setup.historyFrames = std::clamp(setup.historyFrames, 0, kMaxHistoryFrames);
  setup.defaultMaterial = clampMaterialIndex(setup.defaultMaterial);

  // The effect's own switches come first, and the framework's are appended after them in a fixed
  // order.
  setup.mainSwitches = setup.switchParameters;
  if (setup.make3D) setup.mainSwitches.emplace_back("Studio_3D");
  if (setup.genericInertia) setup.mainSwitches.emplace_back("Inertia");
  if (setup.motionReveal) setup.mainSwitches.emplace_back("Motion_Mode");
  return setup;
}

}  // namespace fxbase
