// Reading a printer job of either stream form back: the PL stream (PJL
// header, framed records with checksums, JBIG-coded stripes) and the JZJZ
// stream (big-endian records, the page as one JBIG image in data records).
// Every length, checksum, fixed record and padding rule is checked; the
// coded images of each page are kept for decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxdecode {

enum class StreamForm { Unknown, Pl, Jzjz };

struct CodedPage {
  uint32_t widthPixels = 0;  // as the page records give it
  uint32_t bitsPerRow = 0;   // width x bits per pixel
  uint32_t rows = 0;
  uint32_t bitsPerPixel = 1;
  uint32_t rasterBytes = 0;  // PL: the screen's byte count in thousands (record 0x19), times 1000
  // The JBIG images (BIEs) of the page, top to bottom: one per stripe in the
  // PL form, one in the JZJZ form.
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint32_t> firstRows;  // PL: first row of each stripe
  std::vector<uint8_t> jzjzHeader;  // JZJZ: the image header of record 0x04
  size_t jzjzDataBytes = 0;         // JZJZ: bytes of all data records, padding included
};

struct JobReport {
  StreamForm form = StreamForm::Unknown;
  std::vector<std::string> lines;   // one line per header line and record
  std::vector<std::string> errors;  // every check that failed
  std::vector<CodedPage> pages;
  int duplexCommands = 0;  // paper turns between the passes of manual duplex
  bool complete = false;   // the end of job was reached and nothing follows
};

JobReport ParseJobStream(const std::vector<uint8_t>& bytes);

// Decodes one JBIG image with JBIG-KIT's decoder into packed rows (most
// significant bit first, 1 = toner). `used` gets the bytes the image takes.
bool DecodeJbig(const uint8_t* data, size_t size, std::vector<uint8_t>& bitmap, uint32_t& widthBits,
                uint32_t& rows, size_t& used, std::string& error);

// Decodes every image of a page and joins them into the page's bitmap of
// bitsPerRow x rows bits; checks each image's size against the page records
// (and, for JZJZ, the image header and the padding after the image).
bool DecodePage(const CodedPage& page, StreamForm form, std::vector<uint8_t>& bitmap, std::string& error);

// The raw bit plane as a PBM of bitsPerRow x rows.
bool WritePbm(const std::string& path, const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t rows);
// The page as an 8-bit gray PNG: toner levels (one or two bits a pixel)
// from white to black.
bool WritePng(const std::string& path, const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t rows,
              uint32_t bitsPerPixel);

}  // namespace vxdecode
