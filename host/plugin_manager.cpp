/*
 * Keeps a vector of parameter descriptors in registration order. Each register call adds one
 * through append, which sets index, name and type, and then fills the fields for that kind:
 * default, text, extensions, element count or usage. Later calls find a descriptor by a linear
 * search on its index field, so the first descriptor with a given index is the one changed, and an
 * unknown index makes every setter do nothing. The event setters and raiseEvents OR bits into a
 * descriptor's eventFlags, and collectEvents hands them to the host in batches and clears them.
 */
#include "host/plugin_manager.h"

#include <algorithm>

CFFGLPluginManager::CFFGLPluginManager(bool topLeftOrientationSupported)
    : topLeftSupported_(topLeftOrientationSupported) {}

CFFGLPluginManager::~CFFGLPluginManager() = default;

// The reference points into descriptors_, and the next emplace_back may move the vector, so each
// caller finishes with it before registering again.
ParameterDescriptor& CFFGLPluginManager::append(std::uint32_t index, const std::string& name, std::uint32_t type) {
  ParameterDescriptor& d = descriptors_.emplace_back();
  d.index = index;
  d.name = name;
  d.type = type;
  return d;
}

void CFFGLPluginManager::registerParameter(std::uint32_t index, const std::string& name, std::uint32_t type,
                                           float value) {
  ParameterDescriptor& d = append(index, name, type);
  // Standard parameters are normalised for the host; ranged ones set their
  // own default and range right after.
  d.defaultValue = type == ffgl::kTypeStandard ? std::clamp(value, 0.0f, 1.0f) : value;
  // The single empty element gives element 0 to this parameter, so setElement and setElementValue
  // can address it.
  d.elements.push_back({});
}

void CFFGLPluginManager::registerTextParameter(std::uint32_t index, const std::string& name, std::uint32_t type,
                                               const std::string& text) {
  ParameterDescriptor& d = append(index, name, type);
  d.defaultText = text;
  d.elements.push_back({});
}

void CFFGLPluginManager::registerFileParameter(std::uint32_t index, const std::string& name,
                                               const std::vector<std::string>& extensions, const std::string& text) {
  // No element is added for a file parameter, so setElement and setElementValue find nothing to
  // change on it.
  ParameterDescriptor& d = append(index, name, ffgl::kTypeFile);
  d.defaultText = text;
  d.fileExtensions = extensions;
}

void CFFGLPluginManager::registerOptionParameter(std::uint32_t index, const std::string& name,
                                                 std::uint32_t optionCount, float value) {
  ParameterDescriptor& d = append(index, name, ffgl::kTypeOption);
  d.defaultValue = value;
  // Each option element starts with an empty name and value 0 until setElement or
  // setOptionElements fills it; a count of 0 leaves no elements.
  d.elements.resize(optionCount);
}

void CFFGLPluginManager::registerBufferParameter(std::uint32_t index, const std::string& name, std::uint32_t binCount,
                                                 std::uint32_t usage) {
  ParameterDescriptor& d = append(index, name, ffgl::kTypeBuffer);
  // Each bin is one element, so a bin number passes the same element bound check as an option
  // number.
  d.elements.resize(binCount);
  d.usage = usage;
}

ParameterDescriptor* CFFGLPluginManager::find(std::uint32_t index) {
  auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                         [index](const ParameterDescriptor& d) { return d.index == index; });
  return it == descriptors_.end() ? nullptr : &*it;
}

const ParameterDescriptor* CFFGLPluginManager::descriptor(std::uint32_t index) const {
  // find only locates and changes nothing, and the const result keeps callers from writing through
  // it.
  return const_cast<CFFGLPluginManager*>(this)->find(index);
}

void CFFGLPluginManager::setElement(std::uint32_t index, std::uint32_t element, const std::string& name, float value) {
  ParameterDescriptor* d = find(index);
  // An unknown index or an element past the end is ignored; otherwise both the name and the value
  // are replaced.
  if (d && element < d->elements.size()) d->elements[element] = {name, value};
}

void CFFGLPluginManager::setRange(std::uint32_t index, float minimum, float maximum) {
  if (ParameterDescriptor* d = find(index)) {
    d->minimum = minimum;
    d->maximum = maximum;
  }
}

void CFFGLPluginManager::setDefault(std::uint32_t index, float value) {
  if (ParameterDescriptor* d = find(index)) d->defaultValue = value;
}

void CFFGLPluginManager::setDisplayName(std::uint32_t index, const std::string& text, bool raiseEvent) {
  ParameterDescriptor* d = find(index);
  if (!d) return;
  // The old name is copied before it is overwritten so that the comparison can tell a real change;
  // setting the same text raises no event.
  const std::string old = d->displayName;
  d->displayName = text;
  if (raiseEvent && old != text) d->eventFlags |= ffgl::kEventDisplayName;
}

void CFFGLPluginManager::setGroup(std::uint32_t index, const std::string& text) {
  if (ParameterDescriptor* d = find(index)) d->group = text;
}

void CFFGLPluginManager::setVisibility(std::uint32_t index, bool visible, bool raiseEvent) {
  ParameterDescriptor* d = find(index);
  if (!d) return;
  // The comparison comes before the assignment, so only an actual change of visibility raises the
  // event.
  if (raiseEvent && d->visible != visible) d->eventFlags |= ffgl::kEventVisibility;
  d->visible = visible;
}

void CFFGLPluginManager::setOptionElements(std::uint32_t index, const std::vector<std::string>& names,
                                           const std::vector<float>& values, bool raiseEvent) {
  ParameterDescriptor* d = find(index);
  // The new list replaces the old one whole. Example: an option parameter with 3 elements given 2
  // names and 2 values ends with 2 elements, while a name list and value list of different lengths
  // changes nothing.
  if (!d || d->type != ffgl::kTypeOption || names.size() != values.size()) return;
  d->elements.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) d->elements[i] = {names[i], values[i]};
  if (raiseEvent) d->eventFlags |= ffgl::kEventOptionElements;
}

std::uint32_t CFFGLPluginManager::setElementValue(std::uint32_t index, std::uint32_t element, float value) {
  ParameterDescriptor* d = find(index);
  if (!d || element >= d->elements.size()) return ffgl::kFail;
  d->elements[element].value = value;
  return ffgl::kSuccess;
}

void CFFGLPluginManager::raiseEvents(std::uint32_t index, std::uint64_t bits) {
  if (ParameterDescriptor* d = find(index)) d->eventFlags |= bits;
}

// This counts descriptors, not flag bits, so a descriptor with two flags pending counts once.
std::uint32_t CFFGLPluginManager::pendingEventCount() const {
  return static_cast<std::uint32_t>(std::count_if(descriptors_.begin(), descriptors_.end(),
                                                  [](const ParameterDescriptor& d) { return d.eventFlags != 0; }));
}

std::uint32_t CFFGLPluginManager::collectEvents(ffgl::EventEntry* entries, std::uint32_t capacity) {
  std::uint32_t written = 0;
  for (ParameterDescriptor& d : descriptors_) {
    // With fewer slots than pending descriptors the rest keep their flags for the next call.
    // Example: 5 pending with capacity 2 writes the first 2 in registration order and leaves 3.
    if (written >= capacity) break;
    if (d.eventFlags == 0) continue;
    entries[written].parameterIndex = d.index;
    entries[written].eventFlags = d.eventFlags;
    // Flags are cleared only after they are copied, so each pending flag is reported once.
    d.eventFlags = 0;
    ++written;
  }
  return written;
}
