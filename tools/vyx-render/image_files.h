// Output files: still images as PNG through libpng, and PAM (netpbm's RGBA
// format, uncompressed and trivial to parse, for scripts and regression
// tests), and text.
// Both hold straight alpha; `opaque` composites the premultiplied picture
// over black and writes RGB.
#pragma once

#include <string>

#include "tools/vyx-render/picture.h"

namespace vyxrender {

bool writePng(const std::string& path, const Picture& picture, bool opaque, std::string& error);

// 8-bit RGBA PNG holding the picture's bytes exactly as they are (top row
// first, no change of alpha convention): stored frames that must read back
// bit for bit, premultiplied ones included.
bool writeRawPng(const std::string& path, const Picture& picture, std::string& error);
// Any PNG as 8-bit RGBA bytes, top row first, exactly as stored when the file
// is 8-bit RGBA. False with `error` set when the file cannot be read.
bool readRawPng(const std::string& path, Picture& picture, std::string& error);
bool writePam(const std::string& path, const Picture& picture, bool opaque, std::string& error);

// Writes `text` as the whole file. Like every writer here, false with an
// error that names the file and the system's reason.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);

// Writes PNG or PAM by the file's extension (".pam", anything else PNG).
bool writeImageFile(const std::string& path, const Picture& picture, bool opaque, std::string& error);

}  // namespace vyxrender
