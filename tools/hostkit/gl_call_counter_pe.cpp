// The GL call counter's Windows half: the module's import address table
// holds every GL function it imports from opengl32.dll, and its import of
// wglGetProcAddress is how the GLEW linked into it fetches every other entry
// point. That import is intercepted while the counter watches, so that the
// fetched pointers are known by name and can be found in the module's
// writable data, where GLEW keeps them.
#include <windows.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "tools/hostkit/gl_call_counter_image.h"

namespace hostkit::module_image {

namespace {

using GetProcAddressFunction = PROC(WINAPI*)(LPCSTR);

GetProcAddressFunction realGetProcAddress = nullptr;
void** watchedImport = nullptr;

// Every GL entry point the module's loader was handed, by address.
std::unordered_map<void*, std::string>& fetched() {
  static std::unordered_map<void*, std::string> entryPoints;
  return entryPoints;
}

bool isGLFunction(std::string_view name) { return name.substr(0, 2) == "gl"; }

PROC WINAPI recordingGetProcAddress(LPCSTR name) {
  const PROC entry = realGetProcAddress(name);
  if (entry && name && isGLFunction(name)) fetched().emplace(reinterpret_cast<void*>(entry), name);
  return entry;
}

std::uint8_t* imageBase(void* module) { return static_cast<std::uint8_t*>(module); }

const IMAGE_NT_HEADERS* ntHeaders(void* module) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(imageBase(module));
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(imageBase(module) + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// Calls visit(name, slot) for every function the module imports by name
// from opengl32.dll; false when the module has no import table.
template <typename Visit>
bool forEachOpenGLImport(void* module, Visit visit) {
  const IMAGE_NT_HEADERS* nt = ntHeaders(module);
  if (!nt) return false;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  std::uint8_t* base = imageBase(module);
  for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       library->Name != 0; ++library) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "opengl32.dll") != 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      visit(std::string_view(reinterpret_cast<const char*>(byName->Name)),
            reinterpret_cast<void**>(&slots->u1.Function));
    }
  }
  return true;
}

}  // namespace

bool watchLoader(void* module, std::string& why) {
  forEachOpenGLImport(module, [](std::string_view name, void** slot) {
    if (name == "wglGetProcAddress") watchedImport = slot;
  });
  if (!watchedImport) {
    why = "the module does not import wglGetProcAddress";
    return false;
  }
  realGetProcAddress = reinterpret_cast<GetProcAddressFunction>(*watchedImport);
  writeSlot(watchedImport, reinterpret_cast<void*>(&recordingGetProcAddress));
  return true;
}

void stopWatchingLoader(void*) {
  if (watchedImport) writeSlot(watchedImport, reinterpret_cast<void*>(realGetProcAddress));
  watchedImport = nullptr;
  fetched().clear();
}

bool findEntryPoints(void* module, std::vector<EntryPoint>& found, std::string& why) {
  if (!forEachOpenGLImport(module, [&found](std::string_view name, void** slot) {
        if (isGLFunction(name)) found.push_back({slot, std::string(name), *slot});
      })) {
    why = "the module has no import table";
    return false;
  }
  const IMAGE_NT_HEADERS* nt = ntHeaders(module);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  bool loaderPointers = false;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (!(section->Characteristics & IMAGE_SCN_MEM_WRITE)) continue;
    auto** first = reinterpret_cast<void**>(imageBase(module) + section->VirtualAddress);
    for (DWORD k = 0; k < section->Misc.VirtualSize / sizeof(void*); ++k) {
      const auto name = fetched().find(first[k]);
      if (name == fetched().end()) continue;
      found.push_back({first + k, name->second, first[k]});
      loaderPointers = true;
    }
  }
  if (!loaderPointers) why = "none of the entry points the module's loader fetched was found (attach before code 18)";
  return loaderPointers;
}

void writeSlot(void** slot, void* value) {
  DWORD previous = 0;
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &previous);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), previous, &previous);
}

}  // namespace hostkit::module_image
