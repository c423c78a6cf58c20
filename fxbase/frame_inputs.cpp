#include "fxbase/frame_inputs.h"

namespace fxbase {

std::string frameInputTableText() {
  std::string text = "| sampler | unit | FrameContext | main | pre | state |\n|---|---|---|---|---|---|\n";
  const auto mark = [](const FrameInput& input, EffectProgram program) {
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
    if (texture) textures.bind(program, input.sampler, input.unit, texture);
  }
  program.setVec2("maxUV", frame.maxU, frame.maxV);
  program.setVec2("fieldTexel", frame.fieldTexelX(), frame.fieldTexelY());
  program.setFloat("beatClock", which == kMainProgram ? frame.mainBeatClock : frame.beatClock);
  if (frame.preTex && which != kPreProgram) program.setVec2("preTexel", frame.preTexel[0], frame.preTexel[1]);
  if (which != kMainProgram) return;
  if (frame.stateTex) {
    program.setVec2("stateTexel", frame.stateTexel[0], frame.stateTexel[1]);
    program.setFloat("stateDt", frame.stateDt);
  }
  if (frame.echoTex[0]) {
    program.setVec4("echoAge", frame.echoAge[0], frame.echoAge[1], frame.echoAge[2], frame.echoAge[3]);
    program.setInt("echoCount", frame.echoCount);
  }
}

}  // namespace fxbase
