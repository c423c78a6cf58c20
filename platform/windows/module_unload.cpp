// What the plugin DLL gives back when a host unloads it with FreeLibrary.
//
// The C++ runtime is linked into the DLL, so each load has a runtime of its
// own. libstdc++ reserves an emergency pool for exceptions thrown when the
// heap is exhausted (about 73 KiB from the C runtime's heap, which
// outlives the DLL) as the DLL loads, and never frees it: a host that loads
// and unloads the plugin again and again, as some do when they rescan their
// plugin folders, would grow by the pool each time. __gnu_cxx::__freeres is
// libstdc++'s own call for giving back what it keeps for the process.
//
// Only on FreeLibrary (reserved is null): at process exit the memory goes
// anyway, and other threads may be stopped anywhere. Nothing is thrown after
// this point: the host has closed every instance before unloading.
#include <windows.h>

#include "platform/process.h"

namespace __gnu_cxx {
void __freeres() noexcept;
}

// At process exit (reserved is not null) the module is told before its
// static destructors run: they must then leave Winsock alone, which may have
// detached already.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) platform::markProcessEnding();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
  return TRUE;
}
