#include "blob/udp_track_sink.h"

#include "fxbase/diagnostics_core.h"

namespace blob {

void TrackSender::logLine(LogLine log, const std::string& text) const {
  if (!log) return;
  const std::string line = std::string(logName_) + ": " + text;
  log(line.c_str());
}

void TrackSender::switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source,
                           LogLine log) {
  if (destination_)
    logLine(log, "stopped sending blob tracks to " + platform::endpointText(*destination_) + " (" +
                     std::to_string(sent_) + " bundles sent, " + std::to_string(dropped_) + " dropped)");
  destination_ = destination;
  ++generation_;
  sent_ = 0;
  dropped_ = 0;
  socketFailed_ = false;
  failureLogged_ = false;
  if (destination_)
    logLine(log, "sending blob tracks to " + platform::endpointText(*destination_) + " (set by " + source + ")");
}

bool TrackSender::send(const char* data, std::size_t size, LogLine log) {
  if (!destination_) return false;
  if (!socket_.isOpen() && !socketFailed_) {
    int error = 0;
    if (!socket_.openForSending(&error)) {
      socketFailed_ = true;
      failureLogged_ = true;
      logLine(log, "cannot open a UDP socket (" + platform::socketErrorText(error) + "); blob tracks are not sent");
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
    logLine(log, "cannot send to " + platform::endpointText(*destination_) + " (" + platform::socketErrorText(error) +
                     "); bundles that cannot be sent are dropped and counted");
  }
  return false;
}

TrackChannel& oscChannel() {
  static TrackChannel channel(kOscSwitch);
  return channel;
}

TrackChannel& tuioChannel() {
  static TrackChannel channel(kTuioSwitch);
  return channel;
}

bool followSwitch(TrackChannel& channel, double now, LogLine log) {
  if (scanDue(channel.state, now)) {
    scanSwitch(channel.rules, channel.state, now, fxbase::perfFolders(), log);
    if (channel.state.destination != channel.sender.destination())
      channel.sender.switchTo(channel.state.destination, channel.state.source, log);
  }
  return channel.sender.destination().has_value();
}

bool UdpTrackSink::active(double now) { return followSwitch(channel_, now, log_); }

void UdpTrackSink::send(const TrackFrame& frame) {
  TrackSender& sender = channel_.sender;
  const bool newStream = generation_ != sender.generation();
  generation_ = sender.generation();
  char buffer[kMaxDatagramBytes];
  const std::size_t size = write(frame, newStream, buffer, sizeof buffer);
  if (size > 0) sender.send(buffer, size, log_);
}

}  // namespace blob
