// What a stage of the FXBase frame needs from the frame: the quad, the sizes,
// the host's time and the frame step, the bar clock, the uniform upload of
// the effect's programs and this frame's fields. FXBase::renderFrame fills
// it as the stages run; a stage reads it and changes only what it produces
// (the stabiliser the current input, the field stage the fields and the
// frame step).
#pragma once

#include <GL/glew.h>

#include <functional>

#include "framework/gl/host_gl_state.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "host/ffgl_records.h"
#include "fxbase/framework_parameters.h"
#include "fxbase/sizing.h"

namespace fxbase {

struct FrameContext {
  const ScreenQuad& quad;
  const FrameworkParameters& params;
  const HostGLState& host;
  // Sets the effect's parameter and automatic uniforms on a program in use.
  std::function<void(ShaderProgram&)> uploadUniforms;

  const ffgl::TextureRecord* input = nullptr;
  GLint viewport[4] = {};  // x, y, w, h of the GL viewport found on entry
  float scale = 1.0f;      // render scale
  InternalSize internal{16, 16, 16};
  bool inertiaPrefilter = false;
  float maxU = 1.0f;
  float maxV = 1.0f;
  GLuint currentInput = 0;  // the input texture, or the newest stabilised copy
  int fieldWidth = 0;
  int fieldHeight = 0;
  float maskMode = 0.0f;  // 2 with "Scope" at "Full Frame", else "Mask_Source"
  float lumaKey = 0.12f;
  float edgeSmooth = 0.8f;
  float amin = 1.0f;  // per-frame follow rate of the coverage smoothing

  double hostTime = 0.0;
  double frameDt = kDefaultFrameStep;  // seconds of this frame once the fields ran
  float beatClock = 0.0f;              // host bars elapsed before this frame's main pass counts a new one

  // This frame's fields (from the field stage on); motionField is 0 without one.
  GLuint maskField = 0;
  GLuint motionField = 0;
  GLuint physField = 0;

  int width() const { return viewport[2]; }
  int height() const { return viewport[3]; }
  float fieldTexelX() const { return 1.0f / static_cast<float>(fieldWidth); }
  float fieldTexelY() const { return 1.0f / static_cast<float>(fieldHeight); }
  void restoreViewport() const { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
};

}  // namespace fxbase
