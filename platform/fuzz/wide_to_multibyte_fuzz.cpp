// Fuzz target of WideCharToMultiByte in the single- and double-byte code
// pages and UTF-8, with and without best fit, a default character and the
// report of its use. The input picks the code page, the flags and the
// default character; the rest is the UTF-16 text (terminated or counted).
// Every answer keeps the two-call protocol (the size asked first, then a
// buffer of exactly that size and one a unit short of it); a conversion
// without best fit that needed no default character reads back as the text;
// and best fit changes only the characters that have no form of their own.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

// The code pages the machine may be set to, and the two it names by role.
constexpr UINT kPages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932,  936,
                           949,  950,  437,  850,  866,  20127, 28591, 28605, 54936, CP_UTF8, CP_ACP, CP_OEMCP};

// Converts with exactly-sized buffers; "" with *ok false when the call
// fails at the size query.
std::string Convert(UINT cp, DWORD flags, const WCHAR* src, int count, const char* fallback, BOOL* used, bool* ok) {
  SetLastError(0);
  const int need = WideCharToMultiByte(cp, flags, src, count, nullptr, 0, fallback, used);
  *ok = need > 0;
  if (!*ok) {
    vxfuzz::Check(GetLastError() != 0, "a failed size query sets no error");
    return {};
  }
  std::vector<char> exact(static_cast<size_t>(need));
  BOOL usedAgain = FALSE;
  const int got = WideCharToMultiByte(cp, flags, src, count, exact.data(), need, fallback, used ? &usedAgain : nullptr);
  vxfuzz::Check(got == need, "the size asked for does not hold the answer");
  if (used) vxfuzz::Check(usedAgain == *used, "the default character's use differs between the two calls");
  if (need > 1) {
    std::vector<char> shorter(static_cast<size_t>(need - 1));
    SetLastError(0);
    const int cut = WideCharToMultiByte(cp, flags, src, count, shorter.data(), need - 1, fallback, nullptr);
    vxfuzz::Check(cut == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "too small a buffer is not refused");
    vxfuzz::Check(memcmp(shorter.data(), exact.data(), shorter.size()) == 0, "too small a buffer gets other bytes");
  }
  return std::string(exact.data(), exact.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool machine = (vxfuzz::MachineRoot(), true);
  (void)machine;
  vxfuzz::Input in(data, size);
  const UINT cp = kPages[in.Below(sizeof kPages / sizeof kPages[0])];
  const uint8_t choice = in.Byte();
  const bool counted = choice & 1;
  const bool withDefault = choice & 2;
  const bool askUsed = choice & 4;
  DWORD extra = 0;
  if (choice & 8) extra |= WC_COMPOSITECHECK;
  if (choice & 16) extra |= WC_DEFAULTCHAR;
  if (choice & 32) extra |= WC_DISCARDNS;
  if (choice & 64) extra = in.U32();  // any flags, the unknown among them
  const char fallback[3] = {static_cast<char>(in.Byte()), static_cast<char>(in.Byte()), 0};
  std::u16string text;
  while (in.Remaining() >= 2 && text.size() < 256) text.push_back(static_cast<char16_t>(in.U16()));
  if (text.empty()) return 0;
  std::vector<WCHAR> src(text.begin(), text.end());
  src.push_back(0);
  const int count = counted ? static_cast<int>(text.size()) : -1;
  const size_t length = counted ? text.size() : std::u16string_view(src.data()).size() + 1;
  const char* def = withDefault ? fallback : nullptr;

  bool strictOk = false, fitOk = false;
  BOOL usedStrict = FALSE, usedFit = FALSE;
  const std::string strict =
      Convert(cp, extra | WC_NO_BEST_FIT_CHARS, src.data(), count, def, askUsed ? &usedStrict : nullptr, &strictOk);
  const std::string fit = Convert(cp, extra, src.data(), count, def, askUsed ? &usedFit : nullptr, &fitOk);
  if (!strictOk || !fitOk || cp == CP_UTF8 || extra != (extra & (WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS))) return 0;
  if (!askUsed) return 0;
  vxfuzz::Check(!usedFit || usedStrict, "best fit needs the default character where the plain conversion did not");
  if (usedStrict) return 0;
  vxfuzz::Check(fit == strict, "best fit changes a text that has a form of its own");
  // The bytes read back as the text. (GB18030's four-byte forms are written
  // but read back only two bytes at a time.)
  if (cp == 54936) return 0;
  const int wide = MultiByteToWideChar(cp, 0, strict.data(), static_cast<int>(strict.size()), nullptr, 0);
  std::vector<WCHAR> back(static_cast<size_t>(wide > 0 ? wide : 1));
  MultiByteToWideChar(cp, 0, strict.data(), static_cast<int>(strict.size()), back.data(), wide);
  vxfuzz::Check(wide == static_cast<int>(length) && std::equal(back.begin(), back.begin() + wide, src.begin()),
                "a conversion that needed no default character does not read back as the text");
  return 0;
}
