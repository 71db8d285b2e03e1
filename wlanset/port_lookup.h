// The spooler port of the supported USB printer, the idle test of its queue
// and the protocol switch of IPP-over-USB interfaces.
#pragma once

#include <windows.h>

// The port ("USB001") of the first supported printer among the first six
// devices of the USB printing interface; empty when none; null when the
// chosen printer's interface or path cannot be read. The text lives in one
// buffer that the next lookup overwrites.
const WCHAR* GetPrinterPortName();
// The same over every device of the IPP-over-USB interface, passing over the
// later interfaces of composite devices.
const WCHAR* GetPrinterPortName_IPP();
// 1 when the installed printer on the found port has no jobs (or there is
// none, or the printers cannot be listed); 0 when it has jobs.
int IsCurrentPrinterIdle();
// Switches every IPP-over-USB interface that reports protocol 4 (IPP over
// USB) to protocol 2 (bidirectional).
void JudgeCurrentPrinterCode();
