/*
 * Builds and runs the field-physics passes. compile() makes the prep program and the solve
 * program. makeTarget() keeps the padded full-float terms target at the field size. run() first
 * draws prep into that target, then draws the solve into the caller's framebuffer, which samples
 * those terms. compile and makeTarget must both have succeeded before run.
 */
#include "fxbase/physics_passes.h"

#include <string>

#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase_glsl.h"

namespace fxbase {

bool PhysicsPasses::compile() {
  // The solve program is one fragment text: the physics text followed by its flow-terms text.
  const std::string solve = std::string(fxbase_glsl::kPhysicsFs) + std::string(fxbase_glsl::kPhysicsFlowTermsFs);
  // && stops at the first failure, so a failed prep compile leaves the solve program uncompiled.
  return compileAuxiliary(prepProgram_, fxbase_glsl::kPhysicsPrepFs) && compileAuxiliary(solveProgram_, solve);
}

bool PhysicsPasses::makeTarget(std::uint32_t fieldWidth, std::uint32_t fieldHeight) {
  // Example: a 256 x 144 field with padding 4 gives a 264 x 152 target.
  const std::uint32_t width = fieldWidth + 2 * kFlowTermsPadding;
  const std::uint32_t height = fieldHeight + 2 * kFlowTermsPadding;
  // A valid target of the same size is kept, so calling this every frame costs nothing after the
  // first success.
  if (terms_.isValid() && terms_.width() == width && terms_.height() == height) return true;
  terms_.release();
  // Full floats: the gradients reach a few hundred, where half floats would
  // round them to a part in two thousand.
  return terms_.create(width, height, GL_RGBA32F);
}

void PhysicsPasses::run(const Inputs& inputs, const ffglex::MultiTargetFramebuffer& into,
                        const ffglex::ScreenQuad& quad) {
  {
    // The inner block ends prep's framebuffer, program and texture bindings before the solve binds
    // its own, so the solve can read the terms that prep has just written.
    PassScope pass(terms_, prepProgram_);
    BoundTextures textures;
    textures.bindNext(prepProgram_, "fieldTex", inputs.maskField);
    textures.bindNext(prepProgram_, "physVTex", inputs.spring);
    prepProgram_.setVec2("fieldTexel", inputs.texelX, inputs.texelY);
    prepProgram_.setFloat("dt", inputs.dt);
    prepProgram_.setInt("pad", kFlowTermsPadding);
    quad.draw();
  }
  PassScope pass(into, solveProgram_);
  BoundTextures textures;
  textures.bindNext(solveProgram_, "fieldTex", inputs.maskField);
  textures.bindNext(solveProgram_, "physTex", inputs.physField);
  textures.bindNext(solveProgram_, "physVTex", inputs.spring);
  // bindNext numbers units in call order, so gradTex is unit 3 here.
  textures.bindNext(solveProgram_, "gradTex", TextureName{terms_.texture()});
  solveProgram_.setVec2("fieldTexel", inputs.texelX, inputs.texelY);
  solveProgram_.setFloat("dt", inputs.dt);
  solveProgram_.setFloat("warm", inputs.warm);
  solveProgram_.setFloat("inertia", inputs.inertia);
  solveProgram_.setInt("pad", kFlowTermsPadding);
  quad.draw();
}

// After this, compile and makeTarget must both succeed again before run.
void PhysicsPasses::release() {
  prepProgram_.release();
  solveProgram_.release();
  terms_.release();
}

}  // namespace fxbase
