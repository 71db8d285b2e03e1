/*
 * Checks the screening of 8-bit gray pages into packed printer dots, one bit per pixel at 600 and
 * two at 1200. Screen runs ScreenPage and checks its byte count, PixelBits unpacks single pixels,
 * and Reference computes the same result pixel by pixel for comparison. Pixels are packed from the
 * high bit down, and rows follow each other without padding. The forced code path outlives the
 * call that sets it, so the test that changes it puts it back at the end.
 */
#include "../screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Thresholds of matrix row 0 and row 1, as the printer's screen defines them.
const BYTE kRow0[16] = {6, 82, 233, 254, 251, 226, 70, 5, 7, 85, 235, 255, 252, 228, 73, 5};
// Both rows repeat the first two rows of the full matrix further down and have to change together
// with it.
const BYTE kRow1[16] = {55, 121, 165, 218, 211, 152, 114, 49, 57, 122, 167, 220, 213, 156, 115, 47};

std::vector<BYTE> Screen(const std::vector<BYTE>& gray, LONG w, LONG h, SHORT quality) {
  // The eight spare bytes are cut off again by the resize, so callers compare only the packed
  // page.
  std::vector<BYTE> out(ScreenOutputBytes(w, h, quality) + 8, 0);
  ULONG n = ScreenPage(gray.data(), w, h, out.data(), quality);
  EXPECT_EQ(n, ScreenOutputBytes(w, h, quality));
  out.resize(n);
  return out;
}

// One pixel's bits as the screen defines them, for checking the packed output.
int PixelBits(const std::vector<BYTE>& out, size_t index, int bpp) {
  // For pixel 5 at 2 bits, the bit offset is 10: byte 1, shifted right by 4 and masked with 3.
  // With 1 or 2 bits a pixel never straddles two bytes.
  size_t bit = index * bpp;
  return (out[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
}

TEST(ScreenPage, UniformPages) {
  struct Case {
    BYTE gray;
    SHORT quality;
    BYTE expect;
  } cases[] = {{255, 600, 0x00}, {255, 1200, 0x00}, {0, 600, 0xFF}, {0, 1200, 0xFF}};
  for (const Case& c : cases) {
    // Each width times 33 rows fills whole bytes at both qualities, so no unused bits at the end
    // disturb the comparison. The 33 rows also run through the 16-row matrix twice and begin it
    // again.
    for (LONG w : {32, 4960, 40}) {
      std::vector<BYTE> gray(static_cast<size_t>(w) * 33, c.gray);
      auto out = Screen(gray, w, 33, c.quality);
      for (BYTE b : out) ASSERT_EQ(b, c.expect) << int(c.gray) << " at " << c.quality << " width " << w;
    }
  }
}

TEST(ScreenPage, KnownBytesAndLevels) {
  // Gray 128 under thresholds 6, 82, 233, 254, 251, 226, 70, 5 prints pixels 2..5.
  std::vector<BYTE> gray(32 * 2, 128);
  EXPECT_EQ(Screen(gray, 32, 2, 600)[0], 0x3C);

  // At 1200, gray 200 under threshold 6 gives darkness 49 (level 2); under
  // 82 the darkness is negative (level 0).
  std::vector<BYTE> g200(32 * 2, 200);
  auto out = Screen(g200, 32, 2, 1200);
  EXPECT_EQ(PixelBits(out, 0, 2), 2);
  EXPECT_EQ(PixelBits(out, 1, 2), 0);
}

TEST(ScreenPage, RowPhaseWrapsAfterSixteenRows) {
  // A width of 32 is a multiple of 16, so every row starts at matrix column 0 and the column can
  // index the thresholds directly.
  const LONG w = 32, h = 17;
  std::vector<BYTE> gray(static_cast<size_t>(w) * h, 100);
  auto out = Screen(gray, w, h, 600);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(PixelBits(out, 0 * w + c, 1), 100 < kRow0[c]) << "row 0 col " << c;
    EXPECT_EQ(PixelBits(out, 1 * w + c, 1), 100 < kRow1[c]) << "row 1 col " << c;
    EXPECT_EQ(PixelBits(out, 16 * w + c, 1), 100 < kRow0[c]) << "row 16 col " << c;
  }
}

// The screen as a plain per-pixel loop: the reference for every page shape,
// including widths whose column phase runs on across row ends.
std::vector<BYTE> Reference(const std::vector<BYTE>& gray, LONG w, LONG h, SHORT quality, const BYTE matrix[16][16]) {
  const int bpp = quality == 1200 ? 2 : 1;
  std::vector<BYTE> out(ScreenOutputBytes(w, h, quality), 0);
  size_t i = 0;
  // Kept outside the row loop on purpose: the column phase is not reset at a row's start. At width
  // 40, row 1 starts at matrix column 8.
  int c = 0;
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x, ++i, c = (c + 1) % 16) {
      int s = gray[i], t = matrix[y % 16][c], value;
      if (bpp == 1) {
        value = s < t;
      } else {
        // Gray 0 is forced to full darkness. Without that, threshold 254 would leave 255 - 0 - 254
        // = 1, which is level 1 instead of solid black.
        int v = s == 0 ? 255 : std::max(0, 255 - s - t);
        value = v == 0 ? 0 : v <= 23 ? 1 : v <= 63 ? 2 : 3;
      }
      // The offset counts pixels from the start of the page, so at width 7 and one bit the second
      // row begins in the last bit of byte 0. The OR relies on the buffer being zeroed.
      size_t bit = i * bpp;
      out[bit / 8] |= static_cast<BYTE>(value << (8 - bpp - bit % 8));
    }
  }
  return out;
}

TEST(ScreenPage, MatchesThePixelDefinitionOnRandomPages) {
  // Rows 8 to 15 are rows 0 to 7 with their left and right halves swapped, so the pattern repeats
  // only after 16 rows, not 8.
  static const BYTE matrix[16][16] = {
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
  struct Shape {
    LONG w, h;
  } shapes[] = {{32, 40}, {4960, 3}, {48, 17}, {40, 9}, {7, 5}, {1, 1}};
  // Each code path on its own, whatever the processor would choose.
  for (ScreenPath path : {ScreenPath::Fastest, ScreenPath::Sse2, ScreenPath::Plain}) {
    SCOPED_TRACE(path == ScreenPath::Fastest ? "fastest" : path == ScreenPath::Sse2 ? "SSE2" : "plain");
    ForceScreenPath(path);
    // Seeded anew for each path, so all of them screen the same pages.
    std::mt19937 rng(5531);
    for (const Shape& s : shapes) {
      std::vector<BYTE> gray(static_cast<size_t>(s.w) * s.h);
      // About a quarter of the pixels are pure black or white, because gray 0 takes a branch of
      // its own at 1200 and random bytes seldom hit it.
      for (BYTE& g : gray) g = static_cast<BYTE>(rng() % 4 == 0 ? (rng() % 2 ? 0 : 255) : rng());
      for (SHORT q : {600, 1200}) {
        const std::vector<BYTE> expected = Reference(gray, s.w, s.h, q, matrix);
        EXPECT_EQ(Screen(gray, s.w, s.h, q), expected) << s.w << "x" << s.h << " q" << q;
        // Screened in place, over the gray page itself, as the driver does.
        std::vector<BYTE> page = gray;
        // The output needs at most a quarter of the gray page's bytes, so the result fits at its
        // front; only that part is compared.
        ASSERT_EQ(ScreenPage(page.data(), s.w, s.h, page.data(), q), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), page.begin()))
            << s.w << "x" << s.h << " q" << q << " in place";
      }
    }
  }
  ForceScreenPath(ScreenPath::Fastest);
}

TEST(ScreenPage, MissingBuffersFailWithoutWriting) {
  // Gray 0 would print as 0xFF, so a first output byte still at 0xAA shows that nothing was
  // screened into it.
  std::vector<BYTE> gray(32, 0);
  BYTE out[8] = {0xAA};
  EXPECT_EQ(ScreenPage(nullptr, 32, 1, out, 600), 0u);
  EXPECT_EQ(ScreenPage(gray.data(), 32, 1, nullptr, 600), 0u);
  EXPECT_EQ(ScreenPage(gray.data(), 0, 1, out, 600), 0u);
  EXPECT_EQ(ScreenPage(gray.data(), 32, -1, out, 600), 0u);
  EXPECT_EQ(out[0], 0xAA);
}

}  // namespace
