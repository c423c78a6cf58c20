// --tracks: the blob tracks of a render, written as a table. vyx-render
// listens on a loopback port of its own and points the plugin's OSC output
// at it (VYX_OSC), so the file holds exactly what other software would
// receive. One row per frame and track: frame, time, id, x, y, w, h, alpha,
// age, with the values of the plugin's bundles (frame numbers from 1, host
// time in seconds, box centre and size as fractions of the picture from its
// top-left corner, fade alpha, age in frames).
#pragma once

#include <string>
#include <vector>

#include "blob/track_bundle.h"

namespace vyxrender {

// CSV with a header line, or a JSON array of row objects when the name ends
// in ".json".
enum class TrackFormat { Csv, Json };
TrackFormat trackFormatFor(const std::string& path);
std::string formatTracks(const std::vector<blob::ReceivedTrackFrame>& frames, TrackFormat format);

class TrackFile {
 public:
  // Opens the receiver; false with a message.
  bool open(const std::string& path, std::string& error);
  // What VYX_OSC must name for the plugin to send here.
  std::string destination() const { return receiver_.destination(); }
  // Takes the bundles that have arrived, waiting at most `waitMs` for one.
  void collect(int waitMs);
  bool write(std::string& error) const;

  std::size_t frameCount() const { return frames_.size(); }
  std::size_t rowCount() const;

 private:
  std::string path_;
  blob::TrackReceiver receiver_;
  std::vector<blob::ReceivedTrackFrame> frames_;
};

}  // namespace vyxrender
