// The headless context the tests and tools use as the host's: EGL
// surfaceless on Linux, WGL on a hidden window on Windows. Both have
// create() (optionally sharing objects with another), makeCurrent(),
// makeNoneCurrent(), destroy(), error() and handle() (the context identity
// the plugin sees).
#pragma once

#ifdef _WIN32
#include "tools/hostkit/wgl_context.h"
#else
#include "tools/hostkit/egl_context.h"
#endif

namespace hostkit {

#ifdef _WIN32
using HostContext = WglContext;
#else
using HostContext = EglContext;
#endif

}  // namespace hostkit
