// Traced scopes of the "PrinterList" mutex.
#include "printer_list_lock.h"

#include <cstdio>

namespace {

void TraceStep(const char* format, const char* who) {
  char line[256];
  snprintf(line, sizeof line, format, who);
  OutputDebugStringA(line);
}

}  // namespace

PrinterListLock::PrinterListLock(HANDLE mutex, const char* who) : mutex_(mutex), who_(who) {
  TraceStep("[]%s: Waiting Mutex\r\n", who_);
  DWORD r = WaitForSingleObject(mutex_, INFINITE);
  // An abandoned mutex is owned as well: its former holder died.
  held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  TraceStep("[]%s: Get Mutex\r\n", who_);
}

PrinterListLock::~PrinterListLock() {
  if (held_) ReleaseMutex(mutex_);
  TraceStep("[]%s: Release Mutex\r\n", who_);
}
