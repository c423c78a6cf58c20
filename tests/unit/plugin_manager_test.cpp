/*
 * Unit tests of the parameter registry in CFFGLPluginManager. Registration fills a descriptor per
 * index, with defaults, ranges and elements that depend on the type. Setters that name an unknown
 * index or element change nothing. Only real changes queue events, and events raised on the same
 * parameter merge into one entry. collectEvents hands each entry out once and leaves the rest
 * queued for the next call.
 */
#include <gtest/gtest.h>

#include "host/plugin_manager.h"

namespace {

TEST(ParameterRegistry, StandardDefaultsAreNormalisedButOtherTypesAreNot) {
  CFFGLPluginManager registry;
  // A standard parameter registered with 1.5 reads back a default of 1.0 in a range of 0 to 1.
  registry.registerParameter(0, "Standard", ffgl::kTypeStandard, 1.5f);
  registry.registerParameter(1, "Ranged", ffgl::kTypeStandard, 1.5f);
  // The default set after registration reads back as 1.5, and setRange widens the range to 0..2;
  // neither step brings it back to 1.0.
  registry.setDefault(1, 1.5f);
  registry.setRange(1, 0.0f, 2.0f);
  // For the integer type, the default of 7 is kept as given.
  registry.registerParameter(2, "Integer", ffgl::kTypeInteger, 7.0f);

  const ParameterDescriptor* standard = registry.descriptor(0);
  EXPECT_EQ(standard->defaultValue, 1.0f);
  EXPECT_EQ(standard->minimum, 0.0f);
  EXPECT_EQ(standard->maximum, 1.0f);
  // A standard parameter carries exactly one element, and its name is empty.
  ASSERT_EQ(standard->elements.size(), 1u);
  EXPECT_EQ(standard->elements[0].name, "");
  EXPECT_EQ(registry.descriptor(1)->defaultValue, 1.5f);
  EXPECT_EQ(registry.descriptor(1)->maximum, 2.0f);
  EXPECT_EQ(registry.descriptor(2)->defaultValue, 7.0f);
  // An index that was never registered yields nullptr, not an empty descriptor.
  EXPECT_EQ(registry.descriptor(3), nullptr);
}

TEST(ParameterRegistry, ChangesToUnknownIndexesOrElementsDoNothing) {
  CFFGLPluginManager registry;
  // An option parameter with two elements, so only element indexes 0 and 1 exist.
  registry.registerOptionParameter(0, "Mode", 2, 1.0f);
  // Element 5 lies past the end and is not appended: the count stays 2.
  registry.setElement(0, 5, "past the end", 3.0f);
  registry.setElement(9, 0, "no such parameter", 3.0f);
  registry.setRange(9, 4.0f, 5.0f);
  registry.setDisplayName(9, "x", true);
  // kFail comes back when the element index equals the count or when the parameter is unknown;
  // kSuccess needs both to exist.
  EXPECT_EQ(registry.setElementValue(0, 2, 1.0f), ffgl::kFail);
  EXPECT_EQ(registry.setElementValue(9, 0, 1.0f), ffgl::kFail);
  EXPECT_EQ(registry.setElementValue(0, 1, 0.5f), ffgl::kSuccess);
  EXPECT_EQ(registry.descriptor(0)->elements.size(), 2u);
  EXPECT_EQ(registry.descriptor(0)->elements[1].value, 0.5f);
  // None of the refused calls above queued an event.
  EXPECT_EQ(registry.pendingEventCount(), 0u);
}

TEST(ParameterRegistry, EventsAreRaisedOnlyForRealChangesAndCollectedOnce) {
  CFFGLPluginManager registry;
  registry.registerParameter(0, "A", ffgl::kTypeStandard, 0.0f);
  registry.registerOptionParameter(1, "B", 1, 0.0f);
  registry.registerParameter(2, "C", ffgl::kTypeStandard, 0.0f);

  registry.setDisplayName(0, "", true);   // same text as before: no event
  registry.setVisibility(2, true, true);  // unchanged: no event
  EXPECT_EQ(registry.pendingEventCount(), 0u);

  // Three real changes on three different parameters. The refused call on parameter 2 adds
  // nothing, so three entries are pending.
  registry.setDisplayName(0, "Alpha", true);
  registry.setOptionElements(1, {"x", "y"}, {0.0f, 1.0f}, true);
  registry.setOptionElements(2, {"not an option"}, {0.0f}, true);  // refused: not type 11
  registry.setVisibility(2, false, true);
  EXPECT_EQ(registry.pendingEventCount(), 3u);
  EXPECT_EQ(registry.descriptor(1)->elements.size(), 2u);

  ffgl::EventEntry entries[2] = {};
  // A capacity of 0 collects nothing and leaves the queue as it was.
  EXPECT_EQ(registry.collectEvents(entries, 0), 0u);
  // With room for two of the three pending entries, the first two are handed out and removed, and
  // the third waits for the next call.
  EXPECT_EQ(registry.collectEvents(entries, 2), 2u);
  EXPECT_EQ(entries[0].parameterIndex, 0u);
  EXPECT_EQ(entries[0].eventFlags, ffgl::kEventDisplayName);
  EXPECT_EQ(entries[1].eventFlags, ffgl::kEventOptionElements);
  EXPECT_EQ(registry.pendingEventCount(), 1u);
  EXPECT_EQ(registry.collectEvents(entries, 2), 1u);
  EXPECT_EQ(entries[0].parameterIndex, 2u);
  EXPECT_EQ(entries[0].eventFlags, ffgl::kEventVisibility);
  // Collected entries are gone, so a further call returns 0.
  EXPECT_EQ(registry.collectEvents(entries, 2), 0u);
}

// The registry operations the framework offers effects and does not call
// itself: a group text, raw event bits, and the top-left orientation a
// supporting plugin lets the host switch on.
TEST(ParameterRegistry, GroupsRawEventsAndTopLeftOrientation) {
  // Built with true, the registry reports top-left orientation as supported but keeps it off until
  // it is enabled.
  CFFGLPluginManager registry(true);
  registry.registerParameter(0, "A", ffgl::kTypeStandard, 0.0f);
  registry.setGroup(0, "Look");
  // A group set on an unregistered index is ignored.
  registry.setGroup(4, "no such parameter");
  EXPECT_EQ(registry.descriptor(0)->group, "Look");

  // Both raises on parameter 0 merge into one entry whose flags are ORed together. The raise on
  // unknown index 4 is dropped, so a single entry is collected.
  registry.raiseEvents(0, ffgl::kEventDisplayName);
  registry.raiseEvents(0, ffgl::kEventVisibility);
  registry.raiseEvents(4, ffgl::kEventVisibility);
  ffgl::EventEntry entry = {};
  ASSERT_EQ(registry.collectEvents(&entry, 1), 1u);
  EXPECT_EQ(entry.eventFlags, ffgl::kEventDisplayName | ffgl::kEventVisibility);

  EXPECT_TRUE(registry.topLeftOrientationSupported());
  EXPECT_EQ(registry.topLeftOrientationEnabled(), 0u);
  registry.enableTopLeftOrientation();
  EXPECT_EQ(registry.topLeftOrientationEnabled(), 1u);
}

TEST(ParameterRegistry, FileAndBufferDescriptors) {
  CFFGLPluginManager registry;
  // A file parameter has no elements and keeps its default as text. A buffer parameter gets one
  // element per requested slot (4 here) and keeps its usage.
  registry.registerFileParameter(0, "Image", {"png", "jpg"}, "a.png");
  registry.registerBufferParameter(1, "Spectrum", 4, ffgl::kUsageFFT);
  EXPECT_EQ(registry.descriptor(0)->type, ffgl::kTypeFile);
  EXPECT_TRUE(registry.descriptor(0)->elements.empty());
  EXPECT_EQ(registry.descriptor(0)->defaultText, "a.png");
  EXPECT_EQ(registry.descriptor(1)->elements.size(), 4u);
  EXPECT_EQ(registry.descriptor(1)->usage, ffgl::kUsageFFT);
}

}  // namespace
