/*
 * Parses received datagrams back into track frames: readTrackBundle checks one bundle's messages
 * by address and type tags, appendTrackBundle joins the bundles of a split frame, and
 * receiveDatagrams and TrackReceiver drain a loopback socket and feed both in arrival order. Any
 * oscpack parse exception yields no frame rather than escaping.
 */
#include <osc/OscReceivedElements.h>

#include <string_view>
#include <utility>

#include "blob/track_bundle.h"

namespace blob {

namespace {

// "/vyx/<instance>/<what>": the instance number and the last part.
bool splitAddress(std::string_view address, int& instance, std::string_view& what) {
  static constexpr std::string_view kPrefix = "/vyx/";
  if (address.substr(0, kPrefix.size()) != kPrefix) return false;
  address.remove_prefix(kPrefix.size());
  const std::size_t slash = address.find('/');
  // The number must be 1 to 9 digits, so it stays below 1,000,000,000 and cannot overflow an int.
  // "/vyx/12/blob" gives instance 12 and "blob"; "/vyx//blob" and "/vyx/12" are rejected.
  if (slash == 0 || slash == std::string_view::npos || slash > 9) return false;
  int number = 0;
  for (char c : address.substr(0, slash)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  instance = number;
  what = address.substr(slash + 1);
  return true;
}

PictureBox readBox(osc::ReceivedMessageArgumentStream& in) {
  PictureBox box;
  in >> box.x >> box.y >> box.w >> box.h;
  return box;
}

}  // namespace

std::optional<ReceivedTrackFrame> readTrackBundle(const char* data, std::size_t size) {
  try {
    const osc::ReceivedPacket packet(data, size);
    if (!packet.IsBundle()) return std::nullopt;
    const osc::ReceivedBundle bundle(packet);
    ReceivedTrackFrame frame;
    bool haveFrame = false;
    int bundleInstance = -1;
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
      // Nested bundles are skipped, not read.
      if (!element->IsMessage()) continue;
      const osc::ReceivedMessage message(*element);
      int instance = 0;
      std::string_view what;
      if (!splitAddress(message.AddressPattern(), instance, what)) continue;
      // The first /vyx/ message fixes the bundle's instance; a message of any other instance
      // rejects the whole bundle.
      if (bundleInstance >= 0 && instance != bundleInstance) return std::nullopt;
      bundleInstance = instance;

      // One type tag per argument, compared whole, so an extra or missing argument fails the match
      // just as a wrong type does.
      const std::string_view types(message.TypeTags(), message.ArgumentCount());
      osc::ReceivedMessageArgumentStream in = message.ArgumentStream();
      if (what == "frame" && types == "ifi") {
        osc::int32 number = 0, count = 0;
        in >> number >> frame.info.hostTime >> count;
        frame.info.frame = number;
        frame.trackCount = count;
        haveFrame = true;
      } else if (what == "blob" && types == "ifffffi") {
        ReceivedBlob received;
        osc::int32 id = 0, age = 0;
        in >> id;
        received.box = readBox(in);
        in >> received.alpha >> age;
        received.id = id;
        received.age = age;
        frame.blobs.push_back(received);
      } else if ((what == "enter" || what == "exit") && types == "iffff") {
        ReceivedBox event;
        osc::int32 id = 0;
        in >> id;
        event.id = id;
        event.box = readBox(in);
        (what == "enter" ? frame.entered : frame.exited).push_back(event);
      } else if (what == "frame" || what == "blob" || what == "enter" || what == "exit") {
        return std::nullopt;  // one of ours with the wrong arguments
      }
    }
    // Only a bundle with no /vyx/<number>/ message at all is rejected; one holding only unknown
    // last parts comes back continued with empty lists.
    if (bundleInstance < 0) return std::nullopt;
    frame.continued = !haveFrame;
    frame.info.instance = bundleInstance;
    return frame;
  } catch (const osc::Exception&) {
    return std::nullopt;
  }
}

void appendTrackBundle(std::vector<ReceivedTrackFrame>& frames, ReceivedTrackFrame&& bundle) {
  // A continued bundle becomes a frame of its own when nothing precedes it or the frame before is
  // of another instance; then only its instance is meaningful.
  if (!bundle.continued || frames.empty() || frames.back().info.instance != bundle.info.instance) {
    frames.push_back(std::move(bundle));
    return;
  }
  ReceivedTrackFrame& frame = frames.back();
  // The later bundle's lists go after the earlier ones; the first bundle's frame number, host time
  // and track count stay.
  frame.entered.insert(frame.entered.end(), bundle.entered.begin(), bundle.entered.end());
  frame.blobs.insert(frame.blobs.end(), bundle.blobs.begin(), bundle.blobs.end());
  frame.exited.insert(frame.exited.end(), bundle.exited.begin(), bundle.exited.end());
}

bool TrackReceiver::open(int* error) { return socket_.bindLoopback(0, false, error); }

std::string TrackReceiver::destination() const { return "127.0.0.1:" + std::to_string(port()); }

std::vector<std::string> receiveDatagrams(platform::UdpSocket& socket, int timeoutMs) {
  // Any UDP datagram fits; a longer one would be cut and read as malformed.
  std::string buffer(65536, '\0');
  std::vector<std::string> datagrams;
  // Only the first receive waits up to timeoutMs; after a datagram arrives the wait drops to 0, so
  // the loop ends as soon as the socket holds nothing more.
  int wait = timeoutMs;
  while (const std::optional<std::size_t> size = socket.receive(buffer.data(), buffer.size(), wait)) {
    wait = 0;
    datagrams.emplace_back(buffer.data(), *size);
  }
  return datagrams;
}

std::vector<ReceivedTrackFrame> TrackReceiver::receive(int timeoutMs) {
  std::vector<ReceivedTrackFrame> frames;
  for (const std::string& datagram : receiveDatagrams(socket_, timeoutMs)) {
    if (std::optional<ReceivedTrackFrame> frame = readTrackBundle(datagram.data(), datagram.size()))
      appendTrackBundle(frames, std::move(*frame));
    else
      ++ignored_;
  }
  return frames;
}

}  // namespace blob
