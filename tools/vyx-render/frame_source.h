// Where input frames come from: the built-in scene, a still image (decoded
// once and shown on every frame) or a video (decoded as it plays).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/vyx-render/ffmpeg.h"
#include "tools/vyx-render/picture.h"
#include "tools/vyx-render/scene.h"

namespace vyxrender {

struct ClipPlan {
  std::string description;  // for the opening message
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FrameRate rate;
  std::int64_t frames = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The frame at `index` (from 0, called in order); false at the end of the
  // input or on failure (then with `error` set).
  virtual bool next(std::int64_t index, Picture& picture, std::string& error) = 0;
  virtual bool finish(std::string& error) = 0;
};

// Decides size, rate and length from the input and the command line
// (`width`/`height` 0, `frames` 0 and `rate` null mean "the input's own"),
// and opens the source. False with a message when the input cannot be read.
std::unique_ptr<FrameSource> openFrameSource(const std::string& input, std::uint32_t width, std::uint32_t height,
                                             std::int64_t frames, const FrameRate* rate, ClipPlan& plan,
                                             std::string& error);

}  // namespace vyxrender
