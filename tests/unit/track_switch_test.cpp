// The track outputs' switches without GL: what counts as a destination (with
// and without a default port), the first line of a switch file, and the scan
// of a variable and a switch file in the candidate folders with its
// three-second cadence and its one complaint per bad text, for OSC and, by
// the same code under its own names, TUIO.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blob/track_switch.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using blob::TrackSwitch;
using testenv::ScopedEnv;
using testenv::TempFolder;

struct DestinationCase {
  const char* text;
  const char* endpoint;  // as endpointText writes it; null: no destination
};

// Accepted are strict dotted-decimal IPv4, bracketed IPv6 without a zone, and localhost in any
// case, each with a decimal port from 1 to 65535; anything that would need a resolver or a loose
// reading is refused.
TEST(SwitchDestination, NumericAddressesAndLocalhostOnly) {
  const DestinationCase cases[] = {
      {"127.0.0.1:9000", "127.0.0.1:9000"},
      {"192.168.1.20:57120", "192.168.1.20:57120"},
      {"localhost:7000", "127.0.0.1:7000"},
      {"LocalHost:1", "127.0.0.1:1"},
      {"[::1]:9000", "[::1]:9000"},
      {"[2001:db8::7]:65535", "[2001:db8::7]:65535"},
      {"[::ffff:127.0.0.1]:9000", "[::ffff:127.0.0.1]:9000"},
      {"10.0.0.1:09000", "10.0.0.1:9000"},
      // No port, or a port out of range or not a plain number.
      {"127.0.0.1", nullptr},
      {"127.0.0.1:", nullptr},
      {"127.0.0.1:0", nullptr},
      {"127.0.0.1:65536", nullptr},
      {"127.0.0.1:123456", nullptr},
      {"127.0.0.1:+900", nullptr},
      {"127.0.0.1:90 00", nullptr},
      {"127.0.0.1:9000:1", nullptr},
      // Names would need a resolver.
      {"mixer.local:9000", nullptr},
      {"localhost.:9000", nullptr},
      // Not strictly numeric IPv4.
      {"127.1:9000", nullptr},
      {"127.000.0.1:9000", nullptr},
      {"0x7f.0.0.1:9000", nullptr},
      {"256.0.0.1:9000", nullptr},
      // IPv6 needs its brackets and has no zone here.
      {"::1:9000", nullptr},
      {"[::1]9000", nullptr},
      {"[::1]:", nullptr},
      {"[::1:9000", nullptr},
      {"[fe80::1%eth0]:9000", nullptr},
      {"[127.0.0.1]:9000", nullptr},
      {"[localhost]:9000", nullptr},
      {"", nullptr},
      {":9000", nullptr},
  };
  // ASSERT_EQ ends the test at the first case whose presence differs, and the if keeps *endpoint
  // from being read when nothing was parsed.
  for (const DestinationCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<platform::UdpEndpoint> endpoint = blob::parseDestination(c.text);
    ASSERT_EQ(endpoint.has_value(), c.endpoint != nullptr);
    if (endpoint) {
      EXPECT_EQ(platform::endpointText(*endpoint), c.endpoint);
    }
  }
}

// TUIO's switch takes an address alone, with the protocol's usual port.
TEST(SwitchDestination, AnAddressAloneTakesTheDefaultPortWhereThereIsOne) {
  const DestinationCase cases[] = {
      {"127.0.0.1", "127.0.0.1:3333"},
      {"LOCALHOST", "127.0.0.1:3333"},
      {"[::1]", "[::1]:3333"},
      {"192.168.1.20:57120", "192.168.1.20:57120"},
      {"[::1]:3334", "[::1]:3334"},
      // A colon promises a port; IPv6 still needs its brackets.
      {"127.0.0.1:", nullptr},
      {"[::1]:", nullptr},
      {"[::1]x", nullptr},
      {"[::1", nullptr},
      {"::1", nullptr},
      {"mixer.local", nullptr},
      {"", nullptr},
  };
  for (const DestinationCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<platform::UdpEndpoint> endpoint = blob::parseDestination(c.text, 3333);
    ASSERT_EQ(endpoint.has_value(), c.endpoint != nullptr);
    if (endpoint) {
      EXPECT_EQ(platform::endpointText(*endpoint), c.endpoint);
    }
  }
  EXPECT_FALSE(blob::parseDestination("127.0.0.1")) << "no default port: the port must be given";
}

TEST(SwitchDestination, AddressBytesAreInNetworkOrder) {
  const auto v4 = blob::parseDestination("192.168.1.20:57120");
  ASSERT_TRUE(v4);
  EXPECT_FALSE(v4->address.v6);
  EXPECT_EQ(v4->port, 57120);
  // bytes[0] holds the first octet (192) and bytes[3] the last (20), as sent on the wire.
  EXPECT_EQ(v4->address.bytes[0], 192);
  EXPECT_EQ(v4->address.bytes[3], 20);
  const auto v6 = blob::parseDestination("[::1]:9000");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(v6->address.v6);
  // For ::1 only the last of the sixteen bytes is set.
  EXPECT_EQ(v6->address.bytes[15], 1);
}

// firstLine drops a UTF-8 byte order mark and surrounding spaces and tabs, then stops at the first
// \r or \n. A leading newline therefore gives an empty line rather than the second one.
TEST(SwitchFile, FirstLineAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"127.0.0.1:9000", "127.0.0.1:9000"},
      {"127.0.0.1:9000\n", "127.0.0.1:9000"},
      {"127.0.0.1:9000\r\nsecond line\n", "127.0.0.1:9000"},
      {"\xEF\xBB\xBF"
       "127.0.0.1:9000\r\n",
       "127.0.0.1:9000"},  // Notepad's UTF-8
      {"  \t127.0.0.1:9000  \n", "127.0.0.1:9000"},
      {"\n127.0.0.1:9000\n", ""},
      {"", ""},
  };
  for (const auto& [file, line] : cases) EXPECT_EQ(blob::firstLine(file), line) << file;
}

// --- Scan -------------------------------------------------------------------

class SwitchScan : public ::testing::Test {
 protected:
  // testlog::lines() is shared across tests, so it is emptied first to let each test count only
  // its own log lines.
  void SetUp() override { testlog::lines().clear(); }

  // The name is appended to the folder with no separator, so the folder strings are taken to end
  // with one. Binary mode keeps "\r\n" and other bytes exactly as given.
  void writeSwitchFile(const std::string& folder, const std::string& text, const char* name = "osc.txt") {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + name, std::ios::binary) << text;
  }
  std::string destination() const {
    return state.destination ? platform::endpointText(*state.destination) : std::string("off");
  }
  // Defaults to time 100.0 and the OSC rules, and routes every complaint into testlog::lines().
  void scan(double now = 100.0, const blob::SwitchRules& rules = blob::kOscSwitch) {
    blob::scanSwitch(rules, state, now, folders, testlog::collect);
  }

  // Both variables start unset for the fixture's lifetime, so nothing from the host environment
  // decides a destination.
  ScopedEnv oscVariable{"VYX_OSC", nullptr};
  ScopedEnv tuioVariable{"VYX_TUIO", nullptr};
  TempFolder temp;
  // The order here is the search order: the first folder holding the switch file wins.
  std::vector<std::string> folders{temp.folder("documents"), temp.folder("onedrive"), temp.folder("public")};
  TrackSwitch state;
};

TEST_F(SwitchScan, OffWithoutVariableOrFile) {
  scan();
  EXPECT_EQ(destination(), "off");
  EXPECT_TRUE(testlog::lines().empty());
}

TEST_F(SwitchScan, FirstFolderWithAFileWinsAndTheVariableWinsOverFiles) {
  writeSwitchFile(folders[2], "127.0.0.1:9002\n");
  scan();
  EXPECT_EQ(destination(), "127.0.0.1:9002");
  EXPECT_EQ(state.source, folders[2] + "osc.txt");

  // folders[1] comes before folders[2], so its file takes over while the later file still exists.
  writeSwitchFile(folders[1], "[::1]:9001\n");
  scan();
  EXPECT_EQ(destination(), "[::1]:9001");

  {
    // Surrounding spaces are trimmed, and the variable outranks both files.
    ScopedEnv set("VYX_OSC", " localhost:9003 ");
    scan();
    EXPECT_EQ(destination(), "127.0.0.1:9003");
    EXPECT_EQ(state.source, "VYX_OSC");
  }
  // The variable is unset again once its scope ends, so only the files remain to be removed.
  std::filesystem::remove(folders[1] + "osc.txt");
  std::filesystem::remove(folders[2] + "osc.txt");
  scan();
  EXPECT_EQ(destination(), "off");
  EXPECT_TRUE(testlog::lines().empty());
}

TEST_F(SwitchScan, ABadTextIsIgnoredWithOneLogLineUntilItChanges) {
  writeSwitchFile(folders[0], "mixer.local:9000\n");
  // Scans at 100, 103 and 106 are each three seconds apart, so all three run, yet the unchanged
  // bad text is logged once.
  for (int i = 0; i < 3; ++i) scan(100.0 + 3 * i);
  EXPECT_EQ(destination(), "off") << "no name is resolved";
  ASSERT_EQ(testlog::lines().size(), 1u);
  EXPECT_NE(testlog::lines()[0].find("mixer.local:9000"), std::string::npos) << testlog::lines()[0];
  EXPECT_NE(testlog::lines()[0].find(folders[0] + "osc.txt"), std::string::npos) << testlog::lines()[0];

  // The empty text differs from the previous bad text, so it earns its own complaint.
  writeSwitchFile(folders[0], "");  // an empty file names no destination either
  scan();
  EXPECT_EQ(testlog::lines().size(), 2u);

  // Once mended and broken again, the same text is worth another line.
  writeSwitchFile(folders[0], "127.0.0.1:9000");
  scan();
  EXPECT_EQ(destination(), "127.0.0.1:9000");
  // The empty text was already logged, but the good destination in between resets the memory of
  // the last complaint.
  writeSwitchFile(folders[0], "");
  scan();
  EXPECT_EQ(testlog::lines().size(), 3u);
  EXPECT_EQ(destination(), "off");
}

TEST_F(SwitchScan, AnEmptyVariableSwitchesNothingOnAndSaysSo) {
  writeSwitchFile(folders[0], "127.0.0.1:9000\n");
  // An empty but set variable still outranks the valid file, leaving the switch off with a
  // complaint naming VYX_OSC.
  ScopedEnv set("VYX_OSC", "");
  scan();
  EXPECT_EQ(destination(), "off") << "the variable is set, so it wins even when it names nothing";
  ASSERT_EQ(testlog::lines().size(), 1u);
  EXPECT_NE(testlog::lines()[0].find("VYX_OSC"), std::string::npos);
}

TEST_F(SwitchScan, TheTuioSwitchReadsItsOwnVariableAndFileOnly) {
  writeSwitchFile(folders[0], "127.0.0.1:9000\n");
  // Both the OSC file and the OSC variable are present, and the TUIO rules must ignore both.
  ScopedEnv osc("VYX_OSC", "127.0.0.1:9001");
  scan(100.0, blob::kTuioSwitch);
  EXPECT_EQ(destination(), "off") << "the OSC switch does not switch TUIO";

  // A bare address in tuio.txt takes TUIO's default port 3333.
  writeSwitchFile(folders[1], "127.0.0.1\n", "tuio.txt");
  scan(100.0, blob::kTuioSwitch);
  EXPECT_EQ(destination(), "127.0.0.1:3333");
  EXPECT_EQ(state.source, folders[1] + "tuio.txt");
  {
    ScopedEnv set("VYX_TUIO", "[::1]:3334");
    scan(100.0, blob::kTuioSwitch);
    EXPECT_EQ(destination(), "[::1]:3334");
    EXPECT_EQ(state.source, "VYX_TUIO");
  }
  EXPECT_TRUE(testlog::lines().empty());

  writeSwitchFile(folders[1], "mixer.local\n", "tuio.txt");
  scan(100.0, blob::kTuioSwitch);
  EXPECT_EQ(destination(), "off");
  ASSERT_EQ(testlog::lines().size(), 1u);
  // rfind at position 0 checks that the line begins with this prefix: the protocol name, the file
  // path and the quoted text.
  EXPECT_EQ(testlog::lines()[0].rfind("TUIO: ignoring " + folders[1] + "tuio.txt \"mixer.local\"", 0), 0u)
      << testlog::lines()[0];
  EXPECT_NE(testlog::lines()[0].find("(port 3333)"), std::string::npos) << testlog::lines()[0];
}

TEST_F(SwitchScan, RescannedEveryThreeSecondsOrWhenTheClockIsImplausible) {
  // A fresh state is due at any time.
  EXPECT_TRUE(blob::scanDue(state, 0.0)) << "the first frame scans";
  scan(100.0);
  // After a scan at 100, the next one falls due at exactly 103.
  EXPECT_FALSE(blob::scanDue(state, 102.9));
  EXPECT_TRUE(blob::scanDue(state, 103.0));
  // A time more than ten seconds before the planned scan is treated as a clock jump and scans at
  // once.
  EXPECT_TRUE(blob::scanDue(state, 50.0)) << "a scan planned more than ten seconds ahead";
}

}  // namespace
