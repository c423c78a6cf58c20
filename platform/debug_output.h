// Where diagnostic lines go besides standard output. A Windows build writes
// them to the debugger; here there is no debugger channel, so each line is
// handed to the log function the host registered with SetLogCallback, when it
// registered one.
#pragma once

#include "host/ffgl_records.h"

namespace platform {

void setHostLogCallback(ffgl::LogCallback callback);
ffgl::LogCallback hostLogCallback();

// One complete line, without its newline.
void writeDebuggerLine(const char* line);

}  // namespace platform
