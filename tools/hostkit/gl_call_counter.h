// Counts the GL entry points a loaded plugin module calls, to show that it
// makes no GL call while no context is current (where calling one is
// undefined, and on Windows may crash the host), and to measure how much a
// frame asks of the driver.
//
// While armed, every GL function the module can reach is swapped for a stub
// that records the call and does nothing (answering 0); while armed to pass
// through, for a stub that counts the call and jumps on to the GL function
// with every register as it was, so the module works as before. The GL
// functions it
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
#include <cstdint>
#include <string>
#include <utility>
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
  // Swaps the entry points for counting stubs that pass every call on to
  // GL, and clears the counts (x86-64 only). The module's calls run as
  // before; passedThrough() tells how often each was made.
  bool armPassThrough();
  void disarm();

  // Calls per GL function name since armPassThrough(). On Linux GLEW's
  // entry points are the process's one set, so calls the host makes
  // through GLEW count too: take the difference around the module's calls.
  std::vector<std::pair<std::string, std::uint64_t>> passedThrough() const;

  // Names of the GL functions called while armed, in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  // How many entry points the last arm() swapped.
  std::size_t swapped() const { return swapped_; }
  const std::string& error() const { return error_; }

 private:
  bool swapSlots(bool passThrough);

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

// What a module asked of GL between two readings of passedThrough().
struct GLCallTally {
  std::uint64_t calls = 0;
  // glGet*, glIs* and glCheckFramebufferStatus: calls that answer from the
  // driver's state, which a driver with a worker thread answers only after
  // that thread has caught up.
  std::uint64_t stateQueries = 0;
  std::uint64_t locationLookups = 0;  // glGetUniformLocation
  std::vector<std::pair<std::string, std::uint64_t>> byName;  // most called first

  static bool isStateQuery(const std::string& name);
  static GLCallTally between(const std::vector<std::pair<std::string, std::uint64_t>>& before,
                             const std::vector<std::pair<std::string, std::uint64_t>>& after);
};

}  // namespace hostkit
