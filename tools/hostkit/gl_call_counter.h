// Counts the GL entry points a loaded plugin module calls, to show that it
// makes no GL call while no context is current (where calling one is
// undefined, and on Windows may crash the host).
//
// While armed, every GL function the module can reach is swapped for a stub
// that records the call and does nothing (answering 0): the GL functions it
// imports by name (its global offset table on Linux, its import address
// table on Windows) and the entry points its loader (GLEW) fetched. Disarming
// puts every one back.
//   Linux: GLEW is a shared library; the module imports the loader's pointer
//   variables by name, and those variables are swapped.
//   Windows: GLEW is linked into the module and fetches each entry point
//   through the module's import of wglGetProcAddress. attach() intercepts
//   that import, so it must come before the module's first instance loads
//   them; arming swaps every copy of a fetched pointer in the module's
//   writable data.
//
// Test support only: a stub ignores its arguments, which the x86-64 calling
// conventions (the caller cleans up) make harmless for every GL signature.
// While armed, nothing in the process may call GL for real. One counter at a
// time; the library must outlive it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/hostkit/plugin_library.h"

namespace hostkit {

class GLCallCounter {
 public:
  GLCallCounter() = default;
  ~GLCallCounter();
  GLCallCounter(const GLCallCounter&) = delete;
  GLCallCounter& operator=(const GLCallCounter&) = delete;

  // False with error() set when the module's imports cannot be read.
  bool attach(const PluginLibrary& library);
  // Swaps the entry points for counting stubs and clears the calls. False
  // with error() set when the loader's entry points were not found (on
  // Windows: the module had loaded them before attach()).
  bool arm();
  void disarm();

  // Names of the GL functions called while armed, in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  // How many entry points the last arm() swapped.
  std::size_t swapped() const { return swapped_; }
  const std::string& error() const { return error_; }

 private:
  struct Swap {
    void** slot;
    void* original;
  };

  void* module_ = nullptr;
  std::vector<std::string> names_;  // by stub index, for the calls' names
  std::vector<Swap> swaps_;
  std::vector<std::string> calls_;
  std::size_t swapped_ = 0;
  std::string error_;

  friend void recordGLCall(std::size_t stub);
};

}  // namespace hostkit
