/*
 * Holds the process-ending flag in one file-local boolean that starts false and, once marked, is
 * never cleared.
 */
#include "platform/process.h"

namespace platform {

namespace {
bool ending = false;
}

bool processEnding() { return ending; }
void markProcessEnding() { ending = true; }

}  // namespace platform
