// Shader text assembly for FXBase effects (pure text work, no GL).
//
// An effect hands FXBase one fragment source written against a small
// contract: its entry point is the first "void main()", it reads its position
// through i_uv, and it may define fxPre / fxState. These functions turn that
// source into the main, pre and state fragment texts: the switches, the
// framework declarations, the NaN-safe maths overloads, the common library
// and the wrapper main. The effect base later puts the shader header and the
// parameter uniform declarations in front of each text.
#pragma once

#include <string>
#include <string_view>

#include "fxbase_glsl.h"

namespace fxbase {

// The two library texts every assembled shader carries: the embedded ones
// unless a test substitutes small stand-ins.
struct LibraryTexts {
  std::string_view common = fxbase_glsl::kCommon;
  std::string_view safeMaths = fxbase_glsl::kSafeMaths;  // fxPow, fxSqrt, ...
};

// The compile-time switches of the main text (FX_GENERIC_INERTIA,
// FX_MAKE_3D, FX_MOTION_REVEAL, FX_BRAND).
struct ShaderSwitches {
  bool genericInertia = false;
  bool make3D = false;
  bool motionReveal = false;
  bool brand = false;
};

// Replaces calls of risky built-ins (smoothstep, normalize, sqrt, pow, atan,
// log2, log) by their guarded fx overloads. A name is taken as a call only
// when it does not continue an identifier or member access and is followed,
// after blanks or tabs, by "(".
std::string rewriteSafeMaths(std::string_view text);

// Redirects the effect's coordinate input: every "i_uv" becomes "fxUV",
// inside longer names and comments too.
std::string redirectCoordinate(std::string_view text);

// Replaces the first "void main()" by `replacement`; unchanged without one.
std::string renameFirstMain(std::string_view text, std::string_view replacement);

// True when the source mentions "bodyVel" or "inertia" anywhere; such an
// effect handles body motion itself, so the wrapper's generic inertia is off.
bool mentionsInertia(std::string_view source);

// The four #define lines of the switches, newline separated, without a
// trailing newline.
std::string switchPrefix(const ShaderSwitches& switches);

// Main text: switches, declarations, safe maths, then the rewritten library,
// effect code (entry renamed fxMainVyx, i_uv redirected) and wrapper main.
std::string buildMainText(std::string_view source, const ShaderSwitches& switches, const LibraryTexts& library = {});

// Pre and state texts: the effect's main survives as an uncalled
// fxUnusedMainVyx reading the raw i_uv; a fixed main evaluates fxPre or
// fxState at the normalised position.
std::string buildPreText(std::string_view source, const LibraryTexts& library = {});
std::string buildStateText(std::string_view source, const LibraryTexts& library = {});

}  // namespace fxbase
