// Code 18 in a host context older than the plugin's OpenGL: one line says
// which version the context offers and which the plugin needs, and no
// instance is made. Mesa offers such a context only when told to
// (MESA_GL_VERSION_OVERRIDE=3.3, which the test's own ctest entry sets);
// elsewhere the context is new enough and the test has nothing to show.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "framework/gl_version.h"
#include "host/ffgl_records.h"
#include "support/log_capture.h"
#include "tools/hostkit/egl_context.h"
#include "tools/hostkit/plugin_library.h"

namespace {

TEST(ContextVersion, AnOlderContextIsRefusedWithOneLine) {
  hostkit::EglContext context;
  ASSERT_TRUE(context.create(nullptr, 3, 2)) << context.error();
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const ffglqs::GLVersion found = ffglqs::parseGLVersion(text);
  if (found.atLeast(ffglqs::kRequiredGLVersion)) GTEST_SKIP() << "the context offers " << text;

  hostkit::PluginLibrary library;
  ASSERT_TRUE(library.load(VYX_PLUGIN_PATH)) << library.error();
  testlog::lines().clear();
  library.setLogCallback()(testlog::collect);
  testing::internal::CaptureStdout();
  const ffgl::ViewportRecord viewport{0, 0, 64, 64};
  EXPECT_EQ(library.callWith(ffgl::kInstantiateGL, &viewport, nullptr), ffgl::kFail);
  const std::string printed = testing::internal::GetCapturedStdout();
  library.setLogCallback()(nullptr);

  const std::string line = "This plugin needs OpenGL 4.1 or later; the host's context offers OpenGL " +
                           std::to_string(found.major) + "." + std::to_string(found.minor) + ".";
  EXPECT_EQ(testlog::lines(), std::vector<std::string>{line});
  EXPECT_EQ(printed, line + "\n") << "and no shader compiler's message";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
