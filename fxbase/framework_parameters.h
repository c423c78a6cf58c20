// The framework parameters as the pipeline reads them: one bound parameter
// per row of the common table, bound once when the effect is set up, each
// falling back to its registered default (or to the table's default when the
// effect has no such parameter, as with the motion group of an effect that
// drives its own motion field). Each frame reads them once, at its start
// (FrameContext), and decodes the choices with the methods here. The names
// are the table's (common_parameters.cpp); this view only indexes them.
#pragma once

#include <array>

#include "framework/plugin.h"
#include "fxbase/common_parameters.h"

namespace fxbase {

// A slider at or below this counts as off.
inline constexpr float kSliderOff = 0.001f;

// What the analysis follows, from "Scope": the person a mask marks, or the
// whole picture ("Full Frame"). An effect without "Scope" follows a person.
enum class Subject { Person, FullFrame };

// How the mask pass measures the subject's coverage: the texel's alpha, a
// key on its luminance, or 1 everywhere when the subject is the whole
// picture. The values are the mask program's modes.
enum class MaskCoverage { Alpha = 0, LumaKey = 1, WholePicture = 2 };

class FrameworkParameters {
 public:
  // With the effect's parameters all registered.
  void bind(const ffglqs::Plugin& effect, MaskDefault maskDefault);

  const ffglqs::BoundParameter& operator[](FrameworkParameter parameter) const {
    return bound_[static_cast<std::size_t>(parameter)];
  }
  float value(FrameworkParameter parameter) const { return (*this)[parameter].value(); }
  bool exists(FrameworkParameter parameter) const { return (*this)[parameter].exists(); }

  // The choices decoded; the frame reads them once, at its start
  // (FrameContext), as it reads every other value here.
  Subject subject() const {
    return exists(FrameworkParameter::Scope) && value(FrameworkParameter::Scope) < 0.5f ? Subject::FullFrame
                                                                                        : Subject::Person;
  }
  // From "Scope" and "Mask_Source". An option keeps the position the host
  // sent (1.7 picks "Luma Key"), and the mask program has always taken the
  // nearest mode of that position, so this rounds the same way.
  MaskCoverage maskCoverage() const {
    if (subject() == Subject::FullFrame) return MaskCoverage::WholePicture;
    const int nearest = static_cast<int>(value(FrameworkParameter::MaskSource) + 0.5f);
    if (nearest == static_cast<int>(MaskCoverage::LumaKey)) return MaskCoverage::LumaKey;
    return nearest == static_cast<int>(MaskCoverage::WholePicture) ? MaskCoverage::WholePicture : MaskCoverage::Alpha;
  }
  // "Motion_Mode" at "Motion" and, where the effect has it, "Motion" above off.
  bool motionOn() const {
    return value(FrameworkParameter::MotionMode) > 0.5f &&
           (!exists(FrameworkParameter::Motion) || value(FrameworkParameter::Motion) > kSliderOff);
  }

 private:
  std::array<ffglqs::BoundParameter, kFrameworkParameterCount> bound_;
};

}  // namespace fxbase
