// JPEG through libjpeg and GIF frames through giflib, for GDI+ images,
// pictures and the resource compiler.
#include <gif_lib.h>

#include "gdi_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// Our INT32 is already the 32-bit type; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>

namespace plat::img {

namespace {

// Decodes JPEG and GIF data held in memory into 32-bit ARGB pixels. DecodeJpeg reads one RGB row
// at a time, and libjpeg's fatal errors come back to it through JpegFail and a long jump.
// DecodeGif lets giflib pull the bytes through ReadGif, then composes each usable frame on a
// canvas of the full screen size, so that every stored frame is a complete picture. Both report
// failure by returning false, with a message if the caller gave a string.
struct JpegError {
  // Must stay the first member: libjpeg knows only this part, and JpegFail casts its address back
  // to the whole JpegError.
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so the message is saved and control jumps back
// to the setjmp in DecodeJpeg.
void JpegFail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

}  // namespace

bool DecodeJpeg(const BYTE* data, size_t size, Image* out, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  // The vectors are declared ahead of setjmp so that the failure branch's return destroys them.
  // One created after it would be jumped over and its memory lost.
  std::vector<BYTE> row;
  std::vector<uint32_t> pixels;
  // Zeroing lets jpeg_destroy_decompress run even if creation itself fails, since it then finds no
  // memory manager to free.
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.base);
  jerr.base.error_exit = JpegFail;
  jerr.base.emit_message = JpegQuiet;
  jerr.message[0] = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (error) *error = jerr.message[0] ? jerr.message : "bad JPEG";
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<BYTE*>(data), static_cast<unsigned long>(size));  // NOLINT: libjpeg's type
  jpeg_read_header(&cinfo, TRUE);
  // Has to stand between reading the header, which sets the default, and starting decompression,
  // which uses it. RGB output gives three components per pixel, as the loop below expects.
  cinfo.out_color_space = JCS_RGB;
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > static_cast<unsigned>(kMaxSide) ||
      cinfo.image_height > static_cast<unsigned>(kMaxSide)) {
    jpeg_destroy_decompress(&cinfo);
    if (error) *error = "JPEG size out of range";
    return false;
  }
  jpeg_start_decompress(&cinfo);
  int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  row.resize(static_cast<size_t>(w) * cinfo.output_components);
  pixels.resize(static_cast<size_t>(w) * h);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    size_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < w; ++x) {
      const BYTE* p = row.data() + static_cast<size_t>(x) * cinfo.output_components;
      // JPEG has no alpha, so each pixel is made opaque: red 255, green 128, blue 0 becomes
      // 0xFFFF8000.
      pixels[y * w + x] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The output is filled only after decompression has finished, so a failed decode leaves the
  // caller's image untouched.
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->argb = std::move(pixels);
  return true;
}

namespace {

struct GifSource {
  const BYTE* data;
  size_t size;
  size_t pos;
};

int ReadGif(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  size_t k = n < 0 ? 0 : static_cast<size_t>(n);
  // pos never exceeds size, so the subtraction cannot wrap. At the end of the data fewer bytes
  // than asked are returned, which giflib takes as a read error.
  if (k > s->size - s->pos) k = s->size - s->pos;
  memcpy(out, s->data + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

}  // namespace

bool DecodeGif(const BYTE* data, size_t size, GifFrames* out, std::string* error) {
  GifSource src{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, ReadGif, &err);
  if (!gif) {
    if (error) *error = GifErrorString(err) ? GifErrorString(err) : "bad GIF";
    return false;
  }
  auto fail = [&](const char* what) {
    if (error) *error = what;
    int closeErr = 0;
    DGifCloseFile(gif, &closeErr);
    return false;
  };
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > kMaxSide || gif->SHeight > kMaxSide)
    return fail("GIF size out of range");
  // A file that breaks off after some images is still used; it is refused only when no image was
  // read at all.
  if (DGifSlurp(gif) != GIF_OK && gif->ImageCount == 0) return fail("bad GIF data");
  int w = gif->SWidth, h = gif->SHeight;
  out->width = w;
  out->height = h;
  out->frames.clear();
  out->delays.clear();
  // The canvas starts transparent; each frame is drawn over it and the
  // frame's disposal says what the next frame starts from.
  std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& si = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    // These defaults serve frames without a graphics control extension. A TransparentColor left at
    // zero would make palette index 0 transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = si.ImageDesc.ColorMap ? si.ImageDesc.ColorMap : gif->SColorMap;
    int fx = si.ImageDesc.Left, fy = si.ImageDesc.Top, fw = si.ImageDesc.Width, fh = si.ImageDesc.Height;
    // A skipped frame adds neither a picture nor a delay, so the two lists stay the same length.
    if (!map || !si.RasterBits || fw <= 0 || fh <= 0 || fw > kMaxSide || fh > kMaxSide) continue;
    std::vector<uint32_t> before = canvas;
    for (int y = 0; y < fh; ++y) {
      for (int x = 0; x < fw; ++x) {
        int cx = fx + x, cy = fy + y;
        // A frame may reach beyond the screen. On a canvas 100 wide, a frame at Left 90 and 20
        // wide keeps its first 10 columns and loses the rest.
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
        int index = si.RasterBits[static_cast<size_t>(y) * fw + x];
        // A transparent pixel leaves what earlier frames drew. An index beyond the palette is
        // treated the same way, which keeps the lookup in range.
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        canvas[static_cast<size_t>(cy) * w + cx] = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
      }
    }
    Image frame;
    frame.width = w;
    frame.height = h;
    frame.argb = canvas;
    frame.hasAlpha = false;
    for (uint32_t px : canvas) frame.hasAlpha = frame.hasAlpha || (px >> 24) != 0xFF;
    out->frames.push_back(std::move(frame));
    out->delays.push_back(gcb.DelayTime);
    // Disposal comes after the frame is stored, as it affects only later frames. Here the frame's
    // rectangle is cleared to transparent, not to the file's background colour.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
          int cx = fx + x, cy = fy + y;
          if (cx >= 0 && cy >= 0 && cx < w && cy < h) canvas[static_cast<size_t>(cy) * w + cx] = 0;
        }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(before);
    }
  }
  int closeErr = 0;
  DGifCloseFile(gif, &closeErr);
  if (out->frames.empty()) {
    if (error) *error = "GIF without frames";
    return false;
  }
  return true;
}

}  // namespace plat::img
