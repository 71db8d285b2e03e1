// The driver's help files as the pages open them: every help context a page
// or dialog asks for is mapped, in every language's file, to a topic page
// that the file holds and that has a title. The files are read back with
// CHMLib's extractor, not with the compiler that made them.
#include <gtest/gtest.h>
#include <iconv.h>
#include <plat/machine.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_file.h"

namespace {

// The contexts the pages and dialogs pass to help: the page's own (its Help
// button or F1 on the sheet) and those of their controls.
const std::map<unsigned, const char*>& AskedContexts() {
  static const std::map<unsigned, const char*> contexts = {
      {500, "Basic page"},
      {3091, "Basic: favorites"},
      {1154, "Basic: copies, collate, reverse order"},
      {1109, "Basic: two-sided printing"},
      {1155, "Basic: resolution"},
      {2001, "Basic: defaults"},
      {512, "Paper/Quality page"},
      {1157, "Paper: size and media type"},
      {1158, "Paper: source and feed orientation"},
      {2002, "Paper: defaults"},
      {5100, "Custom paper size dialog"},
      {1141, "Custom paper: name, save, delete"},
      {1142, "Custom paper: units and size"},
      {2003, "Custom paper: defaults"},
      {506, "Layout page"},
      {1172, "Layout: pages per sheet, order, border, scale"},
      {1165, "Layout: orientation"},
      {1125, "Layout: advanced image"},
      {2004, "Layout: defaults"},
      {1712, "Advanced: negative image"},
      {1736, "Advanced: toner saving"},
      {1702, "Advanced: rotate 180"},
      {1711, "Advanced: mirror"},
      {1456, "Advanced: thickness"},
      {2005, "Advanced: defaults"},
      {511, "Device page"},
      {1171, "Device: sleep time"},
      {1170, "Device: about"},
      {513, "Watermark page"},
      {1180, "Watermark: list, edit, delete"},
      {1737, "Watermark: first page only"},
      {1181, "Watermark: new watermarks"},
      {2006, "Watermark: defaults"},
      {4300, "Text watermark dialog, new"},
      {4100, "Text watermark dialog, edit"},
      {4400, "Bitmap watermark dialog, new"},
      {4200, "Bitmap watermark dialog, edit"},
      {1190, "Text watermark, new: name"},
      {1191, "Text watermark, new: text"},
      {1192, "Text watermark, new: size"},
      {1193, "Text watermark, new: position"},
      {1194, "Text watermark, new: font and darkness"},
      {5001, "Text watermark, edit: name"},
      {5002, "Text watermark, edit: text"},
      {5003, "Text watermark, edit: size"},
      {5004, "Text watermark, edit: position"},
      {5005, "Text watermark, edit: font and darkness"},
      {1195, "Bitmap watermark, new: name"},
      {1196, "Bitmap watermark, new: file"},
      {1197, "Bitmap watermark, new: transparent"},
      {5006, "Bitmap watermark, edit: name"},
      {5007, "Bitmap watermark, edit: file"},
      {5008, "Bitmap watermark, edit: transparent"},
  };
  return contexts;
}

const char* const kCodes[] = {"zhcn", "enus", "ru", "ja", "ar", "fr", "it", "esmx",
                              "sv",   "no",   "he", "de", "zhtw", "tr", "pt"};

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  memcpy(&v, b.data() + at, 4);
  return v;
}

struct HelpFile {
  std::string folder;                     // where it was extracted
  std::map<unsigned, std::string> topic;  // context -> page name inside the file
};

// Extracts the file and reads its context map: "#IVB" holds its own length,
// then pairs of (context, offset of the page's name in "#STRINGS").
bool ReadHelpFile(const std::string& chm, HelpFile* out, std::string* why) {
  out->folder = plat::MachineRoot() + "/chm/" + std::filesystem::path(chm).stem().string();
  std::filesystem::create_directories(out->folder);
  const std::string command = "extract_chmLib '" + chm + "' '" + out->folder + "' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) return *why = "extract_chmLib refused " + chm, false;
  const std::string ivb = plat::test::ReadHostFile(out->folder + "/#IVB");
  const std::string strings = plat::test::ReadHostFile(out->folder + "/#STRINGS");
  if (ivb.size() < 4 || Le32(ivb, 0) + 4 != ivb.size() || (ivb.size() - 4) % 8 != 0)
    return *why = "no context map in " + chm, false;
  for (size_t at = 4; at + 8 <= ivb.size(); at += 8) {
    const uint32_t offset = Le32(ivb, at + 4);
    if (offset >= strings.size()) return *why = "a context names no string in " + chm, false;
    out->topic[Le32(ivb, at)] = std::string(strings.c_str() + offset);
  }
  return true;
}

std::string TitleOf(const std::string& html) {
  const size_t b = html.find("<title>");
  const size_t e = html.find("</title>");
  if (b == std::string::npos || e == std::string::npos || e < b) return {};
  return html.substr(b + 7, e - b - 7);
}

TEST(HelpFiles, EveryAskedContextOpensATopicInEveryLanguage) {
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    const std::string chm = std::string(VX_DRIVER_HELP_DIR) + "/ZX5531B7" + code + ".chm";
    HelpFile help;
    std::string why;
    ASSERT_TRUE(ReadHelpFile(chm, &help, &why)) << why;
    for (const auto& [context, what] : AskedContexts()) {
      SCOPED_TRACE(what);
      auto it = help.topic.find(context);
      ASSERT_NE(it, help.topic.end()) << "context " << context << " is not mapped";
      // The name is the page's path inside the file, from its root.
      const std::string& name = it->second;
      ASSERT_EQ(name.rfind("/", 0), 0u) << name;
      EXPECT_EQ(name.find('/', 1), std::string::npos) << name;
      const std::string page = plat::test::ReadHostFile(help.folder + name);
      ASSERT_FALSE(page.empty()) << name << " is not in the file";
      EXPECT_FALSE(TitleOf(page).empty()) << name;
      EXPECT_NE(page.find("<p>"), std::string::npos) << name << " has no text";
    }
  }
}

// Each language sets its notes apart with its own word for them, and the
// pages of Arabic and Hebrew read right to left.
TEST(HelpFiles, NotesAndReadingDirectionFollowTheLanguage) {
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    HelpFile help;
    std::string why;
    ASSERT_TRUE(ReadHelpFile(std::string(VX_DRIVER_HELP_DIR) + "/ZX5531B7" + code + ".chm", &help, &why)) << why;
    const bool rtl = std::string(code) == "ar" || std::string(code) == "he";
    for (unsigned context : {3091u, 1157u}) {  // favorites, paper size: each ends with a note
      SCOPED_TRACE(context);
      const std::string page = plat::test::ReadHostFile(help.folder + help.topic[context]);
      EXPECT_NE(page.find("<p class=\"note\">"), std::string::npos);
      EXPECT_EQ(page.find("<html dir=\"rtl\">") != std::string::npos, rtl);
    }
  }
}

// Decodes text of a code page to UTF-8; false when it is not text of it.
bool Decode(const std::string& text, const char* codePage, std::string* utf8) {
  iconv_t cd = iconv_open("UTF-8", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  utf8->assign(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = utf8->data();
  size_t outLeft = utf8->size();
  const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  utf8->resize(utf8->size() - outLeft);
  iconv_close(cd);
  return ok;
}

// The help viewer reads the contents, the index and the topics' titles in
// the ANSI code page of the file's language, so the files are written in it
// and say so.
TEST(HelpFiles, EachLanguageIsWrittenInItsCodePage) {
  struct Case {
    const char* code;
    const char* codePage;
    const char* charset;
    const char* basicTitle;  // the title of the Basic page's topic
  };
  const Case cases[] = {
      {"enus", "CP1252", "windows-1252", "The Basic page"},
      {"de", "CP1252", "windows-1252", "Die Seite Allgemein"},
      {"fr", "CP1252", "windows-1252", "La page Général"},
      {"it", "CP1252", "windows-1252", nullptr},
      {"esmx", "CP1252", "windows-1252", nullptr},
      {"sv", "CP1252", "windows-1252", nullptr},
      {"no", "CP1252", "windows-1252", nullptr},
      {"pt", "CP1252", "windows-1252", nullptr},
      {"ru", "CP1251", "windows-1251", "Страница «Основные»"},
      {"tr", "CP1254", "windows-1254", "Temel sayfası"},
      {"he", "CP1255", "windows-1255", "הדף 'בסיסי'"},
      {"ar", "CP1256", "windows-1256", "صفحة أساسي"},
      {"ja", "CP932", "shift_jis", "[基本設定] ページ"},
      {"zhcn", "CP936", "gb2312", "“基本”页面"},
      {"zhtw", "CP950", "big5", "「基本」頁面"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    HelpFile help;
    std::string why;
    ASSERT_TRUE(ReadHelpFile(std::string(VX_DRIVER_HELP_DIR) + "/ZX5531B7" + c.code + ".chm", &help, &why)) << why;
    const std::string declared = std::string("charset=") + c.charset + "\"";
    std::string toc, page;
    const std::string rawToc = plat::test::ReadHostFile(help.folder + "/toc.hhc");
    const std::string rawPage = plat::test::ReadHostFile(help.folder + help.topic[500]);
    EXPECT_NE(rawToc.find(declared), std::string::npos);
    EXPECT_NE(rawPage.find(declared), std::string::npos);
    ASSERT_TRUE(Decode(rawToc, c.codePage, &toc));
    ASSERT_TRUE(Decode(rawPage, c.codePage, &page));
    const std::string title = TitleOf(page);
    EXPECT_NE(toc.find("value=\"" + title + "\""), std::string::npos) << title;
    if (c.basicTitle) {
      EXPECT_EQ(title, c.basicTitle);
    }
  }
}

// The English file is the whole help: each topic says more than its first
// paragraph, and its contents and index list every topic by its title.
TEST(HelpFiles, TheEnglishHelpIsComplete) {
  HelpFile help;
  std::string why;
  ASSERT_TRUE(ReadHelpFile(std::string(VX_DRIVER_HELP_DIR) + "/ZX5531B7enus.chm", &help, &why)) << why;
  const std::string toc = plat::test::ReadHostFile(help.folder + "/toc.hhc");
  const std::string index = plat::test::ReadHostFile(help.folder + "/index.hhk");
  for (const auto& [context, name] : help.topic) {
    SCOPED_TRACE(name);
    const std::string page = plat::test::ReadHostFile(help.folder + name);
    size_t paragraphs = 0;
    for (size_t at = page.find("<p"); at != std::string::npos; at = page.find("<p", at + 1)) ++paragraphs;
    const bool list = page.find("<ul>") != std::string::npos;
    EXPECT_GE(paragraphs + (list ? 1 : 0), 2u);
    const std::string title = "\"" + TitleOf(page) + "\"";
    EXPECT_NE(toc.find(title), std::string::npos);
    EXPECT_NE(index.find(title), std::string::npos);
  }
}

}  // namespace
