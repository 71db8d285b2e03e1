// The named mutex "PrinterList" that guards the frame's lists of found
// printers, taken for one scope with its wait, acquisition and release traced
// under the holder's name.
#pragma once

#include <windows.h>

constexpr WCHAR kPrinterListMutexName[] = u"PrinterList";

class PrinterListLock {
 public:
  // Waits without limit for `mutex`; `who` names the holder in the traces.
  PrinterListLock(HANDLE mutex, const char* who);
  ~PrinterListLock();
  PrinterListLock(const PrinterListLock&) = delete;
  PrinterListLock& operator=(const PrinterListLock&) = delete;

 private:
  HANDLE mutex_;
  const char* who_;
  bool held_ = false;
};
