// The 20-byte header of a JBIG bi-level image (BIH), as the encoder writes it
// at the start of every image it codes. Both streams describe the coded
// image to the printer with a copy of it: the JZJZ stream in the encoder's
// own big-endian form, the PL stream with little-endian numbers.
#pragma once

#include <windows.h>

constexpr DWORD kJbigHeaderBytes = 20;
constexpr BYTE kJbigOrderInterleavedStripeMajor = 0x03;  // JBG_ILEAVE | JBG_SMID

enum class ByteOrder { Little, Big };

inline void PutU32(BYTE* at, DWORD value, ByteOrder order) {
  for (int i = 0; i < 4; ++i) {
    const int shift = order == ByteOrder::Big ? 8 * (3 - i) : 8 * i;
    at[i] = static_cast<BYTE>(value >> shift);
  }
}

// One layer, one plane, no adaptive template offset, interleaved stripes.
inline void MakeJbigHeader(BYTE out[kJbigHeaderBytes], DWORD widthBits, DWORD rows, DWORD rowsPerStripe,
                           BYTE options, ByteOrder order) {
  out[0] = 0;  // lowest resolution layer sent
  out[1] = 0;  // highest resolution layer (no differential layers)
  out[2] = 1;  // bit planes
  out[3] = 0;  // reserved
  PutU32(out + 4, widthBits, order);       // image width in pixels
  PutU32(out + 8, rows, order);            // image height in rows
  PutU32(out + 12, rowsPerStripe, order);  // rows per stripe
  out[16] = 0;                             // mx: adaptive pixel stays in place
  out[17] = 0;                             // my
  out[18] = kJbigOrderInterleavedStripeMajor;
  out[19] = options;
}
