// Where diagnostic lines go besides standard output: the debugger, and the
// log function the host registered with SetLogCallback.
//
// On Windows a debugger line goes to OutputDebugStringA, where a debugger or
// a tool such as DebugView shows it. Linux has no debugger channel, so there
// it is handed to the host's log function, when the host registered one.
// Lines meant for the person running the host reach the host's log function
// on both systems.
#pragma once

namespace platform {

// A host's log function: one line of text per call, without its newline.
using LogFunction = void (*)(const char* line);

void setHostLogCallback(LogFunction callback);
LogFunction hostLogCallback();

// One complete line, without its newline.
void writeDebuggerLine(const char* line);

// A line meant for the person running the host (a feature switched on or
// off, a destination refused): the host's log function on every system,
// when it registered one, and the debugger too where there is one.
void writeHostLogLine(const char* line);

}  // namespace platform
