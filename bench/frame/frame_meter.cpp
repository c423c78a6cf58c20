/*
 * Hosts the loaded plugin in a headless GL context and drives it one frame at a time, with the
 * built-in scene rendered fresh as its input, to time, count or tally what each frame costs. Each
 * measuring method starts an instance through start, loops timeFrame over the warm-up and measured
 * frames, and releases the instance before returning once start has succeeded. timeFrame renders
 * and uploads the scene picture, then brackets renderPluginFrame with glFinish. renderPluginFrame
 * captures the plugin's standard error into a string for lastPassReport, advances pluginFrames_,
 * and adds GL call tallies into counted_ while callCounter_ is set.
 */
#include "frame/frame_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "frame_bench_glsl.h"
#include "tools/hostkit/plugin_library.h"
#include "tools/vyx-render/scene.h"

namespace framebench {
namespace {

// The scene plays at 15 frames per second: its figures move far enough
// between frames for the body physics and the debris to show within the
// warm-up.
constexpr double kFrameRate = 15.0;
// Passed as the tempo argument of every processFrame call.
constexpr float kBpm = 120.0f;
// The pass timer reports on every 30th frame of the process.
constexpr long long kPassTimerPeriod = 30;

using Clock = std::chrono::steady_clock;

// Fractional milliseconds from the steady clock, so sub-millisecond frames keep their precision.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Smallest power of two not below value: 1000 gives 1024, 1024 stays 1024, and 0 or 1 give 1.
std::uint32_t nextPowerOfTwo(std::uint32_t value) {
  std::uint32_t power = 1;
  while (power < value) power *= 2;
  return power;
}

// Takes its argument by value, so sorting leaves the caller's samples in order. Empty input gives
// 0, and an even count averages the middle pair: {4, 1, 3, 2} sorts to 1 2 3 4, middle is 2,
// result 0.5 * (2 + 3) = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Standard error into a pipe for the scope's life: the plugin's pass timer
// writes its report there.
class StandardErrorCapture {
 public:
  // If pipe fails, readEnd_ stays -1, standard error is left alone and the destructor does
  // nothing. The read end is made non-blocking so the drain in the destructor cannot wait on an
  // empty pipe.
  explicit StandardErrorCapture(std::string& sink) : sink_(sink) {
    int ends[2];
    if (pipe(ends) != 0) return;
    readEnd_ = ends[0];
    fcntl(readEnd_, F_SETFL, O_NONBLOCK);
    // Flushed first so output buffered before the swap still reaches the real standard error.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    // Once this copy is closed, descriptor 2 holds the pipe's only write end.
    close(ends[1]);
  }
  ~StandardErrorCapture() {
    if (readEnd_ < 0) return;
    // Flush and restore come before the drain: restoring descriptor 2 closes the pipe's write end,
    // so the reads below end once the captured bytes are used up.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    char buffer[4096];
    for (ssize_t n; (n = read(readEnd_, buffer, sizeof buffer)) > 0;) sink_.append(buffer, static_cast<std::size_t>(n));
    close(readEnd_);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

 private:
  // Held by reference, so the string must outlive the capture.
  std::string& sink_;
  int readEnd_ = -1;
  int saved_ = -1;
};

// The last "passes ms: stab ... debris ..." line in `text`.
std::optional<StageSplit> lastPassReport(const std::string& text) {
  // rfind picks the last report when several frames' output has piled up; the 10 skipped
  // characters are "passes ms:".
  const std::size_t at = text.rfind("passes ms:");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream line(text.substr(at + 10));
  StageSplit split{};
  // Each of the eight stage names must come in kStageNames order, each followed by a number, as in
  // "stab 0.12 fields 0.30 ...". A wrong name or a missing number gives nullopt, and text after
  // the eighth pair is ignored.
  for (std::size_t i = 0; i < kStageNames.size(); ++i) {
    std::string name;
    if (!(line >> name >> split[i]) || name != kStageNames[i]) return std::nullopt;
  }
  return split;
}

// Compile status is not checked here; open checks the link of the program built from both stages.
GLuint compileStage(GLenum stage, std::string_view text) {
  const GLuint shader = glCreateShader(stage);
  const char* source = text.data();
  const auto length = static_cast<GLint>(text.size());
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  return shader;
}

}  // namespace

// Closes the plugin host before deleting the GL objects open made; zero handles mean open never
// got that far.
FrameMeter::~FrameMeter() {
  host_.close();
  if (copyProgram_) glDeleteProgram(copyProgram_);
  if (emptyVertexArray_) glDeleteVertexArrays(1, &emptyVertexArray_);
}

// The path is kept for measureCreation. The context is created first, so GL is current when the
// plugin loads and the copy shaders compile.
bool FrameMeter::open(const std::string& pluginPath, std::string& error, bool passTimer) {
  pluginPath_ = pluginPath;
  if (!context_.create()) {
    error = context_.error();
    return false;
  }
  // Both are read by the plugin: the pass timer as it loads, the demo clock
  // at its first frame.
  if (passTimer)
    setenv("FX_PASS_TIMES", "", 1);
  else
    unsetenv("FX_PASS_TIMES");
  setenv("FX_DEMO_CLOCK", "1", 1);
  if (!host_.load(pluginPath, error)) return false;

  const GLuint vertex = compileStage(GL_VERTEX_SHADER, frame_bench_glsl::kCopyVs);
  const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, frame_bench_glsl::kCopyFs);
  copyProgram_ = glCreateProgram();
  glAttachShader(copyProgram_, vertex);
  glAttachShader(copyProgram_, fragment);
  glLinkProgram(copyProgram_);
  // Deleting after the link only flags the shaders; the program keeps what it linked.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(copyProgram_, GL_LINK_STATUS, &linked);
  // On a failed link copyProgram_ keeps its name, and the destructor deletes it.
  if (!linked) {
    error = "the baseline copy program does not link";
    return false;
  }
  // The copy draw passes no vertex attributes, but draws still need a vertex array bound.
  glGenVertexArrays(1, &emptyVertexArray_);
  return true;
}

std::string FrameMeter::rendererName() const {
  // glGetString can return null, in which case "?" is shown.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
}

// Copies the host's input texture into the output framebuffer. The glFinish before the clock
// starts drains earlier work, so only the draw is timed. The unbinding afterwards leaves no
// program, vertex array or texture bound for the plugin's next frame.
double FrameMeter::timeBaselineCopy() {
  host_.bindOutput();
  glUseProgram(copyProgram_);
  glBindVertexArray(emptyVertexArray_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, host_.inputTexture().name());
  glFinish();
  const Clock::time_point start = Clock::now();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
  const double elapsed = millisecondsSince(start);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  return elapsed;
}

// The capture lives for the whole call, so all the plugin writes to standard error during
// processFrame lands in capturedErrors. pluginFrames_ advances even when the frame fails.
bool FrameMeter::renderPluginFrame(double seconds, std::string& capturedErrors, std::string& error) {
  StandardErrorCapture capture(capturedErrors);
  ++pluginFrames_;
  if (!callCounter_) return host_.processFrame(seconds, kBpm, error);
  const auto before = callCounter_->passedThrough();
  const bool ok = host_.processFrame(seconds, kBpm, error);
  // The tally is the difference of two passedThrough snapshots, so only this frame's calls count.
  const hostkit::GLCallTally tally = hostkit::GLCallTally::between(before, callCounter_->passedThrough());
  counted_.calls += static_cast<double>(tally.calls);
  counted_.stateQueries += static_cast<double>(tally.stateQueries);
  counted_.locationLookups += static_cast<double>(tally.locationLookups);
  return ok;
}

// The counter attaches to the plugin module before any frame, but is armed and read only from
// frame `warmup` on, when counted_ is also reset.
std::optional<CallCount> FrameMeter::countCalls(const Setting& setting, std::uint32_t width, std::uint32_t height,
                                                int warmup, int frames, std::string& error) {
  if (!start(setting, width, height, error)) return std::nullopt;
  hostkit::GLCallCounter counter;
  const vyxrender::BuiltinScene scene(width, height);
  std::string passReports;
  bool ok = counter.attach(host_.library());
  for (int frame = 0; ok && frame < warmup + frames; ++frame) {
    if (frame == warmup) {
      ok = counter.armPassThrough();
      callCounter_ = &counter;
      counted_ = {};
      if (!ok) break;
    }
    double elapsed = 0;
    ok = timeFrame(setting, scene, frame, passReports, elapsed, error);
    passReports.clear();
  }
  // Cleared before the local counter goes out of scope, since callCounter_ points at it.
  callCounter_ = nullptr;
  counter.disarm();
  // When no frame reported an error, the failure came from attaching or arming the counter.
  if (!ok && error.empty()) error = counter.error();
  host_.releaseInstance();
  if (!ok) return std::nullopt;
  // Totals become per-frame means: 3000 calls over 30 frames give 100.
  CallCount perFrame = counted_;
  perFrame.calls /= frames;
  perFrame.stateQueries /= frames;
  perFrame.locationLookups /= frames;
  return perFrame;
}

// An unknown name and a value the host refuses both end as "cannot set <name>".
bool FrameMeter::setParameter(const std::string& name, float value, std::string& error) {
  const auto& table = host_.parameters();
  const auto found = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.name == name; });
  if (found != table.end() && host_.setValue(found->index, value)) return true;
  error = "cannot set " + name;
  return false;
}

// On a parameter failure the instance is released here, so callers only release after success.
bool FrameMeter::start(const Setting& setting, std::uint32_t width, std::uint32_t height, std::string& error) {
  if (!host_.instantiate(width, height, error)) return false;
  for (const auto& [name, value] : setting.parameters) {
    if (!setParameter(name, value, error)) {
      host_.releaseInstance();
      return false;
    }
  }
  return true;
}

// Frame numbers restart at 0 in every measurement, so scene and plugin clock start from the same
// moment; frame 45 is 45 / 15 = 3 seconds. Upload and binding happen before the first glFinish,
// outside the timed window.
bool FrameMeter::timeFrame(const Setting& setting, const vyxrender::BuiltinScene& scene, int frame,
                           std::string& passReports, double& milliseconds, std::string& error) {
  const double seconds = frame / kFrameRate;
  scene.render(seconds, picture_);
  const std::uint32_t width = picture_.width;
  const std::uint32_t height = picture_.height;
  // A 1280 x 720 picture goes into a 2048 x 1024 texture; otherwise 0 is passed for both sizes.
  host_.uploadInput(picture_, setting.powerOfTwoInput ? nextPowerOfTwo(width) : 0,
                    setting.powerOfTwoInput ? nextPowerOfTwo(height) : 0);
  host_.bindOutput();
  glFinish();
  const Clock::time_point start = Clock::now();
  const bool ok = renderPluginFrame(seconds, passReports, error);
  glFinish();
  milliseconds = millisecondsSince(start);
  return ok;
}

std::optional<FrameCost> FrameMeter::measure(const Setting& setting, std::uint32_t width, std::uint32_t height,
                                             int warmup, int frames, bool stages, std::string& error) {
  if (!start(setting, width, height, error)) return std::nullopt;
  if (stages) {
    // The timed frames are then exactly one report period of the pass timer.
    const long long beforeTimed = pluginFrames_ + warmup;
    // Example: 45 earlier plugin frames and warmup 10 give 55; 55 % 30 = 25, (30 - 25) % 30 = 5,
    // so warmup becomes 15 and the timed frames start at process frame 60. An aligned count adds 0
    // through the outer modulo.
    warmup += static_cast<int>((kPassTimerPeriod - beforeTimed % kPassTimerPeriod) % kPassTimerPeriod);
  }

  const vyxrender::BuiltinScene scene(width, height);
  std::vector<double> pluginMs, baselineMs, ratios;
  std::string passReports;
  bool ok = true;
  for (int frame = 0; ok && frame < warmup + frames; ++frame) {
    double elapsed = 0;
    ok = timeFrame(setting, scene, frame, passReports, elapsed, error);
    // Warm-up output is dropped, while the timed frames' output builds up, so lastPassReport reads
    // the report printed during the last timed frame. Baselines are taken only after timed frames.
    if (frame < warmup) {
      passReports.clear();
      continue;
    }
    const double baseline = timeBaselineCopy();
    pluginMs.push_back(elapsed);
    baselineMs.push_back(baseline);
    // Each plugin frame is paired with the copy timed right after it; the median of these ratios
    // can differ from the ratio of the two medians.
    ratios.push_back(elapsed / baseline);
  }
  host_.releaseInstance();
  if (!ok) return std::nullopt;

  FrameCost cost;
  cost.pluginMs = median(pluginMs);
  cost.baselineMs = median(baselineMs);
  cost.ratio = median(ratios);
  if (stages) cost.stages = lastPassReport(passReports);
  return cost;
}

std::optional<FrameCount> FrameMeter::count(const Setting& setting, std::uint32_t width, std::uint32_t height,
                                            int warmup, int frames, std::string& error) {
  if (!start(setting, width, height, error)) return std::nullopt;
  // One counter per stage, bound at atomic counter binding 0 for the plugin
  // to count into.
  GLuint counters = 0;
  glGenBuffers(1, &counters);
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counters);
  // Room for one 32-bit counter per stage, in kStageNames order.
  glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof(GLuint) * kStageNames.size(), nullptr, GL_DYNAMIC_READ);
  glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counters);
  GLuint query = 0;
  glGenQueries(1, &query);

  const vyxrender::BuiltinScene scene(width, height);
  const double pixels = static_cast<double>(width) * height;
  std::vector<double> totals;
  FrameCount count;
  std::string passReports;
  bool ok = true;
  for (int frame = 0; ok && frame < warmup + frames; ++frame) {
    const bool counted = frame >= warmup;
    const std::array<GLuint, kStageNames.size()> zeros{};
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counters);
    // Zeroed before every frame, warm-up included, so each read covers one frame only.
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof zeros, zeros.data());
    if (counted) glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    double elapsed = 0;
    ok = timeFrame(setting, scene, frame, passReports, elapsed, error);
    passReports.clear();
    if (!counted) continue;
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 invocations = 0;
    // Asking for GL_QUERY_RESULT waits until the query's count is ready.
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &invocations);
    std::array<GLuint, kStageNames.size()> reads{};
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counters);
    glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof reads, reads.data());
    count.fragmentInvocations += static_cast<double>(invocations) / frames;
    double total = 0;
    for (std::size_t stage = 0; stage < reads.size(); ++stage) {
      // Reads become per-pixel means: at 1920 x 1080, 4147200 reads are 2 per pixel, and each
      // frame adds its share, 2 / frames.
      count.readsPerPixel[stage] += reads[stage] / pixels / frames;
      total += reads[stage] / pixels;
    }
    totals.push_back(total);
  }
  // Unbound from binding 0 before deletion, so no later draw counts into a deleted buffer.
  glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, 0);
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
  glDeleteBuffers(1, &counters);
  glDeleteQueries(1, &query);
  host_.releaseInstance();
  if (!ok) return std::nullopt;

  for (double reads : count.readsPerPixel) count.readsPerPixelTotal += reads;
  if (!totals.empty() && count.readsPerPixelTotal > 0) {
    const auto [smallest, largest] = std::minmax_element(totals.begin(), totals.end());
    // Frame totals of 2.0 and 2.2 with a mean of 2.1 give a spread of 0.2 / 2.1, about 0.095.
    count.readsSpread = (*largest - *smallest) / count.readsPerPixelTotal;
  }
  return count;
}

std::optional<SwitchCost> FrameMeter::measureSwitch(const Setting& setting, const std::string& parameter, float value,
                                                    std::uint32_t width, std::uint32_t height, int warmup, int frames,
                                                    std::string& error) {
  if (!start(setting, width, height, error)) return std::nullopt;
  const vyxrender::BuiltinScene scene(width, height);
  std::vector<double> after;
  std::string passReports;
  SwitchCost cost;
  bool ok = true;
  // The <= runs one frame more than warmup + frames. With warmup 10 and frames 20, frames 0 to 9
  // run unchanged, frame 10 follows the switch and sets firstMs, and frames 11 to 30 fill `after`
  // with 20 times.
  for (int frame = 0; ok && frame <= warmup + frames; ++frame) {
    if (frame == warmup) ok = setParameter(parameter, value, error);
    double elapsed = 0;
    // The ok && keeps a failed setParameter from timing the frame.
    ok = ok && timeFrame(setting, scene, frame, passReports, elapsed, error);
    passReports.clear();
    if (frame == warmup)
      cost.firstMs = elapsed;
    else if (frame > warmup)
      after.push_back(elapsed);
  }
  host_.releaseInstance();
  if (!ok) return std::nullopt;
  cost.normalMs = median(after);
  // A zero median gives ratio 0 instead of dividing by it.
  cost.ratio = cost.normalMs > 0 ? cost.firstMs / cost.normalMs : 0;
  return cost;
}

// Each repetition makes a fresh context and times two back-to-back instantiate calls there. Both
// instances are deinstantiated before the context goes away, and a failed context stops the loop.
std::optional<CreationCost> FrameMeter::measureCreation(int repetitions, std::uint32_t width, std::uint32_t height,
                                                        std::string& error) {
  // A second handle on the loaded module: its prototype is already made.
  hostkit::PluginLibrary library;
  if (!library.load(pluginPath_)) {
    error = library.error();
    return std::nullopt;
  }
  // One viewport at the origin, width x height, serves both instances.
  const ffgl::ViewportRecord viewport{0, 0, width, height};
  std::vector<double> first, second;
  for (int i = 0; i < repetitions; ++i) {
    hostkit::EglContext context;
    if (!context.create()) {
      error = context.error();
      break;
    }
    Clock::time_point start = Clock::now();
    const ffgl::Mixed one = library.callWith(ffgl::kInstantiateGL, &viewport);
    first.push_back(millisecondsSince(start));
    start = Clock::now();
    const ffgl::Mixed two = library.callWith(ffgl::kInstantiateGL, &viewport);
    second.push_back(millisecondsSince(start));
    // Torn down in the opposite order of creation; failed or zero answers are skipped.
    for (const ffgl::Mixed answer : {two, one})
      if (answer != ffgl::kFail && answer != 0) library.call(ffgl::kDeinstantiateGL, 0, ffgl::toPointer<void>(answer));
    // A refusal does not stop the loop; the set error makes the method return nullopt at the end.
    if (one == ffgl::kFail || one == 0 || two == ffgl::kFail || two == 0) error = "the plugin refused an instance";
    context.destroy();
  }
  // The contexts made above may have displaced the meter's own, so context_ is made current again
  // for later frames.
  context_.makeCurrent();
  if (!error.empty()) return std::nullopt;
  return CreationCost{median(first), median(second)};
}

}  // namespace framebench
