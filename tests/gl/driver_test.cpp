// The suite runs on more than one OpenGL driver. A run that wants a certain
// one names it in VYX_EXPECT_RENDERER; a driver that is missing or refuses
// would otherwise leave Mesa to fall back silently to another, and the run
// would prove nothing about the one it meant.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/gl_fixture.h"

namespace {

TEST(HeadlessContext, RendersWithTheDriverTheRunAsksFor) {
  testgl::ensureContext();
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  std::printf("OpenGL renderer: %s; version %s\n", renderer.c_str(), version.c_str());
  if (const char* wanted = std::getenv("VYX_EXPECT_RENDERER")) {
    EXPECT_NE(renderer.find(wanted), std::string::npos) << "the run asked for " << wanted;
  }
}

}  // namespace
