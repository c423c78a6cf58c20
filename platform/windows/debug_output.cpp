#include "platform/debug_output.h"

#include <windows.h>

namespace platform {

// The text and its line break go to the debugger in two calls.
void writeDebuggerLine(const char* line) {
  OutputDebugStringA(line ? line : "");
  OutputDebugStringA("\n");
}

void writeHostLogLine(const char* line) {
  writeDebuggerLine(line);
  const LogFunction callback = hostLogCallback();
  if (callback && line) callback(line);
}

}  // namespace platform
