// Code-page conversions: UTF-8 by our own codec, single- and double-byte code
// pages through glibc's iconv. The machine's ANSI and OEM code pages come
// from its settings "AnsiCodePage" and "OemCodePage".
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <plat/machine.h>

#include "text_internal.h"

namespace {

constexpr WCHAR kReplacement = 0xFFFD;

// ---- UTF-8 -------------------------------------------------------------------------
// Each ill-formed sequence (its longest valid start) becomes one U+FFFD.

bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
  bool valid = true;
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<WCHAR>(b);
      ++i;
      continue;
    }
    size_t need;
    uint32_t c;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      valid = false;
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= need && i + k < n; ++k) {
      unsigned char t = s[i + k];
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
      c = (c << 6) | (t & 0x3F);
    }
    if (k <= need) {
      out += kReplacement;
      valid = false;
      i += k;
      continue;
    }
    i += need + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<WCHAR>(0xD800 + (c >> 10));
      out += static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
  }
  return valid;
}

bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A lone surrogate becomes U+FFFD (EF BF BD), as plat::Utf8 writes it.
bool EncodeUtf8(const WCHAR* s, size_t n, std::string& out) {
  bool valid = true;
  for (size_t i = 0; i < n && valid; ++i) {
    if (IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1]))
      ++i;
    else if (IsHigh(s[i]) || IsLow(s[i]))
      valid = false;
  }
  out += plat::Utf8(std::u16string_view(s, n));
  return valid;
}

// ---- Code pages through iconv ---------------------------------------------------------

std::string IconvName(UINT cp) {
  switch (cp) {
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 10000:
      return "MACINTOSH";
    case 54936:
      return "GB18030";
    case 20932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 28603:
      return "ISO-8859-13";
    case 28605:
      return "ISO-8859-15";
    default:
      if (cp >= 28591 && cp <= 28599) return "ISO-8859-" + std::to_string(cp - 28590);
      return "CP" + std::to_string(cp);
  }
}

// ---- Best fit ---------------------------------------------------------------------------
// The look-alike that a character without a form of its own in a code page
// is written as, unless the caller asks for none (WC_NO_BEST_FIT_CHARS), as
// the system's best-fit tables do: the fullwidth forms of ASCII as ASCII;
// spaces, dashes, slashes, colons and quotes of other blocks as their ASCII
// forms; and the marked Latin letters of the Latin Extended-A block as
// their base letters. 0 when there is none. (A character that a double-byte
// page writes as the bytes of another one, as the Japanese page writes the
// yen sign as the backslash's byte, is a best fit too: see Encode.)
WCHAR BestFitOf(WCHAR c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<WCHAR>(c - 0xFEE0);
  // U+0100-U+017F; "?" where the table has no look-alike.
  static const char kLatinExtendedA[] =
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlLlLlNnNnNn???OoOoOo??RrRrRrSsSsSs??TtTtTtUuUuUuUu"
      "UuUuWwYy?ZzZz???";
  static_assert(sizeof kLatinExtendedA == 0x80 + 1, "one letter for each of U+0100-U+017F");
  if (c >= 0x100 && c < 0x180) {
    char base = kLatinExtendedA[c - 0x100];
    return base == '?' ? 0 : static_cast<WCHAR>(base);
  }
  switch (c) {
    case 0x3000:  // ideographic space
      return u' ';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212:  // hyphens, dashes, minus
      return u'-';
    case 0x2044: case 0x2215:  // fraction and division slash
      return u'/';
    case 0x2216: case 0xFE68:  // set minus, small reverse solidus
      return u'\\';
    case 0x2236: case 0xFE55:  // ratio, small colon
      return u':';
    case 0x2032:  // prime
      return u'\'';
    case 0x02BA: case 0x02DD: case 0x2033:  // double primes
      return u'"';
    default:
      return 0;
  }
}

// One code page. The byte tables are filled once and then only read; the
// iconv descriptors, used for double-byte characters, are used under `lock`.
class CodePage {
 public:
  static CodePage* Get(UINT cp);

  // Returns false when some byte sequence had no mapping (it became '?').
  bool Decode(const unsigned char* s, size_t n, std::u16string& out);
  // Returns false when some unit had no mapping (it became `fallback`).
  // With `bestFit`, a unit without a form of its own that has a look-alike
  // of the code page becomes that look-alike and counts as mapped.
  bool Encode(const WCHAR* s, size_t n, const std::string& fallback, std::string& out, bool bestFit = false);
  bool IsLead(unsigned char b) const { return lead_[b]; }

  ~CodePage() {
    if (toWide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide_);
    if (fromWide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide_);
  }

 private:
  bool Open(UINT cp);
  // One iconv step of a whole character; false when it does not convert.
  bool ToWide(const unsigned char* s, size_t n, std::u16string& out);
  bool FromWide(const WCHAR* s, size_t n, std::string& out);
  // Whether `bytes` read back as the `n` units at `s` (under `lock_`).
  bool RoundTrips(const WCHAR* s, size_t n, const std::string& bytes);

  iconv_t toWide_ = reinterpret_cast<iconv_t>(-1);
  iconv_t fromWide_ = reinterpret_cast<iconv_t>(-1);
  std::mutex lock_;
  bool singleByte_ = true;
  WCHAR byteToWide_[256] = {};
  bool byteMapped_[256] = {};
  bool lead_[256] = {};
  std::unordered_map<WCHAR, unsigned char> wideToByte_;
  std::unordered_map<uint32_t, std::string> wideToMulti_;  // double-byte results seen so far; "" = none
};

CodePage* CodePage::Get(UINT cp) {
  static std::mutex mapLock;
  static std::map<UINT, std::unique_ptr<CodePage>> pages;
  std::lock_guard<std::mutex> g(mapLock);
  auto it = pages.find(cp);
  if (it != pages.end()) return it->second.get();
  auto page = std::make_unique<CodePage>();
  if (!page->Open(cp)) page.reset();
  return (pages[cp] = std::move(page)).get();
}

bool CodePage::ToWide(const unsigned char* s, size_t n, std::u16string& out) {
  char16_t buffer[8];
  char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
  char* o = reinterpret_cast<char*>(buffer);
  size_t inLeft = n, outLeft = sizeof buffer;
  iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(toWide_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft) return false;
  out.append(buffer, (sizeof buffer - outLeft) / sizeof(char16_t));
  return true;
}

bool CodePage::FromWide(const WCHAR* s, size_t n, std::string& out) {
  char buffer[16];
  char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
  char* o = buffer;
  size_t inLeft = n * sizeof(WCHAR), outLeft = sizeof buffer;
  iconv(fromWide_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(fromWide_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft) return false;
  // Stateful encodings end with a shift back to the initial state.
  iconv(fromWide_, nullptr, nullptr, &o, &outLeft);
  out.assign(buffer, sizeof buffer - outLeft);
  return true;
}

bool CodePage::RoundTrips(const WCHAR* s, size_t n, const std::string& bytes) {
  std::u16string back;
  if (bytes.size() == 1) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (!byteMapped_[b]) return false;
    back = byteToWide_[b];
  } else if (!ToWide(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), back)) {
    return false;
  }
  return back == std::u16string_view(s, n);
}

bool CodePage::Open(UINT cp) {
  std::string name = IconvName(cp);
  toWide_ = iconv_open("UTF-16LE", name.c_str());
  fromWide_ = iconv_open(name.c_str(), "UTF-16LE");
  if (toWide_ == reinterpret_cast<iconv_t>(-1) || fromWide_ == reinterpret_cast<iconv_t>(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    std::u16string one;
    char* in = reinterpret_cast<char*>(&byte);
    char16_t buffer[4];
    char* o = reinterpret_cast<char*>(buffer);
    size_t inLeft = 1, outLeft = sizeof buffer;
    iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    size_t rc = iconv(toWide_, &in, &inLeft, &o, &outLeft);
    // A converter that composes (the Vietnamese page) holds a letter back
    // for a combining mark that may follow: the end of the input gives it.
    if (rc != static_cast<size_t>(-1) && outLeft == sizeof buffer) rc = iconv(toWide_, nullptr, nullptr, &o, &outLeft);
    if (rc != static_cast<size_t>(-1) && outLeft == sizeof buffer - sizeof(char16_t)) {
      byteToWide_[b] = buffer[0];
      byteMapped_[b] = true;
    } else if (rc == static_cast<size_t>(-1) && errno == EINVAL) {
      lead_[b] = true;  // the first byte of a two-byte character
      singleByte_ = false;
    }
  }
  if (singleByte_) {
    // Bytes 0x80-0x9F that the code page leaves undefined stand for the C1
    // control of the same number, and convert back to that byte.
    for (int b = 0x80; b <= 0x9F; ++b) {
      if (!byteMapped_[b]) {
        byteToWide_[b] = static_cast<WCHAR>(b);
        byteMapped_[b] = true;
      }
    }
  }
  for (int b = 255; b >= 0; --b)
    if (byteMapped_[b]) wideToByte_[byteToWide_[b]] = static_cast<unsigned char>(b);  // lowest byte wins
  return true;
}

bool CodePage::Decode(const unsigned char* s, size_t n, std::u16string& out) {
  bool valid = true;
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    if (byteMapped_[b]) {
      out += byteToWide_[b];
      ++i;
      continue;
    }
    if (lead_[b] && i + 1 < n) {
      std::lock_guard<std::mutex> g(lock_);
      if (ToWide(s + i, 2, out)) {
        i += 2;
        continue;
      }
    }
    out += u'?';
    valid = false;
    ++i;
  }
  return valid;
}

bool CodePage::Encode(const WCHAR* s, size_t n, const std::string& fallback, std::string& out, bool bestFit) {
  bool valid = true;
  for (size_t i = 0; i < n; ++i) {
    auto single = wideToByte_.find(s[i]);
    if (single != wideToByte_.end()) {
      out += static_cast<char>(single->second);
      continue;
    }
    if (!singleByte_) {
      // A surrogate pair is tried as one character (GB18030 has them).
      size_t units = IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1]) ? 2 : 1;
      uint32_t key = units == 2 ? (uint32_t{s[i]} << 16) | s[i + 1] : s[i];
      std::lock_guard<std::mutex> g(lock_);
      auto cached = wideToMulti_.find(key);
      if (cached == wideToMulti_.end()) {
        std::string bytes;
        if (!FromWide(s + i, units, bytes)) bytes.clear();
        cached = wideToMulti_.emplace(key, bytes).first;
      }
      // Bytes that read back as another character are a best fit, not a
      // form of this one.
      if (!cached->second.empty() && (bestFit || RoundTrips(s + i, units, cached->second))) {
        out += cached->second;
        i += units - 1;
        continue;
      }
    }
    if (bestFit) {
      auto fit = wideToByte_.find(BestFitOf(s[i]));
      if (fit != wideToByte_.end() && fit->first != 0) {
        out += static_cast<char>(fit->second);
        continue;
      }
    }
    out += fallback;
    valid = false;
  }
  return valid;
}

UINT CodePageSetting(const char* key, const char* fallback) {
  std::string text = plat::MachineSetting(key, fallback);
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (!end || *end || v == 0 || v > 65535) v = std::strtoul(fallback, nullptr, 10);
  return static_cast<UINT>(v);
}

// CP_ACP and friends name the machine's code pages. 0 for the ones we do
// not convert (symbol, UTF-7).
UINT ResolveCodePage(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return GetACP();
    case CP_OEMCP:
      return GetOEMCP();
    case CP_MACCP:
      return 10000;
    case CP_SYMBOL:
    case CP_UTF7:
      return 0;
    default:
      return cp;
  }
}

// UTF-16 and UTF-32 are not code pages of these calls.
bool IsUnicodeOnly(UINT cp) { return cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The two-call protocol: size 0 asks for the size; too small a buffer gets
// what fits and fails with ERROR_INSUFFICIENT_BUFFER.
template <class C>
int Deliver(const std::basic_string<C>& text, C* out, int size) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  int needed = static_cast<int>(text.size());
  if (size == 0) return needed;
  if (needed > size) {
    std::memcpy(out, text.data(), static_cast<size_t>(size) * sizeof(C));
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(out, text.data(), text.size() * sizeof(C));
  return needed;
}

}  // namespace

VX_EXTERN_C UINT WINAPI GetACP(void) { return CodePageSetting("AnsiCodePage", "1252"); }
VX_EXTERN_C UINT WINAPI GetOEMCP(void) { return CodePageSetting("OemCodePage", "437"); }

VX_EXTERN_C BOOL WINAPI IsValidCodePage(UINT cp) {
  if (cp == CP_UTF8) return TRUE;
  if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP || IsUnicodeOnly(cp)) return FALSE;
  return CodePage::Get(cp) != nullptr;
}

VX_EXTERN_C int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst,
                                           int dstChars) {
  if (!src || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dstChars > 0 && !dst) ||
      (dst && static_cast<const void*>(dst) == static_cast<const void*>(src)))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t n = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  UINT cp = ResolveCodePage(codePage);
  std::u16string text;
  bool valid;
  if (cp == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    valid = DecodeUtf8(bytes, n, text);
  } else {
    constexpr DWORD kKnown = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~kKnown) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) return Fail(ERROR_INVALID_FLAGS);
    CodePage* page = cp && !IsUnicodeOnly(cp) ? CodePage::Get(cp) : nullptr;
    if (!page) return Fail(ERROR_INVALID_PARAMETER);
    valid = page->Decode(bytes, n, text);
  }
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Deliver(text, dst, dstChars);
}

VX_EXTERN_C int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst,
                                           int dstBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!src || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dstBytes > 0 && !dst) ||
      (dst && static_cast<const void*>(dst) == static_cast<const void*>(src)))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t n = srcChars == -1 ? wcslen(src) + 1 : static_cast<size_t>(srcChars);
  UINT cp = ResolveCodePage(codePage);
  std::string text;
  if (cp == CP_UTF8) {
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    if (!EncodeUtf8(src, n, text) && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    constexpr DWORD kKnown = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if (flags & ~kKnown) return Fail(ERROR_INVALID_FLAGS);
    CodePage* page = cp && !IsUnicodeOnly(cp) ? CodePage::Get(cp) : nullptr;
    if (!page) return Fail(ERROR_INVALID_PARAMETER);
    // The default character is one character of the code page: one byte, or
    // two when it starts with a lead byte.
    std::string fallback = "?";
    if (defaultChar) {
      size_t len = page->IsLead(static_cast<unsigned char>(defaultChar[0])) && defaultChar[1] ? 2 : 1;
      fallback.assign(defaultChar, len);
    }
    bool mapped = page->Encode(src, n, fallback, text, (flags & WC_NO_BEST_FIT_CHARS) == 0);
    if (usedDefaultChar) *usedDefaultChar = mapped ? FALSE : TRUE;
  }
  return Deliver(text, dst, dstBytes);
}

namespace plat::text {

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  UINT cp = GetACP();
  if (cp == CP_UTF8) {
    DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  } else if (CodePage* page = CodePage::Get(cp)) {
    page->Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  } else {
    for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<WCHAR>(c) : u'?';
  }
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  UINT cp = GetACP();
  if (cp == CP_UTF8) {
    EncodeUtf8(text.data(), text.size(), out);
  } else if (CodePage* page = CodePage::Get(cp)) {
    page->Encode(text.data(), text.size(), "?", out);
  } else {
    for (WCHAR c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace plat::text
