// vyx-render: a command-line FFGL 2.x host. It loads an effect plugin,
// creates a headless OpenGL 4.1 core context, plays a clip (a video, an
// image or its built-in scene) through the plugin frame by frame and writes
// the result as a video, PNG frames and/or a contact sheet, and the blob
// tracks the plugin sends as a table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/hostkit/egl_context.h"
#include "tools/vyx-render/contact_sheet.h"
#include "tools/vyx-render/effect_host.h"
#include "tools/vyx-render/frame_output.h"
#include "tools/vyx-render/frame_source.h"
#include "tools/vyx-render/image_files.h"
#include "tools/vyx-render/options.h"
#include "tools/vyx-render/parameter_settings.h"
#include "tools/vyx-render/progress.h"
#include "tools/vyx-render/scene.h"
#include "tools/vyx-render/track_file.h"

namespace vyxrender {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// How a run ended: the exit status and, on failure, the message that main
// prints once everything the run started (FFmpeg, the plugin) has stopped,
// so that it is the last thing on standard error.
struct Outcome {
  int status = 0;
  std::string message;
};

Outcome failure(const std::string& message, int status = kExitFailure) { return {status, message}; }

std::string pluginPath(const Options& options) {
  std::string path = options.plugin.empty() ? VYX_DEFAULT_PLUGIN : options.plugin;
  // dlopen searches the library path for a bare name; a user means a file.
  if (path.find('/') == std::string::npos) path = "./" + path;
  return path;
}

// Output folders are made as needed, as `mkdir -p` would.
bool makeParentDirectories(const std::string& path, std::string& error) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code failure;
  if (parent.empty() || std::filesystem::is_directory(parent, failure)) return true;
  std::filesystem::create_directories(parent, failure);
  if (failure) error = "cannot create the folder " + parent.string() + ": " + failure.message();
  return !failure;
}

// Finds out whether `path` can be written by opening it for writing, as the
// render will at its end: a file made only to find out is removed again, an
// existing one is left as it is. The error carries the system's reason.
bool checkWritable(const std::string& path, std::string& error) {
  if (!makeParentDirectories(path, error)) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  if (made) unlink(path.c_str());
  return true;
}

// Every file the run will write: the video or the first of its frames, the
// contact sheet and the tracks.
bool checkOutputPaths(const Options& options, std::string& error) {
  std::vector<std::string> paths = {options.sheet, options.tracks};
  if (!options.output.empty()) {
    FramePattern pattern;
    if (!parseFramePattern(options.output, pattern, error)) return false;
    paths.push_back(pattern.present ? pattern.nameFor(1) : options.output);
  }
  for (const std::string& path : paths)
    if (!path.empty() && !checkWritable(path, error)) return false;
  return true;
}

// The settings as the plugin takes them, all checked against its table
// before anything else starts.
bool resolveSettings(const Options& options, const EffectHost& host, std::vector<ParameterSetting>& settings,
                     std::string& error) {
  for (const std::string& assignment : options.settings) {
    ParameterSetting setting;
    if (!resolveSetting(assignment, host.parameters(), setting, error)) return false;
    settings.push_back(setting);
  }
  return true;
}

bool applySettings(const Options& options, const std::vector<ParameterSetting>& settings, EffectHost& host,
                   std::string& error) {
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const ParameterSetting& setting = settings[i];
    const bool accepted =
        setting.isText ? host.setText(setting.index, setting.text) : host.setValue(setting.index, setting.value);
    if (!accepted) {
      error = "the plugin refused --set " + options.settings[i];
      return false;
    }
  }
  return true;
}

int listParameters(const EffectHost& host) {
  const PluginIdentity& id = host.identity();
  std::printf("%s (%s) %u.%u, FFGL %u.%u effect, %zu parameters\n", id.name.c_str(), id.identifier.c_str(),
              id.versionMajor, id.versionMinor, id.apiMajor, id.apiMinor, host.parameters().size());
  std::vector<ParameterRow> rows;
  for (const auto& info : host.parameters())
    rows.push_back({&info, formatValue(info, host.value(info.index), info.isText() ? host.text(info.index) : "")});
  std::fputs(formatParameterTable(rows).c_str(), stdout);
  return 0;
}

Outcome run(const Options& options) {
  const std::string plugin = pluginPath(options);
  struct stat status {};
  if (stat(plugin.c_str(), &status) != 0) {
    return failure("plugin library " + plugin + " not found" +
                   (options.plugin.empty() ? " (build it first: cmake --build build --target VyxPlinset)" : ""));
  }
  const bool rendering = !options.list && !options.reference;

  // The plugin sends to VYX_OSC rather than to any osc.txt, so this run's
  // tracks come here whatever else the machine is set up for.
  std::string error;
  std::unique_ptr<TrackFile> tracks;
  if (rendering && !options.tracks.empty()) {
    tracks = std::make_unique<TrackFile>();
    if (!tracks->open(options.tracks, error)) return failure(error);
    setenv("VYX_OSC", tracks->destination().c_str(), 1);
  }

  // The plugin's table, with the display names an instance gives, checks
  // every setting before any output is touched or FFmpeg is started. The
  // instance is made at the size asked for, or the built-in scene's; a
  // clip of another size gets a new one below.
  hostkit::EglContext context;
  if (!context.create()) return failure("cannot create a headless OpenGL 4.1 context: " + context.error());
  EffectHost host;
  const std::uint32_t firstWidth = options.width ? options.width : BuiltinScene::kDefaultWidth;
  const std::uint32_t firstHeight = options.height ? options.height : BuiltinScene::kDefaultHeight;
  if (!host.load(plugin, error) || !host.instantiate(firstWidth, firstHeight, error)) return failure(error);
  std::vector<ParameterSetting> settings;
  if (!resolveSettings(options, host, settings, error)) return failure(error, kExitUsage);
  if (!applySettings(options, settings, host, error)) return failure(error);
  if (options.list) return {listParameters(host), {}};
  if (options.reference) {
    std::fputs(formatParameterReference(host.parameters()).c_str(), stdout);
    return {};
  }

  if (!checkOutputPaths(options, error)) return failure(error);

  ClipPlan plan;
  std::unique_ptr<FrameSource> source = openFrameSource(options.input, options.width, options.height, options.frames,
                                                        options.hasRate ? &options.rate : nullptr, plan, error);
  if (!source) return failure(error);
  if (plan.width != firstWidth || plan.height != firstHeight) {
    host.releaseInstance();
    if (!host.instantiate(plan.width, plan.height, error) || !applySettings(options, settings, host, error))
      return failure(error);
  }

  FrameOutput output;
  if (!options.output.empty() &&
      !output.open(options.output, plan.width, plan.height, plan.rate, options.opaque, error))
    return failure(error);
  std::unique_ptr<ContactSheet> sheet;
  if (!options.sheet.empty())
    sheet = std::make_unique<ContactSheet>(options.sheetColumns, options.sheetRows, options.sheetWidth, plan.width,
                                           plan.height, plan.frames);

  if (!options.quiet)
    std::fprintf(stderr, "vyx-render: %s through %s, %ux%u, %lld frames at %.3g fps\n", plan.description.c_str(),
                 host.identity().name.c_str(), plan.width, plan.height, static_cast<long long>(plan.frames),
                 plan.rate.value());
  Progress progress(plan.frames, !options.quiet);
  Picture input, rendered;
  std::int64_t done = 0;
  for (; done < plan.frames; ++done) {
    if (!source->next(done, input, error)) {
      if (!error.empty()) return failure(error);
      break;  // the video ended before its reported length
    }
    const double seconds = static_cast<double>(done) * static_cast<double>(plan.rate.denominator) /
                           static_cast<double>(plan.rate.numerator);
    if (!host.renderFrame(input, seconds, options.bpm, rendered, error)) return failure(error);
    if (!options.output.empty() && !output.write(rendered, done + 1, error)) return failure(error);
    if (sheet) sheet->offer(done, rendered);
    if (tracks) tracks->collect(0);
    progress.frameDone(done + 1);
  }
  progress.finish(done);
  if (!source->finish(error)) return failure(error);
  if (done == 0) return failure("the input gave no frames");
  if (!options.output.empty()) {
    if (!output.finish(error)) return failure(error);
    if (!options.quiet) std::fprintf(stderr, "wrote %s\n", output.summary().c_str());
  }
  if (sheet) {
    if (!writeImageFile(options.sheet, sheet->compose(done - 1, rendered), true, error)) return failure(error);
    if (!options.quiet) std::fprintf(stderr, "wrote %s\n", options.sheet.c_str());
  }
  if (tracks) {
    // Bundles are sent during the frame, and the stream's end as the
    // instance is deleted; a short wait covers one that is still on its way.
    host.releaseInstance();
    tracks->collect(50);
    if (!tracks->write(error)) return failure(error);
    if (tracks->frameCount() == 0)
      std::fprintf(stderr, "vyx-render: warning: the plugin sent no blob tracks; %s has none\n",
                   options.tracks.c_str());
    else if (!options.quiet)
      std::fprintf(stderr, "wrote %s (%zu rows from %zu frames)\n", options.tracks.c_str(), tracks->rowCount(),
                   tracks->frameCount());
  }
  host.close();
  return {};
}

}  // namespace
}  // namespace vyxrender

int main(int argc, char** argv) {
  using namespace vyxrender;
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "vyx-render: %s (see vyx-render --help)\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(usageText(VYX_DEFAULT_PLUGIN).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vyx-render %s\n", VYX_VERSION);
    return 0;
  }
  // A dead encoder shows up as a failed write, reported with its path,
  // instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  // The plugin's shader clock follows the host time we send, not the wall
  // clock: the same clip renders to the same frames every time.
  setenv("FX_DEMO_CLOCK", "1", 0);
  const Outcome outcome = run(options);
  if (!outcome.message.empty()) std::fprintf(stderr, "vyx-render: %s\n", outcome.message.c_str());
  return outcome.status;
}
