/*
 * Parses the leading "major.minor" of a GL_VERSION text and words the refusal for a context below
 * kRequiredGLVersion.
 */
#include "framework/gl_version.h"

#include <cctype>

namespace ffglqs {
namespace {

// Reads the digits at `text`, moving past them; false when there are none.
bool readNumber(const char*& text, int& value) {
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    // The check comes before each digit is added, so value is at most 1000 then and never passes
    // 10009.
    if (value > 1000) return false;
    value = value * 10 + (*text - '0');
  }
  return true;
}

}  // namespace

GLVersion parseGLVersion(const char* text) {
  GLVersion version;
  if (!text) return {};
  // "3.3.0 NVIDIA" stops after the minor number and gives 3.3; "OpenGL ES 3.2" fails at the first
  // character and gives 0.0.
  if (!readNumber(text, version.major) || *text++ != '.' || !readNumber(text, version.minor)) return {};
  return version;
}

std::string glVersionRefusal(const GLVersion& found) {
  const auto number = [](const GLVersion& v) { return std::to_string(v.major) + "." + std::to_string(v.minor); };
  const std::string foundText = found.major > 0 ? "OpenGL " + number(found) : "an unknown OpenGL version";
  return "This plugin needs OpenGL " + number(kRequiredGLVersion) + " or later; the host's context offers " +
         foundText + ".";
}

}  // namespace ffglqs
