/*
 * Builds a host's copy of a plugin's parameter list by asking plugMain once per question and
 * parameter. readParameterTable fills each ParameterInfo in index order, turning failed answers
 * into defaults, then adds display names through readDisplayNames when an instance is given; the
 * option helpers map between option positions and the values a host sends.
 */
#include "tools/hostkit/parameter_table.h"

namespace hostkit {

namespace {

// A failed or zero answer gives an empty string; otherwise the answer is taken as a pointer to
// NUL-terminated text and copied, so the result no longer depends on the plugin's memory.
std::string textAnswer(ffgl::Mixed answer) {
  if (answer == ffgl::kFail || answer == 0) return {};
  const char* text = ffgl::toPointer<const char>(answer);
  return text ? std::string(text) : std::string();
}

}  // namespace

namespace {

// Compares every pair, so the cost grows with the square of the option count; zero or one option
// counts as distinct.
bool distinctValues(const std::vector<ParameterOption>& options) {
  for (std::size_t i = 0; i < options.size(); ++i)
    for (std::size_t j = i + 1; j < options.size(); ++j)
      if (options[i].value == options[j].value) return false;
  return true;
}

}  // namespace

float ParameterInfo::optionValue(std::size_t position) const {
  // Values {0, 0.5, 1} give 0.5 for position 1; values {0, 0, 1} give 1, the position itself. Only
  // the distinct case indexes `options`, so `position` must then be in range.
  return distinctValues(options) ? options[position].value : static_cast<float>(position);
}

const ParameterOption* ParameterInfo::optionFor(float value) const {
  // Returns the first option whose sent value equals `value` exactly.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (optionValue(i) == value) return &options[i];
  return nullptr;
}

std::vector<ParameterInfo> readParameterTable(const PluginLibrary& library, ffgl::InstanceId instance) {
  std::vector<ParameterInfo> table;
  const ffgl::Mixed count = library.call(ffgl::kGetNumParameters);
  if (count == ffgl::kFail) return table;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
    ParameterInfo info;
    info.index = i;
    info.name = textAnswer(library.call(ffgl::kGetParameterName, i));
    const ffgl::Mixed type = library.call(ffgl::kGetParameterType, i);
    // Each failed answer leaves the field's default: standard type, value 0, range 0 to 1.
    if (type != ffgl::kFail) info.type = static_cast<std::uint32_t>(type);
    const ffgl::Mixed fallback = library.call(ffgl::kGetParameterDefault, i);
    if (info.isText())
      info.defaultText = textAnswer(fallback);
    else if (fallback != ffgl::kFail)
      info.defaultValue = ffgl::toFloat(fallback);
    // The record carries the index in and the answer out; its 0 and 1 are kept unless the call
    // reports success.
    ffgl::RangeRecord range{i, 0.0f, 1.0f};
    if (library.callWith(ffgl::kGetRange, &range) == ffgl::kSuccess) {
      info.minimum = range.minimum;
      info.maximum = range.maximum;
    }
    if (info.isOption()) {
      const ffgl::Mixed elements = library.call(ffgl::kGetNumParameterElements, i, instance);
      if (elements != ffgl::kFail) {
        for (std::uint32_t e = 0; e < static_cast<std::uint32_t>(elements); ++e) {
          const ffgl::TwoIndexRecord which{i, e};
          ParameterOption option;
          option.label = textAnswer(library.callWith(ffgl::kGetParameterElementName, &which, instance));
          const ffgl::Mixed value = library.callWith(ffgl::kGetParameterElementValue, &which, instance);
          // A failed element value falls back to the element's position.
          option.value = value == ffgl::kFail ? static_cast<float>(e) : ffgl::toFloat(value);
          info.options.push_back(option);
        }
      }
    }
    table.push_back(std::move(info));
  }
  if (instance) readDisplayNames(library, instance, table);
  return table;
}

void readDisplayNames(const PluginLibrary& library, ffgl::InstanceId instance, std::vector<ParameterInfo>& table) {
  for (ParameterInfo& info : table) {
    // The plugin copies the text without its NUL and at most the buffer's
    // size, so the buffer is zeroed and one byte is kept back for the NUL.
    char buffer[256] = {};
    const ffgl::TextBufferRecord record{info.index, buffer, sizeof buffer - 1};
    if (library.callWith(ffgl::kGetParameterDisplayName, &record, instance) == ffgl::kSuccess)
      info.displayName = buffer;
  }
}

std::string parameterTypeName(std::uint32_t type) {
  switch (type) {
    case ffgl::kTypeBoolean:
      return "boolean";
    case ffgl::kTypeEvent:
      return "event";
    case ffgl::kTypeRed:
      return "red";
    case ffgl::kTypeGreen:
      return "green";
    case ffgl::kTypeBlue:
      return "blue";
    case ffgl::kTypeStandard:
      return "standard";
    case ffgl::kTypeOption:
      return "option";
    case ffgl::kTypeBuffer:
      return "buffer";
    case ffgl::kTypeInteger:
      return "integer";
    case ffgl::kTypeFile:
      return "file";
    case ffgl::kTypeText:
      return "text";
    case ffgl::kTypeHue:
      return "hue";
    case ffgl::kTypeSaturation:
      return "saturation";
    case ffgl::kTypeBrightness:
      return "brightness";
    case ffgl::kTypeAlpha:
      return "alpha";
    default:
      return "type " + std::to_string(type);
  }
}

}  // namespace hostkit
