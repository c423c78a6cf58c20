// An OpenGL 4.1 core context through WGL, as a Windows host makes one: a
// hidden window whose device context gets an OpenGL pixel format, and a
// context asked for with wglCreateContextAttribsARB. Used by the GL tests on
// Windows (and under Wine) as "the host's context".
#pragma once

#include <string>

namespace hostkit {

class WglContext {
 public:
  WglContext() = default;
  ~WglContext();
  WglContext(const WglContext&) = delete;
  WglContext& operator=(const WglContext&) = delete;

  // Creates the window and the context, sharing objects with `shareWith`
  // when given (as a host's loader or second output does), makes it current
  // and loads GL entry points for the host side. False with error() set on
  // failure.
  bool create(const WglContext* shareWith = nullptr);
  bool makeCurrent();
  // Leaves the calling thread with no context current.
  static void makeNoneCurrent();
  void destroy();
  const std::string& error() const { return error_; }
  // The HGLRC, as wglGetCurrentContext answers it while this one is current.
  void* handle() const { return context_; }

 private:
  bool fail(const std::string& what);

  void* window_ = nullptr;
  void* deviceContext_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

}  // namespace hostkit
