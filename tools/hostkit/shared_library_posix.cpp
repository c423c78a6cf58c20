#include "tools/hostkit/shared_library.h"

#include <dlfcn.h>

namespace hostkit::shared_library {

void* open(const std::string& path, std::string& why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    why = reason ? reason : "unknown error";
    // dlerror() starts with the path, which the caller's message already names.
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
  }
  return library;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace hostkit::shared_library
