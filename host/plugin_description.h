// The process-wide description record the host reads first: the basic and
// extended information blocks at fixed offsets, followed by what the plugin
// keeps for itself (owned texts, factory, optional callbacks). Each plugin
// module fills it once from a static initialiser with registerPlugin().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ffgl_records.h"

class CFFGLPlugin;

// Creates one new instance into *instance; answers ffgl::kSuccess or kFail.
using PluginFactory = std::uint32_t (*)(CFFGLPlugin** instance);
using PluginCallback = std::uint32_t (*)();

// The two blocks the host reads, back to back.
struct PluginInfoBlocks {
  ffgl::PluginInfoBlock info;
  ffgl::PluginExtendedInfoBlock extendedInfo;
};
static_assert(offsetof(PluginInfoBlocks, extendedInfo) == 32, "the extended block starts at byte 32");

struct PluginDescription {
  PluginInfoBlocks blocks{};
  std::string aboutText;
  std::string descriptionText;
  PluginFactory factory = nullptr;
  PluginCallback initialise = nullptr;
  PluginCallback deinitialise = nullptr;
};

// What a plugin module states about itself.
struct PluginSource {
  const char* identifier;
  const char* name;
  const char* descriptionText;
  const char* aboutText;
  std::uint32_t majorVersion;
  std::uint32_t minorVersion;
};

// Fills the module's description record (API 2.1, effect type, no extended
// data, no callbacks). Answers true so it can initialise a static.
bool registerPlugin(const PluginSource& source, PluginFactory factory);

// The module's record; null until registerPlugin has run.
PluginDescription* pluginDescription();
