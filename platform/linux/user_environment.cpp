#include "platform/user_environment.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {

namespace {

// The value of a variable that names a folder: unset and empty both count
// as absent here.
std::optional<std::string> folderVariable(const char* name) {
  std::optional<std::string> value = environmentValue(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs text. The file is a
// shell fragment whose values are double-quoted, may start with $HOME and
// are otherwise absolute; anything else is ignored, as xdg-user-dirs does.
// A later assignment wins over an earlier one.
std::optional<std::string> documentsFromUserDirs(std::istream& in, const std::optional<std::string>& home) {
  static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0) continue;
    at += kKey.size();
    std::string value;
    if (at < line.size() && line[at] == '"') {
      bool closed = false;
      for (std::size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          value += line[++i];
        } else if (line[i] == '"') {
          closed = true;
          break;
        } else {
          value += line[i];
        }
      }
      if (!closed) continue;
    } else {
      const std::size_t end = line.find_first_of(" \t#", at);
      value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    static constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == kPathSeparator)) {
      if (!home) continue;
      value = withoutTrailingSeparators(*home) + value.substr(kHome.size());
    } else if (value.empty() || value[0] != kPathSeparator) {
      continue;
    }
    found = withoutTrailingSeparators(value);
  }
  return found;
}

}  // namespace

std::optional<std::string> environmentValue(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> findDocumentsFolder() {
  const std::optional<std::string> home = folderVariable("HOME");

  // user-dirs.dirs lives in the XDG config folder, which must be absolute.
  std::string configFolder = folderVariable("XDG_CONFIG_HOME").value_or(std::string());
  if (!configFolder.empty() && configFolder[0] != kPathSeparator) configFolder.clear();
  if (configFolder.empty() && home) configFolder = withoutTrailingSeparators(*home) + kPathSeparator + ".config";
  if (!configFolder.empty()) {
    std::ifstream file(withoutTrailingSeparators(configFolder) + kPathSeparator + "user-dirs.dirs");
    if (file) {
      if (std::optional<std::string> documents = documentsFromUserDirs(file, home)) return documents;
    }
  }

  if (!home) return std::nullopt;
  std::string base = withoutTrailingSeparators(*home);
  if (base.size() == 1 && base[0] == kPathSeparator) base.clear();  // HOME=/ gives /Documents
  return base + kPathSeparator + "Documents";
}

bool pathExists(const std::string& utf8Path) {
  struct stat status {};
  return ::stat(utf8Path.c_str(), &status) == 0;
}

std::FILE* openFile(const std::string& utf8Path, const char* mode) { return std::fopen(utf8Path.c_str(), mode); }

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &parts)) return {};
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(text, length);
}

}  // namespace platform
