/*
 * Runs ffmpeg and ffprobe as child processes to read and write video. probeMedia asks ffprobe for
 * the first video stream's size, packet count and rate. VideoDecoder has ffmpeg stream scaled raw
 * RGBA frames through a pipe, and VideoEncoder pipes raw frames into ffmpeg with codec settings
 * chosen by extension. Each coder is opened, fed or drained frame by frame, then finished, which
 * turns the exit status into an error.
 */
#include "tools/vyx-render/ffmpeg.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

// How each container is written. Formats that hold alpha get straight
// (unpremultiplied) RGBA; the others get the premultiplied picture over
// black. H.264 and VP9 in 4:2:0 need even sizes, so odd ones are padded.
struct VideoFormat {
  const char* extension;
  const char* description;
  std::vector<std::string> codec;
  const char* alphaPixelFormat;   // empty: the format keeps no alpha
  const char* opaquePixelFormat;  // empty: the encoder's choice
  bool evenSize;
};

const std::vector<VideoFormat>& videoFormats() {
  static const std::vector<VideoFormat> formats = {
      {".mp4",
       "H.264, over black",
       {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-movflags", "+faststart"},
       "",
       "yuv420p",
       true},
      {".mkv", "FFV1, lossless, with alpha", {"-c:v", "ffv1", "-level", "3"}, "bgra", "", false},
      {".mov",
       "ProRes 4444, with alpha",
       {"-c:v", "prores_ks", "-profile:v", "4444"},
       "yuva444p10le",
       "yuv444p10le",
       true},
      {".webm", "VP9, with alpha", {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0"}, "yuva420p", "yuv420p", true},
  };
  return formats;
}

// Returns the first format whose extension ends the path, ignoring case. Any other extension gives
// null, and the encoder then passes no codec options.
const VideoFormat* formatFor(const std::string& path) {
  for (const VideoFormat& format : videoFormats())
    if (endsWithNoCase(path, format.extension)) return &format;
  return nullptr;
}

// The file: prefix makes ffmpeg take the text as a local file name, even when it looks like
// another protocol or an option.
std::string fileUrl(const std::string& path) { return "file:" + path; }

std::string firstLine(const std::string& text) {
  std::string line = trimmed(text.substr(0, text.find('\n')));
  // ffprobe prefixes its messages with the URL it was given.
  const auto colon = line.find(": ");
  // Example: "file:/tmp/a.mov: Invalid data found when processing input" becomes "Invalid data
  // found when processing input".
  if (line.rfind("file:", 0) == 0 && colon != std::string::npos) line = line.substr(colon + 2);
  return line;
}

bool parseWhole(const std::string& text, std::int64_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // Accepts only a whole decimal with nothing after it: "24" parses, but "", "24x" and "2.5" do
  // not.
  if (text.empty() || *end != '\0') return false;
  value = parsed;
  return true;
}

}  // namespace

bool parseFrameRate(const std::string& text, FrameRate& rate) {
  const auto slash = text.find('/');
  if (slash != std::string::npos) {
    std::int64_t n = 0, d = 0;
    // Both parts must be whole and positive, so 0/0 is rejected.
    if (!parseWhole(text.substr(0, slash), n) || !parseWhole(text.substr(slash + 1), d) || n <= 0 || d <= 0)
      return false;
    rate = {n, d};
    return true;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 1000) return false;
  // Decimal rates such as 29.97 become a fraction in thousandths.
  rate = {std::llround(value * 1000), 1000};
  // Divisors apply in turn to the shrinking fraction. 29.97 gives 29970/1000; only 10 divides
  // both, leaving 2997/100. 25 gives 25000/1000, which 1000 reduces to 25/1.
  for (std::int64_t divisor : {1000, 500, 200, 100, 50, 25, 20, 10, 8, 5, 4, 2})
    if (rate.numerator % divisor == 0 && rate.denominator % divisor == 0) {
      rate.numerator /= divisor;
      rate.denominator /= divisor;
    }
  return rate.numerator > 0;
}

std::string ffmpegMissingMessage(const std::string& program, const std::string& purpose) {
  return "FFmpeg is needed " + purpose + " but the program \"" + program +
         "\" is not installed (Debian: apt-get install ffmpeg)";
}

bool probeMedia(const std::string& path, MediaInfo& info, std::string& error) {
  ChildProcess probe;
  const std::vector<std::string> argv = {"ffprobe",
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-count_packets",
                                         "-select_streams",
                                         "v:0",
                                         "-show_entries",
                                         "stream=width,height,avg_frame_rate,r_frame_rate,nb_read_packets",
                                         "-of",
                                         "default=noprint_wrappers=1",
                                         fileUrl(path)};
  // Standard error is captured so its message can be shortened into this program's own error.
  if (!probe.start(argv, ChildProcess::Pipe::kFromChild, error, true)) {
    if (probe.notFound()) error = ffmpegMissingMessage("ffprobe", "to read " + path);
    return false;
  }
  // Output is read to its end before standard error is read, then wait() reaps ffprobe.
  const std::string output = probe.readAll();
  const std::string messages = probe.readErrors();
  const int status = probe.wait();
  std::map<std::string, std::string> fields;
  std::istringstream lines(output);
  // With wrappers off, each line is key=value. Lines without = are skipped, and a repeated key
  // keeps its last value.
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = trimmed(line.substr(equals + 1));
  }
  std::int64_t width = 0, height = 0;
  if (status != 0 || !parseWhole(fields["width"], width) || !parseWhole(fields["height"], height) || width <= 0 ||
      height <= 0) {
    const std::string why = firstLine(messages);
    error = "cannot read input " + path + ": " + (why.empty() ? "FFmpeg finds no video or image in it" : why);
    return false;
  }
  info.width = static_cast<std::uint32_t>(width);
  info.height = static_cast<std::uint32_t>(height);
  // nb_read_packets comes from -count_packets; frames is 0 when that field is missing or not a
  // whole number.
  if (!parseWhole(fields["nb_read_packets"], info.frames)) info.frames = 0;
  info.hasRate =
      parseFrameRate(fields["avg_frame_rate"], info.rate) || parseFrameRate(fields["r_frame_rate"], info.rate);
  return true;
}

bool VideoDecoder::open(const std::string& path, std::uint32_t width, std::uint32_t height, std::int64_t maxFrames,
                        std::string& error) {
  path_ = path;
  width_ = width;
  height_ = height;
  // Output is raw RGBA scaled to exactly width x height, so each frame is width*height*4 bytes,
  // which read() takes in one fixed-size read. Passthrough stops ffmpeg duplicating or dropping
  // frames.
  std::vector<std::string> argv = {
      "ffmpeg",      "-nostdin", "-hide_banner",
      "-loglevel",   "error",    "-i",
      fileUrl(path), "-map",     "0:v:0",
      "-an",         "-sn",      "-fps_mode",
      "passthrough", "-vf",      "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic",
      "-pix_fmt",    "rgba",     "-f",
      "rawvideo"};
  // A positive maxFrames stops the decoder after that many frames; 0 or less decodes to the end.
  if (maxFrames > 0) {
    argv.push_back("-frames:v");
    argv.push_back(std::to_string(maxFrames));
  }
  argv.push_back("pipe:1");
  if (!process_.start(argv, ChildProcess::Pipe::kFromChild, error)) {
    if (process_.notFound()) error = ffmpegMissingMessage("ffmpeg", "to read " + path);
    return false;
  }
  return true;
}

bool VideoDecoder::read(Picture& picture) {
  picture.resize(width_, height_);
  // A short read is either the end of the stream or a failed decoder; finish() tells the two apart
  // by the exit status.
  if (process_.readFully(picture.rgba.data(), picture.rgba.size()) != picture.rgba.size()) return false;
  // Frames arrive straight from ffmpeg and are premultiplied, as renderFrame expects its input.
  premultiply(picture);
  return true;
}

bool VideoDecoder::finish(std::string& error) {
  const int status = process_.wait();
  if (status != 0) {
    error = "ffmpeg failed while decoding " + path_ + " (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

bool VideoEncoder::open(const std::string& path, std::uint32_t width, std::uint32_t height, const FrameRate& rate,
                        bool opaque, std::string& error) {
  path_ = path;
  const VideoFormat* format = formatFor(path);
  // Alpha is kept only for non-opaque output with a known extension whose format holds alpha. Both
  // the raw input format and write()'s conversion follow this flag, so they agree.
  keepsAlpha_ = !opaque && format && *format->alphaPixelFormat;
  std::vector<std::string> argv = {"ffmpeg",       "-nostdin",
                                   "-hide_banner", "-loglevel",
                                   "error",        "-y",
                                   "-f",           "rawvideo",
                                   "-pix_fmt",     keepsAlpha_ ? "rgba" : "rgb24",
                                   "-video_size",  std::to_string(width) + "x" + std::to_string(height),
                                   "-framerate",   rate.text(),
                                   "-i",           "pipe:0"};
  if (format) {
    argv.insert(argv.end(), format->codec.begin(), format->codec.end());
    const char* pixelFormat = keepsAlpha_ ? format->alphaPixelFormat : format->opaquePixelFormat;
    if (*pixelFormat) argv.insert(argv.end(), {"-pix_fmt", pixelFormat});
    // Odd sizes are padded up by one pixel, e.g. 641x361 becomes 642x362.
    if (format->evenSize && (width % 2 || height % 2))
      argv.insert(argv.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  }
  argv.push_back(fileUrl(path));
  if (!process_.start(argv, ChildProcess::Pipe::kToChild, error)) {
    if (process_.notFound()) error = ffmpegMissingMessage("ffmpeg", "to write " + path);
    return false;
  }
  return true;
}

bool VideoEncoder::write(const Picture& picture, std::string& error) {
  const std::vector<std::uint8_t> pixels = keepsAlpha_ ? straightRGBA(picture) : overBlackRGB(picture);
  if (!process_.writeAll(pixels.data(), pixels.size())) {
    // The write failed because ffmpeg closed its input; waiting reaps it and gives the status for
    // the message.
    const int status = process_.wait();
    error = "ffmpeg stopped while writing " + path_ + " (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

bool VideoEncoder::finish(std::string& error) {
  // wait() closes the pipe first, so ffmpeg sees the end of its input and finishes the file before
  // its status is read.
  const int status = process_.wait();
  if (status != 0) {
    error = "ffmpeg could not write " + path_ + " (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

std::string videoFormatSummary() {
  std::string text;
  for (const VideoFormat& format : videoFormats())
    text += std::string("  ") + format.extension + std::string(6 - std::string(format.extension).size(), ' ') +
            format.description + "\n";
  text += "  other FFmpeg's choice for the extension, over black\n";
  return text;
}

}  // namespace vyxrender
