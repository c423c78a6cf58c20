/*
 * Gives the calling process's Windows id as 32 bits.
 */
#include "platform/process.h"

#include <windows.h>

namespace platform {

std::uint32_t processId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

}  // namespace platform
