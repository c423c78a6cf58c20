#include "host/plugin_description.h"

#include <cstring>

namespace {

// Built on first use, so a module's static initialiser can fill it whatever
// the order in which translation units are initialised.
PluginDescription& storage() {
  static PluginDescription record;
  return record;
}
bool described = false;

// Copies up to `size` characters, stopping after a NUL has been copied; the
// rest of the destination stays zero.
void copyFixed(char* destination, std::size_t size, const char* source) {
  for (std::size_t i = 0; i < size && source; ++i) {
    destination[i] = source[i];
    if (source[i] == '\0') break;
  }
}

}  // namespace

bool registerPlugin(const PluginSource& source, PluginFactory factory) {
  PluginDescription& description = storage();
  description = PluginDescription{};
  description.blocks.info.apiMajorVersion = 2;
  description.blocks.info.apiMinorVersion = 1;
  copyFixed(description.blocks.info.identifier, sizeof description.blocks.info.identifier, source.identifier);
  copyFixed(description.blocks.info.name, sizeof description.blocks.info.name, source.name);
  description.blocks.info.pluginType = ffgl::kTypeEffect;
  description.aboutText = source.aboutText ? source.aboutText : "";
  description.descriptionText = source.descriptionText ? source.descriptionText : "";
  description.blocks.extendedInfo.pluginMajorVersion = source.majorVersion;
  description.blocks.extendedInfo.pluginMinorVersion = source.minorVersion;
  description.blocks.extendedInfo.description = description.descriptionText.c_str();
  description.blocks.extendedInfo.about = description.aboutText.c_str();
  description.blocks.extendedInfo.freeDataSize = 0;
  description.blocks.extendedInfo.freeData = nullptr;
  description.factory = factory;
  described = true;
  return true;
}

PluginDescription* pluginDescription() { return described ? &storage() : nullptr; }
