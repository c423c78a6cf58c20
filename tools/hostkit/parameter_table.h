// The parameter table as a host sees it: everything plugMain answers about
// each parameter (name, display name, type, default, range, option labels and
// values), read once so that a host can list, look up and set parameters
// without asking the plugin again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ffgl_records.h"
#include "tools/hostkit/plugin_library.h"

namespace hostkit {

struct ParameterOption {
  std::string label;  // element name (code 35)
  float value = 0;    // element value (code 36): what the host sends to choose it
};

struct ParameterInfo {
  std::uint32_t index = 0;
  std::string name;                          // code 5: the plugin's own name
  std::string displayName;                   // code 51: what a host shows; empty when the plugin gives none
  std::uint32_t type = ffgl::kTypeStandard;  // code 15
  float defaultValue = 0;                    // code 6, float types
  std::string defaultText;                   // code 6, text and file types
  float minimum = 0;                         // code 41
  float maximum = 1;
  std::vector<ParameterOption> options;  // option parameters only (codes 31, 35, 36)

  const std::string& shownName() const { return displayName.empty() ? name : displayName; }
  bool isText() const { return ffgl::isTextType(type); }
  bool isOption() const { return type == ffgl::kTypeOption; }
  // What a host sends to choose option `position`: its element value, or
  // the position itself when the plugin gives several options one value.
  float optionValue(std::size_t position) const;
  // The option that `value` chooses, or null.
  const ParameterOption* optionFor(float value) const;
};

// Reads every parameter. Display names need an instance (code 51 answers
// only for one); without it they stay empty.
std::vector<ParameterInfo> readParameterTable(const PluginLibrary& library, ffgl::InstanceId instance);

// Reads the display names (code 51) of an existing table from an instance.
void readDisplayNames(const PluginLibrary& library, ffgl::InstanceId instance, std::vector<ParameterInfo>& table);

// "standard", "option", "boolean", ... for a type code.
std::string parameterTypeName(std::uint32_t type);

}  // namespace hostkit
