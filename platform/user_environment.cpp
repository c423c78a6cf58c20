#include "platform/user_environment.h"

namespace platform {

std::optional<std::string> documentsFolder() {
  static const std::optional<std::string> folder = findDocumentsFolder();
  return folder;
}

std::optional<std::string> readFileStart(const std::string& utf8Path, std::size_t maxBytes) {
  std::FILE* file = openFile(utf8Path, "rb");
  if (!file) return std::nullopt;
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
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace platform
