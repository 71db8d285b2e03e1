// Resource texts of the UI DLL.
#include "ui_strings.h"

#include <strsafe.h>

namespace {

// Appends text to the output while it fits, keeping room for the terminator.
class MessageWriter {
 public:
  MessageWriter(WCHAR* out, int cch) : out_(out), cch_(cch) {}
  // A text that takes room without being counted in the needed size: the
  // blank of a null text.
  void Put(const WCHAR* text, int n, bool counted = true) {
    // The needed size grows by the full length even when the loop below cuts the text, so a caller
    // can learn the right capacity from one call.
    if (counted) needed_ += n;
    for (int i = 0; i < n && written_ + 1 < cch_; ++i) out_[written_++] = text[i];
    if (out_ && cch_ > 0) out_[written_ < cch_ ? written_ : cch_ - 1] = 0;
  }
  void Put(const WCHAR* text) { Put(text, lstrlenW(text)); }
  int Written() const { return written_; }
  int Needed() const { return needed_ + 1; }

 private:
  WCHAR* out_;
  int cch_;
  int written_ = 0;
  int needed_ = 0;
};

// Sixteen characters hold the longest result, -2147483648, which takes 12 with its terminator.
void FormatNumber(WCHAR (&text)[16], WCHAR letter, UINT32 value) {
  const char16_t* format = letter == u'd' ? u"%d" : letter == u'u' ? u"%u" : letter == u'x' ? u"%x" : u"%X";
  StringCchPrintfW(text, ARRAYSIZE(text), format, value);
}

}  // namespace

int LoadUiString(HMODULE module, UINT id, WCHAR* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (module) {
    // LoadStringW returns 0 for an absent string and an empty one alike, so both end in the
    // fallback.
    int n = LoadStringW(module, id, buffer, capacity);
    if (n > 0) return n;
  }
  WCHAR fallback[100];
  StringCchPrintfW(fallback, ARRAYSIZE(fallback), u"id:%d missing!", (int)id);
  int n = lstrlenW(fallback);
  if (n + 1 > capacity) {
    buffer[0] = 0;
    return 0;
  }
  lstrcpynW(buffer, fallback, capacity);
  return n;
}

int FormatResourceMessageV(HMODULE module, WCHAR* out, int cch, int* needed, const WCHAR* format, va_list args) {
  if (out && cch > 0) out[0] = 0;
  // A null buffer goes in with capacity 0: Put then stores nothing but still counts, so the size
  // can be asked for alone.
  MessageWriter w(out && cch > 0 ? out : nullptr, out ? cch : 0);
  for (const WCHAR* p = format; p && *p; ++p) {
    if (*p != u'%') {
      w.Put(p, 1);
      continue;
    }
    // Stopping at a lone % at the end keeps the loop's ++p from stepping past the terminator.
    WCHAR letter = *++p;
    if (!letter) break;
    // The l is skipped only before a number letter: %ls comes out as the plain text ls and takes
    // no argument.
    if (letter == u'l' && (p[1] == u'd' || p[1] == u'u' || p[1] == u'x' || p[1] == u'X')) letter = *++p;
    switch (letter) {
      case u'!': {
        WCHAR text[256];
        text[0] = 0;
        // Taken even without a module, so that the arguments after it keep their places.
        UINT id = va_arg(args, UINT);
        if (module) LoadStringW(module, id, text, ARRAYSIZE(text));
        w.Put(text);
        break;
      }
      case u's': {
        const WCHAR* text = va_arg(args, const WCHAR*);
        if (text) w.Put(text);
        else w.Put(u" ", 1, false);
        break;
      }
      case u'c': {
        WCHAR c = (WCHAR)va_arg(args, int);
        w.Put(&c, 1);
        break;
      }
      case u'd':
      case u'u':
      case u'x':
      case u'X': {
        WCHAR text[16];
        FormatNumber(text, letter, va_arg(args, UINT32));
        w.Put(text);
        break;
      }
      // This also turns %% into a single %.
      default: w.Put(&letter, 1); break;
    }
  }
  if (needed) *needed = w.Needed();
  return w.Written();
}

int FormatResourceMessage(HMODULE module, WCHAR* out, int cch, int* needed, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatResourceMessageV(module, out, cch, needed, format, args);
  va_end(args);
  return n;
}
