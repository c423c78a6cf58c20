// Loading an FFGL plugin library the way a host does: open it privately
// (tools/hostkit/shared_library.h) and find its two exported entry points.
#pragma once

#include <string>

#include "host/ffgl_records.h"

namespace hostkit {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // False with error() set when the file cannot be loaded or is not an FFGL
  // plugin (no plugMain).
  bool load(const std::string& path);
  void unload();

  ffgl::Mixed call(std::uint32_t code, ffgl::Mixed argument = 0, ffgl::InstanceId instance = nullptr) const;
  ffgl::Mixed callWith(std::uint32_t code, const void* record, ffgl::InstanceId instance = nullptr) const {
    return call(code, ffgl::fromPointer(record), instance);
  }
  ffgl::PlugMainFunction plugMain() const { return plugMain_; }
  ffgl::SetLogCallbackFunction setLogCallback() const { return setLogCallback_; }
  const std::string& error() const { return error_; }
  // The system's handle of the loaded module (null when none is loaded).
  void* nativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  ffgl::PlugMainFunction plugMain_ = nullptr;
  ffgl::SetLogCallbackFunction setLogCallback_ = nullptr;
  std::string error_;
};

}  // namespace hostkit
