/*
 * Writes one message line to the platform debugger channel and to stdout, flushing at once; a null
 * text or prefix counts as empty.
 */
#include "framework/gl/report.h"

#include <cstdio>
#include <string>

#include "platform/debug_output.h"

namespace ffglex {

void reportMessage(const char* text) {
  const char* line = text ? text : "";
  platform::writeDebuggerLine(line);
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void reportError(const char* prefix, const char* text) {
  std::string message = prefix ? prefix : "";
  if (text) message += text;
  reportMessage(message.c_str());
}

}  // namespace ffglex
