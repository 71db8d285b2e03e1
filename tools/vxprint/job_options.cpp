// The print tool's options (see job_options.h).
#include "job_options.h"

#include <field_table.h>
#include <plat/machine.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vxprint {

namespace {

// Turns the argument list into JobOptions, and JobOptions into the driver's devmode.
// ParseJobOptions checks the values of the ordinary options but keeps each --set pair as text,
// because a field's size and kind come from tables consulted later. BuildJobDevmode starts from
// fixed defaults or from a devmode file, and both routes end in ApplyPrivateFields, which encodes
// the pairs with FieldBytes and so has the last word over the ordinary options. A failure returns
// false with a message, and the object being filled may by then be partly changed.
struct PaperName {
  const char* name;
  SHORT code;
};
// The sizes of the driver's paper table that people ask for by name; any
// other size goes by its devmode paper number.
const PaperName kPaperNames[] = {
    {"A4", 9},       {"A5", 11},     {"A6", 70},    {"B5", 13},        {"Letter", 1},
    {"Legal", 5},    {"Executive", 7}, {"Folio", 14}, {"Statement", 6}, {"Envelope-DL", 27},
};

// The private fields that hold a text (UTF-16, NUL-terminated) rather than
// 16- or 32-bit numbers.
const char* const kTextFields[] = {"FavoriteName", "OverlayFileName", "HeaderFontName", "Monitor", "InputImage"};

// Accepts a whole-string integer within lo..hi, both ends included. `value` is written only on
// success, so callers keep their old value when the text is refused.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" is octal and
  // gives 8.
  long long v = strtoll(text.c_str(), &end, 0);
  // errno catches numbers too large for long long, and *end catches leftover text, as in "12x" or
  // a word with no digits.
  if (errno || *end || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Tries the names first, in any letter case, then a plain number. The upper limit is the largest
// SHORT, so the cast below loses nothing: "a4" and "9" both give 9.
bool ParsePaper(const std::string& text, SHORT& code) {
  for (const auto& p : kPaperNames)
    if (EqualsNoCase(text, p.name)) {
      code = p.code;
      return true;
    }
  long long v;
  if (!ParseInt(text, 1, 32767, v)) return false;
  code = (SHORT)v;
  return true;
}

// Matches the exact spelling, case included. ApplyPrivateFields uses the answer to choose between
// the text and number forms of FieldBytes.
bool IsTextField(const std::string& name) {
  for (const char* f : kTextFields)
    if (name == f) return true;
  return false;
}

// The members of the private WatermarkData record, set one by one as
// "WatermarkData.Member".
struct WatermarkMember {
  // Name as typed after the prefix; the offset and size below place the member inside
  // WatermarkRecord.
  const char* name;
  size_t offset;
  INT32 size;
  bool text;
};
// Takes the name, offset and size from the same member, so the table follows the record's layout
// when that changes. Only the text flag has to be kept right by hand.
#define VX_WM_MEMBER(m, text) {#m, offsetof(WatermarkRecord, m), (INT32)sizeof(WatermarkRecord::m), text}
const WatermarkMember kWatermarkMembers[] = {
    VX_WM_MEMBER(Index, false),       VX_WM_MEMBER(Type, false),      VX_WM_MEMBER(Name, true),
    VX_WM_MEMBER(Text, true),         VX_WM_MEMBER(FontName, true),   VX_WM_MEMBER(BitmapPath, true),
    VX_WM_MEMBER(FontSize, false),    VX_WM_MEMBER(Bold, false),      VX_WM_MEMBER(Italic, false),
    VX_WM_MEMBER(Transparent, false), VX_WM_MEMBER(Frame, false),     VX_WM_MEMBER(Angle, false),
    VX_WM_MEMBER(Scale, false),       VX_WM_MEMBER(Position, false),  VX_WM_MEMBER(Tile, false),
    VX_WM_MEMBER(FontSet, false),     VX_WM_MEMBER(Color, false),     VX_WM_MEMBER(ColorIndex, false),
    VX_WM_MEMBER(PositionX, false),   VX_WM_MEMBER(PositionY, false), VX_WM_MEMBER(Darkness, false),
};
#undef VX_WM_MEMBER
constexpr const char kWatermarkPrefix[] = "WatermarkData.";

// Expects the name without its prefix and compares it exactly. The result points into the static
// table and is null for an unknown member.
const WatermarkMember* FindWatermarkMember(const std::string& name) {
  for (const auto& m : kWatermarkMembers)
    if (name == m.name) return &m;
  return nullptr;
}

// A field's bytes from its text: a text field takes the value as UTF-16 with
// room for its NUL; a 4-byte field one 32-bit number (or two 16-bit ones,
// comma-separated); any other field as many comma-separated 16-bit numbers
// as it has words.
bool FieldBytes(const std::string& name, INT32 size, bool text, const std::string& value, std::vector<BYTE>& bytes,
                std::string& error) {
  // Sizes the result to the full field and clears it, so a short text is followed by zeros that
  // also serve as its terminator.
  bytes.assign((size_t)size, 0);
  if (text) {
    std::u16string text = plat::Utf16(value);
    // Counts UTF-16 units plus the NUL. A 64-byte field holds 31 units: (31 + 1) * 2 = 64 passes,
    // while 32 units need 66 bytes and are refused.
    if ((text.size() + 1) * 2 > (size_t)size) {
      error = "value of " + name + " is longer than " + std::to_string(size / 2 - 1) + " characters";
      return false;
    }
    memcpy(bytes.data(), text.data(), text.size() * 2);
    return true;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // Keeps empty parts: "1,,2" gives three parts and an empty value gives one. ParseInt later
  // refuses the empty ones.
  for (;;) {
    size_t comma = value.find(',', start);
    parts.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // A single number fills all four bytes. With a comma, as in "1,2", the value goes on to the
  // 16-bit code below, which expects 4 / 2 = 2 parts.
  if (size == 4 && parts.size() == 1) {
    long long v;
    // The range covers signed and unsigned spellings, so -1 and 4294967295 both store 0xFFFFFFFF.
    if (!ParseInt(parts[0], INT32_MIN, UINT32_MAX, v)) {
      error = "value of " + name + " is not a 32-bit number: " + value;
      return false;
    }
    uint32_t u = (uint32_t)v;
    memcpy(bytes.data(), &u, 4);
    return true;
  }
  // The count must match exactly: an 8-byte field needs four numbers, and neither missing nor
  // extra ones are tolerated.
  if (parts.size() != (size_t)size / 2) {
    error = name + " takes " + std::to_string(size / 2) + " comma-separated 16-bit numbers";
    return false;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    long long v;
    // As with 32 bits, both spellings are taken: -1 and 65535 store the same word, 0xFFFF.
    if (!ParseInt(parts[i], INT16_MIN, UINT16_MAX, v)) {
      error = "value of " + name + " is not a 16-bit number: " + parts[i];
      return false;
    }
    uint16_t u = (uint16_t)v;
    memcpy(bytes.data() + i * 2, &u, 2);
  }
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: vxprint [options] [PAGE ...] -o OUT.prn\n"
         "  PAGE                 8-bit PGM or 1-bit PBM page image at 600 dpi, one page per file;\n"
         "                       without PAGE the built-in test page is printed\n"
         "  -o, --output FILE    where the job's bytes go\n"
         "  --driver NAME        the printer's driver name (default \"VX ZX5531B7 Series\")\n"
         "  --paper NAME|CODE    A4, A5, A6, B5, Letter, Legal, Executive, Folio, Statement,\n"
         "                       Envelope-DL, or a devmode paper number\n"
         "  --orientation portrait|landscape\n"
         "  --copies N           1..999\n"
         "  --collate            collated copies\n"
         "  --reverse            pages last first\n"
         "  --duplex none|long|short|manual   two-sided printing (printed by hand; manual = long)\n"
         "  --quality 600|1200\n"
         "  --nup 1|2|4|9        pages per sheet\n"
         "  --devmode FILE       the job's devmode from FILE (the bytes a settings sheet\n"
         "                       returned, a whole devmode of this driver); the options\n"
         "                       given go over it\n"
         "  --set Field=Value    any private devmode field by name, and the members of the\n"
         "                       watermark as WatermarkData.Member=Value (texts as text)\n"
         "  --ui-events          raise the driver UI DLL's document events as an application's\n"
         "                       GDI does (status monitor, manual-duplex prompt)\n"
         "  -h, --help\n";
}

// Goes through the arguments once, left to right. A repeated option replaces its earlier value,
// while --set pairs and page files add up in order.
bool ParseJobOptions(const std::vector<std::string>& args, JobOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop skips it. `a` still refers to the option itself, which
    // keeps later messages right. The next argument is taken even if it begins with a dash: in
    // "--copies -5" the -5 reaches the range check.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    long long n;
    // Notes the long options by name before their values are checked. Given looks them up later,
    // to tell an option that was typed from a default.
    if (a.size() > 2 && a[0] == '-' && a[1] == '-') options.given.push_back(a);
    if (a == "--devmode") {
      if (!value(options.devmodeFile)) return false;
    } else if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "--ui-events") {
      options.uiEvents = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(options.output)) return false;
    } else if (a == "--driver") {
      if (!value(options.driver)) return false;
      if (options.driver.empty()) {
        error = "--driver needs a name";
        return false;
      }
    } else if (a == "--paper") {
      if (!value(v)) return false;
      if (!ParsePaper(v, options.paper)) {
        error = "unknown paper: " + v;
        return false;
      }
    } else if (a == "--orientation") {
      if (!value(v)) return false;
      if (EqualsNoCase(v, "portrait")) {
        options.orientation = DMORIENT_PORTRAIT;
      } else if (EqualsNoCase(v, "landscape")) {
        options.orientation = DMORIENT_LANDSCAPE;
      } else {
        error = "--orientation takes portrait or landscape, not " + v;
        return false;
      }
    } else if (a == "--copies") {
      if (!value(v)) return false;
      if (!ParseInt(v, 1, 999, n)) {
        error = "--copies takes a number from 1 to 999, not " + v;
        return false;
      }
      options.copies = (SHORT)n;
    } else if (a == "--collate") {
      options.collate = true;
    } else if (a == "--reverse") {
      options.reverse = true;
    } else if (a == "--duplex") {
      if (!value(v)) return false;
      if (v == "none") {
        options.duplex = DMDUP_SIMPLEX;
      } else if (v == "long" || v == "manual") {
        // Both words store the same code, so nothing after this point can tell manual from long.
        options.duplex = DMDUP_VERTICAL;
      } else if (v == "short") {
        options.duplex = DMDUP_HORIZONTAL;
      } else {
        error = "--duplex takes none, long, short or manual, not " + v;
        return false;
      }
    } else if (a == "--quality") {
      if (!value(v)) return false;
      if (v != "600" && v != "1200") {
        error = "--quality takes 600 or 1200, not " + v;
        return false;
      }
      // Only the two strings tested above get here, so atoi needs no error check.
      options.quality = (SHORT)atoi(v.c_str());
    } else if (a == "--nup") {
      if (!value(v)) return false;
      if (v != "1" && v != "2" && v != "4" && v != "9") {
        error = "--nup takes 1, 2, 4 or 9, not " + v;
        return false;
      }
      options.nup = (SHORT)atoi(v.c_str());
    } else if (a == "--set") {
      if (!value(v)) return false;
      // Splits at the first '=', so the value may contain more of them: "Monitor=a=b" gives the
      // value "a=b". An empty name is refused here, but an empty value passes; it clears a text
      // field and fails later for a number.
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes Field=Value, not " + v;
        return false;
      }
      options.fields.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option: " + a;
      return false;
    } else {
      // A lone "-" also lands here and is kept as a page file name.
      options.pages.push_back(a);
    }
  }
  // Help needs no output file. The loop does not stop at --help, though, so a bad argument after
  // it still fails.
  if (!options.help && options.output.empty()) {
    error = "no output file (-o OUT.prn)";
    return false;
  }
  return true;
}

// The --set fields over the devmode.
bool ApplyPrivateFields(const JobOptions& options, DriverDevmode& dm, std::string& error);

namespace {

// The option values alone cannot answer this: copies is 1 both by default and after "--copies 1",
// yet only the second may replace the file's count. `name` must be the long spelling.
bool Given(const JobOptions& options, const char* name) {
  return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

// The devmode file: exactly one devmode of this driver, private part included.
bool ReadDevmodeFile(const std::string& path, DriverDevmode& dm, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open leaves the stream failed but not at its end, so it is reported below
  // as 0 bytes.
  if (!in.good() && !in.eof()) bytes.clear();
  if (bytes.size() != sizeof(DriverDevmode)) {
    error = "--devmode: " + path + " is not a devmode of this driver (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  // Copies before the header is checked, so after a false return `dm` may hold the refused file's
  // contents.
  memcpy(&dm, bytes.data(), sizeof(dm));
  // The right length alone proves little, so both recorded sizes and the private signature must
  // match as well.
  if (dm.dmPublic.dmSize != kStandardDevmodeSize || dm.dmPublic.dmDriverExtra != kPrivateDevmodeSize ||
      dm.dmPrivate.signature != kPrivateSignature) {
    error = "--devmode: " + path + " is not a devmode of this driver";
    return false;
  }
  return true;
}

}  // namespace

// With a devmode file, only options that were typed replace its settings. Without one, every
// member is built from `options` and the fixed values below.
bool BuildJobDevmode(const JobOptions& options, DriverDevmode& dm, std::string& error) {
  if (!options.devmodeFile.empty()) {
    if (!ReadDevmodeFile(options.devmodeFile, dm, error)) return false;
    DEVMODEW& pub = dm.dmPublic;
    if (Given(options, "--orientation")) pub.dmOrientation = options.orientation;
    if (Given(options, "--paper")) pub.dmPaperSize = options.paper;
    if (Given(options, "--copies")) pub.dmCopies = options.copies;
    // --collate and --reverse can only switch a setting on. When they are absent, the file's own
    // choice stays.
    if (Given(options, "--collate")) pub.dmCollate = DMCOLLATE_TRUE;
    if (Given(options, "--reverse")) dm.dmPrivate.ReverseOrder = 1;
    // The devmode holds duplex in its public and its private part; both are changed here so that
    // they agree.
    if (Given(options, "--duplex")) {
      pub.dmDuplex = options.duplex;
      dm.dmPrivate.Duplex = options.duplex;
    }
    if (Given(options, "--quality")) pub.dmPrintQuality = options.quality;
    if (Given(options, "--nup")) dm.dmPrivate.MultipleUp = options.nup;
    return ApplyPrivateFields(options, dm, error);
  }
  // Clears everything first, so members not assigned below are zero rather than leftover memory.
  memset(&dm, 0, sizeof(dm));
  DEVMODEW& pub = dm.dmPublic;
  pub.dmSpecVersion = kDevmodeSpecVersion;
  pub.dmDriverVersion = kDevmodeDriverVersion;
  pub.dmSize = kStandardDevmodeSize;
  pub.dmDriverExtra = kPrivateDevmodeSize;
  // These flags tell readers of the devmode which public members hold a value; a member added
  // below needs its flag here.
  pub.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                 DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE | DM_MEDIATYPE;
  pub.dmOrientation = options.orientation;
  pub.dmPaperSize = options.paper;
  // Devmode lengths are in tenths of a millimetre, so these two give 210 x 297 mm, the A4 size.
  pub.dmPaperWidth = 2100;  // used only for sizes outside the paper table
  pub.dmPaperLength = 2970;
  pub.dmScale = 100;
  pub.dmCopies = options.copies;
  pub.dmDefaultSource = 7;  // automatic selection
  pub.dmPrintQuality = options.quality;
  pub.dmYResolution = 600;
  pub.dmDuplex = options.duplex;
  pub.dmCollate = options.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  pub.dmMediaType = 1;
  // Has to come before the two assignments below, or the initial values could replace the chosen
  // ones.
  InitPrivateDevmodeNumeric(&dm.dmPrivate);
  dm.dmPrivate.MultipleUp = options.nup;
  dm.dmPrivate.ReverseOrder = options.reverse ? 1 : 0;
  return ApplyPrivateFields(options, dm, error);
}

// Applies the pairs in command-line order, so the last setting of a field wins. The first bad pair
// stops the loop, with the earlier ones already in `dm`.
bool ApplyPrivateFields(const JobOptions& options, DriverDevmode& dm, std::string& error) {
  UiContext context;
  memset(&context, 0, sizeof(context));
  // Set before the table is built, because the context is all that BuildPrivateFieldTable
  // receives.
  context.devmode = &dm;
  BuildPrivateFieldTable(&context);
  for (const auto& [name, value] : options.fields) {
    // rfind with position 0 matches only at the start of the name. The lookup then drops 14
    // characters, the prefix without its NUL, so "WatermarkData.Bold" is searched as "Bold".
    if (name.rfind(kWatermarkPrefix, 0) == 0) {
      const WatermarkMember* member = FindWatermarkMember(name.substr(sizeof(kWatermarkPrefix) - 1));
      if (!member) {
        error = "unknown private field: " + name;
        return false;
      }
      std::vector<BYTE> bytes;
      if (!FieldBytes(name, member->size, member->text, value, bytes, error)) return false;
      // FieldBytes returns exactly member->size bytes, so the copy stays within that one member.
      memcpy(reinterpret_cast<BYTE*>(&dm.dmPrivate.WatermarkData) + member->offset, bytes.data(), bytes.size());
      continue;
    }
    // -1 marks a name not found in the table; entries with an empty name are skipped.
    INT32 size = -1;
    for (const auto& e : context.fieldTable.entries)
      if (e.name[0] && name == e.name) {
        size = e.size;
        break;
      }
    if (size < 0) {
      error = "unknown private field: " + name;
      return false;
    }
    std::vector<BYTE> bytes;
    if (!FieldBytes(name, size, IsTextField(name), value, bytes, error)) return false;
    // The size passed is the table's own for this field, and `bytes` has exactly that length.
    if (SetPrivateField(&context, name.c_str(), bytes.data(), size) != kDevmodeOk) {
      error = "cannot set private field " + name;
      return false;
    }
  }
  return true;
}

}  // namespace vxprint
