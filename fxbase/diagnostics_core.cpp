/*
 * Implements the part of the frame diagnostics that needs no GL. A process-wide switch record is
 * rescanned on its own deadline. Each instance keeps five-second windows of CPU and GPU time, and
 * each window closes into one line appended to perf.log. The pass timer sums time per stage and
 * reports every kPassReportEvery calls. perfSwitchCheck opens a measured frame and perfFrameFinish
 * closes it; the finish reads the frameStart that the check set, so the two pair on each measured
 * frame.
 */
#include "fxbase/diagnostics_core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/plugin_description.h"
#include "platform/user_environment.h"

namespace fxbase {

namespace {

// Runs snprintf twice through `print`: once to measure, once to fill.
template <typename Print>
std::string printed(Print print) {
  // Called with no buffer, snprintf answers the length the text needs without its terminator; a
  // negative answer (an encoding error) and zero both give an empty string.
  const int length = print(nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // The string holds length characters plus its own terminator, so a size of size()+1 lets
  // snprintf put its null into that terminator slot and write nothing past it.
  print(text.data(), text.size() + 1);
  return text;
}

std::string pluginName() {
  const PluginDescription* description = pluginDescription();
  if (!description) return {};
  const char* name = description->blocks.info.name;
  // The name array need not end in a null: strnlen stops at the array's size, so a name that fills
  // the whole array is taken whole without reading past it.
  return std::string(name, strnlen(name, sizeof description->blocks.info.name));
}

}  // namespace

// --- Switches ---------------------------------------------------------------

PerfSwitches& perfSwitches() {
  // Made on first call; every instance's check reads and rescans this one record.
  static PerfSwitches switches;
  return switches;
}

bool perfScanDue(const PerfSwitches& switches, double now) {
  // A scan is due when its time has come, or when nextScan lies more than the horizon past now, as
  // happens when the clock goes back; the scan then runs at once instead of waiting out the gap.
  return now >= switches.nextScan || switches.nextScan > now + kPerfScanHorizonSeconds;
}

void scanPerfSwitches(PerfSwitches& switches, double now, const std::vector<std::string>& folders) {
  // The deadline is set first, so a scan that finds nothing still waits a full period before the
  // next.
  switches.nextScan = now + kPerfScanSeconds;
  switches.folder.clear();
  switches.perfOn = platform::environmentValue("FX_PERF").has_value();
  bool chosen = false;
  for (const std::string& folder : folders) {
    if (platform::pathExists(folder + "perf_on")) {
      switches.perfOn = true;
      switches.folder = folder;
      chosen = true;
      break;
    }
  }
  // Switched on by the variable alone, the log goes to the first candidate folder; with no
  // candidates the folder stays empty, which means the current directory.
  if (switches.perfOn && !chosen && !folders.empty()) switches.folder = folders.front();
}

// --- Performance log --------------------------------------------------------

bool perfSwitchCheck(PerfLogState& state, double now) {
  // Between checks, an active instance measures every frame without touching the shared record,
  // and an inactive one stays off until its next check.
  if (now < state.nextCheck) {
    if (!state.active) return false;
  } else {
    state.nextCheck = now + kPerfCheckSeconds;
    PerfSwitches& switches = perfSwitches();
    if (perfScanDue(switches, now)) scanPerfSwitches(switches, now, platform::perfFolders());
    // Copied at every check, so moving perf_on to another folder redirects the log without a
    // restart.
    state.logFolder = switches.folder;
    if (!switches.perfOn) {
      // Switching off drops the partial window; switching on again starts a fresh one through
      // startPerfWindow.
      state.active = false;
      return false;
    }
    if (!state.active) {
      startPerfWindow(state, now);
      state.active = true;
    }
  }
  // perfFrameFinish measures the frame's CPU time from here.
  state.frameStart = now;
  return true;
}

void startPerfWindow(PerfLogState& state, double now) {
  state.windowStart = now;
  state.nextLog = now + kPerfWindowSeconds;
  state.cpuSum = state.cpuMax = 0.0;
  state.gpuSum = state.gpuMax = 0.0;
  state.frameCount = 0;
  state.gpuCount = 0;
}

void addGpuSample(PerfLogState& state, std::uint64_t startNs, std::uint64_t endNs) {
  // A pair that did not advance gives no sample; this also keeps the unsigned subtraction below
  // from wrapping.
  if (startNs >= endNs) return;
  const double ms = static_cast<double>(endNs - startNs) / 1e6;
  state.gpuSum += ms;
  state.gpuMax = std::max(state.gpuMax, ms);
  ++state.gpuCount;
}

bool perfFrameFinish(PerfLogState& state, double now, int width, int height, float scale) {
  // For example, frameStart 10.000 s and now 10.004 s give 4 ms.
  const double cpuMs = (now - state.frameStart) * 1000.0;
  state.cpuSum += cpuMs;
  state.cpuMax = std::max(state.cpuMax, cpuMs);
  ++state.frameCount;
  if (now < state.nextLog) return false;

  const std::string line = formatPerfLine(perfWindowLine(state, now, width, height, scale));
  platform::appendToFile(state.logFolder + "perf.log", line);  // a lost line is only a lost line
  // The window that closed counts this frame; the next window starts at this frame's now with
  // empty sums.
  startPerfWindow(state, now);
  return true;
}

PerfLine perfWindowLine(const PerfLogState& state, double now, int width, int height, float scale) {
  // A floor of 1 ms keeps fps finite for a window of no length.
  const double seconds = std::max(now - state.windowStart, 0.001);
  PerfLine line;
  line.timestamp = platform::localTimeText();
  line.name = pluginName();
  line.width = width;
  line.height = height;
  line.scalePercent = static_cast<double>(scale) * 100.0;
  // For example, 150 frames over 5.0 s give 30 fps.
  line.fps = state.frameCount / seconds;
  line.gpuAverage = state.gpuCount > 0 ? state.gpuSum / state.gpuCount : -1.0;
  line.gpuMax = state.gpuMax;
  // max with 1 keeps an empty window from dividing by zero.
  line.cpuAverage = state.cpuSum / std::max(state.frameCount, 1);
  line.cpuMax = state.cpuMax;
  return line;
}

std::string formatPerfLine(const PerfLine& line) {
  return printed([&](char* out, std::size_t size) {
    return std::snprintf(out, size,
                         "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms "
                         "(max %5.2f)\n",
                         line.timestamp.c_str(), line.name.c_str(), line.width, line.height, line.scalePercent,
                         line.fps, line.gpuAverage, line.gpuMax, line.cpuAverage, line.cpuMax);
  });
}

// --- Pass timer -------------------------------------------------------------

void PassTimeSums::add(int stage, double milliseconds) {
  // Negative stages are dropped. sums_ grows, zero-filled, to the highest stage seen, so add(3,
  // 0.5) on empty sums gives {0, 0, 0, 0.5}.
  if (stage < 0) return;
  const auto index = static_cast<std::size_t>(stage);
  if (index >= sums_.size()) sums_.resize(index + 1, 0.0);
  sums_[index] += milliseconds;
}

std::optional<std::string> PassTimeSums::countCall(const PassStageNames& names) {
  // Counting within the report period is the same as counting every call and
  // reporting on multiples, without ever overflowing.
  if (++calls_ < kPassReportEvery) return std::nullopt;
  calls_ = 0;
  // Averages follow the names: a stage never timed reports 0, and sums past the names are left
  // out. For example, 6 ms summed over 30 calls averages 0.2 ms.
  std::vector<double> averages(names.size(), 0.0);
  for (std::size_t i = 0; i < averages.size() && i < sums_.size(); ++i) averages[i] = sums_[i] / kPassReportEvery;
  std::fill(sums_.begin(), sums_.end(), 0.0);
  return formatPassTimesLine(names, averages);
}

std::string formatPassTimesLine(const PassStageNames& names, const std::vector<double>& ms) {
  std::string line = "passes ms:";
  // %.* prints the string_view by its length, because a view need not end in a null.
  for (std::size_t stage = 0; stage < ms.size(); ++stage)
    line += printed([&](char* out, std::size_t size) {
      return std::snprintf(out, size, " %.*s %.3f", static_cast<int>(names[stage].size()), names[stage].data(),
                           ms[stage]);
    });
  return line + "\n";
}

}  // namespace fxbase
