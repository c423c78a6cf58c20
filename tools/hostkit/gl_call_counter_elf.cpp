// The GL call counter's Linux half: the module's relocations name every GL
// function it imports (global offset table slots) and every GLEW pointer
// variable it reads (GLEW is a shared library here, so those variables are
// the process's one set).
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/hostkit/gl_call_counter_image.h"

namespace hostkit::module_image {

namespace {

struct DynamicTables {
  const ElfW(Sym) * symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela) * relocations[2] = {};  // DT_RELA and DT_JMPREL
  std::size_t bytes[2] = {};
};

// The dynamic linker has turned the table addresses into run-time ones on
// most systems; on others they are still offsets from the load address.
template <typename T>
const T* tableAt(const link_map& map, ElfW(Addr) value) {
  return reinterpret_cast<const T*>(value < map.l_addr ? map.l_addr + value : value);
}

DynamicTables readDynamic(const link_map& map) {
  DynamicTables tables;
  for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
    const ElfW(Addr) value = entry->d_un.d_ptr;
    switch (entry->d_tag) {
      case DT_SYMTAB:
        tables.symbols = tableAt<ElfW(Sym)>(map, value);
        break;
      case DT_STRTAB:
        tables.names = tableAt<char>(map, value);
        break;
      case DT_RELA:
        tables.relocations[0] = tableAt<ElfW(Rela)>(map, value);
        break;
      case DT_RELASZ:
        tables.bytes[0] = entry->d_un.d_val;
        break;
      case DT_JMPREL:
        tables.relocations[1] = tableAt<ElfW(Rela)>(map, value);
        break;
      case DT_PLTRELSZ:
        tables.bytes[1] = entry->d_un.d_val;
        break;
      default:
        break;
    }
  }
  return tables;
}

// GL functions, not the window-system ones (glX) nor GLEW's own.
bool isGLFunction(std::string_view name) {
  return name.substr(0, 2) == "gl" && name.substr(0, 3) != "glX" && name.substr(0, 4) != "glew";
}

constexpr std::string_view kGlewPointerPrefix = "__glew";

// Whether the mapping holding `address` is writable, from the process's map.
bool isWritable(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, permissions) == 3 &&
        start <= address && address < end)
      return permissions[1] == 'w';
  }
  return false;
}

}  // namespace

bool watchLoader(void*, std::string&) { return true; }
void stopWatchingLoader(void*) {}

bool findEntryPoints(void* module, std::vector<EntryPoint>& found, std::string& why) {
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    why = "cannot read the module's link map";
    return false;
  }
  const DynamicTables tables = readDynamic(*map);
  if (!tables.symbols || !tables.names) {
    why = "the module has no dynamic symbol table";
    return false;
  }
  bool loaderPointers = false;
  for (int table = 0; table < 2; ++table) {
    const std::size_t count = tables.bytes[table] / sizeof(ElfW(Rela));
    for (std::size_t i = 0; tables.relocations[table] && i < count; ++i) {
      const ElfW(Rela)& relocation = tables.relocations[table][i];
      const auto type = ELF64_R_TYPE(relocation.r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
      const std::string_view name(tables.names + tables.symbols[ELF64_R_SYM(relocation.r_info)].st_name);
      auto** slot = reinterpret_cast<void**>(map->l_addr + relocation.r_offset);
      if (name.substr(0, kGlewPointerPrefix.size()) == kGlewPointerPrefix) {
        // The slot holds the variable's address; the variable, the entry point.
        auto** variable = static_cast<void**>(*slot);
        found.push_back({variable, "gl" + std::string(name.substr(kGlewPointerPrefix.size())), *variable});
        loaderPointers = true;
      } else if (isGLFunction(name)) {
        // With lazy binding the slot may still lead to the resolver, which
        // would write over a swapped slot: ask the linker for the function.
        const std::string function(name);
        found.push_back({slot, function, dlsym(module, function.c_str())});
      }
    }
  }
  if (!loaderPointers) why = "the module imports none of GLEW's entry points";
  return loaderPointers;
}

void writeSlot(void** slot, void* value) {
  // Slots of the global offset table are read-only once relocated (RELRO).
  const auto address = reinterpret_cast<std::uintptr_t>(slot);
  const bool readOnly = !isWritable(address);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* start = reinterpret_cast<void*>(address & ~(page - 1));
  if (readOnly) mprotect(start, page, PROT_READ | PROT_WRITE);
  *slot = value;
  if (readOnly) mprotect(start, page, PROT_READ);
}

}  // namespace hostkit::module_image
