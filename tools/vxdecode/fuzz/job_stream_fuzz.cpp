// Fuzz target of the job-stream reader: any bytes as a PL or JZJZ job. The
// reader refuses the job or reports on it, never reading past the data (the
// job is one exact allocation); every page it hands on decodes to its
// recorded size or is reported.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "job_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const vxdecode::JobReport report = vxdecode::ParseJobStream(bytes);
  if (report.form == vxdecode::StreamForm::Unknown) vxfuzz::Check(!report.errors.empty(), "an unknown job without an error");
  for (const vxdecode::CodedPage& page : report.pages) {
    // Pages too large to hold are left to the size checks above the decoder.
    if (static_cast<uint64_t>(page.bitsPerRow) * page.rows > (uint64_t{1} << 27)) continue;
    std::vector<uint8_t> bitmap;
    std::string error;
    const bool decoded = vxdecode::DecodePage(page, report.form, bitmap, error);
    if (decoded)
      vxfuzz::Check(bitmap.size() == (static_cast<size_t>(page.bitsPerRow) + 7) / 8 * page.rows,
                    "a decoded page is not its recorded size");
    else
      vxfuzz::Check(!error.empty(), "a page that does not decode without a message");
  }
  return 0;
}
