// The performance log and pass timer without GL: log lines, five-second
// windows written to a real file, the switch scan and the candidate folders,
// the per-instance switch check, and the pass-time report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fxbase/diagnostics_core.h"
#include "platform/user_environment.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using fxbase::PerfLogState;
using testenv::ScopedEnv;
using testenv::TempFolder;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing perf.log reads as zero lines.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops the final newline, so text ending in '\n' gives no empty last entry: one written
// log line is exactly one element.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Creates an empty file, or empties an existing one. The temporary stream closes at the end of the
// statement.
void touch(const fs::path& path) { std::ofstream(path) << ""; }

// --- Log line ---------------------------------------------------------------

TEST(PerfLogLine, HasTheFixedColumnLayout) {
  // The expected text fixes the columns. The name is padded to 16 characters, the width is
  // right-aligned in five and the height left-aligned in four. fps keeps one decimal, so 59.96
  // prints as 60.0, and each millisecond value keeps two, so 1.234 prints as 1.23.
  fxbase::PerfLine line;
  line.timestamp = "2024-05-01 21:07:09";
  line.name = "Vyx Plinset";
  line.width = 1920;
  line.height = 1080;
  line.scalePercent = 75.0;
  line.fps = 59.96;
  line.gpuAverage = 1.234;
  line.gpuMax = 12.5;
  line.cpuAverage = 0.5;
  line.cpuMax = 3.0;
  EXPECT_EQ(fxbase::formatPerfLine(line),
            "2024-05-01 21:07:09  Vyx Plinset        1920x1080  scale  75%   60.0 fps  gpu   1.23 ms (max  12.50)  "
            "cpu  0.50 ms (max  3.00)\n");
}

// --- Windows ----------------------------------------------------------------

// Runs frames of `cpuMs` each whose ends are spread evenly over `seconds`
// after the window start; answers how many of them closed a window.
int runFrames(PerfLogState& state, int frames, double seconds, double cpuMs, int w, int h, float scale) {
  // Frame i of n ends at start + seconds × i / n. So 300 frames over 5 s from 100.0 end at
  // 100.0167, 100.0333, … 105.0, the last exactly five seconds in.
  const double start = state.windowStart;
  int closed = 0;
  for (int i = 1; i <= frames; ++i) {
    const double end = start + seconds * i / frames;
    // Placing the start cpuMs before the end makes every frame measure exactly cpuMs of CPU time.
    state.frameStart = end - cpuMs / 1000.0;
    closed += fxbase::perfFrameFinish(state, end, w, h, scale) ? 1 : 0;
  }
  return closed;
}

TEST(PerfLogWindow, ThreeHundredFramesOverFiveSecondsWriteOneLineAtSixtyFps) {
  TempFolder folder;
  PerfLogState state;
  state.logFolder = folder.folder();
  // The window opens at 100.0. Of the 300 frames, only the last, ending at 105.0, closes it, which
  // gives 300 / 5 = 60 frames a second.
  fxbase::startPerfWindow(state, 100.0);

  EXPECT_EQ(runFrames(state, 300, 5.0, 4.0, 1920, 1080, 0.75f), 1);
  const std::vector<std::string> written = lines(fileText(folder.path() / "perf.log"));
  // The timestamp is the wall clock and no name was set, so the pattern accepts any date and any
  // 16 name characters. CPU average and maximum are both 4.00 because every frame took exactly 4
  // ms.
  ASSERT_EQ(written.size(), 1u);
  // No GPU sample in this window: the average is -1.
  EXPECT_TRUE(
      std::regex_match(written[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}  )"
                                              R"( 1920x1080  scale  75%   60\.0 fps  )"
                                              R"(gpu  -1\.00 ms \(max   0\.00\)  cpu  4\.00 ms \(max  4\.00\))")))
      << written[0];

  // The next window starts at the last frame, empty.
  EXPECT_DOUBLE_EQ(state.windowStart, 105.0);
  // The log time stays five seconds after the new window start.
  EXPECT_DOUBLE_EQ(state.nextLog, 110.0);
  // Frame count, GPU samples and CPU maximum are all cleared for the new window.
  EXPECT_EQ(state.frameCount, 0);
  EXPECT_EQ(state.gpuCount, 0);
  EXPECT_EQ(state.cpuMax, 0.0);

  // GPU samples count only where the end is after the start; the second
  // window's line is appended below the first.
  fxbase::addGpuSample(state, 2'000'000, 3'000'000);
  fxbase::addGpuSample(state, 10'000'000, 13'000'000);
  fxbase::addGpuSample(state, 5'000'000, 5'000'000);
  fxbase::addGpuSample(state, 9'000'000, 7'000'000);
  EXPECT_EQ(state.gpuCount, 2);
  // 150 frames over 5 s is 30 fps and scale 1.0 prints as 100%. GPU samples added between windows
  // land in the window that follows.
  EXPECT_EQ(runFrames(state, 150, 5.0, 2.0, 640, 360, 1.0f), 1);
  const std::vector<std::string> after = lines(fileText(folder.path() / "perf.log"));
  ASSERT_EQ(after.size(), 2u);
  // The earlier line is unchanged, so closing a window appends rather than rewrites.
  EXPECT_EQ(after[0], written[0]);
  EXPECT_NE(after[1].find("   640x360   scale 100%   30.0 fps  gpu   2.00 ms (max   3.00)  cpu  2.00 ms"),
            std::string::npos)
      << after[1];
}

TEST(PerfLogWindow, LineThatCannotBeWrittenIsLostAndTheNextWindowStarts) {
  TempFolder folder;
  PerfLogState state;
  // The log folder names a subfolder that is never created, so opening perf.log fails.
  state.logFolder = folder.folder("missing");
  fxbase::startPerfWindow(state, 10.0);
  // The tenth frame ends at 15.0 and still closes the window, even though nothing is written.
  EXPECT_EQ(runFrames(state, 10, 5.0, 1.0, 320, 240, 1.0f), 1);
  // Writing the log creates no missing folder.
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
  EXPECT_DOUBLE_EQ(state.windowStart, 15.0);
  EXPECT_EQ(state.frameCount, 0);
}

// --- Switches ---------------------------------------------------------------

TEST(PerfSwitches, ScanIsDueWhenItsTimeHasComeOrLiesImplausiblyFarAhead) {
  struct Case {
    double nextScan, now;
    bool due;
  };
  // A scan is due once now reaches nextScan (equal counts), or when nextScan lies implausibly far
  // ahead. Ten seconds ahead still waits, while 10.5 seconds ahead scans at once, so a far-off
  // nextScan cannot postpone scanning.
  for (const Case& c : {Case{0.0, 50.0, true}, Case{50.0, 50.0, true}, Case{53.0, 50.0, false}, Case{60.0, 50.0, false},
                        Case{60.5, 50.0, true}}) {
    fxbase::PerfSwitches switches;
    switches.nextScan = c.nextScan;
    EXPECT_EQ(fxbase::perfScanDue(switches, c.now), c.due) << c.nextScan << " at " << c.now;
  }
}

TEST(PerfSwitches, ScanFollowsTheVariableAndTheFirstMarker) {
  enum Marker { kNone, kFile, kFolder };
  struct Case {
    const char* name;
    const char* fxPerf;  // null: unset
    Marker first, second;
    bool on;
    int chosen;  // folder index, -1 for none
  };
  // Any FX_PERF value, even empty, turns logging on. A perf_on file or folder in a candidate also
  // turns it on and chooses that candidate, and the first one found wins. With no marker, FX_PERF
  // alone falls back to the first candidate.
  const Case cases[] = {
      {"off", nullptr, kNone, kNone, false, -1},
      {"empty FX_PERF counts as set", "", kNone, kNone, true, 0},
      {"FX_PERF alone takes the first folder", "1", kNone, kNone, true, 0},
      {"marker in a later folder", nullptr, kNone, kFile, true, 1},
      {"a folder named perf_on is a marker too", nullptr, kNone, kFolder, true, 1},
      {"first marker wins", nullptr, kFile, kFile, true, 0},
      {"marker chooses the folder under FX_PERF", "1", kNone, kFile, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("FX_PERF", c.fxPerf);
    TempFolder root;
    // Candidate strings end in a separator, since perf_on is appended to them directly.
    const std::vector<std::string> folders = {root.folder("documents"), root.folder("onedrive")};
    for (int i = 0; i < 2; ++i) {
      fs::create_directory(fs::u8path(folders[i]));
      const Marker marker = i == 0 ? c.first : c.second;
      if (marker == kFile) touch(fs::u8path(folders[i] + "perf_on"));
      if (marker == kFolder) fs::create_directory(fs::u8path(folders[i] + "perf_on"));
    }
    fxbase::PerfSwitches switches;
    // A stale folder shows that the scan always overwrites it, with an empty string when logging
    // stays off.
    switches.folder = "stale/";
    fxbase::scanPerfSwitches(switches, 20.0, folders);
    EXPECT_EQ(switches.perfOn, c.on);
    EXPECT_EQ(switches.folder, c.chosen < 0 ? std::string() : folders[c.chosen]);
    // Each scan schedules the next one three seconds later, here 20.0 + 3.0.
    EXPECT_DOUBLE_EQ(switches.nextScan, 23.0);
  }
}

TEST(PerfSwitches, VariableWithoutCandidateFoldersLogsToTheCurrentDirectory) {
  ScopedEnv env("FX_PERF", "");
  fxbase::PerfSwitches switches;
  // An empty candidate list still lets FX_PERF turn logging on, leaving the folder empty.
  fxbase::scanPerfSwitches(switches, 0.0, {});
  EXPECT_TRUE(switches.perfOn);
  EXPECT_EQ(switches.folder, "");
}

TEST(PerfFolders, AreDocumentsThenOneDriveUserProfileAndPublic) {
  struct Case {
    const char* name;
    std::optional<std::string> documents;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> folders;
  };
  // Candidates keep a fixed order (Documents, OneDrive, USERPROFILE, PUBLIC), whatever order the
  // environment lists them in. Documents gets VyxFX directly, the others Documents/VyxFX. A
  // missing or empty value is skipped, and a repeated folder is not merged.
  const Case cases[] = {
      {"all",
       "docs",
       {{"PUBLIC", "pub"}, {"OneDrive", "od"}, {"USERPROFILE", "up"}},
       {"docs/VyxFX/", "od/Documents/VyxFX/", "up/Documents/VyxFX/", "pub/Documents/VyxFX/"}},
      {"no Documents folder", std::nullopt, {{"PUBLIC", "pub"}}, {"pub/Documents/VyxFX/"}},
      {"same folder twice is kept twice", "d", {{"OneDrive", "d"}}, {"d/VyxFX/", "d/Documents/VyxFX/"}},
      {"an empty value names no folder",
       std::nullopt,
       {{"OneDrive", ""}, {"USERPROFILE", "up"}},
       {"up/Documents/VyxFX/"}},
      {"nothing", std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looks the name up among the case's pairs. An absent name gives nullopt, while an empty value
    // comes back as an empty string.
    const auto environment = [&](const char* name) -> std::optional<std::string> {
      for (const auto& [key, value] : c.environment)
        if (key == name) return value;
      return std::nullopt;
    };
    // The expected folders are written with '/' where the system's separator joins them.
    std::vector<std::string> expected = c.folders;
    // This changes nothing where the separator already is '/'.
    for (std::string& folder : expected) std::replace(folder.begin(), folder.end(), '/', platform::kPathSeparator);
    EXPECT_EQ(platform::buildPerfFolders(c.documents, environment), expected);
  }
}

TEST(PerfFolders, ListOnceBuiltDoesNotFollowTheEnvironment) {
  std::vector<std::string> first;
  {
    ScopedEnv oneDrive("OneDrive", "/tmp/vyx-first");
    // Whichever call first builds the list, later calls return it unchanged after OneDrive changes
    // and PUBLIC appears.
    first = platform::perfFolders();
  }
  // A non-empty list keeps the comparison below from passing trivially.
  ASSERT_FALSE(first.empty());
  ScopedEnv oneDrive("OneDrive", "/tmp/vyx-second");
  ScopedEnv publicFolder("PUBLIC", "/tmp/vyx-public");
  EXPECT_EQ(platform::perfFolders(), first);
}

// --- Instance switch check --------------------------------------------------

// Drives the process-wide switches by hand; no scan falls due in these tests.
class PerfSwitchCheck : public testing::Test {
 protected:
  // Saves the process-wide switches so TearDown can restore them after setSwitches has replaced
  // them.
  void SetUp() override { saved_ = fxbase::perfSwitches(); }
  void TearDown() override { fxbase::perfSwitches() = saved_; }
  void setSwitches(bool on, const std::string& folder, double nextScan) {
    fxbase::perfSwitches() = fxbase::PerfSwitches{on, folder, nextScan};
  }

 private:
  fxbase::PerfSwitches saved_;
};

TEST_F(PerfSwitchCheck, InstanceRereadsTheSwitchesEveryThreeSeconds) {
  PerfLogState state;
  setSwitches(true, "/logs/", 1002.0);
  // The first check reads the switches at once. The instance turns active, takes the folder, opens
  // a window at 1000.0 with its log due at 1005.0, and stamps the frame start with now.
  ASSERT_TRUE(fxbase::perfSwitchCheck(state, 1000.0));
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.logFolder, "/logs/");
  EXPECT_DOUBLE_EQ(state.windowStart, 1000.0);
  EXPECT_DOUBLE_EQ(state.nextLog, 1005.0);
  EXPECT_DOUBLE_EQ(state.frameStart, 1000.0);

  // Switched off in between: measured until the instance looks again.
  setSwitches(false, "", 1003.5);
  // A non-zero count lets the later reset to a fresh window be seen.
  state.frameCount = 7;
  // 1002.9 is before the next reread at 1003.0, three seconds after the first check. So the
  // instance stays active and the call only stamps the frame start.
  EXPECT_TRUE(fxbase::perfSwitchCheck(state, 1002.9));
  EXPECT_DOUBLE_EQ(state.frameStart, 1002.9);
  // At 1003.0 the off switch is read and the call answers false.
  EXPECT_FALSE(fxbase::perfSwitchCheck(state, 1003.0));
  EXPECT_FALSE(state.active);

  // Switched on again: noticed at the next check, with a fresh window.
  setSwitches(true, "/other/", 1010.0);
  // Inactive instances also reread only every three seconds, so 1005.9 is still before the 1006.0
  // reread.
  EXPECT_FALSE(fxbase::perfSwitchCheck(state, 1005.9));
  // Turning on again opens a new window at 1006.0, dropping the seven frames counted before.
  EXPECT_TRUE(fxbase::perfSwitchCheck(state, 1006.0));
  EXPECT_EQ(state.logFolder, "/other/");
  EXPECT_DOUBLE_EQ(state.windowStart, 1006.0);
  EXPECT_EQ(state.frameCount, 0);

  // A check while active keeps the window running.
  EXPECT_TRUE(fxbase::perfSwitchCheck(state, 1009.5));
  EXPECT_DOUBLE_EQ(state.windowStart, 1006.0);
}

TEST_F(PerfSwitchCheck, DueScanReadsTheEnvironment) {
  ScopedEnv env("FX_PERF", "");
  // nextScan 0.0 is already due at 500.0, so this check runs the scan. The scan finds FX_PERF set
  // and schedules the next one at 503.0.
  setSwitches(false, "", 0.0);
  PerfLogState state;
  EXPECT_TRUE(fxbase::perfSwitchCheck(state, 500.0));
  EXPECT_TRUE(fxbase::perfSwitches().perfOn);
  EXPECT_DOUBLE_EQ(fxbase::perfSwitches().nextScan, 503.0);
  // The instance copies whatever folder the scan chose from the real candidate list.
  EXPECT_EQ(state.logFolder, fxbase::perfSwitches().folder);
}

// --- Pass timer -------------------------------------------------------------

const fxbase::PassStageNames kStageNames = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

TEST(PassTimes, LineListsTheStagesInOrder) {
  // Each stage gets three decimals: 2.0004 shows as 2.000, 0.1237 as 0.124 and 10 as 10.000.
  EXPECT_EQ(fxbase::formatPassTimesLine(kStageNames, {0.5, 1.25, 0, 0, 0, 2.0004, 0.1237, 10}),
            "passes ms: stab 0.500 fields 1.250 hist 0.000 pre 0.000 state 0.000 main 2.000 blit 0.124 "
            "debris 10.000\n");
}

TEST(PassTimes, EveryThirtiethCallReportsTheAveragesAndStartsAgain) {
  fxbase::PassTimeSums sums;
  for (int period = 1; period <= 2; ++period) {
    SCOPED_TRACE(period);
    for (int call = 1; call <= 30; ++call) {
      // Index 7, the last stage, gets 3 ms per call in the first period and 6 ms in the second.
      sums.add(static_cast<int>(kStageNames.size()) - 1, 3.0 * period);  // debris
      // 30 ms over the 30 calls averages 1.000, because the divisor is the call count, not the
      // number of samples.
      sums.add(1, call <= 15 ? 2.0 : 0.0);                  // fields: half the calls
      // Index 8 is past the last stage and changes no average.
      sums.add(8, 100.0);                                   // no such stage
      const std::optional<std::string> line = sums.countCall(kStageNames);
      ASSERT_EQ(line.has_value(), call == 30) << call;
      if (line) {
        // The second report shows 6.000, not the 4.5 a running total would give, so the sums
        // restart after each report.
        EXPECT_EQ(*line,
                  "passes ms: stab 0.000 fields 1.000 hist 0.000 pre 0.000 state 0.000 main 0.000 "
                  "blit 0.000 debris " +
                      std::string(period == 1 ? "3.000" : "6.000") + "\n");
      }
    }
  }
}

}  // namespace
