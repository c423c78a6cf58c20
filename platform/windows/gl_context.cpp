/*
 * Reports the WGL context current on the calling thread.
 */
#include "platform/gl_context.h"

#include <windows.h>

namespace platform {

GLContextHandle currentGLContext() { return wglGetCurrentContext(); }

}  // namespace platform
