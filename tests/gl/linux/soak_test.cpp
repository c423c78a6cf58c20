// The plugin through plugMain over a long evening of a host's use: instances
// made, played with each feature and closed, two alive at once part of the
// time, and the whole library loaded and unloaded again and again. Nothing
// may pile up: no live GL name, no resident memory beyond noise; and after
// every frame the host's GL state is as it was, no GL error is left and the
// float output holds no NaN or infinity.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/gl_fxbase_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VYX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYX_SANITIZED 1
#endif
#endif

namespace {

// Wide, so that the 480-wide analysis field stays small.
constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 40;
constexpr int kFramesPerFeature = 3;

#ifdef VYX_SANITIZED
// Resident memory means nothing under the sanitizers (freed blocks wait in
// quarantine): leak detection stands in for the memory checks there, and a
// quarter of the cycles shows what it would find.
constexpr bool kMeasureMemory = false;
constexpr int kInstanceCycles = 50;
constexpr int kLibraryCycles = 15;
#else
constexpr bool kMeasureMemory = true;
constexpr int kInstanceCycles = 200;
constexpr int kLibraryCycles = 50;
#endif

struct Feature {
  const char* name;
  std::vector<std::pair<const char*, float>> settings;
};

// Each feature on its own; debris takes the material of the cycle.
std::vector<Feature> features(int cycle) {
  const float material = static_cast<float>(1 + cycle % 11);
  return {{"person mask", {{"Blob_Source", 2.0f}, {"Scope", 1.0f}}},
          {"motion", {{"Blob_Source", 0.0f}}},
          {"Studio 3D", {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
          {"debris with a material", {{"Debris", 1.0f}, {"Material", material}}},
          {"render scale 50 %", {{"Render_Scale", 3.0f}}}};
}

// A block that moves a little every frame, opaque on a transparent ground:
// a body for the person mask, motion for the motion field and the debris.
testgl::Image movingBlock(int frame) {
  const auto left = static_cast<std::uint32_t>(20 + (frame * 7) % 100);
  return testgl::makeImage(kW, kH, [&](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
    const bool inside = x >= left && x < left + 30 && y >= 10 && y < 30;
    return inside ? std::array<std::uint8_t, 4>{230, 120, 40, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
}

// One instance with its own float output; every frame is checked.
class Deck {
 public:
  Deck() { EXPECT_TRUE(host_.instantiate(kW, kH, GL_RGBA32F)); }

  testgl::PluginHost& host() { return host_; }

  void play(const Feature& feature) {
    for (const auto& [name, value] : feature.settings) host_.setParameter(name, value);
    for (int i = 0; i < kFramesPerFeature; ++i) frame();
    for (const auto& [name, value] : feature.settings) host_.setParameter(name, defaultOf(name));
  }

  // One frame: renderFrame checks the host's GL state and GL errors; here
  // the output is checked for values no picture has.
  void frame() {
    time_ += 1.0 / 60.0;
    host_.setTime(time_);
    EXPECT_EQ(host_.renderFrame(movingBlock(frames_++)), ffgl::kSuccess);
    const std::vector<float> pixels = host_.framebuffer().readFloats();
    int nonFinite = 0;
    for (float v : pixels) nonFinite += std::isfinite(v) ? 0 : 1;
    EXPECT_EQ(nonFinite, 0) << "after frame " << frames_;
  }

 private:
  float defaultOf(const char* name) const {
    return ffgl::toFloat(host_.call(ffgl::kGetParameterDefault, host_.parameterIndex(name)));
  }

  testgl::PluginHost host_{VYX_PLUGIN_PATH};
  double time_ = 0.0;
  int frames_ = 0;
};

struct MemoryUse {
  double residentKiB = 0;
  double heapKiB = 0;  // in use by malloc, the driver's allocations included
};

MemoryUse memoryUse() {
  MemoryUse use;
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  use.residentKiB = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
  const struct mallinfo2 info = mallinfo2();
  use.heapKiB = static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
  return use;
}

// Memory after every cycle past the warm-up. The software renderer's own
// use swings by megabytes from cycle to cycle (compiled shader variants,
// command buffers), so growth is the least-squares slope over all samples,
// not the difference of two of them.
class MemoryTrend {
 public:
  void sample() { samples_.push_back(memoryUse()); }

  // Prints the growth per cycle for the record and expects the slopes below
  // the limits. The heap is the sharper measure: resident memory also moves
  // with the allocator's trimming and the driver's compiled code (seen from
  // -12 to +22 KiB per cycle over runs of the same 200 cycles).
  void expectFlat(const char* what, double heapLimitKiB, double residentLimitKiB) const {
    const double resident = slope(&MemoryUse::residentKiB);
    const double heap = slope(&MemoryUse::heapKiB);
    std::printf(
        "%s: %zu cycles measured, resident %.0f -> %.0f KiB (%+.2f KiB per cycle), heap %.0f -> %.0f KiB "
        "(%+.2f KiB per cycle)\n",
        what, samples_.size(), samples_.front().residentKiB, samples_.back().residentKiB, resident,
        samples_.front().heapKiB, samples_.back().heapKiB, heap);
    EXPECT_LT(heap, heapLimitKiB) << what << ": heap grows";
    EXPECT_LT(resident, residentLimitKiB) << what << ": resident memory grows";
  }

 private:
  double slope(double MemoryUse::*value) const {
    const double n = static_cast<double>(samples_.size());
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      const double x = static_cast<double>(i);
      const double y = samples_[i].*value;
      sumX += x;
      sumY += y;
      sumXY += x * y;
      sumXX += x * x;
    }
    return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
  }

  std::vector<MemoryUse> samples_;
};

bool rendererIs(const char* name) {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && std::string(renderer).rfind(name, 0) == 0;
}

// Every host call of a cycle done and the driver idle, as after a host's
// presented frame: a software renderer frees deleted objects only then.
void settle() { glFinish(); }

class Soak : public testgl::GLTest {};

// Instances made, played and closed 200 times, each cycle with the next
// feature on. A companion instance renders beside them for eight cycles in
// ten; made and closed while a cycle's own instance lives, it makes programs
// and shared targets sometimes shared and sometimes made anew.
TEST_F(Soak, InstanceCyclesLeaveNoGLNamesAndNoMemory) {
  // The library stays loaded between the cycles, as in a host's session.
  hostkit::PluginLibrary session;
  ASSERT_TRUE(session.load(VYX_PLUGIN_PATH)) << session.error();
  const hostkit::LiveGLObjects baseline = hostkit::countLiveGLObjects();
  constexpr int kWarmUp = 20;
  MemoryTrend memory;
  std::unique_ptr<Deck> companion;
  for (int cycle = 0; cycle < kInstanceCycles && !HasFailure(); ++cycle) {
    const std::vector<Feature> all = features(cycle);
    const Feature& feature = all[static_cast<std::size_t>(cycle) % all.size()];
    SCOPED_TRACE(feature.name);
    {
      Deck deck;
      if (cycle % 10 == 1) companion = std::make_unique<Deck>();
      deck.play(feature);
      if (companion) companion->frame();
      if (cycle % 10 == 9) companion.reset();
    }
    settle();
    if (!companion) {
      EXPECT_EQ(hostkit::countLiveGLObjects(), baseline) << "after cycle " << cycle;
    }
    if (cycle >= kWarmUp) memory.sample();
  }
  companion.reset();
  EXPECT_EQ(hostkit::countLiveGLObjects(), baseline);
  // Measured on llvmpipe, whose own use stays flat. zink keeps growing by
  // itself over the same cycles (+2.6 MB of heap per cycle over 180 cycles,
  // with the same plugin code flat on llvmpipe), which would hide the
  // plugin's; the plugin allocates the same on every driver.
  if (kMeasureMemory && rendererIs("llvmpipe")) memory.expectFlat("instance cycles", 8.0, 64.0);
}

// The whole library loaded, used and unloaded 50 times; every other time the
// host says goodbye with code 2, the other times it just unloads.
TEST_F(Soak, LibraryLoadUnloadCyclesLeaveNoGLNamesAndNoMemory) {
  const hostkit::LiveGLObjects baseline = hostkit::countLiveGLObjects();
  constexpr int kWarmUp = 10;
  MemoryTrend memory;
  for (int cycle = 0; cycle < kLibraryCycles && !HasFailure(); ++cycle) {
    {
      Deck deck;
      deck.play(features(cycle)[static_cast<std::size_t>(cycle) % 5]);
      deck.host().deinstantiate();
      if (cycle % 2) {
        EXPECT_EQ(deck.host().call(ffgl::kDeinitialise), ffgl::kSuccess);
      }
    }
    settle();
    // Really unloaded: otherwise these cycles would prove nothing.
    void* stillThere = dlopen(VYX_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(stillThere, nullptr) << "the plugin stayed loaded after cycle " << cycle;
    if (stillThere) dlclose(stillThere);
    EXPECT_EQ(hostkit::countLiveGLObjects(), baseline) << "after cycle " << cycle;
    if (cycle >= kWarmUp) memory.sample();
  }
  // Each load compiles every program again, and llvmpipe keeps part of the
  // machine code and its allocator's pages around (seen from +30 to +180 KiB
  // of resident memory and from -9 to +70 KiB of heap per cycle, the higher
  // ones with other tests running beside): the limits sit above that swing.
  // A leak of the plugin's own per load is far larger (the prototype alone
  // was 66 KiB), and the test below measures the plugin's heap exactly.
  if (kMeasureMemory) memory.expectFlat("library cycles", 256.0, 512.0);
}

// Without GL work the heap is exact: a library loaded, asked for its
// parameters (which makes the prototype) and unloaded gives back all it took,
// whether the host says goodbye with code 2 or not. (An unload without it
// kept the prototype: 66 KiB a time.)
TEST_F(Soak, UnloadingTheLibraryGivesBackItsMemoryWithOrWithoutCode2) {
  if (!kMeasureMemory) GTEST_SKIP() << "leak detection covers this under the sanitizers";
  for (const bool goodbye : {true, false}) {
    SCOPED_TRACE(goodbye ? "with code 2" : "without code 2");
    const auto cycle = [goodbye] {
      hostkit::PluginLibrary library;
      ASSERT_TRUE(library.load(VYX_PLUGIN_PATH)) << library.error();
      EXPECT_GT(library.call(ffgl::kGetNumParameters), 0u);
      if (goodbye) {
        EXPECT_EQ(library.call(ffgl::kDeinitialise), ffgl::kSuccess);
      }
    };
    for (int i = 0; i < 3; ++i) cycle();  // the loader's own first-use allocations
    const double before = memoryUse().heapKiB;
    for (int i = 0; i < 20; ++i) cycle();
    EXPECT_LT(memoryUse().heapKiB - before, 4.0) << "KiB kept by 20 loads";
  }
}

}  // namespace
