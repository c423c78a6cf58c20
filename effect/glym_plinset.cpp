/*
 * Builds the box-fill effect. The constructor creates the blob tracker first, then registers one
 * option and eleven range parameters in the order they are added, and passes the effect base its
 * set-up through SetupFX: fragment source, 3D, material, mask default, switch parameter, motion
 * field and the tracker as component. The tracker binds its parameters last, after every parameter
 * is registered and SetupFX has run.
 */
#include "effect/glym_plinset.h"

#include <memory>
#include <string>
#include <vector>

#include "blob/blob_tracker.h"
#include "effect_glsl.h"

namespace {

// Fits each range parameter on one line: name, default value, then the lower and upper bound.
std::shared_ptr<ffglqs::ParamRange> range(const char* name, float value, float minimum, float maximum) {
  return std::make_shared<ffglqs::ParamRange>(name, value, ffglqs::ParamRange::Range{minimum, maximum});
}

}  // namespace

// tracker_ is made in the initializer list, so the pointer handed over as the set-up's component
// below already points at a live tracker.
GLYM_Plinset::GLYM_Plinset() : tracker_(std::make_unique<blob::BlobTracker>()) {
  addOptionParameter(std::make_shared<ffglqs::ParamOption>(
      "Blob_Source", std::vector<ffglqs::ParamOption::Option>{{"Motion", 0.0f}, {"Bright", 0.0f}, {"Person", 0.0f}},
      2));
  addRangeParameter(range("Threshold", 0.5f, 0.02f, 0.98f));
  addRangeParameter(range("Max_Blobs", 10.0f, 1.0f, 16.0f));
  addRangeParameter(range("Blob_Smooth", 0.6f, 0.0f, 1.0f));
  addRangeParameter(range("Pixel", 6.0f, 1.0f, 24.0f));
  addRangeParameter(range("Tint", 0.7f, 0.0f, 1.0f));
  addRangeParameter(range("Dim", 0.45f, 0.0f, 1.0f));
  addRangeParameter(range("Outline", 0.5f, 0.0f, 1.0f));
  addRangeParameter(range("Motion_Sens", 0.6f, 0.0f, 1.0f));
  addRangeParameter(range("Motion_Decay", 0.9f, 0.0f, 0.99f));
  addRangeParameter(range("Volume_3D", 0.0f, 0.0f, 1.0f));
  addRangeParameter(range("Mix", 1.0f, 0.0f, 1.0f));

  fxbase::EffectSetup setup;
  setup.source = effect_glsl::kPlinset;
  setup.make3D = true;
  setup.defaultMaterial = 0;
  setup.maskDefault = fxbase::MaskDefault::FullFrameAlpha;
  // At 0 the volume look of finish() is off.
  setup.switchParameters = {"Volume_3D"};
  // The "Motion" blob source reads the motion field.
  setup.motionFieldWanted = true;
  // A non-owning pointer; tracker_ keeps ownership for the effect's lifetime.
  setup.component = tracker_.get();
  SetupFX(setup);
  tracker_->bindParameters(*this);
}

// Defaulted here, where BlobTracker is a complete type, because std::unique_ptr must see the full
// type to destroy it and the header only declares the class.
GLYM_Plinset::~GLYM_Plinset() = default;
