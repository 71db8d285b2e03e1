// GIFs written into memory with giflib, for the picture and image tests.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

class GifWriter {
 public:
  // A logical screen of width x height with a global colour table (of a
  // power-of-two size) and its background colour index.
  GifWriter(int width, int height, std::vector<GifColorType> colours, int background = 0) {
    int err = 0;
    gif_ = EGifOpen(&bytes_, Write, &err);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifSetGifVersion(gif_, true);
    EXPECT_EQ(EGifPutScreenDesc(gif_, width, height, 8, background, map), GIF_OK);
    GifFreeMapObject(map);
  }
  ~GifWriter() {
    int err = 0;
    if (gif_) EGifCloseFile(gif_, &err);
  }
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // A graphic control extension for the next image.
  void Control(int disposal, int delay, int transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposal;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    EXPECT_EQ(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext), GIF_OK);
  }
  // An image at (left, top); pixels[y * width + x] are colour indexes. An
  // interlaced image sends its lines in the four passes of the format.
  void Image(int left, int top, int width, int height, const std::vector<GifPixelType>& pixels,
             bool interlaced = false) {
    EXPECT_EQ(EGifPutImageDesc(gif_, left, top, width, height, interlaced, nullptr), GIF_OK);
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
      for (int y = interlaced ? start[pass] : 0; y < height; y += interlaced ? step[pass] : 1) {
        std::vector<GifPixelType> row(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        EXPECT_EQ(EGifPutLine(gif_, row.data(), width), GIF_OK);
      }
    }
  }
  std::vector<BYTE> Finish() {
    int err = 0;
    EGifCloseFile(gif_, &err);
    gif_ = nullptr;
    return bytes_;
  }

 private:
  static int Write(GifFileType* gif, const GifByteType* data, int n) {
    auto* v = static_cast<std::vector<BYTE>*>(gif->UserData);
    v->insert(v->end(), data, data + n);
    return n;
  }
  std::vector<BYTE> bytes_;
  GifFileType* gif_ = nullptr;
};
