// What the diagnostics and the track outputs ask of the operating system:
// environment variables, the user's Documents folder and the folders where
// switch files are looked for, whether a path exists, reading the start of a
// file and appending to a file by its UTF-8 path, the local time as text and
// a steady clock. Nothing here may take the host down: every failure is an empty
// answer or false.
//
// Texts and paths are UTF-8 on every system. On Windows the Documents folder
// is the shell's personal folder (SHGetFolderPathW, shell32 loaded when first
// needed), paths use backslashes and are converted to UTF-16 before they
// reach the system (platform/windows/wide_text.h), and environment values
// are read in UTF-16, so user and folder names outside the ANSI code page
// survive. On Linux the Documents folder is the XDG documents directory when
// the user configured one (user-dirs.dirs), otherwise $HOME/Documents; paths
// use forward slashes and go to the system as they are.
//
// No GL: this lives in vyx_core so the pure tests reach it too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Separator between folder names in the paths handed to the system.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The variable's value when it exists, also when that value is empty.
std::optional<std::string> environmentValue(const char* name);

// The user's Documents folder without a trailing separator, asked once per
// process; empty when it cannot be determined (no HOME, for instance).
std::optional<std::string> documentsFolder();
// The same, asked again now from the system.
std::optional<std::string> findDocumentsFolder();

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;
// The folders where switch files ("perf_on", the track outputs' files) are
// looked for: the Documents folder, then "OneDrive", "USERPROFILE" and
// "PUBLIC" followed by Documents, each with "VyxFX" and a trailing separator
// appended. Absent sources are left out; nothing is checked or deduplicated.
std::vector<std::string> buildPerfFolders(const std::optional<std::string>& documents,
                                          const EnvironmentLookup& environment);
// The process-wide list from the real environment: built again on each call
// while empty, kept for the life of the process once it is not.
std::vector<std::string> perfFolders();

// Switch files and variables are scanned again at most this often for the
// whole process...
inline constexpr double kSwitchScanSeconds = 3.0;
// ...and a scan scheduled further ahead than this cannot come from the steady
// clock (another process start, a clock that jumped): scan now instead.
inline constexpr double kSwitchScanHorizonSeconds = 10.0;

// True when the status query on the path succeeds (file or folder).
bool pathExists(const std::string& utf8Path);

// std::fopen by UTF-8 path (through UTF-16 on Windows); null on failure.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

// At most `maxBytes` from the start of a regular file; nothing when it cannot
// be opened or read (a folder of that name, for instance).
std::optional<std::string> readFileStart(const std::string& utf8Path, std::size_t maxBytes);

// Opens the file for appending in binary mode, writes the text and closes it;
// false when it cannot be opened or written.
bool appendToFile(const std::string& utf8Path, std::string_view text);

// The local wall-clock time as "%Y-%m-%d %H:%M:%S"; empty if unavailable.
std::string localTimeText();

// Steady (monotonic) clock, in seconds.
double steadySeconds();

}  // namespace platform
