// What the frame benchmark found, and its three renderings: the text printed
// to the terminal, docs/performance.md, and the stage split as a table for
// the bar chart (one row per setting, one column per stage).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frame/frame_meter.h"
#include "frame/readback_latency.h"

namespace framebench {

struct SettingResult {
  Setting setting;
  // One per measured output size, in the order of BenchResults::sizes; empty
  // when the setting could not be measured at that size.
  std::vector<std::optional<FrameCost>> costs;
  // At the first size, when counted.
  std::optional<FrameCount> count;
  // At kCallCountSize.
  std::optional<CallCount> calls;
};

// A feature switched on in a running instance of a setting.
struct SwitchResult {
  std::string label;
  std::optional<SwitchCost> cost;
  std::string note;
};

// One line of the CPU benchmarks (Google Benchmark's CSV output).
struct CpuResult {
  std::string name;
  double time = 0;
  std::string unit;
};

struct OutputSize {
  std::uint32_t width;
  std::uint32_t height;
};

// GL calls are counted at a small size: a frame's calls hardly depend on it
// (only the main pass's tiles grow with the output).
inline constexpr OutputSize kCallCountSize = {320, 180};

struct BenchResults {
  std::string date;
  std::string renderer;
  std::string cpu;
  double loadAverage = -1;  // one-minute load average when the run started
  int cores = 0;
  std::vector<OutputSize> sizes;
  std::vector<SettingResult> settings;
  std::optional<CreationCost> creation;
  std::vector<SwitchResult> switches;
  bool readsCounted = false;  // a counting plugin was measured
  // The "fields" stage of the defaults at the first size and at 3840 x 2160.
  std::optional<double> fieldsSmall;
  std::optional<double> fieldsLarge;
  // The same stage counted: its texture reads per frame at both sizes.
  std::optional<double> fieldsReadsSmall;
  std::optional<double> fieldsReadsLarge;
  std::vector<CpuResult> cpuResults;
  // Blob read-backs with the GPU 0..3 frames behind, at readbackSize.
  std::vector<ReadbackLatency> readbacks;
  OutputSize readbackSize{0, 0};
};

// Google Benchmark's CSV file; empty when it cannot be read.
std::vector<CpuResult> readCpuResults(const std::string& path);

void printText(const BenchResults& results, std::ostream& out);
// The read-back section alone, as printText and writeMarkdown give it.
void printReadbacks(const BenchResults& results, std::ostream& out);
void writeReadbacksMarkdown(const BenchResults& results, std::ostream& out);
void writeMarkdown(const BenchResults& results, std::ostream& out);
// Tab-separated: a header of stage names, then one row per setting measured
// with its stages at the first size.
void writeStageTable(const BenchResults& results, std::ostream& out);

}  // namespace framebench
