/*
 * Decides which switch uniforms of the main program a specialised build fixes, checks whether a
 * frame's values still match them, and writes the fixed values into shader text as #define lines.
 * uniformsToFix is fed one frame's switch values, fixedValuesHold tests later frames against its
 * result, and fixUniforms or fixUniformsAfter give the source to compile.
 */
#include "fxbase/main_variant.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fxbase_glsl.h"

namespace fxbase {

namespace {

// Compares bits rather than with ==, so -0.0 and 0.0 differ and a switch at -0.0 is not fixed as
// off.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A GLSL float literal that reads back as exactly `value`.
std::string floatLiteral(float value) {
  char text[32];
  // Nine significant digits are enough for any float to read back as the same value.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string literal(text);
  // A whole number such as 3 gets ".0" so GLSL reads a float literal.
  if (literal.find_first_of(".eEn") == std::string::npos) literal += ".0";
  // Parentheses keep a negative value whole inside an expression: x-Inertia becomes x-(-1.0).
  return "(" + literal + ")";
}

}  // namespace

std::vector<FixedUniform> uniformsToFix(const std::vector<MainSwitch>& switches) {
  std::vector<FixedUniform> fixed;
  for (const MainSwitch& s : switches)
    if (s.choosesPath || sameBits(s.value, 0.0f)) fixed.push_back({s.name, s.value});
  return fixed;
}

bool fixedValuesHold(const std::vector<FixedUniform>& fixed, const std::vector<MainSwitch>& switches) {
  // An empty list always holds; a fixed name absent from this frame's switches fails.
  return std::all_of(fixed.begin(), fixed.end(), [&](const FixedUniform& f) {
    return std::any_of(switches.begin(), switches.end(),
                       [&](const MainSwitch& s) { return s.name == f.name && sameBits(s.value, f.value); });
  });
}

namespace {

std::string fixAt(std::string_view text, std::size_t insertAt, const std::vector<FixedUniform>& fixed) {
  std::string out(text.substr(0, insertAt));
  for (const FixedUniform& f : fixed) {
    // The cast truncates towards zero.
    const std::string literal = f.integer ? std::to_string(static_cast<long>(f.value)) : floatLiteral(f.value);
    out += "#define " + f.name + " " + literal + "\n";
  }
  out += text.substr(insertAt);
  return out;
}

}  // namespace

std::string fixUniforms(std::string_view mainText, const std::vector<FixedUniform>& fixed) {
  const std::string_view declarations = fxbase_glsl::kMainDeclarations;
  const std::size_t at = mainText.find(declarations);
  // Text without the framework's declarations gets the defines at its very start.
  return fixAt(mainText, at == std::string_view::npos ? 0 : at + declarations.size(), fixed);
}

std::string fixUniformsAfter(std::string_view text, std::string_view anchor, const std::vector<FixedUniform>& fixed) {
  const std::size_t at = text.find(anchor);
  if (at == std::string_view::npos) return std::string(text);
  return fixAt(text, at + anchor.size(), fixed);
}

}  // namespace fxbase
