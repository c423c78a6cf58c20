// A texture name from the host is checked before any pass samples it: a
// deleted name, a name never made or a texture of another kind would make
// every bind and draw of the frame raise a GL error in the host's context.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// True when `name` is a live texture object that binds as GL_TEXTURE_2D.
// Leaves the 2D binding of the active unit as it was, raises no GL error of
// its own, and leaves any error the host had pending for the host to find.
bool isLive2DTexture(GLuint name);

// Width and height of level 0 of a live 2D texture (0 x 0 when it has no
// storage): what the texture really holds, whatever a record claims. Leaves
// the 2D binding of the active unit as it was.
struct TextureSize {
  GLint width = 0;
  GLint height = 0;
};
TextureSize live2DTextureSize(GLuint name);

}  // namespace ffglex
