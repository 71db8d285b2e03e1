// vxdecode: reads a printer job of either stream form, checks every length,
// checksum and fixed record, reports the records, and writes each page as a
// PBM (the bit plane as the printer gets it) and a PNG (gray levels).
//
//   vxdecode JOB.prn [--pages DIR] [--quiet]
//
// Exit codes: 0 the job is sound, 1 a check failed, 2 bad command line or
// unreadable file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "job_stream.h"

namespace {

// Loads the whole job file into memory, passes it to ParseJobStream, then decodes the pages one by
// one, so a page that fails does not stop the later ones. Parser errors and page failures gather
// in one list, which goes to stderr near the end and decides between exit codes 0 and 1. Bad
// arguments, an unreadable job file and a folder that cannot be made end the run with 2 before any
// parsing. --quiet drops only the record lines; the page lines and the closing summary still
// appear.
int Usage(const char* error) {
  fprintf(stderr, "vxdecode: %s\nusage: vxdecode JOB.prn [--pages DIR] [--quiet]\n", error);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string job, dir;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pages") {
      if (i + 1 >= argc) return Usage("--pages needs a folder");
      // Steps over the folder name, so the loop does not take it for the job file.
      dir = argv[++i];
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "-h" || a == "--help") {
      printf("usage: vxdecode JOB.prn [--pages DIR] [--quiet]\n");
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not get here: it counts as a job file name.
      return Usage(("unknown option: " + a).c_str());
    } else if (job.empty()) {
      job = a;
    } else {
      return Usage("more than one job file");
    }
  }
  if (job.empty()) return Usage("no job file");
  FILE* f = fopen(job.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "vxdecode: cannot read %s: %s\n", job.c_str(), strerror(errno));
    return 2;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  // mkdir makes only the last part of the path, so the parent must exist. EEXIST is accepted to
  // let a second run reuse the folder.
  if (!dir.empty() && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "vxdecode: cannot make %s: %s\n", dir.c_str(), strerror(errno));
    return 2;
  }

  vxdecode::JobReport report = vxdecode::ParseJobStream(bytes);
  if (!quiet)
    for (const auto& line : report.lines) printf("%s\n", line.c_str());
  std::vector<std::string> errors = report.errors;
  for (size_t i = 0; i < report.pages.size(); ++i) {
    const auto& page = report.pages[i];
    std::vector<uint8_t> bitmap;
    std::string error;
    if (!vxdecode::DecodePage(page, report.form, bitmap, error)) {
      errors.push_back("page " + std::to_string(i + 1) + ": " + error);
      continue;
    }
    size_t toner = 0;
    // Counts set bits, not pixels: a byte 0xF0 adds 4, even at two bits a pixel.
    for (uint8_t b : bitmap) toner += __builtin_popcount(b);
    printf("page %zu: %u x %u pixels, %u bit%s, %zu image%s, %zu toner bits\n", i + 1, page.widthPixels, page.rows,
           page.bitsPerPixel, page.bitsPerPixel == 1 ? "" : "s", page.images.size(),
           page.images.size() == 1 ? "" : "s", toner);
    if (dir.empty()) continue;
    char name[32];
    snprintf(name, sizeof name, "/page-%03zu", i + 1);
    const std::string stem = dir + name;
    // The || stops at the first failure, so the PNG is not tried when the PBM cannot be written.
    if (!vxdecode::WritePbm(stem + ".pbm", bitmap, page.bitsPerRow, page.rows) ||
        !vxdecode::WritePng(stem + ".png", bitmap, page.bitsPerRow, page.rows, page.bitsPerPixel))
      errors.push_back("cannot write " + stem + ".pbm / .png");
  }
  for (const auto& e : errors) fprintf(stderr, "vxdecode: %s\n", e.c_str());
  const char* form = report.form == vxdecode::StreamForm::Jzjz ? "JZJZ" : report.form == vxdecode::StreamForm::Pl ? "PL" : "unknown";
  printf("vxdecode: %s stream, %zu bytes, %zu page%s, %d paper turn%s, %s\n", form, bytes.size(), report.pages.size(),
         report.pages.size() == 1 ? "" : "s", report.duplexCommands, report.duplexCommands == 1 ? "" : "s",
         errors.empty() ? "all checks passed" : (std::to_string(errors.size()) + " error(s)").c_str());
  return errors.empty() ? 0 : 1;
}
