// The control wrappers and typed-input rules, on a dialog of their own, and
// the page helpers that need no sheet.
#include "controls.h"

#include <gtest/gtest.h>
#include <plat/uitest.h>

#include <plat/machine.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devmode_std.h"
#include "favorites.h"
#include "page_framework.h"
#include "trace.h"
#include "res_module.h"
#include "ui_strings.h"

namespace {

// Reads through a fixed buffer of 300 characters, so a longer window text comes back cut to 299.
// The buffer starts zeroed, so a window without text gives an empty string.
std::u16string Text(HWND w) {
  WCHAR buf[300] = {};
  GetWindowTextW(w, buf, 300);
  return buf;
}

// A dialog with an edit (100), two check boxes (200, 201) and a plain one (202).
class WrapperDialog : public ::testing::Test {
 protected:
  // Builds the dialog from resource text at run time: the text is compiled to module bytes,
  // written under the machine root, opened as a module and used as the template source. Each step
  // needs the one before it, so the fatal ASSERT forms stop at the first failure and the test body
  // is then skipped.
  void SetUp() override {
    std::string text = R"(DIALOG 50 {
 STYLE WS_POPUP | DS_SETFONT
 POS 0 0 200 100
 FONT 8 "MS Shell Dlg"
 CONTROL "" 100 "Edit" ES_LEFT | WS_TABSTOP | WS_BORDER 5 5 40 12
 CONTROL "a" 200 "Button" BS_AUTOCHECKBOX 5 20 40 10
 CONTROL "b" 201 "Button" BS_AUTOCHECKBOX 5 32 40 10
 CONTROL "c" 202 "Button" BS_AUTOCHECKBOX 5 44 40 10
 CONTROL "" 300 "Edit" ES_LEFT | WS_BORDER 60 5 40 12
})";
    std::vector<BYTE> bytes;
    std::string error;
    ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
    std::string path = plat::MachineRoot() + "/wrappers.dll";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream would still be open when OpenModule reads the file below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    module_ = plat::res::OpenModule(path);
    ASSERT_NE(module_, nullptr);
    dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(50), nullptr, &Proc, 0);
    ASSERT_NE(dialog_, nullptr);
    edit_.Attach(dialog_, 100);
  }
  // Runs even when SetUp stopped at a failed ASSERT, hence the null checks on both handles. The
  // window goes before the module its template came from.
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    if (module_) plat::res::CloseModule(module_);
  }
  // Answers TRUE to WM_INITDIALOG and leaves all other messages alone. Change notifications from
  // the edits are not handled here, which is why the tests call OnTextChange and Validate
  // themselves.
  static INT_PTR CALLBACK Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
  // Stands for one change notification: the window gets the whole text first, then the wrapper
  // judges it. Use SetWindowTextW directly where the return value of OnTextChange matters.
  void Type(const char16_t* text) {
    SetWindowTextW(edit_.Window(), text);
    edit_.OnTextChange();
  }
  HMODULE module_ = nullptr;
  HWND dialog_ = nullptr;
  IntegerEdit edit_;
};

TEST_F(WrapperDialog, IntegerEditAcceptsClampsAndRefusesWhileTypingAndWhenLeft) {
  edit_.Min = 25;
  edit_.Max = 400;
  edit_.MaxLength = 3;
  // Still typing: shorter than "400", taken as it is, and raised when left.
  Type(u"5");
  EXPECT_EQ(Text(edit_.Window()), u"5");
  // Leaving the field applies the lower limit that typing let pass: 5 is under Min, so Validate
  // writes 25 and answers 1 for a text it had to change.
  EXPECT_EQ(edit_.Validate(), 1);
  EXPECT_EQ(Text(edit_.Window()), u"25");
  Type(u"25");
  // Three digits are as many as MaxLength allows, so no further digit could follow and the upper
  // limit applies at once: 999 becomes 400 without leaving the field.
  Type(u"999");
  EXPECT_EQ(Text(edit_.Window()), u"400");
  Type(u"400");
  // A fourth digit brings the last good text back.
  SetWindowTextW(edit_.Window(), u"4001");
  EXPECT_EQ(edit_.OnTextChange(), -1);
  EXPECT_EQ(Text(edit_.Window()), u"400");
  // A sign is refused like the extra digit: the answer is -1 and the window shows 400 again, not a
  // value clamped to Min.
  SetWindowTextW(edit_.Window(), u"-5");
  EXPECT_EQ(edit_.OnTextChange(), -1);
  EXPECT_EQ(Text(edit_.Window()), u"400");
  // Emptied and left: the last good text again.
  SetWindowTextW(edit_.Window(), u"  ");
  EXPECT_EQ(edit_.Validate(), 1);
  EXPECT_EQ(Text(edit_.Window()), u"400");
}

TEST_F(WrapperDialog, IntegerSpinStepsOnlyWithinTheLimits) {
  // The limits are fractions just outside 1 and 999, so both whole numbers pass a comparison in
  // floating point, while 0 and 1000 fail it.
  edit_.Min = 0.9999f;
  edit_.Max = 999.0001f;
  edit_.MaxLength = 3;
  IntegerSpin spin;
  spin.SetBuddy(&edit_);
  // The flag changed is the expected answer of Step, which is false when the next number would
  // leave the limits and the text stays. From 999 up would give 1000 and from 1 down would give 0,
  // so both are refused. The text "x" holds no number and steps up to 1, as if it had been 0.
  struct Case {
    const char16_t* start;
    bool up;
    bool changed;
    const char16_t* after;
  } cases[] = {{u"998", true, true, u"999"}, {u"999", true, false, u"999"}, {u"1", false, false, u"1"},
               {u"2", false, true, u"1"},    {u"x", true, true, u"1"}};
  for (const Case& c : cases) {
    // The text is set behind the wrapper's back, without OnTextChange, so the step has to start
    // from what the window shows.
    SetWindowTextW(edit_.Window(), c.start);
    EXPECT_EQ(spin.Step(c.up), c.changed) << (int)c.start[0];
    EXPECT_EQ(Text(edit_.Window()), c.after);
  }
}

TEST_F(WrapperDialog, CheckOnlyUnknownIdUnchecksMembersAndDisablesTheirDependants) {
  ControlGroup a, b;
  Control dependant;
  a.Attach(dialog_, 200);
  b.Attach(dialog_, 201);
  dependant.Attach(dialog_, 300);
  // The dependant follows the check state of its group: checking a enables edit 300, unchecking it
  // disables the edit again.
  a.AddDependant(&dependant);
  ControlList list;
  list.Attach(dialog_, 200);
  list.Add(&a);
  list.Add(&b);
  // A null member is put in on purpose: the CheckOnly calls below have to get past it.
  list.Add(nullptr);
  list.CheckOnly(200);
  EXPECT_TRUE(a.IsChecked());
  EXPECT_TRUE(IsWindowEnabled(dependant.Window()));
  EXPECT_EQ(a.SetChecked(true), (UINT)BST_CHECKED);  // no change: the state before
  // No member has the id 999, so none stays checked. This is the way to clear the whole list, and
  // the dependants are switched off along the way.
  list.CheckOnly(999);
  EXPECT_FALSE(a.IsChecked());
  EXPECT_FALSE(b.IsChecked());
  EXPECT_FALSE(IsWindowEnabled(dependant.Window()));
}

TEST(TypedText, RulesOfNumbersAndNames) {
  // Empty text passes all three rules, so a field may be cleared while typing, but a lone "-" does
  // not. Decimals are the characters after the first separator, whatever they are: "1.2.3" counts
  // 3 for "2.3". A separator in first place counts 0, as ".5" shows.
  struct Case {
    const char16_t* text;
    bool signedOk, unsignedOk, decimalOk;
    int decimals;
  } cases[] = {
      {u"", true, true, true, 0},         {u"-", false, false, false, 0},  {u"-12", true, false, false, 0},
      {u"12", true, true, true, 0},       {u".5", false, false, false, 0}, {u"1.2.3", false, false, false, 3},
      {u"12.5", false, false, true, 1},   {u"12.345", false, false, true, 3},
  };
  for (const Case& c : cases) {
    // Narrows each UTF-16 unit to a char for the trace text, which is enough because the cases are
    // plain ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(IsSignedIntegerText(c.text), c.signedOk);
    EXPECT_EQ(IsUnsignedIntegerText(c.text), c.unsignedOk);
    EXPECT_EQ(IsDecimalText(c.text), c.decimalOk);
    EXPECT_EQ(CountDecimalsWith(c.text, u'.'), c.decimals);
  }
  WCHAR name[32] = u"a<b>.c";
  // Works in place and closes the gaps: the three forbidden characters go and "abc" remains in the
  // same buffer.
  StripForbiddenChars(name);
  EXPECT_EQ(std::u16string(name), u"abc");
  // Each forbidden character is put between two good letters, so it alone can be the reason for
  // the refusal.
  for (char16_t f : std::u16string(u"<>(),;?:|\\/'.\"*")) {
    WCHAR t[4] = {u'x', f, u'y', 0};
    EXPECT_FALSE(IsValidSettingName(t));
  }
  EXPECT_TRUE(IsValidSettingName(u"Office 2"));
  // U+3000 is the ideographic space and counts as a blank like the ordinary one. Blanks are taken
  // from both ends, in place.
  WCHAR blanks[8] = {0x3000, u' ', u'x', u' ', 0};
  TrimBlanks(blanks);
  EXPECT_EQ(std::u16string(blanks), u"x");
  // With nothing but blanks the trim must stop at the end of the text and leave an empty string.
  WCHAR only[4] = {u' ', 0x3000, 0};
  TrimBlanks(only);
  EXPECT_EQ(std::u16string(only), u"");
  WCHAR comma[8] = u"12,5";
  CommasToDots(comma);
  EXPECT_EQ(std::u16string(comma), u"12.5");
  DotsToCommas(comma);
  EXPECT_EQ(std::u16string(comma), u"12,5");
}

TEST(PageHelpers, LoadUiStringFallbackAndCapacity) {
  WCHAR buf[64];
  // Without a module the placeholder is written instead. The result 16 is the length of "id:1234
  // missing!" without its terminator.
  EXPECT_EQ(LoadUiString(nullptr, 1234, buf, 64), 16);
  EXPECT_EQ(std::u16string(buf), u"id:1234 missing!");
  // A marker, so the check below can tell a buffer that was emptied from one left alone. The
  // placeholder needs 17 places with its terminator; given 10, the function answers 0 and empties
  // the buffer instead of cutting the text.
  buf[0] = u'z';
  EXPECT_EQ(LoadUiString(nullptr, 1234, buf, 10), 0);
  EXPECT_EQ(buf[0], 0);
}

// A list filled from string ids keeps the records' order (also in a sorted
// box), gives each entry its sign-extended item data and a missing string its
// placeholder, replaces what the box held and selects the first entry.
TEST(PageHelpers, FillComboFromIdsInRecordOrder) {
  std::string text = R"(STRINGTABLE {
 10 "Ten"
 11 "Eleven"
}
DIALOG 51 {
 STYLE WS_POPUP | DS_SETFONT
 POS 0 0 200 100
 FONT 8 "MS Shell Dlg"
 CONTROL "" 400 "ComboBox" CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS 5 5 100 80
})";
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
  std::string path = plat::MachineRoot() + "/lists.dll";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  HMODULE module = plat::res::OpenModule(path);
  ASSERT_NE(module, nullptr);
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(51), nullptr,
                                   [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; }, 0);
  ASSERT_NE(dialog, nullptr);
  auto context = std::make_unique<DriverUiContext>();
  context->LanguageModule = module;
  // FillComboFromIds gets no context argument, so the window has to carry it in DWLP_USER. The
  // context must live until the dialog is destroyed below.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context.get()));
  HWND combo = GetDlgItem(dialog, 400);
  // An entry from before the fill; a count of 3 afterwards shows that it was removed.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Old"));
  // The first number is the string id and the last the item data. Id 12 is not in the string
  // table, so it gets the placeholder. In the sorted box "Eleven" would come before "Ten" if the
  // entries were added with sorting.
  const ComboItemRecord records[] = {{10, 99, 5}, {11, 0, -2}, {12, 0, 7}};
  FillComboFromIds(dialog, 400, 3, records);
  const struct {
    std::u16string text;
    LRESULT data;
  } expected[] = {{u"Ten", 5}, {u"Eleven", -2}, {u"id:12 missing!", 7}};
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    WCHAR item[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::u16string(item), expected[i].text) << i;
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, (WPARAM)i, 0), expected[i].data) << i;
  }
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  DestroyWindow(dialog);
  plat::res::CloseModule(module);
}

// The framework's warning boxes, each by its name: its texts from the
// language DLL of the context the window holds, caption 5004, warning icon
// and OK; the media warning names the media first and shows nothing without
// a language DLL.
TEST(PageHelpers, WarningBoxesShowTheirTexts) {
  // The media warning is put together from pieces in the order name, 5001, 5003, 5002. The pieces
  // bring their own leading blanks: "Thick", " cannot", " be two-sided" and "!" join to "Thick
  // cannot be two-sided!".
  std::string text = R"(STRINGTABLE {
 127 "Plain"
 334 "Thick"
 5001 " cannot"
 5003 " be two-sided"
 5002 "!"
 5004 "Caption"
 5032 "Not with two sides"
 6019 "Prompt paper"
 2067 "Not with poster"
 2068 "Watermark and poster"
}
DIALOG 52 {
 STYLE WS_POPUP | DS_SETFONT
 POS 0 0 200 100
 FONT 8 "MS Shell Dlg"
})";
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, ".", &bytes, &error)) << error;
  std::string path = plat::MachineRoot() + "/boxes.dll";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  HMODULE module = plat::res::OpenModule(path);
  ASSERT_NE(module, nullptr);
  HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(52), nullptr,
                                 [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; }, 0);
  ASSERT_NE(page, nullptr);
  auto context = std::make_unique<DriverUiContext>();
  context->LanguageModule = module;
  // ShowMediaWarning takes no context and finds it through the window, while the other helpers are
  // handed it as an argument.
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(context.get()));
  const DriverUiContext* c = context.get();
  const struct Case {
    const char* helper;
    // The calls are stored as functions so that the table can hold helpers with different
    // arguments. They capture by reference, so page, context and module must outlive the table.
    std::function<void()> show;
    std::string text;  // empty: no box
  } cases[] = {
      {"ShowMediaWarning", [&] { ShowMediaWarning(page, 261); }, "Thick cannot be two-sided!"},
      {"ShowMediaWarning plain", [&] { ShowMediaWarning(page, 1); }, "Plain cannot be two-sided!"},
      {"ShowWarning5032", [&] { ShowWarning5032(page, c); }, "Not with two sides"},
      {"ShowWarning6019", [&] { ShowWarning6019(page, c); }, "Prompt paper"},
      {"ShowDuplexWarning 1", [&] { ShowDuplexWarning(page, 1, c); }, "Watermark and poster"},
      {"ShowDuplexWarning 2", [&] { ShowDuplexWarning(page, 2, c); }, "Not with poster"},
      {"ShowWarning2067", [&] { ShowWarning2067(page, c); }, "Not with poster"},
      {"ShowMediaWarning without a language DLL", [&] {
         // The language DLL is taken away for this one call and put back, so the order of the
         // cases does not matter.
         context->LanguageModule = nullptr;
         ShowMediaWarning(page, 261);
         context->LanguageModule = module;
       }, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.helper);
    // Cleared for each case, so the count of boxes below belongs to this helper alone.
    plat::JournalClear();
    // The answer is queued before the call, since the box would otherwise wait for a user. A
    // pending count of 0 afterwards proves that the box came up and used it. Where no box is
    // expected nothing is queued.
    if (!k.text.empty()) plat::ScriptMessageBox(IDOK, plat::Utf16(k.text));
    k.show();
    EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
    const auto boxes = plat::JournalEntries("msgbox");
    if (k.text.empty()) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    char flags[16];
    // The journal writes the flags as eight hex digits, so the expected text is built the same
    // way: MB_ICONWARNING is 0x30 and MB_OK is 0, which gives "00000030".
    snprintf(flags, sizeof flags, "%08X", (unsigned)(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(boxes[0].text, "Caption|" + k.text + "|" + flags);
  }
  // The media names are the lists' own: the table gives each type its string.
  for (const MediaName& m : MediaNameTable) EXPECT_NE(m.stringId, 0u) << m.mediaCode;
  DestroyWindow(page);
  plat::res::CloseModule(module);
}

// The paper code index gives each standard paper its capability row, code
// 288 the last one, and every other code none; media types their rows.
TEST(PageHelpers, PaperCodeIndexRows) {
  auto index = std::make_unique<PaperCodeIndex>(nullptr);
  // The two lookups are independent: code 1 has a row in both tables, 288 in the paper table alone
  // and 289 in the media table alone. The answer -1 means no row, also for codes outside the
  // tables such as -1 and 512.
  const struct {
    int code, paperRow, mediaRow;
  } cases[] = {{1, 0, 0},    {9, 1, -1},   {288, 23, -1}, {289, -1, 1}, {2, -1, 3},
               {261, -1, 5}, {271, 22, -1}, {-1, -1, -1}, {512, -1, -1}, {263, 11, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(index->PaperRow(c.code), c.paperRow) << c.code;
    EXPECT_EQ(index->MediaRow(c.code), c.mediaRow) << c.code;
  }
}

// Trace texts of any length reach the debugger output whole up to the
// largest buffer (1024 bytes doubled nine times); a longer one is cut and
// reported as not fitting.
TEST(PageHelpers, DebugTraceGrowsItsBufferForLongTexts) {
  // The largest buffer is 1024 x 512 = 524288 bytes, and a text of exactly that length still
  // counts as fitting, so the terminator takes nothing from it. A text of 3000 needs two
  // doublings, to 4096. The last case is 100 bytes too long and loses just those.
  const struct {
    size_t length;
    bool fitted;
    size_t written;
  } cases[] = {{10, true, 10}, {1024, true, 1024}, {3000, true, 3000}, {524288, true, 524288},
               {524388, false, 524288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    EXPECT_EQ(DebugTrace("%s", text.c_str()), c.fitted);
    auto lines = plat::JournalEntries("debug");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, std::string(c.written, 'x'));
  }
  EXPECT_EQ(DebugTrace("level:%d, error code is %d", 2, 5), true);
  EXPECT_EQ(plat::JournalEntries("debug").back().text, "level:2, error code is 5");
  // A null format is refused with false instead of being formatted.
  const char* const none = nullptr;
  EXPECT_FALSE(DebugTrace(none));
}

TEST(PageHelpers, FindPaperIndexAndSetStandardField) {
  // The table holds codes 1 to 28 at positions 0 to 27. Codes 288 to 319 are answered without it,
  // as code minus 196: 288 gives 92 and 319 gives 123. A code found nowhere gives the table's
  // count, 28, so callers must compare with the count and not with -1.
  PaperNameRecord table[28];
  for (int i = 0; i < 28; ++i) table[i] = {(SHORT)(i + 1), (UINT)(100 + i)};
  struct Case {
    int code, position;
  } cases[] = {{288, 92}, {319, 123}, {320, 28}, {500, 28}, {1, 0}, {5, 4}};
  for (const Case& c : cases) EXPECT_EQ(FindPaperIndex(table, 28, c.code), c.position) << c.code;

  auto context = std::make_unique<DriverUiContext>();
  AimContextParts(context.get());
  InitDefaultDevmode(&context->workingDevmode, u"VX");
  // A byte copy of the whole devmode, so the comparison after the refused field catches a change
  // anywhere in it and not just in one member.
  DriverDevmode before = context->workingDevmode;
  EXPECT_EQ(SetStandardField(context.get(), 0x20, 7), E_FAIL);
  EXPECT_EQ(memcmp(&before, &context->workingDevmode, sizeof(before)), 0);
  // The scale is kept twice, in the public and in the private part, and one call must set both or
  // the two would disagree.
  EXPECT_EQ(SetStandardField(context.get(), DM_SCALE, 150), 0);
  EXPECT_EQ(context->workingDevmode.dmPublic.dmScale, 150);
  EXPECT_EQ(context->workingDevmode.dmPrivate.ScalePercent, 150);
  EXPECT_EQ(SetStandardField(context.get(), kStandardFieldReverseOrder, 1), 0);
  EXPECT_EQ(context->workingDevmode.dmPrivate.ReverseOrder, 1);
  EXPECT_EQ(SetStandardField(context.get(), DM_MEDIATYPE, 289), 0);
  EXPECT_EQ(context->workingDevmode.dmPublic.dmMediaType, 289u);
}

// Counts its own deletions in an int outside the object, so the test can still read the number
// once the object is gone.
struct Counted : ScopedObject {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};

TEST(PageHelpers, SharedReferencesDeleteAtTheLastRelease) {
  SharedRef empty;
  ReleaseSharedRef(empty);  // nothing to do
  int deaths = 0;
  auto* object = new Counted(&deaths);
  // Filling in the pointer does not count as a reference; AddSharedRef does that. Each ref
  // therefore needs its own call before it may be released.
  SharedRef first{object}, second{object};
  AddSharedRef(first);
  AddSharedRef(second);
  EXPECT_EQ(SharedRefCount(object), 2);
  // Releasing also clears the ref that was passed in, while the object lives on for the second
  // one.
  ReleaseSharedRef(first);
  EXPECT_EQ(first.object, nullptr);
  EXPECT_EQ(deaths, 0);
  ReleaseSharedRef(second);
  EXPECT_EQ(deaths, 1);
  // The object is deleted by now, and 0 shows that no count is left for its address.
  EXPECT_EQ(SharedRefCount(object), 0);
}

TEST(PageHelpers, ShadingChangesOnlyInnerPixelsThatAreNotWhite) {
  // 8 x 8 pixels, 24 bits: rows of 24 bytes.
  BITMAPINFOHEADER header{};
  header.biWidth = 8;
  header.biHeight = 8;
  header.biBitCount = 24;
  // Eight pixels of 3 bytes make 24, already a multiple of 4, so the rows need no padding and
  // pixel x starts at byte 3x.
  const int stride = 24;
  auto image = [&] {
    std::vector<BYTE> px((size_t)stride * 8, 0);  // black
    for (int i = 9; i < 12; ++i) px[(size_t)4 * stride + i] = 255;  // row 4, pixel 3: white
    return px;
  };
  // The level only picks the function here: 0 and below lighten, 2 and above darken, 1 does
  // neither. Lightening turns black into 120; darkening leaves black at 0, so the grey image below
  // is what shows its effect.
  struct Case {
    int level;
    BYTE inner;
  } cases[] = {{1, 0}, {0, 120}, {-3, 120}, {2, 0}};
  for (const Case& c : cases) {
    std::vector<BYTE> px = image();
    if (c.level <= 0) LightenDib(&px, header);
    if (c.level >= 2) DarkenDib(&px, header);
    EXPECT_EQ(px[(size_t)4 * stride + 12], c.inner) << c.level;  // row 4, pixel 4
    EXPECT_EQ(px[(size_t)4 * stride + 9], 255) << c.level;       // white stays white
    // Row 1 and pixel 1 still belong to the border, although they are not at the very edge. The
    // lightening cases are the ones that prove it, since darkened black looks the same as
    // untouched black.
    EXPECT_EQ(px[(size_t)1 * stride + 12], 0) << c.level;        // outer row untouched
    EXPECT_EQ(px[(size_t)4 * stride + 3], 0) << c.level;         // outer column untouched
  }
  std::vector<BYTE> grey((size_t)stride * 8, 100);
  DarkenDib(&grey, header);
  // Darkening scales towards black: 100 becomes 60.
  EXPECT_EQ(grey[(size_t)4 * stride + 12], 60);
}

TEST(Snapshot, CheckSettingsChangedAnswers) {
  auto context = std::make_unique<DriverUiContext>();
  AimContextParts(context.get());
  InitDefaultDevmode(&context->workingDevmode, u"VX");
  ChangeTracker tracker;
  // The answer combines two questions. On the tracker's own page it is 8 for unchanged and 4 for
  // changed settings; on another page it is 2 and 1. While the tracker's page is 0 a snapshot is
  // taken and the answer is 0.
  EXPECT_EQ(CheckSettingsChanged(&tracker, 3, context.get()), 0);  // page 0: snapshot taken
  ASSERT_NE(tracker.snapshot, nullptr);
  tracker.page = 3;
  EXPECT_EQ(CheckSettingsChanged(&tracker, 3, context.get()), 8);
  EXPECT_EQ(CheckSettingsChanged(&tracker, 2, context.get()), 2);
  context->workingDevmode.dmPublic.dmCopies = 7;
  EXPECT_EQ(CheckSettingsChanged(&tracker, 3, context.get()), 4);
  EXPECT_EQ(CheckSettingsChanged(&tracker, 2, context.get()), 1);
  // Makes the current settings the new base. IsSnapshotChanged gets no context, so the snapshot
  // itself has to lead to the live settings, and the context must outlive it.
  RefreshSnapshot(tracker.snapshot, context.get());
  EXPECT_FALSE(IsSnapshotChanged(tracker.snapshot));
  // The watermark record is compared whole: its text alone counts.
  context->workingDevmode.dmPrivate.WatermarkData.Text[3] ^= 1;
  EXPECT_TRUE(IsSnapshotChanged(tracker.snapshot));
  // Back on page 0 the call takes the settings afresh although a snapshot exists, so the watermark
  // change no longer counts as one.
  tracker.page = 0;
  EXPECT_EQ(CheckSettingsChanged(&tracker, 1, context.get()), 0);
  EXPECT_FALSE(IsSnapshotChanged(tracker.snapshot));
}

}  // namespace
