/*
 * Renders a BenchResults three ways: as aligned terminal text (printText), as the markdown
 * performance report (writeMarkdown), and as a tab-separated stage table (writeStageTable);
 * readCpuResults fills the CPU rows from Google Benchmark's CSV beforehand. The text and markdown
 * renderings take the same optional figures in turn, print "-" or skip a row or section when a
 * figure is absent, and both end with the rows that targetLines builds by checking the figures
 * against fixed limits. Per-setting figures at "the first size" are always costs.front() and
 * sizes.front(), and stage columns follow the order of kStageNames.
 */
#include "frame/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace framebench {
namespace {

// The second instance's creation time as a share of the first's: 0.10 is 10 %.
constexpr double kCreationTarget = 0.10;
// The "fields" stage's cost at 3840x2160 divided by its cost at the first size.
constexpr double kFieldsTarget = 1.2;
// First frame after a switch divided by the frames after it.
constexpr double kSwitchTarget = 1.5;
// Both this and kQueriesTarget hold for the "defaults" setting's steady frame at kCallCountSize.
constexpr double kCallsTarget = 250;
constexpr double kQueriesTarget = 45;

// Fixed-point text with the given decimals through "%.*f", e.g. number(3.14159, 2) gives "3.14"
// and number(250, 0) gives "250".
std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Written as "1280x720", the same form the labels and headings use.
std::string sizeName(const OutputSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Left-aligns text in a column of the given width; text already that wide or wider gets a single
// space so that the next column never touches it. Example: padded("ratio", 9) is "ratio" plus four
// spaces.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// One row of the targets list: what was checked, the limit in words, the measured figure as text,
// and whether it met the limit.
struct TargetLine {
  std::string what;
  std::string limit;
  std::string measured;
  bool met;
};

// Builds the rows in a fixed order: per-setting time ratios, counted reads, the "defaults" GL
// calls, switches, creation, then the fields ratios. Each check is left out when its figure is
// missing, and the list is empty when no size was measured.
std::vector<TargetLine> targetLines(const BenchResults& results) {
  std::vector<TargetLine> lines;
  if (results.sizes.empty()) return lines;
  const std::string first = sizeName(results.sizes.front());
  for (const SettingResult& s : results.settings) {
    // A targetRatio of zero or less means the setting has no time target; only the first size's
    // cost is checked.
    if (s.setting.targetRatio <= 0 || s.costs.empty() || !s.costs.front()) continue;
    const double ratio = s.costs.front()->ratio;
    lines.push_back({s.setting.label + " at " + first, "at most " + number(s.setting.targetRatio, 0) + "x the baseline",
                     number(ratio, 1) + "x", ratio <= s.setting.targetRatio});
  }
  for (const SettingResult& s : results.settings) {
    // Read targets need a counting plugin that actually reported reads (readsCounted), not just an
    // invocation count.
    if (s.setting.targetReads <= 0 || !results.readsCounted || !s.count) continue;
    const double reads = s.count->readsPerPixelTotal;
    lines.push_back({s.setting.label + " at " + first + ", counted",
                     "at most " + number(s.setting.targetReads, 0) + " texture reads per output pixel",
                     number(reads, 2), reads <= s.setting.targetReads});
  }
  for (const SettingResult& s : results.settings) {
    // Only the "defaults" setting is held to the call targets, and it yields three rows sharing
    // one label.
    if (s.setting.label != "defaults" || !s.calls) continue;
    const std::string where = s.setting.label + " at " + sizeName(kCallCountSize) + ", steady frame";
    lines.push_back({where, "at most " + number(kCallsTarget, 0) + " GL calls", number(s.calls->calls, 0),
                     s.calls->calls <= kCallsTarget});
    lines.push_back({where, "at most " + number(kQueriesTarget, 0) + " state queries",
                     number(s.calls->stateQueries, 0), s.calls->stateQueries <= kQueriesTarget});
    lines.push_back({where, "no uniform-location look-up", number(s.calls->locationLookups, 0),
                     s.calls->locationLookups == 0});
  }
  for (const SwitchResult& s : results.switches) {
    if (!s.cost) continue;
    lines.push_back({"first frame after " + s.label, "at most " + number(kSwitchTarget, 1) + "x the frames after it",
                     number(s.cost->ratio, 2) + "x", s.cost->ratio <= kSwitchTarget});
  }
  // firstMs > 0 keeps the division defined. Example: first 200 ms, second 12 ms gives share 0.06,
  // shown as "6.0 %", which is met.
  if (results.creation && results.creation->firstMs > 0) {
    const double share = results.creation->secondMs / results.creation->firstMs;
    lines.push_back({"second instance's creation", "at most 10 % of the first's", number(100 * share, 1) + " %",
                     share <= kCreationTarget});
  }
  // Example: fieldsSmall 0.8 ms and fieldsLarge 1.0 ms give 1.25, shown as "1.25x", which is not
  // met against 1.2.
  if (results.fieldsSmall && results.fieldsLarge && *results.fieldsSmall > 0) {
    const double ratio = *results.fieldsLarge / *results.fieldsSmall;
    lines.push_back({"\"fields\" at 3840x2160", "at most 1.2x its cost at " + first, number(ratio, 2) + "x",
                     ratio <= kFieldsTarget});
  }
  // The same 1.2 limit applied to counted texture reads per frame instead of time.
  if (results.fieldsReadsSmall && results.fieldsReadsLarge && *results.fieldsReadsSmall > 0) {
    const double ratio = *results.fieldsReadsLarge / *results.fieldsReadsSmall;
    lines.push_back({"\"fields\" at 3840x2160, counted", "at most 1.2x its texture reads at " + first,
                     number(ratio, 2) + "x", ratio <= kFieldsTarget});
  }
  return lines;
}

// The machine-independent figures: what a frame does, counted.
void writeCountedWork(const BenchResults& results, std::ostream& out) {
  // Nothing at all is written unless there is a first size and at least one setting has a count.
  if (results.sizes.empty() ||
      std::none_of(results.settings.begin(), results.settings.end(), [](const auto& s) { return s.count.has_value(); }))
    return;
  const std::string first = sizeName(results.sizes.front());
  out << "\n## Counted work at " << first
      << "\n\nThe same on every machine. Fragment shader invocations per frame come from the pipeline statistics "
         "query (`GL_ARB_pipeline_statistics_query`); texture reads per output pixel from a plugin built with "
         "`VYX_COUNT_TEXTURE_READS`, whose shaders count every `texture`, `textureLod` and `texelFetch` call in an "
         "atomic counter, one per stage. Reads in branches a pixel does not take are not counted: the figure is the "
         "logical work, what a GPU executes. llvmpipe also executes the masked-off lanes of every branch, so its "
         "time ratio (last column, from the frame cost above) can be higher than the count suggests. A copy shades "
         "each output pixel once ("
      << results.sizes.front().width * results.sizes.front().height
      << " invocations; llvmpipe counts in blocks of pixels, a little more) and reads 1 texel per output pixel. "
         "Spread: how far the frames' total reads were apart, against "
         "their mean.\n\n| setting | invocations | per output pixel | reads per output pixel |";
  // Header cells: four fixed columns, one per stage, then spread and the llvmpipe ratio; the
  // separator row below must give the same number of cells, right-aligned with "--:".
  for (const char* stage : kStageNames) out << " " << stage << " |";
  out << " spread | llvmpipe ratio |\n|---|--:|--:|--:|";
  for (std::size_t i = 0; i < kStageNames.size(); ++i) out << "--:|";
  out << "--:|--:|\n";
  // Output pixels at the first size, used to turn invocations into invocations per pixel: at
  // 1280x720, 921600 invocations give 1.00.
  const double pixels = static_cast<double>(results.sizes.front().width) * results.sizes.front().height;
  for (const SettingResult& s : results.settings) {
    if (!s.count) continue;
    // Without a counting plugin the read columns show "-" while the invocation columns are still
    // filled.
    const bool reads = results.readsCounted;
    out << "| " << s.setting.label << " | " << number(s.count->fragmentInvocations, 0) << " | "
        << number(s.count->fragmentInvocations / pixels, 2) << " | "
        << (reads ? number(s.count->readsPerPixelTotal, 2) : "-") << " |";
    for (double stage : s.count->readsPerPixel) out << " " << (reads ? number(stage, 2) : "-") << " |";
    // readsSpread is a fraction, printed as a percentage with three decimals; the last cell is the
    // time ratio from the first size's cost, or "-" when it was not measured.
    out << " " << (reads ? number(100 * s.count->readsSpread, 3) + " %" : "-") << " | "
        << (!s.costs.empty() && s.costs.front() ? number(s.costs.front()->ratio, 1) + "x" : "-") << " |\n";
  }
}

}  // namespace

// Returns no rows when the file cannot be opened, because the first getline already fails.
std::vector<CpuResult> readCpuResults(const std::string& path) {
  std::vector<CpuResult> rows;
  std::ifstream in(path);
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    // The CSV follows a free-form preamble; its header starts with "name,".
    if (!header) {
      // rfind at position 0 is a starts-with test; the header line itself is consumed by the
      // continue, and lines before it are dropped.
      header = line.rfind("name,", 0) == 0;
      continue;
    }
    // name,iterations,real_time,cpu_time,time_unit,...; names are quoted.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // Commas inside double quotes stay part of the field, and the quote characters are dropped.
    // Example: a line starting "BM_BlobOpenCvRoute/1",1000,12.5,12.4,us gives name
    // BM_BlobOpenCvRoute/1, time 12.5 and unit us.
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    fields.push_back(field);
    // Lines with fewer than five fields or an empty real_time column are skipped.
    if (fields.size() < 5 || fields[2].empty()) continue;
    // Column 2 is real time and column 4 its unit; cpu_time in column 3 is not used.
    rows.push_back({fields[0], std::stod(fields[2]), fields[4]});
  }
  return rows;
}

void printText(const BenchResults& results, std::ostream& out) {
  out << "Frame benchmark, " << results.date << "\n"
      << results.renderer << "; " << results.cpu << ", " << results.cores << " cores, load average "
      << number(results.loadAverage, 2) << " at the start\n\n";
  out << "Frame cost through plugMain: median ms per frame, and median ratio to the pass-through baseline\n";
  // Each size takes 10 + 8 + 9 = 27 characters, which is why a missing cost is padded to 27 below,
  // keeping later columns aligned.
  out << padded("setting", 34);
  for (const OutputSize& size : results.sizes)
    out << padded(sizeName(size), 10) << padded("base", 8) << padded("ratio", 9);
  out << "\n";
  for (const SettingResult& s : results.settings) {
    out << padded(s.setting.label, 34);
    for (const auto& cost : s.costs) {
      if (!cost) {
        out << padded("-", 27);
        continue;
      }
      out << padded(number(cost->pluginMs, 1), 10) << padded(number(cost->baselineMs, 2), 8)
          << padded(number(cost->ratio, 1) + "x", 9);
    }
    out << "\n";
  }
  // Only settings whose first-size cost carries a stage split get a row here.
  if (!results.sizes.empty()) {
    out << "\nStage split at " << sizeName(results.sizes.front()) << " (pass timer, ms per frame)\n"
        << padded("setting", 34);
    for (const char* stage : kStageNames) out << padded(stage, 9);
    out << "\n";
    for (const SettingResult& s : results.settings) {
      if (s.costs.empty() || !s.costs.front() || !s.costs.front()->stages) continue;
      out << padded(s.setting.label, 34);
      for (double ms : *s.costs.front()->stages) out << padded(number(ms, 2), 9);
      out << "\n";
    }
  }
  // Printed when any setting was counted; reads and spread show "-" unless readsCounted.
  if (std::any_of(results.settings.begin(), results.settings.end(),
                  [](const auto& s) { return s.count.has_value(); })) {
    out << "\nCounted at " << sizeName(results.sizes.front())
        << ": fragment shader invocations per frame and texture reads per output pixel\n"
        << padded("setting", 34) << padded("invocations", 13) << padded("reads", 8);
    for (const char* stage : kStageNames) out << padded(stage, 8);
    out << "spread\n";
    for (const SettingResult& s : results.settings) {
      if (!s.count) continue;
      out << padded(s.setting.label, 34) << padded(number(s.count->fragmentInvocations, 0), 13)
          << padded(results.readsCounted ? number(s.count->readsPerPixelTotal, 2) : "-", 8);
      for (double reads : s.count->readsPerPixel) out << padded(results.readsCounted ? number(reads, 2) : "-", 8);
      out << (results.readsCounted ? number(100 * s.count->readsSpread, 3) + " %" : "-") << "\n";
    }
  }
  if (!results.switches.empty()) {
    // Switches were measured at the first size only, which the heading names.
    out << "\nFirst frame after switching a feature on, at " << sizeName(results.sizes.front()) << "\n";
    for (const SwitchResult& s : results.switches) {
      out << "  " << padded(s.label, 44);
      if (s.cost)
        out << number(s.cost->firstMs, 1) << " ms, then " << number(s.cost->normalMs, 1)
            << " ms: " << number(s.cost->ratio, 2) << "x";
      else
        out << "-";
      out << "\n";
    }
  }
  if (results.creation)
    out << "\nInstance creation: first " << number(results.creation->firstMs, 1) << " ms, second "
        << number(results.creation->secondMs, 2) << " ms\n";
  if (results.fieldsSmall && results.fieldsLarge)
    out << "\"fields\" stage: " << number(*results.fieldsSmall, 2) << " ms at " << sizeName(results.sizes.front())
        << ", " << number(*results.fieldsLarge, 2) << " ms at 3840x2160\n";
  // Read-backs and targets come last, in the same order as in the markdown.
  printReadbacks(results, out);
  const std::vector<TargetLine> targets = targetLines(results);
  if (!targets.empty()) out << "\nTargets\n";
  for (const TargetLine& t : targets)
    out << "  " << padded(t.what, 40) << padded(t.measured, 10) << (t.met ? "met" : "NOT met") << " (" << t.limit
        << ")\n";
}

// Sections follow this order: frame cost, GL calls, counted work, stage split, instance creation,
// switches, the fields paragraph, read-backs, targets and CPU results, each only when its data is
// present.
void writeMarkdown(const BenchResults& results, std::ostream& out) {
  out << "# Performance\n\n"
      << "Written by `./dev bench` (Release build) on " << results.date << ": " << results.renderer << " on "
      << results.cpu << ", " << results.cores << " cores, one-minute load average " << number(results.loadAverage, 2)
      << " when the run started. The machine is shared, so absolute times drift with its load; the ratios are what "
         "to compare: each timed frame is followed by the pass-through baseline (one copy of the same input into the "
         "host framebuffer), both finished with `glFinish`, and a ratio is the median of the per-frame ratios.\n\n"
      << "Every setting plays the built-in scene (walking figures, alpha mask) at 15 frames per second with the "
         "demo clock, through `plugMain` in the headless context, on a new instance whose frames are timed after a "
         "warm-up.\n\n";

  out << "## Frame cost\n\n| setting |";
  // Three columns per size, so the separator loop below writes three "--:|" cells per size.
  for (const OutputSize& size : results.sizes) out << " " << sizeName(size) << " ms | baseline ms | ratio |";
  out << "\n|---|";
  for (std::size_t i = 0; i < results.sizes.size(); ++i) out << "--:|--:|--:|";
  out << "\n";
  for (const SettingResult& s : results.settings) {
    out << "| " << s.setting.label << " |";
    for (const auto& cost : s.costs) {
      if (!cost)
        out << " - | - | - |";
      else
        out << " " << number(cost->pluginMs, 1) << " | " << number(cost->baselineMs, 2) << " | "
            << number(cost->ratio, 1) << "x |";
    }
    out << "\n";
  }

  // The section appears only when at least one setting's calls were counted; settings without
  // calls get no row.
  if (std::any_of(results.settings.begin(), results.settings.end(), [](const auto& s) { return s.calls.has_value(); })) {
    out << "\n## GL calls per frame at " << sizeName(kCallCountSize)
        << "\n\nThe same on every machine: the plugin module's GL calls in a steady frame (a mean over "
           "frames after a warm-up), each passed on to GL through a counting stub. State queries are the calls "
           "that answer from the driver's state (`glGet*`, `glIs*`, `glCheckFramebufferStatus`): a driver with a "
           "worker thread answers each only after that thread has caught up.\n\n"
           "| setting | GL calls | state queries | uniform-location look-ups |\n|---|--:|--:|--:|\n";
    for (const SettingResult& s : results.settings)
      if (s.calls)
        out << "| " << s.setting.label << " | " << number(s.calls->calls, 0) << " | "
            << number(s.calls->stateQueries, 0) << " | " << number(s.calls->locationLookups, 0) << " |\n";
  }

  writeCountedWork(results, out);

  if (!results.sizes.empty()) {
    out << "\n## Stage split at " << sizeName(results.sizes.front())
        << "\n\nGPU time per frame of each stage, in ms, from the plugin's pass timer (`FX_PASS_TIMES`) over the "
           "timed frames. On llvmpipe a stage's time is the rasterizer's work summed over its threads.\n\n"
        << "![Stage split](performance-stages.png)\n\n| setting |";
    for (const char* stage : kStageNames) out << " " << stage << " |";
    out << "\n|---|";
    for (std::size_t i = 0; i < kStageNames.size(); ++i) out << "--:|";
    out << "\n";
    for (const SettingResult& s : results.settings) {
      if (s.costs.empty() || !s.costs.front() || !s.costs.front()->stages) continue;
      out << "| " << s.setting.label << " |";
      for (double ms : *s.costs.front()->stages) out << " " << number(ms, 2) << " |";
      out << "\n";
    }
  }

  // The first instance is printed with one decimal and the second with two, since the second is
  // far smaller.
  if (results.creation)
    out << "\n## Instance creation\n\nCode 18 in a context of its own (median of several contexts): the first "
           "instance "
        << number(results.creation->firstMs, 1) << " ms, a second one next to it "
        << number(results.creation->secondMs, 2) << " ms.\n";
  if (!results.switches.empty()) {
    out << "\n## Switching a feature on\n\nA running instance of the setting before the switch, warmed "
           "up; then the parameter is set, and the next frame is timed against the median of the frames after it, "
           "which carry the feature too. Mesa's shader cache is off for the whole benchmark, so every program is "
           "compiled for real, as on a machine that has never run the plugin.\n\n"
           "| switch | first frame after, ms | the frames after it, ms | ratio |\n|---|--:|--:|--:|\n";
    for (const SwitchResult& s : results.switches) {
      if (!s.cost)
        out << "| " << s.label << " | - | - | - |\n";
      else
        out << "| " << s.label << " | " << number(s.cost->firstMs, 1) << " | " << number(s.cost->normalMs, 1) << " | "
            << number(s.cost->ratio, 2) << "x |\n";
    }
    // Notes go below the table, one paragraph per switch that has one.
    for (const SwitchResult& s : results.switches)
      if (!s.note.empty()) out << "\n" << s.label << ": " << s.note << ".\n";
  }
  if (results.fieldsSmall && results.fieldsLarge)
    out << "\n## \"fields\" against the output size\n\nThe analysis fields follow the host's aspect, not its pixel "
           "count: the \"fields\" stage of the defaults costs "
        << number(*results.fieldsSmall, 2) << " ms at " << sizeName(results.sizes.front()) << " and "
        << number(*results.fieldsLarge, 2) << " ms at 3840x2160.";
  // This sentence is added only when all four fields figures exist; reads are shown in millions,
  // e.g. 3,000,000 gives "3.00". The newline that follows closes the paragraph in either case.
  if (results.fieldsSmall && results.fieldsLarge && results.fieldsReadsSmall && results.fieldsReadsLarge)
    out << " Counted, it makes " << number(*results.fieldsReadsSmall / 1e6, 2) << " million texture reads a frame at "
        << sizeName(results.sizes.front()) << " and " << number(*results.fieldsReadsLarge / 1e6, 2)
        << " million at 3840x2160: above 4,000,000 output pixels the inertia's low-pass runs there, once at field "
           "size, instead of nine reads per output pixel in the main pass. The mask's reads of a larger input cost "
           "more on llvmpipe than their count says: they fall further apart in memory.";
  if (results.fieldsSmall && results.fieldsLarge) out << "\n";

  writeReadbacksMarkdown(results, out);
  const std::vector<TargetLine> targets = targetLines(results);
  if (!targets.empty()) {
    out << "\n## Targets\n\n| target | limit | measured | |\n|---|---|--:|---|\n";
    for (const TargetLine& t : targets)
      out << "| " << t.what << " | " << t.limit << " | " << t.measured << " | " << (t.met ? "met" : "not met")
          << " |\n";
  }

  // Names and times come from readCpuResults unchanged, each time with the unit the CSV gave.
  if (!results.cpuResults.empty()) {
    out << "\n## CPU analysis step\n\nDetection and tracking on a 480 x 270 field, next to the same job done "
           "with OpenCV (`vyx_bench`, Google Benchmark, real time per iteration):\n\n| benchmark | time |\n|---|--:|\n";
    for (const CpuResult& r : results.cpuResults)
      out << "| `" << r.name << "` | " << number(r.time, 2) << " " << r.unit << " |\n";
  }
}

// The count in parentheses is out of frames - 1, because the first frame is not counted among the
// frames that analysed one.
void printReadbacks(const BenchResults& results, std::ostream& out) {
  if (results.readbacks.empty()) return;
  out << "\nBlob read-backs at " << sizeName(results.readbackSize) << ", GPU frames behind: read-backs per frame "
      << "once the ring is full (frames that analysed one)\n";
  for (const ReadbackLatency& r : results.readbacks)
    out << "  " << r.framesBehind << ": " << number(r.perFrameAfterFill, 2) << " (" << r.framesWithReadback << " of "
        << r.frames - 1 << ")\n";
}

void writeReadbacksMarkdown(const BenchResults& results, std::ostream& out) {
  if (results.readbacks.empty()) return;
  // The frame count for the heading is taken from the first entry and stands for every row.
  const int frames = results.readbacks.front().frames;
  out << "\n## Blob read-backs with the GPU behind\n\nThe box-fill effect in process on the built-in scene at "
      << sizeName(results.readbackSize) << " (\"Scope\" \"Person\", " << frames
      << " frames, each finished), its read-backs' answers held back N polls, as on a GPU N frames behind the render "
         "thread (the fences and the driver stay real). Read-backs analysed per frame once the first N + 1 are in "
         "flight, and the frames after the first that analysed one. With one read-back in flight at a time, a GPU N "
         "frames behind gave one every N + 1 frames.\n\n| GPU frames behind | read-backs per frame | frames with "
         "one (of "
      << frames - 1 << ") |\n|--:|--:|--:|\n";
  for (const ReadbackLatency& r : results.readbacks)
    out << "| " << r.framesBehind << " | " << number(r.perFrameAfterFill, 2) << " | " << r.framesWithReadback
        << " |\n";
}

// The header row is written even when no setting has a stage split; values carry three decimals,
// one more than the printed tables, for the chart.
void writeStageTable(const BenchResults& results, std::ostream& out) {
  out << "setting";
  for (const char* stage : kStageNames) out << "\t" << stage;
  out << "\n";
  for (const SettingResult& s : results.settings) {
    if (s.costs.empty() || !s.costs.front() || !s.costs.front()->stages) continue;
    out << s.setting.label;
    for (double ms : *s.costs.front()->stages) out << "\t" << number(ms, 3);
    out << "\n";
  }
}

}  // namespace framebench
