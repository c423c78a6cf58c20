// vyx-render: a command-line FFGL 2.x host. It loads an effect plugin,
// creates a headless OpenGL 4.1 core context, plays a clip (a video, an
// image or its built-in scene) through the plugin frame by frame and writes
// the result as a video, PNG frames and/or a contact sheet, and the blob
// tracks the plugin sends as a table.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/hostkit/egl_context.h"
#include "tools/vyx-render/contact_sheet.h"
#include "tools/vyx-render/effect_host.h"
#include "tools/vyx-render/frame_output.h"
#include "tools/vyx-render/frame_source.h"
#include "tools/vyx-render/image_files.h"
#include "tools/vyx-render/options.h"
#include "tools/vyx-render/parameter_settings.h"
#include "tools/vyx-render/progress.h"
#include "tools/vyx-render/track_file.h"

namespace vyxrender {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message, int status = kExitFailure) {
  std::fprintf(stderr, "vyx-render: %s\n", message.c_str());
  return status;
}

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

int run(const Options& options) {
  const std::string plugin = pluginPath(options);
  struct stat status {};
  if (stat(plugin.c_str(), &status) != 0) {
    return fail("plugin library " + plugin + " not found" +
                (options.plugin.empty() ? " (build it first: cmake --build build --target VyxPlinset)" : ""));
  }

  // Open the input before any GL work, so a bad input fails at once.
  ClipPlan plan;
  std::unique_ptr<FrameSource> source;
  std::string error;
  if (!options.list) {
    source = openFrameSource(options.input, options.width, options.height, options.frames,
                             options.hasRate ? &options.rate : nullptr, plan, error);
    if (!source) return fail(error);
  } else {
    plan.width = options.width ? options.width : BuiltinScene::kDefaultWidth;
    plan.height = options.height ? options.height : BuiltinScene::kDefaultHeight;
  }

  // The plugin sends to VYX_OSC rather than to any osc.txt, so this run's
  // tracks come here whatever else the machine is set up for.
  std::unique_ptr<TrackFile> tracks;
  if (!options.list && !options.tracks.empty()) {
    tracks = std::make_unique<TrackFile>();
    if (!tracks->open(options.tracks, error)) return fail(error);
    setenv("VYX_OSC", tracks->destination().c_str(), 1);
  }

  hostkit::EglContext context;
  if (!context.create()) return fail("cannot create a headless OpenGL 4.1 context: " + context.error());
  EffectHost host;
  if (!host.load(plugin, error) || !host.instantiate(plan.width, plan.height, error)) return fail(error);

  for (const std::string& assignment : options.settings) {
    ParameterSetting setting;
    if (!resolveSetting(assignment, host.parameters(), setting, error)) return fail(error, kExitUsage);
    const bool accepted =
        setting.isText ? host.setText(setting.index, setting.text) : host.setValue(setting.index, setting.value);
    if (!accepted) return fail("the plugin refused --set " + assignment);
  }
  if (options.list) return listParameters(host);

  for (const std::string& path : {options.output, options.sheet, options.tracks})
    if (!path.empty() && !makeParentDirectories(path, error)) return fail(error);
  FrameOutput output;
  if (!options.output.empty() &&
      !output.open(options.output, plan.width, plan.height, plan.rate, options.opaque, error))
    return fail(error);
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
      if (!error.empty()) return fail(error);
      break;  // the video ended before its reported length
    }
    const double seconds = static_cast<double>(done) * static_cast<double>(plan.rate.denominator) /
                           static_cast<double>(plan.rate.numerator);
    if (!host.renderFrame(input, seconds, options.bpm, rendered, error)) return fail(error);
    if (!options.output.empty() && !output.write(rendered, done + 1, error)) return fail(error);
    if (sheet) sheet->offer(done, rendered);
    if (tracks) tracks->collect(0);
    progress.frameDone(done + 1);
  }
  progress.finish(done);
  if (!source->finish(error)) return fail(error);
  if (done == 0) return fail("the input gave no frames");
  if (!options.output.empty()) {
    if (!output.finish(error)) return fail(error);
    if (!options.quiet) std::fprintf(stderr, "wrote %s\n", output.summary().c_str());
  }
  if (sheet) {
    if (!writeImageFile(options.sheet, sheet->compose(done - 1, rendered), true, error)) return fail(error);
    if (!options.quiet) std::fprintf(stderr, "wrote %s\n", options.sheet.c_str());
  }
  if (tracks) {
    // Bundles are sent during the frame; a short wait covers one that is
    // still on its way.
    tracks->collect(50);
    if (!tracks->write(error)) return fail(error);
    if (tracks->frameCount() == 0)
      std::fprintf(stderr, "vyx-render: warning: the plugin sent no blob tracks; %s has none\n",
                   options.tracks.c_str());
    else if (!options.quiet)
      std::fprintf(stderr, "wrote %s (%zu rows from %zu frames)\n", options.tracks.c_str(), tracks->rowCount(),
                   tracks->frameCount());
  }
  host.close();
  return 0;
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
  // A dead encoder shows up as a failed write, reported with its path,
  // instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  // The plugin's shader clock follows the host time we send, not the wall
  // clock: the same clip renders to the same frames every time.
  setenv("FX_DEMO_CLOCK", "1", 0);
  return run(options);
}
