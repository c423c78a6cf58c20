// A texture name from the host is checked before any pass samples it: a
// deleted name, a name never made or a texture of another kind would make
// every bind and draw of the frame raise a GL error in the host's context.
#pragma once

#include <GL/glew.h>

// True when `name` is a live texture object that binds as GL_TEXTURE_2D.
// Leaves the 2D binding of the active unit as it was, raises no GL error of
// its own, and leaves any error the host had pending for the host to find.
bool isLive2DTexture(GLuint name);
