// The resource compiler: reads a resource description (text) and writes a
// module in the layer's resource format. tools/vxrc and the tests use it.
//
// Description syntax (one statement after another; '#' or '//' start a
// comment to the end of the line; commas are optional separators):
//   LANGUAGE 0x0409                       language of what follows (default 0x0409)
//   STRINGTABLE { 101 "text" 102 "..." }  strings by id; "\n", "\t", "\\", "\"", "\uXXXX"
//   DIALOG 111 { STYLE WS_CHILD | DS_SETFONT  EXSTYLE 0  POS 0 0 200 120
//                CAPTION "Basic"  FONT 8 "MS Shell Dlg" [weight italic charset]
//                MENU 5  CLASS "name"  HELPID 0
//                CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 10 10 50 14 [EXSTYLE x] [HELPID n] }
//     (a CONTROL text may be a number: an ordinal, as a bitmap static uses)
//   BITMAP 145 "file"                     .bmp, .png or .pgm/.ppm, stored as a packed DIB
//   ICON 1 "file"                         .ico, or an image made into a one-image icon
//   DATA "PNG" 12035 "file"               raw bytes of a file under any type (RCDATA for 10);
//                                         "PNG" data given as .pgm/.ppm is encoded to PNG
//   DATA RCDATA 5 HEX "00 01 ff"          bytes written out;  ... TEXT "abc" for text bytes
//   PNG 12035 "file" / GIF 3 "file" / RCDATA 5 "file" / MANIFEST 2 "file"   shorthands
//   INCLUDE "file"                        the statements of another description, its
//                                         file names relative to its own folder; the
//                                         language it sets stays set after it
//   VERSIONINFO { FILEVERSION 1 2 3 4  PRODUCTVERSION 1 2 3 4  FILEFLAGSMASK 0x3f
//                 FILEFLAGS 0  FILEOS 0x40004  FILETYPE 2  FILESUBTYPE 0
//                 STRINGS "040904b0" { "ProductVersion" "9, 0" ... }  TRANSLATION 0x0409 1200 }
// Names are numbers (ids) or strings.
#include "res_module.h"

#include <plat/machine.h>

#include <win/gdi.h>

#include "gdi_image.h"

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace plat::res {

namespace {

// number has a meaning for Number tokens alone, and text for String and Word. line is where the
// token starts, and error messages are built from it.
struct Token {
  enum Kind { End, Number, String, Word, LBrace, RBrace, Bar } kind = End;
  int64_t number = 0;
  std::string text;  // UTF-8 for strings, the word itself for words
  int line = 0;
};

// Splits a description into tokens on demand. It keeps a reference to the text, so the string must
// outlive the lexer.
class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}
  // Reads one token into *t. At the end of the text it returns true with kind End, and does so
  // again on further calls; false means *error was set.
  bool Next(Token* t, std::string* error) {
    SkipSpace();
    // Taken after the blanks are skipped and before the token is read, so an error inside a string
    // names the line on which the string began.
    t->line = line_;
    t->text.clear();
    if (pos_ >= s_.size()) {
      t->kind = Token::End;
      return true;
    }
    char c = s_[pos_];
    if (c == '{' || c == '}' || c == '|') {
      t->kind = c == '{' ? Token::LBrace : c == '}' ? Token::RBrace : Token::Bar;
      ++pos_;
      return true;
    }
    if (c == '"') return ReadString(t, error);
    // A sign starts a number when a digit follows it directly; otherwise it falls through to the
    // unexpected character error.
    if (isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+') && pos_ + 1 < s_.size() &&
                                                   isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      size_t start = pos_;
      if (c == '-' || c == '+') ++pos_;
      while (pos_ < s_.size() && isalnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // The literal takes in letters as well, so that 0x1F is read whole and 12ab is rejected
      // instead of splitting into a number and a word.
      std::string lit = s_.substr(start, pos_ - start);
      char* endp = nullptr;
      // strtoll sets errno on overflow but does not clear it, so an old value would look like a
      // failure.
      errno = 0;
      // Base 0 follows C prefixes: 0x10 is 16 and 010 is 8. A language written 0409 is therefore
      // an error, since 9 is no octal digit and parsing stops before the end.
      long long v = strtoll(lit.c_str(), &endp, 0);
      // The range spans both signed and unsigned 32-bit values, so 0x80000000 and -1 can both be
      // written for a DWORD.
      if (errno || !endp || *endp || v > 0xFFFFFFFFll || v < -0x80000000ll) {
        *error = "bad number '" + lit + "'";
        return false;
      }
      t->kind = Token::Number;
      t->number = v;
      return true;
    }
    if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      t->kind = Token::Word;
      t->text = s_.substr(start, pos_ - start);
      return true;
    }
    *error = std::string("unexpected character '") + c + "'";
    return false;
  }
  int Line() const { return line_; }

 private:
  // Moves to the next token and keeps the line count. A comment is skipped up to its newline but
  // not past it, so the newline is counted by the first branch on the next turn.
  void SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++pos_;
      } else if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }
  // Called with pos_ on the opening quote. On success pos_ is behind the closing quote and the
  // token holds the text with its escapes replaced.
  bool ReadString(Token* t, std::string* error) {
    ++pos_;
    std::u16string out;
    std::string raw;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      // A string cannot run over the end of its line, so a forgotten quote is reported near where
      // it happened; a line break in the text has to be written as \n.
      if (c == '\n') {
        *error = "unterminated string";
        return false;
      }
      if (c != '\\') {
        raw.push_back(c);
        continue;
      }
      // A backslash as the last character leaves the loop and is reported below as an unterminated
      // string.
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case 'n': raw.push_back('\n'); break;
        case 't': raw.push_back('\t'); break;
        case 'r': raw.push_back('\r'); break;
        // The null is kept as an ordinary byte of the std::string, so DATA ... TEXT can write zero
        // bytes in the middle of its data.
        case '0': raw.push_back('\0'); break;
        case '\\': raw.push_back('\\'); break;
        case '"': raw.push_back('"'); break;
        case 'u': {
          if (pos_ + 4 > s_.size()) {
            *error = "bad \\u escape";
            return false;
          }
          unsigned v = static_cast<unsigned>(strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16));
          pos_ += 4;
          std::u16string one(1, static_cast<char16_t>(v));
          raw += Utf8(one);
          break;
        }
        default: *error = std::string("bad escape \\") + e; return false;
      }
    }
    if (pos_ >= s_.size()) {
      *error = "unterminated string";
      return false;
    }
    ++pos_;
    t->kind = Token::String;
    t->text = raw;
    return true;
  }
  const std::string& s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Style and class names a description may use.
const std::map<std::string, DWORD>& Symbols() {
  // Built on first use and shared afterwards. Number looks words up here, so a name can stand
  // wherever a number is read through it, and TypeName uses the same table for resource types.
  // Several names may share a value, as WS_GROUP and WS_MINIMIZEBOX do, since the name is the key.
  static const std::map<std::string, DWORD> m = {
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_TOPMOST", 0x00000008}, {"WS_EX_TRANSPARENT", 0x00000020},
      {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100}, {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_RIGHT", 0x00001000}, {"WS_EX_RTLREADING", 0x00002000},
      {"WS_EX_LEFTSCROLLBAR", 0x00004000}, {"WS_EX_CONTROLPARENT", 0x00010000},
      {"WS_EX_STATICEDGE", 0x00020000}, {"WS_EX_APPWINDOW", 0x00040000}, {"WS_EX_LAYOUTRTL", 0x00400000},
      {"WS_EX_NOPARENTNOTIFY", 0x00000004},
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_3DLOOK", 0x0004},
      {"DS_FIXEDSYS", 0x0008}, {"DS_NOFAILCREATE", 0x0010}, {"DS_CONTROL", 0x0400}, {"DS_CENTER", 0x0800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB},
      {"BS_LEFTTEXT", 0x20}, {"BS_TEXT", 0x0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100},
      {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800},
      {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
      {"BS_FLAT", 0x8000},
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
      {"SS_REALSIZEIMAGE", 0x800}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200},
      {"SS_RIGHTJUST", 0x400}, {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000},
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_HASSTRINGS", 0x40}, {"LBS_NOINTEGRALHEIGHT", 0x100},
      {"LBS_EXTENDEDSEL", 0x800}, {"LBS_STANDARD", 0xA00003},
      {"LVS_ICON", 0x0}, {"LVS_REPORT", 0x1}, {"LVS_SMALLICON", 0x2}, {"LVS_LIST", 0x3},
      {"LVS_SINGLESEL", 0x4}, {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_NOSORTHEADER", 0x8000},
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4},
      {"TBS_AUTOTICKS", 0x1}, {"TBS_VERT", 0x2}, {"TBS_HORZ", 0x0}, {"TBS_BOTH", 0x8}, {"TBS_NOTICKS", 0x10},
      {"UDS_WRAP", 0x1}, {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_ALIGNLEFT", 0x8},
      {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
      {"RCDATA", 10}, {"RT_RCDATA", 10}, {"RT_BITMAP", 2}, {"RT_ICON", 3}, {"RT_DIALOG", 5}, {"RT_STRING", 6},
      {"RT_GROUP_ICON", 14}, {"RT_VERSION", 16}, {"RT_MANIFEST", 24}, {"RT_HTML", 23},
  };
  return m;
}

// One finished resource waiting to be written. The language is the one in force when it was added,
// so a later LANGUAGE statement does not change it.
struct Blob {
  ResName type;
  ResName name;
  WORD language;
  std::vector<BYTE> data;
};

// A recursive descent parser with one token of lookahead: tok_ is the next token not yet consumed.
// A parsing method starts with tok_ on its first token and, when it succeeds, leaves tok_ just
// behind its last one. Resources collect in blobs_ and strings in strings_ until the whole text is
// read. An object is meant for a single Run, as nothing resets this state.
class Compiler {
 public:
  // lex_ points at the object's own top_, so a copied or moved Compiler would still read through
  // the lexer of the old object.
  Compiler(const std::string& text, std::string baseDir) : top_(text), lex_(&top_), base_(std::move(baseDir)) {}

  bool Run(std::vector<BYTE>* out, std::string* error) {
    // The first Advance loads the lookahead token that Statements expects to find.
    bool ok = Advance() && Statements();
    // Strings are turned into blocks after the last statement, because strings of one block may
    // come from several STRINGTABLE statements or included files.
    if (ok) ok = FlushStrings();
    if (!ok) {
      *error = std::to_string(tok_.line) + ": " + error_;
      return false;
    }
    *out = Write();
    return true;
  }

 private:
  // ---- Tokens ----
  bool Advance() {
    // A lexer error goes through Fail like a parser error, so callers have one result to test.
    std::string e;
    if (!lex_->Next(&tok_, &e)) return Fail(e);
    return true;
  }
  bool Fail(const std::string& message) {
    // The first message is kept, as it is closest to the cause. The result is always false, so a
    // caller can return Fail(...) directly.
    if (error_.empty()) error_ = message;
    return false;
  }
  bool IsWord(const char* w) const { return tok_.kind == Token::Word && tok_.text == w; }
  bool Expect(Token::Kind k, const char* what) {
    if (tok_.kind != k) return Fail(std::string("expected ") + what);
    return Advance();
  }
  // Accepts a literal or a name from Symbols(). The value has the lexer's 32-bit signed or
  // unsigned range; tighter limits are left to the caller.
  bool Number(int64_t* v, const char* what) {
    if (tok_.kind == Token::Word) {
      auto it = Symbols().find(tok_.text);
      if (it == Symbols().end()) return Fail("unknown name " + tok_.text);
      *v = it->second;
      return Advance();
    }
    if (tok_.kind != Token::Number) return Fail(std::string("expected ") + what);
    *v = tok_.number;
    return Advance();
  }
  template <class T>
  bool NumberAs(T* v, const char* what) {
    // The cast keeps the low bits that fit the target, so -1 read into a WORD is stored as 0xFFFF.
    int64_t x = 0;
    if (!Number(&x, what)) return false;
    *v = static_cast<T>(x);
    return true;
  }
  bool String(std::string* s, const char* what) {
    if (tok_.kind != Token::String) return Fail(std::string("expected ") + what);
    *s = tok_.text;
    return Advance();
  }
  // Style expression: term { '|' term }, a term being [NOT] number-or-name.
  // The terms apply to *v in order, so NOT also takes away a style the
  // statement implies (a control's WS_VISIBLE).
  bool Style(DWORD* v) {
    // Starts from the caller's value and writes it back only when the whole expression has been
    // read. With a control's implied 0x50000000, "NOT WS_VISIBLE | WS_TABSTOP" gives 0x40000000
    // and then 0x40010000.
    DWORD acc = *v;
    for (;;) {
      bool negate = false;
      if (IsWord("NOT")) {
        negate = true;
        if (!Advance()) return false;
      }
      int64_t x = 0;
      if (!Number(&x, "a style")) return false;
      if (negate) acc &= ~static_cast<DWORD>(x);
      else acc |= static_cast<DWORD>(x);
      // Without a '|' the expression is over, which is how the style of a CONTROL is told apart
      // from the position numbers right behind it.
      if (tok_.kind != Token::Bar) break;
      if (!Advance()) return false;
    }
    *v = acc;
    return true;
  }
  // A number becomes an id from 1 to 0xFFFF and a non-empty string becomes a name. Quotes decide:
  // 5 is an id, while "5" is a name.
  bool Name(ResName* n) {
    if (tok_.kind == Token::Number) {
      if (tok_.number < 1 || tok_.number > 0xFFFF) return Fail("resource id out of range");
      *n = ResName::Id(static_cast<WORD>(tok_.number));
      return Advance();
    }
    if (tok_.kind == Token::String && !tok_.text.empty()) {
      *n = ResName::Name(Utf16(tok_.text));
      return Advance();
    }
    return Fail("expected a resource id or name");
  }
  // A bare word such as RCDATA is replaced by its number, here 10; numbers and quoted names are
  // left to Name. The range test keeps out id 0 and values that the cast to WORD would cut.
  bool TypeName(ResName* n) {
    if (tok_.kind == Token::Word) {
      auto it = Symbols().find(tok_.text);
      if (it == Symbols().end() || it->second == 0 || it->second > 0xFFFF) return Fail("unknown type " + tok_.text);
      *n = ResName::Id(static_cast<WORD>(it->second));
      return Advance();
    }
    return Name(n);
  }
  // Relative names start from base_, the folder of the description being read, and not from the
  // working directory. *path returns the resolved name for later error messages.
  bool FileBytes(std::vector<BYTE>* bytes, std::string* path) {
    std::string rel;
    if (!String(&rel, "a file name")) return false;
    std::filesystem::path p(rel);
    if (p.is_relative()) p = std::filesystem::path(base_) / p;
    *path = p.string();
    if (!img::ReadWholeFile(*path, bytes)) return Fail("cannot read " + *path);
    return true;
  }

  // ---- Statements ----
  bool Statements() {
    // Serves the top text and included ones alike: each has its own lexer, and its End token ends
    // this loop.
    while (tok_.kind != Token::End) {
      if (tok_.kind != Token::Word) return Fail("expected a statement");
      // The word is copied because Advance overwrites tok_ with the first token of the statement's
      // body.
      std::string w = tok_.text;
      if (!Advance()) return false;
      // Only the branch that matches is evaluated, so exactly one statement method runs. The
      // shorthands call Data with the type already fixed.
      bool ok = w == "LANGUAGE"        ? NumberAs(&language_, "a language")
                : w == "STRINGTABLE"   ? StringTable()
                : w == "DIALOG"        ? Dialog()
                : w == "BITMAP"        ? Bitmap()
                : w == "ICON"          ? Icon()
                : w == "DATA"          ? Data(std::nullopt)
                : w == "RCDATA"        ? Data(ResName::Id(10))
                : w == "PNG"           ? Data(ResName::Name(u"PNG"))
                : w == "GIF"           ? Data(ResName::Name(u"GIF"))
                : w == "JPG"           ? Data(ResName::Name(u"JPG"))
                : w == "MANIFEST"      ? Data(ResName::Id(24))
                : w == "VERSIONINFO"   ? Version()
                : w == "INCLUDE"       ? Include()
                                       : Fail("unknown statement " + w);
      if (!ok) return false;
    }
    return true;
  }

  // Reads the statements of another description in place of the statement.
  // An error inside it names that file and its line.
  bool Include() {
    std::vector<BYTE> bytes;
    std::string path;
    if (!FileBytes(&bytes, &path)) return false;
    // depth_ is 0 in the top text, so 16 levels of INCLUDE are allowed. A file that includes
    // itself ends here instead of exhausting the stack.
    if (depth_ >= kMaxIncludeDepth) return Fail("INCLUDE nested too deeply at " + path);
    // The text is a local of this call and outlives inner, which only refers to it.
    const std::string text(bytes.begin(), bytes.end());
    Lexer inner(text);
    Lexer* outer = lex_;
    // FileBytes has already read one token beyond the file name. That token belongs to the outer
    // text and would be lost if it were not put back at the end.
    const Token next = tok_;
    std::string outerBase = base_;
    lex_ = &inner;
    base_ = std::filesystem::path(path).parent_path().string();
    if (base_.empty()) base_ = ".";
    ++depth_;
    const bool ok = Advance() && Statements();
    // Written to error_ directly because Fail would keep the old message, and before tok_ is
    // restored because the line needed is the inner one. Nested files add a prefix each, and Run
    // puts the outer line in front, as in "12: sub/a.txt:3: unknown name X".
    if (!ok) error_ = path + ":" + std::to_string(tok_.line) + ": " + error_;
    --depth_;
    // Restored after a failure as well, since inner is about to be destroyed and lex_ must not
    // keep pointing at it.
    lex_ = outer;
    base_ = std::move(outerBase);
    tok_ = next;
    return ok;
  }

  void Add(ResName type, ResName name, std::vector<BYTE> data) {
    blobs_.push_back(Blob{std::move(type), std::move(name), language_, std::move(data)});
  }
  // Resources collide when type, name and language all agree; the same dialog id may appear again
  // under another LANGUAGE.
  bool Duplicate(const ResName& type, const ResName& name) const {
    for (const Blob& b : blobs_)
      if (b.type.Matches(type) && b.name.Matches(name) && b.language == language_) return true;
    return false;
  }
  // Used for resources that the description names itself. String blocks and icon images get
  // computed ids and go through Add without this test.
  bool AddChecked(ResName type, ResName name, std::vector<BYTE> data) {
    if (Duplicate(type, name)) return Fail("duplicate resource " + type.ToString() + "/" + name.ToString());
    Add(std::move(type), std::move(name), std::move(data));
    return true;
  }

  // Only collects the strings; FlushStrings makes resources of them. The key holds the language in
  // force, so the same id can be given once for each language.
  bool StringTable() {
    if (!Expect(Token::LBrace, "'{'")) return false;
    while (tok_.kind != Token::RBrace) {
      int64_t id = 0;
      std::string text;
      if (!Number(&id, "a string id") || !String(&text, "a string")) return false;
      // Checked before the cast below, which would otherwise turn 65537 into id 1.
      if (id < 0 || id > 0xFFFF) return Fail("string id out of range");
      auto key = std::make_pair(language_, static_cast<WORD>(id));
      if (strings_.count(key)) return Fail("duplicate string " + std::to_string(id));
      std::u16string u = Utf16(text);
      // The length is stored in a 16-bit count word in front of the characters.
      if (u.size() > 0xFFFF) return Fail("string too long");
      strings_[key] = u;
    }
    return Advance();
  }
  // String tables go out as blocks of 16 counted strings.
  bool FlushStrings() {
    // Groups the strings by language and block. Id 4097 goes to block (4097 >> 4) + 1 = 257, slot
    // 1, and the highest id, 65535, to block 4096, slot 15. The pointers refer into strings_,
    // which does not change during this method.
    std::map<std::pair<WORD, WORD>, std::vector<const std::u16string*>> blocks;
    for (auto& [key, text] : strings_) {
      auto& b = blocks[{key.first, static_cast<WORD>((key.second >> 4) + 1)}];
      // Makes the 16 empty slots when the block is first met and does nothing afterwards.
      b.resize(16, nullptr);
      b[key.second & 15] = &text;
    }
    WORD saved = language_;
    for (auto& [key, list] : blocks) {
      std::vector<BYTE> data;
      for (const std::u16string* s : list) {
        // An unused slot still writes its zero length word, because a reader finds a string by
        // stepping over those before it. A block with one string of two characters takes 16 * 2 +
        // 4 = 36 bytes.
        WORD len = s ? static_cast<WORD>(s->size()) : 0;
        data.push_back(static_cast<BYTE>(len & 0xFF));
        data.push_back(static_cast<BYTE>(len >> 8));
        if (s)
          for (char16_t c : *s) {
            data.push_back(static_cast<BYTE>(c & 0xFF));
            data.push_back(static_cast<BYTE>(c >> 8));
          }
      }
      // Add stamps a resource with language_, so the block's own language is set for the call and
      // the current one is put back after the loop.
      language_ = key.first;
      Add(ResName::Id(6), ResName::Id(key.second), std::move(data));
    }
    language_ = saved;
    return true;
  }

  bool Dialog() {
    ResName name;
    if (!Name(&name) || !Expect(Token::LBrace, "'{'")) return false;
    // Collects the whole dialog, and WriteDialogTemplate turns it into bytes once the closing
    // brace is reached. The statements may come in any order, and a repeated one overrides the
    // earlier value.
    DialogTemplate t;
    t.style = 0x80C80000;  // WS_POPUP | WS_CAPTION | WS_SYSMENU, as rc does
    while (tok_.kind != Token::RBrace) {
      if (tok_.kind != Token::Word) return Fail("expected a dialog statement");
      std::string w = tok_.text;
      if (!Advance()) return false;
      std::string s;
      bool ok = true;
      // The default is cleared first, so a STYLE statement replaces it entirely. A CONTROL
      // differs: its style is added to the implied bits.
      if (w == "STYLE") ok = (t.style = 0, Style(&t.style));
      else if (w == "EXSTYLE") ok = (t.exStyle = 0, Style(&t.exStyle));
      else if (w == "HELPID") ok = NumberAs(&t.helpId, "a help id");
      else if (w == "POS")
        ok = NumberAs(&t.x, "x") && NumberAs(&t.y, "y") && NumberAs(&t.cx, "cx") && NumberAs(&t.cy, "cy");
      else if (w == "CAPTION") {
        ok = String(&s, "a caption");
        t.caption = Utf16(s);
      } else if (w == "FONT") {
        ok = NumberAs(&t.pointSize, "a point size") && String(&s, "a face name");
        t.faceName = Utf16(s);
        t.hasFont = true;
        // Weight, italic and charset are optional as a group. The next dialog statement begins
        // with a word, so a number here can only belong to FONT, and then all three must follow.
        if (ok && tok_.kind == Token::Number)
          ok = NumberAs(&t.weight, "weight") && NumberAs(&t.italic, "italic") && NumberAs(&t.charset, "charset");
      } else if (w == "MENU") ok = SzOrOrdinal(&t.menu);
      else if (w == "CLASS") ok = SzOrOrdinal(&t.windowClass);
      else if (w == "CONTROL") ok = Control(&t);
      else ok = Fail("unknown dialog statement " + w);
      if (!ok) return false;
    }
    // A dialog template counts its controls in 16 bits.
    if (t.items.size() > 0xFFFF) return Fail("too many controls");
    if (!Advance()) return false;
    return AddChecked(ResName::Id(5), name, WriteDialogTemplate(t));
  }
  // Reads a value that may be text or a 16-bit ordinal. Zero and the empty string are both
  // accepted, unlike in Name; symbolic names are not.
  bool SzOrOrdinal(SzOrOrd* v) {
    if (tok_.kind == Token::Number) {
      if (tok_.number < 0 || tok_.number > 0xFFFF) return Fail("ordinal out of range");
      v->isOrdinal = true;
      v->ordinal = static_cast<WORD>(tok_.number);
      return Advance();
    }
    std::string s;
    if (!String(&s, "a string or number")) return false;
    v->text = Utf16(s);
    return true;
  }
  // The parts have a fixed order: text, id, class, style, position, then the options. In the
  // example in the file header, BS_DEFPUSHBUTTON | WS_TABSTOP gives the style 0x50010001.
  bool Control(DialogTemplate* t) {
    DialogItem it;
    if (!SzOrOrdinal(&it.text) || !NumberAs(&it.id, "a control id")) return false;
    std::string cls;
    if (!String(&cls, "a class name")) return false;
    static const std::pair<const char*, WORD> kOrdinals[] = {
        {"button", kClassButton},   {"edit", kClassEdit},           {"static", kClassStatic},
        {"listbox", kClassListBox}, {"scrollbar", kClassScrollBar}, {"combobox", kClassComboBox}};
    // Class names are compared without regard to case, so "Button" and "BUTTON" both become the
    // ordinal. Another class keeps its name as written.
    std::string lower;
    for (char c : cls) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    for (auto& [n, ord] : kOrdinals)
      if (lower == n) {
        it.windowClass.isOrdinal = true;
        it.windowClass.ordinal = ord;
      }
    if (!it.windowClass.isOrdinal) it.windowClass.text = Utf16(cls);
    if (cls.empty()) return Fail("empty class name");
    it.style = 0x50000000;  // WS_CHILD | WS_VISIBLE are implied, as rc does
    if (!Style(&it.style)) return false;
    if (!NumberAs(&it.x, "x") || !NumberAs(&it.y, "y") || !NumberAs(&it.cx, "cx") || !NumberAs(&it.cy, "cy"))
      return false;
    // The options may come in any order, and the first other token ends the control. An EXSTYLE or
    // HELPID right after a CONTROL thus belongs to that control; the dialog's own must stand
    // before the controls.
    for (;;) {
      if (IsWord("EXSTYLE")) {
        it.exStyle = 0;
        if (!Advance() || !Style(&it.exStyle)) return false;
      } else if (IsWord("HELPID")) {
        if (!Advance() || !NumberAs(&it.helpId, "a help id")) return false;
      } else {
        break;
      }
    }
    t->items.push_back(std::move(it));
    return true;
  }

  bool Bitmap() {
    ResName name;
    std::vector<BYTE> bytes;
    std::string path;
    if (!Name(&name) || !FileBytes(&bytes, &path)) return false;
    std::vector<BYTE> dib;
    // The content decides, not the file extension: a leading "BM" means the DIB can be taken over
    // as it is, and anything else is decoded and converted.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
      // A BMP file: the resource is the file without its 14-byte file header.
      const BITMAPINFO* info = nullptr;
      const BYTE* bits = nullptr;
      std::string e;
      // The size test comes first because the call is given the bytes after the file header. The
      // split is done as a check, and its two pointers are not used further; e stays empty when
      // the file is too short, hence the fallback message.
      if (bytes.size() < 14 ||
          !img::SplitPackedDib(bytes.data() + 14, bytes.size() - 14, &info, &bits, &e))
        return Fail(path + ": " + (e.empty() ? "bad bitmap" : e));
      dib.assign(bytes.begin() + 14, bytes.end());
    } else {
      img::Image image;
      std::string e;
      if (!img::DecodeAny(bytes.data(), bytes.size(), &image, &e)) return Fail(path + ": " + e);
      dib = img::ImageToPackedDib(image);
    }
    return AddChecked(ResName::Id(2), name, std::move(dib));
  }

  // RT_ICON images and the RT_GROUP_ICON directory that names them.
  bool Icon() {
    ResName name;
    std::vector<BYTE> bytes;
    std::string path;
    if (!Name(&name) || !FileBytes(&bytes, &path)) return false;
    // One image with the directory fields that describe it. Width and height are single bytes, and
    // 256 is written as 0 by the icon format.
    struct Img {
      BYTE w, h, colors;
      WORD planes, bpp;
      std::vector<BYTE> data;
    };
    std::vector<Img> images;
    // These read little-endian values without a bounds check; the size tests around the calls keep
    // the offsets inside the file.
    auto u16 = [&](size_t at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
    // An icon file starts with a zero word and the type 1. A file that does not is treated as a
    // plain picture.
    if (bytes.size() >= 6 && u16(0) == 0 && u16(2) == 1) {
      WORD count = u16(4);
      // The header takes 6 bytes and each directory entry 16, so two images need at least 38 bytes
      // before any image data.
      if (count == 0 || bytes.size() < 6 + static_cast<size_t>(count) * 16) return Fail(path + ": bad icon file");
      for (WORD i = 0; i < count; ++i) {
        size_t e = 6 + static_cast<size_t>(i) * 16;
        uint32_t size = u32(e + 8), off = u32(e + 12);
        // Comparing size with what is left after off avoids the overflow that off + size could
        // have in 32 bits.
        if (off > bytes.size() || size > bytes.size() - off) return Fail(path + ": icon image out of bounds");
        images.push_back(Img{bytes[e], bytes[e + 1], bytes[e + 2], u16(e + 4), u16(e + 6),
                             std::vector<BYTE>(bytes.begin() + off, bytes.begin() + off + size)});
      }
    } else {
      img::Image image;
      std::string e;
      if (!img::DecodeAny(bytes.data(), bytes.size(), &image, &e)) return Fail(path + ": " + e);
      if (image.width > 256 || image.height > 256) return Fail(path + ": icon larger than 256 pixels");
      // One 32-bit image: a DIB of twice the height (colour rows, then the
      // AND mask rows, all zero so that the alpha channel decides).
      image.hasAlpha = true;
      std::vector<BYTE> dib = img::ImageToPackedDib(image);
      // Bytes 8 to 11 of the bitmap header hold the height. It must cover colour and mask rows
      // together, so a 32 pixel icon says 64.
      LONG h2 = image.height * 2;
      memcpy(dib.data() + 8, &h2, 4);
      // Appends the one-bit mask, whose rows are padded to four bytes: 32 by 32 pixels add 4 * 32
      // = 128 bytes.
      dib.resize(dib.size() + img::DibStride(image.width, 1) * image.height, 0);
      // The mask with 0xFF turns 256 into 0, which is how the directory writes that size; larger
      // images were refused above.
      images.push_back(Img{static_cast<BYTE>(image.width & 0xFF), static_cast<BYTE>(image.height & 0xFF), 0, 1, 32,
                           std::move(dib)});
    }
    std::vector<BYTE> group;
    auto put16 = [&](WORD v) {
      group.push_back(static_cast<BYTE>(v & 0xFF));
      group.push_back(static_cast<BYTE>(v >> 8));
    };
    // The group header: a reserved zero, the type 1 for icons and the number of images.
    put16(0);
    put16(1);
    put16(static_cast<WORD>(images.size()));
    for (Img& im : images) {
      // The counter runs on through the whole compilation, included files too, so images of
      // different icons do not share an id. The first one is 1.
      WORD id = ++iconIds_;
      group.push_back(im.w);
      group.push_back(im.h);
      group.push_back(im.colors);
      group.push_back(0);
      put16(im.planes);
      put16(im.bpp);
      // Taken before the data is moved into the blob below, which would leave the vector without
      // its size.
      uint32_t n = static_cast<uint32_t>(im.data.size());
      put16(static_cast<WORD>(n & 0xFFFF));
      put16(static_cast<WORD>(n >> 16));
      // An entry ends in the 16-bit id of the RT_ICON resource where the file has a 32-bit offset,
      // so it takes 14 bytes instead of 16. A group with one image is 6 + 14 = 20 bytes.
      put16(id);
      Add(ResName::Id(3), ResName::Id(id), std::move(im.data));
    }
    return AddChecked(ResName::Id(14), name, std::move(group));
  }

  // Handles DATA and its shorthands. A shorthand passes its type in and the statement starts at
  // the name; for DATA the type is read first. The HEX and TEXT forms work for both.
  bool Data(std::optional<ResName> type) {
    ResName t, name;
    if (type) t = *type;
    else if (!TypeName(&t)) return false;
    if (!Name(&name)) return false;
    std::vector<BYTE> bytes;
    if (IsWord("HEX")) {
      std::string hex;
      if (!Advance() || !String(&hex, "hex bytes")) return false;
      // Blanks are dropped before the digits are paired, so "00 01 ff" and "0001ff" both give
      // three bytes, and the count is tested without the blanks.
      std::string digits;
      for (char c : hex)
        if (!isspace(static_cast<unsigned char>(c))) digits.push_back(c);
      if (digits.size() % 2) return Fail("odd number of hex digits");
      for (size_t i = 0; i < digits.size(); i += 2) {
        if (!isxdigit(static_cast<unsigned char>(digits[i])) || !isxdigit(static_cast<unsigned char>(digits[i + 1])))
          return Fail("bad hex digit");
        bytes.push_back(static_cast<BYTE>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
      }
    } else if (IsWord("TEXT")) {
      std::string text;
      if (!Advance() || !String(&text, "text")) return false;
      // The UTF-8 bytes are stored as they are, with no terminator added.
      bytes.assign(text.begin(), text.end());
    } else {
      std::string path;
      if (!FileBytes(&bytes, &path)) return false;
      // Only the named type "PNG" is converted. The signatures P2 to P6 mark the text-headed image
      // formats; a real PNG file begins with the byte 0x89, so it skips this step and is stored
      // unchanged.
      bool isPng = !t.isId && t.Matches(ResName::Name(u"PNG"));
      if (isPng && bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '2' && bytes[1] <= '6') {
        img::Image image;
        std::string e;
        if (!img::DecodePnm(bytes.data(), bytes.size(), &image, &e)) return Fail(path + ": " + e);
        if (!img::EncodePng(image, &bytes)) return Fail(path + ": cannot encode PNG");
      }
    }
    return AddChecked(t, name, std::move(bytes));
  }

  // VS_VERSIONINFO: a tree of nodes, each a length, a value length, a type
  // (0 binary, 1 text), a key, padding to four bytes, the value, padding,
  // then its children.
  static void Pad4(std::vector<BYTE>& b) {
    while (b.size() % 4) b.push_back(0);
  }
  static void Put16(std::vector<BYTE>& b, WORD v) {
    b.push_back(static_cast<BYTE>(v & 0xFF));
    b.push_back(static_cast<BYTE>(v >> 8));
  }
  static void Put32(std::vector<BYTE>& b, DWORD v) {
    Put16(b, static_cast<WORD>(v & 0xFFFF));
    Put16(b, static_cast<WORD>(v >> 16));
  }
  static void PutSz(std::vector<BYTE>& b, const std::u16string& s) {
    for (char16_t c : s) Put16(b, c);
    Put16(b, 0);
  }
  // Builds one node with its children already serialized, so a tree is made from the leaves up.
  // valueLength is passed separately because its unit differs: bytes for a binary value,
  // characters with the terminator for text.
  static std::vector<BYTE> Node(const std::u16string& key, WORD type, const std::vector<BYTE>& value,
                                WORD valueLength, const std::vector<std::vector<BYTE>>& children) {
    std::vector<BYTE> b;
    // Placeholder for the node's length, which is filled in at the end when the size is known.
    Put16(b, 0);
    Put16(b, valueLength);
    Put16(b, type);
    PutSz(b, key);
    // The key "Translation" ends at 6 + 24 = 30 bytes, so two bytes of padding put the value at
    // 32. With one language pair the node is 36 bytes long.
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const auto& c : children) {
      // Padding goes in front of each child and not behind the last, so the stored length ends
      // with the real content. Children start at multiples of four, which keeps the alignment
      // inside them valid in the whole block.
      Pad4(b);
      b.insert(b.end(), c.begin(), c.end());
    }
    // The length field has 16 bits. Version tests the size of the root, and since a node is at
    // least as large as its children, that one test covers the nodes below it.
    WORD len = static_cast<WORD>(b.size());
    b[0] = static_cast<BYTE>(len & 0xFF);
    b[1] = static_cast<BYTE>(len >> 8);
    return b;
  }
  bool Version() {
    if (!Expect(Token::LBrace, "'{'")) return false;
    // Defaults for the statements that are left out; the version numbers, flags and subtype start
    // at zero.
    DWORD fileMS = 0, fileLS = 0, prodMS = 0, prodLS = 0, flagsMask = 0x3F, flags = 0, os = 0x40004, type = 1,
          subtype = 0;
    std::vector<std::vector<BYTE>> tables;
    std::vector<BYTE> translations;
    // Packs four parts into two DWORDs, high part first: 1 2 3 4 gives 0x00010002 and 0x00030004.
    auto quad = [&](DWORD* ms, DWORD* ls) {
      WORD a = 0, b = 0, c = 0, d = 0;
      if (!NumberAs(&a, "a version part") || !NumberAs(&b, "a version part") || !NumberAs(&c, "a version part") ||
          !NumberAs(&d, "a version part"))
        return false;
      *ms = (static_cast<DWORD>(a) << 16) | b;
      *ls = (static_cast<DWORD>(c) << 16) | d;
      return true;
    };
    while (tok_.kind != Token::RBrace) {
      if (tok_.kind != Token::Word) return Fail("expected a version statement");
      std::string w = tok_.text;
      if (!Advance()) return false;
      bool ok = true;
      if (w == "FILEVERSION") ok = quad(&fileMS, &fileLS);
      else if (w == "PRODUCTVERSION") ok = quad(&prodMS, &prodLS);
      else if (w == "FILEFLAGSMASK") ok = NumberAs(&flagsMask, "a mask");
      else if (w == "FILEFLAGS") ok = NumberAs(&flags, "flags");
      else if (w == "FILEOS") ok = NumberAs(&os, "an OS");
      else if (w == "FILETYPE") ok = NumberAs(&type, "a type");
      else if (w == "FILESUBTYPE") ok = NumberAs(&subtype, "a subtype");
      else if (w == "TRANSLATION") {
        WORD lang = 0, cp = 0;
        ok = NumberAs(&lang, "a language") && NumberAs(&cp, "a code page");
        // Further TRANSLATION statements add their pair to the same list, which becomes the value
        // of a single node. After a failed read the appended words do not matter, as the
        // compilation stops below.
        Put16(translations, lang);
        Put16(translations, cp);
      } else if (w == "STRINGS") {
        std::string block;
        ok = String(&block, "a block key") && Expect(Token::LBrace, "'{'");
        std::vector<std::vector<BYTE>> strings;
        // ok is part of the condition so that an error in a pair, or in the opening brace, leaves
        // the loop and reaches the common test at the bottom.
        while (ok && tok_.kind != Token::RBrace) {
          std::string key, value;
          ok = String(&key, "a key") && String(&value, "a value");
          if (!ok) break;
          std::vector<BYTE> v;
          std::u16string uv = Utf16(value);
          PutSz(v, uv);
          // The value length counts characters with the terminator, so "9, 0" is given as 5
          // although it takes 10 bytes.
          strings.push_back(Node(Utf16(key), 1, v, static_cast<WORD>(uv.size() + 1), {}));
        }
        ok = ok && Advance();
        if (ok) tables.push_back(Node(Utf16(block), 1, {}, 0, strings));
      } else {
        ok = Fail("unknown version statement " + w);
      }
      if (!ok) return false;
    }
    if (!Advance()) return false;
    // The fixed part: 13 DWORDs, 52 bytes, starting with the signature that marks a version block
    // and ending with two zeros for the date.
    std::vector<BYTE> fixed;
    for (DWORD v : {0xFEEF04BDu, 0x00010000u, fileMS, fileLS, prodMS, prodLS, flagsMask, flags, os, type, subtype,
                    0u, 0u})
      Put32(fixed, v);
    std::vector<std::vector<BYTE>> children;
    // Each of the two branches is left out when the description gave nothing for it.
    if (!tables.empty()) children.push_back(Node(u"StringFileInfo", 1, {}, 0, tables));
    if (!translations.empty())
      children.push_back(Node(u"VarFileInfo", 1, {},
                              0, {Node(u"Translation", 0, translations, static_cast<WORD>(translations.size()), {})}));
    std::vector<BYTE> root = Node(u"VS_VERSION_INFO", 0, fixed, static_cast<WORD>(fixed.size()), children);
    if (root.size() > 0xFFFF) return Fail("version block too large");
    // The id is always 1, so a second VERSIONINFO under the same language is reported as a
    // duplicate.
    return AddChecked(ResName::Id(16), ResName::Id(1), std::move(root));
  }

  // ---- Output ----
  std::vector<BYTE> Write() const {
    // The file is laid out as header, then names and data of the resources in the order they were
    // added, then the directory. The 24 header bytes are reserved now and filled last, when the
    // offsets are known. A description without resources gives just these 24 bytes.
    std::vector<BYTE> out(24, 0);
    auto put16 = [&](WORD v) {
      out.push_back(static_cast<BYTE>(v & 0xFF));
      out.push_back(static_cast<BYTE>(v >> 8));
    };
    // Overwrites bytes that already exist in out, low byte first, so the space has to be reserved
    // before the call.
    auto set32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    // Returns an id as it is. A name is first appended to the file as a length word with its
    // characters, and its offset is returned with the top bit set; ids have at most 16 bits, so
    // that bit tells the two apart.
    auto ref = [&](const ResName& n) -> uint32_t {
      if (n.isId) return n.id;
      uint32_t at = static_cast<uint32_t>(out.size());
      put16(static_cast<WORD>(n.name.size()));
      for (char16_t c : n.name) put16(c);
      return 0x80000000u | at;
    };
    std::vector<std::array<uint32_t, 5>> dir;
    for (const Blob& b : blobs_) {
      // ref may append to the file, so both calls must come before the padding and before the data
      // offset is taken.
      uint32_t t = ref(b.type), n = ref(b.name);
      while (out.size() % 8) out.push_back(0);
      // Data starts at a multiple of eight, so 16-bit text and 32-bit headers at its beginning are
      // aligned within the file.
      uint32_t off = static_cast<uint32_t>(out.size());
      out.insert(out.end(), b.data.begin(), b.data.end());
      // Directory rows are kept aside because the directory follows the data of the last resource.
      dir.push_back({t, n, b.language, off, static_cast<uint32_t>(b.data.size())});
    }
    while (out.size() % 4) out.push_back(0);
    uint32_t dirOffset = static_cast<uint32_t>(out.size());
    for (auto& d : dir) {
      size_t at = out.size();
      // A row is 20 bytes: type, name, language, data offset and size. The language fills two of
      // its four bytes, and the resize leaves the other two zero.
      out.resize(at + 20, 0);
      set32(at, d[0]);
      set32(at + 4, d[1]);
      out[at + 8] = static_cast<BYTE>(d[2] & 0xFF);
      out[at + 9] = static_cast<BYTE>(d[2] >> 8);
      set32(at + 12, d[3]);
      set32(at + 16, d[4]);
    }
    memcpy(out.data(), "VXRS", 4);
    out[4] = 1;   // format version
    out[6] = 24;  // header size
    set32(8, static_cast<uint32_t>(dir.size()));
    set32(12, dirOffset);
    // The total size is taken after the directory was appended, so it covers the whole file.
    set32(16, static_cast<uint32_t>(out.size()));
    return out;
  }

  static constexpr int kMaxIncludeDepth = 16;
  Lexer top_;
  // The lexer in use: top_, or the local one of an Include in progress. It must be declared after
  // top_, whose address it takes.
  Lexer* lex_;
  int depth_ = 0;
  std::string base_;
  Token tok_;
  std::string error_;
  WORD language_ = 0x0409;
  // Last RT_ICON id given out; Icon increments it before use.
  WORD iconIds_ = 0;
  std::vector<Blob> blobs_;
  // Ordered by language and then id.
  std::map<std::pair<WORD, WORD>, std::u16string> strings_;
};

}  // namespace

// Errors come back as "line: message", and *module is written only on success. A null error
// pointer is allowed, since Run needs a string to write to and gets scratch instead.
bool CompileModuleText(const std::string& text, const std::string& baseDir, std::vector<BYTE>* module,
                       std::string* error) {
  std::string scratch;
  Compiler c(text, baseDir);
  return c.Run(module, error ? error : &scratch);
}

bool CompileModule(const std::string& descriptionPath, const std::string& outPath, std::string* error) {
  std::vector<BYTE> text;
  if (!img::ReadWholeFile(descriptionPath, &text)) {
    if (error) *error = "cannot read " + descriptionPath;
    return false;
  }
  std::vector<BYTE> module;
  std::string e;
  // File names in the description are relative to its own folder; for a bare file name that folder
  // is empty and "." is used.
  std::string base = std::filesystem::path(descriptionPath).parent_path().string();
  if (!CompileModuleText(std::string(text.begin(), text.end()), base.empty() ? "." : base, &module, &e)) {
    // Puts the file in front of the line, giving messages of the form "dialogs.txt:12: expected a
    // string".
    if (error) *error = descriptionPath + ":" + e;
    return false;
  }
  // The output is touched only after the whole description compiled, so an error in it leaves an
  // existing module file as it was.
  if (!img::WriteWholeFile(outPath, module)) {
    if (error) *error = "cannot write " + outPath;
    return false;
  }
  return true;
}

}  // namespace plat::res
