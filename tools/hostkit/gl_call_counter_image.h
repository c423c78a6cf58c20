// The system-specific half of the GL call counter: reading a loaded module's
// image (ELF on Linux, PE on Windows) for the places it keeps GL entry
// points, and writing into them.
#pragma once

#include <string>
#include <vector>

namespace hostkit::module_image {

// Where the module keeps one entry point, and the GL function's name.
struct EntryPoint {
  void** slot;
  std::string name;
  void* function;  // the GL function the slot leads to
};

// Starts watching what the module's loader fetches (Windows; nothing to do
// on Linux). False with `why` set when the module cannot be read.
bool watchLoader(void* module, std::string& why);
void stopWatchingLoader(void* module);

// Every place the module keeps a GL entry point it may call: its imported
// GL functions and the loader's pointers. False with `why` set when the
// loader's pointers are not found.
bool findEntryPoints(void* module, std::vector<EntryPoint>& found, std::string& why);

// Writes a pointer into a slot that may lie on a read-only page, leaving the
// page's protection as it was.
void writeSlot(void** slot, void* value);

}  // namespace hostkit::module_image
