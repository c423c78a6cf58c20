// The parameter registry every plugin instance carries: one descriptor per
// parameter, in registration order, answering the host's parameter questions
// (names, types, defaults, ranges, elements, visibility, events...). Also the
// instance's capability fields. Pure data; no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ffgl_records.h"

struct ParameterElement {
  std::string name;
  float value = 0.0f;
};

struct ParameterDescriptor {
  std::uint32_t index = 0;
  std::string name;
  std::string displayName;
  std::uint32_t type = ffgl::kTypeStandard;
  std::vector<ParameterElement> elements;
  std::vector<std::int32_t> elementSeparators;
  std::uint32_t usage = ffgl::kUsageStandard;
  bool visible = true;
  float minimum = 0.0f;
  float maximum = 1.0f;
  float defaultValue = 0.0f;
  std::string defaultText;
  std::vector<std::string> fileExtensions;
  std::uint64_t eventFlags = 0;
  std::string group;
};

class CFFGLPluginManager {
 public:
  explicit CFFGLPluginManager(bool topLeftOrientationSupported = false);
  virtual ~CFFGLPluginManager();

  // Registration: each appends one descriptor.
  void registerParameter(std::uint32_t index, const std::string& name, std::uint32_t type, float value);
  void registerTextParameter(std::uint32_t index, const std::string& name, std::uint32_t type, const std::string& text);
  void registerFileParameter(std::uint32_t index, const std::string& name, const std::vector<std::string>& extensions,
                             const std::string& text);
  void registerOptionParameter(std::uint32_t index, const std::string& name, std::uint32_t optionCount, float value);
  void registerBufferParameter(std::uint32_t index, const std::string& name, std::uint32_t binCount,
                               std::uint32_t usage);

  // Changes after registration; each does nothing for an unknown index.
  void setElement(std::uint32_t index, std::uint32_t element, const std::string& name, float value);
  void setRange(std::uint32_t index, float minimum, float maximum);
  void setDefault(std::uint32_t index, float value);
  void setDisplayName(std::uint32_t index, const std::string& text, bool raiseEvent);
  void setGroup(std::uint32_t index, const std::string& text);
  void setVisibility(std::uint32_t index, bool visible, bool raiseEvent);
  void setOptionElements(std::uint32_t index, const std::vector<std::string>& names, const std::vector<float>& values,
                         bool raiseEvent);
  // ffgl::kSuccess, or ffgl::kFail for an unknown index or element.
  std::uint32_t setElementValue(std::uint32_t index, std::uint32_t element, float value);
  void raiseEvents(std::uint32_t index, std::uint64_t bits);

  // Number of descriptors with pending event flags.
  std::uint32_t pendingEventCount() const;
  // Writes up to `capacity` pending (index, flags) entries in registration
  // order, clearing what it writes; answers the number written.
  std::uint32_t collectEvents(ffgl::EventEntry* entries, std::uint32_t capacity);

  // The first descriptor whose index field equals `index`, or null.
  const ParameterDescriptor* descriptor(std::uint32_t index) const;
  std::uint32_t parameterCount() const { return static_cast<std::uint32_t>(descriptors_.size()); }

  // Capabilities (host capability codes 5, 10, 11, 16 and code 49).
  std::uint32_t minimumInputCount() const { return minimumInputs_; }
  std::uint32_t maximumInputCount() const { return maximumInputs_; }
  bool setTimeSupported() const { return setTimeSupported_; }
  bool topLeftOrientationSupported() const { return topLeftSupported_; }
  std::uint32_t topLeftOrientationEnabled() const { return topLeftEnabled_; }
  void enableTopLeftOrientation() { topLeftEnabled_ = 1; }

 protected:
  void setInputCounts(std::uint32_t minimum, std::uint32_t maximum) {
    minimumInputs_ = minimum;
    maximumInputs_ = maximum;
  }

 private:
  ParameterDescriptor* find(std::uint32_t index);
  ParameterDescriptor& append(std::uint32_t index, const std::string& name, std::uint32_t type);

  std::vector<ParameterDescriptor> descriptors_;
  std::uint32_t minimumInputs_ = 0;
  std::uint32_t maximumInputs_ = 0;
  bool setTimeSupported_ = true;
  bool topLeftSupported_;
  std::uint32_t topLeftEnabled_ = 0;
};
