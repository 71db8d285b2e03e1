// PNG through libpng: decoding for resources and GDI+, encoding for the
// resource compiler and for painting bitmaps and windows into files.
#include <png.h>

#include "gdi_image.h"

#include <cstring>

namespace plat::img {

namespace {

// Converts between PNG data in memory and images of 0xAARRGGBB pixels, with libpng reading and
// writing through callbacks. Decoding feeds libpng from a MemRead cursor, has it turn any colour
// type into four bytes a pixel and packs those into the image; encoding unpacks the pixels and
// appends the result to a vector. An error inside libpng or a callback jumps back to the setjmp in
// DecodePng or EncodePng, which frees the libpng structures and returns false.
struct MemRead {
  const BYTE* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemRead*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only when all n bytes are there.
  if (n > m->size - m->pos) png_error(png, "PNG data truncated");
  memcpy(out, m->data + m->pos, n);
  m->pos += n;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}

// With a null flush function libpng would use its own, which takes the I/O pointer for a FILE.
void FlushNothing(png_structp) {}

void SilentWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; the message is kept for the caller.
void KeepError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "PNG error";
  // libpng does not expect an error handler to return, so this must leave by the jump.
  png_longjmp(png, 1);
}

}  // namespace

bool DecodePng(const BYTE* data, size_t size, Image* out, std::string* error) {
  std::string message;
  MemRead src{data, size, 0};
  // Both vectors are declared before setjmp, so a jump back does not cross their construction.
  std::vector<BYTE> pixels;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, SilentWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass; an error in a later libpng call comes back here with 1.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (error) *error = message.empty() ? "bad PNG" : message;
    return false;
  }
  png_set_read_fn(png, &src, ReadFromMemory);
  // Oversized images fail while the header is read, before memory is reserved for their pixels.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // Taken from the file before the conversions below give every image a fourth byte. Transparency
  // may also come from a tRNS chunk.
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque fourth byte where there is no alpha; libpng leaves pixels that already have
  // alpha as they are.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Makes the conversions take effect, so they must all be set before it. From here a row is 4 * w
  // bytes.
  png_read_update_info(png, info);
  pixels.resize(static_cast<size_t>(w) * h * 4);
  rows.resize(h);
  // The row pointers lead into pixels, which must not be resized after this.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // The output is first touched here, so a failed decode leaves it unchanged.
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->hasAlpha = alpha;
  out->argb.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out->argb.size(); ++i) {
    const BYTE* p = pixels.data() + 4 * i;
    // Bytes 0x10, 0x20, 0x30, 0xFF become 0xFF102030.
    out->argb[i] = (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
  }
  return true;
}

bool EncodePng(const Image& image, std::vector<BYTE>* out) {
  // The loop below runs over argb but writes into a buffer sized from width and height, so the two
  // must agree.
  if (image.width <= 0 || image.height <= 0 ||
      image.argb.size() != static_cast<size_t>(image.width) * image.height)
    return false;
  std::string message;
  int channels = image.hasAlpha ? 4 : 3;
  std::vector<BYTE> pixels(static_cast<size_t>(image.width) * image.height * channels);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    uint32_t px = image.argb[i];
    BYTE* p = pixels.data() + channels * i;
    p[0] = static_cast<BYTE>(px >> 16);
    p[1] = static_cast<BYTE>(px >> 8);
    p[2] = static_cast<BYTE>(px);
    if (channels == 4) p[3] = static_cast<BYTE>(px >> 24);
  }
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * image.width * channels;
  // Old content goes only once the image is accepted; a later libpng error can leave a partial
  // file in the vector.
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, KeepError, SilentWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, image.width, image.height, 8, image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace plat::img
