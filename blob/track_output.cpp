#include "blob/track_output.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "blob/track_bundle.h"
#include "fxbase/diagnostics_core.h"

namespace trackosc {

namespace {

void logLine(LogLine log, const std::string& line) {
  if (log) log(line.c_str());
}

bool holdsId(const std::vector<BlobTrack>& tracks, std::int32_t id) {
  return std::any_of(tracks.begin(), tracks.end(), [id](const BlobTrack& track) { return track.id == id; });
}

// Instance numbers in use; index 0 stays unused so numbers start at 1. Static
// destruction never touches it: an instance the host never deleted may be
// destroyed while the module unloads, after function-local statics are gone.
// It goes with the module instead (below).
std::vector<bool>* inUse = nullptr;

std::vector<bool>& instanceNumbersInUse() {
  if (!inUse) inUse = new std::vector<bool>(1, true);
  return *inUse;
}

// Runs as the module unloads and, at process exit, after every static
// destructor and exit handler.
__attribute__((destructor)) void freeInstanceNumbers() {
  delete inUse;
  inUse = nullptr;
}

}  // namespace

// --- Sender -----------------------------------------------------------------

void OscSender::switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source,
                         LogLine log) {
  if (destination_)
    logLine(log, "OSC: stopped sending blob tracks to " + platform::endpointText(*destination_) + " (" +
                     std::to_string(sent_) + " bundles sent, " + std::to_string(dropped_) + " dropped)");
  destination_ = destination;
  ++generation_;
  sent_ = 0;
  dropped_ = 0;
  socketFailed_ = false;
  failureLogged_ = false;
  if (destination_)
    logLine(log, "OSC: sending blob tracks to " + platform::endpointText(*destination_) + " (set by " + source + ")");
}

bool OscSender::send(const char* data, std::size_t size, LogLine log) {
  if (!destination_) return false;
  if (!socket_.isOpen() && !socketFailed_) {
    int error = 0;
    if (!socket_.openForSending(&error)) {
      socketFailed_ = true;
      failureLogged_ = true;
      logLine(log,
              "OSC: cannot open a UDP socket (" + platform::socketErrorText(error) + "); blob tracks are not sent");
    }
  }
  int error = 0;
  if (socket_.sendTo(*destination_, data, size, &error)) {
    ++sent_;
    return true;
  }
  ++dropped_;
  if (!failureLogged_) {
    failureLogged_ = true;
    logLine(log, "OSC: cannot send to " + platform::endpointText(*destination_) + " (" +
                     platform::socketErrorText(error) + "); bundles that cannot be sent are dropped and counted");
  }
  return false;
}

OscSender& oscSender() {
  static OscSender sender;
  return sender;
}

int claimInstanceNumber() {
  std::vector<bool>& inUse = instanceNumbersInUse();
  const auto free = std::find(inUse.begin(), inUse.end(), false);
  const int number = static_cast<int>(free - inUse.begin());
  if (free == inUse.end())
    inUse.push_back(true);
  else
    *free = true;
  return number;
}

void releaseInstanceNumber(int number) {
  if (number <= 0) return;
  std::vector<bool>& inUse = instanceNumbersInUse();
  if (number < static_cast<int>(inUse.size())) inUse[static_cast<std::size_t>(number)] = false;
}

// --- Per instance -----------------------------------------------------------

TrackOutput::TrackOutput(LogLine log) : log_(log) {
  previous_.reserve(BlobAnalysis::kMaxTracks);
  entered_.reserve(BlobAnalysis::kMaxTracks);
  exited_.reserve(BlobAnalysis::kMaxTracks);
}

TrackOutput::~TrackOutput() { releaseInstanceNumber(instance_); }

void TrackOutput::frameAnalysed(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks) {
  OscSwitch& state = oscSwitch();
  const double now = fxbase::steadySeconds();
  if (oscScanDue(state, now)) {
    scanOscSwitch(state, now, fxbase::perfFolders(), log_);
    OscSender& sender = oscSender();
    if (state.destination != sender.destination()) sender.switchTo(state.destination, state.source, log_);
  }
  if (oscSender().destination()) send(frame, hostTime, tracks);
}

void TrackOutput::send(std::int32_t frame, double hostTime, const std::vector<BlobTrack>& tracks) {
  OscSender& sender = oscSender();
  if (instance_ == 0) instance_ = claimInstanceNumber();
  if (generation_ != sender.generation()) {
    previous_.clear();
    generation_ = sender.generation();
  }

  entered_.clear();
  exited_.clear();
  for (const BlobTrack& track : tracks)
    if (!holdsId(previous_, track.id)) entered_.push_back(track);
  for (const BlobTrack& track : previous_)
    if (!holdsId(tracks, track.id)) exited_.push_back(track);
  previous_ = tracks;

  TrackFrameInfo info;
  info.instance = instance_;
  info.frame = frame;
  // Hosts may send anything as their time; receivers get a number.
  const bool representable = std::isfinite(hostTime) && std::fabs(hostTime) <= FLT_MAX;
  info.hostTime = representable ? static_cast<float>(hostTime) : 0.0f;
  char buffer[kMaxBundleBytes];
  const std::size_t size = writeTrackBundle(buffer, sizeof buffer, info, tracks, entered_, exited_);
  if (size > 0) sender.send(buffer, size, log_);
}

}  // namespace trackosc
