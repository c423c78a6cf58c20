// The OpenGL version a context offers, read from its GL_VERSION text, and
// the line that refuses a context older than the plugin needs. Pure: the
// caller asks GL for the text.
#pragma once

#include <string>

namespace ffglqs {

struct GLVersion {
  int major = 0;
  int minor = 0;

  bool atLeast(const GLVersion& other) const {
    return major > other.major || (major == other.major && minor >= other.minor);
  }
};

// Every GL call and GLSL text of the plugin is within OpenGL 4.1 core and
// GLSL 4.10, which a core or a compatibility context of 4.1 or later runs.
inline constexpr GLVersion kRequiredGLVersion{4, 1};

// The leading "major.minor" of a desktop GL_VERSION text ("4.6 (Core
// Profile) Mesa 22.3.6", "4.1 ATI-4.14.1", "3.3.0 NVIDIA 535.54"); 0.0 for
// null or anything else (an OpenGL ES text among them).
GLVersion parseGLVersion(const char* text);

// The one line logged when a context is too old.
std::string glVersionRefusal(const GLVersion& found);

}  // namespace ffglqs
