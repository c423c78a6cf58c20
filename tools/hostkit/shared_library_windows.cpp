/*
 * Implements the shared-library calls with LoadLibraryW, GetProcAddress and FreeLibrary,
 * converting UTF-8 paths to UTF-16 and failure codes into UTF-8 system messages.
 */
#include "tools/hostkit/shared_library.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace hostkit::shared_library {

namespace {

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? platform::wideToUtf8(std::wstring_view(text, length)) : std::string();
  LocalFree(text);
  // Trailing CR, LF and spaces are trimmed from the system text, and an empty result falls back to
  // "error" and the decimal code.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

void* open(const std::string& path, std::string& why) {
  HMODULE library = LoadLibraryW(platform::utf8ToWide(path).c_str());
  if (!library) why = systemMessage(GetLastError());
  return library;
}

void* symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace hostkit::shared_library
