// The host interface through plugMain, with the built plugins loaded by
// dlopen as a host would.
#include <cmath>
#include <cstring>
#include <limits>

#include "support/gl_fixture.h"
#include "support/gl_fxbase_support.h"
#include "support/scoped_env.h"

namespace {

using ffgl::kFail;
using ffgl::kSuccess;

class Dispatch : public testgl::GLTest {};

// std::string(info->identifier, 4) takes exactly four bytes, so the check does not need the
// identifier to end with a terminator. Both blocks come back as pointers packed in the dispatch
// result, and ffgl::toPointer unpacks them; the ASSERT_NE checks stop the test before a null block
// is read.
TEST_F(Dispatch, InformationBlocksDescribeThePlugin) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  const auto* info = ffgl::toPointer<const ffgl::PluginInfoBlock>(host.call(ffgl::kGetInfo));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajorVersion, 2u);
  EXPECT_EQ(info->apiMinorVersion, 1u);
  EXPECT_EQ(std::string(info->identifier, 4), "K3T8");
  EXPECT_STREQ(info->name, "Vyx Plinset");
  EXPECT_EQ(info->pluginType, ffgl::kTypeEffect);
  const auto* extended = ffgl::toPointer<const ffgl::PluginExtendedInfoBlock>(host.call(ffgl::kGetExtendedInfo));
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->pluginMajorVersion, 1u);
  EXPECT_EQ(extended->pluginMinorVersion, 0u);
  EXPECT_STREQ(extended->description, "");
  EXPECT_STREQ(extended->about, "");
  EXPECT_EQ(extended->freeDataSize, 0u);
}

// The first loop covers codes the plugin does not handle at all; each one must answer kFail and
// not any other value.
TEST_F(Dispatch, UnhandledCodesAndInstanceCodesWithoutAnInstanceFail) {
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  for (std::uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u})
    EXPECT_EQ(host.call(code), kFail) << "code " << code;

  // No instance handle: every per-instance code refuses, whatever the argument.
  const double seconds = 1.0;
  // The records are well formed, so a refusal can come only from the missing instance and not from
  // a bad argument.
  const ffgl::ViewportRecord viewport{0, 0, 16, 16};
  const ffgl::SetParameterRecord set{0, ffgl::fromFloat(0.5f)};
  // Each per-instance code is tried twice, once with a zero argument and once with a pointer to a
  // double, so the refusal cannot depend on what the argument holds.
  for (std::uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 37u, 38u, 39u, 40u, 46u, 51u}) {
    EXPECT_EQ(host.call(code, 0), kFail) << "code " << code;
    EXPECT_EQ(host.callWith(code, &seconds), kFail) << "code " << code;
  }
  EXPECT_EQ(host.callWith(ffgl::kSetParameter, &set), kFail);
  EXPECT_EQ(host.callWith(ffgl::kResize, &viewport), kFail);
  // Null records.
  EXPECT_EQ(host.call(ffgl::kInstantiateGL, 0), kFail);
  // With a zero record these codes answer kFail, while the next two answer 0; the two loops keep
  // the two kinds of answer apart.
  for (std::uint32_t code : {41u, 48u, 50u}) EXPECT_EQ(host.call(code, 0), kFail) << "code " << code;
  for (std::uint32_t code : {35u, 44u}) EXPECT_EQ(host.call(code, 0), 0u) << "code " << code;
}

// The capability queries run before kInitialise, so their answers cannot depend on an initialised
// plugin.
TEST_F(Dispatch, CapabilitiesComeFromThePrototype) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  // Pairs of capability number and expected answer; the unlisted 99 reads 0, the same as the
  // refused 16.
  const std::pair<std::uint32_t, ffgl::Mixed> cases[] = {{4, 0}, {5, 1}, {10, 1}, {11, 1}, {16, 0}, {99, 0}};
  for (auto [capability, answer] : cases) EXPECT_EQ(host.call(ffgl::kGetPluginCaps, capability), answer) << capability;
  // Capability 16 reads 0 above, and asking to enable it is refused as well.
  EXPECT_EQ(host.call(ffgl::kEnablePluginCap, 16), kFail);
  EXPECT_EQ(host.call(ffgl::kInitialise), kSuccess);
  EXPECT_EQ(host.call(ffgl::kGetPluginShortName), 0u);
  // The record starts with 7 and 9, so the checks below can see that the refused call still wrote
  // zeros into width and height.
  ffgl::ThumbnailRecord thumbnail{7, 9, nullptr};
  EXPECT_EQ(host.callWith(ffgl::kGetThumbnail, &thumbnail), kFail);
  EXPECT_EQ(thumbnail.width, 0u);
  EXPECT_EQ(thumbnail.height, 0u);
}

// Index, type, default, minimum, maximum, element count.
struct RegistryRow {
  const char* name;
  std::uint32_t type;
  float defaultValue;
  float minimum, maximum;
  // Expected kGetNumParameterElements answer: 0 for the file row, 3 for the option row "Mode", 4
  // for "Spectrum".
  std::uint32_t elements;
};

TEST_F(Dispatch, RegistryAnswersForEveryKindOfParameter) {
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  // Rows are in index order: row i holds the answers for parameter index i, so "Caption" is index
  // 7 and "Image" is index 8.
  const RegistryRow rows[] = {
      {"Level", 10, 0.25f, 0, 1, 1},
      {"Gain", 10, 1.5f, 0, 2, 1},
      {"Count", 13, 3.0f, 0, 10, 1},
      {"Mode", 11, 1.0f, 0, 1, 3},
      {"Enabled", 0, 1.0f, 0, 1, 1},
      {"Pulse", 1, 0.0f, 0, 1, 1},
      {"Kick", 1, 0.0f, 0, 1, 1},
      {"Caption", 100, 0.0f, 0, 1, 1},
      {"Image", 14, 0.0f, 0, 1, 0},
      {"Spectrum", 12, 0.0f, 0, 1, 4},
      {"Tint", 2, 0.5f, 0, 1, 1},
      {"Tint_green", 3, 0.5f, 0, 1, 1},
      {"Tint_blue", 4, 0.5f, 0, 1, 1},
      {"Glow", 200, 0.0f, 0, 1, 1},
      {"Glow_saturation", 201, 0.0f, 0, 1, 1},
      {"Glow_brightness", 202, 1.0f, 0, 1, 1},
      {"Glow_alpha", 203, 1.0f, 0, 1, 1},
  };
  // The count must match the table, so the loop visits every parameter exactly once.
  ASSERT_EQ(host.call(ffgl::kGetNumParameters), std::size(rows));
  for (std::uint32_t i = 0; i < std::size(rows); ++i) {
    const RegistryRow& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameterName, i)), row.name);
    EXPECT_EQ(host.call(ffgl::kGetParameterType, i), row.type);
    // Text types answer the default with a pointer, which is checked for index 7 after the loop;
    // reading it as a float would compare an address.
    if (!ffgl::isTextType(row.type)) {
      EXPECT_EQ(ffgl::toFloat(host.call(ffgl::kGetParameterDefault, i)), row.defaultValue);
    }
    // The range starts at -1, so a call that reports success without writing fails the range
    // checks.
    ffgl::RangeRecord range{i, -1, -1};
    EXPECT_EQ(host.callWith(ffgl::kGetRange, &range), kSuccess);
    EXPECT_EQ(range.minimum, row.minimum);
    EXPECT_EQ(range.maximum, row.maximum);
    EXPECT_EQ(host.call(ffgl::kGetNumParameterElements, i), row.elements);
    // Only the type 12 row expects usage 1; every other row expects 0.
    EXPECT_EQ(host.call(ffgl::kGetParameterUsage, i), row.type == 12 ? 1u : 0u);
    EXPECT_EQ(host.call(ffgl::kGetParameterVisibility, i), 1u);
    EXPECT_EQ(host.call(ffgl::kGetNumElementSeparators, i), 0u);
  }
  // Option elements carry the labels and their positions.
  for (std::uint32_t e = 0; e < 3; ++e) {
    // Parameter 3 is "Mode" with three elements; element e is labelled 'A' + e and has value e, so
    // e = 2 gives "C" and 2.0f.
    const ffgl::TwoIndexRecord element{3, e};
    EXPECT_EQ(std::string(ffgl::toPointer<const char>(host.callWith(ffgl::kGetParameterElementName, &element))),
              std::string(1, static_cast<char>('A' + e)));
    EXPECT_EQ(ffgl::toFloat(host.callWith(ffgl::kGetParameterElementValue, &element)), static_cast<float>(e));
  }
  // Text defaults are pointers; file parameters list their extensions.
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameterDefault, 7)), "hello");
  // Index 8 is the file parameter "Image"; its second extension, at index 1, is "jpg".
  EXPECT_EQ(host.call(ffgl::kGetNumFileExtensions, 8), 2u);
  const ffgl::TwoIndexRecord extension{8, 1};
  EXPECT_STREQ(ffgl::toPointer<const char>(host.callWith(ffgl::kGetFileExtension, &extension)), "jpg");
}

TEST_F(Dispatch, UnknownIndexesAndElementsAreRefusedWithoutReadingOutsideTheList) {
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  // 999 is far past the 17 registered parameters, so any read with it would fall outside the list.
  const std::uint32_t unknown = 999;
  EXPECT_EQ(host.call(ffgl::kGetParameterName, unknown), 0u);
  for (std::uint32_t code : {6u, 15u, 31u, 32u, 45u}) EXPECT_EQ(host.call(code, unknown), kFail) << code;
  // These two codes answer 0 rather than kFail for the unknown index.
  for (std::uint32_t code : {43u, 47u}) EXPECT_EQ(host.call(code, unknown), 0u) << code;
  ffgl::RangeRecord range{unknown, 5, 5};
  // An unknown index still gets success with the range 0 to 1 written over the starting 5 and 5,
  // not a refusal.
  EXPECT_EQ(host.callWith(ffgl::kGetRange, &range), kSuccess);
  EXPECT_EQ(range.minimum, 0.0f);
  EXPECT_EQ(range.maximum, 1.0f);
  // Parameter 3 has elements 0 to 2, so element 3 is one past the end.
  const ffgl::TwoIndexRecord pastEnd{3, 3};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterElementName, &pastEnd), 0u);
  EXPECT_EQ(host.callWith(ffgl::kGetParameterElementValue, &pastEnd), kFail);
  EXPECT_EQ(host.callWith(ffgl::kGetFileExtension, &pastEnd), 0u);
  EXPECT_EQ(host.callWith(ffgl::kGetElementSeparator, &pastEnd), kFail);

  // The set, get and display checks below need an instance.
  ASSERT_TRUE(host.instantiate(16, 2));
  const ffgl::SetParameterRecord setUnknown{unknown, ffgl::fromFloat(0.5f)};
  EXPECT_EQ(host.callWith(ffgl::kSetParameter, &setUnknown), kFail);
  // The unknown index reads back as the float 0 and not as kFail.
  EXPECT_EQ(ffgl::toFloat(host.call(ffgl::kGetParameter, unknown)), 0.0f);
  EXPECT_EQ(host.call(ffgl::kGetParameterDisplay, unknown), kFail);
  const ffgl::ElementValueRecord elementPastEnd{3, 3, 1.0f};
  EXPECT_EQ(host.callWith(ffgl::kSetParameterElementValue, &elementPastEnd), kFail);
  // Input 0 is accepted and answers 1; input 1 is refused.
  EXPECT_EQ(host.call(ffgl::kGetInputStatus, 0), 1u);
  EXPECT_EQ(host.call(ffgl::kGetInputStatus, 1), kFail);
}

TEST_F(Dispatch, ParameterValuesTextsAndDisplayThroughAnInstance) {
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  ASSERT_TRUE(host.instantiate(16, 2));
  // Instance creation applied every default.
  EXPECT_EQ(host.getParameter("Gain"), 1.5f);
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameter, 7)), "hello");

  host.setParameter("Level", 0.5f);
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameterDisplay, 0)), "0.500000");
  host.setParameter("Gain", 123456789.0f);
  // 123456789 has no exact float; the nearest float, 123456792, is what the display shows, so the
  // text is made from the stored value and not from the argument.
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameterDisplay, 1)), "123456792.00000");
  EXPECT_EQ(host.call(ffgl::kGetParameterDisplay, 7), kFail);  // a text parameter has no float display

  const char* caption = "world";
  // A text value is passed as a pointer packed with ffgl::fromPointer, and reading it back gives
  // the stored string.
  const ffgl::SetParameterRecord setText{7, ffgl::fromPointer(caption)};
  EXPECT_EQ(host.callWith(ffgl::kSetParameter, &setText), kSuccess);
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameter, 7)), "world");
  // A zero pointer is accepted and stored as the empty text.
  const ffgl::SetParameterRecord nullText{7, 0};
  EXPECT_EQ(host.callWith(ffgl::kSetParameter, &nullText), kSuccess);
  EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameter, 7)), "");

  // NaN is kept as given and not clamped to the 0 to 1 range.
  host.setParameter("Level", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(std::isnan(host.getParameter("Level")));
  host.setParameter("Mode", 7.0f);  // outside the options: option 0
  EXPECT_EQ(host.getParameter("Mode"), 0.0f);

  // No group and no display name registered: empty texts, buffer untouched.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  ffgl::TextBufferRecord text{0, buffer, sizeof buffer};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterGroup, &text), kSuccess);
  EXPECT_EQ(host.callWith(ffgl::kGetParameterDisplayName, &text), kSuccess);
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
  // A buffer the plugin cannot write into is refused by both text codes.
  const ffgl::TextBufferRecord unwritable[] = {{0, buffer, 0}, {0, nullptr, 16}, {0, nullptr, 0}};
  // Each text code is tried with each record: zero size, null buffer, and both.
  for (const std::uint32_t code : {ffgl::kGetParameterGroup, ffgl::kGetParameterDisplayName})
    for (const ffgl::TextBufferRecord& record : unwritable)
      EXPECT_EQ(host.callWith(code, &record), kFail) << "code " << code << ", size " << record.bufferSize;

  // The count starts at 5, so the check sees the plugin write 0 for a parameter with no events.
  ffgl::EventsRecord events{5, nullptr};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterEvents, &events), kSuccess);
  EXPECT_EQ(events.count, 0u);
}

TEST_F(Dispatch, InstancesConnectAndTearDown) {
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  ASSERT_TRUE(host.instantiate(16, 2));
  EXPECT_EQ(host.call(ffgl::kConnect), kSuccess);
  EXPECT_EQ(host.call(ffgl::kDisconnect), kSuccess);
  const ffgl::ViewportRecord resized{0, 0, 32, 4};
  // The resize to 32 x 4 and the later frame of 16 x 2 both succeed, so the render does not need
  // the picture to match the last viewport.
  EXPECT_EQ(host.callWith(ffgl::kResize, &resized), kSuccess);
  const ffgl::HostInfoRecord info{"Test Host", "1.0"};
  EXPECT_EQ(host.callWith(ffgl::kSetHostInfo, &info), kSuccess);
  EXPECT_EQ(host.call(ffgl::kSetSampleRate, 48000), kSuccess);
  EXPECT_EQ(host.call(ffgl::kDeinitialise), kSuccess);  // the prototype goes; the instance lives on
  EXPECT_EQ(host.renderFrame(testgl::solidImage(16, 2, 0, 0, 0, 255)), kSuccess);
  // The instance is removed explicitly after the prototype was deinitialised.
  host.deinstantiate();
}

}  // namespace

namespace {

// A set-up that throws after GL objects were made fails the instance and
// leaves none of them behind.
TEST_F(Dispatch, SetUpThatThrowsLeavesNoGLObjects) {
  // The variable is set before the plugin is loaded and stays set until the end of the test body.
  const testenv::ScopedEnv throwInSetUp("VYX_TEST_EFFECT_THROW_IN_SET_UP", "1");
  testgl::PluginHost host(VYX_TEST_EFFECT_PATH);
  // The census is taken after loading and before kInstantiateGL, so only objects made by the
  // failed instance creation could change it.
  const testgl::LiveGLObjects before = testgl::countLiveGLObjects();
  const ffgl::ViewportRecord viewport{0, 0, 16, 2};
  EXPECT_EQ(host.callWith(ffgl::kInstantiateGL, &viewport), kFail);
  EXPECT_EQ(testgl::countLiveGLObjects(), before);
}

}  // namespace
