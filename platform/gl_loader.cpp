#include "platform/gl_loader.h"

#include <GL/glew.h>

namespace platform {

namespace {

// Debian's GLEW 2.2 is built for GLX: under an EGL context it loads the core
// entry points through libGL and then answers GLEW_ERROR_NO_GLX_DISPLAY
// because it cannot query GLX extensions. That answer is harmless as long as
// the functions we use actually arrived, so check them instead of trusting
// the code.
bool requiredEntryPointsPresent() {
  return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram && glUseProgram &&
         glGetUniformLocation && glUniform1i && glUniform4fv && glGenVertexArrays && glBindVertexArray &&
         glGenBuffers && glBufferData && glVertexAttribPointer && glGenFramebuffers && glBindFramebuffer &&
         glFramebufferTexture2D && glCheckFramebufferStatus && glActiveTexture && glMapBufferRange && glUnmapBuffer &&
         glFenceSync && glClientWaitSync && glDeleteSync && glGenQueries && glQueryCounter && glGetQueryObjectui64v;
}

}  // namespace

bool loadGLEntryPoints() {
  glewExperimental = GL_TRUE;  // core profiles hide the extension string GLEW would otherwise trust
  const GLenum status = glewInit();
  glGetError();  // glewInit may leave GL_INVALID_ENUM from its extension query in a core profile
  bool usable = status == GLEW_OK;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
  usable = usable || status == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
  return usable && requiredEntryPointsPresent();
}

}  // namespace platform
