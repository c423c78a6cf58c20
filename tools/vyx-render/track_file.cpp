/*
 * Gathers the blob track bundles the plugin sends to a loopback receiver and writes them out as
 * CSV or JSON, choosing the format from the output file's name. `open` must come first, since it
 * sets the path and starts listening; `collect` then adds arriving frames to `frames_` as often as
 * needed, and `write` formats everything gathered into one text file.
 */
#include "tools/vyx-render/track_file.h"

#include <charconv>
#include <cmath>

#include "tools/vyx-render/image_files.h"
#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

// The shortest text that reads back as the same float: the file shows the
// values as they were received.
std::string number(float value, TrackFormat format) {
  // JSON has no NaN or infinity, so any non-finite value is written as null; CSV spells it nan or
  // inf.
  if (!std::isfinite(value)) return format == TrackFormat::Json ? "null" : (std::isnan(value) ? "nan" : "inf");
  char text[32];
  // Without a precision argument `to_chars` gives the shortest text that reads back as the same
  // float.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Gives both the CSV header and the JSON keys, so its order must match the `values` array below.
constexpr const char* kColumns[] = {"frame", "time", "id", "x", "y", "w", "h", "alpha", "age"};

}  // namespace

TrackFormat trackFormatFor(const std::string& path) {
  return endsWithNoCase(path, ".json") ? TrackFormat::Json : TrackFormat::Csv;
}

std::string formatTracks(const std::vector<blob::ReceivedTrackFrame>& frames, TrackFormat format) {
  std::string out;
  if (format == TrackFormat::Csv) {
    for (const char* column : kColumns) out += std::string(out.empty() ? "" : ",") + column;
    out += '\n';
  } else {
    out += '[';
  }
  bool first = true;
  for (const blob::ReceivedTrackFrame& frame : frames) {
    for (const blob::ReceivedBlob& blob : frame.blobs) {
      const std::string values[] = {
          std::to_string(frame.info.frame), number(frame.info.hostTime, format), std::to_string(blob.id),
          number(blob.box.x, format),       number(blob.box.y, format),          number(blob.box.w, format),
          number(blob.box.h, format),       number(blob.alpha, format),          std::to_string(blob.age)};
      if (format == TrackFormat::Csv) {
        for (std::size_t i = 0; i < std::size(values); ++i) out += (i ? "," : "") + values[i];
        out += '\n';
      } else {
        // `first` also tells the closing step whether any object was written.
        out += first ? "\n  {" : ",\n  {";
        for (std::size_t i = 0; i < std::size(values); ++i)
          out += std::string(i ? ", \"" : "\"") + kColumns[i] + "\": " + values[i];
        out += '}';
      }
      first = false;
    }
  }
  // With no rows the result is "[]" followed by a newline.
  if (format == TrackFormat::Json) out += first ? "]\n" : "\n]\n";
  return out;
}

bool TrackFile::open(const std::string& path, std::string& error) {
  path_ = path;
  int code = 0;
  if (!receiver_.open(&code)) {
    error = "cannot listen for the plugin's blob tracks on the loopback address: " + platform::socketErrorText(code);
    return false;
  }
  return true;
}

void TrackFile::collect(int waitMs) {
  for (blob::ReceivedTrackFrame& frame : receiver_.receive(waitMs)) blob::appendTrackBundle(frames_, std::move(frame));
}

bool TrackFile::write(std::string& error) const {
  return writeTextFile(path_, formatTracks(frames_, trackFormatFor(path_)), error);
}

std::size_t TrackFile::rowCount() const {
  std::size_t rows = 0;
  // Counts one row per blob across all frames, matching the rows `formatTracks` emits.
  for (const auto& frame : frames_) rows += frame.blobs.size();
  return rows;
}

}  // namespace vyxrender
