// Fuzz target of the print tool's page-image reader: any bytes as a PGM or
// PBM page file. The file is refused with a message, or read into exactly
// width x height pixels of a size the driver's raster records can describe.
// The tool itself then gets the same file: a refused page ends it with exit
// code 2 and no output file, a page read is printed (exit code 0 and a job
// in the output file).
#include <sys/wait.h>

#include <plat/machine.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "page_image.h"

namespace {

// Runs the tool on the page (on A6, the smallest paper, to keep runs short)
// in this process's machine; gives its exit code, -1 when it did not exit.
int RunTool(const std::string& page, const std::string& output) {
  const std::string command = "VX_MACHINE_ROOT='" + vxfuzz::MachineRoot() + "' '" VX_VXPRINT "' --paper A6 '" + page +
                              "' -o '" + output + "' >/dev/null 2>&1";
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = vxfuzz::WriteMachineFile(u"C:\\fuzz\\page.pgm", data, size);
  const std::string output = vxfuzz::LinuxPath(u"C:\\fuzz\\page.prn");
  std::error_code ec;
  std::filesystem::remove(output, ec);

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

  const int code = RunTool(file, output);
  if (read) {
    vxfuzz::Check(code == 0, "the tool does not print a page its reader reads");
    vxfuzz::Check(std::filesystem::file_size(output, ec) > 0 && !ec, "the tool printed a page but wrote no job");
  } else {
    vxfuzz::Check(code == 2, "the tool does not end with exit code 2 on a refused page");
    vxfuzz::Check(!std::filesystem::exists(output, ec), "the tool wrote output for a refused page");
  }
  return 0;
}
