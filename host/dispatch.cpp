// plugMain: the one entry point an FFGL 2.x host calls. Answers from the
// description record, from a process-wide prototype instance (class-level
// parameter questions) or from the instance named by the handle. Nothing
// thrown inside ever reaches the host: every failure becomes ffgl::kFail.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <type_traits>

#include <GL/glew.h>

#include "framework/gl_version.h"
#include "host/ffgl_plugin.h"
#include "host/ffgl_records.h"
#include "host/plugin_description.h"
#include "platform/debug_output.h"
#include "platform/gl_context.h"
#include "platform/gl_loader.h"

namespace {

using ffgl::kFail;
using ffgl::kSuccess;
using ffgl::Mixed;

// The process-wide instance that answers class-level parameter questions. It is null until
// ensurePrototype makes it, and deinitialise or the unload handler below deletes it. It is never
// GL-initialised.
CFFGLPlugin* prototype = nullptr;

// A host may unload the library without code 2 (and a crashing or hurried one
// always does): the prototype goes with the module all the same. It was never
// GL-initialised, so deleting it needs no context. Runs as the module
// unloads and, at process exit, after every static destructor and exit
// handler: nothing of the module runs after it.
__attribute__((destructor)) void deletePrototypeOnUnload() {
  delete prototype;
  prototype = nullptr;
}

// Remembers whether the GL entry points were already loaded and with what outcome. The load is
// tried at most once per process, and a failed load is not retried.
struct GLLoadState {
  bool attempted = false;
  bool succeeded = false;
};
GLLoadState glLoad;

// The description's initialise hook runs on every call, even when the prototype already exists,
// and any answer other than kSuccess is handed back unchanged. The prototype itself is made only
// once, by the factory.
std::uint32_t ensurePrototype() {
  PluginDescription* description = pluginDescription();
  if (!description) return kFail;
  if (description->initialise) {
    if (const std::uint32_t answer = description->initialise(); answer != kSuccess) return answer;
  }
  if (prototype) return kSuccess;
  CFFGLPlugin* made = nullptr;
  // A factory that reports failure but still hands out an instance has that instance deleted here,
  // so nothing leaks and the prototype stays null.
  if (!description->factory || description->factory(&made) != kSuccess || !made) {
    delete made;
    return kFail;
  }
  prototype = made;
  return kSuccess;
}

bool loadGLOnce() {
  if (!glLoad.attempted) {
    glLoad.attempted = true;
    glLoad.succeeded = platform::loadGLEntryPoints();
  }
  return glLoad.succeeded;
}

// A context older than the plugin's GL would fail later, in a shader
// compiler's words; this says why in one line. GL_VERSION is OpenGL 1.0, so
// the question needs no loaded entry points, and a refused context leaves
// the loader's outcome to the next one.
bool contextIsRecentEnough() {
  // A version below the required one is written once to the host's log and once to stdout, flushed
  // at once, before the instance is refused.
  const ffglqs::GLVersion found = ffglqs::parseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  if (found.atLeast(ffglqs::kRequiredGLVersion)) return true;
  const std::string line = ffglqs::glVersionRefusal(found);
  platform::writeHostLogLine(line.c_str());
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return false;
}

// Packs a float into the host's answer word, as parameter values, defaults and element values are
// returned.
Mixed floatAnswer(float value) { return ffgl::fromFloat(value); }

// A host text buffer the plugin may write into: a record with a buffer and
// room for at least one byte.
bool writableTextBuffer(const ffgl::TextBufferRecord* record) {
  return record && record->buffer && record->bufferSize > 0;
}

// Copies text without its NUL into a host buffer, at most bufferSize bytes.
void copyIntoHostBuffer(const std::string& text, const ffgl::TextBufferRecord& record) {
  std::memcpy(record.buffer, text.data(), std::min<std::size_t>(text.size(), record.bufferSize));
}

// Order matters here: context, prototype, a fresh instance, parameter defaults, the version check,
// the one-time GL load, and only then initGL. Each early return before the try block deletes the
// instance through the unique_ptr.
Mixed instantiate(const ffgl::ViewportRecord* viewport) {
  if (!pluginDescription() || !viewport) return kFail;
  // No GL call without a context: neither the set-up nor the one-time load
  // of the entry points, whose outcome would be kept for the process.
  if (!platform::currentGLContext()) return kFail;
  if (ensurePrototype() != kSuccess) return kFail;
  CFFGLPlugin* made = nullptr;
  const bool factoryOk = pluginDescription()->factory(&made) == kSuccess;
  // Owned from here on, so that a failure or an exception anywhere below
  // deletes the half-made instance.
  std::unique_ptr<CFFGLPlugin> instance(made);
  if (!factoryOk || !instance) return kFail;
  // Every parameter starts at the prototype's default. Text types get defaultText, the others
  // defaultValue, and an index without a descriptor gets 0.
  for (std::uint32_t i = 0; i < prototype->parameterCount(); ++i) {
    const ParameterDescriptor* d = prototype->descriptor(i);
    const std::uint32_t answer = d && ffgl::isTextType(d->type)
                                     ? instance->setTextParameter(i, d->defaultText.c_str())
                                     : instance->setFloatParameter(i, d ? d->defaultValue : 0.0f);
    // Only kFail refuses the instance; any other answer from a setter lets the loop go on.
    if (answer == kFail) return kFail;
  }
  // The version test comes before loadGLOnce, so that a too-old context never spends the one-time
  // load.
  if (!contextIsRecentEnough() || !loadGLOnce()) return kFail;
  // GL objects made before a failure or an exception are released here,
  // with the host's context still current.
  try {
    // A failing initGL still gets deinitGL, and an exception gets it too. The inner catch keeps a
    // second throw from escaping.
    if (instance->initGL(viewport) != kSuccess) {
      instance->deinitGL();
      return kFail;
    }
  } catch (...) {
    try {
      instance->deinitGL();
    } catch (...) {
    }
    return kFail;
  }
  // From here the host owns the instance. Its handle is the instance pointer, which dispatch casts
  // back.
  return ffgl::fromPointer(instance.release());
}

// Disconnects first when still connected, ignoring that answer, then tears down GL and deletes the
// instance. The host's handle is dangling afterwards.
Mixed deinstantiate(CFFGLPlugin* instance) {
  if (instance->connected) {
    instance->onDisconnect();
    instance->connected = false;
  }
  instance->deinitGL();
  delete instance;
  return kSuccess;
}

// The prototype goes before the description's own deinitialise hook runs. A later class-level
// query makes a new prototype through ensurePrototype.
Mixed deinitialise() {
  PluginDescription* description = pluginDescription();
  if (!description) return kFail;
  delete prototype;
  prototype = nullptr;
  if (description->deinitialise) description->deinitialise();
  return kSuccess;
}

// Reached only from prototypeQuery after ensurePrototype succeeded, so prototype is not null here.
// Unknown capabilities answer 0.
Mixed pluginCapability(std::uint32_t capability) {
  switch (capability) {
    case ffgl::kCapSetTime:
      return prototype->setTimeSupported() ? 1 : 0;
    case ffgl::kCapMinimumInputFrames:
      return prototype->minimumInputCount();
    case ffgl::kCapMaximumInputFrames:
      return prototype->maximumInputCount();
    case ffgl::kCapTopLeftTextureOrientation:
      return prototype->topLeftOrientationSupported() ? 1 : 0;
    default:
      return 0;
  }
}

// The parameter's kind comes from the prototype's descriptor. A text parameter receives the
// argument as a string pointer, and any other index, including one without a descriptor, is set as
// a float.
Mixed setParameter(CFFGLPlugin* instance, const ffgl::SetParameterRecord* record) {
  const ParameterDescriptor* d = prototype->descriptor(record->index);
  if (d && ffgl::isTextType(d->type))
    return instance->setTextParameter(record->index, ffgl::toPointer<const char>(record->value));
  return instance->setFloatParameter(record->index, ffgl::toFloat(record->value));
}

// A text answer is the instance's own pointer, handed to the host as it is. A null text answers
// kFail.
Mixed getParameter(CFFGLPlugin* instance, std::uint32_t index) {
  const ParameterDescriptor* d = prototype->descriptor(index);
  if (d && ffgl::isTextType(d->type)) {
    const char* text = instance->getTextParameter(index);
    return text ? ffgl::fromPointer(text) : kFail;
  }
  return floatAnswer(instance->getFloatParameter(index));
}

// Follows a two-call pattern: with no entry array the host learns how many events are pending;
// with one, count is its capacity on entry and the number written on return. The instance
// refreshes its events first on both calls.
Mixed parameterEvents(CFFGLPlugin* instance, ffgl::EventsRecord* record) {
  instance->updateParameterEvents();
  if (!record->entries)
    record->count = instance->pendingEventCount();
  else
    record->count = instance->collectEvents(record->entries, record->count);
  return kSuccess;
}

// Codes answered from the prototype alone (made on demand).
Mixed prototypeQuery(std::uint32_t code, Mixed argument) {
  // Most codes here take the parameter index as the argument. The record-bearing cases read the
  // argument as a pointer instead.
  const auto index = static_cast<std::uint32_t>(argument);
  switch (code) {
    case ffgl::kGetNumParameters:
      return prototype->parameterCount();
    case ffgl::kGetParameterName: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      // An unknown index answers 0 here, not kFail. The same holds for the file-extension queries
      // below.
      return d ? ffgl::fromPointer(d->name.c_str()) : 0;
    }
    case ffgl::kGetParameterDefault: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      if (!d) return kFail;
      return ffgl::isTextType(d->type) ? ffgl::fromPointer(d->defaultText.c_str()) : floatAnswer(d->defaultValue);
    }
    case ffgl::kGetPluginCaps:
      return pluginCapability(index);
    case ffgl::kGetParameterType: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      return d ? d->type : kFail;
    }
    case ffgl::kGetParameterUsage: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      return d ? d->usage : kFail;
    }
    case ffgl::kGetPluginShortName:
      return prototype->pluginShortNameAnswer();
    case ffgl::kGetRange: {
      auto* record = ffgl::toPointer<ffgl::RangeRecord>(argument);
      if (!record) return kFail;
      const ParameterDescriptor* d = prototype->descriptor(record->parameterIndex);
      // An unknown index still answers kSuccess, with the range 0 to 1.
      record->minimum = d ? d->minimum : 0.0f;
      record->maximum = d ? d->maximum : 1.0f;
      return kSuccess;
    }
    case ffgl::kGetNumFileExtensions: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      return d ? d->fileExtensions.size() : 0;
    }
    case ffgl::kGetFileExtension: {
      auto* record = ffgl::toPointer<ffgl::TwoIndexRecord>(argument);
      if (!record) return 0;
      const ParameterDescriptor* d = prototype->descriptor(record->parameterIndex);
      if (!d || record->elementIndex >= d->fileExtensions.size()) return 0;
      return ffgl::fromPointer(d->fileExtensions[record->elementIndex].c_str());
    }
    case ffgl::kGetNumElementSeparators: {
      const ParameterDescriptor* d = prototype->descriptor(index);
      return d ? d->elementSeparators.size() : 0;
    }
    case ffgl::kGetElementSeparator: {
      auto* record = ffgl::toPointer<ffgl::TwoIndexRecord>(argument);
      if (!record) return kFail;
      const ParameterDescriptor* d = prototype->descriptor(record->parameterIndex);
      if (!d || record->elementIndex >= d->elementSeparators.size()) return kFail;
      // The separator character is returned as its numeric value.
      return static_cast<std::uint32_t>(d->elementSeparators[record->elementIndex]);
    }
    case ffgl::kGetParameterGroup: {
      auto* record = ffgl::toPointer<ffgl::TextBufferRecord>(argument);
      if (!writableTextBuffer(record)) return kFail;
      // An unknown parameter leaves the host's buffer untouched but still answers kSuccess. Text
      // too long for the buffer is cut, with no terminator added.
      if (const ParameterDescriptor* d = prototype->descriptor(record->parameterIndex))
        copyIntoHostBuffer(d->group, *record);
      return kSuccess;
    }
    default:
      return kFail;
  }
}

// Element and visibility questions go to the instance when there is one.
Mixed registryQuery(std::uint32_t code, Mixed argument, const CFFGLPluginManager& registry) {
  // Called with the instance when there is one, otherwise with the prototype, so element lists and
  // visibility reflect an instance's own current descriptors.
  switch (code) {
    case ffgl::kGetNumParameterElements: {
      const ParameterDescriptor* d = registry.descriptor(static_cast<std::uint32_t>(argument));
      // A missing descriptor answers kFail for counts and values, but 0 for element names.
      return d ? d->elements.size() : kFail;
    }
    case ffgl::kGetParameterVisibility: {
      const ParameterDescriptor* d = registry.descriptor(static_cast<std::uint32_t>(argument));
      return d ? (d->visible ? 1 : 0) : kFail;
    }
    case ffgl::kGetParameterElementName: {
      auto* record = ffgl::toPointer<ffgl::TwoIndexRecord>(argument);
      if (!record) return 0;
      const ParameterDescriptor* d = registry.descriptor(record->parameterIndex);
      if (!d || record->elementIndex >= d->elements.size()) return 0;
      return ffgl::fromPointer(d->elements[record->elementIndex].name.c_str());
    }
    case ffgl::kGetParameterElementValue: {
      auto* record = ffgl::toPointer<ffgl::TwoIndexRecord>(argument);
      if (!record) return kFail;
      const ParameterDescriptor* d = registry.descriptor(record->parameterIndex);
      if (!d || record->elementIndex >= d->elements.size()) return kFail;
      return floatAnswer(d->elements[record->elementIndex].value);
    }
    default:
      return kFail;
  }
}

// Codes that need a live instance; `instance` is not null here.
Mixed instanceCall(std::uint32_t code, Mixed argument, CFFGLPlugin* instance) {
  // The argument is read as a number for display, input status and sample rate, and as a record
  // pointer for the others.
  const auto number = static_cast<std::uint32_t>(argument);
  switch (code) {
    case ffgl::kGetParameterDisplay: {
      const char* text = instance->getParameterDisplay(number);
      return text ? ffgl::fromPointer(text) : kFail;
    }
    case ffgl::kGetInputStatus:
      return instance->getInputStatus(number);
    case ffgl::kProcessOpenGL: {
      auto* frame = ffgl::toPointer<const ffgl::FrameRecord>(argument);
      if (!frame) return kFail;
      // A host that draws without sending kConnect is connected on the first frame; onConnect's
      // answer is ignored on this path.
      if (!instance->connected) {
        instance->onConnect();
        instance->connected = true;
      }
      return instance->processOpenGL(frame);
    }
    case ffgl::kDeinstantiateGL:
      // After this the handle must not be used again.
      return deinstantiate(instance);
    case ffgl::kSetTime: {
      auto* seconds = ffgl::toPointer<const double>(argument);
      return seconds ? instance->setTime(*seconds) : kFail;
    }
    case ffgl::kConnect: {
      // The connected flag changes only when the hook succeeds; a failure code goes back to the
      // host unchanged.
      const std::uint32_t answer = instance->onConnect();
      if (answer != kSuccess) return answer;
      instance->connected = true;
      return kSuccess;
    }
    case ffgl::kDisconnect: {
      const std::uint32_t answer = instance->onDisconnect();
      if (answer != kSuccess) return answer;
      instance->connected = false;
      return kSuccess;
    }
    case ffgl::kResize: {
      auto* viewport = ffgl::toPointer<const ffgl::ViewportRecord>(argument);
      return viewport ? instance->resize(viewport) : kFail;
    }
    case ffgl::kSetParameterElementValue: {
      auto* record = ffgl::toPointer<const ffgl::ElementValueRecord>(argument);
      return record ? instance->setElementValue(record->parameterIndex, record->elementIndex, record->value) : kFail;
    }
    case ffgl::kSetBeatInfo: {
      auto* record = ffgl::toPointer<const ffgl::BeatRecord>(argument);
      if (!record) return kFail;
      instance->setBeatInfo(record->bpm, record->barPhase);
      return kSuccess;
    }
    case ffgl::kSetHostInfo: {
      auto* record = ffgl::toPointer<const ffgl::HostInfoRecord>(argument);
      if (!record) return kFail;
      instance->setHostInfo(record->hostName, record->hostVersion);
      return kSuccess;
    }
    case ffgl::kSetSampleRate:
      // The argument is passed as a 32-bit signed value.
      instance->setSampleRate(static_cast<std::int32_t>(number));
      return kSuccess;
    case ffgl::kGetParameterEvents: {
      auto* record = ffgl::toPointer<ffgl::EventsRecord>(argument);
      return record ? parameterEvents(instance, record) : kFail;
    }
    case ffgl::kGetParameterDisplayName: {
      auto* record = ffgl::toPointer<ffgl::TextBufferRecord>(argument);
      if (!writableTextBuffer(record)) return kFail;
      // Unlike kGetParameterGroup, the display name comes from the instance's descriptor, not the
      // prototype's.
      if (const ParameterDescriptor* d = instance->descriptor(record->parameterIndex))
        copyIntoHostBuffer(d->displayName, *record);
      return kSuccess;
    }
    default:
      return kFail;
  }
}

// When the prototype cannot be made, these five codes answer 0 and every other class-level code
// answers kFail.
bool answersZeroWithoutPrototype(std::uint32_t code) {
  return code == ffgl::kGetParameterName || code == ffgl::kGetPluginShortName ||
         code == ffgl::kGetParameterElementName || code == ffgl::kGetFileExtension ||
         code == ffgl::kGetNumElementSeparators;
}

// Routes a code either to the description record, to the prototype, to the instance, or to
// whichever of the last two exists. The info blocks live in the description, so their pointers
// stay valid while it does.
Mixed dispatch(std::uint32_t code, Mixed argument, CFFGLPlugin* instance) {
  switch (code) {
    case ffgl::kGetInfo: {
      PluginDescription* description = pluginDescription();
      return description ? ffgl::fromPointer(&description->blocks.info) : kFail;
    }
    case ffgl::kGetExtendedInfo: {
      PluginDescription* description = pluginDescription();
      return description ? ffgl::fromPointer(&description->blocks.extendedInfo) : kFail;
    }
    case ffgl::kDeinitialise:
      return deinitialise();
    case ffgl::kInitialise:
      return ensurePrototype();
    case ffgl::kInstantiateGL:
      return instantiate(ffgl::toPointer<const ffgl::ViewportRecord>(argument));
    case ffgl::kGetThumbnail: {
      // No thumbnail is ever registered.
      if (auto* record = ffgl::toPointer<ffgl::ThumbnailRecord>(argument)) {
        record->width = 0;
        record->height = 0;
      }
      return kFail;
    }
    case ffgl::kEnablePluginCap:
      // Only top-left texture orientation is ever enabled, and only for a live instance whose
      // prototype supports it.
      if (argument == ffgl::kCapTopLeftTextureOrientation && instance && ensurePrototype() == kSuccess &&
          prototype->topLeftOrientationSupported())
        instance->enableTopLeftOrientation();
      return kFail;

    // Per-instance codes.
    case ffgl::kGetParameterDisplay:
    case ffgl::kGetInputStatus:
    case ffgl::kProcessOpenGL:
    case ffgl::kDeinstantiateGL:
    case ffgl::kSetTime:
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kResize:
    case ffgl::kSetParameterElementValue:
    case ffgl::kSetBeatInfo:
    case ffgl::kSetHostInfo:
    case ffgl::kSetSampleRate:
    case ffgl::kGetParameterEvents:
    case ffgl::kGetParameterDisplayName:
      // Per-instance codes without a handle answer kFail and never create the prototype.
      return instance ? instanceCall(code, argument, instance) : kFail;

    // Set and get take the parameter's type from the prototype.
    case ffgl::kSetParameter:
    case ffgl::kGetParameter: {
      // Both paths read the prototype's descriptors to decide between text and float, so the
      // prototype must exist even with a live instance.
      if (!instance || ensurePrototype() != kSuccess) return kFail;
      if (code == ffgl::kGetParameter) return getParameter(instance, static_cast<std::uint32_t>(argument));
      auto* record = ffgl::toPointer<const ffgl::SetParameterRecord>(argument);
      return record ? setParameter(instance, record) : kFail;
    }

    case ffgl::kGetNumParameterElements:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kGetParameterVisibility:
      if (instance) return registryQuery(code, argument, *instance);
      // Without an instance, the prototype answers instead.
      if (ensurePrototype() != kSuccess) return answersZeroWithoutPrototype(code) ? 0 : kFail;
      return registryQuery(code, argument, *prototype);

    case ffgl::kGetNumParameters:
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDefault:
    case ffgl::kGetPluginCaps:
    case ffgl::kGetParameterType:
    case ffgl::kGetParameterUsage:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetRange:
    case ffgl::kGetNumFileExtensions:
    case ffgl::kGetFileExtension:
    case ffgl::kGetNumElementSeparators:
    case ffgl::kGetElementSeparator:
    case ffgl::kGetParameterGroup:
      // ensurePrototype also reruns the description's initialise hook, even when the prototype
      // already exists.
      if (ensurePrototype() != kSuccess) return answersZeroWithoutPrototype(code) ? 0 : kFail;
      return prototypeQuery(code, argument);

    default:
      return kFail;
  }
}

}  // namespace

// The two entry points are the library's only exports, under their C names.
#ifdef _WIN32
#define VYX_ENTRY_POINT extern "C" __declspec(dllexport)
#else
#define VYX_ENTRY_POINT extern "C" __attribute__((visibility("default")))
#endif

// The instance handle is null for class-level codes. Any exception from the dispatch, whatever its
// type, becomes kFail, so none crosses into the host.
VYX_ENTRY_POINT Mixed plugMain(std::uint32_t code, Mixed argument, ffgl::InstanceId instance) {
  try {
    return dispatch(code, argument, static_cast<CFFGLPlugin*>(instance));
  } catch (...) {
    return kFail;
  }
}

static_assert(std::is_same_v<ffgl::LogCallback, platform::LogFunction>,
              "the host's log function is handed to the platform layer as it is");

// Forwarded as it is to the platform layer; this needs neither the prototype nor a GL context.
VYX_ENTRY_POINT void SetLogCallback(ffgl::LogCallback callback) { platform::setHostLogCallback(callback); }
