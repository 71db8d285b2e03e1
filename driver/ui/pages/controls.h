// The control wrappers of the settings pages: small objects, one per control
// or group of controls, that a page object embeds to bind its dialog's
// controls by id, enable and check them with their dependants, and check what
// the user types into number fields. Also the number-text and setting-name
// rules shared by the pages and their dialogs.
#pragma once

#include <windows.h>

#include <vector>

#include "scoped_object.h"

constexpr int kControlTextChars = 260;

class Control {
 public:
  virtual ~Control() = default;
  // Binds control `id` of `dialog`; its window (null when the dialog lacks it).
  virtual HWND Attach(HWND dialog, int id);
  virtual void Enable(bool on);

  int Id() const { return id_; }
  HWND Window() const { return window_; }
  HWND Dialog() const { return dialog_; }

  // Combo box operations.
  // Position of the first item whose data is `data`, or -1.
  int FindItemByData(LPARAM data) const;
  // Position of the first item whose text equals `text` exactly (case
  // included, as the settings stores compare names), or -1. The box's own
  // CB_FINDSTRINGEXACT ignores case.
  int FindItemByText(const WCHAR* text) const;
  // The selected item's text (buffer of kControlTextChars); its length, -1 when nothing is selected.
  int GetSelectedText(WCHAR* buffer) const;
  // The drop-down as wide as the widest item in the box's font, plus 10 pixels.
  void FitDropWidth() const;

 protected:
  int id_ = -1;
  HWND window_ = nullptr;
  HWND dialog_ = nullptr;
};

// A check box or radio button with the controls that follow its state.
class ControlGroup : public Control {
 public:
  void Enable(bool on) override;
  // Checks (or unchecks) the button and enables (or disables) its dependants.
  // Nothing happens when the button is already in that state.
  UINT SetChecked(bool on);
  bool IsChecked() const;
  // Checks the button when `id` is its own; dependants follow the match.
  virtual bool SelectIf(int id);
  void AddDependant(Control* dependant) {
    if (dependant) dependants_.push_back(dependant);
  }

 private:
  std::vector<Control*> dependants_;
};

// A set of groups of which one is checked (radio buttons).
class ControlList : public Control {
 public:
  void Add(ControlGroup* member) {
    if (member) members_.push_back(member);
  }
  virtual void EnableAll(bool on);
  virtual void CheckOnly(int id);
  const std::vector<ControlGroup*>& Members() const { return members_; }

 private:
  std::vector<ControlGroup*> members_;
};

class TextField : public Control {
 public:
  virtual int Validate() { return 0; }
  // Reads into a buffer of kControlTextChars; the characters read.
  virtual int GetText(WCHAR* buffer) const;
  virtual void SetText(const WCHAR* text);
};

class TrimmedTextField : public TextField {
 public:
  int Validate() override;
  int GetText(WCHAR* buffer) const override;
  int MaxLength = 0;
};

class NumberEdit : public Control, public ScopedObject {
 public:
  virtual int Validate() = 0;
  virtual int Commit() { return 1; }
  float Max = 0;
  float Min = 0;
  int MaxDecimals = 0;
  int MaxLength = 0;
  WCHAR LastText[kControlTextChars] = {};
  bool Signed = false;

 protected:
  int ReadText(WCHAR* buffer) const;
  // Focus back to the edit, its last good text shown again, the caret made to reappear.
  void RestoreLastText();
};

class IntegerEdit : public NumberEdit {
 public:
  int Validate() override;
  // Checks the text while it is typed (EN_CHANGE): 1 taken, -1 refused.
  int OnTextChange();
  void SetValue(int value);
  // 1 with *out the value of `text`, -1 when it is not a whole number of this edit.
  int ParseValue(int* out, const WCHAR* text) const;
};

class DecimalEdit : public NumberEdit {
 public:
  int Validate() override;
  void SetValue(double value);
  // The edit's value; false when its text cannot be read as a number.
  bool GetValue(double* out) const;
  // Checks the text while it is typed (EN_CHANGE): 1 taken (it becomes the
  // last accepted text), -1 refused (the last accepted text is back).
  int OnTextChange();
};

class SpinButton : public Control {
 public:
  HWND Attach(HWND dialog, int id) override;
  virtual void SetBuddy(NumberEdit*) {}
  // One step of the buddy's value; true when it changed.
  virtual bool Step(bool) { return false; }

 protected:
  NumberEdit* buddy_ = nullptr;
  double step_ = 0;
};

class IntegerSpin : public SpinButton {
 public:
  void SetBuddy(NumberEdit* edit) override;
  bool Step(bool up) override;
};

class DecimalSpin : public SpinButton {
 public:
  void SetBuddy(NumberEdit* edit) override;
  bool Step(bool up) override;
};

// ---- Texts typed by the user ------------------------------------------------
// Removes leading and trailing spaces and ideographic spaces in place.
void TrimBlanks(WCHAR* text);
bool IsSignedIntegerText(const WCHAR* text);
bool IsUnsignedIntegerText(const WCHAR* text);
bool IsDecimalText(const WCHAR* text);
// Digits after the first separator (comma in a decimal-comma UI language).
int CountDecimals(const WCHAR* text);
int CountDecimalsWith(const WCHAR* text, WCHAR separator);
void DotsToCommas(WCHAR* text);
void CommasToDots(WCHAR* text);
// Names of favorites, custom sizes and watermarks carry none of < > ( ) , ; ? : | \ / ' . " *
bool IsValidSettingName(const WCHAR* text);
void StripForbiddenChars(WCHAR* text);
