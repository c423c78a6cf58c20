// Linux has no debugger channel: compiler messages go to the log function
// the host registered with SetLogCallback, when it registered one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gl/shader_program.h"
#include "platform/debug_output.h"
#include "support/gl_fixture.h"

namespace {

std::vector<std::string> logged;
void hostLog(const char* message) { logged.emplace_back(message); }

class DebuggerOutput : public testgl::GLTest {
 protected:
  void TearDown() override {
    platform::setHostLogCallback(nullptr);
    testgl::GLTest::TearDown();
  }
};

TEST_F(DebuggerOutput, FailedCompileSendsItsLineToTheHostLog) {
  const char* vertex =
      "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n";
  const char* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedThing; }\n";
  ffglex::ShaderProgram program;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(program.compile(vertex, broken));  // no log function yet: nothing to call
  platform::setHostLogCallback(&hostLog);
  EXPECT_FALSE(program.compile(vertex, broken));
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Fragment Shader error: ", 0), 0u) << logged[0];
  EXPECT_EQ(printed, logged[0] + "\n" + logged[0] + "\n") << "standard output gets the same line, with its break";
}

}  // namespace
