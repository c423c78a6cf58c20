/*
 * Counts a plugin module's GL calls by overwriting each slot where it keeps a GL entry point with
 * a stub. In recording mode stub i is a compiled function that appends names_[i] to the armed
 * counter's calls_ and answers 0. In pass-through mode stub i is a 16-byte assembly stub that
 * increments a global count and jumps to the saved GL function. swapSlots() gives each distinct
 * name one stub index and keeps every slot's original for disarm(). armedCounter and the
 * pass-through arrays are process-wide, so one counter may be armed at a time; GLCallTally
 * subtracts two passedThrough() readings.
 */
#include "tools/hostkit/gl_call_counter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "tools/hostkit/gl_call_counter_image.h"

namespace hostkit {

// Declared ahead so that countingStub can call it; as a friend it reads the counter's private
// names_ and calls_.
void recordGLCall(std::size_t stub);

namespace {

// More than every GL version and extension GLEW knows has entry points.
constexpr std::size_t kStubs = 4096;

// The counter whose calls_ the recording stubs append to; null while nothing is armed or while
// armed to pass through.
GLCallCounter* armedCounter = nullptr;

// One stub per GL function name: the index tells which one was called.
template <std::size_t I>
std::uintptr_t countingStub() {
  recordGLCall(I);
  return 0;
}

using Stub = std::uintptr_t (*)();

template <std::size_t... I>
constexpr std::array<Stub, sizeof...(I)> makeStubs(std::index_sequence<I...>) {
  return {&countingStub<I>...};
}

// Built at compile time: kCountingStubs[i] is countingStub<i>, so the index recovers the called
// name.
constexpr std::array<Stub, kStubs> kCountingStubs = makeStubs(std::make_index_sequence<kStubs>());

}  // namespace

// Pass-through stubs, 16 bytes apart: stub i adds one to its count and jumps
// to its GL function through its slot, touching no argument register (the
// increment changes only the flags), so any GL signature passes unchanged.
#if defined(__x86_64__)
#if defined(_WIN32)
#define HOSTKIT_HIDDEN
#else
#define HOSTKIT_HIDDEN __attribute__((visibility("hidden")))
#endif
extern "C" {
// Hidden so that the assembly's RIP-relative references reach these arrays directly.
HOSTKIT_HIDDEN std::uint64_t hostkitPassThroughCounts[kStubs];
HOSTKIT_HIDDEN void* hostkitPassThroughTargets[kStubs];
HOSTKIT_HIDDEN extern const char hostkitPassThroughStubs[];
}
// The repeat count must equal kStubs; .balign 16 places stub i at hostkitPassThroughStubs + 16 *
// i, and the locked increment keeps counts from several threads.
asm(R"(
  .text
  .globl hostkitPassThroughStubs
  .balign 16
hostkitPassThroughStubs:
  .set hostkitStubIndex, 0
  .rept 4096
  lock incq hostkitPassThroughCounts+8*hostkitStubIndex(%rip)
  jmp *hostkitPassThroughTargets+8*hostkitStubIndex(%rip)
  .balign 16
  .set hostkitStubIndex, hostkitStubIndex+1
  .endr
)");
constexpr bool kPassThroughStubs = true;
#else
std::uint64_t hostkitPassThroughCounts[kStubs];
void* hostkitPassThroughTargets[kStubs];
const char* const hostkitPassThroughStubs = nullptr;
constexpr bool kPassThroughStubs = false;
#endif

void recordGLCall(std::size_t stub) {
  if (armedCounter) armedCounter->calls_.push_back(armedCounter->names_[stub]);
}

// Restores every swapped slot before ending the loader watch.
GLCallCounter::~GLCallCounter() {
  disarm();
  if (module_) module_image::stopWatchingLoader(module_);
}

// Ends any earlier watch first, so attaching again leaves no stale interception behind.
bool GLCallCounter::attach(const PluginLibrary& library) {
  if (module_) module_image::stopWatchingLoader(module_);
  module_ = library.nativeHandle();
  if (!module_) {
    error_ = "the plugin library is not loaded";
    return false;
  }
  return module_image::watchLoader(module_, error_);
}

bool GLCallCounter::arm() { return swapSlots(false); }

bool GLCallCounter::armPassThrough() {
  if (!kPassThroughStubs) {
    error_ = "passing calls through is written for x86-64 only";
    return false;
  }
  return swapSlots(true);
}

bool GLCallCounter::swapSlots(bool passThrough) {
  // Restores any earlier swap first, so the originals recorded below are GL functions rather than
  // stubs.
  disarm();
  calls_.clear();
  names_.clear();
  swapped_ = 0;
  std::vector<module_image::EntryPoint> found;
  if (!module_ || !module_image::findEntryPoints(module_, found, error_)) return false;
  std::unordered_map<std::string, std::size_t> stubOf;
  for (const module_image::EntryPoint& entry : found) {
    // A repeated name reuses its stub: entries glClear, glViewport, glClear get stubs 0, 1, 0 and
    // names_ becomes glClear, glViewport.
    const auto [named, added] = stubOf.emplace(entry.name, names_.size());
    if (added) names_.push_back(entry.name);
    const std::size_t stub = named->second;
    // Slots already swapped are restored before failing.
    if (stub >= kStubs) {
      error_ = "the module reaches more GL entry points than there are counting stubs";
      disarm();
      return false;
    }
    void* replacement = reinterpret_cast<void*>(kCountingStubs[stub]);
    if (passThrough) {
      // A slot that leads nowhere (an entry point the loader did not find)
      // is left alone: the module never calls it.
      if (!entry.function) continue;
      // Only a name's first slot resets its count and sets its target; later slots of that name
      // share both.
      if (added) {
        hostkitPassThroughCounts[stub] = 0;
        hostkitPassThroughTargets[stub] = entry.function;
      }
      replacement = const_cast<char*>(hostkitPassThroughStubs) + 16 * stub;
    }
    // The original is saved before the write so that disarm() can put it back.
    swaps_.push_back({entry.slot, *entry.slot});
    module_image::writeSlot(entry.slot, replacement);
  }
  swapped_ = swaps_.size();
  // Pass-through stubs never call recordGLCall, so only recording mode needs armedCounter.
  armedCounter = passThrough ? nullptr : this;
  return true;
}

std::vector<std::pair<std::string, std::uint64_t>> GLCallCounter::passedThrough() const {
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  for (std::size_t stub = 0; stub < names_.size() && stub < kStubs; ++stub)
    counts.emplace_back(names_[stub], hostkitPassThroughCounts[stub]);
  return counts;
}

void GLCallCounter::disarm() {
  // Backwards, so that a slot listed twice ends with its first original.
  for (auto swap = swaps_.rbegin(); swap != swaps_.rend(); ++swap) module_image::writeSlot(swap->slot, swap->original);
  swaps_.clear();
  if (armedCounter == this) armedCounter = nullptr;
}

bool GLCallTally::isStateQuery(const std::string& name) {
  return name.rfind("glGet", 0) == 0 || name.rfind("glIs", 0) == 0 || name == "glCheckFramebufferStatus";
}

GLCallTally GLCallTally::between(const std::vector<std::pair<std::string, std::uint64_t>>& before,
                                 const std::vector<std::pair<std::string, std::uint64_t>>& after) {
  std::unordered_map<std::string, std::uint64_t> earlier(before.begin(), before.end());
  GLCallTally tally;
  for (const auto& [name, count] : after) {
    // A name missing from before reads as 0 through operator[]: after glDrawArrays 13 against
    // before 10 gives 3.
    const std::uint64_t made = count - earlier[name];
    if (made == 0) continue;
    tally.calls += made;
    if (isStateQuery(name)) tally.stateQueries += made;
    if (name == "glGetUniformLocation") tally.locationLookups += made;
    tally.byName.emplace_back(name, made);
  }
  // Stable, so names with equal counts keep their order in after.
  std::stable_sort(tally.byName.begin(), tally.byName.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return tally;
}

}  // namespace hostkit
