// Page images (see page_image.h).
#include "page_image.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vxprint {

namespace {

// The largest page the driver's raster records can describe.
constexpr INT32 kMaxSide = 65535;

// The header's bytes from memory.
class MemorySource {
 public:
  explicit MemorySource(const std::vector<BYTE>& d) : d_(d) {}
  int Peek() const { return pos_ < d_.size() ? d_[pos_] : EOF; }
  void Skip() { ++pos_; }
  size_t Position() const { return pos_; }

 private:
  const std::vector<BYTE>& d_;
  size_t pos_ = 0;
};

// The header's bytes from an open file, through its own buffering.
class FileSource {
 public:
  explicit FileSource(FILE* f) : f_(f) { c_ = getc(f_); }
  int Peek() const { return c_; }
  void Skip() {
    if (c_ == EOF) return;
    c_ = getc(f_);
    ++pos_;
  }
  size_t Position() const { return pos_; }

 private:
  FILE* f_;
  int c_;
  size_t pos_ = 0;
};

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips white space and comments of the header; false at the end of data.
template <class Source>
bool SkipSpace(Source& s) {
  for (;;) {
    const int c = s.Peek();
    if (c == '#') {
      while (s.Peek() != EOF && s.Peek() != '\n') s.Skip();
    } else if (IsSpace(c)) {
      s.Skip();
    } else {
      return c != EOF;
    }
  }
}

template <class Source>
bool ReadNumber(Source& s, INT32 limit, INT32& value) {
  if (!SkipSpace(s) || s.Peek() < '0' || s.Peek() > '9') return false;
  long long v = 0;
  while (s.Peek() >= '0' && s.Peek() <= '9') {
    v = v * 10 + (s.Peek() - '0');
    s.Skip();
    if (v > limit) return false;
  }
  value = (INT32)v;
  return true;
}

// What the header says; the pixels start at the source's position after it.
struct Header {
  bool bitmap = false;
  INT32 width = 0, height = 0, maxval = 1;
  size_t RowBytes() const { return bitmap ? ((size_t)width + 7) / 8 : (size_t)width; }
  size_t DataBytes() const { return RowBytes() * (size_t)height; }
};

template <class Source>
bool ReadHeader(Source& s, Header& h, std::string& error) {
  const int p = s.Peek();
  s.Skip();
  const int kind = s.Peek();
  s.Skip();
  if (p != 'P' || (kind != '5' && kind != '4')) {
    error = "not a binary PGM (P5) or PBM (P4) image";
    return false;
  }
  h.bitmap = kind == '4';
  if (!ReadNumber(s, kMaxSide, h.width) || !ReadNumber(s, kMaxSide, h.height) || h.width == 0 || h.height == 0) {
    error = "bad image size (1 to 65535 pixels each way)";
    return false;
  }
  if (!h.bitmap && (!ReadNumber(s, 255, h.maxval) || h.maxval == 0)) {
    error = "bad PGM maximum value (8-bit images only: 1 to 255)";
    return false;
  }
  // Exactly one white-space byte separates the header from the pixels.
  if (!IsSpace(s.Peek())) {
    error = "truncated image header";
    return false;
  }
  s.Skip();
  return true;
}

std::string ShortDataError(const Header& h) {
  return "image data is shorter than " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
}

// One row of the file's pixels into 0..255 gray, 0 black.
void ConvertRow(const Header& h, const BYTE* row, BYTE* out) {
  for (INT32 x = 0; x < h.width; ++x) {
    if (h.bitmap) {
      out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;  // 1 is black in a PBM
    } else {
      out[x] = h.maxval == 255 ? row[x] : (BYTE)((row[x] > h.maxval ? h.maxval : row[x]) * 255 / h.maxval);
    }
  }
}

// Sizes the image for the header. The pixel buffer of an image read before
// is reused as it is when the size is the same: it is written whole.
void SizeImage(const Header& h, GrayImage& image) {
  image.width = h.width;
  image.height = h.height;
  image.mapped.reset();
  image.pixels.resize((size_t)h.width * (size_t)h.height);
}

}  // namespace

bool ParsePageImage(const std::vector<BYTE>& d, GrayImage& image, std::string& error) {
  MemorySource s(d);
  Header h;
  if (!ReadHeader(s, h, error)) return false;
  const size_t pos = s.Position();
  if (d.size() - pos < h.DataBytes()) {
    error = ShortDataError(h);
    return false;
  }
  SizeImage(h, image);
  for (INT32 y = 0; y < h.height; ++y)
    ConvertRow(h, d.data() + pos + (size_t)y * h.RowBytes(), image.pixels.data() + (size_t)y * h.width);
  return true;
}

namespace {

// Opens the file, reads its header and checks that it holds all the pixels;
// the file is left at the first pixel byte. Null with a message otherwise.
FILE* OpenPageImage(const std::string& path, Header& h, std::string& error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read " + path + ": " + strerror(errno);
    return nullptr;
  }
  FileSource s(f);
  struct stat st;
  if (!ReadHeader(s, h, error)) {
    error = path + ": " + error;
  } else if (fstat(fileno(f), &st) != 0 || ferror(f)) {
    error = "cannot read " + path;
  } else if ((size_t)st.st_size < s.Position() || (size_t)st.st_size - s.Position() < h.DataBytes()) {
    error = path + ": " + ShortDataError(h);
  } else if (fseeko(f, (off_t)s.Position(), SEEK_SET) != 0) {  // the source read one byte ahead
    error = "cannot read " + path;
  } else {
    return f;
  }
  fclose(f);
  return nullptr;
}

}  // namespace

namespace {

// A plain 8-bit PGM's pixels straight from the file: the whole file mapped
// read-only and faulted in at once, the image pointing at its first pixel
// byte. Nothing is copied or cleared. False when the file cannot be mapped.
bool MapPixels(FILE* f, const Header& h, size_t pixelsAt, GrayImage& image) {
  const size_t length = pixelsAt + h.DataBytes();
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(f), 0);
  if (base == MAP_FAILED) return false;
  image.width = h.width;
  image.height = h.height;
  std::vector<BYTE>().swap(image.pixels);
  image.mapped = std::shared_ptr<const BYTE>(static_cast<const BYTE*>(base) + pixelsAt,
                                             [base, length](const BYTE*) { munmap(base, length); });
  return true;
}

}  // namespace

// A plain 8-bit PGM is read in place from its mapping (or, where it cannot
// be mapped, straight into the image); other images are read and converted
// a row at a time: no copy of the whole file is made.
bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error) {
  Header h;
  FILE* f = OpenPageImage(path, h, error);
  if (!f) return false;
  bool ok;
  if (!h.bitmap && h.maxval == 255) {
    const off_t at = ftello(f);
    ok = at >= 0 && MapPixels(f, h, (size_t)at, image);
    if (!ok) {
      SizeImage(h, image);
      ok = fread(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
    }
  } else {
    SizeImage(h, image);
    std::vector<BYTE> row(h.RowBytes());
    ok = true;
    for (INT32 y = 0; y < h.height && ok; ++y) {
      ok = fread(row.data(), 1, row.size(), f) == row.size();
      if (ok) ConvertRow(h, row.data(), image.pixels.data() + (size_t)y * h.width);
    }
  }
  fclose(f);
  if (!ok) error = "cannot read " + path;
  return ok;
}

bool CheckPageImage(const std::string& path, std::string& error) {
  Header h;
  FILE* f = OpenPageImage(path, h, error);
  if (f) fclose(f);
  return f != nullptr;
}

}  // namespace vxprint
