/*
 * Checks at build time that the frame-input and frame-value tables agree with the GLSL text each
 * program is assembled from. It also renders the input table as Markdown and binds the tables onto
 * a program at draw time. The checks search the raw text, so a declaration is found only in the
 * exact form "uniform <type> <name>;", with single spaces.
 */
#include "fxbase/frame_inputs.h"

#include "framework_glsl.h"
#include "fxbase_glsl.h"

namespace fxbase {
namespace {

// The samplers of the common library that the effect binds itself (the
// brand kit's), not the frame.
constexpr std::string_view kEffectBoundSamplers[] = {"brandTex", "brandLogo"};

// Declarations the programs of `which` are assembled from: the effect
// header, the program's own block and the common library.
constexpr std::string_view kDeclarationTexts[][3] = {
    {framework_glsl::kEffectHeader, fxbase_glsl::kMainDeclarations, fxbase_glsl::kCommon},
    {framework_glsl::kEffectHeader, fxbase_glsl::kPreDeclarations, fxbase_glsl::kCommon},
    {framework_glsl::kEffectHeader, fxbase_glsl::kStateDeclarations, fxbase_glsl::kCommon},
};
// Entry t here is the program built from kDeclarationTexts[t], so the two arrays must stay in the
// same order.
constexpr EffectProgram kProgramOfText[] = {kMainProgram, kPreProgram, kStateProgram};

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "uniform <type> <name>;" at `at` (the position of the name) in `text`.
constexpr bool declaredAt(std::string_view text, std::size_t at, std::string_view type, std::string_view name) {
  constexpr std::string_view kUniform = "uniform ";
  const std::size_t end = at + name.size();
  // The name must end at a ';', and there must be room before it for "uniform ", the type and a
  // space; without that room the subtractions below would wrap around.
  if (end >= text.size() || text[end] != ';' || at < kUniform.size() + type.size() + 1) return false;
  const std::size_t typeAt = at - 1 - type.size();
  // For "uniform vec2 maxUV;" the name is at 13, so typeAt is 8: position 12 is a space, text
  // 8..11 is "vec2", text 0..7 is "uniform ", and typeAt equals 8, so the text starts there.
  return text[at - 1] == ' ' && text.substr(typeAt, type.size()) == type &&
         text.substr(typeAt - kUniform.size(), kUniform.size()) == kUniform &&
         (typeAt == kUniform.size() || isSpace(text[typeAt - kUniform.size() - 1]));
}

// Every place the name occurs is tried, so a match inside a longer identifier or a comment does
// not hide the real declaration.
constexpr bool declares(std::string_view text, std::string_view type, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
    if (declaredAt(text, at, type, name)) return true;
  return false;
}

// A row passes when each program in its bits finds the declaration in at least one of its three
// texts.
constexpr bool declaredForEveryProgram(std::string_view type, std::string_view name, unsigned programs) {
  for (std::size_t t = 0; t < std::size(kProgramOfText); ++t) {
    if ((programs & kProgramOfText[t]) == 0) continue;
    bool found = false;
    for (std::string_view text : kDeclarationTexts[t]) found = found || declares(text, type, name);
    if (!found) return false;
  }
  return true;
}

constexpr bool everyRowDeclared() {
  for (const FrameInput& input : kFrameInputs)
    if (!declaredForEveryProgram("sampler2D", input.sampler, input.programs)) return false;
  for (const FrameUniform& uniform : kFrameUniforms)
    if (!declaredForEveryProgram(uniform.type, uniform.name, uniform.programs)) return false;
  return true;
}

constexpr bool boundByTheFrameOrTheEffect(std::string_view sampler) {
  for (const FrameInput& input : kFrameInputs)
    if (sampler == input.sampler) return true;
  for (std::string_view own : kEffectBoundSamplers)
    if (sampler == own) return true;
  return false;
}

// The reverse check: each sampler name, taken up to the next ';', must be bound by the table or by
// the effect. A list such as "a, b" matches neither, so the check fails.
constexpr bool everySamplerBound() {
  constexpr std::string_view kDeclaration = "uniform sampler2D ";
  for (const auto& texts : kDeclarationTexts)
    for (std::string_view text : texts)
      for (std::size_t at = text.find(kDeclaration); at != std::string_view::npos;
           at = text.find(kDeclaration, at + 1)) {
        const std::size_t from = at + kDeclaration.size();
        const std::size_t end = text.find(';', from);
        if (end == std::string_view::npos || !boundByTheFrameOrTheEffect(text.substr(from, end - from))) return false;
      }
  return true;
}

// Either failure stops the build, so a new row or sampler must be added on both sides.
static_assert(everyRowDeclared(), "a frame input or value is not declared, with its type, in a program it is set on");
static_assert(everySamplerBound(), "a sampler the effect's programs declare is not in the frame-input table");

}  // namespace

std::string frameInputTableText() {
  std::string text = "| sampler | unit | FrameContext | main | pre | state |\n|---|---|---|---|---|---|\n";
  const auto mark = [](const FrameInput& input, EffectProgram program) {
    // A program the row is bound into gets an x in its column.
    return (input.programs & program) != 0 ? std::string(" x |") : std::string("  |");
  };
  for (const FrameInput& input : kFrameInputs) {
    text += "| `" + std::string(input.sampler) + "` | " + std::to_string(input.unit.index) + " | `" + input.product +
            "` |" + mark(input, kMainProgram) + mark(input, kPreProgram) + mark(input, kStateProgram) + "\n";
  }
  return text;
}

void bindFrameInputs(ffglex::ShaderProgram& program, EffectProgram which, const FrameContext& frame,
                     BoundTextures& textures) {
  for (const FrameInput& input : kFrameInputs) {
    if ((input.programs & which) == 0) continue;
    const TextureName texture = input.texture(frame);
    // A texture of 0 is skipped, so that sampler keeps whatever texture its unit held before.
    if (texture) textures.bind(program, input.sampler, input.unit, texture);
  }
  // The value setters check themselves whether the frame has a value, and skip it when it does
  // not.
  for (const FrameUniform& uniform : kFrameUniforms)
    if ((uniform.programs & which) != 0) uniform.set(program, uniform.name, frame, which);
}

}  // namespace fxbase
