// The Windows side of the platform calls behind the performance log: UTF-8
// and ANSI bytes to UTF-16, environment values read in UTF-16, the shell's
// Documents folder and the candidate folders of a user whose name is not
// ASCII, and the log written into a folder whose name only UTF-16 holds.
//
// The CI run's Wine prefix belongs to a user named "Zoë Łódź" (.ci/windows),
// so there the Documents folder and USERPROFILE hold letters outside the
// ANSI code page as well.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fxbase/diagnostics_core.h"
#include "platform/user_environment.h"
#include "platform/windows/wide_text.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::ScopedEnv;
using testenv::TempFolder;

// "Zoë Łódź ユーザー": Ł, ź and the katakana are in no Western ANSI page.
const char* const kNonAsciiName =
    "Zo\xC3\xAB \xC5\x81\xC3\xB3"
    "d\xC5\xBA \xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC";
const wchar_t* const kNonAsciiWide = L"Zo\u00eb \u0141\u00f3d\u017a \u30e6\u30fc\u30b6\u30fc";

std::string fileText(const std::string& utf8Path) {
  std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring variableInUtf16(const wchar_t* name) {
  wchar_t value[4096] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return std::wstring(value, length < 4096 ? length : 0);
}

TEST(WideText, Utf8ReachesUtf16AndBack) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"empty", "", L""},
      {"ASCII", "C:\\Users\\Public\\Documents\\VyxFX\\perf.log", L"C:\\Users\\Public\\Documents\\VyxFX\\perf.log"},
      {"outside every ANSI page", std::string("C:\\Users\\") + kNonAsciiName,
       std::wstring(L"C:\\Users\\") + kNonAsciiWide},
      {"beyond the basic plane", "\xF0\x9F\x8E\xA5", L"\U0001F3A5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(platform::wideToUtf8(c.wide), c.utf8);
  }
}

// Bytes that are not UTF-8 (an ANSI path from an older system call, say) are
// read in the ANSI code page rather than lost.
TEST(WideText, BytesThatAreNotUtf8AreReadInTheAnsiCodePage) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "the cases are written for the Western ANSI code page, this system uses " << GetACP();
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {"Latin-1 letters", "Zo\xEB", L"Zo\u00eb"},
      {"a lone continuation byte", "\x80", L"\u20ac"},
      {"an encoded surrogate", "\xED\xA0\x80", L"\u00ed\u00a0\u20ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::utf8ToWide(c.bytes), c.wide);
  }
}

TEST(Environment, ValuesAreReadInUtf16) {
  const std::string longValue(3000, 'x');  // longer than the first buffer
  struct Case {
    const char* name;
    const char* set;  // null: unset
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"unset", nullptr, std::nullopt},
      {"empty counts as set", "", std::string()},
      {"non-ASCII", kNonAsciiName, std::string(kNonAsciiName)},
      {"long", longValue.c_str(), longValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv variable("VYX_TEST_VALUE", c.set);
    EXPECT_EQ(platform::environmentValue("VYX_TEST_VALUE"), c.read);
  }
}

TEST(UserFolders, CandidatesOfANonAsciiUserKeepEveryLetter) {
  const std::string oneDrive = std::string("C:\\Users\\") + kNonAsciiName + "\\OneDrive";
  ScopedEnv oneDriveVariable("OneDrive", oneDrive.c_str());
  ScopedEnv publicVariable("PUBLIC", "C:\\Users\\Public");

  // The Documents folder is the shell's answer, kept in UTF-8 without loss,
  // and names an existing folder.
  const std::optional<std::string> documents = platform::findDocumentsFolder();
  ASSERT_TRUE(documents.has_value());
  wchar_t shellPath[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shellPath), S_OK);
  EXPECT_EQ(platform::utf8ToWide(*documents), shellPath);
  EXPECT_TRUE(platform::pathExists(*documents)) << *documents;

  // Each candidate, back in UTF-16, is the system's own value plus the
  // subfolders, joined by backslashes.
  const std::vector<std::string> folders = platform::buildPerfFolders(documents, platform::environmentValue);
  const std::vector<std::wstring> expected = {
      std::wstring(shellPath) + L"\\VyxFX\\",
      std::wstring(L"C:\\Users\\") + kNonAsciiWide + L"\\OneDrive\\Documents\\VyxFX\\",
      variableInUtf16(L"USERPROFILE") + L"\\Documents\\VyxFX\\",
      L"C:\\Users\\Public\\Documents\\VyxFX\\",
  };
  ASSERT_EQ(folders.size(), expected.size());
  for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(platform::utf8ToWide(folders[i]), expected[i]) << i;
}

TEST(UserFolders, PerfLogGoesToAFolderOnlyUtf16CanName) {
  ScopedEnv fxPerf("FX_PERF", nullptr);
  TempFolder root;
  const std::string folder = root.folder() + kNonAsciiName + "\\Documents\\VyxFX\\";
  ASSERT_TRUE(fs::create_directories(fs::u8path(folder)));
  std::ofstream(fs::u8path(folder + "perf_on")).put('\n');

  // The marker there switches the log on and chooses the folder...
  fxbase::PerfSwitches switches;
  fxbase::scanPerfSwitches(switches, 0.0, {root.folder() + "missing\\", folder});
  EXPECT_TRUE(switches.perfOn);
  ASSERT_EQ(switches.folder, folder);

  // ...and the window's line lands in its perf.log.
  fxbase::PerfLogState state;
  state.logFolder = switches.folder;
  fxbase::startPerfWindow(state, 0.0);
  state.frameStart = 4.99;
  ASSERT_TRUE(fxbase::perfFrameFinish(state, 5.0, 640, 360, 1.0f));
  const std::string text = fileText(folder + "perf.log");
  EXPECT_NE(text.find("   640x360   scale 100%    0.2 fps"), std::string::npos) << text;
}

// Makes a folder the current directory for one scope.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~ScopedCurrentDirectory() { fs::current_path(previous_); }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  fs::path previous_;
};

TEST(UserFolders, AnAnsiPathNamesTheSameFileAsItsUtf8Form) {
  if (GetACP() != 1252)
    GTEST_SKIP() << "the path is written for the Western ANSI code page, this system uses " << GetACP();
  // Relative paths, so that every byte of the ANSI one is ANSI whatever the
  // temporary folder is called.
  TempFolder root;
  const ScopedCurrentDirectory inRoot(root.path());
  ASSERT_TRUE(fs::create_directory(fs::u8path("Zo\xC3\xAB")));
  EXPECT_TRUE(platform::appendToFile("Zo\xC3\xAB\\perf.log", "utf-8\n"));
  EXPECT_TRUE(platform::appendToFile("Zo\xEB\\perf.log", "ansi\n"));
  EXPECT_EQ(fileText("Zo\xC3\xAB\\perf.log"), "utf-8\nansi\n");
}

}  // namespace
