// Page images (see page_image.h).
#include "page_image.h"

#include <sys/stat.h>
#include <unistd.h>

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

using Header = PageImageHeader;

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

PageImageFile::~PageImageFile() {
  if (fd_ >= 0) close(fd_);
}

bool PageImageFile::Open(const std::string& path, std::string& error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_ = path;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  FileSource s(f);
  struct stat st;
  bool ok = false;
  if (!ReadHeader(s, header_, error)) {
    error = path + ": " + error;
  } else if (fstat(fileno(f), &st) != 0 || ferror(f)) {
    error = "cannot read " + path;
  } else if ((size_t)st.st_size < s.Position() || (size_t)st.st_size - s.Position() < header_.DataBytes()) {
    error = path + ": " + ShortDataError(header_);
  } else {
    // The rows are read with the file's own descriptor, past the header.
    fd_ = dup(fileno(f));
    pixelsAt_ = (int64_t)s.Position();
    ok = fd_ >= 0;
    if (!ok) error = "cannot read " + path + ": " + strerror(errno);
  }
  fclose(f);
  return ok;
}

namespace {

// Reads `length` bytes at `offset`; false at the end of the file or on an
// error (`errno` is 0 at the end).
bool ReadAt(int fd, BYTE* out, size_t length, int64_t offset) {
  while (length > 0) {
    const ssize_t n = pread(fd, out, length, (off_t)offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    out += n;
    length -= (size_t)n;
    offset += n;
  }
  return true;
}

}  // namespace

bool PageImageFile::ReadRows(INT32 first, INT32 count, BYTE* out, std::string& error) {
  if (fd_ < 0 || first < 0 || count < 0 || count > header_.height - first) {
    error = "cannot read " + path_ + ": no such rows";
    return false;
  }
  const size_t rowBytes = header_.RowBytes();
  const int64_t at = pixelsAt_ + (int64_t)first * (int64_t)rowBytes;
  // A plain 8-bit PGM's rows are the gray rows themselves: read in place.
  const bool plain = !header_.bitmap && header_.maxval == 255;
  if (!plain) raw_.resize(rowBytes * (size_t)count);
  BYTE* into = plain ? out : raw_.data();
  if (!ReadAt(fd_, into, rowBytes * (size_t)count, at)) {
    error = errno ? "cannot read " + path_ + ": " + strerror(errno)
                  : path_ + ": the file ends before row " + std::to_string(first + count) + " of " +
                        std::to_string(header_.height) + " (it was cut short after it was opened)";
    return false;
  }
  if (!plain)
    for (INT32 y = 0; y < count; ++y)
      ConvertRow(header_, raw_.data() + (size_t)y * rowBytes, out + (size_t)y * (size_t)header_.width);
  return true;
}

// The rows are read straight into the image: no copy of the whole file.
bool LoadPageImage(const std::string& path, GrayImage& image, std::string& error) {
  PageImageFile file;
  if (!file.Open(path, error)) return false;
  image.width = file.Width();
  image.height = file.Height();
  image.pixels.resize((size_t)image.width * (size_t)image.height);
  return file.ReadRows(0, image.height, image.pixels.data(), error);
}

bool CheckPageImage(const std::string& path, std::string& error) {
  PageImageFile file;
  return file.Open(path, error);
}

}  // namespace vxprint
