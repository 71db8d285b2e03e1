// The halftone screen: a 16 x 16 ordered clustered-dot matrix applied once
// per physical page after all post-processing.
#include "screen.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::atomic<ScreenPath> g_screenPath{ScreenPath::Fastest};

// Thresholds by row phase and column phase. Every one lies in 1..255, so
// gray 0 always prints and gray 255 never does.
const BYTE ScreenMatrix[16][16] = {
    {6, 82, 233, 254, 251, 226, 70, 5, 7, 85, 235, 255, 252, 228, 73, 5},
    {55, 121, 165, 218, 211, 152, 114, 49, 57, 122, 167, 220, 213, 156, 115, 47},
    {199, 134, 105, 41, 27, 95, 126, 192, 202, 136, 107, 45, 31, 97, 123, 190},
    {243, 180, 18, 3, 1, 13, 172, 238, 244, 182, 19, 3, 1, 12, 170, 237},
    {248, 222, 65, 4, 10, 79, 232, 253, 250, 224, 67, 4, 9, 76, 230, 252},
    {208, 145, 109, 53, 62, 119, 162, 216, 210, 149, 112, 51, 59, 117, 159, 215},
    {22, 88, 131, 197, 206, 142, 102, 38, 24, 91, 128, 195, 204, 139, 100, 34},
    {2, 16, 177, 241, 247, 187, 21, 2, 1, 15, 175, 240, 245, 185, 20, 2},
    {7, 85, 235, 255, 252, 228, 73, 5, 6, 82, 233, 254, 251, 226, 70, 5},
    {57, 122, 167, 220, 213, 156, 115, 47, 55, 121, 165, 218, 211, 152, 114, 49},
    {202, 136, 107, 45, 31, 97, 123, 190, 199, 134, 105, 41, 27, 95, 126, 192},
    {244, 182, 19, 3, 1, 12, 170, 237, 243, 180, 18, 3, 1, 13, 172, 238},
    {250, 224, 67, 4, 9, 76, 230, 252, 248, 222, 65, 4, 10, 79, 232, 253},
    {210, 149, 112, 51, 59, 117, 159, 215, 208, 145, 109, 53, 62, 119, 162, 216},
    {24, 91, 128, 195, 204, 139, 100, 34, 22, 88, 131, 197, 206, 142, 102, 38},
    {1, 15, 175, 240, 245, 185, 20, 2, 2, 16, 177, 241, 247, 187, 21, 2},
};

// Toner level (0..3) for a darkness value at the 1200 quality.
constexpr BYTE LevelOf(int v) { return v == 0 ? 0 : v < 24 ? 1 : v < 64 ? 2 : 3; }

struct LevelTable {
  BYTE level[256];
  constexpr LevelTable() : level() {
    for (int v = 0; v < 256; ++v) level[v] = LevelOf(v);
  }
};
constexpr LevelTable ScreenLevelTable;

inline int Darkness(int s, int t) {
  if (s == 0) return 255;
  int v = 255 - s - t;
  return v < 0 ? 0 : v;
}

// The toner value of one pixel: one bit (s < t) or a two-bit level.
template <int Bits>
inline int PixelValue(int s, int t) {
  if constexpr (Bits == 1)
    return s < t ? 1 : 0;
  else
    return ScreenLevelTable.level[Darkness(s, t)];
}

// The general form: the column phase runs on across row ends, so widths
// that are not a multiple of 16 keep the phase the printer expects.
template <int Bits>
ULONG ScreenGeneric(const BYTE* gray, LONG width, LONG height, BYTE* out) {
  constexpr int kPerByte = 8 / Bits;
  BYTE* p = out;
  BYTE acc = 0;
  int pixels = 0, c = 0;
  for (LONG y = 0; y < height; ++y) {
    const BYTE* row = ScreenMatrix[y & 15];
    const BYTE* src = gray + static_cast<size_t>(y) * width;
    for (LONG x = 0; x < width; ++x) {
      acc = static_cast<BYTE>((acc << Bits) | PixelValue<Bits>(src[x], row[c]));
      c = (c + 1) & 15;
      if (++pixels == kPerByte) {
        *p++ = acc;
        acc = 0;
        pixels = 0;
      }
    }
  }
  if (pixels) *p++ = static_cast<BYTE>(acc << (Bits * (kPerByte - pixels)));
  return static_cast<ULONG>(p - out);
}

#if defined(__SSE2__)

// Reverses the bit order of a byte: the compare mask has pixel 0 in bit 0,
// the printer wants it in bit 7.
struct ReverseTable {
  BYTE r[256];
  constexpr ReverseTable() : r() {
    for (int i = 0; i < 256; ++i) {
      int v = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) v |= 0x80 >> b;
      r[i] = static_cast<BYTE>(v);
    }
  }
};
constexpr ReverseTable kReverse;

// Widths that are a multiple of 16: each row is whole matrix periods, 16
// pixels give two output bytes.
ULONG ScreenOneBitWide(const BYTE* gray, LONG width, LONG height, BYTE* out, LONG firstRow = 0) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  BYTE* p = out;
  for (LONG y = 0; y < height; ++y) {
    // Unsigned s < t becomes a signed compare after flipping the top bits.
    const __m128i t =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ScreenMatrix[(firstRow + y) & 15])), bias);
    const BYTE* src = gray + static_cast<size_t>(y) * width;
    for (LONG x = 0; x < width; x += 16) {
      __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), bias);
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(s, t)));
      p[0] = kReverse.r[mask & 0xFF];
      p[1] = kReverse.r[mask >> 8];
      p += 2;
    }
  }
  return static_cast<ULONG>(p - out);
}

// Toner levels of 16 pixels, packed four to a byte (first pixel in the top
// bits) into the low byte of each 32-bit lane.
inline __m128i TwoBitQuads(__m128i s, __m128i t) {
  const __m128i one = _mm_set1_epi8(1);
  // v = max(0, 255 - s - t); the level counts the steps v has passed (1, 24, 64).
  __m128i v = _mm_subs_epu8(_mm_xor_si128(s, _mm_set1_epi8(-1)), t);
  __m128i level = _mm_add_epi8(_mm_min_epu8(v, one),
                               _mm_add_epi8(_mm_min_epu8(_mm_subs_epu8(v, _mm_set1_epi8(23)), one),
                                            _mm_min_epu8(_mm_subs_epu8(v, _mm_set1_epi8(63)), one)));
  // Black always takes full toner.
  __m128i black = _mm_cmpeq_epi8(s, _mm_setzero_si128());
  level = _mm_or_si128(level, _mm_and_si128(black, _mm_set1_epi8(3)));
  __m128i pair = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(level, 2), _mm_set1_epi16(0x00FF)), _mm_srli_epi16(level, 8));
  return _mm_or_si128(_mm_and_si128(_mm_slli_epi32(pair, 4), _mm_set1_epi32(0xFF)), _mm_srli_epi32(pair, 16));
}

ULONG ScreenTwoBitWide(const BYTE* gray, LONG width, LONG height, BYTE* out, LONG firstRow = 0) {
  BYTE* p = out;
  for (LONG y = 0; y < height; ++y) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ScreenMatrix[(firstRow + y) & 15]));
    const BYTE* src = gray + static_cast<size_t>(y) * width;
    LONG x = 0;
    // 64 pixels give 16 bytes in one store.
    for (; x + 64 <= width; x += 64) {
      __m128i q0 = TwoBitQuads(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), t);
      __m128i q1 = TwoBitQuads(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 16)), t);
      __m128i q2 = TwoBitQuads(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 32)), t);
      __m128i q3 = TwoBitQuads(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 48)), t);
      __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
      p += 16;
    }
    for (; x < width; x += 16) {
      __m128i q = TwoBitQuads(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), t);
      __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
      int word = _mm_cvtsi128_si32(packed);
      memcpy(p, &word, 4);
      p += 4;
    }
  }
  return static_cast<ULONG>(p - out);
}

#endif

#if defined(__x86_64__) || defined(__i386__)
#define VX_SCREEN_AVX2 1
#include <immintrin.h>

// The same two-bit screen on 32 pixels at a time, for processors with AVX2.
__attribute__((target("avx2"))) inline __m256i TwoBitQuads256(__m256i s, __m256i t) {
  const __m256i one = _mm256_set1_epi8(1);
  __m256i v = _mm256_subs_epu8(_mm256_xor_si256(s, _mm256_set1_epi8(-1)), t);
  __m256i level = _mm256_add_epi8(_mm256_min_epu8(v, one),
                                  _mm256_add_epi8(_mm256_min_epu8(_mm256_subs_epu8(v, _mm256_set1_epi8(23)), one),
                                                  _mm256_min_epu8(_mm256_subs_epu8(v, _mm256_set1_epi8(63)), one)));
  __m256i black = _mm256_cmpeq_epi8(s, _mm256_setzero_si256());
  level = _mm256_or_si256(level, _mm256_and_si256(black, _mm256_set1_epi8(3)));
  __m256i pair =
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(level, 2), _mm256_set1_epi16(0x00FF)), _mm256_srli_epi16(level, 8));
  return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(pair, 4), _mm256_set1_epi32(0xFF)), _mm256_srli_epi32(pair, 16));
}

// The one-bit screen on 32 pixels at a time: the matrix row repeats every
// 16 pixels, so both halves of the register compare against it.
__attribute__((target("avx2"))) ULONG ScreenOneBitAvx2(const BYTE* gray, LONG width, LONG height, BYTE* out) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  // The compares of each 8 pixels in reverse order: the mask then has the
  // first pixel of each output byte in its top bit, as the printer wants.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  BYTE* p = out;
  for (LONG y = 0; y < height; ++y) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ScreenMatrix[y & 15]));
    const __m256i t = _mm256_xor_si256(_mm256_broadcastsi128_si256(row), bias);
    const BYTE* src = gray + static_cast<size_t>(y) * width;
    LONG x = 0;
    // 64 pixels give 8 bytes in one step: byte b of the little-endian mask
    // is output byte b.
    for (; x + 64 <= width; x += 64) {
      const __m256i s0 = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), bias);
      const __m256i s1 = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 32)), bias);
      const uint64_t mask =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_cmpgt_epi8(t, s0), reverse))) |
          static_cast<uint64_t>(
              static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_cmpgt_epi8(t, s1), reverse))))
              << 32;
      memcpy(p, &mask, sizeof(mask));
      p += 8;
    }
    if (x < width) p += ScreenOneBitWide(src + x, width - x, 1, p, y & 15);
  }
  return static_cast<ULONG>(p - out);
}

__attribute__((target("avx2"))) ULONG ScreenTwoBitAvx2(const BYTE* gray, LONG width, LONG height, BYTE* out) {
  // Packing works inside 128-bit lanes; this puts the 4-byte groups back in
  // pixel order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  BYTE* p = out;
  for (LONG y = 0; y < height; ++y) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ScreenMatrix[y & 15]));
    const __m256i t = _mm256_broadcastsi128_si256(row);
    const BYTE* src = gray + static_cast<size_t>(y) * width;
    LONG x = 0;
    for (; x + 128 <= width; x += 128) {
      __m256i q0 = TwoBitQuads256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), t);
      __m256i q1 = TwoBitQuads256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 32)), t);
      __m256i q2 = TwoBitQuads256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 64)), t);
      __m256i q3 = TwoBitQuads256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 96)), t);
      __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(packed, order));
      p += 32;
    }
    if (x < width) p += ScreenTwoBitWide(src + x, width - x, 1, p, y & 15);
  }
  return static_cast<ULONG>(p - out);
}
#endif


}  // namespace

DWORD ScreenOutputBytes(INT32 width, INT32 height, SHORT printQuality) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * (printQuality == 1200 ? 2 : 1);
  return static_cast<ULONG>((bits + 7) / 8);
}

void ForceScreenPath(ScreenPath path) { g_screenPath.store(path, std::memory_order_relaxed); }

DWORD ScreenPage(const BYTE* gray, INT32 width, INT32 height, BYTE* output, SHORT printQuality) {
  if (!gray || !output || width <= 0 || height <= 0) return 0;
  const bool twoBit = printQuality == 1200;
  const ScreenPath path = g_screenPath.load(std::memory_order_relaxed);
#if defined(__SSE2__)
  if (width % 16 == 0 && path != ScreenPath::Plain) {
#if defined(VX_SCREEN_AVX2)
    const bool avx2 = path == ScreenPath::Fastest && __builtin_cpu_supports("avx2");
    if (!twoBit && avx2) return ScreenOneBitAvx2(gray, width, height, output);
#endif
    if (!twoBit) return ScreenOneBitWide(gray, width, height, output);
#if defined(VX_SCREEN_AVX2)
    if (avx2) return ScreenTwoBitAvx2(gray, width, height, output);
#endif
    return ScreenTwoBitWide(gray, width, height, output);
  }
#endif
  return twoBit ? ScreenGeneric<2>(gray, width, height, output) : ScreenGeneric<1>(gray, width, height, output);
}
