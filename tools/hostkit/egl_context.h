// A headless OpenGL 4.1 core context on Mesa through EGL's surfaceless
// platform: no X server, no window, no GPU needed (llvmpipe renders on the
// CPU). Used by the GL tests and by vyx-render as "the host's context".
#pragma once

#include <string>

namespace hostkit {

class EglContext {
 public:
  EglContext() = default;
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // Creates the context, sharing objects with `shareWith` when given (as a
  // host's loader or second output does), makes it current and loads GL
  // entry points for the host side. False with error() set on failure. A
  // core context of at least OpenGL major.minor: 4.1 unless a test asks for
  // an older host.
  bool create(const EglContext* shareWith = nullptr, int major = 4, int minor = 1);
  bool makeCurrent();
  // Leaves the calling thread with no context current.
  static void makeNoneCurrent();
  void destroy();
  const std::string& error() const { return error_; }
  void* handle() const { return context_; }

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

}  // namespace hostkit
