/*
 * Each scope calls glstate on construction and once more when it ends. end() clears active_ first,
 * so the destructor after an early end() changes nothing. Texture, buffer, unit and program scopes
 * end on a fixed state: 0, unit 0, no program. Only the framebuffer scope saves and gives back
 * what was bound before.
 */
#include "framework/gl/scoped_bindings.h"

#include "framework/gl/gl_state.h"

namespace ffglex {

ScopedTextureBinding::ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) {
  glstate::bindTexture(target, texture);
}
ScopedTextureBinding::~ScopedTextureBinding() { end(); }
void ScopedTextureBinding::end() {
  if (!active_) return;
  active_ = false;
  glstate::bindTexture(target_, 0);
}

ScopedBufferBinding::ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) {
  glstate::bindBuffer(target, buffer);
}
ScopedBufferBinding::~ScopedBufferBinding() { end(); }
void ScopedBufferBinding::end() {
  if (!active_) return;
  active_ = false;
  glstate::bindBuffer(target_, 0);
}

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer) {
  // Saved before the bind, which would otherwise hide the previous draw and read framebuffers.
  glstate::currentFramebuffers(savedDraw_, savedRead_);
  glstate::bindFramebuffer(framebuffer);
}
ScopedFramebufferBinding::~ScopedFramebufferBinding() { end(); }
void ScopedFramebufferBinding::end() {
  if (!active_) return;
  active_ = false;
  glstate::restoreFramebuffers(static_cast<GLuint>(savedDraw_), static_cast<GLuint>(savedRead_));
}

ScopedTextureUnit::ScopedTextureUnit(GLuint unit) { glstate::activeTexture(unit); }
ScopedTextureUnit::~ScopedTextureUnit() { end(); }
void ScopedTextureUnit::end() {
  if (!active_) return;
  active_ = false;
  glstate::releaseActiveTexture();
}

ScopedProgramUse::ScopedProgramUse(GLuint program) { glstate::useProgram(program); }
ScopedProgramUse::~ScopedProgramUse() { end(); }
void ScopedProgramUse::end() {
  if (!active_) return;
  active_ = false;
  glstate::releaseProgram();
}

ScopedScissor::ScopedScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  glstate::scissorBox(x, y, width, height);
  glstate::scissorTest(true);
}
// There is no end(): the test always goes off at scope exit, and the box stays as set.
ScopedScissor::~ScopedScissor() { glstate::scissorTest(false); }

}  // namespace ffglex
