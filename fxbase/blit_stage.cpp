/*
 * Runs the blit stage. prepare compiles the copy program when the frame is below full scale, and
 * run samples the main picture through that program into the host framebuffer.
 */
#include "fxbase/blit_stage.h"

#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/sizing.h"
#include "fxbase/target_pool.h"
#include "fxbase_glsl.h"

namespace fxbase {

void BlitStage::prepare(FrameContext& frame) {
  if (frame.scale >= kFullScaleThreshold) return;
  frame.blitReady = compile_.ensure(copyProgram_.programName() != 0,
                                    [this] { return compileAuxiliary(copyProgram_, fxbase_glsl::kCopyFs); });
}

void BlitStage::run(FrameContext& frame) {
  // Only a picture that the main pass left in the intermediate target is copied out.
  if (frame.destination != MainDestination::Intermediate) return;
  const ffglex::HostOutputScope output(frame.host);
  ffglex::ScopedProgramUse use(copyProgram_.programName());
  BoundTextures textures;
  textures.bind(copyProgram_, "src", TextureUnit{0}, TextureName{frame.mainPicture->target.texture()});
  frame.quad.draw();
}

void BlitStage::release() {
  copyProgram_.release();
  compile_.reset();
}

}  // namespace fxbase
