// The framework parameters every FXBase effect shows after its own: a data
// table in registration order, for whoever turns it into parameter objects.
// Names double as shader uniform names and lookup keys; the host is shown
// displayName() instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fxbase {

enum class ParameterKind { Range, Option };

// Every framework parameter, as the pipeline reads it (FrameworkParameters).
// The names, defaults and ranges are in the table alone (commonParameters).
enum class FrameworkParameter {
  MotionMode,
  Motion,
  MotionSens,
  MotionDecay,
  Studio3D,
  Debris,
  Collide,
  Ground,
  Material,
  EdgeSmooth,
  Inertia,
  Scope,
  MaskSource,
  LumaKey,
  RenderScale,
};
inline constexpr int kFrameworkParameterCount = static_cast<int>(FrameworkParameter::RenderScale) + 1;

struct CommonParameter {
  FrameworkParameter id;
  std::string_view name;
  ParameterKind kind;
  float defaultValue;                    // Range: the value. Option: the chosen label's index.
  float minimum;                         // Range only.
  float maximum;                         // Range only.
  std::vector<std::string_view> labels;  // Option only; each label's value is 0.
};

// The effect's own parameter whose presence means it drives the motion field
// itself: then FXBase registers no motion group and has no motion reveal.
inline constexpr std::string_view kMotionSensName = "Motion_Sens";

// The subject an effect starts with: the defaults of "Scope" and
// "Mask_Source".
enum class MaskDefault {
  PersonAlpha,     // "Person", "Alpha (VyxAlpha)"
  PersonLumaKey,   // "Person", "Luma Key"
  FullFrameAlpha,  // "Full Frame", "Alpha (VyxAlpha)"
};
// The integer form effects pass by position: 1 PersonLumaKey, 2
// FullFrameAlpha, anything else PersonAlpha.
MaskDefault maskDefaultFromIndex(int maskDefault);

// The common parameters in registration order. The motion group only when
// the effect has no parameter named exactly kMotionSensName; "Studio_3D" only
// with make3D.
std::vector<CommonParameter> commonParameters(bool make3D, bool effectHasMotionSens, MaskDefault maskDefault);

// The name the host shows: every "_" becomes a blank.
std::string displayName(std::string_view name);

}  // namespace fxbase
