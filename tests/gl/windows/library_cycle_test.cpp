// The plugin DLL loaded and unloaded again and again, as a host that
// rescans its plugin folders does. The DLL carries its own C++ runtime, whose
// allocations come from the C runtime's heap (msvcrt.dll's, shared with this
// program and outliving the DLL): what a load takes there must come back at
// the unload. libstdc++ reserves about 73 KiB for exceptions at every load,
// given back by the DLL's unload hook (platform/windows/module_unload.cpp).
//
// What stays is printed for the record: winpthread, also linked in, never
// frees the thread-local storage slot it takes at each load, nor its record
// of the loading thread (see docs/windows.md).
#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <cstdio>

#include "host/ffgl_records.h"
#include "tools/hostkit/plugin_library.h"

namespace {

// Bytes in use in the C runtime's heap.
double heapInUseKiB() {
  _HEAPINFO entry{};
  double used = 0;
  while (_heapwalk(&entry) == _HEAPOK)
    if (entry._useflag == _USEDENTRY) used += static_cast<double>(entry._size);
  return used / 1024.0;
}

// The lowest free thread-local storage slot: it moves up by one for every
// slot a cycle keeps.
DWORD lowestFreeTlsSlot() {
  const DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

void loadReadAndUnload() {
  hostkit::PluginLibrary library;
  ASSERT_TRUE(library.load(VYX_PLUGIN_PATH)) << library.error();
  EXPECT_NE(library.call(ffgl::kGetInfo), ffgl::kFail);
  EXPECT_EQ(library.call(ffgl::kInitialise), ffgl::kSuccess);
  EXPECT_EQ(library.call(ffgl::kDeinitialise), ffgl::kSuccess);
  library.unload();
  EXPECT_EQ(GetModuleHandleW(L"VyxPlinset.dll"), nullptr) << "the plugin stayed loaded";
}

TEST(LibraryCycles, UnloadGivesBackTheRuntimesHeap) {
  constexpr int kWarmUp = 3;
  constexpr int kCycles = 20;
  for (int i = 0; i < kWarmUp && !HasFailure(); ++i) loadReadAndUnload();
  const double heapBefore = heapInUseKiB();
  const DWORD slotBefore = lowestFreeTlsSlot();
  for (int i = 0; i < kCycles && !HasFailure(); ++i) loadReadAndUnload();
  const double heapPerCycle = (heapInUseKiB() - heapBefore) / kCycles;
  const double slotsPerCycle = static_cast<double>(lowestFreeTlsSlot() - slotBefore) / kCycles;
  std::printf("library cycles: %+.2f KiB of the C runtime's heap and %.2f thread-local storage slots kept per cycle\n",
              heapPerCycle, slotsPerCycle);
  // Without the unload hook: about +74 KiB per cycle.
  EXPECT_LT(heapPerCycle, 8.0);
}

}  // namespace
