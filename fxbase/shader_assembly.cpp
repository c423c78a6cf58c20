/*
 * Turns an effect's shader source into the main, pre and state program texts. Each text begins
 * with declarations, preceded for the main text by #define switches. Next comes the library's
 * safe-maths text. Last is a body made of the library's common text, the effect source with its
 * first "void main()" renamed, and a wrapper main. Only that body passes through rewriteSafeMaths,
 * which replaces calls of the listed built-ins with their fx versions. The main text also renames
 * i_uv to fxUV in the effect source.
 */
#include "fxbase/shader_assembly.h"

#include <cctype>

#include "fxbase_glsl.h"

namespace fxbase {
namespace {

struct SafeMathsRule {
  std::string_view builtin;
  std::string_view guarded;
};

// Applied one after another, each over the whole text. A guarded name
// spells its built-in with a capital initial, so no rule matches an already
// rewritten call, and "log" cannot match "log2(" because "2" is not "(".
constexpr SafeMathsRule kSafeMathsRules[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

constexpr std::string_view kEntryPoint = "void main()";

// A letter, digit, underscore or dot just before the match makes it the tail of a longer name or a
// member access, not a call of the built-in.
bool continuesIdentifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

bool isCallAt(const std::string& text, std::size_t start, std::size_t nameLength) {
  if (start > 0 && continuesIdentifier(text[start - 1])) return false;
  // Spaces and tabs between the name and its parenthesis are skipped, so "pow (" matches; any
  // other character, a newline included, stops the match.
  std::size_t next = start + nameLength;
  while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
  return next < text.size() && text[next] == '(';
}

void applyRule(std::string& text, const SafeMathsRule& rule) {
  std::size_t from = 0;
  while ((from = text.find(rule.builtin, from)) != std::string::npos) {
    // After a replacement the search resumes past the inserted name; otherwise it moves on one
    // character. Example: "normalize(v)" becomes "fxNormalize(v)", and the next search starts
    // after "fxNormalize".
    if (isCallAt(text, from, rule.builtin.size())) {
      text.replace(from, rule.builtin.size(), rule.guarded);
      from += rule.guarded.size();
    } else {
      ++from;
    }
  }
}

std::string_view flag(bool on) { return on ? "1" : "0"; }

// Shared shape of the pre and state texts.
std::string buildAuxiliaryText(std::string_view source, std::string_view declarations, std::string_view auxiliaryMain,
                               const LibraryTexts& library) {
  // This is the same order as the main text, but without the coordinate redirect and the switch
  // prefix.
  std::string body(library.common);
  // The source's first main is renamed so it does not clash with the auxiliary main appended after
  // it.
  body += renameFirstMain(source, "void fxUnusedMainVyx()");
  body += auxiliaryMain;
  std::string text(declarations);
  text += library.safeMaths;
  text += rewriteSafeMaths(body);
  return text;
}

}  // namespace

std::string rewriteSafeMaths(std::string_view text) {
  std::string result(text);
  // Each rule scans the whole text once; "sqrt(pow(x, 2.0))" becomes "fxSqrt(fxPow(x, 2.0))" after
  // the sqrt and pow rules.
  for (const SafeMathsRule& rule : kSafeMathsRules) applyRule(result, rule);
  return result;
}

// This is a plain substring replacement with no identifier check, so "i_uv2" becomes "fxUV2".
std::string redirectCoordinate(std::string_view text) {
  constexpr std::string_view kFrom = "i_uv";
  constexpr std::string_view kTo = "fxUV";
  std::string result(text);
  std::size_t from = 0;
  while ((from = result.find(kFrom, from)) != std::string::npos) {
    result.replace(from, kFrom.size(), kTo);
    from += kTo.size();
  }
  return result;
}

// Only the first occurrence is renamed; a source without the exact text "void main()", for example
// with a space before the parenthesis, is returned unchanged.
std::string renameFirstMain(std::string_view text, std::string_view replacement) {
  std::string result(text);
  const std::size_t at = result.find(kEntryPoint);
  if (at != std::string::npos) result.replace(at, kEntryPoint.size(), replacement);
  return result;
}

// An occurrence of either substring anywhere in the text counts.
bool mentionsInertia(std::string_view source) {
  return source.find("bodyVel") != std::string_view::npos || source.find("inertia") != std::string_view::npos;
}

// Each switch becomes a 0 or 1 #define; make3D on, for example, gives "#define FX_MAKE_3D 1".
std::string switchPrefix(const ShaderSwitches& switches) {
  std::string prefix = "#define FX_GENERIC_INERTIA ";
  prefix += flag(switches.genericInertia);
  prefix += "\n#define FX_MAKE_3D ";
  prefix += flag(switches.make3D);
  prefix += "\n#define FX_MOTION_REVEAL ";
  prefix += flag(switches.motionReveal);
  prefix += "\n#define FX_BRAND ";
  prefix += flag(switches.brand);
  return prefix;
}

std::string buildMainText(std::string_view source, const ShaderSwitches& switches, const LibraryTexts& library) {
  // The coordinate redirect covers only the effect source, not the library's common text.
  std::string body(library.common);
  body += redirectCoordinate(renameFirstMain(source, "void fxMainVyx()"));
  body += fxbase_glsl::kMainWrapper;
  // The switches and the safe-maths text stay outside the rewrite, so the
  // guarded functions keep calling the real built-ins.
  std::string text = switchPrefix(switches);
  text += fxbase_glsl::kMainDeclarations;
  text += library.safeMaths;
  text += rewriteSafeMaths(body);
  return text;
}

std::string buildPreText(std::string_view source, const LibraryTexts& library) {
  return buildAuxiliaryText(source, fxbase_glsl::kPreDeclarations, fxbase_glsl::kPreMain, library);
}

std::string buildStateText(std::string_view source, const LibraryTexts& library) {
  return buildAuxiliaryText(source, fxbase_glsl::kStateDeclarations, fxbase_glsl::kStateMain, library);
}

}  // namespace fxbase
