/*
 * Uses the current EGL context when there is one, otherwise the GLX one, which is null when
 * neither is current.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <GL/glx.h>

namespace platform {

GLContextHandle currentGLContext() {
  if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
  return glXGetCurrentContext();
}

}  // namespace platform
