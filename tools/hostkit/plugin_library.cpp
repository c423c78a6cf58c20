#include "tools/hostkit/plugin_library.h"

#include <dlfcn.h>

namespace hostkit {

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const std::string& path) {
  unload();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = "cannot load plugin library " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  plugMain_ = reinterpret_cast<ffgl::PlugMainFunction>(dlsym(handle_, "plugMain"));
  setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFunction>(dlsym(handle_, "SetLogCallback"));
  if (!plugMain_) {
    error_ = path + " is not an FFGL plugin: it exports no plugMain";
    unload();
    return false;
  }
  return true;
}

void PluginLibrary::unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  plugMain_ = nullptr;
  setLogCallback_ = nullptr;
}

ffgl::Mixed PluginLibrary::call(std::uint32_t code, ffgl::Mixed argument, ffgl::InstanceId instance) const {
  return plugMain_ ? plugMain_(code, argument, instance) : ffgl::kFail;
}

}  // namespace hostkit
