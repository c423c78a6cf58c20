// The platform calls behind the performance log: the Documents folder from
// HOME and user-dirs.dirs, and environment values that exist but are empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/user_environment.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::ScopedEnv;
using testenv::TempFolder;

// environmentValue tells a variable set to the empty string, which gives an optional holding "",
// from an unset one, which gives nullopt. The second ScopedEnv unsets the same name while the
// first is still in scope.
TEST(UserEnvironment, EmptyVariableExists) {
  ScopedEnv set("VYX_TEST_EMPTY", "");
  EXPECT_EQ(platform::environmentValue("VYX_TEST_EMPTY"), std::optional<std::string>(""));
  ScopedEnv unset("VYX_TEST_EMPTY", nullptr);
  EXPECT_EQ(platform::environmentValue("VYX_TEST_EMPTY"), std::nullopt);
}

// Each case writes user-dirs.dirs or leaves it out, and expects one folder. A value under $HOME is
// expanded and loses its trailing slash, so "$HOME/Papers/" gives ~/Papers. Leading spaces on a
// line are accepted. Lines starting with # are skipped. A relative value such as "docs" falls back
// to ~/Documents.
TEST(UserEnvironment, DocumentsFolderComesFromUserDirsOrHome) {
  struct Case {
    const char* name;
    const char* userDirs;  // contents of user-dirs.dirs, null for no file
    bool inXdgConfigHome;  // file under $XDG_CONFIG_HOME rather than ~/.config
    const char* expected;  // "~" stands for HOME
  };
  const Case cases[] = {
      {"no file", nullptr, false, "~/Documents"},
      {"under HOME", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n", false, "~/Papers"},
      {"absolute, in XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", true, "/srv/shared docs"},
      {"later line wins", "XDG_DOCUMENTS_DIR=\"/a\"\n  XDG_DOCUMENTS_DIR=\"/b\"\n", false, "/b"},
      {"comments and relative values are ignored", "# XDG_DOCUMENTS_DIR=\"/nope\"\nXDG_DOCUMENTS_DIR=\"docs\"\n", false,
       "~/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh HOME and config folders. XDG_CONFIG_HOME stays unset unless the case
    // puts the file there, so the lookup must then use HOME/.config.
    TempFolder home;
    TempFolder config;
    ScopedEnv homeVariable("HOME", home.path().c_str());
    ScopedEnv configVariable("XDG_CONFIG_HOME", c.inXdgConfigHome ? config.path().c_str() : nullptr);
    if (c.userDirs) {
      const fs::path folder = c.inXdgConfigHome ? config.path() : home.path() / ".config";
      fs::create_directories(folder);
      std::ofstream(folder / "user-dirs.dirs") << c.userDirs;
    }
    std::string expected = c.expected;
    // Turns the case's "~" into the real home path, so "~/Papers" becomes the temporary home
    // folder followed by "/Papers".
    if (expected[0] == '~') expected = home.path().string() + expected.substr(1);
    EXPECT_EQ(platform::findDocumentsFolder(), std::optional<std::string>(expected));
  }
}

// Without HOME there is no answer at all, not even the ~/Documents fallback.
TEST(UserEnvironment, NoHomeMeansNoDocumentsFolder) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(platform::findDocumentsFolder(), std::nullopt);
}

// appendToFile returns false rather than creating a missing folder. On an existing file it adds to
// the end, so two calls leave "one\ntwo\n".
TEST(UserEnvironment, AppendingIntoAMissingFolderFails) {
  TempFolder folder;
  EXPECT_FALSE(platform::appendToFile(folder.folder("missing") + "perf.log", "line\n"));
  EXPECT_TRUE(platform::appendToFile(folder.folder() + "perf.log", "one\n"));
  EXPECT_TRUE(platform::appendToFile(folder.folder() + "perf.log", "two\n"));
  std::ifstream in(folder.path() / "perf.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "one\ntwo\n");
}

}  // namespace
