#include "framework/gl/scoped_bindings.h"

namespace ffglex {

ScopedTextureBinding::ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) {
  glBindTexture(target, texture);
}
ScopedTextureBinding::~ScopedTextureBinding() { end(); }
void ScopedTextureBinding::end() {
  if (!active_) return;
  active_ = false;
  glBindTexture(target_, 0);
}

ScopedBufferBinding::ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) {
  glBindBuffer(target, buffer);
}
ScopedBufferBinding::~ScopedBufferBinding() { end(); }
void ScopedBufferBinding::end() {
  if (!active_) return;
  active_ = false;
  glBindBuffer(target_, 0);
}

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}
ScopedFramebufferBinding::~ScopedFramebufferBinding() { end(); }
void ScopedFramebufferBinding::end() {
  if (!active_) return;
  active_ = false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead_));
}

ScopedTextureUnit::ScopedTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
ScopedTextureUnit::~ScopedTextureUnit() { end(); }
void ScopedTextureUnit::end() {
  if (!active_) return;
  active_ = false;
  glActiveTexture(GL_TEXTURE0);
}

ScopedProgramUse::ScopedProgramUse(GLuint program) { glUseProgram(program); }
ScopedProgramUse::~ScopedProgramUse() { end(); }
void ScopedProgramUse::end() {
  if (!active_) return;
  active_ = false;
  glUseProgram(0);
}

ScopedScissor::ScopedScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  glScissor(x, y, width, height);
  glEnable(GL_SCISSOR_TEST);
}
ScopedScissor::~ScopedScissor() { glDisable(GL_SCISSOR_TEST); }

}  // namespace ffglex
