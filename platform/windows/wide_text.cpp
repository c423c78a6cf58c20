/*
 * Converts between UTF-8 and UTF-16 in two passes each: one call measures the output, a second
 * fills a buffer of that size. Any failure gives empty text.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// The text in one code page, or nothing when the system refuses it.
std::wstring convertedFrom(UINT codePage, DWORD flags, std::string_view text) {
  const int length = static_cast<int>(text.size());
  // With no buffer, the call returns the length needed in UTF-16 units.
  const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

}  // namespace

std::wstring utf8ToWide(std::string_view text) {
  // The int casts below need sizes within INT_MAX.
  if (text.empty() || text.size() > INT_MAX) return {};
  std::wstring wide = convertedFrom(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  // With MB_ERR_INVALID_CHARS, invalid UTF-8 fails the first conversion, so the bytes are read
  // again in the ANSI code page.
  if (wide.empty()) wide = convertedFrom(CP_ACP, 0, text);
  return wide;
}

std::string wideToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // A count that differs from the measured one means the conversion failed.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr) != needed) return {};
  return utf8;
}

}  // namespace platform
