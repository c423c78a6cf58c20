// Small pieces every stage of the FXBase frame uses: clearing its targets,
// compiling its auxiliary programs (the plain vertex shader with a fragment
// text of the library) and per-frame rates.
#pragma once

#include <string_view>

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "framework/gl/gl_state.h"
#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/scoped_bindings.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/pass_sizing.h"
#include "fxbase/render_target_pair.h"

namespace fxbase {

// Everything one full-target pass needs bound: its target (framebuffer and
// viewport) and its program. Ends with the host's framebuffers back and no
// program current; the viewport is restored by the stage that changed it.
class PassScope {
 public:
  PassScope(GLuint framebuffer, std::uint32_t width, std::uint32_t height, const ffglex::ShaderProgram& program)
      : framebuffer_(framebuffer), program_(program.programName()) {
    ffglex::glstate::viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  }
  PassScope(const ffglex::RenderTarget& target, const ffglex::ShaderProgram& program)
      : PassScope(target.framebuffer(), target.width(), target.height(), program) {}
  PassScope(const ffglex::MultiTargetFramebuffer& targets, const ffglex::ShaderProgram& program)
      : PassScope(targets.framebuffer(), targets.width(), targets.height(), program) {}

 private:
  ffglex::ScopedFramebufferBinding framebuffer_;
  ffglex::ScopedProgramUse program_;
};

// The scissor test and box as found, put back when the scope ends.
class ScissorScope {
 public:
  ScissorScope();
  ~ScissorScope();
  ScissorScope(const ScissorScope&) = delete;
  ScissorScope& operator=(const ScissorScope&) = delete;

  bool on() const { return on_; }
  const GLint* box() const { return box_; }

 private:
  bool on_;
  GLint box_[4] = {};
};

// For the scope's life every draw changes no pixel (scissor test on, empty
// box), but a driver that compiles a program for the state of its first draw
// (llvmpipe) compiles it then, with the program, targets and textures bound,
// instead of in the frame that first needs it. The scissor state is put back
// when the scope ends.
class NoPixelScope {
 public:
  NoPixelScope();

 private:
  ScissorScope scissor_;
};

// Draws the screen quad inside a NoPixelScope.
void drawOverNoPixel(const ffglex::ScreenQuad& quad);

// Clears to transparent black; leaves the host's framebuffer bound and the
// viewport at the target's size.
void clearTarget(const ffglex::RenderTarget& target);
void clearPair(const RenderTargetPair& pair);

// Releases `count` targets and makes each at `size` in `format`, all or
// none: a size beyond the driver's limit is refused before any GL call, and
// any failure leaves every one of them released.
bool remakeTargets(ffglex::RenderTarget* targets, std::size_t count, const PassSize& size, GLenum format);

bool compileAuxiliary(ffglex::ShaderProgram& program, std::string_view fragment);
// The same with a vertex program of its own instead of the plain one.
bool compileAuxiliary(ffglex::ShaderProgram& program, std::string_view vertex, std::string_view fragment);

// Programs of optional parts are compiled on their first need; one that
// cannot be built is not tried again every frame, only after the GL
// tear-down (reset()).
class CompileOnFirstNeed {
 public:
  // Runs `compile` unless `made` or it failed before; answers whether what
  // it makes exists now.
  template <typename Compile>
  bool ensure(bool made, Compile compile) {
    if (!made && !failed_) failed_ = !compile();
    return made || !failed_;
  }
  bool failed() const { return failed_; }
  void reset() { failed_ = false; }

 private:
  bool failed_ = false;
};

// Per-frame rates are given for 60 frames per second; raising them to
// 60 × dt keeps them independent of the actual frame rate.
float perFrameRate(float rateAt60, double frameDt);

}  // namespace fxbase
