/*
 * Sends rendered frames to one of three sinks, chosen once in open from the path: a VideoEncoder
 * for a video name, one image per frame for a name holding a frame-number pattern, or a single
 * image of the last frame for a still name. parseFramePattern splits the name into prefix, width
 * and suffix, and nameFor rebuilds each frame's name from them. Call open first, then write once
 * per frame and finish once; written_ feeds summary.
 */
#include "tools/vyx-render/frame_output.h"

#include "tools/vyx-render/image_files.h"
#include "tools/vyx-render/text_util.h"

namespace vyxrender {

std::string FramePattern::nameFor(std::int64_t number) const {
  std::string digitsText = std::to_string(number);
  // Pads on the left to the pattern's width and never truncates: 7 with digits 4 gives "0007", and
  // 12345 stays "12345".
  if (static_cast<int>(digitsText.size()) < digits) digitsText.insert(0, digits - digitsText.size(), '0');
  return prefix + digitsText + suffix;
}

bool parseFramePattern(const std::string& path, FramePattern& pattern, std::string& error) {
  pattern = FramePattern{};
  // Text goes to the prefix until the one pattern is read, then to the suffix.
  std::string* part = &pattern.prefix;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      *part += path[i];
      continue;
    }
    if (i + 1 < path.size() && path[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int digits = 0;
    // A width is read only after a '0', so "%4d" is refused; once the cap stops the loop, any
    // digit left keeps j short of the 'd'.
    if (j < path.size() && path[j] == '0') {
      ++j;
      while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j])) && digits < 100)
        digits = digits * 10 + (path[j++] - '0');
    }
    // A second pattern is refused here too, since present is already set.
    if (j >= path.size() || path[j] != 'd' || pattern.present) {
      error = "in \"" + path + "\", \"%\" starts neither one frame number (%d, %04d) nor \"%%\"";
      return false;
    }
    pattern.present = true;
    pattern.digits = digits;
    part = &pattern.suffix;
    i = j;
  }
  // A pattern is allowed only in a still name, so "out%04d.mp4" fails here.
  if (pattern.present && !isStillImageName(path)) {
    error =
        "a frame-number pattern makes one image per frame: give a name ending in .png or .pam, not \"" + path + "\"";
    return false;
  }
  return true;
}

bool isStillImageName(const std::string& path) { return endsWithNoCase(path, ".png") || endsWithNoCase(path, ".pam"); }

bool FrameOutput::open(const std::string& path, std::uint32_t width, std::uint32_t height, const FrameRate& rate,
                       bool opaque, std::string& error) {
  path_ = path;
  opaque_ = opaque;
  if (!parseFramePattern(path, pattern_, error)) return false;
  if (pattern_.present) {
    kind_ = Kind::kSequence;
    return true;
  }
  if (isStillImageName(path)) {
    kind_ = Kind::kLastFrame;
    return true;
  }
  kind_ = Kind::kVideo;
  // The encoder exists only for a video, and only the kVideo cases use it.
  encoder_ = std::make_unique<VideoEncoder>();
  return encoder_->open(path, width, height, rate, opaque, error);
}

bool FrameOutput::write(const Picture& picture, std::int64_t number, std::string& error) {
  // Counted before the write, so a failed write still counts.
  ++written_;
  switch (kind_) {
    case Kind::kVideo:
      return encoder_->write(picture, error);
    case Kind::kSequence:
      return writeImageFile(pattern_.nameFor(number), picture, opaque_, error);
    case Kind::kLastFrame:
      last_ = picture;
      return true;
  }
  return false;
}

bool FrameOutput::finish(std::string& error) {
  switch (kind_) {
    case Kind::kVideo:
      return encoder_->finish(error);
    case Kind::kSequence:
      return true;
    case Kind::kLastFrame:
      // With no frame written, no file is created and this succeeds.
      return written_ == 0 || writeImageFile(path_, last_, opaque_, error);
  }
  return false;
}

std::string FrameOutput::summary() const {
  switch (kind_) {
    case Kind::kVideo:
      return path_ + (encoder_->keepsAlpha() ? " (with alpha)" : "");
    case Kind::kSequence:
      // Assumes frames numbered from 1 up to written_: three frames of "f%03d.png" give "f001.png
      // .. f003.png".
      return pattern_.nameFor(1) + " .. " + pattern_.nameFor(written_);
    case Kind::kLastFrame:
      return path_ + " (frame " + std::to_string(written_) + ")";
  }
  return path_;
}

}  // namespace vyxrender
