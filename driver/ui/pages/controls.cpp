// The control wrappers and the typed-input rules of the settings pages.
#include "controls.h"

#include <commctrl.h>
#include <strsafe.h>

#include <cstdlib>
#include <string>

#include "languages.h"
#include "uicontext.h"

namespace {

// Compared one character at a time by IsValidSettingName and StripForbiddenChars; both stop at the
// terminating zero.
constexpr WCHAR kForbiddenNameChars[] = u"<>(),;?:|\\/'.\"*";

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Looks for the same two blanks that TrimBlanks removes, U+0020 and the ideographic U+3000, so
// after a trim a hit means a blank inside the text, as in "1 2".
bool HasSpace(const WCHAR* text) {
  for (; *text; ++text)
    if (*text == u' ' || *text == 0x3000) return true;
  return false;
}

// The decimal value of a whole-number text (an optional "-" then digits), saturated.
long long WholeValue(const WCHAR* text) {
  bool negative = *text == u'-';
  if (negative) ++text;
  long long v = 0;
  // Stops at the first non-digit, so "" and "-" both give 0. Callers that must refuse such text
  // check the syntax themselves.
  for (; IsDigit(*text); ++text) {
    v = v * 10 + (*text - u'0');
    // Clamping after each digit keeps the next multiplication far from overflow: "99999999999"
    // ends as 2147483647, and with a minus as -2147483647.
    if (v > 0x7FFFFFFFll) v = 0x7FFFFFFFll;
  }
  return negative ? -v : v;
}

double DecimalValue(const WCHAR* text) {
  char narrow[kControlTextChars];
  size_t i = 0;
  // Characters outside ASCII become '?', which ends the strtod parse. Callers turn commas into
  // points first, because strtod in the default C locale stops at a comma.
  for (; text[i] && i + 1 < sizeof(narrow); ++i) narrow[i] = text[i] < 0x80 ? (char)text[i] : '?';
  narrow[i] = 0;
  return strtod(narrow, nullptr);
}

bool DecimalCommaUi() { return UsesDecimalComma(ProcessLanguageModule()); }

void FormatWhole(WCHAR (&out)[32], long long value) { StringCchPrintfW(out, 32, u"%d", (int)value); }

}  // namespace

// ---- Control --------------------------------------------------------------------

HWND Control::Attach(HWND dialog, int id) {
  id_ = id;
  dialog_ = dialog;
  // Null when the dialog has no control with this id; most wrapper methods test window_ and then
  // do nothing or report failure.
  window_ = GetDlgItem(dialog, id);
  return window_;
}

void Control::Enable(bool on) {
  if (window_) EnableWindow(window_, on ? TRUE : FALSE);
}

// Returns the index of the first match, or -1 for no match or no window. A failed CB_GETCOUNT
// gives -1, and the loop does not run.
int Control::FindItemByData(LPARAM data) const {
  if (!window_) return -1;
  LRESULT count = SendMessageW(window_, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(window_, CB_GETITEMDATA, (WPARAM)i, 0) == data) return (int)i;
  return -1;
}

int Control::FindItemByText(const WCHAR* text) const {
  if (!window_ || !text) return -1;
  LRESULT count = SendMessageW(window_, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, (WPARAM)i, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand. An item too long for
    // the buffer and its terminator is skipped and cannot match.
    if (length < 0 || length >= kControlTextChars) continue;
    WCHAR item[kControlTextChars] = {};
    SendMessageW(window_, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(item));
    if (lstrcmpW(item, text) == 0) return (int)i;
  }
  return -1;
}

// The buffer must hold kControlTextChars characters. It is emptied first, so a missing window, no
// selection or an overlong item leaves "" along with the -1.
int Control::GetSelectedText(WCHAR* buffer) const {
  buffer[0] = 0;
  if (!window_) return -1;
  LRESULT sel = SendMessageW(window_, CB_GETCURSEL, 0, 0);
  if (sel < 0) return -1;
  LRESULT length = SendMessageW(window_, CB_GETLBTEXTLEN, (WPARAM)sel, 0);
  if (length < 0 || length >= kControlTextChars) return -1;
  return (int)SendMessageW(window_, CB_GETLBTEXT, (WPARAM)sel, reinterpret_cast<LPARAM>(buffer));
}

void Control::FitDropWidth() const {
  if (!window_) return;
  HDC dc = GetDC(window_);
  if (!dc) return;
  // A fresh DC carries the system font, so the text must be measured with the control's own font.
  // A null answer means the control uses the system font already.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(window_, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int widest = 0;
  LRESULT count = SendMessageW(window_, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[1024] = {};
    if (SendMessageW(window_, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)ARRAYSIZE(text)) continue;
    SendMessageW(window_, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(text));
    SIZE size{};
    if (GetTextExtentPoint32W(dc, text, lstrlenW(text), &size) && size.cx > widest) widest = size.cx;
  }
  // The control's font has to leave the DC before the DC is released.
  if (old) SelectObject(dc, old);
  ReleaseDC(window_, dc);
  // The width is a minimum: with few or short items the list still opens as wide as the combo box
  // itself.
  SendMessageW(window_, CB_SETDROPPEDWIDTH, (WPARAM)(widest + 10), 0);
}

// ---- Groups and lists -------------------------------------------------------------

bool ControlGroup::IsChecked() const {
  return window_ && SendMessageW(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Returns the state from before the call. Dependants are switched when the check mark changes; if
// it already matches, the early return leaves them as they are.
UINT ControlGroup::SetChecked(bool on) {
  UINT state = window_ ? (UINT)SendMessageW(window_, BM_GETCHECK, 0, 0) : BST_UNCHECKED;
  if (on == (state == BST_CHECKED)) return state;
  if (window_) SendMessageW(window_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  for (Control* d : dependants_) d->Enable(on);
  return state;
}

// Dependants follow the enabling here, whatever the check mark says.
void ControlGroup::Enable(bool on) {
  for (Control* d : dependants_) d->Enable(on);
  Control::Enable(on);
}

bool ControlGroup::SelectIf(int id) {
  bool matched = id == id_;
  if (matched) SetChecked(true);
  // Repeated after SetChecked because that returns early when the button is already checked.
  // Without a match the dependants are disabled, but the check mark stays.
  for (Control* d : dependants_) d->Enable(matched);
  return matched;
}

void ControlList::EnableAll(bool on) {
  for (ControlGroup* m : members_) m->Enable(on);
}

void ControlList::CheckOnly(int id) {
  // BM_SETCHECK does not clear neighbouring buttons, so every member is set in turn. An id that
  // matches no member unchecks them all.
  for (ControlGroup* m : members_) m->SetChecked(m->Id() == id);
}

// ---- Text fields ------------------------------------------------------------------

int TextField::GetText(WCHAR* buffer) const {
  buffer[0] = 0;
  return window_ ? GetWindowTextW(window_, buffer, kControlTextChars) : 0;
}

void TextField::SetText(const WCHAR* text) {
  if (text && window_) SetWindowTextW(window_, text);
}

// Returns the length after trimming, not the count the window reported.
int TrimmedTextField::GetText(WCHAR* buffer) const {
  TextField::GetText(buffer);
  TrimBlanks(buffer);
  return lstrlenW(buffer);
}

// Returns 1 when the trimmed text has 1 to MaxLength characters. Otherwise the focus goes back to
// the field and the result is -1; blanks alone count as empty. The field's own text is not
// rewritten.
int TrimmedTextField::Validate() {
  WCHAR text[kControlTextChars] = {};
  int n = window_ ? GetWindowTextW(window_, text, kControlTextChars - 1) : 0;
  if (n > 0) TrimBlanks(text);
  int length = lstrlenW(text);
  if (length >= 1 && length <= MaxLength) return 1;
  if (window_) SetFocus(window_);
  return -1;
}

// ---- Number edits -----------------------------------------------------------------

int NumberEdit::ReadText(WCHAR* buffer) const {
  buffer[0] = 0;
  return window_ ? GetWindowTextW(window_, buffer, kControlTextChars) : 0;
}

void NumberEdit::RestoreLastText() {
  SetFocus(window_);
  SetWindowTextW(window_, LastText);
  POINT at{};
  if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
}

// Returns 1 or -1 and leaves *out alone on failure. Null or blank text passes as 0, and Min and
// Max are not applied, so range checks are up to the caller, as in IntegerSpin::Step.
int IntegerEdit::ParseValue(int* out, const WCHAR* text) const {
  WCHAR t[kControlTextChars] = {};
  StringCchCopyW(t, kControlTextChars, text ? text : u"");
  TrimBlanks(t);
  if (HasSpace(t)) return -1;
  if (!(Signed ? IsSignedIntegerText(t) : IsUnsignedIntegerText(t))) return -1;
  if (CountDecimals(t) > MaxDecimals) return -1;
  *out = (int)WholeValue(t);
  return 1;
}

void IntegerEdit::SetValue(int value) {
  WCHAR text[32];
  FormatWhole(text, value);
  if (window_) SetWindowTextW(window_, text);
}

int IntegerEdit::Validate() {
  WCHAR text[kControlTextChars];
  int n = ReadText(text);
  // The length is taken before trimming, so surrounding blanks count towards MaxLength.
  if (n == 0 || n > MaxLength) {
    SetFocus(window_);
    SendMessageW(window_, EM_UNDO, 0, 0);
    return -1;
  }
  TrimBlanks(text);
  if (!text[0]) {
    SetWindowTextW(window_, LastText);
    return 1;
  }
  if (!(IsUnsignedIntegerText(text) || (Signed && IsSignedIntegerText(text))) || lstrcmpW(text, u"-") == 0) {
    SetFocus(window_);
    return -1;
  }
  long long value = WholeValue(text);
  // A number out of range is corrected rather than refused: with Max 999, "1000" becomes 999 and
  // the result is still 1.
  if (value >= Min && value <= Max) return 1;
  if (value < Min)
    SetValue((int)((double)Min + 0.0001));
  else
    SetValue((int)Max);
  return 1;
}

// Judges text that may be half typed, so it lets through some input that Validate would refuse or
// correct. -1 means the text is empty or was rejected.
int IntegerEdit::OnTextChange() {
  WCHAR text[kControlTextChars];
  int n = ReadText(text);
  if (n == 0) return -1;
  if (n > MaxLength) {
    SetFocus(window_);
    if (LastText[0])
      RestoreLastText();
    else
      SendMessageW(window_, EM_UNDO, 0, 0);
    return -1;
  }
  TrimBlanks(text);
  if (!text[0]) return -1;
  // A lone minus is the start of a negative number. It is accepted but not kept in LastText.
  if (Signed && lstrcmpW(text, u"-") == 0) return 1;
  bool ok = Signed ? IsSignedIntegerText(text) : IsUnsignedIntegerText(text);
  if (!ok) {
    RestoreLastText();
    SendMessageW(window_, EM_SETSEL, 0, -1);
    return -1;
  }
  long long value = WholeValue(text);
  if ((value < Min || value > Max) && value != 0) {
    WCHAR maxText[32];
    FormatWhole(maxText, (long long)((double)Max + 0.0001));
    // A short text may still grow into the range. With Min 25 and Max 400, "1" has fewer digits
    // than "400" and is left alone, while "401" is replaced by 400.
    if (Min > 0 && lstrlenW(text) < lstrlenW(maxText)) return 1;
    if (value >= Max)
      SetValue((int)Max);
    else
      SetValue((int)(Min <= 0 ? Min - 0.00001f : Min + 0.00001f));
  }
  StringCchCopyW(LastText, kControlTextChars, text);
  return 1;
}

void DecimalEdit::SetValue(double value) {
  WCHAR text[64];
  char narrow[64];
  // Rounds to MaxDecimals places; a negative setting counts as none.
  snprintf(narrow, sizeof(narrow), "%.*f", MaxDecimals > 0 ? MaxDecimals : 0, value);
  size_t i = 0;
  for (; narrow[i] && i + 1 < ARRAYSIZE(text); ++i) text[i] = (WCHAR)narrow[i];
  text[i] = 0;
  if (DecimalCommaUi()) DotsToCommas(text);
  if (window_) SetWindowTextW(window_, text);
}

// Accepts a comma or a point in any language. Returns false and leaves *out alone for empty text,
// a sign or anything else IsDecimalText refuses; the range is not checked.
bool DecimalEdit::GetValue(double* out) const {
  WCHAR text[kControlTextChars];
  if (ReadText(text) == 0) return false;
  TrimBlanks(text);
  CommasToDots(text);
  if (!text[0] || !IsDecimalText(text)) return false;
  *out = DecimalValue(text);
  return true;
}

int DecimalEdit::OnTextChange() {
  WCHAR text[kControlTextChars];
  int n = ReadText(text);
  if (n > MaxLength) {
    if (LastText[0])
      RestoreLastText();
    else
      SendMessageW(window_, EM_UNDO, 0, 0);
    return -1;
  }
  TrimBlanks(text);
  const bool comma = DecimalCommaUi();
  bool valid = !HasSpace(text);
  // In a decimal-comma language a typed point is refused: "1,5" passes, "1.5" does not.
  for (const WCHAR* p = text; valid && comma && *p; ++p) valid = *p != u'.';
  // The check runs on a copy, so LastText keeps the separator the user typed.
  WCHAR points[kControlTextChars];
  StringCchCopyW(points, kControlTextChars, text);
  CommasToDots(points);
  // With MaxDecimals 1, "1,25" counts two decimals and is refused. Empty text passes and is
  // stored; the range is left to Validate.
  valid = valid && IsDecimalText(points) && CountDecimalsWith(points, u'.') <= MaxDecimals;
  if (valid) {
    StringCchCopyW(LastText, kControlTextChars, text);
    return 1;
  }
  RestoreLastText();
  SendMessageW(window_, EM_SETSEL, 0, -1);
  return -1;
}

int DecimalEdit::Validate() {
  WCHAR text[kControlTextChars];
  if (ReadText(text) == 0) {
    SendMessageW(window_, EM_UNDO, 0, 0);
    return 1;
  }
  TrimBlanks(text);
  bool valid = !HasSpace(text);
  if (valid) {
    // Points from here on, so that the decimals are counted in either language.
    CommasToDots(text);
    valid = IsDecimalText(text);
  }
  if (valid) {
    // Too many decimals are refused, whereas a value out of range is replaced by the nearer limit
    // and accepted.
    if (CountDecimalsWith(text, u'.') > MaxDecimals) {
      SetFocus(window_);
      return -1;
    }
    double value = DecimalValue(text);
    if (value >= Min && value <= Max) return 1;
    SetValue(value >= Max ? Max : Min);
    return 1;
  }
  SetFocus(window_);
  SendMessageW(window_, EM_UNDO, 0, 0);
  return -1;
}

// ---- Spin buttons -----------------------------------------------------------------

HWND SpinButton::Attach(HWND dialog, int id) {
  HWND w = Control::Attach(dialog, id);
  // This single entry replaces the control's default acceleration table, so holding an arrow down
  // does not move on to larger increments.
  UDACCEL accel{200, 1};
  if (w) SendMessageW(w, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  return w;
}

void IntegerSpin::SetBuddy(NumberEdit* edit) {
  buddy_ = edit;
  step_ = 1;
}

bool IntegerSpin::Step(bool up) {
  // The cast is unchecked: the buddy given to SetBuddy must be an IntegerEdit.
  auto* edit = static_cast<IntegerEdit*>(buddy_);
  if (!edit || !edit->Window()) return false;
  WCHAR text[kControlTextChars] = {};
  int value = 0;
  // Empty or unreadable text counts as 0, so a step up from it tries 1.
  if (GetWindowTextW(edit->Window(), text, kControlTextChars) <= 0 || edit->ParseValue(&value, text) != 1) value = 0;
  value += up ? (int)step_ : -(int)step_;
  // A step beyond a limit is dropped and the field keeps its text.
  if (value < edit->Min || value > edit->Max) return false;
  edit->SetValue(value);
  // SetWindowTextW leaves the caret at the start; a selection beginning past the text puts it
  // behind the last digit.
  SendMessageW(edit->Window(), EM_SETSEL, 999, -1);
  return true;
}

void DecimalSpin::SetBuddy(NumberEdit* edit) {
  buddy_ = edit;
  float step = 1;
  // One step is one unit of the last decimal: MaxDecimals 2 gives about 0.01. It is computed here
  // once, so a later change of MaxDecimals needs another SetBuddy call.
  for (int i = 0; edit && i < edit->MaxDecimals; ++i) step *= 0.1f;
  step_ = step;
}

bool DecimalSpin::Step(bool up) {
  auto* edit = static_cast<DecimalEdit*>(buddy_);
  if (!edit || !edit->Window()) return false;
  double value = 0;
  if (!edit->GetValue(&value)) value = 0.001;
  value += up ? step_ : -step_;
  if (value < edit->Min || value > edit->Max) return false;
  edit->SetValue(value);
  SendMessageW(edit->Window(), EM_SETSEL, 999, -1);
  return true;
}

// ---- Number texts -----------------------------------------------------------------

void TrimBlanks(WCHAR* text) {
  if (!text) return;
  auto blank = [](WCHAR c) { return c == u' ' || c == 0x3000; };
  int length = lstrlenW(text);
  int start = 0;
  while (start < length && blank(text[start])) ++start;
  int end = length;
  while (end > start && blank(text[end - 1])) --end;
  // The ranges overlap, hence memmove. For blanks alone start equals end, nothing moves and the
  // text becomes "".
  memmove(text, text + start, (size_t)(end - start) * sizeof(WCHAR));
  text[end - start] = 0;
}

// Accepts "-5" and "", but not a lone "-".
bool IsSignedIntegerText(const WCHAR* text) {
  if (*text == u'-') {
    ++text;
    if (!*text) return false;
  }
  return IsUnsignedIntegerText(text);
}

// Empty text passes, so callers that need a digit must test for it separately.
bool IsUnsignedIntegerText(const WCHAR* text) {
  for (; *text; ++text)
    if (!IsDigit(*text)) return false;
  return true;
}

// Expects points, not commas. "5." and "" pass; ".5", "1.2.3" and any sign fail.
bool IsDecimalText(const WCHAR* text) {
  if (*text == u'.') return false;
  int points = 0;
  for (; *text; ++text) {
    if (*text == u'.') {
      if (++points > 1) return false;
    } else if (!IsDigit(*text)) {
      return false;
    }
  }
  return true;
}

// Counts the characters after the first separator, so "1.25" gives 2 and "5." gives 0.
int CountDecimalsWith(const WCHAR* text, WCHAR separator) {
  if (!text[0] || text[0] == separator) return 0;
  for (const WCHAR* p = text; *p; ++p)
    if (*p == separator) return lstrlenW(p + 1);
  return 0;
}

int CountDecimals(const WCHAR* text) { return CountDecimalsWith(text, DecimalCommaUi() ? u',' : u'.'); }

void DotsToCommas(WCHAR* text) {
  for (; *text; ++text)
    if (*text == u'.') *text = u',';
}

void CommasToDots(WCHAR* text) {
  for (; *text; ++text)
    if (*text == u',') *text = u'.';
}

// An empty name passes too.
bool IsValidSettingName(const WCHAR* text) {
  for (; *text; ++text)
    for (const WCHAR* f = kForbiddenNameChars; *f; ++f)
      if (*text == *f) return false;
  return true;
}

void StripForbiddenChars(WCHAR* text) {
  // The write position never overtakes the read position, so the text is compacted in place:
  // "a:b*c" becomes "abc".
  WCHAR* out = text;
  for (const WCHAR* in = text; *in; ++in) {
    bool forbidden = false;
    for (const WCHAR* f = kForbiddenNameChars; *f && !forbidden; ++f) forbidden = *in == *f;
    if (!forbidden) *out++ = *in;
  }
  *out = 0;
}
