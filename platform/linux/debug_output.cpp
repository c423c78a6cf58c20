#include "platform/debug_output.h"

namespace platform {

// There is no debugger channel here: the line goes to the log function the
// host registered, when it registered one.
void writeDebuggerLine(const char* line) {
  const LogFunction callback = hostLogCallback();
  if (callback && line) callback(line);
}

// The debugger line already reaches the host's log function.
void writeHostLogLine(const char* line) { writeDebuggerLine(line); }

}  // namespace platform
