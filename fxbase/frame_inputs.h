// The frame's inputs as the effect's programs sample them: one table of
// sampler name, texture unit and the place in the FrameContext that holds
// the texture. The main, pre and state programs are all bound from it, so an
// effect's code sees one layout in all three. A row whose texture is 0 this
// frame is left unbound.
#pragma once

#include <array>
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
  unsigned programs;  // EffectProgram bits
};

inline constexpr unsigned kEveryEffectProgram = kMainProgram | kPreProgram | kStateProgram;

// clang-format off
inline constexpr std::array<FrameInput, 12> kFrameInputs = {{
    {"inputTexture", {0},  [](const FrameContext& f) { return f.currentInput; }, kEveryEffectProgram},
    {"maskField",    {1},  [](const FrameContext& f) { return f.maskField; },    kEveryEffectProgram},
    {"motionField",  {3},  [](const FrameContext& f) { return f.motionField; },  kEveryEffectProgram},
    {"preTex",       {4},  [](const FrameContext& f) { return f.preTex; },       kMainProgram | kStateProgram},
    {"physField",    {5},  [](const FrameContext& f) { return f.physField; },    kEveryEffectProgram},
    {"revealField",  {6},  [](const FrameContext& f) { return f.revealField; },  kMainProgram},
    {"stateTex",     {8},  [](const FrameContext& f) { return f.stateTex; },     kMainProgram},
    {"echoTex0",     {9},  [](const FrameContext& f) { return f.echoTex[0]; },   kMainProgram},
    {"echoTex1",     {10}, [](const FrameContext& f) { return f.echoTex[1]; },   kMainProgram},
    {"echoTex2",     {11}, [](const FrameContext& f) { return f.echoTex[2]; },   kMainProgram},
    {"echoTex3",     {12}, [](const FrameContext& f) { return f.echoTex[3]; },   kMainProgram},
    {"inertiaField", {15}, [](const FrameContext& f) { return f.inertiaField; }, kMainProgram},
}};
// clang-format on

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
void bindFrameInputs(ffglex::ShaderProgram& program, EffectProgram which, const FrameContext& frame,
                     BoundTextures& textures);

}  // namespace fxbase
