// The lines a plugin part writes through a log function (a plain function
// pointer, like the host's log callback), kept for the test to look at.
#pragma once

#include <string>
#include <vector>

namespace testlog {

inline std::vector<std::string>& lines() {
  static std::vector<std::string> kept;
  return kept;
}

inline void collect(const char* line) { lines().emplace_back(line ? line : ""); }

// Lines that contain `part`.
inline int count(const std::string& part) {
  int found = 0;
  for (const std::string& line : lines()) found += line.find(part) != std::string::npos ? 1 : 0;
  return found;
}

}  // namespace testlog
