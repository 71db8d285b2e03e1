// Fuzz target of the print tool's page-image reader: any bytes as a PGM or
// PBM page file. The file is refused with a message (the tool then exits
// with 2 before any output), or read into exactly width x height pixels of
// a size the driver's raster records can describe.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "page_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = vxfuzz::WriteMachineFile(u"C:\\fuzz\\page.pgm", data, size);
  vxprint::GrayImage image;
  std::string error;
  if (!vxprint::LoadPageImage(file, image, error)) {
    vxfuzz::Check(!error.empty(), "a page refused without a message");
    return 0;
  }
  vxfuzz::Check(image.width >= 1 && image.width <= 65535 && image.height >= 1 && image.height <= 65535,
                "a page size the raster records cannot describe");
  vxfuzz::Check(image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height),
                "the pixels are not width x height");
  return 0;
}
