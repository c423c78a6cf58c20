// What a frame asks of the driver: the GL calls the plugin module makes in
// a steady frame of the built-in scene, counted by passing each call through
// a counting stub. A driver with a worker thread answers a state query only
// after the worker has caught up, and a host with many layers pays each
// layer's calls: a frame asks nothing it knows already (no query after the
// host's state is backed up, no uniform-location look-up) and sets no state
// to the value it has. Nor does the frame that switches a part on build
// that part's programs.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "golden_frames/scene_input.h"
#include "support/gl_fixture.h"
#include "tools/hostkit/gl_call_counter.h"

namespace {

constexpr std::uint32_t kW = 320;
constexpr std::uint32_t kH = 180;
// From the second frame on, the warm-up builds one program a frame that a
// part switched on later would need (the stabiliser's, the main pass's
// specialised one, debris's shared four and its drawing for each of the ten
// materials); by this frame it has built them all.
constexpr int kWarmUpFrames = 24;
constexpr int kCountedFrames = 12;

using Parameters = std::vector<std::pair<std::string, float>>;

struct BudgetCase {
  const char* name;
  Parameters parameters;
  double calls;         // at most, per frame
  double stateQueries;  // at most, per frame
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

// Of the queries, the guard's backup takes 29, the input's check 3 and the
// host's vertex array 1; each texture unit a call binds adds one (its
// sampler) and the blob read-back 6 (the host's pack buffer and values).
// Debris binds eight units.
const BudgetCase kCases[] = {
    {"Defaults", {}, 250, 45},
    {"ScopePerson", {{"Scope", 1.0f}}, 250, 45},
    {"Studio3D", {{"Scope", 1.0f}, {"Studio_3D", 1.0f}}, 250, 45},
    {"Debris", {{"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}}, 250, 48},
};

// An instance at kW x kH with `parameters` set, and the counter attached to
// its module.
void startCounted(testgl::PluginHost& host, const Parameters& parameters, hostkit::GLCallCounter& counter) {
  ASSERT_TRUE(host.instantiate(kW, kH));
  for (const auto& [name, value] : parameters) host.setParameter(name, value);
  ASSERT_TRUE(counter.attach(host.library())) << counter.error();
}

class GLCallBudget : public testgl::GLTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(GLCallBudget, SteadyFrameStaysWithinItsCalls) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  hostkit::GLCallCounter counter;
  ASSERT_NO_FATAL_FAILURE(startCounted(host, GetParam().parameters, counter));

  const vyxrender::BuiltinScene scene(kW, kH);
  std::vector<std::pair<std::string, std::uint64_t>> before;
  hostkit::GLCallTally total;
  std::map<std::string, std::uint64_t> byName;
  host.beforeFrameCall = [&] { before = counter.passedThrough(); };
  for (int frame = 1; frame <= kWarmUpFrames + kCountedFrames; ++frame) {
    const bool counted = frame > kWarmUpFrames;
    host.afterFrameCall = [&, counted] {
      if (!counted) return;
      const hostkit::GLCallTally tally = hostkit::GLCallTally::between(before, counter.passedThrough());
      total.calls += tally.calls;
      total.stateQueries += tally.stateQueries;
      total.locationLookups += tally.locationLookups;
      for (const auto& [name, count] : tally.byName) byName[name] += count;
    };
    if (frame == kWarmUpFrames + 1) {
      ASSERT_TRUE(counter.armPassThrough()) << counter.error();
    }
    host.setTime(goldentest::frameSeconds(frame));
    ASSERT_EQ(host.renderFrame(goldentest::sceneFrame(scene, frame)), ffgl::kSuccess) << "frame " << frame;
  }
  counter.disarm();

  const double calls = static_cast<double>(total.calls) / kCountedFrames;
  const double queries = static_cast<double>(total.stateQueries) / kCountedFrames;
  std::ostringstream made;
  for (const auto& [name, count] : byName)
    made << " " << name << " " << static_cast<double>(count) / kCountedFrames << "\n";
  RecordProperty("calls_per_frame", std::to_string(calls));
  RecordProperty("state_queries_per_frame", std::to_string(queries));
  EXPECT_LE(calls, GetParam().calls) << "per frame:\n" << made.str();
  EXPECT_LE(queries, GetParam().stateQueries) << "per frame:\n" << made.str();
  EXPECT_EQ(total.locationLookups, 0u) << "per frame:\n" << made.str();
  std::cout << GetParam().name << ": " << calls << " GL calls, " << queries << " state queries per frame\n";
}

INSTANTIATE_TEST_SUITE_P(Settings, GLCallBudget, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

// A part switched on in a running instance: the setting before, and the
// parameter that switches it.
struct SwitchCase {
  const char* name;
  Parameters before;
  std::string parameter;
  float value;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

const SwitchCase kSwitches[] = {
    {"Debris", {{"Material", 2.0f}, {"Debris", 0.0f}}, "Debris", 1.0f},
    {"MaterialWithDebrisOn", {{"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}}, "Material", 3.0f},
    {"ScopePerson", {}, "Scope", 1.0f},
    {"Studio3D", {}, "Studio_3D", 1.0f},
};

std::uint64_t programsLinked(const hostkit::GLCallTally& tally) {
  std::uint64_t linked = 0;
  for (const auto& [name, count] : tally.byName)
    if (name == "glLinkProgram") linked += count;
  return linked;
}

class FeatureSwitchBuilds : public testgl::GLTest, public ::testing::WithParamInterface<SwitchCase> {};

// Programs a part needs are built over the frames after the first, at most
// one a frame, so that the frame that switches the part on builds none and
// no frame pays for several.
TEST_P(FeatureSwitchBuilds, NoProgramInTheSwitchFrameAndAtMostOneInAnyLaterFrame) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  hostkit::GLCallCounter counter;
  ASSERT_NO_FATAL_FAILURE(startCounted(host, GetParam().before, counter));
  ASSERT_TRUE(counter.armPassThrough()) << counter.error();

  const vyxrender::BuiltinScene scene(kW, kH);
  std::vector<std::pair<std::string, std::uint64_t>> before;
  std::uint64_t linked = 0;
  host.beforeFrameCall = [&] { before = counter.passedThrough(); };
  host.afterFrameCall = [&] { linked = programsLinked(hostkit::GLCallTally::between(before, counter.passedThrough())); };
  const int switchFrame = kWarmUpFrames + 1;
  for (int frame = 1; frame <= switchFrame + 2; ++frame) {
    if (frame == switchFrame) host.setParameter(GetParam().parameter, GetParam().value);
    host.setTime(goldentest::frameSeconds(frame));
    ASSERT_EQ(host.renderFrame(goldentest::sceneFrame(scene, frame)), ffgl::kSuccess) << "frame " << frame;
    if (frame >= switchFrame) {
      EXPECT_EQ(linked, 0u) << "frame " << frame << ", " << frame - switchFrame << " after the switch";
    } else if (frame > 1) {
      EXPECT_LE(linked, 1u) << "frame " << frame;
    }
  }
  counter.disarm();
}

INSTANTIATE_TEST_SUITE_P(Switches, FeatureSwitchBuilds, ::testing::ValuesIn(kSwitches),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

}  // namespace
