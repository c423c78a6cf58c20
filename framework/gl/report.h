// Compiler and link messages: each line goes to the debugger channel of the
// platform layer and to standard output.
#pragma once

namespace ffglex {

void reportMessage(const char* text);
// prefix + text (just the prefix when text is null).
void reportError(const char* prefix, const char* text);

}  // namespace ffglex
