#pragma once
// Test-side assembly of the common shader library into a complete fragment
// shader: a header declaring what the library expects from the effect shader
// (outputs, clock uniforms, input texture, the parameter uniforms it reads),
// the safe-maths text, the library with its risky built-in calls redirected
// to the guarded overloads, and the test's own code. The redirection is a
// minimal stand-in for the production rewrite: enough to check that every
// call the library makes has a guarded overload, and to run its functions.

#include <regex>
#include <string>
#include <string_view>

#include "fxbase_glsl.h"

namespace testglsl {

// Turns each whole-word call of pow, sqrt, normalize, smoothstep, atan, log
// and log2 into the fx-prefixed guarded call.
inline std::string guardBuiltinCalls(std::string_view text) {
  static const std::regex call(R"((^|[^A-Za-z0-9_.])(pow|sqrt|normalize|smoothstep|atan|log2|log)(?=[ \t]*\())");
  std::string input(text);
  std::string out;
  auto begin = std::sregex_iterator(input.begin(), input.end(), call);
  std::size_t copied = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string name = m[2].str();
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    out.append(input, copied, static_cast<std::size_t>(m.position(0)) - copied);
    out += m[1].str() + "fx" + name;
    copied = static_cast<std::size_t>(m.position(0) + m.length(0));
  }
  out.append(input, copied, std::string::npos);
  return out;
}

// The effect shader's header as the library sees it.
inline constexpr std::string_view kLibraryHostHeader =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "uniform vec2 resolution;\n"
    "uniform float time;\n"
    "uniform float deltaTime;\n"
    "uniform int frame;\n"
    "uniform float bpm;\n"
    "uniform float phase;\n"
    "in vec2 i_uv;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform float Scope;\n"
    "uniform float Mask_Source;\n"
    "uniform float Luma_Key;\n"
    "uniform float Inertia;\n";

// A complete fragment shader: header, safe maths, guarded library, testCode.
inline std::string libraryShader(std::string_view testCode) {
  std::string text(kLibraryHostHeader);
  text += fxbase_glsl::kSafeMaths;
  text += guardBuiltinCalls(fxbase_glsl::kCommon);
  text += testCode;
  return text;
}

}  // namespace testglsl
