// liblo's oscdump (Debian's liblo-tools) as a real OSC client for the
// tests: it listens on a free loopback port of its own and prints every
// message it decodes, line by line, into a file the test reads. Started
// with the object, stopped and waited for at its end. Linux only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <osc/OscOutboundPacketStream.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"

extern char** environ;

namespace oscdump {

using Words = std::vector<std::string>;

// One printed message without oscdump's time tag: address, type tags (no
// comma) and the arguments as it writes them (strings in quotes, floats as
// "%f").
inline Words words(const std::string& line) {
  std::istringstream in(line);
  Words out;
  for (std::string word; in >> word;) out.push_back(word);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

inline std::string printed(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

class OscDump {
 public:
  // Waits, at most `bound`, until oscdump prints a message sent to it.
  OscDump(const std::string& outFile, std::chrono::seconds bound = std::chrono::seconds(10)) : outFile_(outFile) {
    {
      platform::UdpSocket probe;  // a port that is free now
      if (!probe.bindLoopback()) return;
      port_ = probe.localPort();
    }
    const std::string portText = std::to_string(port_);
    std::vector<char*> argv = {const_cast<char*>("oscdump"), const_cast<char*>("-L"),
                               const_cast<char*>(portText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, "oscdump", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;

    platform::UdpSocket sender;
    if (!sender.openForSending()) return;
    char buffer[64];
    osc::OutboundPacketStream ping(buffer, sizeof buffer);
    ping << osc::BeginMessage("/ping") << osc::EndMessage;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (lines().empty() && std::chrono::steady_clock::now() < end) {
      sender.sendTo(endpoint(), ping.Data(), ping.Size());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ready_ = !lines().empty();
    seen_ = lines().size();
  }
  ~OscDump() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  OscDump(const OscDump&) = delete;
  OscDump& operator=(const OscDump&) = delete;

  // Started and printing what it is sent.
  bool ready() const { return ready_; }
  std::string destination() const { return "127.0.0.1:" + std::to_string(port_); }
  platform::UdpEndpoint endpoint() const {
    platform::UdpEndpoint endpoint;
    endpoint.address.bytes = {127, 0, 0, 1};
    endpoint.port = port_;
    return endpoint;
  }

  std::vector<std::string> lines() const {
    std::ifstream in(outFile_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The messages printed since the last call (the readiness pings never
  // count), waiting at most `bound` for at least `atLeast` of them and then
  // a moment for more.
  std::vector<Words> next(std::size_t atLeast, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (lines().size() < seen_ + atLeast && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> all = lines();
    std::vector<Words> fresh;
    for (std::size_t i = seen_; i < all.size(); ++i) fresh.push_back(words(all[i]));
    seen_ = all.size();
    return fresh;
  }

 private:
  std::string outFile_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::size_t seen_ = 0;
};

}  // namespace oscdump
