#include "tools/hostkit/gl_call_counter.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "tools/hostkit/gl_call_counter_image.h"

namespace hostkit {

void recordGLCall(std::size_t stub);

namespace {

// More than every GL version and extension GLEW knows has entry points.
constexpr std::size_t kStubs = 4096;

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

constexpr std::array<Stub, kStubs> kCountingStubs = makeStubs(std::make_index_sequence<kStubs>());

}  // namespace

void recordGLCall(std::size_t stub) {
  if (armedCounter) armedCounter->calls_.push_back(armedCounter->names_[stub]);
}

GLCallCounter::~GLCallCounter() {
  disarm();
  if (module_) module_image::stopWatchingLoader(module_);
}

bool GLCallCounter::attach(const PluginLibrary& library) {
  if (module_) module_image::stopWatchingLoader(module_);
  module_ = library.nativeHandle();
  if (!module_) {
    error_ = "the plugin library is not loaded";
    return false;
  }
  return module_image::watchLoader(module_, error_);
}

bool GLCallCounter::arm() {
  disarm();
  calls_.clear();
  names_.clear();
  swapped_ = 0;
  std::vector<module_image::EntryPoint> found;
  if (!module_ || !module_image::findEntryPoints(module_, found, error_)) return false;
  std::unordered_map<std::string, std::size_t> stubOf;
  for (const module_image::EntryPoint& entry : found) {
    const auto [named, added] = stubOf.emplace(entry.name, names_.size());
    if (added) names_.push_back(entry.name);
    if (named->second >= kStubs) {
      error_ = "the module reaches more GL entry points than there are counting stubs";
      disarm();
      return false;
    }
    swaps_.push_back({entry.slot, *entry.slot});
    module_image::writeSlot(entry.slot, reinterpret_cast<void*>(kCountingStubs[named->second]));
  }
  swapped_ = swaps_.size();
  armedCounter = this;
  return true;
}

void GLCallCounter::disarm() {
  // Backwards, so that a slot listed twice ends with its first original.
  for (auto swap = swaps_.rbegin(); swap != swaps_.rend(); ++swap) module_image::writeSlot(swap->slot, swap->original);
  swaps_.clear();
  if (armedCounter == this) armedCounter = nullptr;
}

}  // namespace hostkit
