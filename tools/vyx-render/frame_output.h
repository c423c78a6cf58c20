// Where rendered frames go: a video through FFmpeg, one still image per
// frame (a name with a frame-number pattern such as %04d), or one still
// image of the last frame. Stills are PNG, or PAM for a ".pam" name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/vyx-render/ffmpeg.h"
#include "tools/vyx-render/picture.h"

namespace vyxrender {

// A printf-like frame number in a file name: "%d" or "%0Nd"; "%%" is a
// literal percent sign. Only this is recognised; the name is never used as
// a format string.
struct FramePattern {
  bool present = false;
  std::string prefix;
  std::string suffix;
  int digits = 0;  // zero-padded width, 0 for none

  std::string nameFor(std::int64_t number) const;
};

bool parseFramePattern(const std::string& path, FramePattern& pattern, std::string& error);

// True for names written as still images (.png, .pam).
bool isStillImageName(const std::string& path);

class FrameOutput {
 public:
  bool open(const std::string& path, std::uint32_t width, std::uint32_t height, const FrameRate& rate, bool opaque,
            std::string& error);
  // Frames are numbered from 1.
  bool write(const Picture& picture, std::int64_t number, std::string& error);
  bool finish(std::string& error);
  // What was written, for the closing message.
  std::string summary() const;

 private:
  enum class Kind { kVideo, kSequence, kLastFrame };
  Kind kind_ = Kind::kVideo;
  std::string path_;
  bool opaque_ = false;
  FramePattern pattern_;
  std::unique_ptr<VideoEncoder> encoder_;
  Picture last_;
  std::int64_t written_ = 0;
};

}  // namespace vyxrender
