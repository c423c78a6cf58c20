// The OSC form of one analysed frame's blob tracks: one bundle (time tag
// "immediately") per instance and frame, holding in this order
//
//   /vyx/<instance>/frame  i f i         frame number, host time in seconds,
//                                        number of live tracks
//   /vyx/<instance>/enter  i f f f f     id, x, y, w, h of each track that
//                                        appeared since the last bundle
//   /vyx/<instance>/blob   i f f f f f i id, x, y, w, h, alpha, age in
//                                        frames, for each live track
//   /vyx/<instance>/exit   i f f f f     id and last x, y, w, h of each
//                                        track removed since the last bundle
//
// x, y are the centre of the drawn (eased) box and w, h its size, as
// fractions 0..1 of the picture with the origin at its top-left corner, x to
// the right and y downwards (PictureBox). Alpha is the track's fade (0..1),
// age the tracking steps it has lived.
//
// A frame whose messages do not fit one datagram (kMaxDatagramBytes) goes
// out as several bundles in that order, the frame message in the first. When
// an instance's stream ends (the output switched off or redirected, the
// instance deleted, the plugin unloaded), a last bundle without a frame
// message holds an exit for every track still live.
//
// The writer encodes into buffers on the stack and never allocates; the
// reader and the receiver are the listening side's (vyx-render, tests), in
// their own source file so that the plugin does not carry them. Both sides
// use oscpack for the OSC format.
//
// No GL: this lives in vyx_core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blob/osc_packer.h"
#include "blob/track_frame.h"
#include "platform/udp_socket.h"

namespace blob {

struct TrackFrameInfo {
  int instance = 0;
  std::int32_t frame = 0;
  float hostTime = 0.0f;
};

// Writes the frame's bundles, one or more, handing each to `out`; answers
// how many.
std::size_t writeTrackFrame(const TrackFrameInfo& info, const std::vector<BlobTrack>& live,
                            const std::vector<BlobTrack>& entered, const std::vector<BlobTrack>& exited,
                            const DatagramOut& out);
// The end of a stream: an exit for each of `tracks`, in bundles without a
// frame message; none when there are no tracks.
std::size_t writeTrackExits(int instance, const std::vector<BlobTrack>& tracks, const DatagramOut& out);

// --- Receiving --------------------------------------------------------------

struct ReceivedBox {
  std::int32_t id = 0;
  PictureBox box;
};
struct ReceivedBlob {
  std::int32_t id = 0;
  PictureBox box;
  float alpha = 0.0f;
  std::int32_t age = 0;
};
struct ReceivedTrackFrame {
  TrackFrameInfo info;
  // No frame message: the rest of a split frame, or the exits that end a
  // stream. Only info.instance is known.
  bool continued = false;
  std::int32_t trackCount = 0;
  std::vector<ReceivedBox> entered;
  std::vector<ReceivedBlob> blobs;
  std::vector<ReceivedBox> exited;
};

// The frame in one received datagram; nothing when it is not a well-formed
// track bundle (no bundle, none of our messages, messages of more than one
// instance or with other argument types). Unknown messages in the bundle are
// skipped. A bundle without a frame message comes back `continued`.
std::optional<ReceivedTrackFrame> readTrackBundle(const char* data, std::size_t size);

// Adds a received bundle to `frames`: a continued one to the last frame when
// that is of the same instance, otherwise as a frame of its own.
void appendTrackBundle(std::vector<ReceivedTrackFrame>& frames, ReceivedTrackFrame&& bundle);

// The datagrams that have arrived at `socket`, in arrival order: waits at
// most `timeoutMs` for the first, then takes whatever else is already there.
std::vector<std::string> receiveDatagrams(platform::UdpSocket& socket, int timeoutMs);

// A receiver of track bundles on the loopback address, for the tools and
// tests that listen to the plugin the way other software does.
class TrackReceiver {
 public:
  // Binds 127.0.0.1 on a port the system chooses; false with the error code.
  bool open(int* error = nullptr);
  std::uint16_t port() const { return socket_.localPort(); }
  // "127.0.0.1:<port>", as VYX_OSC or osc.txt would name it.
  std::string destination() const;

  // The track frames received, in arrival order (the bundles of a split
  // frame joined): waits at most `timeoutMs` for the first datagram, then
  // takes whatever else is already there. Datagrams that are no track bundle
  // are counted, not answered.
  std::vector<ReceivedTrackFrame> receive(int timeoutMs);
  int ignoredCount() const { return ignored_; }

 private:
  platform::UdpSocket socket_;
  int ignored_ = 0;
};

}  // namespace blob
