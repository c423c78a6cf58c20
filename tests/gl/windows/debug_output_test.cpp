// Compiler messages reach the Windows debugger through OutputDebugStringA.
// The test listens as a debugger does: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C with the text, which a vectored handler sees first
// and passes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/gl/shader_program.h"
#include "support/gl_fixture.h"

namespace {

class DebuggerListener {
 public:
  DebuggerListener() {
    instance_ = this;
    handler_ = AddVectoredExceptionHandler(1, &DebuggerListener::onException);
  }
  ~DebuggerListener() {
    RemoveVectoredExceptionHandler(handler_);
    instance_ = nullptr;
  }
  DebuggerListener(const DebuggerListener&) = delete;
  DebuggerListener& operator=(const DebuggerListener&) = delete;

  std::vector<std::string> texts;  // one per OutputDebugStringA call

 private:
  static LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // Parameters: the text's length with its terminator, then its address.
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2 && instance_) {
      const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
      instance_->texts.emplace_back(text, record.ExceptionInformation[0] ? record.ExceptionInformation[0] - 1 : 0);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static DebuggerListener* instance_;
  void* handler_ = nullptr;
};
DebuggerListener* DebuggerListener::instance_ = nullptr;

class DebuggerOutput : public testgl::GLTest {};

TEST_F(DebuggerOutput, FailedCompileSendsItsLineThenTheLineBreak) {
  const char* vertex =
      "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n";
  const char* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedThing; }\n";
  ffglex::ShaderProgram program;
  std::vector<std::string> texts;
  testing::internal::CaptureStdout();
  {
    DebuggerListener debugger;
    EXPECT_FALSE(program.compile(vertex, broken));
    texts = debugger.texts;
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("Fragment Shader error: ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "\n");
  EXPECT_EQ(texts[0] + texts[1], printed) << "the debugger and standard output get the same line";
}

}  // namespace
