// The printer's sleep time over the device command channel: command 82 sets
// it, command 83 reports it. The driver's Device page reads and sets it.
#pragma once

#include <windows.h>

// How long one exchange waits before it reads, and at most for the reply:
// a printer that stays silent must not hold the page.
constexpr DWORD kSleepReplyPauseMs = 500;
constexpr DWORD kSleepReplyTimeoutMs = 3000;

// Judges a whole 16-byte reply: to command 82 it must be FF 82 with status 1;
// to command 83 FF 83 with status 1, and then *minutes gets bytes 6-7.
bool JudgeSleepReply(const BYTE (&reply)[16], bool set, WORD* minutes);

// One exchange with an open device (opened for overlapped reads): the
// request in three writes (header, block, exit sequence), the pause, one
// read of 16 bytes ended after kSleepReplyTimeoutMs. True on an accepted answer.
bool ExchangeSleepCommand(HANDLE device, WORD* minutes, bool set);

// The sender of the Device page: sets (`set`) or reads the sleep time of the
// USB printer behind the printer named. 1 on an accepted answer, else 0 (a
// port not beginning with "USB", no device, no or a refused answer).
int SendAclSleepCommand(const WCHAR* printerName, WORD* minutes, bool set);
