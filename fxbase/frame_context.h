// One frame of the FXBase pipeline as its stages see it. FXBase::renderFrame
// fills the first block at frame start; then each stage reads what it needs
// and writes only its own products, in the block named after it. What one
// stage makes for another travels here, never through references between
// stages. Texture products are 0 when their stage did not make them this
// frame (switched off, or its targets could not be made).
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <functional>

#include "framework/gl/gl_state.h"
#include "framework/gl/gl_names.h"
#include "framework/gl/host_gl_state.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "host/ffgl_records.h"
#include "fxbase/framework_parameters.h"
#include "fxbase/materials.h"
#include "fxbase/sizing.h"

namespace fxbase {

using ffglex::TextureName;
using ffglex::TextureUnit;

struct SharedTarget;

// Where the main pass draws.
enum class MainDestination { Host, Intermediate, Debris };

struct FrameContext {
  const ffglex::ScreenQuad& quad;
  const ffglex::HostGLState& host;
  // Sets the effect's parameter and automatic uniforms on a program in use.
  std::function<void(ffglex::ShaderProgram&)> uploadUniforms;

  // Frame start: the picture, its sizes and clocks, and every framework
  // parameter a stage uses, read once and decoded.
  const ffgl::TextureRecord* input = nullptr;
  GLint viewport[4] = {};  // x, y, w, h of the GL viewport found on entry
  float scale = 1.0f;      // render scale
  InternalSize internal{16, 16, 16};
  bool inertiaPrefilter = false;
  float maxU = 1.0f;
  float maxV = 1.0f;
  int fieldWidth = 0;
  int fieldHeight = 0;
  Subject subject = Subject::Person;  // "Scope"
  MaskCoverage maskCoverage = MaskCoverage::Alpha;
  float lumaKey = 0.12f;
  float motionSens = 0.6f;
  bool motionOn = false;  // FrameworkParameters::motionOn
  float inertia = 1.0f;
  float edgeSmooth = 0.8f;
  float amin = 1.0f;  // per-frame follow rate of the coverage smoothing
  // Per-frame decay of the motion trail and of the reveal's, from
  // "Motion_Decay" and the last frame's step.
  float motionDecay = 1.0f;
  double hostTime = 0.0;
  std::int32_t frameNumber = 0;  // the effect base's frame counter
  // Host bars elapsed (fxbase/bar_clock.h): before this frame counts a new
  // bar, as the passes before the main pass read it, and after, as the main
  // pass reads it.
  float beatClock = 0.0f;
  float mainBeatClock = 0.0f;
  MaterialChoice material{false, 0};
  float debrisAmount = 0.35f;  // "Debris"
  bool debrisOn = false;       // a debris material and "Debris" above off
  float collide = 1.0f;
  float ground = 1.0f;

  // Offered to the main stage right before it runs (Stage::prepare): the
  // blit stage can scale a reduced-size picture up; the debris stage's
  // target, where the main pass draws for it while debris can run.
  bool blitReady = false;
  const SharedTarget* debrisTarget = nullptr;

  // "stab": the input texture, or the newest stabilised copy; the reveal
  // trail (also in frames in which the reveal pass did not run).
  TextureName currentInput{};
  TextureName revealField{};

  // "fields": the seconds of this frame (the last frame's until then) and
  // this frame's fields. physField: rg body velocity, ba spring
  // displacement; inertiaField only while the inertia is low-passed.
  double frameDt = kDefaultFrameStep;
  TextureName maskField{};
  TextureName motionField{};
  TextureName physField{};
  TextureName inertiaField{};

  // "hist": the past frames, newest first (the higher ones repeat the
  // oldest), their ages in seconds and their count.
  std::array<TextureName, 4> echoTex{};
  std::array<float, 4> echoAge{};
  int echoCount = 0;

  // "pre" and "state": their targets and texel sizes; the state's step.
  TextureName preTex{};
  float preTexel[2] = {};
  TextureName stateTex{};
  float stateTexel[2] = {};
  float stateDt = 0.0f;

  // "main": where it drew, and the picture it drew when that is not the
  // host framebuffer.
  MainDestination destination = MainDestination::Host;
  const SharedTarget* mainPicture = nullptr;

  int width() const { return viewport[2]; }
  int height() const { return viewport[3]; }
  float fieldTexelX() const { return 1.0f / static_cast<float>(fieldWidth); }
  float fieldTexelY() const { return 1.0f / static_cast<float>(fieldHeight); }
  void restoreViewport() const { ffglex::glstate::viewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
};

}  // namespace fxbase
