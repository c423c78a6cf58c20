/*
 * Portable parts of the operating-system layer: the Documents folder (asked once), the switch-file
 * folders built from it and three environment variables, reading the start of a file, appending to
 * one, and a monotonic clock. The file helpers open and close the file on each call.
 */
#include "platform/user_environment.h"

#include <chrono>
#include <mutex>

namespace platform {

std::optional<std::string> documentsFolder() {
  // A function-local static is built once, so a folder that could not be found then stays empty
  // for the whole process.
  static const std::optional<std::string> folder = findDocumentsFolder();
  return folder;
}

std::optional<std::string> readFileStart(const std::string& utf8Path, std::size_t maxBytes) {
  std::FILE* file = openFile(utf8Path, "rb");
  if (!file) return std::nullopt;
  // Sized to maxBytes for fread, then cut to what was read: a 10-byte file with maxBytes 4096
  // gives 10 bytes.
  std::string text(maxBytes, '\0');
  const std::size_t got = std::fread(text.data(), 1, maxBytes, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  text.resize(got);
  return text;
}

bool appendToFile(const std::string& utf8Path, std::string_view text) {
  std::FILE* file = openFile(utf8Path, "ab");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose flushes buffered output, so its result counts toward success.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

std::vector<std::string> buildPerfFolders(const std::optional<std::string>& documents,
                                          const EnvironmentLookup& environment) {
  const std::string vyx = std::string("VyxFX") + kPathSeparator;
  std::vector<std::string> folders;
  if (documents) folders.push_back(*documents + kPathSeparator + vyx);
  for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    // An empty value names no folder.
    const std::optional<std::string> value = environment ? environment(name) : std::nullopt;
    if (value && !value->empty()) folders.push_back(*value + kPathSeparator + "Documents" + kPathSeparator + vyx);
  }
  return folders;
}

std::vector<std::string> perfFolders() {
  static std::mutex mutex;
  static std::vector<std::string> folders;
  const std::lock_guard<std::mutex> lock(mutex);
  // An empty list is built again on the next call; the first list with any folder is kept.
  if (folders.empty()) folders = buildPerfFolders(documentsFolder(), environmentValue);
  return folders;
}

double steadySeconds() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Nanoseconds to seconds, e.g. 2500000000 gives 2.5.
  return static_cast<double>(ns.count()) * 1e-9;
}

}  // namespace platform
