// Reading and writing video through the ffmpeg and ffprobe programs, with
// raw RGBA frames over pipes. Paths are passed as "file:" URLs in an
// argument vector, so a name that begins with "-" or looks like a URL is
// still a file and nothing is interpreted by a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vyx-render/child_process.h"
#include "tools/vyx-render/picture.h"

namespace vyxrender {

// A frame rate as FFmpeg reports and takes it: a fraction.
struct FrameRate {
  std::int64_t numerator = 30;
  std::int64_t denominator = 1;
  double value() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
  std::string text() const { return std::to_string(numerator) + "/" + std::to_string(denominator); }
};

// "30", "29.97" or "30000/1001"; false unless positive and finite.
bool parseFrameRate(const std::string& text, FrameRate& rate);

struct MediaInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FrameRate rate;
  bool hasRate = false;     // false for still images
  std::int64_t frames = 0;  // frames in the first video stream
};

// The one message for a missing FFmpeg, naming what it was needed for.
std::string ffmpegMissingMessage(const std::string& program, const std::string& purpose);

// Asks ffprobe about the first video stream of `path`.
bool probeMedia(const std::string& path, MediaInfo& info, std::string& error);

// Decodes the first video stream into premultiplied RGBA at a given size.
class VideoDecoder {
 public:
  // `maxFrames` 0 reads to the end.
  bool open(const std::string& path, std::uint32_t width, std::uint32_t height, std::int64_t maxFrames,
            std::string& error);
  // False at the end of the stream.
  bool read(Picture& picture);
  bool finish(std::string& error);

 private:
  ChildProcess process_;
  std::string path_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// Encodes premultiplied RGBA frames; the container and codec follow the
// file's extension (see videoFormatSummary()).
class VideoEncoder {
 public:
  bool open(const std::string& path, std::uint32_t width, std::uint32_t height, const FrameRate& rate, bool opaque,
            std::string& error);
  bool write(const Picture& picture, std::string& error);
  bool finish(std::string& error);
  bool keepsAlpha() const { return keepsAlpha_; }

 private:
  ChildProcess process_;
  std::string path_;
  bool keepsAlpha_ = false;
};

// One line per known extension, for the usage text.
std::string videoFormatSummary();

}  // namespace vyxrender
