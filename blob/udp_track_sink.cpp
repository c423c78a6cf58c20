/*
 * Implements the process-wide channel that the UDP sinks share. followSwitch re-reads the switch
 * when due and, on a change, closes every open stream towards the old destination before the
 * sender switches. Each sink joins the channel's stream list on its first sent frame and leaves it
 * when its stream closes or is dropped. The sender opens its socket on first use and counts sent
 * and dropped datagrams per destination.
 */
#include "blob/udp_track_sink.h"

#include <algorithm>

#include "platform/user_environment.h"
#include "platform/process.h"

namespace blob {

void TrackSender::logLine(LogLine log, const std::string& text) const {
  if (!log) return;
  const std::string line = std::string(logName_) + ": " + text;
  log(line.c_str());
}

void TrackSender::switchTo(const std::optional<platform::UdpEndpoint>& destination, const std::string& source,
                           LogLine log) {
  // The old destination's stop line carries its counts before they are zeroed.
  if (destination_)
    logLine(log, "stopped sending blob tracks to " + platform::endpointText(*destination_) + " (" +
                     std::to_string(sent_) + " bundles sent, " + std::to_string(dropped_) + " dropped)");
  destination_ = destination;
  sent_ = 0;
  dropped_ = 0;
  // The failure flags are reset so a new destination tries the socket again and logs its first
  // failure anew.
  socketFailed_ = false;
  failureLogged_ = false;
  localAddress_.clear();
  if (destination_) {
    const std::optional<platform::IpAddress> local = platform::localAddressTowards(*destination_);
    localAddress_ = local ? platform::addressText(*local) : "0.0.0.0";
    logLine(log, "sending blob tracks to " + platform::endpointText(*destination_) + " (set by " + source + ")");
  }
}

bool TrackSender::send(const char* data, std::size_t size, LogLine log) {
  if (!destination_) return false;
  // The socket opens once; after a failed open, socketFailed_ keeps later frames from retrying and
  // failureLogged_ keeps the send failure from adding a second line.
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

TrackChannel::~TrackChannel() {
  // At process end only dropStream runs, so no datagram and no log line; otherwise streams close
  // with their last datagram, but a null log writes no line.
  if (!platform::processEnding()) {
    closeStreams(nullptr);
    return;
  }
  while (!streams.empty()) streams.back()->dropStream();
}

void TrackChannel::closeStreams(LogLine log) {
  // Each sink takes itself out of the list as it closes.
  while (!streams.empty()) streams.back()->closeStream(log);
}

bool followSwitch(TrackChannel& channel, double now, LogLine log) {
  if (scanDue(channel.state, now)) {
    scanSwitch(channel.rules, channel.state, now, platform::perfFolders(), log);
    // Closing first sends each stream's last datagram to the old destination, which switchTo then
    // replaces.
    if (channel.state.destination != channel.sender.destination()) {
      channel.closeStreams(log);
      channel.sender.switchTo(channel.state.destination, channel.state.source, log);
    }
  }
  return channel.sender.destination().has_value();
}

UdpTrackSink::~UdpTrackSink() {
  // Closed by the sink's own destructor; this only keeps the list sound.
  dropStream();
}

void UdpTrackSink::dropStream() {
  if (!open_) return;
  open_ = false;
  std::vector<UdpTrackSink*>& streams = channel_.streams;
  streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
}

void UdpTrackSink::finish() {
  if (!open_) return;
  closeStream(log_);
  // When this was the channel's last stream, switchTo logs the stop, and the fresh state (nextScan
  // 0) makes the next active() scan at once.
  if (channel_.streams.empty() && channel_.sender.destination()) {
    // Nothing is sent any more: say so now, and let the next instance that
    // sends read the switch afresh (and say so again).
    channel_.sender.switchTo(std::nullopt, {}, log_);
    channel_.state = TrackSwitch{};
  }
}

bool UdpTrackSink::active(double now) { return followSwitch(channel_, now, log_); }

void UdpTrackSink::send(const TrackFrame& frame) {
  // The first frame after a stream closed opens a new one, and writeFrame is told so.
  const bool newStream = !open_;
  if (newStream) {
    channel_.streams.push_back(this);
    open_ = true;
  }
  writeFrame(frame, newStream, toSender(log_));
}

DatagramOut UdpTrackSink::toSender(LogLine log) {
  TrackSender& sender = channel_.sender;
  // The send result is ignored here, since the sender counts drops itself.
  return [&sender, log](const char* data, std::size_t size) { sender.send(data, size, log); };
}

void UdpTrackSink::closeStream(LogLine log) {
  if (!open_) return;
  // The sink leaves the list first, so the closeStreams loop, which always takes streams.back(),
  // moves on.
  dropStream();
  writeClose(toSender(log));
}

}  // namespace blob
