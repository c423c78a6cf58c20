// Still-image files: PNG through libpng, and PAM (netpbm's RGBA format,
// uncompressed and trivial to parse, for scripts and regression tests).
// Both hold straight alpha; `opaque` composites the premultiplied picture
// over black and writes RGB.
#pragma once

#include <string>

#include "tools/vyx-render/picture.h"

namespace vyxrender {

bool writePng(const std::string& path, const Picture& picture, bool opaque, std::string& error);
bool writePam(const std::string& path, const Picture& picture, bool opaque, std::string& error);

// Writes PNG or PAM by the file's extension (".pam", anything else PNG).
bool writeImageFile(const std::string& path, const Picture& picture, bool opaque, std::string& error);

}  // namespace vyxrender
