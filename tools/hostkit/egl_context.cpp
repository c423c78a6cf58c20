/*
 * Creates a headless desktop OpenGL core context on Mesa's surfaceless EGL platform, optionally
 * sharing objects with another EglContext, makes it current and loads GL entry points through
 * GLEW. makeCurrent() and destroy() work on the display_ and context_ that create() stores, and
 * destroy(), also run by the destructor, releases the context and clears both handles.
 */
#include "tools/hostkit/egl_context.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace hostkit {

EglContext::~EglContext() { destroy(); }

bool EglContext::create(const EglContext* shareWith, int major, int minor) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error_ = "EGL has no eglGetPlatformDisplayEXT";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    error_ = "cannot open the surfaceless EGL display (is Mesa installed?)";
    return false;
  }
  // Stored as soon as the display is initialised, because makeCurrent() and destroy() read it from
  // the member rather than from a local.
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error_ = "EGL cannot bind the desktop OpenGL API";
    return false;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // A failed or empty choice leaves a null config, and the context is still requested with it
  // rather than giving up here.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) config = nullptr;
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      major,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      minor,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  context_ = eglCreateContext(display, config, shareWith ? shareWith->context_ : EGL_NO_CONTEXT, contextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    // Kept as nullptr so that destroy() skips eglDestroyContext and handle() reports no context.
    context_ = nullptr;
    error_ = "cannot create an OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " core context";
    return false;
  }
  // glewInit() queries whatever context is current, so the new context must be current before it
  // runs.
  if (!makeCurrent()) return false;
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  // Discards an error glewInit() may leave behind on a core context, so the caller's first
  // glGetError() sees only its own.
  glGetError();
  // GLEW built for GLX reports a missing GLX display under EGL after it has
  // loaded the core entry points; only a missing entry point is fatal.
  if ((status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) || !glCreateShader || !glGenFramebuffers) {
    error_ = "cannot load the OpenGL entry points";
    return false;
  }
  return true;
}

bool EglContext::makeCurrent() {
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    error_ = "cannot make the EGL context current";
    return false;
  }
  return true;
}

void EglContext::makeNoneCurrent() {
  // Static, so it releases whichever display is current on the calling thread; with none current
  // there is nothing to do.
  if (EGLDisplay display = eglGetCurrentDisplay(); display != EGL_NO_DISPLAY)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The display is left initialised: every context of the process shares it.
void EglContext::destroy() {
  if (display_) {
    // Releasing the thread's binding first means the context is not current when eglDestroyContext
    // runs.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
  }
  context_ = nullptr;
  display_ = nullptr;
}

}  // namespace hostkit
