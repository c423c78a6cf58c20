// The frame's inputs as the effect's programs sample them: one table of
// sampler name, texture unit and the place in the FrameContext that holds
// the texture. The main, pre and state programs are all bound from it, so an
// effect's code sees one layout in all three. A row whose texture is 0 this
// frame is left unbound. The build checks the tables against the GLSL
// declarations the programs are assembled from (frame_inputs.cpp): each row
// declared with its type in every program it is set on, and no sampler
// declared there that the table does not bind.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "fxbase/frame_context.h"
#include "fxbase/pass_bindings.h"

namespace fxbase {

// The programs a row is bound into.
enum EffectProgram : unsigned {
  kMainProgram = 1u << 0,
  kPreProgram = 1u << 1,
  kStateProgram = 1u << 2,
};

struct FrameInput {
  const char* sampler;
  TextureUnit unit;
  TextureName (*texture)(const FrameContext& frame);
  unsigned programs;    // EffectProgram bits
  const char* product;  // the FrameContext member, as the notes name it
};

inline constexpr unsigned kEveryEffectProgram = kMainProgram | kPreProgram | kStateProgram;

// A row: the sampler, its unit, the FrameContext member that holds its
// texture, and the programs it is bound into.
#define VYX_FRAME_INPUT(sampler, unit, member, programs)                               \
  {                                                                                    \
    sampler, {unit}, [](const FrameContext& f) { return f.member; }, programs, #member \
  }

// clang-format off
inline constexpr FrameInput kFrameInputs[] = {
    VYX_FRAME_INPUT("inputTexture", 0,  currentInput, kEveryEffectProgram),
    VYX_FRAME_INPUT("maskField",    1,  maskField,    kEveryEffectProgram),
    VYX_FRAME_INPUT("motionField",  3,  motionField,  kEveryEffectProgram),
    VYX_FRAME_INPUT("preTex",       4,  preTex,       kMainProgram | kStateProgram),
    VYX_FRAME_INPUT("physField",    5,  physField,    kEveryEffectProgram),
    VYX_FRAME_INPUT("revealField",  6,  revealField,  kMainProgram),
    VYX_FRAME_INPUT("stateTex",     8,  stateTex,     kMainProgram),
    VYX_FRAME_INPUT("echoTex0",     9,  echoTex[0],   kMainProgram),
    VYX_FRAME_INPUT("echoTex1",     10, echoTex[1],   kMainProgram),
    VYX_FRAME_INPUT("echoTex2",     11, echoTex[2],   kMainProgram),
    VYX_FRAME_INPUT("echoTex3",     12, echoTex[3],   kMainProgram),
    VYX_FRAME_INPUT("inertiaField", 15, inertiaField, kMainProgram),
};
// clang-format on
#undef VYX_FRAME_INPUT

// The values that go with the frame's inputs, set with them: the GLSL type
// each is declared with, the programs it is set on, and its setter, which
// leaves it alone while the frame has no value for it (its texture was not
// made).
struct FrameUniform {
  const char* name;
  const char* type;
  unsigned programs;  // EffectProgram bits
  void (*set)(ffglex::ShaderProgram& program, const char* name, const FrameContext& frame, EffectProgram which);
};

// clang-format off
inline constexpr FrameUniform kFrameUniforms[] = {
    {"maxUV", "vec2", kEveryEffectProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) { p.setVec2(n, f.maxU, f.maxV); }},
    {"fieldTexel", "vec2", kEveryEffectProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       p.setVec2(n, f.fieldTexelX(), f.fieldTexelY());
     }},
    // The main pass counts this frame's bar, the passes before it do not.
    {"beatClock", "float", kEveryEffectProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram which) {
       p.setFloat(n, which == kMainProgram ? f.mainBeatClock : f.beatClock);
     }},
    {"preTexel", "vec2", kMainProgram | kStateProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       if (f.preTex) p.setVec2(n, f.preTexel[0], f.preTexel[1]);
     }},
    {"stateTexel", "vec2", kMainProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       if (f.stateTex) p.setVec2(n, f.stateTexel[0], f.stateTexel[1]);
     }},
    {"stateDt", "float", kMainProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       if (f.stateTex) p.setFloat(n, f.stateDt);
     }},
    {"echoAge", "vec4", kMainProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       if (f.echoTex[0]) p.setVec4(n, f.echoAge[0], f.echoAge[1], f.echoAge[2], f.echoAge[3]);
     }},
    {"echoCount", "int", kMainProgram,
     [](ffglex::ShaderProgram& p, const char* n, const FrameContext& f, EffectProgram) {
       if (f.echoTex[0]) p.setInt(n, f.echoCount);
     }},
};
// clang-format on

// The unit of a sampler of the table. A name the table does not hold is a
// programming error: used as a constant it does not compile, and at run
// time it throws std::invalid_argument.
constexpr TextureUnit frameInputUnit(std::string_view sampler) {
  for (const FrameInput& input : kFrameInputs)
    if (sampler == input.sampler) return input.unit;
  throw std::invalid_argument("no frame input is named so");
}

// The table as the architecture notes show it (Markdown).
std::string frameInputTableText();

// Binds onto `program` (in use) every row of kFrameInputs for `which` whose
// texture exists this frame, and sets the rows of kFrameUniforms for `which`.
void bindFrameInputs(ffglex::ShaderProgram& program, EffectProgram which, const FrameContext& frame,
                     BoundTextures& textures);

}  // namespace fxbase
