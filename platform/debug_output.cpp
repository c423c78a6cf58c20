#include "platform/debug_output.h"

namespace platform {

namespace {
ffgl::LogCallback logCallback = nullptr;
}

void setHostLogCallback(ffgl::LogCallback callback) { logCallback = callback; }
ffgl::LogCallback hostLogCallback() { return logCallback; }

}  // namespace platform
