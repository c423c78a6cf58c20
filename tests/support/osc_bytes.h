// OSC's byte layout written out by hand, to check what a writer produces
// against the format rather than against the writer: big-endian 32-bit
// words, strings padded with NULs to a multiple of four bytes, and bundles
// of size-prefixed elements.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oscbytes {

inline void appendWord(std::string& out, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((word >> shift) & 0xff);
}
inline void appendInt(std::string& out, std::int32_t value) { appendWord(out, static_cast<std::uint32_t>(value)); }
inline void appendFloat(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  appendWord(out, bits);
}
inline void appendString(std::string& out, const std::string& text) {
  out += text;
  out.append(4 - text.size() % 4, '\0');
}

// "#bundle", the time tag "immediately" and each element with its size.
inline std::string bundle(const std::vector<std::string>& elements) {
  std::string out;
  appendString(out, "#bundle");
  appendWord(out, 0);
  appendWord(out, 1);
  for (const std::string& element : elements) {
    appendWord(out, static_cast<std::uint32_t>(element.size()));
    out += element;
  }
  return out;
}

}  // namespace oscbytes
