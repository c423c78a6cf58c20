// The byte layouts of the FFGL 2.x host interface (64-bit), the function
// codes, the answers and the parameter type codes. Shared by the plugin's
// dispatcher and by our own hosts (tests, vyx-render): both sides of the
// interface are written from these structs, and the static_asserts pin every
// offset the host relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

// plugMain's argument and answer: a 32-bit number in the low half or a
// pointer, carried in 64 bits.
using Mixed = std::uint64_t;

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFail = 0xFFFFFFFFu;

// Instance handle: the instance's address, or null.
using InstanceId = void*;
using PlugMainFunction = Mixed (*)(std::uint32_t code, Mixed argument, InstanceId instance);
using LogCallback = void (*)(const char* message);
using SetLogCallbackFunction = void (*)(LogCallback callback);

inline Mixed fromPointer(const void* p) { return static_cast<Mixed>(reinterpret_cast<std::uintptr_t>(p)); }
template <typename T>
inline T* toPointer(Mixed m) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(m));
}
Mixed fromFloat(float value);
float toFloat(Mixed m);

enum Code : std::uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialise = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileExtensions = 43,
  kGetFileExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetElementSeparator = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

// Capability numbers of codes 10 and 49.
enum Capability : std::uint32_t {
  kCapSetTime = 5,
  kCapMinimumInputFrames = 10,
  kCapMaximumInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

// Parameter type codes; 100 (text) and 14 (file) pass texts, all others floats.
enum ParameterType : std::uint32_t {
  kTypeBoolean = 0,
  kTypeEvent = 1,
  kTypeRed = 2,
  kTypeGreen = 3,
  kTypeBlue = 4,
  kTypeStandard = 10,
  kTypeOption = 11,
  kTypeBuffer = 12,
  kTypeInteger = 13,
  kTypeFile = 14,
  kTypeText = 100,
  kTypeHue = 200,
  kTypeSaturation = 201,
  kTypeBrightness = 202,
  kTypeAlpha = 203,
};
inline bool isTextType(std::uint32_t type) { return type == kTypeText || type == kTypeFile; }

enum ParameterUsage : std::uint32_t { kUsageStandard = 0, kUsageFFT = 1 };

// Event flag bits reported by code 46.
enum EventFlag : std::uint64_t {
  kEventVisibility = 1,
  kEventDisplayName = 2,
  kEventOptionElements = 8,
};

enum PluginType : std::uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

struct ViewportRecord {
  std::uint32_t x, y, width, height;
};

struct TextureRecord {
  std::uint32_t width, height;
  std::uint32_t hardwareWidth, hardwareHeight;
  std::uint32_t handle;  // GL texture name
};

struct FrameRecord {
  std::uint32_t inputTextureCount;
  TextureRecord** inputTextures;
  std::uint32_t hostFramebuffer;  // not read: the bound framebuffer is the destination
};

struct SetParameterRecord {
  std::uint32_t index;
  Mixed value;  // float bits in the low half, or a pointer to a text
};

struct TwoIndexRecord {
  std::uint32_t parameterIndex;
  std::uint32_t elementIndex;
};

struct ElementValueRecord {
  std::uint32_t parameterIndex;
  std::uint32_t elementIndex;
  float value;
};

struct RangeRecord {
  std::uint32_t parameterIndex;
  float minimum;
  float maximum;
};

struct ThumbnailRecord {
  std::uint32_t width, height;
  void* rgbaPixels;
};

struct EventEntry {
  std::uint32_t parameterIndex;
  std::uint64_t eventFlags;
};

struct EventsRecord {
  std::uint32_t count;  // in: capacity of entries; out: entries written or pending
  EventEntry* entries;
};

struct TextBufferRecord {
  std::uint32_t parameterIndex;
  char* buffer;
  std::uint32_t bufferSize;
};

struct BeatRecord {
  float bpm;
  float barPhase;
};

struct HostInfoRecord {
  const char* hostName;
  const char* hostVersion;
};

// The first two blocks of the description record; the host reads them directly.
struct PluginInfoBlock {
  std::uint32_t apiMajorVersion;
  std::uint32_t apiMinorVersion;
  char identifier[4];  // not NUL-terminated
  char name[16];       // NUL-padded
  std::uint32_t pluginType;
};

struct PluginExtendedInfoBlock {
  std::uint32_t pluginMajorVersion;
  std::uint32_t pluginMinorVersion;
  const char* description;
  const char* about;
  std::uint32_t freeDataSize;
  void* freeData;
};

static_assert(sizeof(void*) == 8, "the record layouts are those of 64-bit hosts");
static_assert(offsetof(ViewportRecord, width) == 8 && offsetof(ViewportRecord, height) == 12);
static_assert(offsetof(TextureRecord, hardwareWidth) == 8 && offsetof(TextureRecord, handle) == 16);
static_assert(offsetof(FrameRecord, inputTextures) == 8 && offsetof(FrameRecord, hostFramebuffer) == 16);
static_assert(offsetof(SetParameterRecord, value) == 8);
static_assert(offsetof(TwoIndexRecord, elementIndex) == 4);
static_assert(offsetof(ElementValueRecord, value) == 8);
static_assert(offsetof(RangeRecord, minimum) == 4 && offsetof(RangeRecord, maximum) == 8);
static_assert(offsetof(ThumbnailRecord, rgbaPixels) == 8);
static_assert(offsetof(EventEntry, eventFlags) == 8 && sizeof(EventEntry) == 16);
static_assert(offsetof(EventsRecord, entries) == 8);
static_assert(offsetof(TextBufferRecord, buffer) == 8 && offsetof(TextBufferRecord, bufferSize) == 16);
static_assert(offsetof(BeatRecord, barPhase) == 4);
static_assert(offsetof(HostInfoRecord, hostVersion) == 8);
static_assert(offsetof(PluginInfoBlock, identifier) == 8 && offsetof(PluginInfoBlock, name) == 12 &&
              offsetof(PluginInfoBlock, pluginType) == 28 && sizeof(PluginInfoBlock) == 32);
static_assert(offsetof(PluginExtendedInfoBlock, description) == 8 && offsetof(PluginExtendedInfoBlock, about) == 16 &&
              offsetof(PluginExtendedInfoBlock, freeDataSize) == 24 &&
              offsetof(PluginExtendedInfoBlock, freeData) == 32 && sizeof(PluginExtendedInfoBlock) == 40);

}  // namespace ffgl
