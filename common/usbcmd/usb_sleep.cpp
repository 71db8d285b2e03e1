// Setting and reading a USB printer's sleep time.
#include "usb_sleep.h"

#include <strsafe.h>
#include <winspool.h>

#include <cstring>
#include <vector>

#include "acl_command.h"
#include "usb_query.h"

namespace {

// Carries one sleep-time request from a printer name to a judged reply. SendAclSleepCommand turns
// the name into a port and opens the device behind it, ExchangeSleepCommand writes the frame and
// reads once, and JudgeSleepReply decides whether the answer counts. The device must be opened for
// overlapped I/O, because the read's time-out depends on it.
constexpr size_t kHeaderBytes = 34;  // exit sequence and the line entering the command language
constexpr size_t kBlockBytes = 16;

// Waits for a pending write without a time limit; a write that ends short counts as failed.
bool WriteAll(HANDLE device, const BYTE* data, DWORD size) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD done = 0;
  BOOL ok = WriteFile(device, data, size, &done, &ov);
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(device, &ov, &done, TRUE);
  if (ov.hEvent) CloseHandle(ov.hEvent);
  return ok && done == size;
}

// One read of up to `size` bytes that gives up after `timeoutMs`.
bool TimedRead(HANDLE device, BYTE* buffer, DWORD size, DWORD timeoutMs, DWORD* got) {
  *got = 0;
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return false;
  BOOL ok = ReadFile(device, buffer, size, got, &ov);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    // After a cancel the result is still waited for, because the system may use `ov` and `buffer`
    // until the read has ended. A read that completes just before the cancel still counts.
    if (WaitForSingleObject(ov.hEvent, timeoutMs) != WAIT_OBJECT_0) CancelIoEx(device, &ov);
    ok = GetOverlappedResult(device, &ov, got, TRUE);
  }
  CloseHandle(ov.hEvent);
  return ok != FALSE;
}

}  // namespace

bool JudgeSleepReply(const BYTE (&reply)[16], bool set, WORD* minutes) {
  if (!AclReplyIs(reply, set ? kAclSetSleep : kAclGetSleep)) return false;
  const AclReply r = ParseAclReply(reply);
  if (r.status != 1) return false;
  // Reached only after the command and status checks, so a refused reply leaves the caller's value
  // as it was.
  if (!set && minutes) *minutes = r.value;
  return true;
}

bool ExchangeSleepCommand(HANDLE device, WORD* minutes, bool set) {
  // A read request carries 0 as its argument; `minutes` is input only when setting.
  const std::vector<BYTE> frame = BuildAclFrame(set ? kAclSetSleep : kAclGetSleep, set && minutes ? *minutes : 0);
  const BYTE* p = frame.data();
  // The pieces are bytes 0-33, 34-49 and the rest, 50-58 in a 59-byte frame; the first failed
  // write ends the exchange.
  if (!WriteAll(device, p, kHeaderBytes) || !WriteAll(device, p + kHeaderBytes, kBlockBytes) ||
      !WriteAll(device, p + kHeaderBytes + kBlockBytes, (DWORD)(frame.size() - kHeaderBytes - kBlockBytes)))
    return false;
  Sleep(kSleepReplyPauseMs);
  BYTE reply[16] = {};
  DWORD got = 0;
  // Only a whole reply is judged: a short one leaves zeros that could pass for a status.
  if (!TimedRead(device, reply, sizeof(reply), kSleepReplyTimeoutMs, &got) || got != sizeof(reply)) return false;
  return JudgeSleepReply(reply, set, minutes);
}

int SendAclSleepCommand(const WCHAR* printerName, WORD* minutes, bool set) {
  if (!printerName || !minutes) return 0;
  WCHAR name[260] = {};
  StringCchCopyNW(name, 260, printerName, 259);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, nullptr)) return 0;
  WCHAR port[130] = {};
  DWORD needed = 0;
  // The first call only asks for the size; if either call fails, `port` stays empty and the prefix
  // test below returns 0.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> info(needed);
    if (GetPrinterW(printer, 2, info.data(), needed, &needed)) {
      const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
      if (pi->pPortName) StringCchCopyNW(port, 130, pi->pPortName, 129);
    }
  }
  ClosePrinter(printer);
  if (std::char_traits<char16_t>::compare(port, u"USB", 3) != 0) return 0;
  // Without the overlapped flag ReadFile would block until the printer answered, and the time-out
  // would never be reached.
  HANDLE device = OpenUsbPrinterPort(port, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
  if (device == INVALID_HANDLE_VALUE) return 0;
  const bool ok = ExchangeSleepCommand(device, minutes, set);
  CloseHandle(device);
  return ok ? 1 : 0;
}
