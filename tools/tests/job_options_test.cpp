// The print tool's command line and the job devmode it makes.
#include <gtest/gtest.h>

#include <plat/machine.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "job_options.h"
#include "page_image.h"

namespace {

using vxprint::BuildJobDevmode;
using vxprint::JobOptions;
using vxprint::ParseJobOptions;

// Feeds argument lists through the option parser and the devmode builder, then checks either the
// fields that come out or the text of the error. Each call starts from a fresh JobOptions, so no
// setting leaks from one command line into the next, and a failed parse stops before the devmode
// is built. The page image tests below do not use this path: they compare pixels with hand-worked
// values, and then banded reads from disk with a parse of the same bytes in memory.
bool Build(std::vector<std::string> args, DriverDevmode& dm, std::string& error) {
  JobOptions o;
  return ParseJobOptions(args, o, error) && BuildJobDevmode(o, dm, error);
}

TEST(JobOptions, SettingsReachTheDevmode) {
  DriverDevmode dm;
  std::string error;
  ASSERT_TRUE(Build({"--paper", "letter", "--orientation", "landscape", "--copies", "3", "--collate", "--reverse",
                     "--duplex", "short", "--quality", "1200", "--nup", "4", "page.pgm", "-o", "out.prn"},
                    dm, error))
      << error;
  EXPECT_EQ(dm.dmPublic.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm.dmPublic.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dmPublic.dmCopies, 3);
  EXPECT_EQ(dm.dmPublic.dmCollate, DMCOLLATE_TRUE);
  // In the Windows devmode the short edge is DMDUP_HORIZONTAL and the long edge DMDUP_VERTICAL, so
  // the two are easily swapped.
  EXPECT_EQ(dm.dmPublic.dmDuplex, DMDUP_HORIZONTAL);
  EXPECT_EQ(dm.dmPublic.dmPrintQuality, 1200);
  EXPECT_EQ(dm.dmPrivate.MultipleUp, 4);
  EXPECT_EQ(dm.dmPrivate.ReverseOrder, 1);
  EXPECT_EQ(dm.dmPrivate.signature, kPrivateSignature);
  // The public size and the driver extra must add up to the whole structure, or the private part
  // would be looked for at the wrong offset.
  EXPECT_EQ(dm.dmPublic.dmSize + dm.dmPublic.dmDriverExtra, kDriverDevmodeSize);

  ASSERT_TRUE(Build({"--duplex", "long", "-o", "x"}, dm, error));
  EXPECT_EQ(dm.dmPublic.dmDuplex, DMDUP_VERTICAL);
  // The same dm was just built for long-edge duplex, so the defaults show only if the builder
  // overwrites what an earlier job left.
  ASSERT_TRUE(Build({"-o", "x"}, dm, error));
  EXPECT_EQ(dm.dmPublic.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_EQ(dm.dmPublic.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmPublic.dmCopies, 1);
}

TEST(JobOptions, PrivateFieldsByName) {
  DriverDevmode dm;
  std::string error;
  ASSERT_TRUE(Build({"--set", "Thickness=3", "--set", "Brightness=1,-2,3,4", "--set", "HeaderFontName=Arial",
                     "--set", "HeaderColor=0xFF00", "--set", "ImageType=1,2", "--set", "Duplex=5", "-o", "x"},
                    dm, error))
      << error;
  EXPECT_EQ(dm.dmPrivate.Thickness, 3);
  // The comma list fills the array in order: of 1,-2,3,4 index 1 gets -2 and index 3 gets 4.
  EXPECT_EQ(dm.dmPrivate.Brightness[1], -2);
  EXPECT_EQ(dm.dmPrivate.Brightness[3], 4);
  // Building the string from the array reads up to the first zero unit, so this also needs the
  // stored name to be terminated.
  EXPECT_EQ(std::u16string(dm.dmPrivate.HeaderFontName), u"Arial");
  // 0xFF00 is 65280: the value must be read as hexadecimal and must not be sign-extended from 16
  // bits.
  EXPECT_EQ(dm.dmPrivate.HeaderColor, 0xFF00u);
  EXPECT_EQ(dm.dmPrivate.ImageType[0], 1);
  EXPECT_EQ(dm.dmPrivate.ImageType[1], 2);
  EXPECT_EQ(dm.dmPrivate.Duplex, 5);  // "Duplex" is its own entry, not DuplexIndex
  EXPECT_EQ(dm.dmPrivate.DuplexIndex, 0);
}

TEST(JobOptions, WatermarkMembersByName) {
  DriverDevmode dm;
  std::string error;
  ASSERT_TRUE(Build({"--set", "WatermarkData.Type=1", "--set", "WatermarkData.Text=DRAFT", "--set",
                     "WatermarkData.Angle=-30", "--set", "WatermarkData.BitmapPath=C:\\forms\\logo.bmp", "--set",
                     "WatermarkData.Color=0x00FF00", "--set", "WatermarkData.PositionX=25", "-o", "x"},
                    dm, error))
      << error;
  const WatermarkRecord& w = dm.dmPrivate.WatermarkData;
  EXPECT_EQ(w.Type, 1);
  EXPECT_EQ(std::u16string(w.Text), u"DRAFT");
  EXPECT_EQ(w.Angle, -30);
  EXPECT_EQ(std::u16string(w.BitmapPath), u"C:\\forms\\logo.bmp");
  EXPECT_EQ(w.Color, 0x00FF00u);
  EXPECT_EQ(w.PositionX, 25);

  // A wrong member is reported with its full dotted name, 70000 is beyond 16 bits signed or
  // unsigned, and a single-valued member refuses a list of two.
  const struct {
    const char* arg;
    const char* message;
  } cases[] = {
      {"WatermarkData.Colour=1", "unknown private field: WatermarkData.Colour"},
      {"WatermarkData.Angle=70000", "not a 16-bit number"},
      {"WatermarkData.Darkness=1,2", "Darkness takes 1"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Build({"--set", c.arg, "-o", "x"}, dm, error)) << c.arg;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // One character over the limit of 64. It stays out of the table because the rows hold plain
  // pointers, and a string built there would be gone before the loop ran.
  EXPECT_FALSE(Build({"--set", "WatermarkData.Text=" + std::string(65, 'x'), "-o", "x"}, dm, error));
  EXPECT_NE(error.find("longer than 64"), std::string::npos) << error;
}

TEST(JobOptions, BadCommandLinesAreRefusedWithAMessage) {
  // The argument lists own their strings, so a row can hold one built at run time. "2x" must be
  // refused as a whole, not read as 2, and 32 characters are one more than the font name takes.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--colour", "-o", "x"}, "unknown option: --colour"},
      {{"a.pgm"}, "no output file"},
      {{"-o"}, "-o needs a value"},
      {{"--copies", "0", "-o", "x"}, "--copies"},
      {{"--copies", "2x", "-o", "x"}, "--copies"},
      {{"--duplex", "both", "-o", "x"}, "--duplex"},
      {{"--quality", "300", "-o", "x"}, "--quality"},
      {{"--nup", "3", "-o", "x"}, "--nup"},
      {{"--paper", "A9", "-o", "x"}, "unknown paper: A9"},
      {{"--orientation", "up", "-o", "x"}, "--orientation"},
      {{"--set", "Thickness", "-o", "x"}, "Field=Value"},
      {{"--set", "thickness=1", "-o", "x"}, "unknown private field: thickness"},  // names are exact
      {{"--set", "Thickness=70000", "-o", "x"}, "not a 16-bit number"},
      {{"--set", "Brightness=1,2", "-o", "x"}, "Brightness takes 4"},
      {{"--set", "HeaderFontName=" + std::string(32, 'x'), "-o", "x"}, "longer than 31"},
  };
  for (const auto& c : cases) {
    // A fresh error for each case keeps an earlier message from satisfying the search.
    DriverDevmode dm;
    std::string error;
    EXPECT_FALSE(Build(c.args, dm, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(PageImage, GrayAndBitmapFiles) {
  vxprint::GrayImage img;
  std::string error;
  std::string pgm = "P5\n# comment\n3 2\n15\n";
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  pgm += std::string("\x00\x0F\x05\x0F\x0F\x00", 6);
  ASSERT_TRUE(vxprint::ParsePageImage(std::vector<BYTE>(pgm.begin(), pgm.end()), img, error)) << error;
  EXPECT_EQ(img.width, 3);
  // Samples are scaled from the maximum of 15 to 255, a factor of 17, so 5 becomes 85.
  EXPECT_EQ(img.pixels, (std::vector<BYTE>{0, 255, 85, 255, 255, 0}));

  std::string pbm = "P4 10 2\n";
  pbm += std::string("\x80\x40\xFF\xC0", 4);  // 1 is black; the last 6 bits of each row are padding
  ASSERT_TRUE(vxprint::ParsePageImage(std::vector<BYTE>(pbm.begin(), pbm.end()), img, error)) << error;
  EXPECT_EQ(img.width, 10);
  // Ten pixels take two bytes a row. 0x80 0x40 sets bits 0 and 9, so only the first and last
  // pixels of row one are black; 0xFF 0xC0 blackens all of row two.
  EXPECT_EQ(img.pixels, (std::vector<BYTE>{0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // In turn: an unsupported form, three samples where four are due, a zero width, and a complete
  // file whose maximum needs two-byte samples.
  for (std::string bad : {std::string("P6\n1 1\n255\nxxx"), std::string("P5\n2 2\n255\n\x01\x02\x03", 14),
                          std::string("P5\n0 2\n255\n"), std::string("P5\n1 1\n65535\n\x00\x00", 15)}) {
    EXPECT_FALSE(vxprint::ParsePageImage(std::vector<BYTE>(bad.begin(), bad.end()), img, error)) << bad;
  }
}

// A page file read in bands of rows gives the pixels of the whole read, for
// each form; a file cut short after it was opened fails the rows it lost
// with a message, and the rows it still holds read as before.
TEST(PageImage, FilesReadInBandsAndCutShortUnderTheReader) {
  const std::string dir = plat::MachineRoot() + "/page-image";
  std::filesystem::create_directories(dir);
  // Neither size is round: 13 pixels leave three padding bits in a bitmap row, and 9 rows read in
  // fours end with a band of one.
  const INT32 w = 13, h = 9;
  std::string gray(w * h, '\0'), scaled(w * h, '\0'), bits((w + 7) / 8 * h, '\0');
  // 37 is odd, so the 117 gray bytes all differ modulo 256 and a misplaced row shows; i % 8 stays
  // within the maximum of 7.
  for (size_t i = 0; i < gray.size(); ++i) {
    gray[i] = (char)(i * 37);
    scaled[i] = (char)(i % 8);
  }
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (char)(i * 91 + 5);
  const std::string dims = std::to_string(w) + " " + std::to_string(h) + "\n";
  for (const std::string& file : {"P5\n" + dims + "255\n" + gray, "P5\n" + dims + "7\n" + scaled, "P4\n" + dims + bits}) {
    // The byte after the size line is '7' only in the scaled file: the gray file has '2' there and
    // the bitmap its first data byte, 5.
    SCOPED_TRACE(file.substr(0, 2) + (file[file.find('\n', 3) + 1] == '7' ? " maxval 7" : ""));
    const std::string path = dir + "/page.pnm";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened for reading.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    vxprint::GrayImage whole;
    std::string error;
    ASSERT_TRUE(vxprint::ParsePageImage(std::vector<BYTE>(file.begin(), file.end()), whole, error)) << error;

    vxprint::PageImageFile reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    ASSERT_EQ(reader.Width(), w);
    ASSERT_EQ(reader.Height(), h);
    std::vector<BYTE> rows(w * h);
    for (INT32 first = 0; first < h; first += 4) {
      const INT32 count = std::min(4, h - first);
      ASSERT_TRUE(reader.ReadRows(first, count, rows.data() + first * w, error)) << error;
    }
    EXPECT_EQ(rows, whole.pixels);
    std::vector<BYTE> band(w * 3);
    EXPECT_FALSE(reader.ReadRows(h - 2, 3, band.data(), error));  // past the last row

    // Another program cuts the file to its header and six rows.
    const size_t rowBytes = file[1] == '4' ? (w + 7) / 8 : w;
    // The reader is still open here and took its sizes from the longer file.
    std::filesystem::resize_file(path, file.size() - rowBytes * (h - 6));
    error.clear();
    // Rows count from 0 here and from 1 in the message: of rows 4, 5 and 6 the last is gone, which
    // is row 7 of 9.
    EXPECT_FALSE(reader.ReadRows(4, 3, band.data(), error));
    EXPECT_NE(error.find("the file ends before row 7 of 9"), std::string::npos) << error;
    // Rows 3 to 5 are the last ones left, and the failed read before must not spoil this one.
    ASSERT_TRUE(reader.ReadRows(3, 3, band.data(), error)) << error;
    EXPECT_TRUE(std::equal(band.begin(), band.end(), whole.pixels.begin() + 3 * w));
    // Opened anew, the file is refused before any row is read.
    EXPECT_FALSE(vxprint::PageImageFile().Open(path, error));
    EXPECT_NE(error.find("image data is shorter than 13 x 9 pixels"), std::string::npos) << error;
  }
}

}  // namespace
