#include "platform/user_environment.h"

#include <windows.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/windows/wide_text.h"

namespace platform {

namespace {

// SHGetFolderPathW and the two values the Documents query passes. shell32 is
// loaded only when the folder is first asked for, so the plugin imports no
// shell DLL: hosts load it into processes that may never need it.
using GetFolderPath = HRESULT(WINAPI*)(HWND window, int folder, HANDLE token, DWORD flags, LPWSTR path);
constexpr int kPersonalFolder = 5;  // CSIDL_PERSONAL: the user's Documents
constexpr DWORD kCurrentPath = 0;   // SHGFP_TYPE_CURRENT: where it is now, not where it was made

}  // namespace

std::optional<std::string> environmentValue(const char* name) {
  if (!name || !*name) return std::nullopt;
  const std::wstring wideName = utf8ToWide(name);
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // Zero is both "absent" and "empty"; only the error code tells them apart.
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return wideToUtf8(value);
    }
    value.resize(length);  // too small: length is the size needed, terminator included
  }
}

std::optional<std::string> findDocumentsFolder() {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return std::nullopt;
  // Through void* so the compiler accepts the cast from the generic FARPROC.
  const auto getFolderPath =
      reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
  std::optional<std::string> folder;
  wchar_t path[MAX_PATH] = {};
  if (getFolderPath && SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentPath, path)))
    folder = wideToUtf8(path);
  FreeLibrary(shell);
  return folder;
}

bool pathExists(const std::string& utf8Path) {
  const std::wstring path = utf8ToWide(utf8Path);
  struct _stat64 status {};
  return !path.empty() && _wstat64(path.c_str(), &status) == 0;
}

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
  const std::wstring path = utf8ToWide(utf8Path);
  const std::wstring wideMode = utf8ToWide(mode);
  return path.empty() || wideMode.empty() ? nullptr : _wfopen(path.c_str(), wideMode.c_str());
}

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (now == static_cast<std::time_t>(-1) || localtime_s(&parts, &now) != 0) return {};
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(text, length);
}

}  // namespace platform
