// Where diagnostic lines go besides standard output: the debugger.
//
// On Windows each line goes to OutputDebugStringA, where a debugger or a
// tool such as DebugView shows it; the host's log function is kept but not
// called. Linux has no debugger channel, so there each line is handed to the
// log function the host registered with SetLogCallback, when it registered
// one.
#pragma once

#include "host/ffgl_records.h"

namespace platform {

void setHostLogCallback(ffgl::LogCallback callback);
ffgl::LogCallback hostLogCallback();

// One complete line, without its newline.
void writeDebuggerLine(const char* line);

// A line meant for the person running the host (a feature switched on or
// off, a destination refused): the host's log function on every system,
// when it registered one, and the debugger too where there is one.
void writeHostLogLine(const char* line);

}  // namespace platform
