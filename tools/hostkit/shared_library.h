// Opening a shared library privately and finding its symbols, as a host
// loads plugins: dlopen (RTLD_LOCAL) on Linux, LoadLibraryW on Windows.
#pragma once

#include <string>

namespace hostkit::shared_library {

// The library handle, or null with `why` set to the system's reason.
void* open(const std::string& path, std::string& why);
// Null when the library has no such symbol.
void* symbol(void* library, const char* name);
void close(void* library);

}  // namespace hostkit::shared_library
