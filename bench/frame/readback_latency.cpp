/*
 * Measures, for each hold-back N from 0 to maxBehind, how often the box-fill effect's tracker
 * analyses a read-back. One EGL context and scene serve every N, while each N gets a fresh
 * texture, framebuffer and effect whose tracker holds answers back N polls. Every frame renders
 * the scene, runs the effect, finishes the GPU and compares the tracker's analysed count before
 * and after.
 */
#include "frame/readback_latency.h"

#include <GL/glew.h>

#include "blob/blob_tracker.h"
#include "effect/glym_plinset.h"
#include "tools/hostkit/egl_context.h"
#include "tools/hostkit/host_gl.h"
#include "tools/vyx-render/scene.h"

namespace framebench {
namespace {

constexpr double kSceneFps = 15.0;
constexpr float kScopePerson = 1.0f;

// Sets every parameter with that name; an effect without one is left unchanged.
void setParameter(GLYM_Plinset& effect, const char* name, float value) {
  for (std::uint32_t i = 0; i < effect.parameters().size(); ++i)
    if (effect.parameters()[i]->getName() == name) effect.setFloatParameter(i, value);
}

}  // namespace

std::vector<ReadbackLatency> measureReadbackLatency(std::uint32_t width, std::uint32_t height, int frames,
                                                    int maxBehind, std::string& error) {
  hostkit::EglContext context;
  if (!context.create()) {
    error = context.error();
    return {};
  }
  const vyxrender::BuiltinScene scene(width, height);
  vyxrender::Picture picture;
  std::vector<ReadbackLatency> results;
  // A new effect per N keeps one run's tracker state out of the next.
  for (int behind = 0; behind <= maxBehind; ++behind) {
    hostkit::HostTexture input;
    hostkit::HostFramebuffer output;
    GLYM_Plinset effect;
    const ffgl::ViewportRecord viewport{0, 0, width, height};
    // Any set-up failure discards the results of earlier N values too.
    if (!output.create(width, height) || effect.initGL(&viewport) != ffgl::kSuccess) {
      effect.deinitGL();
      output.release();
      error = "cannot set up the effect";
      return {};
    }
    setParameter(effect, "Scope", kScopePerson);
    effect.tracker().holdBackReadbacks(behind);

    ReadbackLatency result;
    result.framesBehind = behind;
    result.frames = frames;
    long long analysedAtFill = 0;
    // Once the first behind + 1 read-backs are in flight, each frame may
    // find one of them arrived.
    const int fill = behind + 1;
    for (int frame = 0; frame < frames; ++frame) {
      const double seconds = frame / kSceneFps;
      scene.render(seconds, picture);
      // The first frame creates the texture from the picture; later frames only upload into it.
      if (frame == 0)
        input.create(width, height, picture.rgba.data());
      else
        input.upload(picture.rgba.data());
      const float clear[4] = {0, 0, 0, 0};
      output.bindForFrame(clear);
      effect.setTime(seconds);
      ffgl::TextureRecord texture = input.record();
      ffgl::TextureRecord* textures[1] = {&texture};
      const ffgl::FrameRecord record{1, textures, output.name()};
      const long long before = effect.tracker().readbacksAnalysed();
      effect.processOpenGL(&record);
      glFinish();
      const long long after = effect.tracker().readbacksAnalysed();
      // Frame 0 is left out, as nothing was in flight before it.
      if (frame > 0 && after > before) ++result.framesWithReadback;
      // With behind 2, fill is 3, so the count is taken after frame 2.
      if (frame + 1 == fill) analysedAtFill = after;
    }
    // With 10 frames and fill 3, this is the count after frame 2 subtracted from the final count,
    // divided by 7; 0 when frames do not exceed fill.
    result.perFrameAfterFill = frames > fill ? static_cast<double>(effect.tracker().readbacksAnalysed() - analysedAtFill) /
                                                   static_cast<double>(frames - fill)
                                             : 0.0;
    effect.deinitGL();
    input.release();
    output.release();
    results.push_back(result);
  }
  return results;
}

}  // namespace framebench
