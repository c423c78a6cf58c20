// Test helpers for code that reads the process environment and files: an
// environment variable set or unset for one scope, and a fresh temporary
// folder removed at the end of the scope. The environment is process-wide;
// each helper puts back exactly what it found.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testenv {

class ScopedEnv {
 public:
  // A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vyx_test_XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // This folder, or a child folder of it, with a trailing separator.
  std::string folder(const std::string& child = {}) const {
    return path_.string() + "/" + (child.empty() ? std::string() : child + "/");
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testenv
