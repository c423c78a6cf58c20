// A strict reader of the TUIO 1.1 blob bundles the plugin sends, for the
// tests that listen to it the way a TUIO client does: every message must be
// a /tuio/2Dblb command with the protocol's argument types.
#pragma once

#include <osc/OscReceivedElements.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "blob/track_bundle.h"
#include "platform/udp_socket.h"

namespace tuioread {

struct Set {
  std::int32_t session = 0;
  float x = 0, y = 0, angle = 0, w = 0, h = 0, area = 0;
  float vx = 0, vy = 0, rotationVelocity = 0, acceleration = 0, rotationAcceleration = 0;
};

struct Bundle {
  std::vector<std::string> commands;  // in the order they came
  std::string source;
  std::vector<std::int32_t> alive;
  std::vector<Set> sets;
  std::int32_t fseq = 0;
};

inline std::optional<Bundle> read(const char* data, std::size_t size) {
  try {
    const osc::ReceivedPacket packet(data, size);
    if (!packet.IsBundle()) return std::nullopt;
    const osc::ReceivedBundle bundle(packet);
    Bundle out;
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
      if (!element->IsMessage()) return std::nullopt;
      const osc::ReceivedMessage message(*element);
      if (std::string_view(message.AddressPattern()) != "/tuio/2Dblb") return std::nullopt;
      const std::string_view types(message.TypeTags(), message.ArgumentCount());
      osc::ReceivedMessageArgumentStream in = message.ArgumentStream();
      const char* command = nullptr;
      in >> command;
      out.commands.emplace_back(command);
      const std::string_view what = command;
      if (what == "source" && types == "ss") {
        const char* source = nullptr;
        in >> source;
        out.source = source;
      } else if (what == "alive" && types == "s" + std::string(types.size() - 1, 'i')) {
        for (std::size_t i = 1; i < types.size(); ++i) {
          osc::int32 session = 0;
          in >> session;
          out.alive.push_back(session);
        }
      } else if (what == "set" && types == "si" + std::string(11, 'f')) {
        Set set;
        osc::int32 session = 0;
        in >> session >> set.x >> set.y >> set.angle >> set.w >> set.h >> set.area >> set.vx >> set.vy >>
            set.rotationVelocity >> set.acceleration >> set.rotationAcceleration;
        set.session = session;
        out.sets.push_back(set);
      } else if (what == "fseq" && types == "si") {
        osc::int32 fseq = 0;
        in >> fseq;
        out.fseq = fseq;
      } else {
        return std::nullopt;
      }
    }
    return out;
  } catch (const osc::Exception&) {
    return std::nullopt;
  }
}

// The TUIO bundles that have arrived at `socket`, waiting at most
// `timeoutMs` for the first; anything else that arrived counts in `other`.
inline std::vector<Bundle> receive(platform::UdpSocket& socket, int timeoutMs, int* other = nullptr) {
  std::vector<Bundle> bundles;
  for (const std::string& datagram : blob::receiveDatagrams(socket, timeoutMs)) {
    if (std::optional<Bundle> bundle = read(datagram.data(), datagram.size()))
      bundles.push_back(std::move(*bundle));
    else if (other)
      ++*other;
  }
  return bundles;
}

}  // namespace tuioread
