// The framework parameters as the pipeline reads them: one bound parameter
// per row of the common table, bound once when the effect is set up, each
// falling back to its registered default (or to the table's default when the
// effect has no such parameter, as with the motion group of an effect that
// drives its own motion field). Values are read live each frame. The names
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

class FrameworkParameters {
 public:
  // With the effect's parameters all registered.
  void bind(const ffglqs::Plugin& effect, MaskDefault maskDefault);

  const ffglqs::BoundParameter& operator[](FrameworkParameter parameter) const {
    return bound_[static_cast<std::size_t>(parameter)];
  }
  float value(FrameworkParameter parameter) const { return (*this)[parameter].value(); }
  bool exists(FrameworkParameter parameter) const { return (*this)[parameter].exists(); }

  // "Scope" decoded; the frame reads it once, at its start (FrameContext::subject).
  Subject subject() const {
    return exists(FrameworkParameter::Scope) && value(FrameworkParameter::Scope) < 0.5f ? Subject::FullFrame
                                                                                        : Subject::Person;
  }

 private:
  std::array<ffglqs::BoundParameter, kFrameworkParameterCount> bound_;
};

}  // namespace fxbase
