/*
 * Creates a headless OpenGL 4.1 core context on Windows: a never-shown window supplies a device
 * context with an OpenGL pixel format, a once-cached wglCreateContextAttribsARB makes the context,
 * optionally sharing objects with another WglContext, and GLEW loads the entry points while it is
 * current. Failures record a message through fail() and leave what was made for destroy(), which
 * the destructor calls.
 */
#include "tools/hostkit/wgl_context.h"

#include <windows.h>

#include <GL/glew.h>

namespace hostkit {

namespace {

constexpr wchar_t kWindowClass[] = L"VyxHostContextWindow";

// WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC deviceContext, HGLRC share, const int* attributes);

bool registerWindowClass() {
  // The static initialiser runs once per process, so the class is registered once and a failed
  // registration stays failed.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    // CS_OWNDC gives each window its own device context, so the one fetched in create() keeps its
    // pixel format for the window's life.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  return registered;
}

// wglCreateContextAttribsARB is an extension: its address comes from a
// legacy context made current once, on the first window, and dropped again.
CreateContextAttribs contextFactory(HDC deviceContext) {
  static CreateContextAttribs factory = nullptr;
  // A null factory is not cached, so a later window tries again.
  if (factory) return factory;
  HGLRC legacy = wglCreateContext(deviceContext);
  if (!legacy) return nullptr;
  if (wglMakeCurrent(deviceContext, legacy)) {
    factory = reinterpret_cast<CreateContextAttribs>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  }
  // Leaves no context current on this thread, so create() must make the new one current
  // afterwards.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  return factory;
}

}  // namespace

WglContext::~WglContext() { destroy(); }

bool WglContext::fail(const std::string& what) {
  error_ = what;
  return false;
}

bool WglContext::create(const WglContext* shareWith) {
  if (!registerWindowClass()) return fail("cannot register the window class");
  // Never shown: the host's pictures go to framebuffer objects.
  HWND window = CreateWindowExW(0, kWindowClass, L"Vyx host context", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail("cannot create the hidden window");
  // Stored at once so destroy() can release the window even if a later step fails.
  window_ = window;
  HDC deviceContext = GetDC(window);
  deviceContext_ = deviceContext;

  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cAlphaBits = 8;
  format.cDepthBits = 24;
  format.iLayerType = PFD_MAIN_PLANE;
  const int chosen = deviceContext ? ChoosePixelFormat(deviceContext, &format) : 0;
  if (!chosen || !SetPixelFormat(deviceContext, chosen, &format)) return fail("no OpenGL pixel format for the window");

  const CreateContextAttribs createContext = contextFactory(deviceContext);
  if (!createContext) return fail("WGL has no wglCreateContextAttribsARB");
  const int attributes[] = {kContextMajorVersion,   4, kContextMinorVersion, 1, kContextProfileMask,
                            kContextCoreProfileBit, 0};
  context_ = createContext(deviceContext, shareWith ? static_cast<HGLRC>(shareWith->context_) : nullptr, attributes);
  if (!context_) return fail("cannot create an OpenGL 4.1 core context");
  if (!makeCurrent()) return false;

  // Lets GLEW look up entry points on a core profile, where its extension-string check would
  // otherwise miss them.
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  glGetError();  // the extension query of a core context may leave GL_INVALID_ENUM
  if (status != GLEW_OK || !glCreateShader || !glGenFramebuffers) return fail("cannot load the OpenGL entry points");
  return true;
}

bool WglContext::makeCurrent() {
  if (!wglMakeCurrent(static_cast<HDC>(deviceContext_), static_cast<HGLRC>(context_)))
    return fail("cannot make the WGL context current");
  return true;
}

void WglContext::makeNoneCurrent() { wglMakeCurrent(nullptr, nullptr); }

void WglContext::destroy() {
  if (context_) {
    // Unbinds first if it is current on this thread; the device context is released before its
    // window is destroyed, and every member is nulled so a second destroy() does nothing.
    if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context_));
  }
  if (deviceContext_) ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(deviceContext_));
  if (window_) DestroyWindow(static_cast<HWND>(window_));
  context_ = nullptr;
  deviceContext_ = nullptr;
  window_ = nullptr;
}

}  // namespace hostkit
