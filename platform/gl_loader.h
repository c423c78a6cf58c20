// Loads the OpenGL entry points beyond 1.1 (GLEW) in the current context.
#pragma once

namespace platform {

// True when every entry point the plugin calls is present afterwards.
bool loadGLEntryPoints();

}  // namespace platform
