/*
 * Stores the host's log function in one process-wide pointer that the line writers read back.
 */
#include "platform/debug_output.h"

namespace platform {

namespace {
LogFunction logCallback = nullptr;
}

void setHostLogCallback(LogFunction callback) { logCallback = callback; }
LogFunction hostLogCallback() { return logCallback; }

}  // namespace platform
