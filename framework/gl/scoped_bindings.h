// Bindings that undo themselves when the scope ends (also on early returns).
// Each undoes only while active; end() undoes early. Inside a host call they
// go through the guard's shadow (gl_state.h): what they find is known
// without a query, and what they give back is applied when next needed.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture);
  virtual ~ScopedTextureBinding();
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;
  void end();

 private:
  GLenum target_;
  bool active_ = true;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

class ScopedBufferBinding {
 public:
  ScopedBufferBinding(GLenum target, GLuint buffer);
  virtual ~ScopedBufferBinding();
  ScopedBufferBinding(const ScopedBufferBinding&) = delete;
  ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;
  void end();

 private:
  GLenum target_;
  bool active_ = true;
};

class ScopedVBOBinding : public ScopedBufferBinding {
 public:
  explicit ScopedVBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ARRAY_BUFFER, buffer) {}
};
class ScopedIBOBinding : public ScopedBufferBinding {
 public:
  explicit ScopedIBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ELEMENT_ARRAY_BUFFER, buffer) {}
};
class ScopedUBOBinding : public ScopedBufferBinding {
 public:
  explicit ScopedUBOBinding(GLuint buffer) : ScopedBufferBinding(GL_UNIFORM_BUFFER, buffer) {}
};

// Binds a framebuffer for drawing and reading; gives back the draw and read
// framebuffers that were bound before.
class ScopedFramebufferBinding {
 public:
  explicit ScopedFramebufferBinding(GLuint framebuffer);
  ~ScopedFramebufferBinding();
  ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
  ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;
  void end();

 private:
  GLint savedDraw_ = 0;
  GLint savedRead_ = 0;
  bool active_ = true;
};

// Selects a texture unit; ends on unit 0 (not on whatever was selected before).
class ScopedTextureUnit {
 public:
  explicit ScopedTextureUnit(GLuint unit);
  ~ScopedTextureUnit();
  ScopedTextureUnit(const ScopedTextureUnit&) = delete;
  ScopedTextureUnit& operator=(const ScopedTextureUnit&) = delete;
  void end();

 private:
  bool active_ = true;
};

// Limits the draws of a pass into one of the plugin's own targets to a box;
// ends with the scissor test off again, as those passes run. The box itself
// stays: the host's own is put back wherever the host's state applies.
class ScopedScissor {
 public:
  ScopedScissor(GLint x, GLint y, GLsizei width, GLsizei height);
  ~ScopedScissor();
  ScopedScissor(const ScopedScissor&) = delete;
  ScopedScissor& operator=(const ScopedScissor&) = delete;
};

// Makes a program current; ends with no program current.
class ScopedProgramUse {
 public:
  explicit ScopedProgramUse(GLuint program);
  ~ScopedProgramUse();
  ScopedProgramUse(const ScopedProgramUse&) = delete;
  ScopedProgramUse& operator=(const ScopedProgramUse&) = delete;
  void end();

 private:
  bool active_ = true;
};

}  // namespace ffglex
