// Fuzz target of text output: DrawTextExW (and so DrawTextW, TextOutW and the
// text measures under it) with any DT_ flags, margins and rectangle, on a
// memory DC of either layout, in one of a few faces and sizes. The text is
// drawn from the input character by character out of the kinds of text the
// layer shapes and orders: Latin, Arabic with its harakat and lam-alef,
// Hebrew, Chinese and Japanese with their closing and opening signs, digits
// and brackets, spaces, tabs, line ends, '&' prefixes, lone and paired
// surrogates, and any other unit. DT_CALCRECT draws nothing and gives the
// height it returns; DT_MODIFYSTRING writes within the text and the four
// characters (and terminator) the caller must leave after it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr int kWidth = 96, kHeight = 48;

struct Surface {
  HDC dc = nullptr;
  uint32_t* px = nullptr;
  HFONT fonts[8] = {};
};

Surface& TheSurface() {
  static Surface* s = [] {
    vxfuzz::MachineRoot();
    auto* out = new Surface;
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    out->px = static_cast<uint32_t*>(bits);
    out->dc = CreateCompatibleDC(nullptr);
    SelectObject(out->dc, bmp);
    const WCHAR* faces[] = {u"Tahoma", u"Arial", u"MS Shell Dlg", u"SimSun"};
    const int heights[] = {-11, -16};
    for (int i = 0; i < 8; ++i)
      out->fonts[i] = CreateFontW(heights[i % 2], 0, i == 7 ? 900 : 0, 0, i == 5 ? FW_BOLD : FW_NORMAL, 0,
                                  i == 3 ? TRUE : FALSE, i == 6 ? TRUE : FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                  faces[i / 2]);
    return out;
  }();
  return *s;
}

// One unit of text of the kind the input's byte picks.
char16_t Unit(vxfuzz::Input& in) {
  static const char16_t kSigns[] = u"\u3001\u3002\u300C\u300D\uFF08\uFF09\u30FC\u201C\u201D()[]{}.,:;!?%";
  const uint8_t kind = in.Byte();
  const uint8_t v = in.Byte();
  switch (kind % 16) {
    case 0: case 1: return static_cast<char16_t>(u'a' + v % 26);
    case 2: return u' ';
    case 3: return u'&';
    case 4: return v % 2 ? u'\t' : (v % 4 == 0 ? u'\r' : u'\n');
    case 5: case 6: return static_cast<char16_t>(0x0621 + v % 42);  // Arabic letters, lam-alef among them
    case 7: return static_cast<char16_t>(0x064B + v % 21);         // harakat and the Arabic digits
    case 8: return static_cast<char16_t>(0x05D0 + v % 27);         // Hebrew letters
    case 9: return static_cast<char16_t>(0x4E00 + v * 37);         // ideographs
    case 10: return static_cast<char16_t>(0x3041 + v % 180);       // kana
    case 11: return kSigns[v % (sizeof kSigns / sizeof kSigns[0] - 1)];
    case 12: return static_cast<char16_t>(u'0' + v % 10);
    case 13: return static_cast<char16_t>((v % 2 ? 0xD800 : 0xDC00) + v);  // surrogates, paired or not
    case 14: return static_cast<char16_t>(0x0590 + v % 0x70);             // Hebrew and Arabic marks
    default: return static_cast<char16_t>(in.U16());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Surface& s = TheSurface();
  vxfuzz::Input in(data, size);
  UINT format = in.U32() & 0x003FFFFF;
  const HFONT font = s.fonts[in.Below(8)];
  const bool mirrored = in.Bool();
  const bool counted = in.Bool();
  RECT rect{static_cast<LONG>(in.Below(24)) - 8, static_cast<LONG>(in.Below(24)) - 8, 0, 0};
  rect.right = rect.left + static_cast<LONG>(in.Below(160)) - 8;
  rect.bottom = rect.top + static_cast<LONG>(in.Below(64)) - 8;
  DRAWTEXTPARAMS params{sizeof params, 4, static_cast<int>(in.Below(40)) - 8, static_cast<int>(in.Below(40)) - 8, 0};
  const bool withParams = in.Bool();
  std::u16string text;
  while (in.Remaining() && text.size() < 96) text.push_back(Unit(in));

  // The caller's buffer: the text, four more characters and a terminator,
  // in one allocation of exactly that size.
  std::vector<WCHAR> buffer(text.size() + 5, u'\x7777');
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = 0;
  // A counted text may hold terminators of its own; a terminated one ends at
  // its first.
  const int count = counted ? static_cast<int>(text.size()) : -1;
  const size_t length = counted ? text.size() : std::u16string_view(buffer.data()).size();

  std::fill(s.px, s.px + kWidth * kHeight, 0xFFFFFFu);
  SetLayout(s.dc, mirrored ? LAYOUT_RTL : 0);
  HGDIOBJ old = SelectObject(s.dc, font);
  const RECT given = rect;
  const int height = DrawTextExW(s.dc, buffer.data(), count, &rect, format, withParams ? &params : nullptr);
  SelectObject(s.dc, old);
  // (With DT_VCENTER or DT_BOTTOM it is the offset of the text's bottom
  // from the rectangle's top, which only an upside-down rectangle makes
  // negative.)
  vxfuzz::Check(height >= 0 || given.bottom < given.top, "DrawTextExW returns a negative height");
  if (format & DT_CALCRECT) {
    vxfuzz::Check(std::all_of(s.px, s.px + kWidth * kHeight, [](uint32_t p) { return p == 0xFFFFFFu; }),
                  "DT_CALCRECT draws");
    vxfuzz::Check(rect.left == given.left && rect.top == given.top, "DT_CALCRECT moves the rectangle's corner");
    vxfuzz::Check(rect.bottom - rect.top == height, "DT_CALCRECT's rectangle is not as high as the height returned");
  } else {
    vxfuzz::Check(memcmp(&rect, &given, sizeof rect) == 0, "DrawTextExW changes the rectangle without DT_CALCRECT");
  }
  if (withParams) vxfuzz::Check(params.uiLengthDrawn <= length, "more characters drawn than given");
  if (!(format & DT_MODIFYSTRING))
    vxfuzz::Check(std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin()) &&
                      buffer[length] == 0,
                  "the text changes without DT_MODIFYSTRING");
  return 0;
}
