// Small text helpers shared by the command line, the parameter look-up and
// the output naming.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace vyxrender {

inline std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && lowerCase(text.substr(text.size() - suffix.size())) == lowerCase(suffix);
}

inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace vyxrender
