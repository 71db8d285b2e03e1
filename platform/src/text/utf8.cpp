// UTF-8 and UTF-16 conversions for the layer's own use.
#include <plat/machine.h>

namespace plat {

// Appends to what outp already holds. A surrogate without its partner becomes U+FFFD, so the bytes
// added are well-formed UTF-8.
void AppendUtf8(std::u16string_view s, std::string* outp) {
  std::string& out = *outp;
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i below steps over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: the top four bits go in the lead byte, then six bits in each of
      // the others.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  AppendUtf8(s, &out);
  return out;
}

void AppendUtf16(std::string_view s, std::u16string* outp) {
  std::u16string& out = *outp;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(out.size() + s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    int extra;
    // The lead byte's high bits tell how many continuation bytes follow; the mask keeps its
    // payload bits.
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte or a lead of F8 and above is replaced on its own.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so the bytes after it are decoded afresh: E2 41 gives
      // U+FFFD and then 'A'.
      ++i;
      continue;
    }
    i += extra + 1;
    // Indexed by the number of continuation bytes. C0 AF decodes to 0x2F, below the 0x80 a
    // two-byte form must reach, and gives one U+FFFD.
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra]) {  // overlong forms would smuggle in characters such as '/'
      out += u'\uFFFD';
      continue;
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // The reverse of the pairing above: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
    } else {
      out += static_cast<char16_t>(c);
    }
  }
}

std::u16string Utf16(std::string_view s) {
  std::u16string out;
  AppendUtf16(s, &out);
  return out;
}

}  // namespace plat
