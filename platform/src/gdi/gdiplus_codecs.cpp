// JPEG through libjpeg and GIF frames through giflib, for GDI+ images,
// pictures and the resource compiler.
#include <gif_lib.h>

#include "gdi_image.h"
#include "gdi_internal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// Our INT32 is already the 32-bit type; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>

namespace plat::img {

namespace {

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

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
  std::vector<BYTE> row;
  std::vector<uint32_t> pixels;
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
    size_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < w; ++x) {
      const BYTE* p = row.data() + static_cast<size_t>(x) * cinfo.output_components;
      pixels[y * w + x] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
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
  if (k > s->size - s->pos) k = s->size - s->pos;
  memcpy(out, s->data + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

// A GIF's logical screen is the canvas its frames are composed on, and every
// frame is kept as a whole canvas. A picture control shows at most a screen,
// so a larger logical screen, or more frames than a few hundred megabytes
// hold, is refused before any canvas is made: a header of a few bytes
// cannot ask for gigabytes.
constexpr size_t kMaxGifScreenPixels = size_t{2048} * 2048;
constexpr size_t kMaxGifFramePixels = 16 * kMaxGifScreenPixels;

// Whether a frame of this description is drawn (else it is passed over).
bool Drawable(const GifFileType* gif) {
  const GifImageDesc& d = gif->Image;
  return (d.ColorMap || gif->SColorMap) && d.Width > 0 && d.Height > 0 && d.Width <= kMaxSide && d.Height <= kMaxSide;
}

// Passes over the coded pixels of the frame just described; false when the
// data ends or is damaged.
bool SkipFrame(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
  while (block)
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
  return true;
}

// The frames a GIF draws, counted without decoding them: the records as far
// as they can be read.
size_t CountFrames(const BYTE* data, size_t size) {
  GifSource src{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, ReadGif, &err);
  if (!gif) return 0;
  size_t frames = 0;
  for (bool more = true; more;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      more = DGifGetExtension(gif, &code, &block) == GIF_OK;
      while (more && block) more = DGifGetExtensionNext(gif, &block) == GIF_OK;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      more = DGifGetImageDesc(gif) == GIF_OK;
      if (more && Drawable(gif)) ++frames;
      more = more && SkipFrame(gif);
    } else {
      more = type != TERMINATE_RECORD_TYPE;
    }
  }
  int closeErr = 0;
  DGifCloseFile(gif, &closeErr);
  return frames;
}

// The control of a frame without a graphic control extension.
GraphicsControlBlock NoControl() {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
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
  const int w = gif->SWidth, h = gif->SHeight;
  const size_t screenPixels = static_cast<size_t>(w) * h;
  if (screenPixels > kMaxGifScreenPixels) return fail("GIF screen too large to show");
  if (CountFrames(data, size) * screenPixels > kMaxGifFramePixels) return fail("GIF frames too large to keep");
  out->width = w;
  out->height = h;
  out->frames.clear();
  out->delays.clear();
  // The records are read one by one and each frame is drawn line by line as
  // it is decoded, so that only the canvas and one line are held at a time.
  // The canvas starts transparent; each frame is drawn over it and the
  // frame's disposal says what the next frame starts from. A frame's control
  // is the first graphic control extension since the previous frame. The
  // canvas and the copy a frame restores are screen-sized: they take the
  // process's kept blocks, cleared and copied whole.
  const size_t screenBytes = screenPixels * sizeof(uint32_t);
  plat::gdi::PixelStore canvasStore, beforeStore;
  uint32_t* canvas = reinterpret_cast<uint32_t*>(canvasStore.Make(screenBytes));
  uint32_t* before = nullptr;
  std::vector<GifPixelType> line;
  GraphicsControlBlock gcb = NoControl();
  bool controlSeen = false, damaged = false;
  for (bool more = true; more;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      damaged = true;
      break;
    }
    switch (type) {
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
          damaged = true;
          more = false;
          break;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block && !controlSeen) {
          controlSeen = true;
          if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK) gcb = NoControl();
        }
        while (block && more) {
          if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
            damaged = true;
            more = false;
          }
        }
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) != GIF_OK) {
          damaged = true;
          more = false;
          break;
        }
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int fx = desc.Left, fy = desc.Top, fw = desc.Width, fh = desc.Height;
        const GraphicsControlBlock control = gcb;
        gcb = NoControl();
        controlSeen = false;
        if (!Drawable(gif)) {
          // A frame that cannot be drawn is passed over.
          if (!SkipFrame(gif)) {
            damaged = true;
            more = false;
          }
          break;
        }
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
          if (!before) before = reinterpret_cast<uint32_t*>(beforeStore.Make(screenBytes));
          memcpy(before, canvas, screenBytes);
        }
        line.resize(static_cast<size_t>(fw));
        // Interlaced frames send every eighth line from 0, then from 4, every
        // fourth from 2 and every second from 1.
        static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes && more; ++pass) {
          const int start = desc.Interlace ? kPassStart[pass] : 0, step = desc.Interlace ? kPassStep[pass] : 1;
          for (int y = start; y < fh; y += step) {
            // A frame cut short shows the lines it has.
            if (DGifGetLine(gif, line.data(), fw) != GIF_OK) {
              damaged = true;
              more = false;
              break;
            }
            const int cy = fy + y;
            if (cy < 0 || cy >= h) continue;
            // The columns of the line that lie on the screen.
            const int x0 = std::max(0, -fx), x1 = std::min(fw, w - fx);
            for (int x = x0; x < x1; ++x) {
              const int cx = fx + x;
              const int index = line[static_cast<size_t>(x)];
              if (index == control.TransparentColor || index >= map->ColorCount) continue;
              const GifColorType& c = map->Colors[index];
              canvas[static_cast<size_t>(cy) * w + cx] = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
            }
          }
        }
        Image frame;
        frame.width = w;
        frame.height = h;
        frame.argb.assign(canvas, canvas + screenPixels);
        frame.hasAlpha = std::any_of(canvas, canvas + screenPixels, [](uint32_t px) { return (px >> 24) != 0xFF; });
        out->frames.push_back(std::move(frame));
        out->delays.push_back(control.DelayTime);
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
          // The frame's place on the screen goes back to transparent.
          const int left = std::max(fx, 0), right = std::min(fx + fw, w);
          if (left < right)
            for (int cy = std::max(fy, 0); cy < std::min(fy + fh, h); ++cy)
              memset(canvas + static_cast<size_t>(cy) * w + left, 0, sizeof(uint32_t) * (right - left));
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
          std::swap(canvas, before);
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        more = false;
        break;
      default:
        break;
    }
  }
  int closeErr = 0;
  DGifCloseFile(gif, &closeErr);
  if (out->frames.empty()) {
    if (error) *error = damaged ? "bad GIF data" : "GIF without frames";
    return false;
  }
  return true;
}

}  // namespace plat::img
