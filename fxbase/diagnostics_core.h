// The part of the frame diagnostics that needs no GL: the performance log's
// switches, candidate folders, five-second windows and log line, and the pass
// timer's sums and report line. The GL queries that feed them are in
// diagnostics.h; the operating system is reached through
// platform/user_environment.h. Every reading of the clock is passed in, so
// the windows and deadlines are tested without waiting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_environment.h"

namespace fxbase {

// An instance re-reads the shared switches this often...
inline constexpr double kPerfCheckSeconds = 3.0;
// ...and the shared scan of the environment and marker files runs as often
// as every scan of switch files.
inline constexpr double kPerfScanSeconds = platform::kSwitchScanSeconds;
inline constexpr double kPerfScanHorizonSeconds = platform::kSwitchScanHorizonSeconds;
inline constexpr double kPerfWindowSeconds = 5.0;
// GPU timestamp pairs in flight; a frame finding all of them unread gets no
// GPU sample rather than waiting.
inline constexpr int kPerfQueryPairs = 4;

// The names of the stages the pass timer times, in frame order; the frame's
// stage table gives them, and so their number.
using PassStageNames = std::vector<std::string_view>;
inline constexpr int kPassReportEvery = 30;

// Performance-log state of one instance; all zero when the instance is made.
struct PerfLogState {
  bool active = false;
  std::array<bool, kPerfQueryPairs> pending{};
  int currentPair = 0;
  double nextCheck = 0.0;
  double nextLog = 0.0;
  double windowStart = 0.0;
  double frameStart = 0.0;
  double cpuSum = 0.0;  // milliseconds
  double cpuMax = 0.0;
  double gpuSum = 0.0;
  double gpuMax = 0.0;
  std::int32_t frameCount = 0;
  std::int32_t gpuCount = 0;
  std::string logFolder;  // ends in a separator, or empty (current directory)
  // The GL context whose pass-timer queries this instance holds a share of.
  const void* passTimerContext = nullptr;
};

// --- Switches ---------------------------------------------------------------

// Process-wide, shared by every instance.
struct PerfSwitches {
  bool perfOn = false;
  std::string folder;  // chosen folder, empty when none
  double nextScan = 0.0;
};
PerfSwitches& perfSwitches();

bool perfScanDue(const PerfSwitches& switches, double now);
// Reads "FX_PERF" (any value switches on) and looks for "perf_on" in each
// folder in order; the first folder holding one is chosen. Switched on by the
// variable alone, the first folder is chosen.
void scanPerfSwitches(PerfSwitches& switches, double now, const std::vector<std::string>& folders);

// --- Performance log --------------------------------------------------------

// Frame start without GL: re-reads the switches when the instance's check is
// due and starts a window on switch-on. True when this frame is measured;
// frameStart is then `now`.
bool perfSwitchCheck(PerfLogState& state, double now);
void startPerfWindow(PerfLogState& state, double now);
// One GPU sample from a pair of timestamps in nanoseconds; none unless the
// end is after the start.
void addGpuSample(PerfLogState& state, std::uint64_t startNs, std::uint64_t endNs);
// Frame end without GL: counts the frame's CPU time and, once the window is
// over, appends its line to logFolder + "perf.log" (lost when the file cannot
// be opened) and starts the next window. True when a window closed.
bool perfFrameFinish(PerfLogState& state, double now, int width, int height, float scale);

struct PerfLine {
  std::string timestamp;
  std::string name;
  int width = 0;
  int height = 0;
  double scalePercent = 0.0;
  double fps = 0.0;
  double gpuAverage = -1.0;  // -1 without GPU samples
  double gpuMax = 0.0;
  double cpuAverage = 0.0;
  double cpuMax = 0.0;
};
PerfLine perfWindowLine(const PerfLogState& state, double now, int width, int height, float scale);
std::string formatPerfLine(const PerfLine& line);

// --- Pass timer -------------------------------------------------------------

// Stage times summed over calls; every kPassReportEvery-th call answers the
// report line of the averages per call and starts the sums again.
class PassTimeSums {
 public:
  void add(int stage, double milliseconds);
  std::optional<std::string> countCall(const PassStageNames& names);

 private:
  std::vector<double> sums_;  // by stage; a stage the names do not name is not reported
  int calls_ = 0;             // since the last report
};
std::string formatPassTimesLine(const PassStageNames& names, const std::vector<double>& milliseconds);

}  // namespace fxbase
