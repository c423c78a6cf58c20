/*
 * Opens the input for a render and fills a ClipPlan with its size, rate and length.
 * openFrameSource takes each setting from the command line when given, else from what ffprobe
 * reports, else from defaults. It returns the built-in scene, a still shown on every frame, or a
 * video decoded as it plays. The caller then calls next with indexes in order and finish once.
 */
#include "tools/vyx-render/frame_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyxrender {

namespace {

// Length of a clip made from a single picture when no frame count is given.
constexpr std::int64_t kStillFrames = 30;

class SceneSource : public FrameSource {
 public:
  SceneSource(std::uint32_t width, std::uint32_t height, FrameRate rate) : scene_(width, height), rate_(rate) {}
  bool next(std::int64_t index, Picture& picture, std::string&) override {
    // Seconds from the frame index: index 45 at 30/1 renders the scene at 1.5 s.
    scene_.render(static_cast<double>(index) / rate_.value(), picture);
    return true;
  }
  bool finish(std::string&) override { return true; }

 private:
  BuiltinScene scene_;
  FrameRate rate_;
};

class StillSource : public FrameSource {
 public:
  explicit StillSource(Picture picture) : picture_(std::move(picture)) {}
  bool next(std::int64_t, Picture& picture, std::string&) override {
    // Copies the stored picture on every call and never reports an end, so only the plan's frame
    // count stops a still.
    picture = picture_;
    return true;
  }
  bool finish(std::string&) override { return true; }

 private:
  Picture picture_;
};

class VideoSource : public FrameSource {
 public:
  bool open(const std::string& path, std::uint32_t width, std::uint32_t height, std::int64_t frames,
            std::string& error) {
    return decoder_.open(path, width, height, frames, error);
  }
  // At the end of the stream this is false with error left empty, which the caller takes as the
  // input ending early.
  bool next(std::int64_t, Picture& picture, std::string&) override { return decoder_.read(picture); }
  bool finish(std::string& error) override { return decoder_.finish(error); }

 private:
  VideoDecoder decoder_;
};

// A clear message for a missing or unreadable file, before FFmpeg is asked.
bool checkReadable(const std::string& path, std::string& error) {
  struct stat status {};
  // errno comes from whichever of stat or access failed.
  if (stat(path.c_str(), &status) != 0 || access(path.c_str(), R_OK) != 0) {
    error = "cannot read input " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = "cannot read input " + path + ": it is a directory";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FrameSource> openFrameSource(const std::string& input, std::uint32_t width, std::uint32_t height,
                                             std::int64_t frames, const FrameRate* rate, ClipPlan& plan,
                                             std::string& error) {
  if (input.empty()) {
    plan.width = width ? width : BuiltinScene::kDefaultWidth;
    plan.height = height ? height : BuiltinScene::kDefaultHeight;
    plan.rate = rate ? *rate : FrameRate{30, 1};
    plan.frames = frames ? frames : BuiltinScene::kDefaultFrames;
    plan.description = "the built-in scene";
    return std::make_unique<SceneSource>(plan.width, plan.height, plan.rate);
  }
  if (!checkReadable(input, error)) return nullptr;
  MediaInfo info;
  if (!probeMedia(input, info, error)) return nullptr;
  plan.width = width ? width : info.width;
  plan.height = height ? height : info.height;
  plan.description = input;
  // A probe that counts at most one frame is treated as a picture, decoded once at the plan's
  // size.
  if (info.frames <= 1) {
    // One picture: decode it once and show it on every frame.
    plan.rate = rate ? *rate : FrameRate{30, 1};
    plan.frames = frames ? frames : kStillFrames;
    VideoDecoder decoder;
    Picture picture;
    if (!decoder.open(input, plan.width, plan.height, 1, error)) return nullptr;
    const bool decoded = decoder.read(picture);
    // The decoder is finished before the result is checked, so it is finished whether or not a
    // picture came out.
    if (!decoder.finish(error)) return nullptr;
    if (!decoded) {
      error = "cannot read input " + input + ": FFmpeg decodes no picture from it";
      return nullptr;
    }
    return std::make_unique<StillSource>(std::move(picture));
  }
  // The command line's rate wins, then the probed rate, then 30/1 for input that reports none.
  plan.rate = rate ? *rate : info.hasRate ? info.rate : FrameRate{30, 1};
  // An asked length never exceeds the input's: 100 asked of a 40-frame video gives 40.
  plan.frames = frames ? std::min(frames, info.frames) : info.frames;
  auto source = std::make_unique<VideoSource>();
  if (!source->open(input, plan.width, plan.height, plan.frames, error)) return nullptr;
  return source;
}

}  // namespace vyxrender
