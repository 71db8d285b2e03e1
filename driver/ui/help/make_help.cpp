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
// read right to left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

std::string Head(const std::string& title, bool rtl) {
  return std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n") +
         (rtl ? "<html dir=\"rtl\">\n" : "<html>\n") + "<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
         "<title>" +
         Escape(title) + "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"help.css\">\n</head>\n";
}

std::string TopicPage(const HelpText& help, const Topic& t) {
  const bool rtl = RightToLeft(help);
  std::string html = Head(t.title, rtl) + (rtl ? "<body class=\"rtl\">\n" : "<body>\n") + "<h1>" +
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
  std::string s = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<html>\n<head>\n"
                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n</head>\n<body>\n<ul>\n";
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
  std::string s = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<html>\n<head>\n"
                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n</head>\n<body>\n<ul>\n";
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

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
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
  bool ok = Write(dir + "/help.css", kStyle) && Write(dir + "/toc.hhc", Contents(help)) &&
            Write(dir + "/index.hhk", Index(help)) && Write(dir + "/help.hhp", Project(help, argv[3]));
  for (const Topic& t : help.topics)
    for (size_t i = 0; i < std::max<size_t>(t.contexts.size(), 1); ++i)
      ok = ok && Write(dir + "/" + PageFor(t, i), TopicPage(help, t));
  return ok ? 0 : 1;
}
