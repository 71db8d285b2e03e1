// make_help: turns the help text of one language into the project of a
// compiled help file: one HTML page per topic, the table of contents, the
// index and the project file whose map gives every help context the pages
// ask for its topic.
//   make_help <language.txt> <output folder> <help file name>
//
// The help text is UTF-8, a directive per line beginning with '@':
//   @title <text>                       the help file's title
//   @language <lcid> <name>             e.g. "@language 0x0407 German (Germany)"
//   @group <text>                       a heading of the contents; topics below it
//   @note <word>                        what begins a note in this language,
//                                       e.g. "@note Hinweis:" (default "Note:")
//   @topic <name> <context> [context…]  a topic: its page is <name>.htm, and the
//                                       contexts the pages ask help for map to it
//                                       (the compiler maps one context a page: a
//                                       further context gets a copy of the page,
//                                       <name>_<context>.htm)
// After @topic comes the topic's title line, then its paragraphs, separated
// by blank lines. A paragraph whose lines begin with "- " is a list; a
// paragraph beginning with the note word ("Note:") is set apart as a note.
// Text is taken as it stands apart from the characters HTML reserves. '#'
// begins a comment line outside topics' text. Pages of Arabic and Hebrew
// read right to left. The project is written in the ANSI code page of the
// help's language: the help viewer reads the contents, the index and the
// title in that code page, not in UTF-8.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Topic {
  std::string name;
  std::vector<unsigned long> contexts;
  std::string title;
  std::vector<std::vector<std::string>> paragraphs;  // lines of each paragraph
  std::string group;
};

struct HelpText {
  std::string title;
  std::string lcid = "0x0409";
  std::string languageName = "English (United States)";
  std::string noteWord = "Note:";
  std::vector<Topic> topics;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The ANSI code page of a language (by its lcid): its name for iconv and
// the charset the pages declare.
struct CodePage {
  const char* iconvName;
  const char* charset;
};

CodePage CodePageOf(const std::string& lcid) {
  const unsigned long id = strtoul(lcid.c_str(), nullptr, 0);
  switch (id & 0x3ff) {
    case 0x01: return {"CP1256", "windows-1256"};  // Arabic
    case 0x0d: return {"CP1255", "windows-1255"};  // Hebrew
    case 0x19: return {"CP1251", "windows-1251"};  // Russian
    case 0x1f: return {"CP1254", "windows-1254"};  // Turkish
    case 0x11: return {"CP932", "shift_jis"};      // Japanese
    case 0x04:                                     // Chinese: traditional for Taiwan, Hong Kong, Macao
      if (id == 0x0404 || id == 0x0c04 || id == 0x1404) return {"CP950", "big5"};
      return {"CP936", "gb2312"};
    default: return {"CP1252", "windows-1252"};     // English and the western European languages
  }
}

// Converts UTF-8 text to the code page. A character the code page lacks
// becomes a numeric character reference in HTML; elsewhere it fails.
bool Encode(const std::string& utf8, const CodePage& cp, bool html, std::string* out) {
  iconv_t cd = iconv_open(cp.iconvName, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[4096];
  bool ok = true;
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
    out->append(buffer, to - buffer);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (errno != EILSEQ || !html) {
      ok = false;
      break;
    }
    // One UTF-8 character the code page cannot hold.
    const unsigned char lead = static_cast<unsigned char>(*in);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > inLeft) {
      ok = false;
      break;
    }
    unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
    *out += "&#" + std::to_string(code) + ";";
    in += length;
    inLeft -= length;
  }
  if (ok) {  // the code page's closing shift, if it has one
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    ok = iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<size_t>(-1);
    out->append(buffer, to - buffer);
  }
  iconv_close(cd);
  return ok;
}

std::string Meta(const HelpText& help) {
  return std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
         CodePageOf(help.lcid).charset + "\">\n";
}

bool IsTopicName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

bool Fail(const std::string& file, int line, const std::string& message) {
  std::cerr << file << ":" << line << ": " << message << "\n";
  return false;
}

bool Parse(const std::string& path, HelpText* help) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, 0, "cannot read the help text");
  std::string line;
  int n = 0;
  std::string group;
  Topic* topic = nullptr;
  bool wantTitle = false;
  std::vector<std::string> paragraph;
  std::set<unsigned long> contexts;
  std::set<std::string> names;
  auto endParagraph = [&]() {
    if (topic && !paragraph.empty()) topic->paragraphs.push_back(paragraph);
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    ++n;
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string t = Trim(line);
    if (t.rfind("@", 0) == 0) {
      endParagraph();
      std::istringstream words(t.substr(1));
      std::string directive;
      words >> directive;
      std::string rest;
      std::getline(words, rest);
      rest = Trim(rest);
      if (directive == "title") {
        help->title = rest;
      } else if (directive == "language") {
        std::istringstream r(rest);
        r >> help->lcid;
        std::getline(r, help->languageName);
        help->languageName = Trim(help->languageName);
      } else if (directive == "note") {
        if (rest.empty()) return Fail(path, n, "@note needs the word that begins a note");
        help->noteWord = rest;
      } else if (directive == "group") {
        group = rest;
      } else if (directive == "topic") {
        std::istringstream r(rest);
        Topic next;
        r >> next.name;
        if (!IsTopicName(next.name)) return Fail(path, n, "a topic needs a name of letters, digits, '_' or '-'");
        if (!names.insert(next.name).second) return Fail(path, n, "topic " + next.name + " is given twice");
        std::string c;
        while (r >> c) {
          char* end = nullptr;
          unsigned long v = strtoul(c.c_str(), &end, 10);
          if (!end || *end || v == 0) return Fail(path, n, "bad help context '" + c + "'");
          if (!contexts.insert(v).second) return Fail(path, n, "help context " + c + " is mapped twice");
          next.contexts.push_back(v);
        }
        next.group = group;
        help->topics.push_back(next);
        topic = &help->topics.back();
        wantTitle = true;
      } else {
        return Fail(path, n, "unknown directive @" + directive);
      }
      continue;
    }
    if (!topic && (t.empty() || t[0] == '#')) continue;
    if (!topic) return Fail(path, n, "text before the first @topic");
    if (wantTitle) {
      if (t.empty()) continue;
      topic->title = t;
      wantTitle = false;
      continue;
    }
    if (t.empty()) {
      endParagraph();
      continue;
    }
    paragraph.push_back(t);
  }
  endParagraph();
  if (help->title.empty()) return Fail(path, n, "no @title");
  if (help->topics.empty()) return Fail(path, n, "no topic");
  for (const Topic& t : help->topics)
    if (t.title.empty()) return Fail(path, n, "topic " + t.name + " has no title");
  return true;
}

// Arabic and Hebrew (the primary language of the lcid) read right to left.
bool RightToLeft(const HelpText& help) {
  const unsigned long primary = strtoul(help.lcid.c_str(), nullptr, 0) & 0x3ff;
  return primary == 0x01 || primary == 0x0d;
}

std::string Head(const HelpText& help, const std::string& title, bool rtl) {
  return std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n") +
         (rtl ? "<html dir=\"rtl\">\n" : "<html>\n") + "<head>\n" + Meta(help) + "<title>" +
         Escape(title) + "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"help.css\">\n</head>\n";
}

std::string TopicPage(const HelpText& help, const Topic& t) {
  const bool rtl = RightToLeft(help);
  std::string html = Head(help, t.title, rtl) + (rtl ? "<body class=\"rtl\">\n" : "<body>\n") + "<h1>" +
                     Escape(t.title) + "</h1>\n";
  for (const auto& p : t.paragraphs) {
    if (p.front().rfind("- ", 0) == 0) {
      // A line without the dash continues the item above it.
      std::vector<std::string> items;
      for (const std::string& line : p) {
        if (line.rfind("- ", 0) == 0) items.push_back(line.substr(2));
        else items.back() += " " + line;
      }
      html += "<ul>\n";
      for (const std::string& item : items) html += "<li>" + Escape(item) + "</li>\n";
      html += "</ul>\n";
      continue;
    }
    std::string text;
    for (const std::string& l : p) text += (text.empty() ? "" : " ") + l;
    if (text.rfind(help.noteWord, 0) == 0) html += "<p class=\"note\">" + Escape(text) + "</p>\n";
    else html += "<p>" + Escape(text) + "</p>\n";
  }
  return html + "</body>\n</html>\n";
}

std::string SitemapEntry(const std::string& name, const std::string& local) {
  std::string s = "<li><object type=\"text/sitemap\">\n<param name=\"Name\" value=\"" + Escape(name) + "\">\n";
  if (!local.empty()) s += "<param name=\"Local\" value=\"" + local + "\">\n";
  return s + "</object>\n";
}

std::string Contents(const HelpText& help) {
  std::string s = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<html>\n<head>\n" + Meta(help) +
                  "</head>\n<body>\n<ul>\n";
  std::string open;
  for (const Topic& t : help.topics) {
    if (t.group != open) {
      if (!open.empty()) s += "</ul>\n";
      open = t.group;
      if (!open.empty()) s += SitemapEntry(open, "") + "<ul>\n";
    }
    s += SitemapEntry(t.title, t.name + ".htm");
  }
  if (!open.empty()) s += "</ul>\n";
  return s + "</ul>\n</body>\n</html>\n";
}

std::string Index(const HelpText& help) {
  std::multimap<std::string, const Topic*> sorted;
  for (const Topic& t : help.topics) sorted.emplace(t.title, &t);
  std::string s = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<html>\n<head>\n" + Meta(help) +
                  "</head>\n<body>\n<ul>\n";
  for (const auto& [title, t] : sorted) s += SitemapEntry(title, t->name + ".htm");
  return s + "</ul>\n</body>\n</html>\n";
}

// The page of each context of a topic: the first context's is the topic's
// own page, the others' are copies of it.
std::string PageFor(const Topic& t, size_t i) {
  return i == 0 ? t.name + ".htm" : t.name + "_" + std::to_string(t.contexts[i]) + ".htm";
}

// The project: the map names each context as IDH_<number> and the aliases
// point those names at the topics' pages.
std::string Project(const HelpText& help, const std::string& chmName) {
  std::string s = "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=" + chmName +
                  "\nContents file=toc.hhc\nIndex file=index.hhk\nDefault topic=" + help.topics.front().name +
                  ".htm\nDisplay compile progress=No\nLanguage=" + help.lcid + " " + help.languageName +
                  "\nTitle=" + help.title + "\n\n[FILES]\nhelp.css\n";
  for (const Topic& t : help.topics)
    for (size_t i = 0; i < std::max<size_t>(t.contexts.size(), 1); ++i) s += PageFor(t, i) + "\n";
  s += "\n[ALIAS]\n";
  for (const Topic& t : help.topics)
    for (size_t i = 0; i < t.contexts.size(); ++i)
      s += "IDH_" + std::to_string(t.contexts[i]) + "=" + PageFor(t, i) + "\n";
  s += "\n[MAP]\n";
  for (const Topic& t : help.topics)
    for (unsigned long c : t.contexts) s += "#define IDH_" + std::to_string(c) + " " + std::to_string(c) + "\n";
  return s;
}

const char kStyle[] =
    "body { font-family: Verdana, Tahoma, sans-serif; font-size: 10pt; margin: 12px; }\n"
    "h1 { font-size: 14pt; color: #1f3f6f; border-bottom: 1px solid #9fb3cf; padding-bottom: 4px; }\n"
    "p.note { background: #f2f5fa; border-left: 3px solid #6f8fbf; padding: 6px; }\n"
    "body.rtl p.note { border-left: 0; border-right: 3px solid #6f8fbf; }\n"
    "li { margin-bottom: 4px; }\n";

// Writes a file of the project in the help's code page.
bool Write(const HelpText& help, const std::string& path, const std::string& text, bool html) {
  std::string encoded;
  if (!Encode(text, CodePageOf(help.lcid), html, &encoded)) {
    std::cerr << "make_help: " << path << " cannot be written in code page " << CodePageOf(help.lcid).iconvName
              << "\n";
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out << encoded;
  out.close();
  if (!out) {
    std::cerr << "make_help: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_help <language.txt> <output folder> <help file name>\n";
    return 2;
  }
  HelpText help;
  if (!Parse(argv[1], &help)) return 1;
  const std::string dir = argv[2];
  bool ok = Write(help, dir + "/help.css", kStyle, false) && Write(help, dir + "/toc.hhc", Contents(help), true) &&
            Write(help, dir + "/index.hhk", Index(help), true) &&
            Write(help, dir + "/help.hhp", Project(help, argv[3]), false);
  for (const Topic& t : help.topics)
    for (size_t i = 0; i < std::max<size_t>(t.contexts.size(), 1); ++i)
      ok = ok && Write(help, dir + "/" + PageFor(t, i), TopicPage(help, t), true);
  return ok ? 0 : 1;
}
