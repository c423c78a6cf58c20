// The version read from a context's GL_VERSION text, and the line that
// refuses an older context.
#include <gtest/gtest.h>

#include "framework/gl_version.h"

namespace {

TEST(GLVersion, ReadsTheLeadingMajorAndMinorOfADesktopVersionText) {
  struct Case {
    const char* text;
    int major, minor;
  };
  // Only the leading major.minor counts: 3.3.0 gives 3.3, and 4.10 gives minor 10, not 1. Text not
  // starting with a digit, lacking either number, overflowing or null gives 0.0.
  const Case cases[] = {
      {"4.6 (Core Profile) Mesa 22.3.6", 4, 6},
      {"4.1 ATI-4.14.1", 4, 1},
      {"3.3.0 NVIDIA 535.54.03", 3, 3},
      {"4.10", 4, 10},
      {"2.1 Mesa 22.3.6", 2, 1},
      {"OpenGL ES 3.2 Mesa 22.3.6", 0, 0},  // not a desktop context
      {"", 0, 0},
      {"4", 0, 0},
      {"4.", 0, 0},
      {".1", 0, 0},
      {"99999999999.1", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const ffglqs::GLVersion version = ffglqs::parseGLVersion(c.text);
    EXPECT_EQ(version.major, c.major) << (c.text ? c.text : "null");
    EXPECT_EQ(version.minor, c.minor) << (c.text ? c.text : "null");
  }
}

TEST(GLVersion, FourOneOrLaterIsEnough) {
  const ffglqs::GLVersion required = ffglqs::kRequiredGLVersion;
  // Major decides first and minor only within the same major, so 5.0 passes and 4.0 fails.
  EXPECT_TRUE((ffglqs::GLVersion{4, 1}).atLeast(required));
  EXPECT_TRUE((ffglqs::GLVersion{4, 6}).atLeast(required));
  EXPECT_TRUE((ffglqs::GLVersion{5, 0}).atLeast(required));
  EXPECT_FALSE((ffglqs::GLVersion{4, 0}).atLeast(required));
  EXPECT_FALSE((ffglqs::GLVersion{3, 3}).atLeast(required));
  EXPECT_FALSE((ffglqs::GLVersion{0, 0}).atLeast(required));
}

TEST(GLVersion, TheRefusalNamesBothVersions) {
  EXPECT_EQ(ffglqs::glVersionRefusal({3, 3}),
            "This plugin needs OpenGL 4.1 or later; the host's context offers OpenGL 3.3.");
  // A default version, 0.0, is reported as unknown.
  EXPECT_EQ(ffglqs::glVersionRefusal({}),
            "This plugin needs OpenGL 4.1 or later; the host's context offers an unknown OpenGL version.");
}

}  // namespace
