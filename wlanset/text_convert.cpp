// Conversions between the tool's wide texts and byte texts.
#include "text_convert.h"

// Converts text with two API calls, one to measure and one to fill a string of exactly that size.
// Lengths are passed explicitly, so views need no terminator and results count none; empty input
// returns early because the API rejects length zero.
std::string ToCodePage(UINT cp, std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  // n counts bytes, not characters: u"é" is one code unit but gives n = 2 in UTF-8.
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool ToCodePageExact(UINT cp, std::u16string_view text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  // The API fails for UTF-8 when given this flag or a used-default pointer.
  if (cp == CP_UTF8) {
    *out = ToCodePage(cp, text);
    return !out->empty();
  }
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, &usedDefault);
  // The measuring call already reports substituted characters, so such text is refused before
  // anything is allocated.
  if (n <= 0 || usedDefault) return false;
  out->resize(static_cast<size_t>(n));
  if (WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out->data(), n,
                          nullptr, &usedDefault) != n ||
      usedDefault) {
    out->clear();
    return false;
  }
  return true;
}

std::u16string FromCodePage(UINT cp, std::string_view bytes) {
  std::u16string out;
  if (bytes.empty()) return out;
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}
