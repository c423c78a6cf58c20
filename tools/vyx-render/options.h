// vyx-render's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vyx-render/ffmpeg.h"

namespace vyxrender {

struct Options {
  std::string plugin;  // empty: the project's build of VyxPlinset
  std::string input;   // empty: the built-in scene
  std::string output;
  std::string sheet;
  std::string tracks;  // the blob tracks the plugin sends, as CSV or JSON
  std::uint32_t sheetColumns = 4;
  std::uint32_t sheetRows = 3;
  std::uint32_t sheetWidth = 1280;
  std::vector<std::string> settings;  // "NAME=VALUE", in command-line order
  std::int64_t frames = 0;            // 0: the input's own length
  FrameRate rate;
  bool hasRate = false;
  std::uint32_t width = 0;  // 0: the input's own size
  std::uint32_t height = 0;
  float bpm = 120.0f;
  bool list = false;
  bool reference = false;  // the parameter reference of the user's page
  bool opaque = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// False with a one-line message on a bad command line.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

std::string usageText(const std::string& defaultPlugin);

}  // namespace vyxrender
