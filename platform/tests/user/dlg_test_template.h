// Builds dialog templates in memory (the DLGTEMPLATEEX layout) for tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Grows one byte vector in the order the extended template needs: the constructor writes the
// header and font, and Item appends one control and updates the control count. Item returns the
// builder so calls can be chained. Get copies the finished bytes into DWORD storage that the
// builder owns, so the pointer must not outlive it.
class DialogTemplateBuilder {
 public:
  DialogTemplateBuilder(DWORD style, short cx, short cy, std::u16string title = u"Test",
                        std::u16string className = {}, DWORD exStyle = 0) {
    Word(1);
    Word(0xFFFF);
    Dword(0);  // help id
    Dword(exStyle);
    Dword(style | DS_SETFONT);
    // The offset is kept because the number of controls is unknown until Item has been called.
    countAt_ = bytes_.size();
    Word(0);
    Word(10);
    Word(10);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    if (className.empty())
      Word(0);
    else
      Str(className);
    Str(title);
    Word(8);    // point size
    Word(400);  // weight
    bytes_.push_back(0);
    bytes_.push_back(1);
    Str(u"MS Shell Dlg");
  }

  DialogTemplateBuilder& Item(std::u16string cls, DWORD id, DWORD style, short x, short y, short cx, short cy,
                              std::u16string text = {}, DWORD exStyle = 0) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Dword(0);
    Dword(exStyle);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Dword(id);
    Str(cls);
    Str(text);
    Word(0);
    ++count_;
    // The count is rewritten low byte first: 258 controls give 02 01.
    bytes_[countAt_] = static_cast<BYTE>(count_ & 0xFF);
    bytes_[countAt_ + 1] = static_cast<BYTE>(count_ >> 8);
    return *this;
  }

  const DLGTEMPLATE* Get() {
    // Rounds up to whole DWORDs, which keeps the template DWORD-aligned: 70 bytes take 18 DWORDs,
    // the last two bytes zero. A later call may invalidate an earlier pointer.
    storage_.assign((bytes_.size() + 3) / 4, 0);
    memcpy(storage_.data(), bytes_.data(), bytes_.size());
    return reinterpret_cast<const DLGTEMPLATE*>(storage_.data());
  }
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  void Word(WORD v) {
    bytes_.push_back(static_cast<BYTE>(v & 0xFF));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v & 0xFFFF));
    Word(static_cast<WORD>(v >> 16));
  }
  void Str(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  std::vector<BYTE> bytes_;
  std::vector<DWORD> storage_;
  size_t countAt_ = 0;
  WORD count_ = 0;
};
