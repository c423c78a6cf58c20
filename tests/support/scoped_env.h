// Test helpers for code that reads the process environment and files: an
// environment variable set or unset for one scope, and a fresh temporary
// folder removed at the end of the scope. The environment is process-wide;
// each helper puts back exactly what it found. Names, values and paths are
// UTF-8 on every system; on Windows the variables are set in UTF-16, where
// the plugin reads them.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.h"
#else
#include <stdlib.h>
#endif

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace testenv {

#ifdef _WIN32
inline std::optional<std::string> currentValue(const std::string& name) {
  const std::wstring wideName = platform::utf8ToWide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;  // absent (an empty value needs room for its terminator)
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
  return platform::wideToUtf8(value);
}
inline void setValue(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(platform::utf8ToWide(name).c_str(), value ? platform::utf8ToWide(*value).c_str() : nullptr);
}
#else
inline std::optional<std::string> currentValue(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}
inline void setValue(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}
#endif

class ScopedEnv {
 public:
  // A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name), old_(currentValue(name)) {
    setValue(name_, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ~ScopedEnv() { setValue(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("vyx_test_" + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // This folder, or a child folder of it, with a trailing separator, in UTF-8.
  std::string folder(const std::string& child = {}) const {
    return path_.u8string() + "/" + (child.empty() ? std::string() : child + "/");
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testenv
