// vyx_frame_bench: what a frame of the plugin costs, through plugMain in the
// headless context, next to a pass-through baseline in the same run; the
// per-stage split from the plugin's pass timer; instance creation; the
// field stage at 3840 x 2160 against the first size; the first frame after a
// feature is switched on; and, counted rather than timed, the fragment shader
// invocations of a frame and (from a plugin built with
// VYX_COUNT_TEXTURE_READS, given as --counted-plugin) its texture reads per
// output pixel. Prints the results and, on request, writes them as
// docs/performance.md and as the table behind the stage chart. `./dev bench`
// runs it on a Release build.
//
//   vyx_frame_bench [--markdown FILE] [--stage-table FILE] [--cpu-results CSV]
//                   [--only TEXT]... [--sizes WxH,WxH] [--warmup N] [--frames N]
//                   [--no-extras] [--plugin FILE] [--counted-plugin FILE]
//                   [--readbacks-only]
//
// --readbacks-only measures the blob read-backs with the GPU 0..3 frames
// behind alone and prints them, as text and as their markdown section.
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/bench_report.h"
#include "frame/frame_meter.h"

namespace framebench {
namespace {

// Frames timed where the stage split is taken: one report period of the
// pass timer.
constexpr int kStageFrames = 30;
constexpr int kCreationRepetitions = 5;
// Counted frames: the count hardly moves from one frame to the next.
constexpr int kCountedFrames = 5;
// Blob read-backs with the GPU 0..3 frames behind: a short clip at a small
// size is enough, the count does not depend on either.
constexpr std::uint32_t kReadbackWidth = 320;
constexpr std::uint32_t kReadbackHeight = 180;
constexpr int kReadbackFrames = 90;
constexpr int kMaxFramesBehind = 3;

// Option values are positions in the option list.
constexpr float kScopePerson = 1.0f;
constexpr float kRenderScale50 = 3.0f;
constexpr float kFragment = 2.0f;
constexpr float kSolid = 3.0f;

std::vector<Setting> benchSettings() {
  return {
      {"defaults", {}, 15.0, 21.0},
      {"Scope Person", {{"Scope", kScopePerson}}, 18.0},
      {"Scope Person, power-of-two input texture", {{"Scope", kScopePerson}}, 0.0, 0.0, true},
      {"Studio 3D 1, Scope Person", {{"Scope", kScopePerson}, {"Studio_3D", 1.0f}}},
      {"Render Scale 50%", {{"Render_Scale", kRenderScale50}}},
      {"Fragment, Debris 1", {{"Material", kFragment}, {"Debris", 1.0f}}, 30.0},
      // The person mask gives the pieces an edge to break off: pieces fly.
      {"Fragment, Debris 1, Scope Person", {{"Scope", kScopePerson}, {"Material", kFragment}, {"Debris", 1.0f}}, 30.0},
  };
}

// Features switched on in a running instance: the setting it runs with
// before, and the parameter that switches.
struct FeatureSwitch {
  std::string label;
  Setting before;
  std::string parameter;
  float value;
  std::string note;  // what the first frame does, when more than drawing
};

std::vector<FeatureSwitch> featureSwitches() {
  return {
      {"\"Studio 3D\" 0 to 1", {"defaults", {}}, "Studio_3D", 1.0f, ""},
      {"\"Volume 3D\" 0 to 1", {"defaults", {}}, "Volume_3D", 1.0f, ""},
      {"\"Inertia\" 0 to 1", {"Inertia 0", {{"Inertia", 0.0f}}}, "Inertia", 1.0f, ""},
      {"\"Scope\" Full Frame to Person",
       {"defaults", {}},
       "Scope",
       kScopePerson,
       "the stabiliser's pair is made and its passes start (its program was drawn over no pixel in the instance's "
       "first frames)"},
      {"\"Debris\" 0 to 1 with \"Material\" Fragment",
       {"Fragment, Debris 0", {{"Material", kFragment}, {"Debris", 0.0f}}},
       "Debris",
       1.0f,
       "the debris targets are made; the programs were built and drawn over no pixel in the instance's first "
       "frames"},
      {"\"Material\" Fragment to Solid with \"Debris\" 1, Scope Person",
       {"Fragment, Debris 1, Scope Person", {{"Scope", kScopePerson}, {"Material", kFragment}, {"Debris", 1.0f}}},
       "Material",
       kSolid,
       "the debris drawing of the new material was built and drawn over no pixel in the instance's first frames"},
  };
}

struct Options {
  std::string plugin = VYX_PLUGIN_PATH;
  std::string countedPlugin;
  std::string markdown;
  std::string stageTable;
  std::string cpuResults;
  std::vector<std::string> only;
  std::vector<OutputSize> sizes = {{1280, 720}, {1920, 1080}};
  // Beyond the frames over which an instance builds, one a frame, the
  // programs a part switched on later would need (debris has one drawing
  // per material): timed frames and switches come after that warm-up.
  int warmup = 24;
  int frames = 20;
  bool extras = true;
  bool readbacksOnly = false;
};

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool parseSizes(const std::string& text, std::vector<OutputSize>& sizes) {
  sizes.clear();
  std::istringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    unsigned width = 0, height = 0;
    char x = 0;
    std::istringstream size(item);
    if (!(size >> width >> x >> height) || x != 'x' || width == 0 || height == 0) return false;
    sizes.push_back({width, height});
  }
  return !sizes.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--markdown") {
      if (!value(options.markdown)) return false;
    } else if (arg == "--stage-table") {
      if (!value(options.stageTable)) return false;
    } else if (arg == "--cpu-results") {
      if (!value(options.cpuResults)) return false;
    } else if (arg == "--plugin") {
      if (!value(options.plugin)) return false;
    } else if (arg == "--counted-plugin") {
      if (!value(options.countedPlugin)) return false;
    } else if (arg == "--only") {
      if (!value(text)) return false;
      options.only.push_back(lowerCase(text));
    } else if (arg == "--sizes") {
      if (!value(text) || !parseSizes(text, options.sizes)) return false;
    } else if (arg == "--warmup") {
      if (!value(text)) return false;
      options.warmup = std::max(0, std::atoi(text.c_str()));
    } else if (arg == "--frames") {
      if (!value(text)) return false;
      options.frames = std::max(1, std::atoi(text.c_str()));
    } else if (arg == "--no-extras") {
      options.extras = false;
    } else if (arg == "--readbacks-only") {
      options.readbacksOnly = true;
    } else {
      return false;
    }
  }
  return true;
}

// The part of an existing report from its "## Before" heading on: figures
// kept for comparison, which a new run carries over unchanged.
std::string keptSection(const std::string& path) {
  std::ifstream in(path);
  std::string line, kept;
  bool keeping = false;
  while (std::getline(in, line)) {
    keeping = keeping || line.rfind("## Before", 0) == 0;
    if (keeping) kept += line + "\n";
  }
  return kept;
}

bool chosen(const Options& options, const Setting& setting) {
  if (options.only.empty()) return true;
  const std::string label = lowerCase(setting.label);
  return std::any_of(options.only.begin(), options.only.end(),
                     [&](const std::string& part) { return label.find(part) != std::string::npos; });
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
  return text;
}

std::string cpuModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) return line.substr(line.find(':') + 2);
  utsname name{};
  return uname(&name) == 0 ? name.machine : "unknown CPU";
}

void progress(const std::string& what) { std::cout << "  " << what << std::endl; }

// The GL calls of a steady frame of every chosen setting, by label, with
// the plugin as users run it: its pass timer (which makes calls of its own)
// off. Before the timing, which loads it again with the pass timer on.
std::vector<std::optional<CallCount>> countCalls(const Options& options) {
  std::vector<std::optional<CallCount>> calls;
  FrameMeter meter;
  std::string error;
  if (!meter.open(options.plugin, error, false)) {
    std::cerr << "vyx_frame_bench: " << error << "\n";
    return calls;
  }
  for (const Setting& setting : benchSettings()) {
    if (!chosen(options, setting)) continue;
    progress(setting.label + ": GL calls at " + std::to_string(kCallCountSize.width) + "x" +
             std::to_string(kCallCountSize.height));
    calls.push_back(
        meter.countCalls(setting, kCallCountSize.width, kCallCountSize.height, options.warmup, kCountedFrames, error));
    if (!calls.back()) std::cerr << "vyx_frame_bench: GL calls of " << setting.label << ": " << error << "\n";
  }
  return calls;
}

// Times every chosen setting, and the extras, with the plugin.
bool timeSettings(const Options& options, BenchResults& results) {
  const std::vector<std::optional<CallCount>> calls = countCalls(options);
  FrameMeter meter;
  std::string error;
  if (!meter.open(options.plugin, error)) {
    std::cerr << "vyx_frame_bench: " << error << "\n";
    return false;
  }
  results.renderer = meter.rendererName();
  std::cout << "Measuring (" << results.renderer << ")\n";
  for (const Setting& setting : benchSettings()) {
    if (!chosen(options, setting)) continue;
    SettingResult result{setting, {}, {}, {}};
    for (std::size_t i = 0; i < options.sizes.size(); ++i) {
      const OutputSize size = options.sizes[i];
      progress(setting.label + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
      // The stage split is taken at the first size.
      const bool stages = i == 0;
      const auto cost = meter.measure(setting, size.width, size.height, options.warmup,
                                      stages ? kStageFrames : options.frames, stages, error);
      if (!cost) std::cerr << "vyx_frame_bench: " << setting.label << ": " << error << "\n";
      result.costs.push_back(cost);
      if (setting.label == "defaults" && stages && cost && cost->stages) results.fieldsSmall = (*cost->stages)[1];
    }
    if (results.settings.size() < calls.size()) result.calls = calls[results.settings.size()];
    results.settings.push_back(result);
  }
  if (!options.extras) return true;

  const OutputSize first = options.sizes.front();
  for (const FeatureSwitch& feature : featureSwitches()) {
    progress("switching on " + feature.label);
    const auto cost = meter.measureSwitch(feature.before, feature.parameter, feature.value, first.width, first.height,
                                          options.warmup, options.frames, error);
    if (!cost) std::cerr << "vyx_frame_bench: " << feature.label << ": " << error << "\n";
    results.switches.push_back({feature.label, cost, feature.note});
  }
  progress("instance creation");
  results.creation = meter.measureCreation(kCreationRepetitions, first.width, first.height, error);
  if (!results.creation) std::cerr << "vyx_frame_bench: instance creation: " << error << "\n";
  if (results.fieldsSmall) {
    progress("defaults at 3840x2160, for the fields stage");
    const auto large = meter.measure(benchSettings().front(), 3840, 2160, options.warmup, kStageFrames, true, error);
    if (large && large->stages) results.fieldsLarge = (*large->stages)[1];
  }
  return true;
}

// Counts the chosen settings' frames at the first size with the counting
// plugin (invocations alone with any other).
bool countSettings(const Options& options, BenchResults& results) {
  FrameMeter meter;
  std::string error;
  if (!meter.open(options.countedPlugin.empty() ? options.plugin : options.countedPlugin, error)) {
    std::cerr << "vyx_frame_bench: " << error << "\n";
    return false;
  }
  const OutputSize first = options.sizes.front();
  for (SettingResult& result : results.settings) {
    progress("counting " + result.setting.label);
    result.count = meter.count(result.setting, first.width, first.height, options.warmup, kCountedFrames, error);
    if (!result.count) std::cerr << "vyx_frame_bench: counting " << result.setting.label << ": " << error << "\n";
    results.readsCounted = results.readsCounted || (result.count && result.count->readsPerPixelTotal > 0);
    if (result.setting.label == "defaults" && result.count)
      results.fieldsReadsSmall = result.count->readsPerPixel[1] * first.width * first.height;
  }
  if (options.extras && results.readsCounted && results.fieldsReadsSmall) {
    progress("counting defaults at 3840x2160, for the fields stage");
    const auto large = meter.count(benchSettings().front(), 3840, 2160, options.warmup, kCountedFrames, error);
    if (large) results.fieldsReadsLarge = large->readsPerPixel[1] * 3840.0 * 2160.0;
  }
  return true;
}

int run(const Options& options) {
  BenchResults results;
  results.date = today();
  results.cpu = cpuModel();
  results.cores = static_cast<int>(std::thread::hardware_concurrency());
  double load[1] = {-1};
  if (getloadavg(load, 1) == 1) results.loadAverage = load[0];
  results.sizes = options.sizes;
  if (!options.cpuResults.empty()) results.cpuResults = readCpuResults(options.cpuResults);

  progress("blob read-backs with the GPU behind");
  std::string error;
  results.readbackSize = {kReadbackWidth, kReadbackHeight};
  results.readbacks = measureReadbackLatency(kReadbackWidth, kReadbackHeight, kReadbackFrames, kMaxFramesBehind, error);
  if (results.readbacks.empty()) std::cerr << "vyx_frame_bench: blob read-backs: " << error << "\n";
  if (options.readbacksOnly) {
    printReadbacks(results, std::cout);
    writeReadbacksMarkdown(results, std::cout);
    return results.readbacks.empty() ? 1 : 0;
  }

  // One plugin and its context at a time.
  if (!timeSettings(options, results)) return 1;
  if (!countSettings(options, results)) return 1;

  std::cout << "\n";
  printText(results, std::cout);
  if (!options.markdown.empty()) {
    const std::string kept = keptSection(options.markdown);
    std::ofstream out(options.markdown);
    writeMarkdown(results, out);
    if (!kept.empty()) out << "\n" << kept;
    if (!out) std::cerr << "vyx_frame_bench: cannot write " << options.markdown << "\n";
  }
  if (!options.stageTable.empty()) {
    std::ofstream out(options.stageTable);
    writeStageTable(results, out);
    if (!out) std::cerr << "vyx_frame_bench: cannot write " << options.stageTable << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace framebench

int main(int argc, char** argv) {
  // Programs are compiled for real, as on a machine that has never run the
  // plugin: Mesa's disk cache would hide what instance creation and the
  // first frame after a switch cost to compile.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  framebench::Options options;
  if (!framebench::parseOptions(argc, argv, options)) {
    std::cerr << "usage: vyx_frame_bench [--markdown FILE] [--stage-table FILE] [--cpu-results CSV] [--only TEXT]...\n"
                 "                       [--sizes WxH,WxH] [--warmup N] [--frames N] [--no-extras] [--plugin FILE]\n"
                 "                       [--counted-plugin FILE] [--readbacks-only]\n";
    return 2;
  }
  return framebench::run(options);
}
