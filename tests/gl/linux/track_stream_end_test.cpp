// The built plugin's track streams end for a real client (liblo's oscdump
// on the loopback address) when the host deletes the instance (code 19) and
// when it unloads the plugin with the instance still open: an exit for
// every live track over OSC, an empty alive list over TUIO.
#if defined(__SANITIZE_ADDRESS__)
#define VYX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYX_LEAK_CHECKED 1
#endif
#endif
#ifdef VYX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/oscdump.h"
#include "tests/support/scoped_env.h"

namespace {

using oscdump::Words;

constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 90;

// An opaque grey square on a transparent picture: one blob of the person mask.
testgl::Image oneSquare() {
  testgl::Image image = testgl::solidImage(kW, kH, 0, 0, 0, 0);
  for (std::uint32_t y = 20; y < 60; ++y)
    for (std::uint32_t x = 16; x < 56; ++x) {
      std::uint8_t* p = &image.rgba[(y * kW + x) * 4];
      p[0] = p[1] = p[2] = 0xc0;
      p[3] = 0xff;
    }
  return image;
}

bool isCommand(const Words& message, const char* command) {
  return message.size() >= 3 && message[0] == "/tuio/2Dblb" && message[2] == std::string("\"") + command + "\"";
}

class TrackStreamEndGL : public testgl::GLTest {};

// A host that unloads the plugin with an instance still open leaks that
// instance by its own choice; the leak check is told so for that case alone.
class HostLeaksTheInstance {
 public:
  explicit HostLeaksTheInstance(bool leaks) : leaks_(leaks) {
#ifdef VYX_LEAK_CHECKED
    if (leaks_) __lsan_disable();
#endif
  }
  ~HostLeaksTheInstance() {
#ifdef VYX_LEAK_CHECKED
    if (leaks_) __lsan_enable();
#endif
  }
  HostLeaksTheInstance(const HostLeaksTheInstance&) = delete;
  HostLeaksTheInstance& operator=(const HostLeaksTheInstance&) = delete;

 private:
  [[maybe_unused]] bool leaks_;
};

TEST_F(TrackStreamEndGL, DeletingTheInstanceOrUnloadingThePluginEndsTheStreams) {
  testenv::TempFolder temp;
  oscdump::OscDump dump(temp.folder() + "oscdump.txt");
  ASSERT_TRUE(dump.ready()) << "oscdump not found or silent: install liblo-tools (.ci/install-packages)";
  testenv::ScopedEnv osc("VYX_OSC", dump.destination().c_str());
  testenv::ScopedEnv tuio("VYX_TUIO", dump.destination().c_str());
  const testgl::Image image = oneSquare();

  for (const bool unload : {false, true}) {
    SCOPED_TRACE(unload ? "the plugin is unloaded" : "the instance is deleted");
    const HostLeaksTheInstance leak(unload);
    testlog::lines().clear();
    testgl::PluginHost host(VYX_PLUGIN_PATH);
    host.library().setLogCallback()(testlog::collect);
    ASSERT_TRUE(host.instantiate(kW, kH));
    host.setParameter("Scope", 1.0f);
    host.setParameter("Blob_Source", 2.0f);

    // Frames until the square is tracked; the last frame's OSC blob ids.
    std::vector<std::string> live;
    double time = 0.0;
    for (int frame = 0; frame < 100 && live.empty(); ++frame) {
      host.setTime(time += 1.0 / 30.0);
      ASSERT_EQ(host.renderFrame(image), ffgl::kSuccess);
      for (const Words& message : dump.next(0, std::chrono::milliseconds(0)))
        if (message[0].size() > 5 && message[0].compare(message[0].size() - 5, 5, "/blob") == 0)
          live.push_back(message[2]);
    }
    ASSERT_FALSE(live.empty()) << "no track reached oscdump";

    if (unload) {
      host.unloadLeavingInstance();
    } else {
      host.deinstantiate();
      host.library().setLogCallback()(nullptr);
      EXPECT_EQ(testlog::count("OSC: stopped sending blob tracks to " + dump.destination()), 1);
      EXPECT_EQ(testlog::count("TUIO: stopped sending blob tracks to " + dump.destination()), 1);
    }
    const std::vector<Words> end = dump.next(live.size() + 3);
    std::vector<std::string> exits;
    std::vector<Words> tuioEnd;
    for (const Words& message : end) {
      if (message[0].size() > 5 && message[0].compare(message[0].size() - 5, 5, "/exit") == 0)
        exits.push_back(message[2]);
      else
        tuioEnd.push_back(message);
    }
    EXPECT_EQ(exits, live) << "an exit for every live track";
    ASSERT_EQ(tuioEnd.size(), 3u);
    EXPECT_TRUE(isCommand(tuioEnd[0], "source"));
    EXPECT_EQ(tuioEnd[1], (Words{"/tuio/2Dblb", "s", "\"alive\""})) << "an empty alive list";
    EXPECT_TRUE(isCommand(tuioEnd[2], "fseq"));
  }
}

}  // namespace
