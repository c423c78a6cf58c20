// The frame's inputs as the effect's programs sample them: one table of
// sampler name, texture unit and the place in the FrameContext that holds
// the texture. The main, pre and state programs are all bound from it, so an
// effect's code sees one layout in all three. A row whose texture is 0 this
// frame is left unbound.
#pragma once

#include <array>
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
inline constexpr std::array<FrameInput, 12> kFrameInputs = {{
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
}};
// clang-format on
#undef VYX_FRAME_INPUT

// The unit of a sampler of the table.
constexpr TextureUnit frameInputUnit(std::string_view sampler) {
  for (const FrameInput& input : kFrameInputs)
    if (sampler == input.sampler) return input.unit;
  return TextureUnit{0};
}

// Binds onto `program` (in use) every row of `which` whose texture exists
// this frame, and sets the uniforms that go with the frame's inputs:
// maxUV, fieldTexel and beatClock (the main pass's own) always, and preTexel, stateTexel and
// stateDt, echoAge and echoCount with their textures.
// The table as the architecture notes show it (Markdown).
std::string frameInputTableText();

void bindFrameInputs(ffglex::ShaderProgram& program, EffectProgram which, const FrameContext& frame,
                     BoundTextures& textures);

}  // namespace fxbase
