#include "framework/gl/texture_check.h"

#include <array>
#include <cstddef>

#include "framework/gl/gl_state.h"

namespace ffglex {

namespace {

// Errors the host left pending, taken off GL's error flags so that the
// probe's own error can be told apart, and raised again afterwards with
// calls that fail in exactly that way and change no state.
class PendingErrors {
 public:
  PendingErrors() {
    for (GLenum error = glGetError(); error != GL_NO_ERROR && count_ < codes_.size(); error = glGetError())
      codes_[count_++] = error;
  }

  void raiseAgain() const {
    for (std::size_t i = 0; i < count_; ++i) raise(codes_[i]);
  }

 private:
  static void raise(GLenum error) {
    switch (error) {
      case GL_INVALID_ENUM:
        static_cast<void>(glIsEnabled(GL_NONE));
        break;
      case GL_INVALID_VALUE: {
        // No viewport has this index.
        GLint unused[4];
        glGetIntegeri_v(GL_VIEWPORT, 0xFFFFFFFFu, unused);
        break;
      }
      case GL_INVALID_OPERATION: {
        // A uniform with no program in use.
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glUseProgram(0);
        glUniform1i(0, 0);
        glUseProgram(static_cast<GLuint>(program));
        break;
      }
      case GL_INVALID_FRAMEBUFFER_OPERATION: {
        // Reading from a framebuffer with no attachment.
        GLint read = 0;
        GLint packBuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        GLuint incomplete = 0;
        glGenFramebuffers(1, &incomplete);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, incomplete);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        GLubyte pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        glDeleteFramebuffers(1, &incomplete);
        break;
      }
      default:
        // GL_OUT_OF_MEMORY and the like cannot be caused on purpose.
        break;
    }
  }

  std::array<GLenum, 8> codes_{};
  std::size_t count_ = 0;
};

}  // namespace

bool isLive2DTexture(GLuint name) {
  // Deleted names and names never bound are not textures at all.
  if (name == 0 || !glIsTexture(name)) return false;
  // A live texture of another target is told only by binding it.
  const PendingErrors pending;
  bool bound = false;
  if (GLStateShadow* shadow = GLStateShadow::active()) {
    // Inside a host call on unit 0, where the frame's passes bind the input
    // first; the binding is given back with theirs.
    shadow->bindTexture2D(0, name);
    bound = glGetError() == GL_NO_ERROR;
    if (!bound) shadow->texturesDeleted(&name, 1);
    shadow->unbindTexture2D(0);
  } else {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    bound = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  }
  pending.raiseAgain();
  return bound;
}

TextureSize live2DTextureSize(GLuint name) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  TextureSize size;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size.height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return size;
}

}  // namespace ffglex
