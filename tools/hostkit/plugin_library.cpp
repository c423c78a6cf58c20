#include "tools/hostkit/plugin_library.h"

#include <dlfcn.h>

namespace hostkit {

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const std::string& path) {
  unload();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    std::string why = reason ? reason : "unknown error";
    // dlerror() starts with the path, which the message already names.
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    error_ = "cannot load plugin library " + path + ": " + why;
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
