/*
 * Turns the program's arguments into an Options record, or into false with a one-line message in
 * error. parseOptions reads the arguments once, left to right. It splits "--name=value" forms;
 * otherwise it takes the next argument as the value. Numbers, sizes and rates are checked as they
 * arrive, through parseCount, parseSize and parseFrameRate. After the loop it checks the line as a
 * whole: at most one input, something to write, an output name that parseFramePattern accepts, and
 * a sheet name with a known extension. usageText assembles the help text from the built-in scene's
 * defaults, the default plugin path and videoFormatSummary().
 */
#include "tools/vyx-render/options.h"

#include <cmath>
#include <cstdlib>

#include "tools/vyx-render/frame_output.h"
#include "tools/vyx-render/scene.h"
#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

// Accepts only base-10 text that strtoll consumes to the end and that lies within low..high, and
// leaves value untouched on failure. "12" with 1..16384 gives 12. "12px" fails because end stops
// at 'p'. An overflowing number is clamped by strtoll to the long long limit, so it fails the high
// check.
bool parseCount(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The empty test is needed: on "" strtoll stops at the terminator, so *end alone would look like
  // a complete parse.
  if (text.empty() || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// "640x360" (also with "X" or "*"), each side 1 .. 16384.
bool parseSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
  // "640x360" splits at index 3 into "640" and "360". "1x2x3" fails because "2x3" is not a number.
  // "x360" and "640x" fail because parseCount rejects an empty side.
  const auto x = text.find_first_of("xX*");
  std::int64_t w = 0, h = 0;
  if (x == std::string::npos || !parseCount(text.substr(0, x), 1, 16384, w) ||
      !parseCount(text.substr(x + 1), 1, 16384, h))
    return false;
  // Both sides were range-checked to 1..16384, so the narrowing casts keep their values.
  width = static_cast<std::uint32_t>(w);
  height = static_cast<std::uint32_t>(h);
  return true;
}

}  // namespace

// Only the fields named on the line are written, so options must arrive holding its defaults. The
// first bad argument stops parsing and sets error, and later arguments are not read. A repeated
// value option overwrites the earlier one, except -i and --set, which collect every occurrence.
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Only arguments starting with "--" are split, at the first '='. "--set=Gain=2" gives arg
    // "--set" and value "Gain=2", while "-o=x" stays whole and is rejected as an unknown option.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    }
    // Returns the inline value when there is one; otherwise it consumes the next argument by
    // advancing the loop's i, so that argument is not parsed again as an option. Flags such as
    // --quiet never call take, so "--quiet=1" is accepted and its value ignored.
    auto take = [&](std::string& out) {
      if (hasValue) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      // The next argument is taken as it stands even if it starts with '-': "-o -q" writes to a
      // file named "-q".
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--reference") {
      options.reference = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--opaque") {
      options.opaque = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-p" || arg == "--plugin") {
      if (!take(options.plugin)) return false;
    } else if (arg == "-i" || arg == "--input") {
      if (!take(v)) return false;
      inputs.push_back(v);
    } else if (arg == "-o" || arg == "--output") {
      if (!take(options.output)) return false;
    } else if (arg == "--sheet") {
      if (!take(options.sheet)) return false;
    } else if (arg == "--tracks") {
      if (!take(options.tracks)) return false;
    } else if (arg == "--set") {
      if (!take(v)) return false;
      options.settings.push_back(v);
    } else if (arg == "--frames") {
      if (!take(v)) return false;
      // Zero is refused here, so a frames value of 0 can only come from the default.
      if (!parseCount(v, 1, 10000000, options.frames)) {
        error = "--frames takes a whole number from 1, not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--fps") {
      if (!take(v)) return false;
      if (!parseFrameRate(v, options.rate)) {
        error = "--fps takes a positive rate such as 30, 29.97 or 30000/1001, not \"" + v + "\"";
        return false;
      }
      // Records that --fps was given, since rate is only written on this branch.
      options.hasRate = true;
    } else if (arg == "--size") {
      if (!take(v)) return false;
      if (!parseSize(v, options.width, options.height)) {
        error = "--size takes WIDTHxHEIGHT such as 640x360, not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--sheet-grid") {
      if (!take(v)) return false;
      // parseSize already bounds each side to 1..16384; the grid is further capped at 32 per side,
      // so "40x2" fails.
      if (!parseSize(v, options.sheetColumns, options.sheetRows) || options.sheetColumns > 32 ||
          options.sheetRows > 32) {
        error = "--sheet-grid takes COLUMNSxROWS such as 4x3 (at most 32x32), not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--sheet-width") {
      if (!take(v)) return false;
      std::int64_t width = 0;
      if (!parseCount(v, 64, 16384, width)) {
        error = "--sheet-width takes a width in pixels from 64 to 16384, not \"" + v + "\"";
        return false;
      }
      options.sheetWidth = static_cast<std::uint32_t>(width);
    } else if (arg == "--bpm") {
      if (!take(v)) return false;
      char* end = nullptr;
      // bpm is written before it is checked; a failure returns false at once, so the stored value
      // is not used.
      options.bpm = std::strtof(v.c_str(), &end);
      // isfinite rejects "inf" and "nan", which strtof accepts. The accepted range is above 0 and
      // up to 1000 inclusive.
      if (v.empty() || *end != '\0' || !std::isfinite(options.bpm) || options.bpm <= 0 || options.bpm > 1000) {
        error = "--bpm takes a tempo between 0 and 1000, not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--") {
      // Everything after "--" is an input, even names starting with '-'.
      for (++i; i < argc; ++i) inputs.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      inputs.push_back(arg);
    }
  }
  // Help and version skip the whole-line checks below, so "--help" alone succeeds with no output
  // named.
  if (options.help || options.version) return true;
  if (inputs.size() > 1) {
    // With three or more inputs, only the first two are quoted.
    error = "one input at a time, got \"" + inputs[0] + "\" and \"" + inputs[1] + "\"";
    return false;
  }
  if (!inputs.empty()) options.input = inputs.front();
  // --list and --reference print and exit, so they are the only modes that need no output file.
  if (!options.list && !options.reference && options.output.empty() && options.sheet.empty() &&
      options.tracks.empty()) {
    error = "nothing to write: give --output FILE, --sheet FILE.png and/or --tracks FILE (or --list)";
    return false;
  }
  FramePattern pattern;
  // The pattern is parsed only to validate --output, and parseFramePattern fills error itself when
  // it fails.
  if (!options.output.empty() && !parseFramePattern(options.output, pattern, error)) return false;
  // Both extensions are compared case-insensitively, so "SHEET.PNG" and "sheet.pam" pass.
  if (!options.sheet.empty() && !endsWithNoCase(options.sheet, ".png") && !endsWithNoCase(options.sheet, ".pam")) {
    error = "--sheet writes a PNG: give a name ending in .png, not \"" + options.sheet + "\"";
    return false;
  }
  return true;
}

// Adjacent literals join at compile time. Every + in the chain has a std::string on one side
// (std::to_string, defaultPlugin or videoFormatSummary()), which is what makes the concatenation
// legal.
std::string usageText(const std::string& defaultPlugin) {
  return "Usage: vyx-render [options] [INPUT]\n"
         "Renders a clip through an FFGL 2.x effect plugin, as a video host does, without a GUI.\n"
         "\n"
         "Input (default: a built-in scene of walking figures, " +
         std::to_string(BuiltinScene::kDefaultWidth) + "x" + std::to_string(BuiltinScene::kDefaultHeight) + ", " +
         std::to_string(BuiltinScene::kDefaultFrames) +
         " frames at 30 fps):\n"
         "  INPUT, -i, --input FILE  a video or an image, read with FFmpeg\n"
         "\n"
         "Output (at least one, unless --list):\n"
         "  -o, --output FILE        a video (by extension, below); NAME%04d.png, one PNG per frame;\n"
         "                           NAME.png, the last frame; .pam in place of .png: uncompressed\n"
         "  --sheet FILE.png         a contact sheet: a grid of evenly spaced frames, over black\n"
         "  --sheet-grid CxR         its columns and rows (default 4x3)\n"
         "  --sheet-width PIXELS     its width (default 1280)\n"
         "  --opaque                 composite over black even where the format keeps alpha\n"
         "  --tracks FILE            the blob tracks the plugin sends over OSC, one row per frame and\n"
         "                           track (frame,time,id,x,y,w,h,alpha,age): CSV, or JSON for FILE.json\n"
         "\n"
         "Plugin:\n"
         "  -p, --plugin FILE        the plugin library (default: " +
         defaultPlugin +
         ")\n"
         "  --list                   print the parameter table (with --set: the values set) and exit\n"
         "  --reference              print each parameter as hosts show it, with its default and its\n"
         "                           range or options, for a user's page, and exit\n"
         "  --set NAME=VALUE         set a parameter, by name or display name; option parameters\n"
         "                           also take a label: --set \"Blob Source=Motion\" (repeatable)\n"
         "\n"
         "Clip:\n"
         "  --frames N               frames to render (default: all of a video, 150 of the scene,\n"
         "                           30 of an image)\n"
         "  --fps RATE               frame rate, e.g. 30, 29.97, 30000/1001 (default: the video's, else 30)\n"
         "  --size WxH               output size; the input is scaled to it (default: the input's)\n"
         "  --bpm BPM                tempo sent to the plugin as beat info (default 120)\n"
         "  -q, --quiet              no progress line\n"
         "  -h, --help               this text\n"
         "  --version                vyx-render's version\n"
         "\n"
         "Video formats by extension:\n" +
         videoFormatSummary() +
         "\n"
         "The plugin's clock follows the host time (FX_DEMO_CLOCK is set for it), so the same\n"
         "input and settings give the same frames. With --tracks, vyx-render listens on a loopback\n"
         "port of its own and points the plugin's OSC output there (VYX_OSC is set for it).\n"
         "Exit status: 0 done, 1 failed, 2 bad command line, parameter or value.\n";
}

}  // namespace vyxrender
