// Fuzz target of the print tool's page-image reader: any bytes as a PGM or
// PBM page file, read the ways the tool and its tests read one: checked
// (the header and the file's size), read in bands of rows as the tool draws
// a page, read whole from the file and parsed from memory. The readers agree
// whether the page is refused (with a message) or read, and a page read is
// exactly width x height pixels of a size the driver's raster records can
// describe, the same pixels whichever way it is read. (Whether the tool
// itself prints or refuses each page of the corpus is an end-to-end test of
// the tool.)
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "page_image.h"

namespace {

// Rows a band of the band reader holds: not a divisor of common page sizes,
// so that a short last band comes up.
constexpr INT32 kBandRows = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = vxfuzz::WriteMachineFile(u"C:\\fuzz\\page.pgm", data, size);

  vxprint::GrayImage image;
  std::string error;
  const bool read = vxprint::LoadPageImage(file, image, error);
  if (read) {
    vxfuzz::Check(image.width >= 1 && image.width <= 65535 && image.height >= 1 && image.height <= 65535,
                  "a page size the raster records cannot describe");
    vxfuzz::Check(image.pixels.size() == static_cast<size_t>(image.width) * image.height,
                  "the pixels are not width x height");
  } else {
    vxfuzz::Check(!error.empty(), "a page refused without a message");
  }

  std::string checkError;
  const bool checked = vxprint::CheckPageImage(file, checkError);
  vxfuzz::Check(checked == read, "the check and the reader disagree on a page");
  vxfuzz::Check(checked || !checkError.empty(), "a page refused by the check without a message");

  vxprint::GrayImage parsed;
  std::string parseError;
  const bool fromMemory = vxprint::ParsePageImage(std::vector<BYTE>(data, data + size), parsed, parseError);
  vxfuzz::Check(fromMemory == read, "the file and memory readers disagree on a page");
  if (fromMemory)
    vxfuzz::Check(parsed.width == image.width && parsed.height == image.height && parsed.pixels == image.pixels,
                  "a page parsed from memory differs from the page read from its file");

  vxprint::PageImageFile bands;
  std::string bandError;
  const bool opened = bands.Open(file, bandError);
  vxfuzz::Check(opened == read, "the band reader and the whole reader disagree on a page");
  if (!opened) {
    vxfuzz::Check(!bandError.empty(), "a page refused by the band reader without a message");
    return 0;
  }
  vxfuzz::Check(bands.Width() == image.width && bands.Height() == image.height, "the band reader sees another size");
  std::vector<BYTE> band(static_cast<size_t>(image.width) * kBandRows);
  for (INT32 first = 0; first < image.height; first += kBandRows) {
    const INT32 rows = image.height - first < kBandRows ? image.height - first : kBandRows;
    vxfuzz::Check(bands.ReadRows(first, rows, band.data(), bandError), "a band of a page read whole does not read");
    const BYTE* whole = image.Pixels() + static_cast<size_t>(first) * image.width;
    vxfuzz::Check(std::equal(band.begin(), band.begin() + static_cast<size_t>(rows) * image.width, whole),
                  "a band differs from the same rows of the page read whole");
  }
  return 0;
}
