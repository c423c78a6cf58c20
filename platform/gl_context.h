// Identity of the GL context current on this thread. Program cache entries
// and shared render targets are keyed by it, so objects of one context are
// never handed to another. On Windows it is the WGL context; on Linux, EGL
// hosts and GLX hosts both work: the EGL context is asked first, then the
// GLX one.
#pragma once

namespace platform {

using GLContextHandle = const void*;

// Null when no context is current.
GLContextHandle currentGLContext();

}  // namespace platform
