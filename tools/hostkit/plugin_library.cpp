/*
 * Owns one opened plugin module and its plugMain and SetLogCallback entry points. load() first
 * unloads any earlier module and keeps the new one only if it exports plugMain; SetLogCallback may
 * be absent. call() answers kFail while nothing is loaded.
 */
#include "tools/hostkit/plugin_library.h"

#include "tools/hostkit/shared_library.h"

namespace hostkit {

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const std::string& path) {
  unload();
  std::string why;
  handle_ = shared_library::open(path, why);
  if (!handle_) {
    error_ = "cannot load plugin library " + path + ": " + why;
    return false;
  }
  plugMain_ = reinterpret_cast<ffgl::PlugMainFunction>(shared_library::symbol(handle_, "plugMain"));
  setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFunction>(shared_library::symbol(handle_, "SetLogCallback"));
  if (!plugMain_) {
    error_ = path + " is not an FFGL plugin: it exports no plugMain";
    unload();
    return false;
  }
  return true;
}

void PluginLibrary::unload() {
  if (handle_) shared_library::close(handle_);
  handle_ = nullptr;
  plugMain_ = nullptr;
  setLogCallback_ = nullptr;
}

ffgl::Mixed PluginLibrary::call(std::uint32_t code, ffgl::Mixed argument, ffgl::InstanceId instance) const {
  return plugMain_ ? plugMain_(code, argument, instance) : ffgl::kFail;
}

}  // namespace hostkit
