// The framework parameters as the pipeline reads them: one bound parameter
// per name of the common table, bound once when the effect is set up, each
// falling back to its registered default (or to the table's default when the
// effect has no such parameter, as with the motion group of an effect that
// drives its own motion field). Values are read live each frame.
#pragma once

#include "framework/plugin.h"
#include "fxbase/common_parameters.h"

namespace fxbase {

// A slider at or below this counts as off.
inline constexpr float kSliderOff = 0.001f;

struct FrameworkParameters {
  ffglqs::BoundParameter motionMode;
  ffglqs::BoundParameter motion;
  ffglqs::BoundParameter motionSens;
  ffglqs::BoundParameter motionDecay;
  ffglqs::BoundParameter studio3D;
  ffglqs::BoundParameter debris;
  ffglqs::BoundParameter collide;
  ffglqs::BoundParameter ground;
  ffglqs::BoundParameter material;
  ffglqs::BoundParameter edgeSmooth;
  ffglqs::BoundParameter inertia;
  ffglqs::BoundParameter scope;
  ffglqs::BoundParameter maskSource;
  ffglqs::BoundParameter lumaKey;
  ffglqs::BoundParameter renderScale;

  // With the effect's parameters all registered.
  void bind(const ffglqs::Plugin& effect, MaskDefault maskDefault);

  // "Scope" at "Full Frame": the whole picture is the subject.
  bool fullFrame() const { return scope.exists() && scope.value() < 0.5f; }
};

}  // namespace fxbase
