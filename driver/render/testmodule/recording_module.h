// A command module for tests: it keeps a copy of every record the graphics
// DLL hands it, writes the name of each call to the printer, and can be told
// to fail a call. Its bytes are routed through the record's output sink as
// the real modules route them (spool files, size table, printer).
#pragma once

#include "cmd_records.h"

struct RecCall {
  char name[24];
  BYTE record[104];
  DWORD recordSize;
  DWORD jbigResult;     // CmdSendPage: what JbigCompressBand answered
  DWORD codedBytes;     // CmdSendPage: the coded size it produced
  DWORD rasterBytes;    // CmdSendPage: bytes of the raster (bits per row / 8 x rows)
};

typedef DWORD (*RecCountFn)();
typedef BOOL (*RecGetFn)(DWORD index, RecCall* out);
typedef void (*RecResetFn)();
typedef void (*RecFailFn)(const char* name, DWORD times);
typedef void (*RecSetJbigFn)(const JbigBandContext* params);
// On: CmdSendPage writes "[CmdSendPage <n>]" followed by the n coded bytes.
typedef void (*RecWriteCodedFn)(BOOL on);
// Calls of EngWritePrinter_safe since the last reset.
typedef DWORD (*RecSafeWritesFn)();
