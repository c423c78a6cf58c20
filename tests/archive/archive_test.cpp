// A release archive as a user unpacks it: the folder VYX_ARCHIVE_DIR holds
// the plugin, its licence, its notices and the user's page, and the plugin
// loads from there as a host loads it and tracks the built-in scene's
// figures. The page's parameter table must be the plugin's own. Run by
// .ci/archives on each archive, unpacked into a folder whose name has blanks
// and letters outside ASCII (on Windows, under Wine).
#include <gtest/gtest.h>

#include <string>

#include "platform/user_environment.h"
#include "support/box_tints.h"
#include "tools/hostkit/host_context.h"
#include "tools/vyx-render/effect_host.h"
#include "tools/vyx-render/parameter_settings.h"
#include "tools/vyx-render/scene.h"

namespace {

#ifdef _WIN32
constexpr const char* kPluginFile = "VyxPlinset.dll";
#else
constexpr const char* kPluginFile = "VyxPlinset.so";
#endif

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto dir = platform::environmentValue("VYX_ARCHIVE_DIR");
    if (!dir || dir->empty()) GTEST_FAIL() << "VYX_ARCHIVE_DIR names no unpacked archive";
    dir_ = *dir;
  }
  std::string path(const char* name) const { return dir_ + platform::kPathSeparator + name; }
  std::string contents(const char* name) const {
    return platform::readFileStart(path(name), std::size_t(1) << 24).value_or("");
  }

 private:
  std::string dir_;
};

TEST_F(Archive, HoldsThePluginItsLicenceNoticesAndPage) {
  const std::string version = VYX_VERSION;
  EXPECT_TRUE(platform::pathExists(path(kPluginFile)));
  EXPECT_EQ(contents("LICENSE").rfind("MIT License", 0), 0u);
  const std::string notices = contents("THIRD_PARTY_NOTICES");
  EXPECT_EQ(notices.rfind("Vyx Plinset " + version + ": third-party notices for " + kPluginFile, 0), 0u)
      << notices.substr(0, 200);
  EXPECT_NE(notices.find("oscpack"), std::string::npos);
  EXPECT_EQ(contents("README.txt").rfind("Vyx Plinset " + version + " for ", 0), 0u);
}

TEST_F(Archive, PluginTracksTheFiguresAndThePageListsItsParameters) {
  constexpr std::uint32_t kWidth = 320, kHeight = 180;
  hostkit::HostContext context;
  ASSERT_TRUE(context.create()) << context.error();
  vyxrender::EffectHost host;
  std::string error;
  ASSERT_TRUE(host.load(path(kPluginFile), error)) << error;
  ASSERT_TRUE(host.instantiate(kWidth, kHeight, error)) << error;

  EXPECT_NE(contents("README.txt").find(vyxrender::formatParameterReference(host.parameters())), std::string::npos)
      << "the page's parameter table is not the plugin's:\n"
      << vyxrender::formatParameterReference(host.parameters());

  vyxrender::ParameterSetting scope;
  ASSERT_TRUE(vyxrender::resolveSetting("Scope=Person", host.parameters(), scope, error)) << error;
  ASSERT_TRUE(host.setValue(scope.index, scope.value));
  const vyxrender::BuiltinScene scene(kWidth, kHeight);
  vyxrender::Picture input, output;
  for (int frame = 0; frame < 10; ++frame) {
    const double seconds = frame / 30.0;
    scene.render(seconds, input);
    ASSERT_TRUE(host.renderFrame(input, seconds, 120.0f, output, error)) << error;
  }
  // The three figures are tracked, one box per tint colour.
  const boxtints::TintCount tints = boxtints::countTints(output.rgba.data(), std::size_t(kWidth) * kHeight, 4);
  EXPECT_GT(tints.red, 200);
  EXPECT_GT(tints.green, 200);
  EXPECT_GT(tints.blue, 200);
  host.close();
  context.destroy();
}

}  // namespace
