// vyx-render run as a child process, the way a user or a script runs it:
// exit status, messages on standard error and the files it writes. Frames
// are read back from PAM output (uncompressed RGBA, straight alpha).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/box_tints.h"

// The process environment; runRender copies it into each child, swapping out the PATH entry when a
// replacement is given.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One finished run: `status` is the exit code, 128 plus the signal number if a signal ended the
// child, or -1 if it never started; `out` and `err` hold all of standard output and standard
// error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string rather than
// failing.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory of its own for each test's files.
fs::path outputDir() {
  // The directory is named after the running TEST and emptied first, so files from an earlier run
  // cannot satisfy the `fs::exists` checks that some tests make.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(VYX_TEST_OUTPUT_DIR) / "vyx-render" / test->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs vyx-render with an argument vector (no shell); `path` replaces PATH
// when given.
ToolRun runRender(const std::vector<std::string>& args, const std::string& path = {}) {
  // Per test, since ctest runs tests in parallel.
  const fs::path logs = fs::path(VYX_TEST_OUTPUT_DIR) / "vyx-render" / "logs";
  fs::create_directories(logs);
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Standard output and error go to separate files named after the test, e.g.
  // logs/RefusesBadSettingsWithTheReason.err; a test that runs the tool several times reuses them,
  // and each run truncates them before they are read back.
  const std::string outFile = (logs / (test + ".out")).string(), errFile = (logs / (test + ".err")).string();
  // argv[0] is the tool's own path, and posix_spawn (not posix_spawnp) runs it as given, so a
  // replaced PATH changes only what the tool itself finds, such as FFmpeg.
  std::vector<std::string> argv = {VYX_RENDER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // `data()` gives writable pointers into the strings of `argv`, which must stay alive until the
  // spawn has returned.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  // `rfind(x, 0) == 0` is a starts-with test: with a replacement, every entry beginning "PATH=" is
  // dropped and one is appended below; an entry such as "MYPATH=..." is kept, since the prefix
  // must sit at position 0.
  for (char** e = environ; *e; ++e)
    if (path.empty() || std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
  if (!path.empty()) env.push_back("PATH=" + path);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so a tool that tries to read it gets end of file at once
  // instead of waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ToolRun run;
  // posix_spawn reports failure through its return value; on failure `run` keeps status -1 and
  // empty output.
  const int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << VYX_RENDER_PATH;
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Folds a signal into the status the way a shell does: a child ended by signal 11 reports 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

// Exit status and the whole of standard error, for failure messages.
std::string describe(const ToolRun& run) { return "exit " + std::to_string(run.status) + ", stderr:\n" + run.err; }

// A decoded PAM image: `depth` bytes per pixel, rows stored from the top.
struct Pam {
  std::uint32_t width = 0, height = 0, depth = 0;
  std::vector<std::uint8_t> pixels;  // top row first
  // Points at the first channel of pixel (x, y) with no bounds check, so x must be below width and
  // y below height; e.g. width 32, depth 4: at(10, 4) starts at byte (4 * 32 + 10) * 4 = 552.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &pixels[(y * width + x) * depth]; }
};

Pam readPam(const fs::path& path) {
  Pam pam;
  const std::string data = readFile(path);
  // The header runs up to "ENDHDR\n"; without it the file is reported and an empty Pam comes back.
  const auto end = data.find("ENDHDR\n");
  if (end == std::string::npos) {
    ADD_FAILURE() << path << " is not a PAM file";
    return pam;
  }
  std::istringstream header(data.substr(0, end));
  // Keys other than WIDTH, HEIGHT and DEPTH, and their values, are read as words and ignored.
  for (std::string key; header >> key;) {
    if (key == "WIDTH")
      header >> pam.width;
    else if (key == "HEIGHT")
      header >> pam.height;
    else if (key == "DEPTH")
      header >> pam.depth;
  }
  // The 7 characters of "ENDHDR\n" are skipped; everything after them is pixel data.
  pam.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(end + 7), data.end());
  // Catches truncated or padded data: 320 x 180 at depth 4 must be exactly 230400 bytes.
  EXPECT_EQ(pam.pixels.size(), std::size_t(pam.width) * pam.height * pam.depth) << path;
  return pam;
}

// Width and height from a PNG's header, after checking its signature.
std::pair<std::uint32_t, std::uint32_t> pngSize(const fs::path& path) {
  const std::string data = readFile(path);
  // After the 8-byte signature comes the first chunk's 4-byte length, then its type at bytes
  // 12..15, which must be IHDR; width and height follow at 16 and 20, hence the 24-byte minimum.
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0) {
    ADD_FAILURE() << path << " is not a PNG file";
    return {0, 0};
  }
  // Big-endian 32-bit read: bytes 00 00 00 A0 give 160.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(data[at])) << 24 | std::uint32_t(std::uint8_t(data[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(data[at + 2])) << 8 | std::uint32_t(std::uint8_t(data[at + 3]));
  };
  return {be32(16), be32(20)};
}

using boxtints::Tint;
using boxtints::TintCount;
using boxtints::tintOf;

TintCount countTints(const Pam& pam) {
  // Counts over every pixel, stepping `depth` bytes from one pixel to the next.
  return boxtints::countTints(pam.pixels.data(), std::size_t(pam.width) * pam.height, pam.depth);
}

// The row of the --list table for a parameter, split at runs of blanks.
std::vector<std::string> tableRow(const std::string& table, const std::string& name) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    // Cells are split at runs of two or more blanks, so a single space inside a display name such
    // as "Blob Source" stays within one cell; e.g. "  3  Blob Source  Blob_Source  option" gives
    // 3, Blob Source, Blob_Source, option.
    std::size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
      const std::size_t gap = line.find("  ", at);
      cells.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
      // Skips the whole run of blanks; blanks at the end of a line end the loop without adding an
      // empty cell.
      at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    }
    // The third cell holds the parameter's name; lines with fewer than three cells never match.
    if (cells.size() > 2 && cells[2] == name) return cells;
  }
  // On a miss, the empty row makes a caller's `.at(5)` throw std::out_of_range, which adds a
  // second failure.
  ADD_FAILURE() << "no row for " << name << " in:\n" << table;
  return {};
}

// Looks for an executable `program` in each colon-separated PATH directory, skipping empty
// entries.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

TEST(VyxRender, BuiltInSceneGetsTintedBoxesFromTheRealEffect) {
  const fs::path dir = outputDir();
  const ToolRun run = runRender(
      {"-q", "--frames", "10", "--size", "320x180", "--set", "Scope=Person", "-o", (dir / "frame-%02d.pam").string()});
  ASSERT_EQ(run.status, 0) << describe(run);
  // Frame 1: no blob has been read back yet, so nothing is tinted.
  const TintCount first = countTints(readPam(dir / "frame-01.pam"));
  EXPECT_EQ(first.red + first.green + first.blue, 0);
  // Frame 10: the three figures are tracked, one box per tint colour.
  const Pam last = readPam(dir / "frame-10.pam");
  ASSERT_EQ(last.width, 320u);
  ASSERT_EQ(last.height, 180u);
  const TintCount tinted = countTints(last);
  // Each tint needs more than 200 pixels, so each of the three boxes must actually be drawn, not
  // just touched by stray pixels.
  EXPECT_GT(tinted.red, 200);
  EXPECT_GT(tinted.green, 200);
  EXPECT_GT(tinted.blue, 200);
}

TEST(VyxRender, ListShowsValuesSetByNameDisplayNameAndOptionLabel) {
  // A parameter can be set by its name (Motion_Decay), by its display name in any case ("render
  // scale"), by option label (Motion), or by option position (Material=3).
  const ToolRun run = runRender({"--list", "--set", "Blob Source=Motion", "--set", "Motion_Decay=0.5", "--set",
                                 "render scale=50%", "--set", "Material=3"});
  ASSERT_EQ(run.status, 0) << describe(run);
  // A starts-with test on the first line of the listing.
  EXPECT_EQ(run.out.rfind("Vyx Plinset (K3T8) 1.0, FFGL 2.1 effect, ", 0), 0u) << run.out;
  // Columns: index, display name, name, type, default, value, range or options.
  const auto source = tableRow(run.out, "Blob_Source");
  // All seven columns must be present, which also proves that the range column of an option row is
  // not split at its single spaces.
  ASSERT_EQ(source.size(), 7u);
  EXPECT_EQ(source[1], "Blob Source");
  EXPECT_EQ(source[3], "option");
  EXPECT_EQ(source[4], "Person");
  EXPECT_EQ(source[5], "Motion");
  EXPECT_EQ(source[6], "Motion | Bright | Person");
  EXPECT_EQ(tableRow(run.out, "Motion_Decay").at(5), "0.5");
  EXPECT_EQ(tableRow(run.out, "Render_Scale").at(5), "50%");
  EXPECT_EQ(tableRow(run.out, "Material").at(5), "Solid");  // an option by its position
  EXPECT_EQ(tableRow(run.out, "Threshold").at(6), "0.02 .. 0.98");
}

TEST(VyxRender, RefusesBadSettingsWithTheReason) {
  // Each bad setting must stop the run with status 2, print its reason on standard error and print
  // nothing on standard output, not even the list.
  const struct {
    const char* setting;
    const char* message;
  } cases[] = {
      {"Threshold=2", "Threshold = 2 is out of range: Threshold takes 0.02 .. 0.98"},
      {"Max Blobs=0.5", "takes 1 .. 16"},
      {"Treshold=0.5", "unknown parameter \"Treshold\" (did you mean \"Threshold\"?)"},
      {"Source=1", "did you mean \"Blob Source\" or \"Mask Source\"?"},
      {"Blob Source=Sideways", "\"Sideways\" is not an option of Blob Source (options: Motion, Bright, Person)"},
      {"Blob Source=3", "is not an option of Blob Source"},
      {"Mix=lots", "Mix takes a number, not \"lots\""},
      {"Mix", "--set needs NAME=VALUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // A separate run for each case, so one refusal cannot hide another.
    const ToolRun run = runRender({"--list", "--set", c.setting});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// The last line of a run's messages.
std::string lastLine(const std::string& text) {
  // Trailing newlines are dropped first: "a\nb\n\n" becomes "a\nb", giving "b". Empty or
  // all-newline text gives an empty string, since npos + 1 wraps to 0.
  const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
  return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

TEST(VyxRender, PrintsItsVersionAndTheParameterReference) {
  const ToolRun version = runRender({"--version"});
  ASSERT_EQ(version.status, 0) << describe(version);
  // The version line must match exactly, trailing newline included.
  EXPECT_EQ(version.out, std::string("vyx-render ") + VYX_VERSION + "\n");

  // The user's page table: every parameter under the name hosts show, no
  // line wider than 78 columns, wrapped option lists marked as continued.
  const ToolRun reference = runRender({"--reference"});
  ASSERT_EQ(reference.status, 0) << describe(reference);
  std::istringstream lines(reference.out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 78u) << line;
    all.push_back(line);
  }
  // More than 20 lines, so a truncated reference fails; the first line is the column header.
  ASSERT_GT(all.size(), 20u);
  EXPECT_EQ(all[0].rfind("Parameter ", 0), 0u) << all[0];
  // Index of the first line starting with `start`; on a miss a failure is recorded and the last
  // index is returned, so the subscripts below stay valid. The trailing blank in each key keeps a
  // longer name with the same first word from matching.
  const auto row = [&](const std::string& start) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no row " << start << " in:\n" << reference.out;
    return all.size() - 1;
  };
  // regex_match needs the whole line: name, default and range, separated by runs of blanks.
  EXPECT_TRUE(std::regex_match(all[row("Threshold ")], std::regex("Threshold +0\\.5 +0\\.02 \\.\\. 0\\.98")));
  EXPECT_TRUE(
      std::regex_match(all[row("Blob Source ")], std::regex("Blob Source +Person +Motion \\| Bright \\| Person")));
  const std::size_t material = row("Material ");
  ASSERT_LT(material + 1, all.size());
  // Material's option list is too long for one line, so its first line ends in " |" to mark that
  // the list goes on.
  EXPECT_EQ(all[material].substr(all[material].size() - 2), " |") << all[material];
  // The continuation is indented to the column where "None |" begins on the row above, i.e. under
  // the start of the option list.
  EXPECT_EQ(all[material + 1].find_first_not_of(' '), all[material].find("None |")) << all[material + 1];
}

// Settings and every output path are checked before FFmpeg starts or a frame
// is rendered: with no FFmpeg on PATH these runs would otherwise stop at
// FFmpeg, and no frame file may appear. vyx-render's message comes last.
TEST(VyxRender, ChecksSettingsAndOutputsBeforeStartingWork) {
  const fs::path dir = outputDir();
  // An empty directory given as the only PATH entry, so FFmpeg cannot be found.
  const fs::path noFfmpeg = dir / "empty-path";
  fs::create_directories(noFfmpeg);
  // A file named like a video input, which could only be read through FFmpeg.
  std::ofstream(dir / "clip.mp4") << "a clip FFmpeg would be asked about";
  // Directories named like output files, so that opening them for writing fails with "Is a
  // directory"; seq-1.png is the first name the seq-%d.png pattern produces.
  for (const char* name : {"folder.png", "folder.csv", "folder.mp4", "seq-1.png"}) fs::create_directories(dir / name);
  const std::string frames = (dir / "frame-%d.pam").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"misspelt setting on a clip",
       {"--set", "Treshold=0.5", "-o", frames, (dir / "clip.mp4").string()},
       2,
       "unknown parameter \"Treshold\" (did you mean \"Threshold\"?)"},
      {"refused value on a clip", {"--set", "Mix=5", "-o", frames, (dir / "clip.mp4").string()}, 2, "Mix takes 0 .. 1"},
      {"unwritable sheet",
       {"-o", frames, "--sheet", (dir / "folder.png").string()},
       1,
       "cannot write " + (dir / "folder.png").string() + ": Is a directory"},
      {"unwritable tracks",
       {"-o", frames, "--tracks", (dir / "folder.csv").string()},
       1,
       "cannot write " + (dir / "folder.csv").string() + ": Is a directory"},
      {"unwritable video", {"-o", (dir / "folder.mp4").string()}, 1, "folder.mp4: Is a directory"},
      {"unwritable frames",
       {"-o", (dir / "seq-%d.png").string(), "--tracks", (dir / "tracks.csv").string()},
       1,
       "cannot write " + (dir / "seq-1.png").string() + ": Is a directory"},
      {"folder under a file",
       {"-o", frames, "--sheet", (dir / "clip.mp4" / "sheet.png").string()},
       1,
       "cannot create the folder " + (dir / "clip.mp4").string()},
  };
  // Setting errors end with status 2 and output errors with status 1; every case writes into the
  // same directory, so a frame or tracks file left by one case also fails the cases after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-q", "--size", "64x36", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Without FFmpeg, a run that got as far as starting work would fail on FFmpeg instead of
    // reporting the expected message.
    const ToolRun run = runRender(args, noFfmpeg.string());
    EXPECT_EQ(run.status, c.status) << describe(run);
    // The expected reason must be on the last line of standard error, and that line must start
    // with "vyx-render: ".
    EXPECT_NE(lastLine(run.err).find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(lastLine(run.err).rfind("vyx-render: ", 0), 0u) << run.err;
    // frames is dir/frame-%d.pam, so frame-1.pam would be the first file written if rendering had
    // started.
    EXPECT_FALSE(fs::exists(dir / "frame-1.pam"));
    EXPECT_FALSE(fs::exists(dir / "tracks.csv")) << "a file made only to check the path stays";
  }
}

// A write that fails says why, in the system's words: /dev/full takes the
// open but no byte.
TEST(VyxRender, WriteErrorsGiveTheSystemsReason) {
  const fs::path dir = outputDir();
  for (const char* name : {"full.png", "full.csv", "full.pam"}) fs::create_symlink("/dev/full", dir / name);
  // Each kind of output is tried in its own run: contact sheet, tracks file and frame file.
  for (const std::vector<std::string>& outputs :
       std::vector<std::vector<std::string>>{{"--sheet", (dir / "full.png").string()},
                                             {"--set", "Scope=Person", "--tracks", (dir / "full.csv").string()},
                                             {"-o", (dir / "full.pam").string()}}) {
    SCOPED_TRACE(outputs.back());
    std::vector<std::string> args = {"-q", "--size", "64x36", "--frames", "2"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const ToolRun run = runRender(args);
    EXPECT_EQ(run.status, 1) << describe(run);
    // The whole last line is pinned, with the system's text for ENOSPC.
    EXPECT_EQ(lastLine(run.err), "vyx-render: cannot write " + outputs.back() + ": No space left on device") << run.err;
  }
}

TEST(VyxRender, ReportsUnusablePluginsInputsAndAMissingFfmpeg) {
  const fs::path dir = outputDir();
  // Any shared library without plugMain will do: the C library we run on.
  Dl_info libc{};
  // dladdr gives the path of the loaded object that holds std::exit.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::exit), &libc), 0);
  const std::string notAPlugin = libc.dli_fname;
  const fs::path noFfmpeg = dir / "empty-path";
  fs::create_directories(noFfmpeg);
  // Text in a file named like a picture: a readable file that is not an image.
  std::ofstream(dir / "still.png") << "not a picture";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string path;
    std::string message;
  } cases[] = {
      {"non-FFGL library",
       {"--list", "-p", notAPlugin},
       "",
       notAPlugin + " is not an FFGL plugin: it exports no plugMain"},
      {"missing plugin", {"--list", "-p", (dir / "none.so").string()}, "", "none.so not found"},
      {"missing input",
       {"-o", (dir / "x.png").string(), (dir / "none.mp4").string()},
       "",
       "cannot read input " + (dir / "none.mp4").string() + ": No such file or directory"},
      {"missing FFmpeg for output",
       {"--frames", "1", "--size", "64x36", "-o", (dir / "x.mp4").string()},
       noFfmpeg.string(),
       "FFmpeg is needed to write " + (dir / "x.mp4").string()},
      {"missing FFmpeg for input",
       {"-o", (dir / "x.png").string(), (dir / "still.png").string()},
       noFfmpeg.string(),
       "FFmpeg is needed to read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty `path` keeps the test's own PATH.
    const ToolRun run = runRender(c.args, c.path);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Only with ffprobe installed does the fake still.png reach FFmpeg; it must then be refused as
  // an unreadable input.
  if (onPath("ffprobe")) {
    const ToolRun run = runRender({"-o", (dir / "x.png").string(), (dir / "still.png").string()});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_NE(run.err.find("cannot read input " + (dir / "still.png").string()), std::string::npos) << run.err;
  }
}

TEST(VyxRender, SameSettingsGiveTheSameFrames) {
  const fs::path dir = outputDir();
  for (const char* name : {"a", "b"}) {
    // The two runs differ only in their output names.
    const ToolRun run = runRender({"-q", "--frames", "6", "--size", "160x90", "-o", (dir / name).string() + "-%d.pam"});
    ASSERT_EQ(run.status, 0) << describe(run);
  }
  for (int frame = 1; frame <= 6; ++frame) {
    const std::string a = readFile(dir / ("a-" + std::to_string(frame) + ".pam"));
    // A missing file also reads as empty, so two missing files would otherwise compare equal.
    EXPECT_FALSE(a.empty());
    // The files are compared byte for byte, header included.
    EXPECT_TRUE(a == readFile(dir / ("b-" + std::to_string(frame) + ".pam"))) << "frame " << frame;
  }
}

TEST(VyxRender, WritesPngFramesAndAContactSheet) {
  const fs::path dir = outputDir();
  const ToolRun run = runRender({"--frames", "4", "--size", "160x90", "-o", (dir / "seq-%03d.png").string(), "--sheet",
                                 (dir / "sheet.png").string(), "--sheet-grid", "2x2"});
  ASSERT_EQ(run.status, 0) << describe(run);
  for (const char* name : {"seq-001.png", "seq-002.png", "seq-003.png", "seq-004.png"})
    EXPECT_EQ(pngSize(dir / name), std::make_pair(160u, 90u)) << name;
  // Exactly four frames are written: no fifth file.
  EXPECT_FALSE(fs::exists(dir / "seq-005.png"));
  // Four cells of 160 x 90 with 4-pixel gaps around and between them.
  EXPECT_EQ(pngSize(dir / "sheet.png"), std::make_pair(4 + 2 * (160u + 4), 4 + 2 * (90u + 4)));
  // The progress report ends with the totals.
  EXPECT_NE(run.err.find("rendered 4 frames in "), std::string::npos) << run.err;
}

// With "Mix" 0 and "Inertia" 0 the effect shows its input unchanged, so a
// clip written by one run and read back by another must come out as the
// frames of the first run (within rounding of the straight-alpha round trip).
TEST(VyxRender, VideoAndImageInputsPlayThroughFfmpeg) {
  if (!onPath("ffmpeg") || !onPath("ffprobe")) GTEST_SKIP() << "FFmpeg is not installed";
  const fs::path dir = outputDir();
  const std::vector<std::string> clip = {"-q", "--frames", "5", "--size", "160x90"};
  // The same five-frame render is written four times: as reference frames, a Matroska clip, an MP4
  // clip and a single PNG. The checks below compare last.png with ref-5.pam, so the PNG holds the
  // final frame.
  for (const std::string output : {"ref-%d.pam", "clip.mkv", "clip.mp4", "last.png"}) {
    std::vector<std::string> args = clip;
    args.insert(args.end(), {"-o", (dir / output).string()});
    const ToolRun run = runRender(args);
    ASSERT_EQ(run.status, 0) << output << ": " << describe(run);
  }
  // Steps four bytes at a time, so both images must have depth 4. Premultiplying makes any two
  // pixels with alpha 0 equal whatever their colour; e.g. colour 200 at alpha 128 compares as 200
  // * 128 / 255 = 100.
  auto expectSame = [](const Pam& expected, const Pam& actual) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int worst = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); i += 4)
      for (int c = 0; c < 4; ++c) {
        // Compare premultiplied, as the pictures are made.
        const int a = expected.pixels[i + c] * (c == 3 ? 255 : expected.pixels[i + 3]) / 255;
        const int b = actual.pixels[i + c] * (c == 3 ? 255 : actual.pixels[i + 3]) / 255;
        worst = std::max(worst, std::abs(a - b));
      }
    // At most 2 levels apart in any channel of any pixel.
    EXPECT_LE(worst, 2);
  };
  const struct {
    const char* input;
    const char* frames;
    int count;
  } inputs[] = {{"clip.mkv", nullptr, 5}, {"last.png", "2", 2}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.input);
    const std::string out = std::string(input.input) + "-";
    std::vector<std::string> args = {"-q",
                                     "--set",
                                     "Mix=0",
                                     "--set",
                                     "Inertia=0",
                                     "-o",
                                     (dir / out).string() + "%d.pam",
                                     (dir / input.input).string()};
    // --frames is appended after the input path, where the run still accepts it.
    if (input.frames) args.insert(args.end(), {"--frames", input.frames});
    const ToolRun run = runRender(args);
    ASSERT_EQ(run.status, 0) << describe(run);
    for (int frame = 1; frame <= input.count; ++frame) {
      SCOPED_TRACE(frame);
      const int reference = input.frames ? 5 : frame;
      expectSame(readPam(dir / ("ref-" + std::to_string(reference) + ".pam")),
                 readPam(dir / (out + std::to_string(frame) + ".pam")));
    }
    EXPECT_FALSE(fs::exists(dir / (out + std::to_string(input.count + 1) + ".pam")));
  }
  // The H.264 clip keeps its length and size.
  const ToolRun run = runRender({"-q", "-o", (dir / "mp4-%d.pam").string(), (dir / "clip.mp4").string()});
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_TRUE(fs::exists(dir / "mp4-5.pam"));
  EXPECT_FALSE(fs::exists(dir / "mp4-6.pam"));
  EXPECT_EQ(readPam(dir / "mp4-5.pam").width, 160u);
}

// The test effect writes the frame counter (column 5, red) and the bar phase
// (column 4, alpha) into its output: the host sends one frame per picture
// and beat info that follows the clip's time at its frame rate.
TEST(VyxRender, DrivesFramesAndBeatAtTheClipRate) {
  const fs::path dir = outputDir();
  // 10 frames per second at 90 beats per minute, on a picture just large enough for the sampled
  // pixels.
  const ToolRun run = runRender({"-q", "-p", VYX_TEST_EFFECT_PATH, "--frames", "4", "--size", "32x8", "--fps", "10",
                                 "--bpm", "90", "-o", (dir / "t-%d.pam").string()});
  ASSERT_EQ(run.status, 0) << describe(run);
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    const Pam pam = readPam(dir / ("t-" + std::to_string(frame) + ".pam"));
    ASSERT_EQ(pam.width, 32u);
    // The first frame the host sends is counted as 1.
    EXPECT_EQ(pam.at(10, 4)[0], frame);
    // Frame 3 is at 0.2 s, i.e. 0.2 * 90 / 60 = 0.3 beats; the expected value, 0.3 / 4 * 255 =
    // 19.1, treats a bar as four beats, within one level.
    const double beats = (frame - 1) / 10.0 * 90.0 / 60.0;
    EXPECT_NEAR(pam.at(8, 4)[3], (beats / 4.0) * 255.0, 1.0);
  }
}

// --tracks: vyx-render listens for the plugin's OSC as other software would
// and writes one row per frame and track. The rows of the last frame are the
// boxes drawn in it: nearly every tinted pixel lies inside one of them, which
// pins the coordinates (centre and size, from the top-left corner).
TEST(VyxRender, TracksFileHoldsTheBoxesTheFramesShow) {
  const fs::path dir = outputDir();
  const ToolRun run = runRender({"-q", "--frames", "10", "--size", "320x180", "--set", "Scope=Person", "-o",
                                 (dir / "frame-%02d.pam").string(), "--tracks", (dir / "tracks.csv").string()});
  ASSERT_EQ(run.status, 0) << describe(run);

  std::istringstream csv(readFile(dir / "tracks.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "frame,time,id,x,y,w,h,alpha,age");
  struct Row {
    int frame, id, age;
    double time, x, y, w, h, alpha;
  };
  std::vector<Row> rows;
  while (std::getline(csv, line)) {
    Row r{};
    char tail = 0;
    // The trailing %c catches text after the age: a clean row converts exactly 9 fields, while an
    // extra character makes 10 and a malformed row fewer.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%d,%lf,%lf,%lf,%lf,%lf,%d%c", &r.frame, &r.time, &r.id, &r.x, &r.y,
                          &r.w, &r.h, &r.alpha, &r.age, &tail),
              9)
        << line;
    // Rows come in frame order; several rows may share a frame.
    EXPECT_GE(r.frame, rows.empty() ? 1 : rows.back().frame) << line;
    // No --fps is given, so 30 fps is expected: frame 10 is at 0.3 s.
    EXPECT_NEAR(r.time, (r.frame - 1) / 30.0, 1e-6) << "host time of the frame at 30 fps: " << line;
    EXPECT_GT(r.id, 0);
    EXPECT_GE(r.age, 1);
    EXPECT_GT(r.alpha, 0.0);
    EXPECT_LE(r.alpha, 1.0);
    // Position and size are fractions of the picture, from 0 to 1.
    for (double v : {r.x, r.y, r.w, r.h}) {
      EXPECT_GE(v, 0.0) << line;
      EXPECT_LE(v, 1.0) << line;
    }
    rows.push_back(r);
  }

  std::vector<Row> last;
  for (const Row& r : rows)
    if (r.frame == 10) last.push_back(r);
  // At frame 10 the three figures have exactly three tracks.
  ASSERT_EQ(last.size(), 3u) << "one track per figure";

  const Pam picture = readPam(dir / "frame-10.pam");
  int inside = 0, outside = 0;
  std::vector<int> perBox(last.size(), 0);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      if (tintOf(picture.at(x, y)) == Tint::None) continue;
      bool found = false;
      for (std::size_t i = 0; i < last.size(); ++i) {
        // Pixel centres, with two pixels to spare for the outline.
        const double px = (x + 0.5) / picture.width, py = (y + 0.5) / picture.height;
        const double spareX = 2.0 / picture.width, spareY = 2.0 / picture.height;
        // A pixel inside several boxes counts towards each of them, but only once towards
        // `inside`.
        if (std::abs(px - last[i].x) <= last[i].w / 2 + spareX && std::abs(py - last[i].y) <= last[i].h / 2 + spareY) {
          ++perBox[i];
          found = true;
        }
      }
      ++(found ? inside : outside);
    }
  EXPECT_GT(inside, 600);
  EXPECT_LE(outside, inside / 20) << "tinted pixels outside every box of the tracks file";
  // Each box must hold over 100 tinted pixels, so none of the three rows can describe an empty
  // box.
  for (int count : perBox) EXPECT_GT(count, 100);
}

TEST(VyxRender, TracksAsJsonAndAWarningWhenThePluginSendsNone) {
  const fs::path dir = outputDir();
  const ToolRun run = runRender(
      {"-q", "--frames", "6", "--size", "160x90", "--set", "Scope=Person", "--tracks", (dir / "tracks.json").string()});
  ASSERT_EQ(run.status, 0) << describe(run);
  const std::string json = readFile(dir / "tracks.json");
  ASSERT_GE(json.size(), 4u);
  // The file is a JSON array with one object per line: "[\n" first and "\n]\n" last.
  EXPECT_EQ(json.substr(0, 2), "[\n");
  EXPECT_EQ(json.substr(json.size() - 3), "\n]\n");
  const std::regex object(
      R"(  \{"frame": \d+, "time": [-+.e\d]+, "id": \d+, "x": [-+.e\d]+, "y": [-+.e\d]+, "w": [-+.e\d]+, )"
      R"("h": [-+.e\d]+, "alpha": [-+.e\d]+, "age": \d+\},?)");
  // Drops the two leading and three trailing characters, leaving only the object lines.
  std::istringstream lines(json.substr(2, json.size() - 5));
  int objects = 0;
  // Every line must be an object with all nine fields in order; the regex allows a trailing comma
  // so the last line can go without one.
  for (std::string line; std::getline(lines, line); ++objects) EXPECT_TRUE(std::regex_match(line, object)) << line;
  EXPECT_GT(objects, 0);

  // The test effect tracks nothing: the file has only its header.
  const ToolRun none = runRender(
      {"-q", "-p", VYX_TEST_EFFECT_PATH, "--frames", "2", "--size", "32x8", "--tracks", (dir / "none.csv").string()});
  ASSERT_EQ(none.status, 0) << describe(none);
  EXPECT_NE(none.err.find("the plugin sent no blob tracks"), std::string::npos) << none.err;
  // Only the header row is written.
  EXPECT_EQ(readFile(dir / "none.csv"), "frame,time,id,x,y,w,h,alpha,age\n");
}

}  // namespace
